/*
 * Makes Level the level in use, then reinstalls the blend routines and the resampling helpers, in
 * that order.
 */
#include "raster/cpu/cpu_testing.h"

#include "raster/blend/blend.h"
#include "raster/resample/resample_helpers.h"

bool InstallCpuLevelForTesting(TCpuLevel Level) {
  if (!SetCpuLevel(Level)) return false;
  InstallBlendRoutines();
  InstallResampleHelpers();
  return true;
}
