/*
 * Turns logical shapes into regions of whole canvas pixels, keeping every coordinate finite and
 * within int range before conversion. Large polygons are cut to a band around the canvas, and many
 * rectangles are merged pairwise.
 */
#include "pictures/metafile/metafile_pixel_regions.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Coordinates are cut to this before they become integers: it lies far
// past any canvas, and well inside what an int holds.
constexpr double kFar = double(1 << 30);

}  // namespace

QRectF NormalizedBox(const TGdiBox& Box) {
  return QRectF(QPointF(Box.Left, Box.Top), QPointF(Box.Right, Box.Bottom)).normalized();
}

QRect PixelBounds(const QRectF& Box) {
  // NaN and infinite coordinates become 0; finite ones are clamped to plus or minus 2^30.
  const auto cut = [](double V) { return std::isfinite(V) ? std::clamp(V, -kFar, kFar) : 0.0; };
  return QRectF(QPointF(cut(Box.left()), cut(Box.top())), QPointF(cut(Box.right()), cut(Box.bottom()))).toAlignedRect();
}

QRegion PolygonRegion(const QPolygonF& Polygon, const QRect& Canvas, Qt::FillRule Rule) {
  // The canvas grown by its own width on the left and right and by its own height above and below.
  const QRectF near = QRectF(Canvas).adjusted(-Canvas.width(), -Canvas.height(), Canvas.width(), Canvas.height());
  QPainterPath path;
  path.setFillRule(Rule);
  path.addPolygon(Polygon);
  QRegion region;
  for (const QPolygonF& part : path.intersected([&] { QPainterPath p; p.addRect(near); return p; }()).toFillPolygons())
    region = region.xored(QRegion(part.toPolygon(), Rule));
  return region;
}

QRegion UniteAll(std::vector<QRegion> Parts) {
  if (Parts.empty()) return QRegion();
  // Pairwise merging: step 1 joins parts 0+1 and 2+3, step 2 joins 0+2, and so on. With five
  // parts, after steps 1, 2 and 4, part 0 holds all five.
  for (size_t step = 1; step < Parts.size(); step *= 2)
    for (size_t i = 0; i + step < Parts.size(); i += 2 * step) Parts[i] = Parts[i].united(Parts[i + step]);
  return Parts[0];
}

QRegion MapRegion(const TGdiRegion& Region, const QTransform& T, const QRect& Canvas) {
  std::vector<QRegion> parts;
  parts.reserve(Region.Rects.size());
  for (const TGdiBox& b : Region.Rects) {
    const QRectF box = NormalizedBox(b);
    // With no shear or rotation, the mapped box stays axis-aligned and can be rounded directly.
    if (T.m12() == 0 && T.m21() == 0) {
      const QRectF m = T.mapRect(box);
      // Edges round to the nearest pixel boundary; the far ones take one less because QRect's
      // right and bottom are inclusive.
      const auto edge = [](double V) { return int(std::lround(std::clamp(V, -kFar, kFar))); };
      if (std::isfinite(m.left()) && std::isfinite(m.right()) && std::isfinite(m.top()) && std::isfinite(m.bottom()))
        parts.emplace_back(
            QRect(QPoint(edge(m.left()), edge(m.top())), QPoint(edge(m.right()) - 1, edge(m.bottom()) - 1)));
    } else {
      parts.push_back(PolygonRegion(T.map(QPolygonF(box)), Canvas, Qt::OddEvenFill));
    }
  }
  return UniteAll(std::move(parts));
}
