// The row loops of the "MMX set" with 256-bit vectors, 32 pixels per step.
#include "raster/blend/mix_kernels.h"
#include "raster/blend/routine_sets.h"

namespace {

QUORVANE_VECTOR_OPS(TVector256Ops, __m256i, _mm256, si256, (_mm256_testz_si256(X, X) != 0));

struct TVector256 : TVector256Ops {
  static __m256i MulHighRound16(__m256i A, __m256i B) { return _mm256_mulhrs_epi16(A, B); }
  // Each pixel's alpha byte in the low bytes of both its 16-bit halves.
  static __m256i AlphaPairs(__m256i S) {
    const __m128i pick = _mm_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
    return _mm256_shuffle_epi8(S, _mm256_broadcastsi128_si256(pick));
  }
};

}  // namespace

void InstallAVX2RowRoutines(TBlendRoutineSet& Set) {
  Set.BlendRow = BlendRowVector<TVector256, 4>;
  Set.BlendRowMaster = BlendRowMasterVector<TVector256, 4>;
}
