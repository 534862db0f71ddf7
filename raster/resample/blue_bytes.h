#pragma once

// The blue bytes of a row of pixels, four columns to a pixel: the first
// column's in the packed pixel's blue byte, the next in its green byte, and
// so on. Every resampling helper weighs each byte of a pixel alike and on
// its own, so weighing a row of packed pixels gives the blue bytes of four
// columns at once, exactly as weighing the whole pixels gives them: a
// quarter of the work for a picture whose blue bytes alone are wanted.

#include "raster/bitmap/color.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "a packed pixel's bytes are read in memory order");

// Packed[i] holds the blue bytes of Pixels[4 i .. 4 i + 3], for Count
// packed pixels.
inline void PackBlueBytes(const TColor32* Pixels, int32_t Count, TColor32* Packed) {
  for (int32_t i = 0; i < Count; ++i) {
    const TColor32* p = Pixels + 4 * ptrdiff_t(i);
    Packed[i] = (p[0] & 0xFF) | (p[1] & 0xFF) << 8 | (p[2] & 0xFF) << 16 | (p[3] & 0xFF) << 24;
  }
}

// Out[i] holds the blue byte of Pixels[i] in each of its four bytes: a row
// whose every channel weighs alike gives four channels of blue sums, which
// weights of four columns, one per channel, make the blue sums of four
// columns (TDenseWindows, kernel_plan.h).
inline void SpreadBlueBytes(const TColor32* Pixels, int32_t Count, TColor32* Out) {
  for (int32_t i = 0; i < Count; ++i) Out[i] = (Pixels[i] & 0xFF) * 0x01010101u;
}

// The first Count blue bytes held by Packed, in column order.
inline void UnpackBlueBytes(const TColor32* Packed, int32_t Count, uint8_t* Out) {
  std::memcpy(Out, Packed, size_t(Count));
}
