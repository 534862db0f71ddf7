#pragma once

#include "pictures/metafile/metafile_device_context.h"
#include "pictures/metafile/metafile_object_table.h"

#include <vector>

// The records that draw lines, curves, filled shapes, the path and regions
// with the current pen and brush, aliased. Inside an open path they add
// their outline to the path instead. Boxes exclude their right and bottom
// edge.
class TShapePainter {
public:
  TShapePainter(TDeviceContext& Dc, const TGdiObjectTable& Objects) : dc_(Dc), objects_(Objects) {}

  void MoveTo(const TGdiPoint& P);
  void LineTo(const TGdiPoint& P) { Polyline({P}, true); }
  void SetPixel(const TGdiPoint& P, uint32_t Color);
  void Rectangle(const TGdiBox& B);
  void Ellipse(const TGdiBox& B);
  void RoundRect(const TGdiBox& B, double CornerWidth, double CornerHeight);
  void Arc(TGdiArcKind Kind, const TGdiBox& B, const TGdiPoint& Start, const TGdiPoint& End);
  void AngleArc(const TGdiPoint& Center, double Radius, double Start, double Sweep);
  void Polygon(const std::vector<TGdiPoint>& Points);
  void PolyPolygon(const std::vector<TGdiPoint>& Points, const std::vector<uint32_t>& Counts);
  // To: the figure starts at the current position, which moves to its end.
  void Polyline(const std::vector<TGdiPoint>& Points, bool To);
  void PolyPolyline(const std::vector<TGdiPoint>& Points, const std::vector<uint32_t>& Counts);
  void PolyBezier(const std::vector<TGdiPoint>& Points, bool To);
  // Fills or strokes the closed path, which is used up.
  void DrawPath(TGdiPathEnd End);
  // Brush: a slot or stock brush (< 0: the current brush, which painting
  // always takes); a frame is FrameWidth by FrameHeight logical units
  // thick, at least a pixel.
  void DrawRegion(TGdiRegionPaint Kind, const TGdiRegion& Region, int64_t Brush, double FrameWidth,
                  double FrameHeight);

private:
  QPainterPath Figure(const std::vector<TGdiPoint>& Points, size_t First, size_t Count) const;
  QPainterPath Figures(const std::vector<TGdiPoint>& Points, const std::vector<uint32_t>& Counts, bool Closed) const;
  template <class Build>
  void BoxShape(const TGdiBox& B, Build build);
  void FillAndStroke(QPainterPath Fill, const QPainterPath& Outline);
  // Continues the path's current figure when Joined (lines from the
  // current position).
  void Stroke(const QPainterPath& Line, bool Joined);

  TDeviceContext& dc_;
  const TGdiObjectTable& objects_;
};
