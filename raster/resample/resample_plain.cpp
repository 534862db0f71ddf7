// The plain resampling helpers: scalar code that any processor runs.
#include "raster/blend/blend.h"
#include "raster/resample/block_mean.h"
#include "raster/resample/kernel_pack.h"
#include "raster/resample/resample_sets.h"

#include <algorithm>

namespace {

// The weight of the first pixel of a pair, from the high half of a packed
// 0..256 weight, as the blend table takes it.
inline uint32_t TableWeight(uint32_t W) { return std::min<uint32_t>(W >> 16, 255); }

TColor32 Interpolate4Plain(uint32_t WX, uint32_t WY, const TColor32* P, const TColor32* Q) {
  const uint32_t wx = TableWeight(WX);
  const TColor32 top = CombinePixel(P[0], P[1], wx);
  const TColor32 bottom = CombinePixel(Q[0], Q[1], wx);
  return CombinePixel(top, bottom, TableWeight(WY));
}

void InterpolateColumnsPlain(const TColor32* Row, const TInterpolationEntry* XMap, int32_t Count,
                             TColor32* Out) {
  for (int32_t i = 0; i < Count; ++i) {
    const TColor32* p = Row + XMap[i].Index;
    Out[i] = CombinePixel(p[0], p[1], TableWeight(XMap[i].Weight));
  }
}

void InterpolateRowsPlain(const TColor32* Upper, const TColor32* Lower, int32_t Count, uint32_t WY,
                          TColor32* Out) {
  const uint32_t wy = TableWeight(WY);
  for (int32_t i = 0; i < Count; ++i) Out[i] = CombinePixel(Upper[i], Lower[i], wy);
}

void InterpolateRowPlain(const TColor32* Row, const TColor32* NextRow,
                         const TInterpolationEntry* XMap, int32_t Count, uint32_t WY,
                         TColor32* Out) {
  for (int32_t i = 0; i < Count; ++i)
    Out[i] = Interpolate4Plain(XMap[i].Weight, WY, Row + XMap[i].Index, NextRow + XMap[i].Index);
}

// Sums in 64 bits hold any block.
TColor32 BlockAveragePlain(int32_t Width, int32_t Height, const TColor32* P, ptrdiff_t Stride) {
  uint64_t sumB = 0, sumG = 0, sumR = 0, sumA = 0;
  const auto* row = reinterpret_cast<const uint8_t*>(P);
  for (int32_t y = 0; y < Height; ++y, row += Stride) {
    const auto* pixels = reinterpret_cast<const TColor32*>(row);
    for (int32_t x = 0; x < Width; ++x) {
      const TColor32 c = pixels[x];
      sumB += c & 0xFF;
      sumG += (c >> 8) & 0xFF;
      sumR += (c >> 16) & 0xFF;
      sumA += c >> 24;
    }
  }
  return BlockMean(sumB, sumG, sumR, sumA, uint64_t(Width) * uint64_t(Height));
}

int32_t BlockRowPlain(const TColor32* P, const TBlockRowPlan& Plan, TColor32* Out) {
  for (int32_t n = 0; n < Plan.Count; ++n)
    Out[n] = BlockAveragePlain(Plan.Edges[n + 1] - Plan.Edges[n], Plan.Height, P + Plan.Edges[n],
                               Plan.Stride);
  return Plan.Count;
}

void VerticalPassPlain(const TColor32* Base, const TKernelTap* Taps, int32_t TapCount,
                       int32_t Count, int32_t* Sums) {
  std::fill(Sums, Sums + 4 * ptrdiff_t(Count), 0);
  for (int32_t t = 0; t < TapCount; ++t) {
    const TColor32* row = Base + Taps[t].Offset;
    const int32_t w = Taps[t].Weight;
    for (int32_t x = 0; x < Count; ++x) {
      const TColor32 c = row[x];
      int32_t* s = Sums + 4 * ptrdiff_t(x);
      s[0] += w * int32_t(c & 0xFF);
      s[1] += w * int32_t((c >> 8) & 0xFF);
      s[2] += w * int32_t((c >> 16) & 0xFF);
      s[3] += w * int32_t(c >> 24);
    }
  }
}

void HorizontalPassPlain(const int32_t* Sums, const TKernelTap* Taps, const int32_t* Starts,
                         int32_t Count, bool Clamp, TColor32* Out) {
  for (int32_t i = 0; i < Count; ++i) {
    int32_t acc[4] = {0, 0, 0, 0};
    for (int32_t t = Starts[i]; t < Starts[i + 1]; ++t) {
      const int32_t* s = Sums + 4 * Taps[t].Offset;
      const int32_t w = Taps[t].Weight;
      for (int c = 0; c < 4; ++c) acc[c] += w * s[c];
    }
    Out[i] = PackKernelPixel(acc, Clamp);
  }
}

void RowSumsPlain(const TColor32* Row, const TKernelTap* Taps, const int32_t* Starts, int32_t Count,
                  int32_t* Sums) {
  for (int32_t i = 0; i < Count; ++i) {
    int32_t* s = Sums + 4 * ptrdiff_t(i);
    s[0] = s[1] = s[2] = s[3] = 0;
    for (int32_t t = Starts[i]; t < Starts[i + 1]; ++t) {
      const TColor32 c = Row[Taps[t].Offset];
      for (int k = 0; k < 4; ++k) s[k] += Taps[t].Weight * int32_t((c >> (8 * k)) & 0xFF);
    }
  }
}

void ColumnPackPlain(const int32_t* const* Rows, const int32_t* Weights, int32_t TapCount,
                     int32_t Count, bool Clamp, TColor32* Out) {
  for (int32_t i = 0; i < Count; ++i) {
    int32_t acc[4] = {0, 0, 0, 0};
    for (int32_t t = 0; t < TapCount; ++t)
      for (int k = 0; k < 4; ++k) acc[k] += Weights[t] * Rows[t][4 * ptrdiff_t(i) + k];
    Out[i] = PackKernelPixel(acc, Clamp);
  }
}

// The two 16-bit halves of a word, signed.
inline int32_t LowHalf(uint32_t W) { return int16_t(W & 0xFFFF); }
inline int32_t HighHalf(uint32_t W) { return int16_t(W >> 16); }

void DenseRowSumsPlain(const TColor32* Row, const TKernelDenseColumns& Plan, int32_t* Sums) {
  const int32_t pairs = DensePairCount(Plan.Taps);
  for (int32_t i = 0; i < Plan.Count; ++i) {
    const TColor32* p = Row + Plan.Bases[i];
    const uint32_t* w = Plan.Pairs + ptrdiff_t(i / 4) * pairs * 16 + (i % 4) * 4;
    int32_t h[4] = {0, 0, 0, 0};
    for (int32_t t = 0; t < Plan.Taps; ++t)
      for (int k = 0; k < 4; ++k) {
        const uint32_t pair = w[(t / 2) * 16 + k];
        const int32_t weight = t % 2 == 0 ? LowHalf(pair) : HighHalf(pair);
        h[k] += weight * int32_t((p[t] >> (8 * k)) & 0xFF);
      }
    for (int k = 0; k < 4; ++k) Sums[4 * ptrdiff_t(i) + k] = SplitSum(h[k], Plan.Shift);
  }
}

void SplitColumnPackPlain(const int32_t* const* Rows, const uint32_t* WeightPairs, int32_t TapCount,
                          int32_t Count, bool Clamp, TColor32* Out) {
  for (int32_t i = 0; i < Count; ++i) {
    int32_t acc[4] = {0, 0, 0, 0};
    for (int32_t t = 0; t < TapCount; ++t)
      for (int k = 0; k < 4; ++k) {
        const uint32_t s = uint32_t(Rows[t][4 * ptrdiff_t(i) + k]);
        acc[k] += LowHalf(WeightPairs[t]) * LowHalf(s) + HighHalf(WeightPairs[t]) * HighHalf(s);
      }
    Out[i] = PackKernelPixel(acc, Clamp);
  }
}

void DenseHorizontalPassPlain(const int32_t* Sums, const TKernelDenseTaps& Plan, bool Clamp,
                              TColor32* Out) {
  const int32_t stride = DenseTapStride(Plan.Taps);
  for (int32_t i = 0; i < Plan.Count; ++i) {
    const int32_t* s = Sums + 4 * ptrdiff_t(Plan.Bases[i]);
    const int32_t* w = Plan.Weights + ptrdiff_t(i) * stride;
    int32_t acc[4] = {0, 0, 0, 0};
    for (int32_t t = 0; t < Plan.Taps; ++t)
      for (int c = 0; c < 4; ++c) acc[c] += w[t] * s[4 * t + c];
    Out[i] = PackKernelPixel(acc, Clamp);
  }
}

void GatherRowPlain(const TColor32* Row, const TGatherPlan& Plan, TColor32* Out) {
  for (int32_t i = 0; i < Plan.Count; ++i) Out[i] = Row[Plan.Columns[i]];
}

}  // namespace

void InstallPlainResampleHelpers(TResampleHelpers& Set) {
  Set = {Interpolate4Plain,   InterpolateRowPlain, InterpolateColumnsPlain, InterpolateRowsPlain,
         BlockAveragePlain,   VerticalPassPlain,   HorizontalPassPlain,     RowSumsPlain,
         ColumnPackPlain,     GatherRowPlain,      DenseRowSumsPlain,       SplitColumnPackPlain,
         DenseHorizontalPassPlain, BlockRowPlain};
}
