// The row blends of the "MMX set" with 256-bit vectors, 32 pixels per step,
// the same for BlendRowWeights, and ReplaceAlphaRow a vector at a time.
#include "raster/blend/mix_kernels.h"
#include "raster/blend/routine_sets.h"

void InstallAVX2BlendRoutines(TBlendRoutineSet& Set) {
  Set.BlendRow = BlendRowVector<TVector256, 4>;
  Set.BlendRowMaster = BlendRowMasterVector<TVector256, 4>;
  Set.ReplaceAlphaRow = ReplaceAlphaRowVector<TVector256>;
  Set.BlendRowWeights = BlendRowWeightsVector<TVector256, 4>;
}
