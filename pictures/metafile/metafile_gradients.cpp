/*
 * Shades gradient records pixel by pixel through the device context. Each triangle or rectangle is
 * mapped to device space, its pixel box is cut to the canvas, and every pixel whose centre it
 * covers gets its vertices' colours mixed by weight. Nothing is drawn while a path is being
 * recorded.
 */
#include "pictures/metafile/metafile_gradients.h"

#include "pictures/metafile/metafile_pixel_regions.h"

#include <algorithm>
#include <cmath>

namespace {

// The opaque pixel whose channels weigh the first Count vertices by W.
uint32_t WeightedPixel(const double (&W)[3], const TGdiVertex* const (&V)[3], int Count) {
  // Vertex channels are 16-bit; channel 0 is blue, 1 green and 2 red, so shifting by 8 * c lays
  // them out as the pixel's three low bytes.
  const auto channel = [](const TGdiVertex& Vertex, int C) {
    return (C == 0 ? Vertex.Blue : C == 1 ? Vertex.Green : Vertex.Red) / 65535.0;
  };
  uint32_t out = 0xFF000000u;
  for (int c = 0; c < 3; ++c) {
    double v = 0;
    for (int i = 0; i < Count; ++i) v += W[i] * channel(*V[i], c);
    // Example: weights 0.5 and 0.5 on reds 65535 and 0 give 127.5, which rounds to 128.
    out |= uint32_t(std::clamp(std::lround(v * 255), 0L, 255L)) << (8 * c);
  }
  return out;
}

}  // namespace

void TGradientPainter::Gradient(TGdiGradient Kind, const std::vector<TGdiVertex>& Vertices,
                                const std::vector<uint32_t>& Indices) {
  if (dc_.InPath()) return;
  const QTransform t = dc_.ToDevice();
  const QRect& canvas = dc_.CanvasRect();
  if (Kind == gdTriangle) {
    for (size_t i = 0; i + 2 < Indices.size(); i += 3) {
      const TGdiVertex* const v[3] = {&Vertices[Indices[i]], &Vertices[Indices[i + 1]], &Vertices[Indices[i + 2]]};
      QPointF p[3];
      for (int k = 0; k < 3; ++k) p[k] = t.map(QPointF(v[k]->At.X, v[k]->At.Y));
      // Twice the signed area of the mapped triangle; dividing the sub-areas by it keeps the
      // weights positive inside for either winding.
      const double area = (p[1].x() - p[0].x()) * (p[2].y() - p[0].y()) - (p[2].x() - p[0].x()) * (p[1].y() - p[0].y());
      // A triangle mapped to a line or a point, or to infinite or NaN coordinates, is skipped.
      if (area == 0 || !std::isfinite(area)) continue;
      const QRegion box(PixelBounds(QPolygonF({p[0], p[1], p[2]}).boundingRect()) & canvas);
      dc_.ForEachPixel(box, [&](int X, int Y, uint32_t& Pixel) {
        const double x = X + 0.5, y = Y + 0.5;
        // Barycentric weights of the pixel centre: each is the area of the sub-triangle opposite
        // its vertex over the whole, so w0 is 1 at p[0] and 0 on edge p[1]p[2].
        const double w0 = ((p[1].x() - x) * (p[2].y() - y) - (p[2].x() - x) * (p[1].y() - y)) / area;
        const double w1 = ((p[2].x() - x) * (p[0].y() - y) - (p[0].x() - x) * (p[2].y() - y)) / area;
        const double w2 = 1 - w0 - w1;
        // A negative weight puts the centre outside the triangle, and that pixel is left alone.
        if (w0 < 0 || w1 < 0 || w2 < 0) return;
        const double w[3] = {w0, w1, w2};
        Pixel = WeightedPixel(w, v, 3);
      });
    }
    return;
  }
  for (size_t i = 0; i + 1 < Indices.size(); i += 2) {
    // The third pointer only fills the array WeightedPixel takes; with a count of 2 it is not
    // read.
    const TGdiVertex* const v[3] = {&Vertices[Indices[i]], &Vertices[Indices[i + 1]], &Vertices[Indices[i + 1]]};
    const QPointF a = t.map(QPointF(v[0]->At.X, v[0]->At.Y)), b = t.map(QPointF(v[1]->At.X, v[1]->At.Y));
    const QRectF box = QRectF(a, b).normalized();
    if (!SaneCoordinate(box.left()) || !SaneCoordinate(box.top()) || !SaneCoordinate(box.right()) ||
        !SaneCoordinate(box.bottom()))
      continue;
    // Edges round to the nearest pixel boundary, and QRect's right and bottom are inclusive: a box
    // from 0.4 to 3.6 covers pixels 0 to 3.
    const QRect pixels = QRect(QPoint(int(std::lround(box.left())), int(std::lround(box.top()))),
                               QPoint(int(std::lround(box.right())) - 1, int(std::lround(box.bottom())) - 1));
    // The colour runs from the first vertex's side to the second's.
    const double from = Kind == gdHorizontal ? a.x() : a.y(), to = Kind == gdHorizontal ? b.x() : b.y();
    dc_.ForEachPixel(QRegion(pixels & canvas), [&](int X, int Y, uint32_t& Pixel) {
      const double at = (Kind == gdHorizontal ? X : Y) + 0.5;
      // Pixels before the first side keep its colour and those past the second keep the second's;
      // a zero-width run takes the first. Example: from 10 to 20, pixel 14 has its centre at 14.5,
      // so f = 0.45.
      const double f = to != from ? std::clamp((at - from) / (to - from), 0.0, 1.0) : 0;
      const double w[3] = {1 - f, f, 0};
      Pixel = WeightedPixel(w, v, 2);
    });
  }
}
