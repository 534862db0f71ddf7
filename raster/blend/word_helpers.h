#pragma once

// Whole-pixel helpers of the raster core: filling and copying runs of 32-bit
// words, and clamping to a range.

#include "raster/bitmap/color.h"

#include <cstdint>

// Nothing happens for a count of 0 or below.
void FillWords(TColor32* P, int32_t Count, uint32_t Value);
// The ranges must not overlap, except that Src == Dst does nothing.
void CopyWords(const TColor32* Src, TColor32* Dst, int32_t Count);
// Min is tested first, so Min > Max gives Min.
int32_t ClampToRange(int32_t Value, int32_t Min, int32_t Max);
