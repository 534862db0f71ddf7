// The row blends of the "MMX set" with 512-bit vectors, 32 pixels per step,
// the same for BlendRowWeights, and ReplaceAlphaRow a vector at a time.
#include "raster/blend/mix_kernels.h"
#include "raster/blend/routine_sets.h"

void InstallAVX512BlendRoutines(TBlendRoutineSet& Set) {
  Set.BlendRow = BlendRowVector<TVector512, 2>;
  Set.BlendRowMaster = BlendRowMasterVector<TVector512, 2>;
  Set.ReplaceAlphaRow = ReplaceAlphaRowVector<TVector512>;
  Set.BlendRowWeights = BlendRowWeightsVector<TVector512, 2>;
}
