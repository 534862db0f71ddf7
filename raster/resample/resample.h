#pragma once

// The scaling routines behind TransferStretched. Each receives what
// TransferStretched prepared: DstRect is the rectangle the whole of SrcRect
// is scaled to, DstArea the non-empty part of it that lies inside Dst and
// the clipping rectangle, SrcRect a non-empty rectangle inside Src, and
// CombineOp already adjusted for an absent callback. Only pixels of DstArea
// are written.
//
// The bilinear and the kernel resampler weigh the destination columns by a
// table that depends only on the columns, so a stretch drawn a band of rows
// at a time (TStretchBands, stretch.h) builds it once: the bilinear one has
// a variant that takes the table prepared for DstArea's columns, the kernel
// one is an object prepared once (kernel_stretch.h).

#include "raster/bitmap/bitmap32.h"
#include "raster/resample/mapping_table.h"
#include "raster/resample/resample_helpers.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Picks one source pixel per destination pixel.
void SampleNearest(TBitmap32* Dst, TRect DstRect, TRect DstArea, TBitmap32* Src, TRect SrcRect,
                   TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack);

// Separable convolution with the kernel of Filter (sfLinear, sfCosine,
// sfSpline, sfLanczos or sfMitchell): a TKernelStretch (kernel_stretch.h)
// for DstArea's columns, drawing DstArea's rows.
void ResampleKernel(TBitmap32* Dst, TRect DstRect, TRect DstArea, TBitmap32* Src, TRect SrcRect,
                    TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack,
                    TStretchFilter Filter);

// The bilinear resampler's map of one axis: for each destination pixel of
// ClipLo..ClipHi (of DstLo..DstHi), the first pixel of its source pair and
// that pixel's weight. Limit is the bitmap's width (or height).
std::vector<TInterpolationEntry> PrepareBilinearAxis(int32_t DstLo, int32_t DstHi, int32_t ClipLo,
                                                     int32_t ClipHi, int32_t SrcLo, int32_t SrcHi,
                                                     int32_t Limit);

// Bilinear interpolation of 2 x 2 blocks; needs a source of at least 2 x 2.
// The With variant takes Columns from PrepareBilinearAxis for DstArea's
// columns.
void ResampleBilinear(TBitmap32* Dst, TRect DstRect, TRect DstArea, TBitmap32* Src, TRect SrcRect,
                      TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack);
void ResampleBilinearWith(TBitmap32* Dst, TRect DstRect, TRect DstArea, TBitmap32* Src,
                          TRect SrcRect, TDrawMode CombineOp,
                          const TPixelCombineEvent& CombineCallBack,
                          const std::vector<TInterpolationEntry>& Columns);

// The blue bytes alone of what ResampleBilinearWith gives with dmOpaque:
// Out[(y - DstArea.Top) * Stride + x - DstArea.Left], for a picture whose
// blue bytes alone are wanted (a weightmap). The rows are weighed on the
// blue bytes of four columns packed into one pixel (blue_bytes.h).
void ResampleBilinearBlue(TRect DstRect, TRect DstArea, TBitmap32* Src, TRect SrcRect,
                          const std::vector<TInterpolationEntry>& Columns, uint8_t* Out,
                          ptrdiff_t Stride);

// Whether the kernel resampler weighs the rows last, as it does where it
// enlarges vertically; then it can give the blue bytes alone
// (TKernelStretch::DrawBlue).
bool KernelWeighsRowsLast(TRect DstRect, TRect SrcRect);

// Box average when reducing on both axes; enlargements go to the bilinear or
// the kernel resampler.
void ResampleDraft(TBitmap32* Dst, TRect DstRect, TRect DstArea, TBitmap32* Src, TRect SrcRect,
                   TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack);
