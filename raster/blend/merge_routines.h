#pragma once

// The eight merge slots around a set's two pixel merges, F over B and F over
// B at master alpha M, for the plain and the vector merge files. It has
// internal linkage, so each file keeps its own copy built with its own flags.

#include "raster/blend/routine_sets.h"

#include <cstdint>

namespace {

inline TColor32 WithAlphaByte(TColor32 C, uint32_t A) { return (C & 0x00FFFFFF) | (A << 24); }

template <TColor32 (*Merge)(TColor32 F, TColor32 B),
          TColor32 (*MergeMaster)(TColor32 F, TColor32 B, uint32_t M)>
struct TMergeRoutines {
  static TColor32 Weighted(TColor32 F, TColor32 B, uint32_t W) { return Merge(WithAlphaByte(F, W), B); }
  static void WeightedInPlace(TColor32 F, TColor32* P, uint32_t W) { *P = Weighted(F, *P, W); }
  static void InPlace(TColor32 F, TColor32* P) { *P = Merge(F, *P); }
  static void MasterInPlace(TColor32 F, TColor32* P, uint32_t M) { *P = MergeMaster(F, *P, M); }

  static void Row(const TColor32* Src, TColor32* Dst, int32_t Count) {
    for (int32_t i = 0; i < Count; ++i) Dst[i] = Merge(Src[i], Dst[i]);
  }

  static void RowMaster(const TColor32* Src, TColor32* Dst, int32_t Count, uint32_t M) {
    for (int32_t i = 0; i < Count; ++i) Dst[i] = MergeMaster(Src[i], Dst[i], M);
  }

  static void Install(TBlendRoutineSet& Set) {
    Set.MergePixelWeighted = Weighted;
    Set.MergePixelWeightedInPlace = WeightedInPlace;
    Set.MergePixel = Merge;
    Set.MergePixelInPlace = InPlace;
    Set.MergePixelMaster = MergeMaster;
    Set.MergePixelMasterInPlace = MasterInPlace;
    Set.MergeRow = Row;
    Set.MergeRowMaster = RowMaster;
  }
};

}  // namespace
