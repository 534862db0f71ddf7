#include "raster/blend/mmx_reset.h"
#include "raster/resample/blue_bytes.h"
#include "raster/resample/kernel_stretch.h"

#include <cstddef>
#include <cstdint>

// The pixels' way for vertical enlargements (DrawRowsLast), with rows of
// blue sums, four columns to a record: across, the plan's windows weigh
// the source row's blue bytes spread over all four bytes of a pixel, each
// lane by its own column's weights; where there is no plan, the row's
// whole sums are taken and their blue sums kept.
void TKernelStretch::DrawBlue(int32_t Top, int32_t Bottom, uint8_t* Out, ptrdiff_t Stride) {
  TMMXStateReset reset;
  if (columns_.Table.empty() || Top >= Bottom) return;
  const std::span<const TCluster> rows = RowClusters(Top, Bottom);
  Prepare(blue_, 4);
  const TResampleHelpers& helpers = ResampleHelpers();
  const int32_t clipW = right_ - left_;
  const int32_t packedW = (clipW + 3) / 4;
  const int32_t shift = SplitPairsFit(WidestWeight(rows), blue_.Shift) ? blue_.Shift : -1;
  if (shift >= 0)
    spread_.resize(size_t(columns_.Count));
  else if (across_.empty())
    // The records past the last column stay zero.
    across_.assign(size_t(packedW) * 16, 0);
  TColor32* packed = RowBuffer(size_t(TKernelRing::kBlockRows) * size_t(packedW));
  blue_.Ring.WeighDown(
      rows, packedW, shift, clamp_,
      [&](int32_t SourceRow, int32_t* Sums) {
        const TColor32* source = src_->RowAddress(SourceRow) + columns_.Lowest;
        if (shift >= 0) {
          SpreadBlueBytes(source, columns_.Count, spread_.data());
          helpers.DenseRowSums(spread_.data(), blue_.Plan.View, Sums);
        } else {
          helpers.RowSums(source, columns_.Taps.data(), columns_.Starts.data(), clipW,
                          across_.data());
          for (size_t i = 0; i < size_t(packedW) * 4; ++i) Sums[i] = across_[4 * i];
        }
      },
      [&](size_t, size_t InBlock) { return packed + InBlock * size_t(packedW); },
      [&](size_t First, size_t End) {
        for (size_t index = First; index < End; ++index)
          UnpackBlueBytes(packed + (index - First) * size_t(packedW), clipW,
                          Out + ptrdiff_t(index) * Stride);
      });
}
