/*
 * Lays out a filter's horizontal mapping table for weighing across. It yields a flat run of taps
 * with per-column starts, fixed-length windows of consecutive source columns, and 16-bit weight
 * pairs grouped four columns at a time. DenseWindows feeds BuildDensePlan, whose MostPositive and
 * MostNegative then give SplitShift its shift. SplitPairsFit, given WidestWeight, checks that the
 * down weights still pair up under that shift.
 */
#include "raster/resample/kernel_plan.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

TKernelColumns PrepareKernelColumns(int32_t DstLo, int32_t DstHi, int32_t ClipLo, int32_t ClipHi,
                                    int32_t SrcLo, int32_t SrcHi, TStretchFilter Filter) {
  TKernelColumns columns;
  columns.Table = BuildMappingTable(DstLo, DstHi, ClipLo, ClipHi, SrcLo, SrcHi, Filter);
  // An empty table leaves Taps, Starts and Count empty or zero.
  if (columns.Table.empty()) return columns;
  // The source column range is taken over every cluster, not only the first
  // and last: a clipped table may start or end on a cluster narrower than
  // its neighbours.
  int32_t xLo = std::numeric_limits<int32_t>::max();
  int32_t xHi = std::numeric_limits<int32_t>::min();
  for (const TCluster& cluster : columns.Table) {
    const auto [lo, hi] = SourceRange(cluster);
    xLo = std::min(xLo, lo);
    xHi = std::max(xHi, hi);
  }
  // Starts gets one entry more than there are clusters, so cluster i's taps are Taps[Starts[i] ..
  // Starts[i + 1]); clusters of 3 and 2 entries give {0, 3, 5}.
  columns.Starts.reserve(columns.Table.size() + 1);
  for (const TCluster& cluster : columns.Table) {
    columns.Starts.push_back(int32_t(columns.Taps.size()));
    for (const ClusterEntry& e : cluster)
      columns.Taps.push_back({ptrdiff_t(e.SourceIndex) - xLo, e.Weight});
  }
  columns.Starts.push_back(int32_t(columns.Taps.size()));
  columns.Lowest = xLo;
  // Inclusive span: xLo 10 and xHi 14 give 5 columns.
  columns.Count = xHi - xLo + 1;
  return columns;
}

TDenseWindows DenseWindows(const TMappingTable& Table, int32_t Lowest, int32_t RowLength,
                           int32_t MaxTaps, int32_t Lanes) {
  TDenseWindows windows;
  windows.Lanes = Lanes;
  // Rounds up: 10 columns in lanes of 4 make 3 windows, the last with two lanes unused.
  const size_t count = (Table.size() + size_t(Lanes) - 1) / size_t(Lanes);
  std::vector<int32_t> first(count, std::numeric_limits<int32_t>::max());
  std::vector<int32_t> last(count, std::numeric_limits<int32_t>::min());
  for (size_t i = 0; i < Table.size(); ++i) {
    const auto [lo, hi] = SourceRange(Table[i]);
    const size_t w = i / size_t(Lanes);
    first[w] = std::min(first[w], lo - Lowest);
    last[w] = std::max(last[w], hi - Lowest);
  }
  int32_t taps = 1;
  for (size_t w = 0; w < count; ++w) taps = std::max(taps, last[w] - first[w] + 1);
  windows.Taps = taps;
  // Leaves Stride zero and Bases and Weights empty, so callers must compare Taps with MaxTaps.
  if (taps > MaxTaps) return windows;
  windows.Stride = DenseTapStride(taps);
  windows.Bases.resize(count);
  windows.Weights.assign(count * size_t(Lanes) * size_t(windows.Stride), 0);
  // Pulls a window back so it ends by RowLength: first 96, taps 8 and RowLength 100 give base 92.
  for (size_t w = 0; w < count; ++w) windows.Bases[w] = std::min(first[w], RowLength - taps);
  for (size_t i = 0; i < Table.size(); ++i) {
    const int32_t base = windows.Bases[i / size_t(Lanes)];
    int32_t* weights = windows.Weights.data() + i * size_t(windows.Stride);
    // Entries landing on the same column add up. Indexing by i x Stride matches (window x Lanes +
    // lane) x Stride, since i is window x Lanes + lane.
    for (const ClusterEntry& e : Table[i]) weights[e.SourceIndex - Lowest - base] += e.Weight;
  }
  return windows;
}

bool BuildDensePlan(const TDenseWindows& Windows, int32_t RowLength, TDensePlan& Plan) {
  const int32_t count = int32_t(Windows.Bases.size());
  // Columns go in groups of four: 10 windows make 3 groups and 12 bases.
  const int32_t groups = (count + 3) / 4;
  const int32_t pairs = DensePairCount(Windows.Taps);
  Plan.Bases.assign(size_t(groups) * 4, 0);
  Plan.Pairs.assign(size_t(groups) * size_t(pairs) * 16, 0);
  for (int32_t i = 0; i < count; ++i) {
    // Inside each pair's sixteen words, column i % 4 owns four words, one per channel.
    uint32_t* group = Plan.Pairs.data() + size_t(i / 4) * size_t(pairs) * 16 + size_t(i % 4) * 4;
    // A window of one lane gives every channel its weights.
    for (int32_t lane = 0; lane < Windows.Lanes; ++lane) {
      const int32_t* weights =
          Windows.Weights.data() +
          (size_t(i) * size_t(Windows.Lanes) + size_t(lane)) * size_t(Windows.Stride);
      int64_t positive = 0, negative = 0;
      for (int32_t t = 0; t < Windows.Stride; ++t) {
        const int32_t w = weights[t];
        // A single weight outside int16 fails the whole plan, which is left partly filled.
        if (w < std::numeric_limits<int16_t>::min() || w > std::numeric_limits<int16_t>::max())
          return false;
        (w > 0 ? positive : negative) += w;
      }
      Plan.MostPositive = std::max(Plan.MostPositive, positive);
      Plan.MostNegative = std::max(Plan.MostNegative, -negative);
      // With Lanes 1 the pair fills all four channel words; with Lanes 4 each lane writes its own
      // word. Tap 2m goes in the low half, tap 2m + 1 in the high half.
      for (int32_t m = 0; m < pairs; ++m)
        std::fill_n(group + size_t(m) * 16 + size_t(lane), 4 / Windows.Lanes,
                    (uint32_t(weights[2 * m]) & 0xFFFF) | uint32_t(weights[2 * m + 1]) << 16);
    }
    Plan.Bases[size_t(i)] = Windows.Bases[size_t(i)];
  }
  // Weightless columns fill the last group, reading where its last column reads.
  for (int32_t i = count; i < groups * 4; ++i) Plan.Bases[size_t(i)] = Plan.Bases[size_t(count - 1)];
  // Shift stays 0 here; SplitShift picks it later.
  Plan.View = {count, Windows.Taps, RowLength, Plan.Bases.data(), Plan.Pairs.data(), 0};
  return true;
}

int32_t SplitShift(const TDensePlan& Plan) {
  // Sums of bytes times weights: MostPositive 70,000 gives 17,850,000, which fits 16 bits only at
  // shift 10 (17,431).
  const int64_t highest = 255 * Plan.MostPositive, lowest = -255 * Plan.MostNegative;
  for (int32_t shift = 0; shift < 16; ++shift)
    if ((highest >> shift) <= std::numeric_limits<int16_t>::max() &&
        (lowest >> shift) >= std::numeric_limits<int16_t>::min())
      return shift;
  return -1;
}

bool SplitPairsFit(int64_t Widest, int32_t Shift) {
  // Shift -1 never fits. Widest 31 at shift 10 gives 31,744 and fits; 40 gives 40,960 and does
  // not.
  return Shift >= 0 && (Widest << Shift) <= std::numeric_limits<int16_t>::max();
}

int64_t WidestWeight(std::span<const TCluster> Clusters) {
  int64_t widest = 0;
  for (const TCluster& cluster : Clusters)
    for (const ClusterEntry& e : cluster) widest = std::max<int64_t>(widest, std::abs(e.Weight));
  return widest;
}
