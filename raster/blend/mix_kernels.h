#pragma once

// The mixing arithmetic of the "MMX set", written once over the vector
// operations of vector_ops.h and instantiated by each width's file.
//
// Per byte the result is (x * w + y * (256 - w) + 128) shr 8, computed in
// 16-bit lanes as ((x - y) * w + (y shl 8) + 128) shr 8 modulo 65,536, with
// w = 0..256; 256 gives x exactly and 0 gives y exactly.

#include "raster/bitmap/color.h"
#include "raster/cpu/vector_ops.h"

#include <algorithm>
#include <cstdint>

namespace {

// Vector sets whose processors multiply 16-bit lanes rounding to the high
// half: MulHighRound16(A, B) = (A * B + 2^14) >> 15, signed.
template <class V>
concept RoundingHighMultiply = requires(typename V::T A) { V::MulHighRound16(A, A); };

// The rule itself, on bytes widened to 16-bit lanes; YHigh holds
// (y shl 8) + 128.
template <class V>
inline typename V::T MixLanes(typename V::T X, typename V::T Y, typename V::T YHigh,
                              typename V::T W) {
  return V::template Shr16<8>(V::Add16(V::Mul16(V::Sub16(X, Y), W), YHigh));
}

// Vector sets that can spread each pixel's alpha byte into both 16-bit
// halves of its lane in one shuffle: AlphaPairs(S).
template <class V>
concept AlphaShuffle = requires(typename V::T A) { V::AlphaPairs(A); };

// A weight in each 32-bit lane, repeated in both of its 16-bit halves.
template <class V>
inline typename V::T Pairs(typename V::T W) {
  return V::Or(W, V::template Shl32<16>(W));
}

// Mixes every pixel of S into D by its weight, given in both 16-bit halves
// of each 32-bit lane of W.
//
// With the rounding multiply the rule is taken as y + floor(((x - y) * w +
// 128) / 256) (y shl 8 being a multiple of 256), whose second term is the
// rounding multiply of y - x by -(w shl 7), exactly; for w = 256 the factor is
// -32768, which 16 bits still hold. The even bytes of each pixel (blue, red)
// are mixed in the low halves of 16-bit lanes and the odd ones (green, alpha)
// shifted down into them, so no byte moves between lanes.
//
// Without it, the bytes are unpacked into words and MixLanes applies the
// rule, the words (d shl 8) + 128 coming from unpacking the bytes of D above
// bytes of 128.
template <class V>
inline typename V::T MixPixels(typename V::T S, typename V::T D, typename V::T W) {
  using T = typename V::T;
  if constexpr (RoundingHighMultiply<V>) {
    const T even = V::Set32(0x00FF00FF);
    const T factor = V::Mul16(W, V::Set32(0xFF80FF80));  // -128 in each 16-bit lane
    auto mix = [&factor](T X, T Y) { return V::Add16(Y, V::MulHighRound16(V::Sub16(Y, X), factor)); };
    const T mixedEven = mix(V::And(S, even), V::And(D, even));
    const T mixedOdd = mix(V::template Shr16<8>(S), V::template Shr16<8>(D));
    return V::Or(mixedEven, V::template Shl16<8>(mixedOdd));
  } else {
    const T zero = V::Zero(), half = V::Set8(0x80);
    const T lo = MixLanes<V>(V::UnpackLo8(S, zero), V::UnpackLo8(D, zero), V::UnpackLo8(half, D),
                             V::UnpackLo32(W, W));
    const T hi = MixLanes<V>(V::UnpackHi8(S, zero), V::UnpackHi8(D, zero), V::UnpackHi8(half, D),
                             V::UnpackHi32(W, W));
    return V::PackUS16(lo, hi);
  }
}

// BlendRow's weights, in pairs: the alpha, with 255 raised to 256 so that the
// mix gives an opaque source exactly, as the copy shortcut does.
template <class V>
inline typename V::T RowWeights(typename V::T S) {
  using T = typename V::T;
  if constexpr (AlphaShuffle<V>) {
    const T a = V::AlphaPairs(S);
    return V::Add16(a, V::template Shr16<8>(V::Add16(a, V::Set32(0x00010001))));
  } else {
    const T a = V::template Shr32<24>(S);
    return Pairs<V>(V::Add32(a, V::template Shr32<8>(V::Add32(a, V::Set32(1)))));
  }
}

// BlendRowMaster's weights, in pairs: ((Fa + 1) * M) shr 8; the product is at
// most 65,280, so the low 16-bit product is exact.
template <class V>
inline typename V::T RowMasterWeights(typename V::T S, typename V::T Master) {
  const typename V::T a1 = V::Add32(V::template Shr32<24>(S), V::Set32(1));
  return Pairs<V>(V::template Shr32<8>(V::Mul16(a1, Master)));
}

// What a row blend reads as its source: a row of pixels as they are, or
// with the alpha bytes of a row of weights in place of their own (the
// weights as B's alpha, without writing B with them first).
struct TRowPixels {
  const TColor32* Pixels;
  template <class V>
  typename V::T Load(int32_t I) const {
    return V::Load(Pixels + I);
  }
  TColor32 Pixel(int32_t I) const { return Pixels[I]; }
};

struct TWeightedPixels {
  const TColor32* Pixels;
  const uint8_t* Weights;
  template <class V>
  typename V::T Load(int32_t I) const {
    return V::Or(V::And(V::Load(Pixels + I), V::Set32(0x00FFFFFF)),
                 V::template Shl32<24>(V::LoadBytesAsLanes(Weights + I)));
  }
  TColor32 Pixel(int32_t I) const { return (Pixels[I] & 0x00FFFFFF) | TColor32(Weights[I]) << 24; }
};

// The last pixels of a row, Count from First on, fewer than one vector:
// mixed in a padded copy, whose transparent padding weighs 0.
template <class V, class TSource, class Weigh>
inline void MixTail(const TSource& Source, int32_t First, TColor32* Dst, int32_t Count, Weigh weigh) {
  alignas(64) TColor32 s[V::kPixels] = {};
  alignas(64) TColor32 d[V::kPixels] = {};
  for (int32_t k = 0; k < Count; ++k) s[k] = Source.Pixel(First + k);
  std::copy_n(Dst, Count, d);
  const typename V::T sv = V::Load(s);
  V::Store(d, MixPixels<V>(sv, V::Load(d), weigh(sv)));
  std::copy_n(d, Count, Dst);
}

// How far ahead of a row loop both rows are fetched into the cache, and a
// fetch of every cache line of one step there. Rows that stream from memory
// then keep enough lines in flight to run at the speed of a copy. Short rows
// (which are mostly in the cache already) skip it: there the fetches only
// cost instructions. Fetching past a row's end is harmless: a prefetch never
// faults.
constexpr int32_t kPrefetchPixels = 1024;
constexpr int32_t kPrefetchRowLength = 1024;

template <int32_t StepPixels>
inline void PrefetchStep(const TColor32* Src, const TColor32* Dst) {
  for (int32_t k = 0; k < StepPixels; k += 16) {
    _mm_prefetch(reinterpret_cast<const char*>(Src + kPrefetchPixels + k), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(Dst + kPrefetchPixels + k), _MM_HINT_T0);
  }
}

// Steps of Vectors vectors. A step of only opaque or only transparent
// sources is copied or passed over whole: taking the shortcuts for whole
// steps only keeps the branches predictable on rows that alternate between
// short runs, which matters most where the row streams from memory.
template <class V, int Vectors, bool Prefetch, class TSource>
int32_t BlendRowSteps(const TSource& Source, TColor32* Dst, int32_t Count) {
  using T = typename V::T;
  constexpr int32_t n = V::kPixels, step = Vectors * V::kPixels;
  const T alphaMask = V::Set32(0xFF000000);
  int32_t i = 0;
  for (; i + step <= Count; i += step) {
    if constexpr (Prefetch) PrefetchStep<step>(Source.Pixels + i, Dst + i);
    T s[Vectors];
    T all = alphaMask, any = V::Zero();
    for (int k = 0; k < Vectors; ++k) {
      s[k] = Source.template Load<V>(i + n * k);
      all = V::And(all, s[k]);
      any = V::Or(any, s[k]);
    }
    if (V::IsZero(V::AndNot(all, alphaMask))) {
      for (int k = 0; k < Vectors; ++k) V::Store(Dst + i + n * k, s[k]);
      continue;
    }
    if (V::IsZero(V::And(any, alphaMask))) continue;
    for (int k = 0; k < Vectors; ++k)
      V::Store(Dst + i + n * k, MixPixels<V>(s[k], V::Load(Dst + i + n * k), RowWeights<V>(s[k])));
  }
  return i;
}

template <class V, int Vectors, class TSource>
void BlendRowFrom(const TSource& Source, TColor32* Dst, int32_t Count) {
  using T = typename V::T;
  constexpr int32_t n = V::kPixels;
  int32_t i = Count >= kPrefetchRowLength ? BlendRowSteps<V, Vectors, true>(Source, Dst, Count)
                                          : BlendRowSteps<V, Vectors, false>(Source, Dst, Count);
  for (; i + n <= Count; i += n) {
    const T s = Source.template Load<V>(i);
    V::Store(Dst + i, MixPixels<V>(s, V::Load(Dst + i), RowWeights<V>(s)));
  }
  if (i < Count) MixTail<V>(Source, i, Dst + i, Count - i, [](T S) { return RowWeights<V>(S); });
}

template <class V, int Vectors>
void BlendRowVector(const TColor32* Src, TColor32* Dst, int32_t Count) {
  BlendRowFrom<V, Vectors>(TRowPixels{Src}, Dst, Count);
}

template <class V, int Vectors>
void BlendRowWeightsVector(const TColor32* Src, const uint8_t* Weights, TColor32* Dst,
                           int32_t Count) {
  BlendRowFrom<V, Vectors>(TWeightedPixels{Src, Weights}, Dst, Count);
}

template <class V, int Vectors, bool Prefetch>
int32_t BlendRowMasterSteps(const TColor32* Src, TColor32* Dst, int32_t Count, typename V::T Master) {
  using T = typename V::T;
  constexpr int32_t n = V::kPixels, step = Vectors * V::kPixels;
  int32_t i = 0;
  for (; i + step <= Count; i += step) {
    if constexpr (Prefetch) PrefetchStep<step>(Src + i, Dst + i);
    T s[Vectors], w[Vectors];
    T any = V::Zero();
    for (int k = 0; k < Vectors; ++k) {
      s[k] = V::Load(Src + i + n * k);
      w[k] = RowMasterWeights<V>(s[k], Master);
      any = V::Or(any, w[k]);
    }
    if (V::IsZero(any)) continue;
    for (int k = 0; k < Vectors; ++k)
      V::Store(Dst + i + n * k, MixPixels<V>(s[k], V::Load(Dst + i + n * k), w[k]));
  }
  return i;
}

template <class V, int Vectors>
void BlendRowMasterVector(const TColor32* Src, TColor32* Dst, int32_t Count, uint32_t M) {
  using T = typename V::T;
  constexpr int32_t n = V::kPixels;
  const T master = V::Set32(M);
  int32_t i = Count >= kPrefetchRowLength
                  ? BlendRowMasterSteps<V, Vectors, true>(Src, Dst, Count, master)
                  : BlendRowMasterSteps<V, Vectors, false>(Src, Dst, Count, master);
  for (; i + n <= Count; i += n) {
    const T s = V::Load(Src + i);
    V::Store(Dst + i, MixPixels<V>(s, V::Load(Dst + i), RowMasterWeights<V>(s, master)));
  }
  if (i < Count)
    MixTail<V>(TRowPixels{Src}, i, Dst + i, Count - i,
               [master](T S) { return RowMasterWeights<V>(S, master); });
}

// ReplaceAlphaRow a vector of pixels at a time, two vectors to a step; the
// last pixels one by one.
template <class V>
void ReplaceAlphaRowVector(const TColor32* Colours, const uint8_t* Alphas, TColor32* Out,
                           int32_t Count) {
  using T = typename V::T;
  constexpr int32_t n = V::kPixels;
  const T colour = V::Set32(0x00FFFFFF);
  const auto replace = [&](int32_t I) {
    const T alpha = V::template Shl32<24>(V::LoadBytesAsLanes(Alphas + I));
    V::Store(Out + I, V::Or(V::And(V::Load(Colours + I), colour), alpha));
  };
  int32_t i = 0;
  for (; i + 2 * n <= Count; i += 2 * n) {
    replace(i);
    replace(i + n);
  }
  for (; i + n <= Count; i += n) replace(i);
  for (; i < Count; ++i) Out[i] = (Colours[i] & 0x00FFFFFF) | TColor32(Alphas[i]) << 24;
}

}  // namespace
