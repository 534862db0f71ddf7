#pragma once

// The kernel resampler prepared for one stretch: SrcRect of Src scaled into
// DstRect with the kernel of a filter (sfLinear, sfCosine, sfSpline,
// sfLanczos or sfMitchell), for the destination columns Left..Right, and
// drawn any rows of DstRect at a time. What depends on the columns alone is
// built once (kernel_plan.h). Where the stretch weighs the rows last (it
// enlarges vertically), the rows of sums it has weighed across are held
// from one draw to the next (kernel_ring.h), so that bands drawn down the
// rows weigh every source row across once, as one whole draw does. Every
// draw gives exactly the pixels of the whole stretch, whatever rows it
// draws and in whatever order.
//
// A draw changes what the object holds: one object draws on one thread at
// a time. Src must keep its size and its pixels while the object draws
// from it, since the rows of sums held are Src's rows weighed.

#include "base/memory_block.h"
#include "raster/bitmap/bitmap32.h"
#include "raster/resample/kernel_plan.h"
#include "raster/resample/kernel_ring.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class TResampleOutput;

class TKernelStretch {
public:
  // SrcRect is a non-empty rectangle inside Src, Left..Right a non-empty
  // part of DstRect's columns.
  TKernelStretch(TBitmap32* Src, TRect SrcRect, TRect DstRect, int32_t Left, int32_t Right,
                 TStretchFilter Filter);

  // Rows Top..Bottom of DstRect (a non-empty part of its rows), put into
  // Dst by CombineOp with their columns from (DstLeft, DstTop) on; those
  // pixels must lie inside Dst. CombineOp is already adjusted for an absent
  // callback.
  void Draw(TBitmap32* Dst, int32_t Top, int32_t Bottom, int32_t DstLeft, int32_t DstTop,
            TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack);

  // Whether the stretch weighs the rows last (KernelWeighsRowsLast). Only
  // then DrawBlue gives the blue bytes alone of what Draw gives for rows
  // Top..Bottom with dmOpaque, Out[(y - Top) * Stride + x - Left], weighing
  // the blue bytes of four columns at once (blue_bytes.h).
  bool WeighsRowsLast() const { return rowsLast_; }
  void DrawBlue(int32_t Top, int32_t Bottom, uint8_t* Out, ptrdiff_t Stride);

private:
  // The clusters of rows Top..Bottom.
  std::span<const TCluster> RowClusters(int32_t Top, int32_t Bottom);
  void DrawRowsFirst(std::span<const TCluster> Rows, TBitmap32* Dst, int32_t DstLeft,
                     int32_t DstTop, const TResampleOutput& Output);
  void DrawRowsLast(std::span<const TCluster> Rows, TBitmap32* Dst, int32_t DstLeft,
                    int32_t DstTop, const TResampleOutput& Output);

  // One way of weighing the rows last: the dense plan across, when there is
  // one, with its split (-1 for 32-bit sums), and the ring of its rows.
  struct TRowsLast {
    bool Prepared = false;
    int32_t Shift = -1;
    TDensePlan Plan;
    TKernelRing Ring;
  };
  // The plan of Lanes lanes, built at the first draw that needs it.
  void Prepare(TRowsLast& Way, int32_t Lanes);
  // Room for Count pixels on their way to the output.
  TColor32* RowBuffer(size_t Count);

  TBitmap32* src_;
  TRect srcRect_, dstRect_;
  int32_t left_, right_;
  TStretchFilter filter_;
  bool clamp_, rowsLast_;
  // A square stretch's rows weigh as its columns do.
  bool sameAxes_;
  TKernelColumns columns_;
  TMappingTable bandRows_;
  // Vertical enlargements: the pixels' way and the blue bytes' way.
  TRowsLast pixels_, blue_;
  // Rows weighed first (vertical reductions, or the height kept): across
  // over windows of sums where they are short enough, else tap by tap.
  bool rowsFirstPrepared_ = false;
  TDenseWindows sumWindows_;
  std::vector<int32_t> sums_;
  std::vector<TKernelTap> verticalTaps_;
  // Pixels on their way to the output (RowBuffer), on 64-byte lines.
  TBlock<TColor32> rowBuffer_;
  size_t rowBufferSize_ = 0;
  // The blue bytes' rows across.
  std::vector<TColor32> spread_;
  std::vector<int32_t> across_;
};
