/*
 * Stores one pixel with the in-place routine of the bitmap's combine mode.
 */
#include "raster/bitmap/bitmap32.h"
#include "raster/blend/blend.h"

void TBitmap32::StorePixel(int32_t X, int32_t Y, TColor32 Value) {
  PixelInPlaceRoutines[CombineMode()](Value, PixelAddress(X, Y));
  ClearMMXState();
}
