#pragma once

// How nearest sampling gathers one row: the column map and the shuffle
// groups prepared from it once per call, and the gather routine of the
// resampling helpers (resample_helpers.h) that follows them.

#include "raster/bitmap/color.h"

#include <cstdint>

// Four consecutive columns of a nearest-sampling map that lie within eight
// pixels from First, with byte shuffles picking them from the two 4-pixel
// windows at First and First + 4 (0x80 bytes pick nothing). First < 0 marks
// columns to be copied one by one.
struct TGatherGroup {
  int32_t First;
  bool TwoWindows;
  alignas(16) uint8_t Low[16];
  alignas(16) uint8_t High[16];
};

// How one row of nearest sampling picks its pixels: Out[i] = Row[Columns[i]]
// for i < Count, with one group per four columns. When UniformStep > 0,
// every group has the shuffles of the first one and starts UniformStep
// pixels after the one before.
struct TGatherPlan {
  const int32_t* Columns;
  int32_t Count;
  const TGatherGroup* Groups;
  int32_t UniformStep;
  int32_t RowLength;  // pixels that may be loaded from Row
};

using TGatherRow = void (*)(const TColor32* Row, const TGatherPlan& Plan, TColor32* Out);
