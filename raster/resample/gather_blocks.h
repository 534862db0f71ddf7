#pragma once

// The frame shared by the permute gathers of nearest sampling
// (resample_avx2.cpp, resample_avx512.cpp), written once over a width's
// permutes. G provides kPixels; Store(Out, V); Indexes(C), the columns
// C[0 .. kPixels) less C[0]; PickOne(P, Index) and PickTwo(P, Index), the
// pixels Index of the kPixels or 2 x kPixels from P; Uniform(Row, Plan,
// Out), the pixels done on a row of alike groups.
//
// Internal linkage: each width's file keeps its own copy, built with its own
// flags.

#include "raster/resample/nearest_gather.h"

#include <cstdint>

namespace {

// Blocks of kPixels whose columns lie within one or two loads' reach, the
// others pixel by pixel; returns the pixels done.
template <class G>
int32_t GatherBlocks(const TColor32* Row, const TGatherPlan& Plan, TColor32* Out) {
  constexpr int32_t n = G::kPixels;
  int32_t done = 0;
  for (; done + n <= Plan.Count; done += n) {
    const int32_t* c = Plan.Columns + done;
    const int64_t first = c[0];
    const int64_t span = int64_t(c[n - 1]) - first;
    if (span < n && first + n <= Plan.RowLength)
      G::Store(Out + done, G::PickOne(Row + first, G::Indexes(c)));
    else if (span < 2 * n && first + 2 * n <= Plan.RowLength)
      G::Store(Out + done, G::PickTwo(Row + first, G::Indexes(c)));
    else
      for (int32_t k = 0; k < n; ++k) Out[done + k] = Row[c[k]];
  }
  return done;
}

template <class G>
void GatherRowInBlocks(const TColor32* Row, const TGatherPlan& Plan, TColor32* Out) {
  const int32_t done =
      Plan.UniformStep > 0 && Plan.Count >= G::kPixels ? G::Uniform(Row, Plan, Out) : 0;
  // The rest as a plan of its own.
  TGatherPlan rest = Plan;
  rest.Columns += done;
  rest.Count -= done;
  rest.UniformStep = 0;
  const int32_t blocks = GatherBlocks<G>(Row, rest, Out + done);
  for (int32_t i = done + blocks; i < Plan.Count; ++i) Out[i] = Row[Plan.Columns[i]];
}

}  // namespace
