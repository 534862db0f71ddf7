#pragma once

// What the kernel resampler weighs across by, built from the horizontal
// table alone: the table as one run of taps, as windows of consecutive
// source columns, and as the dense plan of 16-bit weight pairs that the
// helpers of kernel_passes.h take. A stretch drawn in bands builds them
// once (TKernelStretch, kernel_stretch.h).

#include "raster/resample/kernel_passes.h"
#include "raster/resample/mapping_table.h"

#include <cstdint>
#include <span>
#include <vector>

// The horizontal table for the destination columns ClipLo..ClipHi of
// DstLo..DstHi, from the source columns SrcLo..SrcHi (a non-empty span), as
// clusters and as one run of taps whose offsets count from Lowest, the
// lowest source column any destination column uses; Count source columns
// from there are read.
struct TKernelColumns {
  TMappingTable Table;
  std::vector<TKernelTap> Taps;
  std::vector<int32_t> Starts;
  int32_t Lowest = 0;
  int32_t Count = 0;
};
TKernelColumns PrepareKernelColumns(int32_t DstLo, int32_t DstHi, int32_t ClipLo, int32_t ClipHi,
                                    int32_t SrcLo, int32_t SrcHi, TStretchFilter Filter);

// The longest windows taken as windows: across with 16-bit pairs in
// vertical enlargements, across over 32-bit sums in vertical reductions
// (up to eightfold with sfLanczos).
constexpr int32_t kDenseMaxTaps = 32;
constexpr int32_t kDenseSumsMaxTaps = 64;

// The horizontal table as windows of Taps consecutive source columns: its
// first column (counted from Lowest), and the weights of the window's
// columns, those that several entries fold onto added up, Taps rounded up
// to a multiple of four, the rest zero. Windows near the row's end start
// earlier, so that none reaches past RowLength. Windows longer than
// MaxTaps are not laid out (Taps tells).
//
// With Lanes 1 each destination column has a window. With Lanes 4 a window
// serves four destination columns at once, each with weights of its own
// in one lane (a channel of the sums), for rows of blue bytes spread over
// all four bytes of a pixel: the sums of lane k of window p are then the
// blue sums of column 4 p + k (blue_bytes.h); lanes past the last column
// weigh nothing.
struct TDenseWindows {
  int32_t Taps = 0;
  int32_t Stride = 0;  // weights per window and lane
  int32_t Lanes = 1;
  std::vector<int32_t> Bases;
  std::vector<int32_t> Weights;  // window i's lane k from (i x Lanes + k) x Stride
};
TDenseWindows DenseWindows(const TMappingTable& Table, int32_t Lowest, int32_t RowLength,
                           int32_t MaxTaps, int32_t Lanes);

// The windows as a dense plan of 16-bit weight pairs (kernel_passes.h),
// when every weight fits 16 bits, with the largest sum a lane can reach
// either way.
struct TDensePlan {
  std::vector<int32_t> Bases;
  std::vector<uint32_t> Pairs;
  TKernelDenseColumns View{};
  int64_t MostPositive = 0;  // the largest sum of a lane's positive weights
  int64_t MostNegative = 0;  // the largest sum of a lane's negative weights, negated
};
bool BuildDensePlan(const TDenseWindows& Windows, int32_t RowLength, TDensePlan& Plan);

// The split (kernel_passes.h) of the row sums a plan gives: the smallest
// shift under which the high part of every sum of bytes fits 16 bits, so
// that the widest down weights pair up; -1 if none does.
int32_t SplitShift(const TDensePlan& Plan);

// Whether down weights up to Widest in magnitude pair up with split sums
// of Shift: W << Shift must fit 16 bits.
bool SplitPairsFit(int64_t Widest, int32_t Shift);

// The largest weight of Clusters in magnitude.
int64_t WidestWeight(std::span<const TCluster> Clusters);
