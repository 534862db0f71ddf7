// The "MMX set" with 128-bit vectors: the blend routines, which weigh
// through WeightVectors as the MMX code does, with row loops of sixteen
// pixels per step for BlendRow (faster than eight on rows of short runs in
// bench_blend) and eight for BlendRowMaster; the merge; and the channel
// operations with saturating byte arithmetic; the alpha rows four pixels
// at a time. ChannelProduct and ChannelDivide keep their plain routines.
#include "raster/blend/merge_routines.h"
#include "raster/blend/mix_kernels.h"
#include "raster/blend/routine_sets.h"

#include <array>

namespace {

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

// The merge.

// 65,535 div Ra for every result alpha; entry 0 is never used.
constexpr std::array<uint16_t, 256> kScale = [] {
  std::array<uint16_t, 256> t{};
  for (uint32_t r = 1; r < 256; ++r) t[r] = uint16_t(65535 / r);
  return t;
}();

// f' = (f Fa) shr 8, b' = (b Ba) shr 8, P = f' + b' - ((Fa b') shr 8), and
// (P S) shr 8 as the high half of (P shl 8) times S; P never exceeds 255,
// so every step fits its 16-bit lane. The alpha lane is discarded.
inline TColor32 MergeByAlpha(TColor32 F, TColor32 B, uint32_t Fa, uint32_t Ba) {
  const uint32_t ra = Fa + Ba - (Fa * Ba) / 255;
  const __m128i zero = _mm_setzero_si128();
  const __m128i fa = _mm_set1_epi16(int16_t(Fa));
  const __m128i f = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(F)), zero);
  const __m128i b = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(B)), zero);
  const __m128i fs = _mm_srli_epi16(_mm_mullo_epi16(f, fa), 8);
  const __m128i bs = _mm_srli_epi16(_mm_mullo_epi16(b, _mm_set1_epi16(int16_t(Ba))), 8);
  const __m128i p = _mm_sub_epi16(_mm_add_epi16(fs, bs), _mm_srli_epi16(_mm_mullo_epi16(fa, bs), 8));
  const __m128i r = _mm_mulhi_epu16(_mm_slli_epi16(p, 8), _mm_set1_epi16(int16_t(kScale[ra])));
  return WithAlphaByte(TColor32(_mm_cvtsi128_si32(_mm_packus_epi16(r, r))), ra);
}

TColor32 Merge(TColor32 F, TColor32 B) {
  const uint32_t fa = F >> 24;
  const uint32_t ba = B >> 24;
  if (fa == 0) return B;
  if (ba == 0 || fa == 255) return F;
  return MergeByAlpha(F, B, fa, ba);
}

TColor32 MergeMaster(TColor32 F, TColor32 B, uint32_t M) {
  return Merge(WithAlphaByte(F, ((F >> 24) * M) / 255), B);
}

// Four source pixels all opaque, or all transparent, settle the four results
// without the division.
void MergeRowByFours(const TColor32* Src, TColor32* Dst, int32_t Count) {
  const __m128i alphaMask = V::Set32(0xFF000000);
  int32_t i = 0;
  for (; i + 4 <= Count; i += 4) {
    const __m128i s = V::Load(Src + i);
    if (V::IsZero(V::AndNot(s, alphaMask))) {
      V::Store(Dst + i, s);
      continue;
    }
    if (V::IsZero(V::And(s, alphaMask))) continue;
    for (int32_t k = i; k < i + 4; ++k) Dst[k] = Merge(Src[k], Dst[k]);
  }
  for (; i < Count; ++i) Dst[i] = Merge(Src[i], Dst[i]);
}

// The channel operations.
namespace routines {

inline __m128i Load(TColor32 C) { return _mm_cvtsi32_si128(int32_t(C)); }
inline TColor32 Store(__m128i X) { return TColor32(_mm_cvtsi128_si32(X)); }
inline __m128i Words(TColor32 C) { return _mm_unpacklo_epi8(Load(C), _mm_setzero_si128()); }
inline TColor32 PackWords(__m128i X) { return Store(_mm_packus_epi16(X, X)); }

TColor32 ChannelAdd(TColor32 C1, TColor32 C2) { return Store(_mm_adds_epu8(Load(C1), Load(C2))); }

TColor32 ChannelSubtract(TColor32 C1, TColor32 C2) {
  return Store(_mm_subs_epu8(Load(C1), Load(C2)));
}

TColor32 ChannelModulate(TColor32 C1, TColor32 C2) {
  return PackWords(_mm_srli_epi16(_mm_mullo_epi16(Words(C1), Words(C2)), 8));
}

TColor32 ChannelMax(TColor32 C1, TColor32 C2) { return Store(_mm_max_epu8(Load(C1), Load(C2))); }

TColor32 ChannelMin(TColor32 C1, TColor32 C2) { return Store(_mm_min_epu8(Load(C1), Load(C2))); }

TColor32 ChannelDifference(TColor32 C1, TColor32 C2) {
  const __m128i a = Load(C1);
  const __m128i b = Load(C2);
  return Store(_mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)));
}

TColor32 ChannelExclusion(TColor32 C1, TColor32 C2) {
  const __m128i a = Words(C1);
  const __m128i b = Words(C2);
  const __m128i product = _mm_srli_epi16(_mm_mullo_epi16(a, b), 7);
  return PackWords(_mm_subs_epu16(_mm_add_epi16(a, b), product));
}

}  // namespace routines
}  // namespace

void InstallSSE2BlendRoutines(TBlendRoutineSet& Set) {
  QUORVANE_MIX_SLOTS(QUORVANE_OVERRIDE_SLOT)
  TMergeRoutines<Merge, MergeMaster>::Install(Set);
  Set.MergeRow = MergeRowByFours;
  QUORVANE_CHANNEL_SLOTS(QUORVANE_OVERRIDE_SLOT)
  Set.ReplaceAlphaRow = ReplaceAlphaRowVector<V>;
  Set.BlendRowWeights = BlendRowWeightsVector<V, 4>;
}
