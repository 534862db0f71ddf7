#pragma once

// The two halves of the bilinear mix with vectors. Down: Out[i] =
// (Upper[i] x WY + Lower[i] x (256 - WY)) shr 8 per channel, WY being
// 0..256, written once over the vector operations of vector_ops.h for every
// width. Across, with the gathers of AVX2 and AVX-512: Out[i] mixes the
// pixel at XMap[i].Index and the one after it in the same way by the
// column weight.
//
// Include it only in a level's files (resample_<level>.cpp).

#include "raster/bitmap/color.h"
#include "raster/cpu/vector_ops.h"
#include "raster/resample/resample_helpers.h"

#include <algorithm>
#include <cstdint>

namespace {

// A vector of pixels in 16-bit lanes: u x W + l x (256 - W) is at most
// 65,280, so neither the products nor the sum wrap. Unpacking and packing
// both work within 128-bit parts, so the pixels keep their places.
template <class V>
inline typename V::T InterpolateRowVector(typename V::T U, typename V::T L, typename V::T WU,
                                          typename V::T WL) {
  const typename V::T zero = V::Zero();
  const auto mix = [&](typename V::T Up, typename V::T Low) {
    return V::template Shr16<8>(V::Add16(V::Mul16(Up, WU), V::Mul16(Low, WL)));
  };
  return V::PackUS16(mix(V::UnpackLo8(U, zero), V::UnpackLo8(L, zero)),
                     mix(V::UnpackHi8(U, zero), V::UnpackHi8(L, zero)));
}

// The last pixels, fewer than a vector, mixed in padded copies.
template <class V>
void InterpolateRowsVector(const TColor32* Upper, const TColor32* Lower, int32_t Count,
                           uint32_t WY, TColor32* Out) {
  using T = typename V::T;
  constexpr int32_t n = V::kPixels;
  const uint32_t wy = WY & 0xFFFF;
  const T wu = V::Set32(wy | wy << 16), wl = V::Set32((256 - wy) | (256 - wy) << 16);
  int32_t i = 0;
  for (; i + n <= Count; i += n)
    V::Store(Out + i, InterpolateRowVector<V>(V::Load(Upper + i), V::Load(Lower + i), wu, wl));
  if (i < Count) {
    TColor32 u[n] = {}, l[n] = {}, out[n];
    std::copy_n(Upper + i, Count - i, u);
    std::copy_n(Lower + i, Count - i, l);
    V::Store(out, InterpolateRowVector<V>(V::Load(u), V::Load(l), wu, wl));
    std::copy_n(out, Count - i, Out + i);
  }
}

// One pixel across: each channel of P[0] x W + P[1] x (256 - W), shr 8.
inline TColor32 MixAcross(const TColor32* P, uint32_t W) {
  TColor32 out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t a = (P[0] >> shift) & 0xFF, b = (P[1] >> shift) & 0xFF;
    out |= ((a * W + b * (256 - W)) >> 8) << shift;
  }
  return out;
}

// Pixels across a vector at a time, in two halves. TAcross::Half gathers
// the pairs of half a vector's pixels as 64-bit words, each pair's bytes
// put as like channels side by side (blue of both, green of both, ...), and
// the (W, 256 - W) of its k-th pixel in 32-bit lane k; WeighHalf weighs them
// in multiply-adds into the channel sums of the half's even pixels and of
// its odd ones (their lanes of the weights picked by TAcross::evens and
// odds). The sums are at most 65,280, so shr 8 packs them into bytes
// without loss, and TAcross::order puts the packed pixels in their order.
template <class V>
inline void WeighHalf(typename V::T Pairs, typename V::T Weights, typename V::T Evens,
                      typename V::T Odds, typename V::T& Even, typename V::T& Odd) {
  const typename V::T zero = V::Zero();
  Even = V::template Shr32<8>(V::MulAdd16(V::UnpackLo8(Pairs, zero), V::Permute32(Weights, Evens)));
  Odd = V::template Shr32<8>(V::MulAdd16(V::UnpackHi8(Pairs, zero), V::Permute32(Weights, Odds)));
}

template <class V, class TAcross>
void InterpolateColumnsVector(const TColor32* Row, const TInterpolationEntry* XMap, int32_t Count,
                              TColor32* Out) {
  using T = typename V::T;
  const TAcross across;
  constexpr int32_t n = V::kPixels;
  const auto half = [&](const TInterpolationEntry* Map, T& Even, T& Odd) {
    T pairs, weights;
    across.Half(Row, Map, pairs, weights);
    WeighHalf<V>(pairs, weights, across.evens, across.odds, Even, Odd);
  };
  int32_t i = 0;
  for (; i + n <= Count; i += n) {
    T a, b, c, d;
    half(XMap + i, a, b);
    half(XMap + i + n / 2, c, d);
    V::Store(Out + i, V::Permute32(V::PackUS16(V::PackS32(a, b), V::PackS32(c, d)), across.order));
  }
  for (; i < Count; ++i) Out[i] = MixAcross(Row + XMap[i].Index, XMap[i].Weight & 0xFFFF);
}

#if defined(__AVX2__)
struct TAcross256 {
  const __m256i pairUp = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15,
                                          0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
  const __m256i low16 = _mm256_set1_epi64x(0xFFFF), full = _mm256_set1_epi64x(256);
  const __m256i evenLanes = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  // Pixels 0 and 2 come in the low unpacking of the pairs, 1 and 3 in the
  // high one; packed, the 32-bit lanes hold pixels 0 1 4 5 | 2 3 6 7.
  const __m256i evens = _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2);
  const __m256i odds = _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3);
  const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);

  void Half(const TColor32* Row, const TInterpolationEntry* Map, __m256i& Pairs,
            __m256i& Weights) const {
    const __m256i entries = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Map));
    const __m128i index = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(entries, evenLanes));
    const __m256i w = _mm256_and_si256(_mm256_srli_epi64(entries, 32), low16);
    Weights = _mm256_permutevar8x32_epi32(
        _mm256_or_si256(w, _mm256_slli_epi64(_mm256_sub_epi64(full, w), 16)), evenLanes);
    Pairs = _mm256_shuffle_epi8(
        _mm256_i32gather_epi64(reinterpret_cast<const long long*>(Row), index, 4), pairUp);
  }
};
#endif

#if defined(__AVX512F__) && defined(__AVX512BW__)
struct TAcross512 {
  // The bytes 0 4 1 5 2 6 3 7 8 12 9 13 10 14 11 15 in every 128-bit part.
  const __m512i pairUp = _mm512_setr4_epi32(0x05010400, 0x07030602, 0x0D090C08, 0x0F0B0E0A);
  const __m512i low16 = _mm512_set1_epi64(0xFFFF), full = _mm512_set1_epi64(256);
  // As TAcross256's, a 128-bit part after the other: packed, the 32-bit
  // lanes hold pixels 0 1 8 9 | 2 3 10 11 | ...
  const __m512i evens = _mm512_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2, 4, 4, 4, 4, 6, 6, 6, 6);
  const __m512i odds = _mm512_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3, 5, 5, 5, 5, 7, 7, 7, 7);
  const __m512i order = _mm512_setr_epi32(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);

  void Half(const TColor32* Row, const TInterpolationEntry* Map, __m512i& Pairs,
            __m512i& Weights) const {
    const __m512i entries = _mm512_loadu_si512(Map);
    const __m512i w = _mm512_and_si512(_mm512_srli_epi64(entries, 32), low16);
    Weights = _mm512_zextsi256_si512(_mm512_cvtepi64_epi32(
        _mm512_or_si512(w, _mm512_slli_epi64(_mm512_sub_epi64(full, w), 16))));
    Pairs = _mm512_shuffle_epi8(_mm512_i32gather_epi64(_mm512_cvtepi64_epi32(entries),
                                                       reinterpret_cast<const long long*>(Row), 4),
                                pairUp);
  }
};
#endif

}  // namespace
