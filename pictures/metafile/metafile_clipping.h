#pragma once

#include "pictures/metafile/metafile_device_context.h"

// The clipping records: they change the device context's clip, a region
// of canvas pixels that SaveDC keeps with the rest of the state. No clip
// means the whole canvas.
class TClipping {
public:
  explicit TClipping(TDeviceContext& Dc) : dc_(Dc) {}

  // Rectangles in logical units.
  void IntersectClipRect(const TGdiBox& Box);
  void ExcludeClipRect(const TGdiBox& Box);
  // Moves the clip by logical units, to the nearest canvas pixel.
  void OffsetClip(double X, double Y);
  // Region in device units (Device) or logical ones, combined with the
  // clip by Mode; no region clears the clip.
  void SelectClipRegion(const TGdiRegion* Region, bool Device, TGdiRegionMode Mode);
  // A region in logical units becomes the clip.
  void SelectRegion(const TGdiRegion& Region);
  // The closed path, filled by the fill mode, combined with the clip by
  // Mode; the path is used up. Nothing happens while the path is open.
  void SelectClipPath(TGdiRegionMode Mode);

private:
  void Combine(const QRegion& Region, TGdiRegionMode Mode);

  TDeviceContext& dc_;
};
