#pragma once

// Test-only: makes Level the level in use and installs its routines in every
// table that follows the level (the blend table, then the resampling
// helpers), so that one test program can check every level. Linked only
// into tests and benchmarks.

#include "raster/cpu/cpu.h"

// Returns false, changing nothing, when this build or this processor lacks
// the level, or QUORVANE_CPU rules it out.
bool InstallCpuLevelForTesting(TCpuLevel Level);
