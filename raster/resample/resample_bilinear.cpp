#include "raster/blend/mmx_reset.h"
#include "raster/resample/blue_bytes.h"
#include "raster/resample/resample.h"
#include "raster/resample/resample_helpers.h"
#include "raster/resample/resample_output.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// For each destination pixel of the clipped span, the left (or upper) pixel
// of its source pair and that pixel's weight 0..256, packed into both
// halves. Positions are clamped to the bitmap (Limit pixels), not to the
// source span, so up to half a pixel before a span that does not start at 0
// mixes with the pixel just outside it.
std::vector<TInterpolationEntry> PrepareBilinearAxis(int32_t DstLo, int32_t DstHi, int32_t ClipLo,
                                                     int32_t ClipHi, int32_t SrcLo, int32_t SrcHi,
                                                     int32_t Limit) {
  const int64_t srcW = int64_t(SrcHi) - SrcLo;
  const int64_t dstW = int64_t(DstHi) - DstLo;
  const float scale = float(double(srcW) / double(dstW));
  std::vector<TInterpolationEntry> map(size_t(int64_t(ClipHi) - ClipLo));
  for (size_t i = 0; i < map.size(); ++i) {
    float p = float((double(int64_t(ClipLo) + int64_t(i) - DstLo) + 0.5) * scale +
                    (double(SrcLo) - 0.5));
    if (p < 0.0f) p = 0.0f;
    if (p > float(Limit - 1)) p = float(Limit - 1);
    const float index = std::floor(p);
    const uint32_t weight = 256 - uint32_t(std::nearbyint((p - index) * 256.0f));
    map[i] = {int32_t(index), weight | (weight << 16)};
  }
  // The pair (Index, Index + 1) must not reach past the span's last pixel.
  for (size_t i = map.size(); i-- > 0 && map[i].Index >= SrcHi - 1;) map[i] = {SrcHi - 2, 0};
  return map;
}

void ResampleBilinear(TBitmap32* Dst, TRect DstRect, TRect DstArea, TBitmap32* Src, TRect SrcRect,
                      TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack) {
  ResampleBilinearWith(Dst, DstRect, DstArea, Src, SrcRect, CombineOp, CombineCallBack,
                       PrepareBilinearAxis(DstRect.Left, DstRect.Right, DstArea.Left, DstArea.Right,
                                           SrcRect.Left, SrcRect.Right, Src->Width()));
}

namespace {

// The rows of the bilinear resampler: each source row is mixed across once
// (Across(SourceRow, Out), RowLength pixels), then serves every destination
// row whose pair it belongs to (Down(Upper, Lower, WY, J) for row J of the
// map); the map's rows never go back up.
template <typename TAcross, typename TDown>
void InterpolateMapRows(const std::vector<TInterpolationEntry>& Rows, size_t RowLength,
                        TAcross Across, TDown Down) {
  std::vector<TColor32> upper(RowLength), lower(RowLength);
  int32_t upperIndex = -1, lowerIndex = -1;
  for (size_t j = 0; j < Rows.size(); ++j) {
    const int32_t index = Rows[j].Index;
    if (index != upperIndex) {
      if (index == lowerIndex) {
        std::swap(upper, lower);
        std::swap(upperIndex, lowerIndex);
      } else {
        Across(index, upper.data());
        upperIndex = index;
      }
    }
    if (lowerIndex != index + 1) {
      Across(index + 1, lower.data());
      lowerIndex = index + 1;
    }
    Down(upper.data(), lower.data(), Rows[j].Weight, j);
  }
}

}  // namespace

void ResampleBilinearWith(TBitmap32* Dst, TRect DstRect, TRect DstArea, TBitmap32* Src,
                          TRect SrcRect, TDrawMode CombineOp,
                          const TPixelCombineEvent& CombineCallBack,
                          const std::vector<TInterpolationEntry>& Columns) {
  TMMXStateReset reset;
  const std::vector<TInterpolationEntry> rows =
      PrepareBilinearAxis(DstRect.Top, DstRect.Bottom, DstArea.Top, DstArea.Bottom, SrcRect.Top,
                          SrcRect.Bottom, Src->Height());
  const TResampleHelpers& helpers = ResampleHelpers();
  const TResampleOutput output(*Src, CombineOp, CombineCallBack);
  const int32_t clipW = DstArea.Right - DstArea.Left;
  std::vector<TColor32> row(output.WritesDirectly() ? 0 : size_t(clipW));
  InterpolateMapRows(
      rows, size_t(clipW),
      [&](int32_t SourceRow, TColor32* Out) {
        helpers.InterpolateColumns(Src->RowAddress(SourceRow), Columns.data(), clipW, Out);
      },
      [&](const TColor32* Upper, const TColor32* Lower, uint32_t WY, size_t J) {
        TColor32* dstRow = Dst->PixelAddress(DstArea.Left, DstArea.Top + int32_t(J));
        TColor32* out = output.WritesDirectly() ? dstRow : row.data();
        helpers.InterpolateRows(Upper, Lower, clipW, WY, out);
        if (!output.WritesDirectly()) output.Put(out, dstRow, clipW);
      });
}

void ResampleBilinearBlue(TRect DstRect, TRect DstArea, TBitmap32* Src, TRect SrcRect,
                          const std::vector<TInterpolationEntry>& Columns, uint8_t* Out,
                          ptrdiff_t Stride) {
  TMMXStateReset reset;
  const std::vector<TInterpolationEntry> rows =
      PrepareBilinearAxis(DstRect.Top, DstRect.Bottom, DstArea.Top, DstArea.Bottom, SrcRect.Top,
                          SrcRect.Bottom, Src->Height());
  const TResampleHelpers& helpers = ResampleHelpers();
  const int32_t clipW = DstArea.Right - DstArea.Left;
  const int32_t packedW = (clipW + 3) / 4;
  std::vector<TColor32> across(size_t(packedW) * 4), down(static_cast<size_t>(packedW));
  InterpolateMapRows(
      rows, size_t(packedW),
      [&](int32_t SourceRow, TColor32* Packed) {
        helpers.InterpolateColumns(Src->RowAddress(SourceRow), Columns.data(), clipW,
                                   across.data());
        PackBlueBytes(across.data(), packedW, Packed);
      },
      [&](const TColor32* Upper, const TColor32* Lower, uint32_t WY, size_t J) {
        helpers.InterpolateRows(Upper, Lower, packedW, WY, down.data());
        UnpackBlueBytes(down.data(), clipW, Out + ptrdiff_t(J) * Stride);
      });
}
