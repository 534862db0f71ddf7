// The blend routines of the "MMX set" with 128-bit vectors: the single-pixel
// routines, which weigh through WeightVectors as the MMX code does, and the
// row loops: sixteen pixels per step for BlendRow (faster than eight on rows
// of short runs in bench_blend), eight for BlendRowMaster.
#include "raster/blend/mix_kernels.h"
#include "raster/blend/routine_sets.h"

namespace {

QUORVANE_VECTOR_OPS(TVector128, __m128i, _mm, si128,
                    (_mm_movemask_epi8(_mm_cmpeq_epi8(X, _mm_setzero_si128())) == 0xFFFF));

using V = TVector128;

namespace routines {

inline __m128i Unpack(TColor32 C) {
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(C)), _mm_setzero_si128());
}

inline __m128i LoadWords(const uint16_t* Words) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(Words));
}

// One pixel, with the prepared weight vector of W and the bias vector. A
// weight outside 0..255 is a caller's error; only its low byte is used, so
// that it cannot read past the table (BlendPixelTest.WeightsAboveTheRange).
inline TColor32 Mix(TColor32 X, TColor32 Y, uint32_t W) {
  const __m128i y = Unpack(Y);
  const __m128i yHigh = V::Add16(V::Shl16<8>(y), LoadWords(BiasVector));
  const __m128i r = MixLanes<V>(Unpack(X), y, yHigh, LoadWords(WeightVectors[W & 255]));
  return TColor32(_mm_cvtsi128_si32(_mm_packus_epi16(r, r)));
}

TColor32 CombinePixel(TColor32 X, TColor32 Y, uint32_t W) { return Mix(X, Y, W); }

void CombinePixelInPlace(TColor32 X, TColor32* P, uint32_t W) {
  if (W == 0) return;
  *P = W == 255 ? X : Mix(X, *P, W);
}

TColor32 BlendPixel(TColor32 F, TColor32 B) { return Mix(F, B, F >> 24); }

void BlendPixelInPlace(TColor32 F, TColor32* P) {
  const uint32_t a = F >> 24;
  if (a == 0) return;
  *P = a == 255 ? F : Mix(F, *P, a);
}

TColor32 BlendPixelMaster(TColor32 F, TColor32 B, uint32_t M) {
  const uint32_t w = ((M + 1) * (F >> 24)) >> 8;
  return w == 0 ? B : Mix(F, B, w);
}

void BlendPixelMasterInPlace(TColor32 F, TColor32* P, uint32_t M) {
  const uint32_t a = F >> 24;
  if (a == 0) return;
  const uint32_t w = ((M + 1) * a) >> 8;
  if (w == 0) return;
  *P = Mix(F, *P, w);
}

constexpr TBlendRow BlendRow = BlendRowVector<V, 4>;
constexpr TBlendRowMaster BlendRowMaster = BlendRowMasterVector<V, 2>;

}  // namespace routines
}  // namespace

void InstallSSE2BlendRoutines(TBlendRoutineSet& Set) { QUORVANE_MIX_SLOTS(QUORVANE_OVERRIDE_SLOT) }
