// The row loops of the "MMX set" with 256-bit vectors, 32 pixels per step.
#include "raster/blend/mix_kernels.h"
#include "raster/blend/routine_sets.h"

namespace {

QUORVANE_VECTOR_OPS(TVector256Ops, __m256i, _mm256, si256, (_mm256_testz_si256(X, X) != 0));

struct TVector256 : TVector256Ops {
  static __m256i MulHighRound16(__m256i A, __m256i B) { return _mm256_mulhrs_epi16(A, B); }
};

}  // namespace

void InstallAVX2RowRoutines(TBlendRoutineSet& Set) {
  Set.BlendRow = BlendRowVector<TVector256, 4>;
  Set.BlendRowMaster = BlendRowMasterVector<TVector256, 4>;
}
