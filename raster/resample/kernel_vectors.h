#pragma once

// The kernel resampler's integer passes (kernel_passes.h) written once over
// the vector operations of vector_ops.h, for the level files to instantiate
// with their own flags. Integer arithmetic without overflow is exact, so
// every width gives the plain passes' results bit for bit.
//
// A pixel's channel sums take four 32-bit lanes (blue, green, red, alpha).
// The passes that weigh one pixel at a time work on 128-bit vectors; the
// downward passes, which weigh whole rows of sums alike, work at any width.
// The AVX-512 file adds its own wider forms of the others.

#include "raster/bitmap/color.h"
#include "raster/cpu/vector_ops.h"
#include "raster/resample/resample_helpers.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Each channel sum, in units of 1/65,536, as its byte 0..255: clamped to
// 0..255 first when Clamp is set, else only masked (kernel_pack.h).
template <class V>
inline typename V::T ChannelBytes(typename V::T Sums, bool Clamp) {
  const typename V::T high = V::Set32(0xFF0000);
  if (Clamp) Sums = V::Clamp32(Sums, V::Zero(), high);
  return V::template Shr32<16>(V::And(Sums, high));
}

// A vector's width of columns per step, two taps at a time: the bytes of
// the two source rows are interleaved into 16-bit pairs and multiplied by
// the weight pair with one multiply-add. The weights must fit 16 bits (the
// caller checks). In each 128-bit part, sums k hold column 4 p + k of part
// p; StorePartsInTurn puts them in column order. Wider vectors leave the
// last columns to the 128-bit pass, which ends a column at a time.
template <class V>
void VerticalPassVector(const TColor32* Base, const TKernelTap* Taps, int32_t TapCount,
                        int32_t Count, int32_t* Sums) {
  using T = typename V::T;
  const T zero = V::Zero();
  int32_t x = 0;
  for (; x + V::kPixels <= Count; x += V::kPixels) {
    T acc0 = zero, acc1 = zero, acc2 = zero, acc3 = zero;
    for (int32_t t = 0; t < TapCount; t += 2) {
      const bool pair = t + 1 < TapCount;
      const TKernelTap& a = Taps[t];
      const TKernelTap& b = pair ? Taps[t + 1] : Taps[t];
      const uint32_t wb = pair ? uint32_t(b.Weight) : 0;
      const T w = V::Set32((uint32_t(a.Weight) & 0xFFFF) | (wb << 16));
      const T ra = V::Load(Base + a.Offset + x);
      const T rb = V::Load(Base + b.Offset + x);
      const T lo = V::UnpackLo8(ra, rb), hi = V::UnpackHi8(ra, rb);
      acc0 = V::Add32(acc0, V::MulAdd16(V::UnpackLo8(lo, zero), w));
      acc1 = V::Add32(acc1, V::MulAdd16(V::UnpackHi8(lo, zero), w));
      acc2 = V::Add32(acc2, V::MulAdd16(V::UnpackLo8(hi, zero), w));
      acc3 = V::Add32(acc3, V::MulAdd16(V::UnpackHi8(hi, zero), w));
    }
    V::StorePartsInTurn(Sums + 4 * ptrdiff_t(x), acc0, acc1, acc2, acc3);
  }
  if constexpr (V::kPixels > 4) {
    if (x < Count)
      VerticalPassVector<TVector128>(Base + x, Taps, TapCount, Count - x, Sums + 4 * ptrdiff_t(x));
  } else {
    using W = TVector128;
    for (; x < Count; ++x) {
      __m128i acc = zero;
      for (int32_t t = 0; t < TapCount; ++t)
        acc = W::Add32(acc, W::Mul32(W::WidenPixel(Base[Taps[t].Offset + x]),
                                     W::Set32(uint32_t(Taps[t].Weight))));
      W::Store(Sums + 4 * ptrdiff_t(x), acc);
    }
  }
}

inline void HorizontalPass128(const int32_t* Sums, const TKernelTap* Taps, const int32_t* Starts,
                              int32_t Count, bool Clamp, TColor32* Out) {
  using V = TVector128;
  for (int32_t i = 0; i < Count; ++i) {
    __m128i acc = V::Zero();
    for (int32_t t = Starts[i]; t < Starts[i + 1]; ++t)
      acc = V::Add32(acc, V::Mul32(V::Load(Sums + 4 * Taps[t].Offset),
                                   V::Set32(uint32_t(Taps[t].Weight))));
    V::StoreLaneBytes(Out + i, ChannelBytes<V>(acc, Clamp));
  }
}

inline void DenseHorizontalPass128(const int32_t* Sums, const TKernelDenseTaps& Plan, bool Clamp,
                                   TColor32* Out) {
  using V = TVector128;
  const int32_t stride = DenseTapStride(Plan.Taps);
  for (int32_t i = 0; i < Plan.Count; ++i) {
    const int32_t* s = Sums + 4 * ptrdiff_t(Plan.Bases[i]);
    const int32_t* w = Plan.Weights + ptrdiff_t(i) * stride;
    __m128i acc = V::Zero();
    for (int32_t t = 0; t < Plan.Taps; ++t)
      acc = V::Add32(acc, V::Mul32(V::Load(s + 4 * t), V::Set32(uint32_t(w[t]))));
    V::StoreLaneBytes(Out + i, ChannelBytes<V>(acc, Clamp));
  }
}

inline void RowSums128(const TColor32* Row, const TKernelTap* Taps, const int32_t* Starts,
                       int32_t Count, int32_t* Sums) {
  using V = TVector128;
  for (int32_t i = 0; i < Count; ++i) {
    __m128i acc = V::Zero();
    for (int32_t t = Starts[i]; t < Starts[i + 1]; ++t)
      acc = V::Add32(acc, V::Mul32(V::WidenPixel(Row[Taps[t].Offset]),
                                   V::Set32(uint32_t(Taps[t].Weight))));
    V::Store(Sums + 4 * ptrdiff_t(i), acc);
  }
}

// Two vectors of pixels per step. Where a vector holds several pixels, the
// last step loads only the lanes of the pixels that remain.
template <class V>
void ColumnPackVector(const int32_t* const* Rows, const int32_t* Weights, int32_t TapCount,
                      int32_t Count, bool Clamp, TColor32* Out) {
  using T = typename V::T;
  constexpr int32_t n = V::kPixels / 4;  // pixels per vector of sums
  int32_t i = 0;
  for (; i + 2 * n <= Count; i += 2 * n) {
    T acc0 = V::Zero(), acc1 = V::Zero();
    for (int32_t t = 0; t < TapCount; ++t) {
      const int32_t* sums = Rows[t] + 4 * ptrdiff_t(i);
      const T w = V::Set32(uint32_t(Weights[t]));
      acc0 = V::Add32(acc0, V::Mul32(V::Load(sums), w));
      acc1 = V::Add32(acc1, V::Mul32(V::Load(sums + 4 * n), w));
    }
    V::StoreLaneBytes(Out + i, ChannelBytes<V>(acc0, Clamp));
    V::StoreLaneBytes(Out + i + n, ChannelBytes<V>(acc1, Clamp));
  }
  for (; i < Count; i += n) {
    const int32_t lanes = 4 * std::min(Count - i, n);
    T acc = V::Zero();
    for (int32_t t = 0; t < TapCount; ++t) {
      const int32_t* sums = Rows[t] + 4 * ptrdiff_t(i);
      T s;
      if constexpr (n == 1)
        s = V::Load(sums);
      else
        s = V::LoadLanes(sums, lanes);
      acc = V::Add32(acc, V::Mul32(s, V::Set32(uint32_t(Weights[t]))));
    }
    if constexpr (n == 1)
      V::StoreLaneBytes(Out + i, ChannelBytes<V>(acc, Clamp));
    else
      V::StoreLaneBytes(Out + i, ChannelBytes<V>(acc, Clamp), lanes);
  }
}

// The split form of channel sums H (kernel_passes.h): the low Shift bits
// kept, and bits Shift .. Shift + 15 moved into the high half.
template <class V>
inline typename V::T SplitSums(typename V::T H, int32_t Shift) {
  const typename V::T low = V::And(H, V::Set32((1u << Shift) - 1));
  return V::Or(low, V::AndNot(V::Set32(0xFFFF), V::Shl32By(H, 16 - Shift)));
}

// Column I of a dense plan: the four channel sums of its taps, a pair of
// pixels per multiply-add, their bytes interleaved into 16-bit pairs.
inline __m128i DenseColumnSums128(const TColor32* Row, const TKernelDenseColumns& Plan,
                                  int32_t I) {
  using V = TVector128;
  const TColor32* p = Row + Plan.Bases[I];
  const uint32_t* w =
      Plan.Pairs + ptrdiff_t(I / 4) * DensePairCount(Plan.Taps) * 16 + (I % 4) * 4;
  const __m128i zero = V::Zero();
  __m128i acc = zero;
  int32_t t = 0;
  for (; t + 2 <= Plan.Taps; t += 2, w += 16) {
    const __m128i pair = V::UnpackLo8(_mm_cvtsi32_si128(int32_t(p[t])),
                                      _mm_cvtsi32_si128(int32_t(p[t + 1])));
    acc = V::Add32(acc, V::MulAdd16(V::UnpackLo8(pair, zero), V::Load(w)));
  }
  if (t < Plan.Taps) {
    const __m128i one = V::UnpackLo8(_mm_cvtsi32_si128(int32_t(p[t])), zero);
    acc = V::Add32(acc, V::MulAdd16(V::UnpackLo8(one, zero), V::Load(w)));
  }
  return acc;
}

inline void DenseRowSums128(const TColor32* Row, const TKernelDenseColumns& Plan, int32_t* Sums) {
  for (int32_t i = 0; i < Plan.Count; ++i)
    TVector128::Store(Sums + 4 * ptrdiff_t(i),
                      SplitSums<TVector128>(DenseColumnSums128(Row, Plan, i), Plan.Shift));
}

// Channel sums, in units of 1/65,536, as 32-bit lanes 0..255 when Clamp is
// set, else as signed values that the saturating packs limit to 0..255.
template <class V, bool Clamp>
inline typename V::T SumBytes(typename V::T Sums) {
  const typename V::T bytes = V::template Sar32<16>(Sums);
  return Clamp ? bytes : V::And(bytes, V::Set32(0xFF));
}

// Four vectors of pixels per step, a pixel at a time after them. Taps > 0
// fixes the tap count, so that the weights stay in registers and the sums
// of a step form one tree without moves between steps; 0 takes TapCount.
template <class V, bool Clamp, int32_t Taps>
void SplitColumnPackVector(const int32_t* const* Rows, const uint32_t* WeightPairs,
                           int32_t TapCount, int32_t Count, TColor32* Out) {
  using T = typename V::T;
  constexpr int32_t n = V::kPixels / 4;  // pixels per vector of sums
  constexpr int32_t kMaxHeld = Taps > 0 ? Taps : 1;
  const int32_t taps = Taps > 0 ? Taps : TapCount;
  const int32_t* rows[kMaxHeld];
  T weights[kMaxHeld];
  if constexpr (Taps > 0)
    for (int32_t t = 0; t < Taps; ++t) {
      rows[t] = Rows[t];
      weights[t] = V::Set32(WeightPairs[t]);
    }
  auto weigh = [&](int32_t t, ptrdiff_t At) {
    if constexpr (Taps > 0)
      return V::MulAdd16(V::Load(rows[t] + At), weights[t]);
    else
      return V::MulAdd16(V::Load(Rows[t] + At), V::Set32(WeightPairs[t]));
  };
  int32_t i = 0;
  for (; i + 4 * n <= Count; i += 4 * n) {
    const ptrdiff_t at = 4 * ptrdiff_t(i);
    T acc0 = V::Zero(), acc1 = V::Zero(), acc2 = V::Zero(), acc3 = V::Zero();
    int32_t t = 0;
    if constexpr (Taps > 0) {
      acc0 = weigh(0, at);
      acc1 = weigh(0, at + 4 * n);
      acc2 = weigh(0, at + 8 * n);
      acc3 = weigh(0, at + 12 * n);
      t = 1;
    }
    for (; t < taps; ++t) {
      acc0 = V::Add32(acc0, weigh(t, at));
      acc1 = V::Add32(acc1, weigh(t, at + 4 * n));
      acc2 = V::Add32(acc2, weigh(t, at + 8 * n));
      acc3 = V::Add32(acc3, weigh(t, at + 12 * n));
    }
    const T low = V::PackS32(SumBytes<V, Clamp>(acc0), SumBytes<V, Clamp>(acc1));
    const T high = V::PackS32(SumBytes<V, Clamp>(acc2), SumBytes<V, Clamp>(acc3));
    V::Store(Out + i, V::PixelOrder(V::PackUS16(low, high)));
  }
  using W = TVector128;
  for (; i < Count; ++i) {
    __m128i acc = W::Zero();
    for (int32_t t = 0; t < taps; ++t)
      acc = W::Add32(acc, W::MulAdd16(W::Load(Rows[t] + 4 * ptrdiff_t(i)), W::Set32(WeightPairs[t])));
    const __m128i words = W::PackS32(SumBytes<W, Clamp>(acc), W::Zero());
    const int32_t pixel = _mm_cvtsi128_si32(W::PackUS16(words, words));
    std::memcpy(Out + i, &pixel, sizeof pixel);
  }
}

template <class V, bool Clamp>
void SplitColumnPackTaps(const int32_t* const* Rows, const uint32_t* WeightPairs, int32_t TapCount,
                         int32_t Count, TColor32* Out) {
  switch (TapCount) {
    case 1: return SplitColumnPackVector<V, Clamp, 1>(Rows, WeightPairs, TapCount, Count, Out);
    case 2: return SplitColumnPackVector<V, Clamp, 2>(Rows, WeightPairs, TapCount, Count, Out);
    case 3: return SplitColumnPackVector<V, Clamp, 3>(Rows, WeightPairs, TapCount, Count, Out);
    case 4: return SplitColumnPackVector<V, Clamp, 4>(Rows, WeightPairs, TapCount, Count, Out);
    case 5: return SplitColumnPackVector<V, Clamp, 5>(Rows, WeightPairs, TapCount, Count, Out);
    case 6: return SplitColumnPackVector<V, Clamp, 6>(Rows, WeightPairs, TapCount, Count, Out);
    case 7: return SplitColumnPackVector<V, Clamp, 7>(Rows, WeightPairs, TapCount, Count, Out);
    case 8: return SplitColumnPackVector<V, Clamp, 8>(Rows, WeightPairs, TapCount, Count, Out);
    default: return SplitColumnPackVector<V, Clamp, 0>(Rows, WeightPairs, TapCount, Count, Out);
  }
}

template <class V>
void SplitColumnPack(const int32_t* const* Rows, const uint32_t* WeightPairs, int32_t TapCount,
                     int32_t Count, bool Clamp, TColor32* Out) {
  if (Clamp)
    SplitColumnPackTaps<V, true>(Rows, WeightPairs, TapCount, Count, Out);
  else
    SplitColumnPackTaps<V, false>(Rows, WeightPairs, TapCount, Count, Out);
}

// The 128-bit passes, for the levels whose files build them.
inline void Install128BitKernelPasses(TResampleHelpers& Set) {
  Set.VerticalPass = VerticalPassVector<TVector128>;
  Set.HorizontalPass = HorizontalPass128;
  Set.RowSums = RowSums128;
  Set.ColumnPack = ColumnPackVector<TVector128>;
  Set.DenseRowSums = DenseRowSums128;
  Set.SplitColumnPack = SplitColumnPack<TVector128>;
  Set.DenseHorizontalPass = DenseHorizontalPass128;
}

}  // namespace
