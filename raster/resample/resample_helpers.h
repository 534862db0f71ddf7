#pragma once

// The processor-dependent helpers of the resamplers.
//
// Every helper has a plain routine (resample_plain.cpp), and the levels
// above the plain one (cpu.h) override the ones they provide, each from its
// file resample_<level>.cpp. The SSE2 level brings the "MMX set" of
// Interpolate4 and BlockAverage: its Interpolate4 weighs with 0..256 and
// truncates, which differs from the plain one (that mixes through the
// CombinePixel slot of the blend table, so it rounds like the installed
// blend set); its BlockAverage gives the plain results, and also prefetches
// the source rows where the processor has 3DNow!. BlockRow gives the plain
// BlockAverage's results at every level. The other helpers, the
// row loops of the kernel resampler's two integer passes and the row gather
// of nearest sampling, give identical results at every level: their
// arithmetic is exact.
//
// InstallResampleHelpers chooses them once, when the raster core starts,
// right after the blend table (InstallBlendRoutines), for the same level.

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

// One row of the draft resampler's blocks: Count blocks side by side,
// Height rows each, whose rows lie Stride bytes apart; block n covers the
// columns Edges[n] .. Edges[n + 1] - 1 counted from the row's start
// (Edges[0] = 0, every block at least one column wide). Width is the width
// every block has, or 0 when they differ. Sums has room for
// 4 x Edges[Count] 16-bit values, for the routine's own use.
struct TBlockRowPlan {
  const int32_t* Edges;
  int32_t Count;
  int32_t Width;
  int32_t Height;
  ptrdiff_t Stride;
  uint16_t* Sums;
};

// The means of a row of blocks whose first row starts at P, as
// BlockAverage gives them, into Out[0 .. Count). Returns the blocks done,
// from the first; a vector routine does the blocks its 16-bit sums hold
// (block_rows.h) and leaves the others to BlockAverage.
using TBlockRow = int32_t (*)(const TColor32* P, const TBlockRowPlan& Plan, TColor32* Out);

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
  TKernelDenseRowSums DenseRowSums;
  TKernelSplitColumnPack SplitColumnPack;
  TKernelDenseHorizontalPass DenseHorizontalPass;
  TBlockRow BlockRow;
};

// The installed helpers.
const TResampleHelpers& ResampleHelpers();

// Installs the helpers of the processor level in use (CpuLevel, cpu.h). The
// raster core runs it at start-up (resample_helpers.cpp); the test hook of
// cpu_testing.h runs it again for the level it forces.
void InstallResampleHelpers();
