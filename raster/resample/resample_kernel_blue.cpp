#include "raster/blend/mmx_reset.h"
#include "raster/resample/blue_bytes.h"
#include "raster/resample/mapping_table.h"
#include "raster/resample/resample.h"
#include "raster/resample/resample_helpers.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

bool KernelWeighsRowsLast(TRect DstRect, TRect SrcRect) {
  return int64_t(DstRect.Bottom) - DstRect.Top > int64_t(SrcRect.Bottom) - SrcRect.Top;
}

// The kernel resampler's way for vertical enlargements (ResampleKernelWith),
// with the rows of sums cut down to their blue sums, four columns to a
// record, before the rows are weighed.
void ResampleKernelBlue(TRect DstRect, TRect DstArea, TBitmap32* Src, TRect SrcRect,
                        TStretchFilter Filter, const TKernelColumns& Columns, uint8_t* Out,
                        ptrdiff_t Stride) {
  TMMXStateReset reset;
  const TMappingTable vertical =
      BuildMappingTable(DstRect.Top, DstRect.Bottom, DstArea.Top, DstArea.Bottom, SrcRect.Top,
                        SrcRect.Bottom, Filter);
  if (Columns.Taps.empty() || vertical.empty()) return;
  const TResampleHelpers& helpers = ResampleHelpers();
  const bool clamp = Filter == sfLanczos || Filter == sfMitchell;
  const int32_t clipW = DstArea.Right - DstArea.Left;
  const int32_t packedW = (clipW + 3) / 4;

  // Each source row is weighed across once, into a ring of as many rows of
  // blue sums as a cluster spans.
  int32_t span = 1;
  for (const TCluster& cluster : vertical) {
    const auto [lo, hi] = std::minmax_element(
        cluster.begin(), cluster.end(),
        [](const ClusterEntry& a, const ClusterEntry& b) { return a.SourceIndex < b.SourceIndex; });
    if (lo != cluster.end()) span = std::max(span, hi->SourceIndex - lo->SourceIndex + 1);
  }
  const size_t rowSums = size_t(packedW) * 4;
  std::vector<int32_t> across(rowSums * 4);
  std::vector<int32_t> ring(size_t(span) * rowSums);
  std::vector<int32_t> ringRow(size_t(span), -1);
  std::vector<const int32_t*> tapRows;
  std::vector<int32_t> tapWeights;
  std::vector<TColor32> packed(static_cast<size_t>(packedW));
  for (int32_t y = DstArea.Top; y < DstArea.Bottom; ++y) {
    tapRows.clear();
    tapWeights.clear();
    for (const ClusterEntry& e : vertical[size_t(y - DstArea.Top)]) {
      const size_t slot = size_t(e.SourceIndex % span);
      int32_t* sums = ring.data() + slot * rowSums;
      if (ringRow[slot] != e.SourceIndex) {
        helpers.RowSums(Src->RowAddress(e.SourceIndex) + Columns.Lowest, Columns.Taps.data(),
                        Columns.Starts.data(), clipW, across.data());
        for (size_t i = 0; i < rowSums; ++i) sums[i] = across[4 * i];
        ringRow[slot] = e.SourceIndex;
      }
      tapRows.push_back(sums);
      tapWeights.push_back(e.Weight);
    }
    helpers.ColumnPack(tapRows.data(), tapWeights.data(), int32_t(tapRows.size()), packedW, clamp,
                       packed.data());
    UnpackBlueBytes(packed.data(), clipW, Out + ptrdiff_t(y - DstArea.Top) * Stride);
  }
}
