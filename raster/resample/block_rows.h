#pragma once

// The draft resampler's rows of alike blocks (TBlockRow, resample_helpers.h)
// written once over the vector operations of vector_ops.h, for the level
// files to instantiate with their own flags.
//
// Blocks four pixels wide fill a 128-bit lane each. The rows of a block are
// added in 16-bit lanes, pixels 0 and 2 and pixels 1 and 3 of the block
// apart, and the two halves of the lane joined at the end, so a lane holds
// the block's four channel sums. A block of at most 257 pixels sums to at
// most 65,535 per channel, so nothing wraps. The mean is BlockMean's
// (block_mean.h): with E = 2^24 div Count, each channel's byte is Sum x E
// shr 24, the product below 2^32.

#include "raster/bitmap/color.h"
#include "raster/cpu/vector_ops.h"

#include <cstddef>
#include <cstdint>

namespace {

template <class V>
int32_t BlockRowVector(int32_t Width, int32_t Height, int32_t Count, const TColor32* P,
                       ptrdiff_t Stride, TColor32* Out) {
  using T = typename V::T;
  if (Width != 4 || Height < 1 || int64_t(Width) * Height > 257) return 0;
  constexpr int32_t blocks = V::kPixels / 4;
  const T zero = V::Zero();
  const T reciprocal = V::Set32(0x1000000u / uint32_t(Width * Height));
  int32_t n = 0;
  for (; n + blocks <= Count; n += blocks) {
    const auto* row = reinterpret_cast<const uint8_t*>(P + ptrdiff_t(n) * 4);
    T sums = zero;
    for (int32_t y = 0; y < Height; ++y, row += Stride) {
      const T pixels = V::Load(row);
      sums = V::Add16(sums, V::Add16(V::UnpackLo8(pixels, zero), V::UnpackHi8(pixels, zero)));
    }
    sums = V::Add16(sums, V::SwapHalves64(sums));
    const T channels = V::UnpackLo16(sums, zero);
    V::StoreLaneBytes(Out + n, V::template Shr32<24>(V::Mul32(channels, reciprocal)));
  }
  return n;
}

}  // namespace
