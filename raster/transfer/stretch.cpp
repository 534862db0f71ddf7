/*
 * Checks the stretch's input, chooses a way to resample it once, and draws it one band of rows at
 * a time. TransferStretched checks the bitmaps and rectangles and clips the destination. It then
 * prepares a TStretchBands for the clipped columns and draws the clipped rows as one band on their
 * own rows. The constructor picks a kind from the sizes and the filter, and builds the bilinear
 * column table or the kernel object once. Draw checks a band and DrawAt moves DstRect to where the
 * band lands before handing it to the chosen resampler. DrawBlue keeps only the low byte of each
 * pixel.
 */
#include "raster/transfer/stretch.h"

#include "raster/blend/mmx_reset.h"

#include <limits>

// An empty rectangle, including an inverted one, gives false so the caller draws nothing; a
// non-empty one reaching outside Src raises instead.
bool CheckSourceRect(TBitmap32* Src, const TRect& SrcRect) {
  if (RectIsEmpty(SrcRect)) return false;
  if (SrcRect.Left < 0 || SrcRect.Top < 0 || SrcRect.Right > Src->Width() ||
      SrcRect.Bottom > Src->Height())
    throw ETransformError("Source rectangle is invalid");
  return true;
}

void TransferStretched(TBitmap32* Dst, TRect DstRect, TRect DstClip, TBitmap32* Src, TRect SrcRect,
                       TStretchFilter StretchFilter, TDrawMode CombineOp,
                       const TPixelCombineEvent& CombineCallBack) {
  if (Src == nullptr) throw ETransformError("Source bitmap is nil or empty");
  // A null source raises but an empty one is silently skipped; CheckTransferBitmaps then rejects a
  // null or empty Dst.
  if (Src->IsEmpty()) return;
  CheckTransferBitmaps(Dst, Src);
  if (!CheckSourceRect(Src, SrcRect)) return;
  // Clipped by DstClip, then the bitmap, then DstRect: DstRect columns 10..30 with DstClip columns
  // 0..20 leave columns 10..20.
  TRect dstArea = RectIntersection(DstClip, Dst->FullRect()).Rect;
  dstArea = RectIntersection(dstArea, DstRect).Rect;
  if (RectIsEmpty(dstArea)) return;
  // Nothing to draw: spare building the tables.
  if (CombineOp == dmBlend && Src->MasterAlpha() == 0) return;
  // DstTop is the band's own Top, so the one band lands on the rows it has in the whole stretch.
  TStretchBands(Src, SrcRect, DstRect, dstArea.Left, dstArea.Right, StretchFilter)
      .Draw(Dst, dstArea.Top, dstArea.Bottom, dstArea.Top, CombineOp, CombineCallBack);
}

TStretchBands::TStretchBands(TBitmap32* Src, TRect SrcRect, TRect DstRect, int32_t Left,
                             int32_t Right, TStretchFilter Filter)
    : src_(Src), srcRect_(SrcRect), dstRect_(DstRect), left_(Left), right_(Right), filter_(Filter) {
  // The constructor can be called on its own, so it repeats the checks, and an empty SrcRect
  // raises here rather than drawing nothing.
  if (Src == nullptr || Src->IsEmpty()) throw ETransformError("Source bitmap is nil or empty");
  if (!CheckSourceRect(Src, SrcRect)) throw ETransformError("Source rectangle is invalid");
  if (Left >= Right || Left < DstRect.Left || Right > DstRect.Right)
    throw ETransformError("Destination columns are invalid");

  const int64_t srcW = int64_t(SrcRect.Right) - SrcRect.Left;
  const int64_t srcH = int64_t(SrcRect.Bottom) - SrcRect.Top;
  const int64_t dstW = int64_t(DstRect.Right) - DstRect.Left;
  const int64_t dstH = int64_t(DstRect.Bottom) - DstRect.Top;
  // Equal sizes become a plain offset copy whatever the filter.
  if (dstW == srcW && dstH == srcH) {
    kind_ = TKind::Copy;
    return;
  }
  switch (Filter) {
    case sfNearest:
      kind_ = TKind::Nearest;
      break;
    case sfDraft:
      kind_ = TKind::Draft;
      break;
    case sfLinear:
      // Bilinear needs enlargement on both axes from at least two source pixels each way; 100x100
      // into 200x50 goes to the kernel path.
      if (dstW > srcW && dstH > srcH && srcW > 1 && srcH > 1) {
        kind_ = TKind::Bilinear;
        bilinearColumns_ = PrepareBilinearAxis(DstRect.Left, DstRect.Right, Left, Right,
                                               SrcRect.Left, SrcRect.Right, Src->Width());
      } else {
        kind_ = TKind::Kernel;
      }
      break;
    case sfCosine:
    case sfSpline:
    case sfLanczos:
    case sfMitchell:
      kind_ = TKind::Kernel;
      break;
  }
  if (kind_ == TKind::Kernel) kernel_.emplace(Src, SrcRect, DstRect, Left, Right, Filter);
}

void TStretchBands::Draw(TBitmap32* Dst, int32_t Top, int32_t Bottom, int32_t DstTop,
                         TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack) {
  if (Top >= Bottom) return;
  if (Dst == nullptr || Dst->IsEmpty()) throw ETransformError("Destination bitmap is nil or empty");
  CheckRows(Top, Bottom);
  // The row end is summed in 64 bits so a DstTop near the 32-bit limit cannot wrap past the check.
  if (DstTop < 0 || int64_t(DstTop) + (Bottom - Top) > Dst->Height() || right_ > Dst->Width() ||
      left_ < 0)
    throw ETransformError("Destination rows are invalid");
  DrawAt(Dst, Top, Bottom, left_, DstTop, CombineOp, CombineCallBack);
}

void TStretchBands::DrawAt(TBitmap32* Dst, int32_t Top, int32_t Bottom, int32_t DstLeft,
                           int32_t DstTop, TDrawMode CombineOp,
                           const TPixelCombineEvent& CombineCallBack) {
  // Every resampler maps a destination pixel by its distance from DstRect's
  // edges, so the rectangle moves with the band.
  const int64_t shiftX = int64_t(DstLeft) - left_, shiftY = int64_t(DstTop) - Top;
  // For DstRect rows 0..100, Top 40 and DstTop 0, shiftY is -40 and the rows become -40..60, so
  // Dst row 0 samples as row 40 of the whole draw.
  const int64_t rect[4] = {dstRect_.Left + shiftX, dstRect_.Top + shiftY, dstRect_.Right + shiftX,
                           dstRect_.Bottom + shiftY};
  for (int64_t edge : rect)
    if (edge < std::numeric_limits<int32_t>::min() || edge > std::numeric_limits<int32_t>::max())
      throw ETransformError("Destination rows are invalid");
  // Checked here as well, because Draw and DrawBlue reach DrawAt without passing through
  // TransferStretched.
  if (CombineOp == dmCustom && !CombineCallBack) CombineOp = dmOpaque;
  if (CombineOp == dmBlend && src_->MasterAlpha() == 0) return;

  const TRect dstRect{int32_t(rect[0]), int32_t(rect[1]), int32_t(rect[2]), int32_t(rect[3])};
  const TRect area{DstLeft, DstTop, DstLeft + (right_ - left_), DstTop + (Bottom - Top)};
  TMMXStateReset reset;
  switch (kind_) {
    case TKind::Copy:
      // The source corner is the band's offset inside DstRect: SrcRect.Left 5, DstRect.Left 10 and
      // left_ 12 give source column 7.
      TransferRows(Dst, area, src_, srcRect_.Left + left_ - dstRect_.Left,
                   srcRect_.Top + Top - dstRect_.Top, CombineOp, CombineCallBack);
      break;
    case TKind::Nearest:
      SampleNearest(Dst, dstRect, area, src_, srcRect_, CombineOp, CombineCallBack);
      break;
    case TKind::Draft:
      ResampleDraft(Dst, dstRect, area, src_, srcRect_, CombineOp, CombineCallBack);
      break;
    case TKind::Bilinear:
      ResampleBilinearWith(Dst, dstRect, area, src_, srcRect_, CombineOp, CombineCallBack,
                           bilinearColumns_);
      break;
    case TKind::Kernel:
      // The kernel object takes the unshifted band rows and places them itself, keeping what it
      // weighed for the next band.
      kernel_->Draw(Dst, Top, Bottom, DstLeft, DstTop, CombineOp, CombineCallBack);
      break;
  }
}

// Only the span's ends against DstRect are checked; callers return on an empty span first.
void TStretchBands::CheckRows(int32_t Top, int32_t Bottom) const {
  if (Top < dstRect_.Top || Bottom > dstRect_.Bottom)
    throw ETransformError("Destination rows are invalid");
}

void TStretchBands::DrawBlue(int32_t Top, int32_t Bottom, uint8_t* Out, ptrdiff_t Stride) {
  if (Top >= Bottom) return;
  CheckRows(Top, Bottom);
  // The bilinear pass takes the unshifted DstRect and the band's own rectangle, so Out's first
  // column is left_.
  if (kind_ == TKind::Bilinear) {
    ResampleBilinearBlue(dstRect_, TRect{left_, Top, right_, Bottom}, src_, srcRect_,
                         bilinearColumns_, Out, Stride);
    return;
  }
  if (kind_ == TKind::Kernel && kernel_->WeighsRowsLast()) {
    kernel_->DrawBlue(Top, Bottom, Out, Stride);
    return;
  }
  // Otherwise the band is drawn whole into a bitmap of its own size.
  const int32_t width = right_ - left_, rows = Bottom - Top;
  // A bitmap of the band's size at 0,0 makes DrawAt shift DstRect so the band fills it, and
  // dmOpaque gives the plain resampled pixels.
  TBitmap32 band;
  band.SetDimensions(width, rows);
  DrawAt(&band, Top, Bottom, 0, 0, dmOpaque, {});
  for (int32_t y = 0; y < rows; ++y) {
    const TColor32* pixels = band.RowAddress(y);
    uint8_t* out = Out + ptrdiff_t(y) * Stride;
    // The cast keeps the low byte of each pixel, which is the blue byte that Draw would give.
    for (int32_t x = 0; x < width; ++x) out[x] = uint8_t(pixels[x]);
  }
}
