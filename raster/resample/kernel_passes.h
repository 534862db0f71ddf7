#pragma once

// The two integer passes of the kernel resampler, as the resampling helpers
// provide them (resample_helpers.h): a vertical pass that sums whole rows
// into per-column channel sums, and a horizontal pass that weighs those sums
// into pixels. Integer sums without overflow are exact, so either order
// gives the same pixels.

#include "raster/bitmap/color.h"

#include <cstddef>
#include <cstdint>

// One tap of a flattened cluster: Offset is the source pixel's distance, in
// pixels, from the pass's base address.
struct TKernelTap {
  ptrdiff_t Offset;
  int32_t Weight;
};

// Vertical pass: for each of Count columns, Sums receives the four channel
// sums (blue, green, red, alpha) of Weight x byte over the taps, whose
// offsets are whole rows from Base.
using TKernelVerticalPass = void (*)(const TColor32* Base, const TKernelTap* Taps,
                                     int32_t TapCount, int32_t Count, int32_t* Sums);

// Horizontal pass: for each of Count destination pixels, the taps
// Taps[Starts[i] .. Starts[i + 1]) address records of Sums (offsets in
// records); the channel sums, in units of 1/65,536, are packed into Out,
// clamped to 0..255 first when Clamp is set.
using TKernelHorizontalPass = void (*)(const int32_t* Sums, const TKernelTap* Taps,
                                       const int32_t* Starts, int32_t Count, bool Clamp,
                                       TColor32* Out);

// The same two passes the other way round, for vertical enlargements, where
// each source row serves several destination rows and is best weighed
// across once. Across: for each of Count destination columns, the taps
// Taps[Starts[i] .. Starts[i + 1]) address pixels of Row (offsets in
// pixels); Sums receives the four channel sums of Weight x byte.
using TKernelRowSums = void (*)(const TColor32* Row, const TKernelTap* Taps, const int32_t* Starts,
                                int32_t Count, int32_t* Sums);

// Down: for each of Count pixels, the channel sums of Weights[t] x
// Rows[t][4 i + c] over the TapCount rows of sums, packed into Out as the
// horizontal pass packs them.
using TKernelColumnPack = void (*)(const int32_t* const* Rows, const int32_t* Weights,
                                   int32_t TapCount, int32_t Count, bool Clamp, TColor32* Out);
