#include "raster/blend/mmx_reset.h"
#include "raster/resample/filter_kernel.h"
#include "raster/resample/mapping_table.h"
#include "raster/resample/resample.h"
#include "raster/resample/resample_sets.h"
#include "raster/resample/resample_output.h"

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace {

// The horizontal table as one run of taps, offsets counted in sum records
// from the lowest source column any cluster uses.
struct TFlatTable {
  std::vector<TKernelTap> Taps;
  std::vector<int32_t> Starts;
};

TFlatTable Flatten(const TMappingTable& Table, int32_t Lowest) {
  TFlatTable flat;
  flat.Starts.reserve(Table.size() + 1);
  for (const TCluster& cluster : Table) {
    flat.Starts.push_back(int32_t(flat.Taps.size()));
    for (const ClusterEntry& e : cluster)
      flat.Taps.push_back({ptrdiff_t(e.SourceIndex) - Lowest, e.Weight});
  }
  flat.Starts.push_back(int32_t(flat.Taps.size()));
  return flat;
}

bool WeightsFit16Bits(const TMappingTable& Table) {
  for (const TCluster& cluster : Table)
    for (const ClusterEntry& e : cluster)
      if (e.Weight < std::numeric_limits<int16_t>::min() ||
          e.Weight > std::numeric_limits<int16_t>::max())
        return false;
  return true;
}

// The longest windows taken as windows: across with 16-bit pairs in
// vertical enlargements, across over 32-bit sums in vertical reductions
// (up to eightfold with sfLanczos).
constexpr int32_t kDenseMaxTaps = 32;
constexpr int32_t kDenseSumsMaxTaps = 64;

// Vertical enlargements weigh down up to kBlockRows destination rows per
// block, kStripColumns columns at a time (16 KiB of sums per source row).
constexpr int32_t kBlockRows = 4;
constexpr int32_t kStripColumns = 256;

// The horizontal table as windows of Taps consecutive source columns, one
// per destination column: its first column (counted from Lowest), and the
// weights of the window's columns, those that several entries fold onto
// added up, Taps rounded up to a multiple of four, the rest zero. Windows
// near the row's end start earlier, so that none reaches past RowLength.
// Windows longer than MaxTaps are not laid out (Taps tells).
struct TDenseWindows {
  int32_t Taps = 0;
  int32_t Stride = 0;  // weights per window
  std::vector<int32_t> Bases;
  std::vector<int32_t> Weights;
};

TDenseWindows DenseWindows(const TMappingTable& Table, int32_t Lowest, int32_t RowLength,
                           int32_t MaxTaps) {
  TDenseWindows windows;
  const int32_t taps = WidestCluster(Table);
  windows.Taps = taps;
  if (taps > MaxTaps) return windows;
  windows.Stride = DenseTapStride(taps);
  windows.Bases.resize(Table.size());
  windows.Weights.assign(Table.size() * size_t(windows.Stride), 0);
  for (size_t i = 0; i < Table.size(); ++i) {
    int32_t first = std::numeric_limits<int32_t>::max();
    for (const ClusterEntry& e : Table[i]) first = std::min(first, e.SourceIndex - Lowest);
    const int32_t base = std::min(first, RowLength - taps);
    windows.Bases[i] = base;
    int32_t* weights = windows.Weights.data() + i * size_t(windows.Stride);
    for (const ClusterEntry& e : Table[i]) weights[e.SourceIndex - Lowest - base] += e.Weight;
  }
  return windows;
}

// The windows as a dense plan of 16-bit weight pairs (kernel_passes.h),
// when every weight fits 16 bits, with the largest sum a column can reach
// either way.
struct TDensePlan {
  std::vector<int32_t> Bases;
  std::vector<uint32_t> Pairs;
  TKernelDenseColumns View{};
  int64_t MostPositive = 0;  // the largest sum of a column's positive weights
  int64_t MostNegative = 0;  // the largest sum of a column's negative weights, negated
};

bool BuildDensePlan(const TDenseWindows& Windows, int32_t RowLength, TDensePlan& Plan) {
  const int32_t count = int32_t(Windows.Bases.size());
  const int32_t groups = (count + 3) / 4;
  const int32_t pairs = DensePairCount(Windows.Taps);
  Plan.Bases.assign(size_t(groups) * 4, 0);
  Plan.Pairs.assign(size_t(groups) * size_t(pairs) * 16, 0);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t* weights = Windows.Weights.data() + size_t(i) * size_t(Windows.Stride);
    int64_t positive = 0, negative = 0;
    for (int32_t t = 0; t < Windows.Stride; ++t) {
      const int32_t w = weights[t];
      if (w < std::numeric_limits<int16_t>::min() || w > std::numeric_limits<int16_t>::max())
        return false;
      (w > 0 ? positive : negative) += w;
    }
    Plan.MostPositive = std::max(Plan.MostPositive, positive);
    Plan.MostNegative = std::max(Plan.MostNegative, -negative);
    Plan.Bases[size_t(i)] = Windows.Bases[size_t(i)];
    uint32_t* group = Plan.Pairs.data() + size_t(i / 4) * size_t(pairs) * 16 + size_t(i % 4) * 4;
    for (int32_t m = 0; m < pairs; ++m) {
      const uint32_t pair =
          (uint32_t(weights[2 * m]) & 0xFFFF) | uint32_t(weights[2 * m + 1]) << 16;
      std::fill_n(group + size_t(m) * 16, 4, pair);
    }
  }
  // Weightless columns fill the last group, reading where its last column reads.
  for (int32_t i = count; i < groups * 4; ++i) Plan.Bases[size_t(i)] = Plan.Bases[size_t(count - 1)];
  Plan.View = {count, Windows.Taps, RowLength, Plan.Bases.data(), Plan.Pairs.data(), 0};
  return true;
}

// The split (kernel_passes.h) for row sums whose bounds the plan gives and
// down weights up to Widest in magnitude: the largest shift that keeps
// Widest << shift within 16 bits, if the sums' high parts fit 16 bits
// under it; -1 otherwise.
int32_t SplitShift(const TDensePlan& Plan, int64_t Widest) {
  int32_t shift = -1;
  while (shift < 15 && (Widest << (shift + 1)) <= std::numeric_limits<int16_t>::max()) ++shift;
  if (shift < 0) return -1;
  const int64_t highest = 255 * Plan.MostPositive, lowest = -255 * Plan.MostNegative;
  if ((highest >> shift) > std::numeric_limits<int16_t>::max() ||
      (lowest >> shift) < std::numeric_limits<int16_t>::min())
    return -1;
  return shift;
}

}  // namespace

TKernelColumns PrepareKernelColumns(int32_t DstLo, int32_t DstHi, int32_t ClipLo, int32_t ClipHi,
                                    int32_t SrcLo, int32_t SrcHi, TStretchFilter Filter) {
  TKernelColumns columns;
  columns.Table = BuildMappingTable(DstLo, DstHi, ClipLo, ClipHi, SrcLo, SrcHi, Filter);
  if (columns.Table.empty()) return columns;
  // The source column range is taken over every cluster, not only the first
  // and last: a clipped table may start or end on a cluster narrower than
  // its neighbours.
  int32_t xLo = std::numeric_limits<int32_t>::max();
  int32_t xHi = std::numeric_limits<int32_t>::min();
  for (const TCluster& cluster : columns.Table)
    for (const ClusterEntry& e : cluster) {
      xLo = std::min(xLo, e.SourceIndex);
      xHi = std::max(xHi, e.SourceIndex);
    }
  TFlatTable flat = Flatten(columns.Table, xLo);
  columns.Taps = std::move(flat.Taps);
  columns.Starts = std::move(flat.Starts);
  columns.Lowest = xLo;
  columns.Count = xHi - xLo + 1;
  return columns;
}

bool KernelWeighsRowsLast(TRect DstRect, TRect SrcRect) {
  return int64_t(DstRect.Bottom) - DstRect.Top > int64_t(SrcRect.Bottom) - SrcRect.Top;
}

void ResampleKernel(TBitmap32* Dst, TRect DstRect, TRect DstArea, TBitmap32* Src, TRect SrcRect,
                    TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack,
                    TStretchFilter Filter) {
  ResampleKernelWith(Dst, DstRect, DstArea, Src, SrcRect, CombineOp, CombineCallBack, Filter,
                     PrepareKernelColumns(DstRect.Left, DstRect.Right, DstArea.Left, DstArea.Right,
                                          SrcRect.Left, SrcRect.Right, Filter));
}

void ResampleKernelWith(TBitmap32* Dst, TRect DstRect, TRect DstArea, TBitmap32* Src, TRect SrcRect,
                        TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack,
                        TStretchFilter Filter, const TKernelColumns& Columns) {
  TMMXStateReset reset;
  const TMappingTable& horizontal = Columns.Table;
  // A square draw's axes share one table.
  const bool sameAxes = DstRect.Left == DstRect.Top && DstRect.Right == DstRect.Bottom &&
                        DstArea.Left == DstArea.Top && DstArea.Right == DstArea.Bottom &&
                        SrcRect.Left == SrcRect.Top && SrcRect.Right == SrcRect.Bottom;
  const TMappingTable ownVertical =
      sameAxes ? TMappingTable{}
               : BuildMappingTable(DstRect.Top, DstRect.Bottom, DstArea.Top, DstArea.Bottom,
                                   SrcRect.Top, SrcRect.Bottom, Filter);
  const TMappingTable& vertical = sameAxes ? horizontal : ownVertical;
  if (horizontal.empty() || vertical.empty()) return;

  const int32_t xLo = Columns.Lowest;
  const int32_t columns = Columns.Count;
  // The horizontal table tap by tap, for the passes that do not take
  // windows.
  const TKernelColumns& flatH = Columns;

  const TResampleHelpers& helpers = ResampleHelpers();
  const bool clamp = KernelOvershoots(Filter);
  const TResampleOutput output(*Src, CombineOp, CombineCallBack);
  const int32_t clipW = DstArea.Right - DstArea.Left;
  std::vector<TColor32> row(output.WritesDirectly() ? 0 : size_t(clipW));

  if (KernelWeighsRowsLast(DstRect, SrcRect)) {
    // Enlarging vertically: each source row is weighed across once, into a
    // ring of rows of sums, and every destination row weighs the rows of its
    // cluster down.
    const int32_t span = WidestCluster(vertical);
    // Both passes in 16-bit multiply-adds where the weights and sums allow
    // it, else in 32-bit products.
    TDensePlan dense;
    int32_t shift = -1;
    const TDenseWindows windows = DenseWindows(horizontal, xLo, columns, kDenseMaxTaps);
    if (windows.Taps <= kDenseMaxTaps && BuildDensePlan(windows, columns, dense)) {
      int64_t widest = 0;
      for (const TCluster& cluster : vertical)
        for (const ClusterEntry& e : cluster) widest = std::max<int64_t>(widest, std::abs(e.Weight));
      shift = SplitShift(dense, widest);
      dense.View.Shift = shift;
    }
    const bool split = shift >= 0;

    // Every destination row's weights down, laid out once: row k's from
    // downStarts[k], as weight pairs for the split sums, else as they are.
    std::vector<uint32_t> downPairs;
    std::vector<int32_t> downWeights;
    std::vector<size_t> downStarts{0};
    downStarts.reserve(vertical.size() + 1);
    for (const TCluster& cluster : vertical) {
      for (const ClusterEntry& e : cluster)
        if (split)
          downPairs.push_back(SplitWeightPair(e.Weight, shift));
        else
          downWeights.push_back(e.Weight);
      downStarts.push_back(split ? downPairs.size() : downWeights.size());
    }

    // The ring holds the rows of up to kBlockRows clusters. Destination
    // rows go in blocks whose clusters lie within the ring together, and
    // each block in strips of columns: the rows of sums a strip reads stay
    // in the first-level cache for every row of the block.
    const int32_t capacity = span + kBlockRows - 1;
    const size_t rowSums = size_t(clipW) * 4;
    std::vector<int32_t> ring(size_t(capacity) * rowSums);
    std::vector<int32_t> ringRow(size_t(capacity), -1);
    std::vector<const int32_t*> tapRows;
    std::vector<size_t> tapStarts;
    size_t mostTaps = 0;
    for (const TCluster& cluster : vertical) mostTaps = std::max(mostTaps, cluster.size());
    std::vector<const int32_t*> shifted(mostTaps);
    if (!output.WritesDirectly()) row.resize(size_t(kBlockRows) * size_t(clipW));
    auto rowOf = [&](const ClusterEntry& e) {
      const size_t slot = size_t(e.SourceIndex % capacity);
      int32_t* sums = ring.data() + slot * rowSums;
      if (ringRow[slot] != e.SourceIndex) {
        const TColor32* source = Src->RowAddress(e.SourceIndex) + xLo;
        if (split)
          helpers.DenseRowSums(source, dense.View, sums);
        else
          helpers.RowSums(source, flatH.Taps.data(), flatH.Starts.data(), clipW, sums);
        ringRow[slot] = e.SourceIndex;
      }
      return sums;
    };
    const size_t rows = vertical.size();
    for (size_t first = 0; first < rows;) {
      auto [lo, hi] = SourceRange(vertical[first]);
      size_t end = first + 1;
      for (; end < rows && end - first < size_t(kBlockRows); ++end) {
        const auto [nextLo, nextHi] = SourceRange(vertical[end]);
        if (std::max(hi, nextHi) - std::min(lo, nextLo) >= capacity) break;
        lo = std::min(lo, nextLo);
        hi = std::max(hi, nextHi);
      }
      tapRows.clear();
      tapStarts.assign(1, 0);
      for (size_t index = first; index < end; ++index) {
        for (const ClusterEntry& e : vertical[index]) tapRows.push_back(rowOf(e));
        tapStarts.push_back(tapRows.size());
      }
      for (int32_t x = 0; x < clipW; x += kStripColumns) {
        const int32_t count = std::min(clipW - x, kStripColumns);
        for (size_t index = first; index < end; ++index) {
          const size_t k = index - first;
          const int32_t y = DstArea.Top + int32_t(index);
          TColor32* out = (output.WritesDirectly() ? Dst->PixelAddress(DstArea.Left, y)
                                                   : row.data() + k * size_t(clipW)) + x;
          const int32_t tapCount = int32_t(tapStarts[k + 1] - tapStarts[k]);
          const int32_t* const* strip = tapRows.data() + tapStarts[k];
          // The same taps, each moved to the strip's first column.
          for (int32_t t = 0; t < tapCount; ++t) shifted[size_t(t)] = strip[t] + 4 * ptrdiff_t(x);
          const int32_t* const* taps = shifted.data();
          if (split)
            helpers.SplitColumnPack(taps, downPairs.data() + downStarts[index], tapCount, count,
                                    clamp, out);
          else
            helpers.ColumnPack(taps, downWeights.data() + downStarts[index], tapCount, count,
                               clamp, out);
        }
      }
      if (!output.WritesDirectly())
        for (size_t index = first; index < end; ++index)
          output.Put(row.data() + (index - first) * size_t(clipW),
                     Dst->PixelAddress(DstArea.Left, DstArea.Top + int32_t(index)), clipW);
      first = end;
    }
    return;
  }

  const TResampleHelpers plain = ResampleHelperSet(TCpuLevel::Plain);
  const TKernelVerticalPass verticalPass =
      WeightsFit16Bits(vertical) ? helpers.VerticalPass : plain.VerticalPass;
  // Across over windows where they are short enough, else tap by tap. The
  // sums get three more records, zero, for the windows rounded up to four.
  const TDenseWindows windows = DenseWindows(horizontal, xLo, columns, kDenseSumsMaxTaps);
  const bool dense = windows.Taps <= kDenseSumsMaxTaps;
  const TKernelDenseTaps denseTaps{clipW, windows.Taps, windows.Bases.data(),
                                   windows.Weights.data()};
  std::vector<int32_t> sums(size_t(columns + 3) * 4);
  std::vector<TKernelTap> verticalTaps;
  const TColor32* base = Src->PixelData() + xLo;
  const ptrdiff_t srcStride = Src->Width();

  for (int32_t y = DstArea.Top; y < DstArea.Bottom; ++y) {
    const TCluster& cv = vertical[size_t(y - DstArea.Top)];
    verticalTaps.clear();
    for (const ClusterEntry& e : cv) verticalTaps.push_back({e.SourceIndex * srcStride, e.Weight});
    verticalPass(base, verticalTaps.data(), int32_t(verticalTaps.size()), columns, sums.data());

    TColor32* dstRow = Dst->PixelAddress(DstArea.Left, y);
    TColor32* out = output.WritesDirectly() ? dstRow : row.data();
    if (dense)
      helpers.DenseHorizontalPass(sums.data(), denseTaps, clamp, out);
    else
      helpers.HorizontalPass(sums.data(), flatH.Taps.data(), flatH.Starts.data(), clipW, clamp,
                             out);
    if (!output.WritesDirectly()) output.Put(out, dstRow, clipW);
  }
}
