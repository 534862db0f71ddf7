/*
 * Turns each shape record into a QPainterPath in device coordinates through the context's ToDevice
 * transform, then either adds it to the open path or paints it aliased with the current pen and
 * brush. Figure and Figures build line paths, and BoxShape builds rectangles, ellipses and rounded
 * boxes. Most records end in FillAndStroke or Stroke, which check the pen mix, spend the budget
 * and prepare the background before painting. The records with a To flag, ArcTo and AngleArc read
 * the current position kept in the context's state and move it to their end, in logical units.
 */
#include "pictures/metafile/metafile_shapes.h"

#include "pictures/metafile/metafile_colors.h"
#include "pictures/metafile/metafile_pixel_regions.h"

#include <algorithm>
#include <cmath>

namespace {

QPointF ToQPointF(const TGdiPoint& P) { return QPointF(P.X, P.Y); }

// Degrees of the parametric angle at which the line from the box's centre
// to P meets the ellipse, counter-clockwise on screen from three o'clock.
double EllipseAngle(const QRectF& Box, const TGdiPoint& P) {
  const double rx = Box.width() / 2, ry = Box.height() / 2;
  // The y difference is flipped because logical y runs down. Dividing by the radii gives the
  // parametric angle: for box 0,0..200,100 and P=(200,0), atan2(50/50, 100/100) gives 45 degrees.
  const double dx = P.X - Box.center().x(), dy = Box.center().y() - P.Y;
  // A flat box or a point at the centre gives angle 0.
  if (rx <= 0 || ry <= 0 || (dx == 0 && dy == 0)) return 0;
  return std::atan2(dy / ry, dx / rx) * 180 / M_PI;
}

}  // namespace

void TShapePainter::MoveTo(const TGdiPoint& P) {
  // The position stays in logical units; only the path point is mapped.
  dc_.State().Position = P;
  if (dc_.InPath()) dc_.Path().moveTo(dc_.ToDevice().map(ToQPointF(P)));
}

void TShapePainter::SetPixel(const TGdiPoint& P, uint32_t Color) {
  if (dc_.InPath()) return;
  dc_.Budget().Spend(1);
  dc_.ApplyClip();
  const QPointF d = dc_.ToDevice().map(ToQPointF(P));
  // Fills the whole pixel that holds the mapped point, e.g. device (3.7, 5.2) fills the pixel at
  // 3,5.
  dc_.Painter().fillRect(QRectF(std::floor(d.x()), std::floor(d.y()), 1, 1), ColorRefToQColor(Color));
}

void TShapePainter::Rectangle(const TGdiBox& B) {
  BoxShape(B, [](QPainterPath& P, const QRectF& R) { P.addRect(R); });
}

void TShapePainter::Ellipse(const TGdiBox& B) {
  BoxShape(B, [](QPainterPath& P, const QRectF& R) { P.addEllipse(R); });
}

void TShapePainter::RoundRect(const TGdiBox& B, double CornerWidth, double CornerHeight) {
  const QTransform t = dc_.ToDevice();
  // The corner sizes are the corner ellipse's full width and height, so they are halved into
  // device radii and then capped at half the box. For example, CornerWidth 20 at scale 2 gives rx
  // 20, which a box 30 wide caps at 15.
  const double rx = std::abs(CornerWidth * XScale(t)) / 2;
  const double ry = std::abs(CornerHeight * YScale(t)) / 2;
  BoxShape(B, [&](QPainterPath& P, const QRectF& R) {
    P.addRoundedRect(R, std::min(rx, R.width() / 2), std::min(ry, R.height() / 2));
  });
}

void TShapePainter::Arc(TGdiArcKind Kind, const TGdiBox& B, const TGdiPoint& Start, const TGdiPoint& End) {
  const QTransform t = dc_.ToDevice();
  // The angles are the whole box's; a closed figure drawn with a wide
  // inside-frame pen shrinks inside it.
  const double from = EllipseAngle(NormalizedBox(B), Start);
  double sweep = EllipseAngle(NormalizedBox(B), End) - from;
  const QRectF box = Kind == akChord || Kind == akPie ? InsideFrame(NormalizedBox(B), t) : NormalizedBox(B);
  // Counter-clockwise on the device, which is the other way round in
  // logical units when the mapping turns the y axis over.
  const bool counterClockwise = (dc_.State().ArcDirection != kClockwise) != (t.determinant() < 0);
  // Counter-clockwise sweeps end in (0, 360] and clockwise ones in [-360, 0). Equal start and end
  // points give a full turn: from 90 to 0 is -90, which becomes 270 counter-clockwise.
  if (counterClockwise) {
    while (sweep <= 0) sweep += 360;
  } else {
    while (sweep >= 0) sweep -= 360;
  }
  QPainterPath logical;
  // A pie starts at the centre so that closing it makes a wedge; the others start on the arc.
  if (Kind == akPie) logical.moveTo(box.center());
  else logical.arcMoveTo(box, from);
  logical.arcTo(box, from, sweep);
  if (Kind == akChord || Kind == akPie) logical.closeSubpath();
  const QPainterPath device = t.map(logical);
  // ArcTo draws a line from the current position to the arc's start, then the arc. The position
  // moves to the arc's end, taken from the unmapped logical path.
  if (Kind == akArcTo) {
    QPainterPath joined;
    joined.moveTo(t.map(ToQPointF(dc_.State().Position)));
    joined.connectPath(device);
    dc_.State().Position = {logical.currentPosition().x(), logical.currentPosition().y()};
    return Stroke(joined, true);
  }
  // Chord and pie fill and stroke the same closed outline; a plain arc is only stroked.
  if (Kind == akArc) return Stroke(device, false);
  FillAndStroke(device, device);
}

void TShapePainter::AngleArc(const TGdiPoint& Center, double Radius, double Start, double Sweep) {
  const QRectF box(Center.X - Radius, Center.Y - Radius, 2 * Radius, 2 * Radius);
  TGdiPoint& position = dc_.State().Position;
  QPainterPath logical;
  logical.moveTo(position.X, position.Y);
  // arcTo joins the current position to the arc's start with a line. Clamping keeps the sweep
  // within one turn.
  logical.arcTo(box, Start, std::clamp(Sweep, -360.0, 360.0));
  position = {logical.currentPosition().x(), logical.currentPosition().y()};
  Stroke(dc_.ToDevice().map(logical), true);
}

void TShapePainter::Polygon(const std::vector<TGdiPoint>& Points) {
  // Fewer than two points draw nothing.
  if (Points.size() < 2) return;
  QPainterPath path = Figure(Points, 0, Points.size());
  path.closeSubpath();
  FillAndStroke(path, path);
}

void TShapePainter::PolyPolygon(const std::vector<TGdiPoint>& Points, const std::vector<uint32_t>& Counts) {
  const QPainterPath path = Figures(Points, Counts, true);
  FillAndStroke(path, path);
}

void TShapePainter::Polyline(const std::vector<TGdiPoint>& Points, bool To) {
  // With To, one point is enough (LineTo), since the current position starts the line.
  if (Points.empty() || (!To && Points.size() < 2)) return;
  std::vector<TGdiPoint> all;
  if (To) all.push_back(dc_.State().Position);
  all.insert(all.end(), Points.begin(), Points.end());
  if (To) dc_.State().Position = Points.back();
  Stroke(Figure(all, 0, all.size()), To);
}

void TShapePainter::PolyPolyline(const std::vector<TGdiPoint>& Points, const std::vector<uint32_t>& Counts) {
  Stroke(Figures(Points, Counts, false), false);
}

void TShapePainter::PolyBezier(const std::vector<TGdiPoint>& Points, bool To) {
  std::vector<TGdiPoint> all;
  if (To) all.push_back(dc_.State().Position);
  all.insert(all.end(), Points.begin(), Points.end());
  // A curve is a start point and three points per segment.
  if (all.size() < 4 || (all.size() - 1) % 3 != 0) return;
  if (To) dc_.State().Position = Points.back();
  const QTransform t = dc_.ToDevice();
  auto at = [&](size_t i) { return t.map(ToQPointF(all[i])); };
  QPainterPath path(at(0));
  for (size_t i = 1; i + 2 < all.size(); i += 3) path.cubicTo(at(i), at(i + 1), at(i + 2));
  Stroke(path, To);
}

void TShapePainter::DrawPath(TGdiPathEnd End) {
  if (dc_.InPath()) return;
  const QPainterPath path = dc_.TakePath();
  // An empty outline makes FillAndStroke use no pen, so only the fill is drawn.
  if (End == peFill) FillAndStroke(path, QPainterPath());
  else if (End == peStroke) Stroke(path, false);
  else FillAndStroke(path, path);
}

void TShapePainter::DrawRegion(TGdiRegionPaint Kind, const TGdiRegion& Region, int64_t Brush, double FrameWidth,
                               double FrameHeight) {
  if (dc_.InPath()) return;
  const QTransform t = dc_.ToDevice();
  QRegion area = dc_.ToRegion(Region, t);
  if (Kind == rpInvert) {
    // Flips the colour bits and keeps the top byte; no brush is needed.
    dc_.ForEachPixel(area, [](int, int, uint32_t& Pixel) { Pixel ^= 0x00FFFFFFu; });
    return;
  }
  if (Kind == rpFrame) {
    // The frame is what is left of the region once it has shrunk by the
    // frame's thickness from every side; at least a pixel.
    const int w = int(std::clamp(std::lround(std::abs(FrameWidth * XScale(t))), 1L, 4096L));
    const int h = int(std::clamp(std::lround(std::abs(FrameHeight * YScale(t))), 1L, 4096L));
    const QRegion inner = area & area.translated(w, 0) & area.translated(-w, 0) & area.translated(0, h) &
                          area.translated(0, -h);
    area -= inner;
  }
  TGdiBrush stock;
  // stock holds a stock brush that the table fills in; null means the slot has no brush.
  const TGdiBrush* brush = Kind == rpPaint || Brush < 0 ? &dc_.State().Brush : objects_.Brush(Brush, stock);
  if (brush == nullptr || brush->Style == BS_NULL) return;
  // Only the part on the canvas is charged and painted.
  const QRegion visible = area & dc_.CanvasRect();
  const TPenMix mix(dc_);
  if (!mix.Draws()) return;
  dc_.Budget().SpendOn(visible);
  dc_.PrepareBackground();
  QPainterPath path;
  path.addRegion(visible);
  dc_.Painter().fillPath(path, ToQBrush(*brush, dc_.BrushColours(), dc_.Budget()));
}

QPainterPath TShapePainter::Figure(const std::vector<TGdiPoint>& Points, size_t First, size_t Count) const {
  const QTransform t = dc_.ToDevice();
  // Needs Count >= 1 and First + Count within Points; the callers ensure a count of at least two.
  QPainterPath path(t.map(ToQPointF(Points[First])));
  for (size_t i = First + 1; i < First + Count; ++i) path.lineTo(t.map(ToQPointF(Points[i])));
  return path;
}

QPainterPath TShapePainter::Figures(const std::vector<TGdiPoint>& Points, const std::vector<uint32_t>& Counts,
                                    bool Closed) const {
  QPainterPath path;
  size_t at = 0;
  for (uint32_t count : Counts) {
    // Figures of fewer than two points are skipped, but their points are still stepped over.
    if (count >= 2) {
      path.addPath(Figure(Points, at, count));
      if (Closed) path.closeSubpath();
    }
    at += count;
  }
  return path;
}

// On an unturned mapping the fill covers exactly the box's pixels and the
// outline runs along its inner edge, as on the platform; otherwise the box
// is mapped as a shape. A wide pen of the inside-frame style draws its
// outline that much further in, so that it stays inside the box.
template <class Build>
void TShapePainter::BoxShape(const TGdiBox& B, Build build) {
  const QTransform t = dc_.ToDevice();
  const TGdiPen& pen = dc_.State().Pen;
  // A pen of any other style draws one pixel wide here, whatever its width.
  const int pixels = (pen.Style & PS_STYLE_MASK) == PS_INSIDEFRAME ? PenPixels(pen, t) : 1;
  QPainterPath fill, outline;
  // Only scale and translation: the box stays axis-aligned on the device.
  if (t.m12() == 0 && t.m21() == 0) {
    const QRectF r = QRectF(t.map(QPointF(B.Left, B.Top)), t.map(QPointF(B.Right, B.Bottom))).normalized();
    build(fill, r);
    // The outline's right and bottom come in one pixel so that it runs along the last pixels
    // inside. A fill spanning 10..20 gets an edge of 10..19.
    const QRectF edge = r.adjusted(0, 0, -1, -1);
    // A 5-pixel pen moves the outline in by 2, never past the centre and never outward.
    const double in = std::max(std::min({(pixels - 1) / 2.0, edge.width() / 2, edge.height() / 2}), 0.0);
    build(outline, edge.adjusted(in, in, -in, -in));
  } else {
    QPainterPath logical, inside;
    build(logical, NormalizedBox(B));
    build(inside, InsideFrame(NormalizedBox(B), t));
    fill = t.map(logical);
    outline = t.map(inside);
  }
  FillAndStroke(fill, outline);
}

QRectF TShapePainter::InsideFrame(const QRectF& Box, const QTransform& T) const {
  const TGdiPen& pen = dc_.State().Pen;
  if ((pen.Style & PS_STYLE_MASK) != PS_INSIDEFRAME) return Box;
  const int pixels = PenPixels(pen, T);
  if (pixels <= 1) return Box;
  // Half the pen in logical units: 4 pixels at scale 2 gives 1 unit.
  const double inX = std::min(pixels / 2.0 / XScale(T), Box.width() / 2);
  const double inY = std::min(pixels / 2.0 / YScale(T), Box.height() / 2);
  return Box.adjusted(inX, inY, -inX, -inY);
}

void TShapePainter::FillAndStroke(QPainterPath Fill, const QPainterPath& Outline) {
  // In a path, only the fill shape is added.
  if (dc_.InPath()) return dc_.Path().addPath(Fill);
  const QPen pen = Outline.isEmpty() ? QPen(Qt::NoPen) : dc_.Pen();
  const TPenMix mix(dc_);
  if (!mix.Draws()) return;
  // The charge is on the fill, or on the outline when there is no fill, widened by the pen's
  // reach.
  dc_.Budget().SpendOn(Fill.isEmpty() ? Outline : Fill, PenReach(pen));
  dc_.PrepareBackground();
  // Fill is a copy, so setting its rule leaves the caller's path alone.
  Fill.setFillRule(dc_.FillRule());
  const QBrush brush = ToQBrush(dc_.State().Brush, dc_.BrushColours(), dc_.Budget());
  if (brush.style() != Qt::NoBrush) dc_.Painter().fillPath(Fill, brush);
  StrokeWithPen(dc_.Painter(), Outline, pen);
}

void TShapePainter::Stroke(const QPainterPath& Line, bool Joined) {
  if (dc_.InPath()) {
    // Joined lines go on from the path's last figure; an empty path starts a new one.
    if (Joined && dc_.Path().elementCount() > 0) dc_.Path().connectPath(Line);
    else dc_.Path().addPath(Line);
    return;
  }
  const QPen pen = dc_.Pen();
  const TPenMix mix(dc_);
  if (!mix.Draws()) return;
  dc_.Budget().SpendOn(Line, PenReach(pen));
  dc_.PrepareBackground();
  StrokeWithPen(dc_.Painter(), Line, pen);
}
