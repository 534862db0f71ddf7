/*
 * Keeps a map's size and runs the resize sequence: clamp, skip if unchanged, let the subclass
 * replace storage, then OnChange and OnResize.
 */
#include "raster/bitmap/custom_map.h"

bool TCustomMap::SetDimensions(int32_t NewWidth, int32_t NewHeight) {
  if (NewWidth < 0) NewWidth = 0;
  if (NewHeight < 0) NewHeight = 0;
  if (NewWidth == width_ && NewHeight == height_) return false;
  // The stored size is passed by reference, so a subclass can leave it at 0 when its allocation
  // fails.
  ResizeStorage(width_, height_, NewWidth, NewHeight);
  NotifyChanged();
  NotifyResized();
  return true;
}

void TCustomMap::NotifyResized() {
  if (OnResize) OnResize(this);
}

void TCustomMap::ResizeStorage(int32_t& StoredWidth, int32_t& StoredHeight, int32_t NewWidth,
                               int32_t NewHeight) {
  StoredWidth = NewWidth;
  StoredHeight = NewHeight;
}
