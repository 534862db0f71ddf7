#pragma once

// The draft resampler's block rows (TBlockRow, resample_helpers.h) written
// once over the vector operations of vector_ops.h, for the level files to
// instantiate with their own flags.
//
// Channel sums are added in 16-bit lanes: a block of at most 257 pixels
// sums to at most 65,535 per channel, so nothing wraps, and larger blocks
// are left to BlockAverage. The mean is BlockMean's (block_mean.h): with
// E = 2^24 div Count, each channel's byte is Sum x E shr 24, the product
// below 2^32.
//
// Blocks four pixels wide fill a 128-bit lane each: the rows of a block are
// added with pixels 0 and 2 and pixels 1 and 3 of the block apart, and the
// lane's two halves joined at the end. Other blocks take the row's column
// sums first, 128 bits at a time, and then add their columns' sums.

#include "raster/bitmap/color.h"
#include "raster/cpu/vector_ops.h"
#include "raster/resample/resample_helpers.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr int64_t kSixteenBitBlock = 257;  // pixels whose channel sums fit 16 bits

// The means of blocks four pixels wide from block N on, a vector at a time;
// returns the blocks done.
template <class V>
int32_t FourWideBlocks(const TColor32* P, const TBlockRowPlan& Plan, int32_t N, TColor32* Out) {
  using T = typename V::T;
  constexpr int32_t blocks = V::kPixels / 4;
  const T zero = V::Zero();
  const T reciprocal = V::Set32(0x1000000u / uint32_t(4 * Plan.Height));
  int32_t n = N;
  for (; n + blocks <= Plan.Count; n += blocks) {
    const auto* row = reinterpret_cast<const uint8_t*>(P + ptrdiff_t(n) * 4);
    T sums = zero;
    for (int32_t y = 0; y < Plan.Height; ++y, row += Plan.Stride) {
      const T pixels = V::Load(row);
      sums = V::Add16(sums, V::Add16(V::UnpackLo8(pixels, zero), V::UnpackHi8(pixels, zero)));
    }
    sums = V::Add16(sums, V::SwapHalves64(sums));
    V::StoreLaneBytes(Out + n, V::template Shr32<24>(V::Mul32(V::UnpackLo16(sums, zero), reciprocal)));
  }
  return n;
}

// Plan.Sums[4 x + c], channel c of column x summed down the rows, for the
// columns from First to Last - 1.
inline void ColumnSums(const TColor32* P, const TBlockRowPlan& Plan, int32_t First, int32_t Last) {
  using V = TVector128;
  const __m128i zero = V::Zero();
  int32_t x = First;
  for (; x + 4 <= Last; x += 4) {
    const auto* row = reinterpret_cast<const uint8_t*>(P + x);
    __m128i low = zero, high = zero;
    for (int32_t y = 0; y < Plan.Height; ++y, row += Plan.Stride) {
      const __m128i pixels = V::Load(row);
      low = V::Add16(low, V::UnpackLo8(pixels, zero));
      high = V::Add16(high, V::UnpackHi8(pixels, zero));
    }
    V::Store(Plan.Sums + 4 * ptrdiff_t(x), low);
    V::Store(Plan.Sums + 4 * ptrdiff_t(x) + 8, high);
  }
  for (; x < Last; ++x) {
    const auto* row = reinterpret_cast<const uint8_t*>(P + x);
    __m128i sum = zero;
    for (int32_t y = 0; y < Plan.Height; ++y, row += Plan.Stride) {
      uint32_t pixel;
      std::memcpy(&pixel, row, sizeof pixel);
      sum = V::Add16(sum, V::UnpackLo8(_mm_cvtsi32_si128(int32_t(pixel)), zero));
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(Plan.Sums + 4 * ptrdiff_t(x)), sum);
  }
}

template <class V>
int32_t BlockRowVector(const TColor32* P, const TBlockRowPlan& Plan, TColor32* Out) {
  int32_t n = 0;
  if (Plan.Width == 4 && 4 * int64_t(Plan.Height) <= kSixteenBitBlock)
    n = FourWideBlocks<V>(P, Plan, 0, Out);
  if (n == Plan.Count) return n;

  // The rest through the column sums, as far as the blocks fit 16 bits.
  int32_t last = n;
  while (last < Plan.Count &&
         int64_t(Plan.Edges[last + 1] - Plan.Edges[last]) * Plan.Height <= kSixteenBitBlock)
    ++last;
  if (last == n) return n;
  ColumnSums(P, Plan, Plan.Edges[n], Plan.Edges[last]);
  using W = TVector128;
  const __m128i zero = W::Zero();
  for (; n < last; ++n) {
    const int32_t from = Plan.Edges[n], to = Plan.Edges[n + 1];
    __m128i sum = zero;
    for (int32_t x = from; x < to; ++x)
      sum = W::Add16(sum, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(Plan.Sums + 4 * ptrdiff_t(x))));
    const uint32_t reciprocal = 0x1000000u / uint32_t((to - from) * Plan.Height);
    W::StoreLaneBytes(Out + n, W::Shr32<24>(W::Mul32(W::UnpackLo16(sum, zero), W::Set32(reciprocal))));
  }
  return n;
}

}  // namespace
