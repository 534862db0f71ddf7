#include "raster/blend/mmx_reset.h"
#include "raster/resample/blue_bytes.h"
#include "raster/resample/filter_kernel.h"
#include "raster/resample/mapping_table.h"
#include "raster/resample/resample.h"
#include "raster/resample/resample_helpers.h"

#include <cstddef>
#include <cstdint>
#include <vector>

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
  const bool clamp = KernelOvershoots(Filter);
  const int32_t clipW = DstArea.Right - DstArea.Left;
  const int32_t packedW = (clipW + 3) / 4;

  // Each source row is weighed across once, into a ring of as many rows of
  // blue sums as a cluster spans.
  const int32_t span = WidestCluster(vertical);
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
