#include "raster/blend/mmx_reset.h"
#include "raster/resample/filter_kernel.h"
#include "raster/resample/kernel_stretch.h"
#include "raster/resample/resample.h"
#include "raster/resample/resample_output.h"
#include "raster/resample/resample_sets.h"

#include <cstdint>
#include <limits>

namespace {

bool WeightsFit16Bits(std::span<const TCluster> Clusters) {
  for (const TCluster& cluster : Clusters)
    for (const ClusterEntry& e : cluster)
      if (e.Weight < std::numeric_limits<int16_t>::min() ||
          e.Weight > std::numeric_limits<int16_t>::max())
        return false;
  return true;
}

}  // namespace

bool KernelWeighsRowsLast(TRect DstRect, TRect SrcRect) {
  return int64_t(DstRect.Bottom) - DstRect.Top > int64_t(SrcRect.Bottom) - SrcRect.Top;
}

void ResampleKernel(TBitmap32* Dst, TRect DstRect, TRect DstArea, TBitmap32* Src, TRect SrcRect,
                    TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack,
                    TStretchFilter Filter) {
  TKernelStretch(Src, SrcRect, DstRect, DstArea.Left, DstArea.Right, Filter)
      .Draw(Dst, DstArea.Top, DstArea.Bottom, DstArea.Left, DstArea.Top, CombineOp,
            CombineCallBack);
}

TKernelStretch::TKernelStretch(TBitmap32* Src, TRect SrcRect, TRect DstRect, int32_t Left,
                               int32_t Right, TStretchFilter Filter)
    : src_(Src),
      srcRect_(SrcRect),
      dstRect_(DstRect),
      left_(Left),
      right_(Right),
      filter_(Filter),
      clamp_(KernelOvershoots(Filter)),
      rowsLast_(KernelWeighsRowsLast(DstRect, SrcRect)),
      sameAxes_(DstRect.Left == DstRect.Top && DstRect.Right == DstRect.Bottom &&
                SrcRect.Left == SrcRect.Top && SrcRect.Right == SrcRect.Bottom),
      columns_(PrepareKernelColumns(DstRect.Left, DstRect.Right, Left, Right, SrcRect.Left,
                                    SrcRect.Right, Filter)) {}

std::span<const TCluster> TKernelStretch::RowClusters(int32_t Top, int32_t Bottom) {
  // Row y of a square stretch has the cluster of column y.
  if (sameAxes_ && Top >= left_ && Bottom <= right_)
    return std::span<const TCluster>(columns_.Table).subspan(size_t(Top - left_),
                                                             size_t(Bottom - Top));
  bandRows_ = BuildMappingTable(dstRect_.Top, dstRect_.Bottom, Top, Bottom, srcRect_.Top,
                                srcRect_.Bottom, filter_);
  return bandRows_;
}

TColor32* TKernelStretch::RowBuffer(size_t Count) {
  if (Count > rowBufferSize_) {
    rowBuffer_ = AllocateBlock<TColor32>(Count);
    rowBufferSize_ = Count;
  }
  return rowBuffer_.get();
}

void TKernelStretch::Prepare(TRowsLast& Way, int32_t Lanes) {
  if (Way.Prepared) return;
  const TDenseWindows windows =
      DenseWindows(columns_.Table, columns_.Lowest, columns_.Count, kDenseMaxTaps, Lanes);
  if (windows.Taps <= kDenseMaxTaps && BuildDensePlan(windows, columns_.Count, Way.Plan)) {
    Way.Shift = SplitShift(Way.Plan);
    Way.Plan.View.Shift = std::max(Way.Shift, 0);
  }
  Way.Prepared = true;
}

void TKernelStretch::Draw(TBitmap32* Dst, int32_t Top, int32_t Bottom, int32_t DstLeft,
                          int32_t DstTop, TDrawMode CombineOp,
                          const TPixelCombineEvent& CombineCallBack) {
  TMMXStateReset reset;
  if (columns_.Table.empty() || Top >= Bottom) return;
  const std::span<const TCluster> rows = RowClusters(Top, Bottom);
  const TResampleOutput output(*src_, CombineOp, CombineCallBack);
  if (rowsLast_)
    DrawRowsLast(rows, Dst, DstLeft, DstTop, output);
  else
    DrawRowsFirst(rows, Dst, DstLeft, DstTop, output);
}

// Enlarging vertically: each source row is weighed across once, into the
// ring, and every destination row weighs the rows of its cluster down; both
// passes in 16-bit multiply-adds where the weights and sums allow it, else
// in 32-bit products.
void TKernelStretch::DrawRowsLast(std::span<const TCluster> Rows, TBitmap32* Dst, int32_t DstLeft,
                                  int32_t DstTop, const TResampleOutput& Output) {
  Prepare(pixels_, 1);
  const TResampleHelpers& helpers = ResampleHelpers();
  const int32_t clipW = right_ - left_;
  const int32_t shift = SplitPairsFit(WidestWeight(Rows), pixels_.Shift) ? pixels_.Shift : -1;
  const bool direct = Output.WritesDirectly();
  TColor32* buffer =
      direct ? nullptr : RowBuffer(size_t(TKernelRing::kBlockRows) * size_t(clipW));
  pixels_.Ring.WeighDown(
      Rows, clipW, shift, clamp_,
      [&](int32_t SourceRow, int32_t* Sums) {
        const TColor32* source = src_->RowAddress(SourceRow) + columns_.Lowest;
        if (shift >= 0)
          helpers.DenseRowSums(source, pixels_.Plan.View, Sums);
        else
          helpers.RowSums(source, columns_.Taps.data(), columns_.Starts.data(), clipW, Sums);
      },
      [&](size_t Index, size_t InBlock) {
        return direct ? Dst->PixelAddress(DstLeft, DstTop + int32_t(Index))
                      : buffer + InBlock * size_t(clipW);
      },
      [&](size_t First, size_t End) {
        if (direct) return;
        for (size_t index = First; index < End; ++index)
          Output.Put(buffer + (index - First) * size_t(clipW),
                     Dst->PixelAddress(DstLeft, DstTop + int32_t(index)), clipW);
      });
}

// Reducing vertically (or keeping the height): each destination row sums
// its cluster's source rows down, then weighs the sums across; nothing is
// held from one draw to the next but the windows.
void TKernelStretch::DrawRowsFirst(std::span<const TCluster> Rows, TBitmap32* Dst,
                                   int32_t DstLeft, int32_t DstTop, const TResampleOutput& Output) {
  const int32_t clipW = right_ - left_;
  if (!rowsFirstPrepared_) {
    sumWindows_ =
        DenseWindows(columns_.Table, columns_.Lowest, columns_.Count, kDenseSumsMaxTaps, 1);
    // Three more records, zero, for the windows rounded up to four.
    sums_.assign(size_t(columns_.Count + 3) * 4, 0);
    rowsFirstPrepared_ = true;
  }
  const TResampleHelpers& helpers = ResampleHelpers();
  const TKernelVerticalPass verticalPass = WeightsFit16Bits(Rows)
                                               ? helpers.VerticalPass
                                               : ResampleHelperSet(TCpuLevel::Plain).VerticalPass;
  const bool dense = sumWindows_.Taps <= kDenseSumsMaxTaps;
  const TKernelDenseTaps denseTaps{clipW, sumWindows_.Taps, sumWindows_.Bases.data(),
                                   sumWindows_.Weights.data()};
  TColor32* buffer = Output.WritesDirectly() ? nullptr : RowBuffer(size_t(clipW));
  const TColor32* base = src_->PixelData() + columns_.Lowest;
  const ptrdiff_t srcStride = src_->Width();
  for (size_t index = 0; index < Rows.size(); ++index) {
    verticalTaps_.clear();
    for (const ClusterEntry& e : Rows[index])
      verticalTaps_.push_back({e.SourceIndex * srcStride, e.Weight});
    verticalPass(base, verticalTaps_.data(), int32_t(verticalTaps_.size()), columns_.Count,
                 sums_.data());

    TColor32* dstRow = Dst->PixelAddress(DstLeft, DstTop + int32_t(index));
    TColor32* out = Output.WritesDirectly() ? dstRow : buffer;
    if (dense)
      helpers.DenseHorizontalPass(sums_.data(), denseTaps, clamp_, out);
    else
      helpers.HorizontalPass(sums_.data(), columns_.Taps.data(), columns_.Starts.data(), clipW,
                             clamp_, out);
    if (!Output.WritesDirectly()) Output.Put(out, dstRow, clipW);
  }
}
