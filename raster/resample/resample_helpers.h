#pragma once

// The processor-dependent helpers of the resamplers.
//
// Two sets exist. The plain set is scalar: its Interpolate4 mixes through the
// CombinePixel slot of the blend table, so it rounds like the installed
// blend set. The "MMX set" (written with SSE2 intrinsics, built only on x86
// without QUORVANE_NO_SIMD) reproduces the MMX arithmetic: Interpolate4
// weighs with 0..256 and truncates, which differs from the plain set;
// BlockAverage gives the same results as the plain one. Which set runs is
// decided once, on first use, by the processor test (ProcessorHasMMX); with
// 3DNow! the MMX BlockAverage also prefetches the source rows.
//
// Beside them, the set holds the row loops of the kernel resampler's two
// integer passes, vectorised with SSE4.1 when the processor has it, and the
// row gather of nearest sampling, with SSSE3 byte shuffles or AVX2
// permutes. They give identical results in every set: the arithmetic is
// exact. The processor is examined once for all of them (cpu.h).

#include "raster/bitmap/color.h"
#include "raster/resample/kernel_passes.h"
#include "raster/resample/nearest_gather.h"

#include <cstddef>
#include <cstdint>

// WX and WY hold the weight of the first pixel of a pair, 0..256, in both
// 16-bit halves. P addresses the upper-left pixel of a 2 x 2 block, Q the one
// below it.
using TInterpolate4 = TColor32 (*)(uint32_t WX, uint32_t WY, const TColor32* P, const TColor32* Q);

// The mean of a Width x Height block whose rows lie Stride bytes apart.
using TBlockAverage = TColor32 (*)(int32_t Width, int32_t Height, const TColor32* P,
                                   ptrdiff_t Stride);

// One column of the bilinear resampler's map: the left pixel of the pair and
// its packed weight.
struct TInterpolationEntry {
  int32_t Index;
  uint32_t Weight;
};

// A row of Interpolate4 results: Out[i] mixes the pairs at XMap[i].Index of
// Row and NextRow, with the column weight XMap[i].Weight and row weight WY.
using TInterpolateRow = void (*)(const TColor32* Row, const TColor32* NextRow,
                                 const TInterpolationEntry* XMap, int32_t Count, uint32_t WY,
                                 TColor32* Out);

// The two halves of InterpolateRow, for a resampler that mixes each source
// row across once and reuses it for every destination row it serves:
// Out[i] mixes Row[XMap[i].Index] and the pixel after it by the column
// weight XMap[i].Weight; then Out[i] mixes Upper[i] and Lower[i] by the row
// weight WY. Together they give exactly what Interpolate4 gives.
using TInterpolateColumns = void (*)(const TColor32* Row, const TInterpolationEntry* XMap,
                                     int32_t Count, TColor32* Out);
using TInterpolateRows = void (*)(const TColor32* Upper, const TColor32* Lower, int32_t Count,
                                  uint32_t WY, TColor32* Out);

struct TResampleHelpers {
  TInterpolate4 Interpolate4;
  TInterpolateRow InterpolateRow;
  TInterpolateColumns InterpolateColumns;
  TInterpolateRows InterpolateRows;
  TBlockAverage BlockAverage;
  TKernelVerticalPass VerticalPass;
  TKernelHorizontalPass HorizontalPass;
  TKernelRowSums RowSums;
  TKernelColumnPack ColumnPack;
  TGatherRow GatherRow;
};

// The installed set, chosen by the processor test the first time anyone asks.
const TResampleHelpers& ResampleHelpers();

enum class TResampleHelperSet { Plain, MMX, MMXPrefetch };

// Test hook: installs the given set in place of the processor's choice.
// Returns false, changing nothing, when this build lacks the set or the
// processor cannot run it.
bool InstallResampleHelpers(TResampleHelperSet Set);
