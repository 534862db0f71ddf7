// The row loops of the "MMX set" with 256-bit vectors, 32 pixels per step.
#include "raster/blend/mix_kernels.h"
#include "raster/blend/routine_sets.h"

namespace {

QUORVANE_VECTOR_OPS(TVector256, __m256i, _mm256, si256, (_mm256_testz_si256(X, X) != 0));

}  // namespace

void InstallAVX2RowRoutines(TBlendRoutineSet& Set) {
  Set.BlendRow = BlendRowVector<TVector256, 4>;
  Set.BlendRowMaster = BlendRowMasterVector<TVector256, 4>;
}
