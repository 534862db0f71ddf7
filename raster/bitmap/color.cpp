/*
 * Converts a platform colour into an opaque TColor32 pixel.
 */
#include "raster/bitmap/color.h"

#include "base/colors.h"

TColor32 WinColorToColor32(int32_t WinColor) {
  return 0xFF000000u | RGBToPixel(ColorToRGB(WinColor));
}
