// Installs the resampling helpers. Built without SIMD flags: the processor
// test must run before any SIMD code is reached.
#include "raster/resample/resample_helpers.h"

#include "raster/resample/resample_sets.h"

namespace {

TResampleHelpers installed{};

// The resampling module's initialisation, at the priority after the blend
// table's (blend_table.cpp), so that the helpers follow the table and come
// before every other static initialiser of the program.
struct TResampleHelperInstaller {
  TResampleHelperInstaller() { InstallResampleHelpers(); }
};

__attribute__((init_priority(102))) TResampleHelperInstaller resampleHelperInstaller;

}  // namespace

const TResampleHelpers& ResampleHelpers() { return installed; }

void InstallResampleHelpers() { installed = ResampleHelperSet(CpuLevel()); }

TResampleHelpers ResampleHelperSet(TCpuLevel Level) {
  TResampleHelpers set{};
  QUORVANE_TAKE_LEVEL_STEPS(Level, set, ResampleHelpers)
  return set;
}
