#pragma once

// How nearest sampling gathers one row: the plan prepared from the column
// map once per call, and the gather routine of the resampling helpers
// (resample_helpers.h) that follows it.

#include "raster/bitmap/color.h"

#include <cstdint>

// How one row of nearest sampling picks its pixels: Out[i] = Row[Columns[i]]
// for i < Count. When UniformStep > 0, the columns fall into groups of four
// alike: each group has the first group's offsets from its first column
// and starts UniformStep pixels after the group before it; a gather whose
// loads reach over the first groups' columns may then keep one permute for
// the whole row (it checks that reach, and the row's end, itself).
struct TGatherPlan {
  const int32_t* Columns;
  int32_t Count;
  int32_t UniformStep;
  int32_t RowLength;  // pixels that may be loaded from Row
};

using TGatherRow = void (*)(const TColor32* Row, const TGatherPlan& Plan, TColor32* Out);
