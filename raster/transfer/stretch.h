#pragma once

// Stretch transfer: a rectangle of one bitmap scaled into a rectangle of
// another, clipped, combined by a TDrawMode, resampled by a TStretchFilter.
// TBitmap32::DrawInto is the bitmap's own entry to it.

#include "raster/bitmap/bitmap32.h"
#include "raster/resample/kernel_stretch.h"
#include "raster/resample/resample.h"
#include "raster/transfer/transfer.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

bool CheckSourceRect(TBitmap32* Src, const TRect& SrcRect);

void TransferStretched(TBitmap32* Dst, TRect DstRect, TRect DstClip, TBitmap32* Src, TRect SrcRect,
                       TStretchFilter StretchFilter, TDrawMode CombineOp,
                       const TPixelCombineEvent& CombineCallBack = {});

// The stretch of SrcRect of Src into DstRect, prepared once for the
// destination columns Left..Right and then drawn a band of rows at a time:
// every pixel of a band is exactly the one the whole transfer gives there,
// whatever the bands. TransferStretched draws its clipped area through one
// as a single band; a caller that works down a large destination in bands
// that stay in the processor's cache prepares one and draws band after band,
// so the column tables are built once, and the kernel filters weigh each
// source row across once (TKernelStretch, kernel_stretch.h) when the bands
// go down in order.
//
// The draws keep what they weighed for the next: one object draws on one
// thread at a time.
class TStretchBands {
public:
  // SrcRect must be a non-empty rectangle inside Src, and Left..Right a
  // non-empty part of DstRect's columns; anything else raises
  // ETransformError. Src is read by every Draw and must keep its size and
  // outlive the object; its pixels must not change while the object draws
  // from it.
  TStretchBands(TBitmap32* Src, TRect SrcRect, TRect DstRect, int32_t Left, int32_t Right,
                TStretchFilter Filter);

  // Rows Top..Bottom (a part of DstRect's rows; an empty span draws nothing)
  // of the prepared columns, put into Dst by CombineOp from row DstTop on,
  // in the prepared columns of Dst: a band may land on other rows than in
  // the whole draw, such as the rows of a bitmap that holds one band. The
  // rows must lie inside Dst and DstRect, else ETransformError; dmBlend with
  // a master alpha of 0 draws nothing, dmCustom without a callback is
  // dmOpaque.
  void Draw(TBitmap32* Dst, int32_t Top, int32_t Bottom, int32_t DstTop, TDrawMode CombineOp,
            const TPixelCombineEvent& CombineCallBack = {});

  // The blue bytes alone of the pixels Draw gives for rows Top..Bottom with
  // dmOpaque: Out[(y - Top) * Stride + x - Left], for a picture whose blue
  // bytes alone are wanted, such as a weightmap. Where the stretch weighs
  // the rows last (the bilinear one, and the kernel ones where they enlarge
  // vertically), it weighs four columns' blue bytes at once; otherwise the
  // band is drawn whole first. Raises as Draw does.
  void DrawBlue(int32_t Top, int32_t Bottom, uint8_t* Out, ptrdiff_t Stride);

private:
  void CheckRows(int32_t Top, int32_t Bottom) const;
  // Draw with the band's columns put from DstLeft on.
  void DrawAt(TBitmap32* Dst, int32_t Top, int32_t Bottom, int32_t DstLeft, int32_t DstTop,
              TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack);

  enum class TKind { Copy, Nearest, Draft, Bilinear, Kernel };

  TBitmap32* src_;
  TRect srcRect_, dstRect_;
  int32_t left_, right_;
  TStretchFilter filter_;
  // Any filter outside the list samples the nearest pixel.
  TKind kind_ = TKind::Nearest;
  std::vector<TInterpolationEntry> bilinearColumns_;
  std::optional<TKernelStretch> kernel_;
};
