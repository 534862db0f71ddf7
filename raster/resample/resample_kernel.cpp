#include "raster/resample/mapping_table.h"
#include "raster/blend/mmx_reset.h"
#include "raster/resample/resample.h"
#include "raster/resample/resample_sets.h"
#include "raster/resample/resample_output.h"

#include <algorithm>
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

}  // namespace

TKernelColumns PrepareKernelColumns(int32_t DstLo, int32_t DstHi, int32_t ClipLo, int32_t ClipHi,
                                    int32_t SrcLo, int32_t SrcHi, TStretchFilter Filter) {
  const TMappingTable horizontal =
      BuildMappingTable(DstLo, DstHi, ClipLo, ClipHi, SrcLo, SrcHi, Filter);
  if (horizontal.empty()) return {};
  // The source column range is taken over every cluster, not only the first
  // and last: a clipped table may start or end on a cluster narrower than
  // its neighbours.
  int32_t xLo = std::numeric_limits<int32_t>::max();
  int32_t xHi = std::numeric_limits<int32_t>::min();
  for (const TCluster& cluster : horizontal)
    for (const ClusterEntry& e : cluster) {
      xLo = std::min(xLo, e.SourceIndex);
      xHi = std::max(xHi, e.SourceIndex);
    }
  TFlatTable flat = Flatten(horizontal, xLo);
  return {std::move(flat.Taps), std::move(flat.Starts), xLo, xHi - xLo + 1};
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
  const TMappingTable vertical = BuildMappingTable(DstRect.Top, DstRect.Bottom, DstArea.Top,
                                                   DstArea.Bottom, SrcRect.Top, SrcRect.Bottom,
                                                   Filter);
  if (Columns.Taps.empty() || vertical.empty()) return;

  const int32_t xLo = Columns.Lowest;
  const int32_t columns = Columns.Count;
  const TKernelColumns& flatH = Columns;

  const TResampleHelpers& helpers = ResampleHelpers();
  const bool clamp = Filter == sfLanczos || Filter == sfMitchell;
  const TResampleOutput output(*Src, CombineOp, CombineCallBack);
  const int32_t clipW = DstArea.Right - DstArea.Left;
  std::vector<TColor32> row(output.WritesDirectly() ? 0 : size_t(clipW));

  if (int64_t(DstRect.Bottom) - DstRect.Top > int64_t(SrcRect.Bottom) - SrcRect.Top) {
    // Enlarging vertically: each source row is weighed across once, into a
    // ring of as many rows of sums as a cluster spans, and every
    // destination row weighs the rows of its cluster down.
    int32_t span = 1;
    for (const TCluster& cluster : vertical) {
      auto [lo, hi] = std::minmax_element(cluster.begin(), cluster.end(),
          [](const ClusterEntry& a, const ClusterEntry& b) { return a.SourceIndex < b.SourceIndex; });
      if (lo != cluster.end()) span = std::max(span, hi->SourceIndex - lo->SourceIndex + 1);
    }
    const size_t rowSums = size_t(clipW) * 4;
    std::vector<int32_t> ring(size_t(span) * rowSums);
    std::vector<int32_t> ringRow(size_t(span), -1);
    std::vector<const int32_t*> tapRows;
    std::vector<int32_t> tapWeights;
    for (int32_t y = DstArea.Top; y < DstArea.Bottom; ++y) {
      tapRows.clear();
      tapWeights.clear();
      for (const ClusterEntry& e : vertical[size_t(y - DstArea.Top)]) {
        const size_t slot = size_t(e.SourceIndex % span);
        int32_t* sums = ring.data() + slot * rowSums;
        if (ringRow[slot] != e.SourceIndex) {
          helpers.RowSums(Src->RowAddress(e.SourceIndex) + xLo, flatH.Taps.data(),
                          flatH.Starts.data(), clipW, sums);
          ringRow[slot] = e.SourceIndex;
        }
        tapRows.push_back(sums);
        tapWeights.push_back(e.Weight);
      }
      TColor32* dstRow = Dst->PixelAddress(DstArea.Left, y);
      TColor32* out = output.WritesDirectly() ? dstRow : row.data();
      helpers.ColumnPack(tapRows.data(), tapWeights.data(), int32_t(tapRows.size()), clipW, clamp,
                         out);
      if (!output.WritesDirectly()) output.Put(out, dstRow, clipW);
    }
    return;
  }

  const TResampleHelpers plain = ResampleHelperSet(TCpuLevel::Plain);
  const TKernelVerticalPass verticalPass =
      WeightsFit16Bits(vertical) ? helpers.VerticalPass : plain.VerticalPass;
  std::vector<int32_t> sums(size_t(columns) * 4);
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
    helpers.HorizontalPass(sums.data(), flatH.Taps.data(), flatH.Starts.data(), clipW, clamp,
                           out);
    if (!output.WritesDirectly()) output.Put(out, dstRow, clipW);
  }
}
