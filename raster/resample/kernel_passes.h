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

// The 16-bit form of the two passes for vertical enlargements, where both
// multiplications run as multiply-adds of 16-bit pairs. Across, every
// destination column weighs Taps consecutive source pixels from its base
// with 16-bit weights, two taps to a pair. The columns come in groups of
// four, the last group padded with weightless columns. Pairs holds, for
// each group, for each pair m of taps (2 m, 2 m + 1) of the Taps rounded up
// to a multiple of four, for each of the group's four columns, for each
// channel (blue, green, red, alpha), the two weights as the low and high
// halves of a word: sixteen words per pair and group, as a 512-bit
// multiply-add takes them. A column of pixels weighs every channel alike;
// a column of blue bytes spread over a pixel's four bytes serves four
// columns, one per channel (kernel_plan.h). The weights of the taps past
// Taps are zero.
struct TKernelDenseColumns {
  int32_t Count;          // destination columns
  int32_t Taps;           // source pixels each column weighs
  int32_t RowLength;      // pixels of a source row that may be read
  const int32_t* Bases;   // first source pixel of each column, in any order, with
                          // Bases[i] + Taps <= RowLength; Count rounded up to four entries
  const uint32_t* Pairs;  // as above
  int32_t Shift;          // the split of the sums (below), 0..15
};

// Taps rounded up to a multiple of four: the weights each window of the
// dense passes holds.
inline int32_t DenseTapStride(int32_t Taps) { return (Taps + 3) & ~3; }

inline int32_t DensePairCount(int32_t Taps) { return DenseTapStride(Taps) / 2; }

// A split sum holds a channel sum H as two signed 16-bit halves of one
// word: the low Shift bits of H in the low half and H >> Shift in the high
// half, so that one multiply-add with the weight pair (W, W << Shift) gives
// W x H exactly. The caller checks that H >> Shift and W << Shift fit.
inline int32_t SplitSum(int32_t H, int32_t Shift) {
  return int32_t((uint32_t(H) & ((1u << Shift) - 1)) | uint32_t(H >> Shift) << 16);
}

inline uint32_t SplitWeightPair(int32_t W, int32_t Shift) {
  return (uint32_t(W) & 0xFFFF) | uint32_t(W * (1 << Shift)) << 16;
}

// Across, 16-bit: Sums receives the four split channel sums (blue, green,
// red, alpha) of each of the Plan.Count destination columns of Row.
using TKernelDenseRowSums = void (*)(const TColor32* Row, const TKernelDenseColumns& Plan,
                                     int32_t* Sums);

// Down, 16-bit: for each of Count pixels, the channel sums over the TapCount
// rows of split sums of the multiply-add of Rows[t][4 i + c] with
// WeightPairs[t] (SplitWeightPair), packed as the horizontal pass packs.
using TKernelSplitColumnPack = void (*)(const int32_t* const* Rows, const uint32_t* WeightPairs,
                                        int32_t TapCount, int32_t Count, bool Clamp,
                                        TColor32* Out);

// The horizontal pass over windows, for vertical reductions: each of Count
// destination pixels weighs the Taps consecutive records of Sums from
// Bases[i] (offsets in records) by Weights[i x Stride ...], Stride being
// DenseTapStride(Taps), the weights past Taps zero. Sums must be readable
// up to every window's rounded-up end. Packs as the horizontal pass does.
struct TKernelDenseTaps {
  int32_t Count;
  int32_t Taps;
  const int32_t* Bases;
  const int32_t* Weights;
};

using TKernelDenseHorizontalPass = void (*)(const int32_t* Sums, const TKernelDenseTaps& Plan,
                                            bool Clamp, TColor32* Out);
