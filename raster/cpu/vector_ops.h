#pragma once

// Integer vector operations of each width, so that a kernel is written once
// for every width: TVector128 (SSE2), TVector256 (AVX2) and TVector512
// (AVX-512 F and BW), each a struct of static members wrapping that width's
// intrinsics. A file gets the widths its compiler flags allow; where they
// allow SSE4.1, TVector128 uses its 32-bit multiply, minimum, maximum and
// widening instead of the longer SSE2 forms, with the same results.
//
// Include it only in a level's files (blend_<level>.cpp,
// resample_<level>.cpp), each built with the level's flags. Everything here
// has internal linkage, so every file keeps its own copy of the kernels it
// instantiates, and a routine built for a wide processor can never be
// merged into the code an older one runs.

#include <immintrin.h>

#include <cstdint>
#include <cstring>

// The members every width spells alike: V is the vector type, P the
// intrinsics' prefix, SI the suffix of their whole-vector forms; IsZeroTest
// is an expression in X, true when every bit of X is 0 (the one test each
// width spells its own way). Each width also has SwapHalves64(A), A with
// the two 64-bit halves of every 128-bit lane exchanged.
#define QUORVANE_VECTOR_OPS(V, P, SI, IsZeroTest)                                          \
  using T = V;                                                                             \
  static constexpr int32_t kPixels = int32_t(sizeof(V) / 4);                               \
  static V Load(const void* A) { return P##_loadu_##SI(static_cast<const V*>(A)); }        \
  static void Store(void* A, V X) { P##_storeu_##SI(static_cast<V*>(A), X); }              \
  static V Zero() { return P##_setzero_##SI(); }                                           \
  static V Set32(uint32_t X) { return P##_set1_epi32(int32_t(X)); }                        \
  static V Set8(uint8_t X) { return P##_set1_epi8(char(X)); }                              \
  static V And(V A, V B) { return P##_and_##SI(A, B); }                                    \
  static V AndNot(V A, V B) { return P##_andnot_##SI(A, B); }                              \
  static V Or(V A, V B) { return P##_or_##SI(A, B); }                                      \
  static V Add16(V A, V B) { return P##_add_epi16(A, B); }                                 \
  static V Sub16(V A, V B) { return P##_sub_epi16(A, B); }                                 \
  static V Mul16(V A, V B) { return P##_mullo_epi16(A, B); }                               \
  static V Add32(V A, V B) { return P##_add_epi32(A, B); }                                 \
  static V MulAdd16(V A, V B) { return P##_madd_epi16(A, B); }                             \
  template <int N> static V Shl16(V A) { return P##_slli_epi16(A, N); }                   \
  template <int N> static V Shr16(V A) { return P##_srli_epi16(A, N); }                   \
  template <int N> static V Shl32(V A) { return P##_slli_epi32(A, N); }                   \
  template <int N> static V Shr32(V A) { return P##_srli_epi32(A, N); }                   \
  template <int N> static V Sar32(V A) { return P##_srai_epi32(A, N); }                   \
  static V Shl32By(V A, int N) { return P##_sll_epi32(A, _mm_cvtsi32_si128(N)); }          \
  static V UnpackLo8(V A, V B) { return P##_unpacklo_epi8(A, B); }                         \
  static V UnpackHi8(V A, V B) { return P##_unpackhi_epi8(A, B); }                         \
  static V UnpackLo16(V A, V B) { return P##_unpacklo_epi16(A, B); }                       \
  static V UnpackLo32(V A, V B) { return P##_unpacklo_epi32(A, B); }                       \
  static V UnpackHi32(V A, V B) { return P##_unpackhi_epi32(A, B); }                       \
  static V PackS32(V A, V B) { return P##_packs_epi32(A, B); }                             \
  static V PackUS16(V A, V B) { return P##_packus_epi16(A, B); }                           \
  static bool IsZero(V X) { return IsZeroTest; }

// The byte shuffles of SSSE3 and later: MulHighRound16(A, B) = (A * B +
// 2^14) >> 15 in signed 16-bit lanes, and AlphaPairs(S), each pixel's alpha
// byte in the low bytes of both its 16-bit halves. Broadcast128 repeats a
// 128-bit vector across the width.
#define QUORVANE_BYTE_SHUFFLE_OPS(V, P, Broadcast128)                                      \
  static V MulHighRound16(V A, V B) { return P##_mulhrs_epi16(A, B); }                     \
  static V AlphaPairs(V S) {                                                               \
    const __m128i pick = _mm_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, \
                                       15, -1);                                            \
    return P##_shuffle_epi8(S, Broadcast128(pick));                                        \
  }

namespace {

struct TVector128 {
  QUORVANE_VECTOR_OPS(__m128i, _mm, si128,
                      _mm_movemask_epi8(_mm_cmpeq_epi8(X, _mm_setzero_si128())) == 0xFFFF)

  static __m128i SwapHalves64(__m128i A) { return _mm_shuffle_epi32(A, 0x4E); }

  // The low 32 bits of each lane's product.
  static __m128i Mul32(__m128i A, __m128i B) {
#if defined(__SSE4_1__)
    return _mm_mullo_epi32(A, B);
#else
    const __m128i even = _mm_mul_epu32(A, B);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(A, 32), _mm_srli_epi64(B, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
#endif
  }

  // Each signed 32-bit lane of X limited to Lo .. Hi (Lo <= Hi).
  static __m128i Clamp32(__m128i X, __m128i Lo, __m128i Hi) {
#if defined(__SSE4_1__)
    return _mm_min_epi32(_mm_max_epi32(X, Lo), Hi);
#else
    const __m128i below = _mm_cmpgt_epi32(Lo, X), above = _mm_cmpgt_epi32(X, Hi);
    const __m128i inside = _mm_andnot_si128(_mm_or_si128(below, above), X);
    return _mm_or_si128(inside, _mm_or_si128(_mm_and_si128(below, Lo), _mm_and_si128(above, Hi)));
#endif
  }

  // The four bytes of C (blue, green, red, alpha) in four 32-bit lanes.
  static __m128i WidenPixel(uint32_t C) {
    const __m128i bytes = _mm_cvtsi32_si128(int32_t(C));
#if defined(__SSE4_1__)
    return _mm_cvtepu8_epi32(bytes);
#else
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero);
#endif
  }

  // The kPixels bytes at A, each in a 32-bit lane.
  static __m128i LoadBytesAsLanes(const void* A) {
    uint32_t bytes;
    std::memcpy(&bytes, A, sizeof bytes);
    return WidenPixel(bytes);
  }

  // PackUS16(PackS32(A, B), PackS32(C, D)) narrows four vectors of 32-bit
  // lanes to bytes 128 bits at a time: each 128-bit part of the result holds
  // the four bytes of that part of A, then of B, C and D. PixelOrder puts
  // all of A's bytes first, then B's, C's and D's; with one 128-bit part
  // they are in order already.
  static __m128i PixelOrder(__m128i X) { return X; }

  // Stores the 128-bit parts of A, B, C and D part by part: the first part
  // of each of them, then the second part of each, and so on.
  static void StorePartsInTurn(void* Out, __m128i A, __m128i B, __m128i C, __m128i D) {
    auto* out = static_cast<__m128i*>(Out);
    _mm_storeu_si128(out, A);
    _mm_storeu_si128(out + 1, B);
    _mm_storeu_si128(out + 2, C);
    _mm_storeu_si128(out + 3, D);
  }

  // Stores the four lanes, each 0..255, as the bytes of one pixel.
  static void StoreLaneBytes(void* Out, __m128i X) {
    const __m128i words = _mm_packs_epi32(X, X);
    const int32_t pixel = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(Out, &pixel, sizeof pixel);
  }
};

#if defined(__AVX2__)
struct TVector256 {
  QUORVANE_VECTOR_OPS(__m256i, _mm256, si256, _mm256_testz_si256(X, X) != 0)
  QUORVANE_BYTE_SHUFFLE_OPS(__m256i, _mm256, _mm256_broadcastsi128_si256)

  // As TVector128::PixelOrder.
  static __m256i PixelOrder(__m256i X) {
    return _mm256_permutevar8x32_epi32(X, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
  }
  // As TVector128::StorePartsInTurn.
  static void StorePartsInTurn(void* Out, __m256i A, __m256i B, __m256i C, __m256i D) {
    auto* out = static_cast<__m256i*>(Out);
    _mm256_storeu_si256(out, _mm256_permute2x128_si256(A, B, 0x20));
    _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(C, D, 0x20));
    _mm256_storeu_si256(out + 2, _mm256_permute2x128_si256(A, B, 0x31));
    _mm256_storeu_si256(out + 3, _mm256_permute2x128_si256(C, D, 0x31));
  }
  static __m256i SwapHalves64(__m256i A) { return _mm256_shuffle_epi32(A, 0x4E); }
  // The 32-bit lanes of X picked by the lanes of Index: lane k is X's lane
  // Index[k].
  static __m256i Permute32(__m256i X, __m256i Index) { return _mm256_permutevar8x32_epi32(X, Index); }
  // As TVector128::LoadBytesAsLanes.
  static __m256i LoadBytesAsLanes(const void* A) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(static_cast<const __m128i*>(A)));
  }
  static __m256i Mul32(__m256i A, __m256i B) { return _mm256_mullo_epi32(A, B); }
  // Stores the eight lanes, each 0..255, as bytes.
  static void StoreLaneBytes(void* Out, __m256i X) {
    const __m256i words = _mm256_packs_epi32(X, X);
    const __m256i bytes = _mm256_packus_epi16(words, words);
    _mm_storel_epi64(static_cast<__m128i*>(Out),
                     _mm_unpacklo_epi32(_mm256_castsi256_si128(bytes),
                                        _mm256_extracti128_si256(bytes, 1)));
  }
};
#endif

#if defined(__AVX512F__) && defined(__AVX512BW__)
struct TVector512 {
  QUORVANE_VECTOR_OPS(__m512i, _mm512, si512, _mm512_test_epi32_mask(X, X) == 0)
  QUORVANE_BYTE_SHUFFLE_OPS(__m512i, _mm512, _mm512_broadcast_i32x4)

  static __m512i SwapHalves64(__m512i A) { return _mm512_shuffle_epi32(A, _MM_PERM_BADC); }

  static __m512i Mul32(__m512i A, __m512i B) { return _mm512_mullo_epi32(A, B); }
  // As TVector256::Permute32.
  static __m512i Permute32(__m512i X, __m512i Index) { return _mm512_permutexvar_epi32(Index, X); }
  // As TVector128::LoadBytesAsLanes.
  static __m512i LoadBytesAsLanes(const void* A) {
    return _mm512_cvtepu8_epi32(_mm_loadu_si128(static_cast<const __m128i*>(A)));
  }
  // As TVector128::PixelOrder.
  static __m512i PixelOrder(__m512i X) {
    return _mm512_permutexvar_epi32(
        _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15), X);
  }
  // As TVector128::StorePartsInTurn: a transpose of the four vectors' parts.
  static void StorePartsInTurn(void* Out, __m512i A, __m512i B, __m512i C, __m512i D) {
    const __m512i ab01 = _mm512_shuffle_i64x2(A, B, 0x44), cd01 = _mm512_shuffle_i64x2(C, D, 0x44);
    const __m512i ab23 = _mm512_shuffle_i64x2(A, B, 0xEE), cd23 = _mm512_shuffle_i64x2(C, D, 0xEE);
    auto* out = static_cast<__m512i*>(Out);
    _mm512_storeu_si512(out, _mm512_shuffle_i64x2(ab01, cd01, 0x88));
    _mm512_storeu_si512(out + 1, _mm512_shuffle_i64x2(ab01, cd01, 0xDD));
    _mm512_storeu_si512(out + 2, _mm512_shuffle_i64x2(ab23, cd23, 0x88));
    _mm512_storeu_si512(out + 3, _mm512_shuffle_i64x2(ab23, cd23, 0xDD));
  }
  static __m512i Clamp32(__m512i X, __m512i Lo, __m512i Hi) {
    return _mm512_min_epi32(_mm512_max_epi32(X, Lo), Hi);
  }
  // The first Lanes lanes from A, the others 0; nothing past them is read.
  static __m512i LoadLanes(const void* A, int32_t Lanes) {
    return _mm512_maskz_loadu_epi32(__mmask16((1u << Lanes) - 1), A);
  }
  // Stores the lanes, each 0..255, as bytes: all sixteen, or the first
  // Lanes. (Narrowing in a register and storing that is faster than the
  // narrowing store, which only the partial form needs.)
  static void StoreLaneBytes(void* Out, __m512i X) {
    _mm_storeu_si128(static_cast<__m128i*>(Out), _mm512_cvtepi32_epi8(X));
  }
  static void StoreLaneBytes(void* Out, __m512i X, int32_t Lanes) {
    _mm512_mask_cvtepi32_storeu_epi8(Out, __mmask16((1u << Lanes) - 1), X);
  }
};
#endif

}  // namespace
