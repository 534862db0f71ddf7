#pragma once

// The frame shared by the permute gathers of nearest sampling
// (resample_avx2.cpp, resample_avx512.cpp), written once over a width's
// permutes. G provides kPixels; Store(Out, V); Indexes(C), the columns
// C[0 .. kPixels) less C[0]; PickOne(P, Index) and PickTwo(P, Index), the
// pixels Index of the kPixels or 2 x kPixels from P; Uniform(Row, Plan,
// Out), the pixels done on a row of alike groups. A width may also provide
// PickFour(P, Index), from 4 x kPixels.
//
// Internal linkage: each width's file keeps its own copy, built with its own
// flags.

#include "raster/resample/nearest_gather.h"

#include <cstdint>

namespace {

// Stores the block from four loads when G has them and the columns lie
// within their reach; false when not.
template <class G>
bool StoreFromFour(const TColor32* Row, const TGatherPlan& Plan, const int32_t* C, TColor32* Out) {
  if constexpr (requires { G::PickFour(Row, G::Indexes(C)); }) {
    constexpr int32_t reach = 4 * G::kPixels;
    const int64_t first = C[0];
    if (int64_t(C[G::kPixels - 1]) - first < reach && first + reach <= Plan.RowLength) {
      G::Store(Out, G::PickFour(Row + first, G::Indexes(C)));
      return true;
    }
  }
  return false;
}

// Blocks of kPixels whose columns lie within one, two or (where G has them)
// four loads' reach, the others pixel by pixel; returns the pixels done.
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
    else if (!StoreFromFour<G>(Row, Plan, c, Out + done))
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
