#pragma once

// The helper sets of each level, for the installer and the tests, built in
// steps as cpu.h describes: the plain file fills every helper, and each
// level up to the chosen one overrides the helpers it provides.

#include "raster/cpu/cpu.h"
#include "raster/resample/resample_helpers.h"

// InstallPlainResampleHelpers in resample_plain.cpp, and one step per level
// above it in resample_<level>.cpp, e.g. InstallSSE2ResampleHelpers in
// resample_sse2.cpp.
QUORVANE_DECLARE_LEVEL_STEPS(TResampleHelpers, ResampleHelpers)

// The helpers of Level, built in its steps.
TResampleHelpers ResampleHelperSet(TCpuLevel Level);

// The "MMX" BlockAverage of the SSE2 level, with or without the prefetching
// of the source rows that a processor with 3DNow! gets (resample_sse2.cpp).
TBlockAverage MMXBlockAverage(bool Prefetch);
