/*
 * Changes the device context's clip, a QRegion of canvas pixels held in the saved state, so SaveDC
 * and RestoreDC carry it along. Logical shapes go through the current logical-to-canvas transform
 * and are paid from the budget before they are combined. An absent clip stands for the whole
 * canvas wherever a combination needs a region to start from.
 */
#include "pictures/metafile/metafile_clipping.h"

#include "pictures/metafile/metafile_pixel_regions.h"

#include <cmath>

void TClipping::IntersectClipRect(const TGdiBox& Box) {
  std::optional<QRegion>& clip = dc_.State().Clip;
  const QRegion box = dc_.LogicalRegion(TGdiRegion{{Box}});
  // Intersecting with no clip simply takes the box.
  clip = clip ? *clip & box : box;
}

void TClipping::ExcludeClipRect(const TGdiBox& Box) {
  std::optional<QRegion>& clip = dc_.State().Clip;
  // Excluding from no clip starts from the whole canvas.
  clip = (clip ? *clip : QRegion(dc_.CanvasRect())) - dc_.LogicalRegion(TGdiRegion{{Box}});
}

void TClipping::OffsetClip(double X, double Y) {
  std::optional<QRegion>& clip = dc_.State().Clip;
  if (!clip) return;
  const QTransform t = dc_.ToDevice();
  // Taking the difference of two mapped points cancels the transform's translation. At a scale of
  // 2, an offset of (3, 0) moves the clip 6 pixels.
  const QPointF d = t.map(QPointF(X, Y)) - t.map(QPointF(0, 0));
  // Moves of a million pixels or more are ignored, which keeps the int conversion in range.
  if (std::abs(d.x()) < 1e6 && std::abs(d.y()) < 1e6) clip->translate(int(std::lround(d.x())), int(std::lround(d.y())));
}

void TClipping::SelectClipRegion(const TGdiRegion* Region, bool Device, TGdiRegionMode Mode) {
  if (Region == nullptr) {
    dc_.State().Clip.reset();
    return;
  }
  Combine(Device ? dc_.ToRegion(*Region, dc_.ToCanvas()) : dc_.LogicalRegion(*Region), Mode);
}

void TClipping::SelectRegion(const TGdiRegion& Region) { dc_.State().Clip = dc_.LogicalRegion(Region); }

void TClipping::SelectClipPath(TGdiRegionMode Mode) {
  if (dc_.InPath()) return;
  dc_.Budget().SpendOn(dc_.Path());
  const QPainterPath path = dc_.TakePath();
  QRegion region;
  for (const QPolygonF& polygon : path.toFillPolygons())
    region = region.xored(PolygonRegion(polygon, dc_.CanvasRect(), dc_.FillRule()));
  Combine(region, Mode);
}

void TClipping::Combine(const QRegion& Region, TGdiRegionMode Mode) {
  std::optional<QRegion>& clip = dc_.State().Clip;
  const QRegion current = clip ? *clip : QRegion(dc_.CanvasRect());
  switch (Mode) {
    // AND with no clip takes Region as it is.
    case rmAnd: clip = clip ? current & Region : Region; break;
    // OR with no clip gives the whole canvas, now held as an explicit region.
    case rmOr: clip = clip ? current | Region : current; break;
    case rmXor: clip = current ^ Region; break;
    case rmDiff: clip = current - Region; break;
    case rmCopy: clip = Region; break;
  }
}
