#pragma once

// Integer vector operations of one width, so that a kernel is written once
// for every width: QUORVANE_VECTOR_OPS(TVector256, __m256i, _mm256, si256,
// IsZeroTest) defines a struct whose members wrap that width's intrinsics;
// IsZeroTest is an expression in X, true when every bit of X is 0 (the one
// test each width spells its own way).
//
// Use it only inside an unnamed namespace of a file built with the width's
// flags: every file then keeps its own copy of the kernels it instantiates,
// and a routine built for a wide processor can never be merged into the code
// an older one runs.

#include <immintrin.h>

#include <cstdint>

#define QUORVANE_VECTOR_OPS(Name, V, P, SI, IsZeroTest)                                    \
  struct Name {                                                                            \
    using T = V;                                                                           \
    static constexpr int32_t kPixels = int32_t(sizeof(V) / 4);                             \
    static V Load(const void* A) { return P##_loadu_##SI(static_cast<const V*>(A)); }      \
    static void Store(void* A, V X) { P##_storeu_##SI(static_cast<V*>(A), X); }            \
    static V Zero() { return P##_setzero_##SI(); }                                         \
    static V Set32(uint32_t X) { return P##_set1_epi32(int32_t(X)); }                      \
    static V Set8(uint8_t X) { return P##_set1_epi8(char(X)); }                            \
    static V And(V A, V B) { return P##_and_##SI(A, B); }                                  \
    static V AndNot(V A, V B) { return P##_andnot_##SI(A, B); }                            \
    static V Or(V A, V B) { return P##_or_##SI(A, B); }                                    \
    static V Add16(V A, V B) { return P##_add_epi16(A, B); }                               \
    static V Sub16(V A, V B) { return P##_sub_epi16(A, B); }                               \
    static V Mul16(V A, V B) { return P##_mullo_epi16(A, B); }                             \
    static V Add32(V A, V B) { return P##_add_epi32(A, B); }                               \
    template <int N> static V Shl16(V A) { return P##_slli_epi16(A, N); }                 \
    template <int N> static V Shr16(V A) { return P##_srli_epi16(A, N); }                 \
    template <int N> static V Shl32(V A) { return P##_slli_epi32(A, N); }                 \
    template <int N> static V Shr32(V A) { return P##_srli_epi32(A, N); }                 \
    static V UnpackLo8(V A, V B) { return P##_unpacklo_epi8(A, B); }                       \
    static V UnpackHi8(V A, V B) { return P##_unpackhi_epi8(A, B); }                       \
    static V UnpackLo32(V A, V B) { return P##_unpacklo_epi32(A, B); }                     \
    static V UnpackHi32(V A, V B) { return P##_unpackhi_epi32(A, B); }                     \
    static V PackUS16(V A, V B) { return P##_packus_epi16(A, B); }                         \
    static bool IsZero(V X) { return IsZeroTest; }                                         \
  }
