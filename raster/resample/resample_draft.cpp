#include "raster/blend/mmx_reset.h"
#include "raster/resample/resample.h"
#include "raster/resample/resample_helpers.h"
#include "raster/resample/resample_output.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Block edges on one axis, absolute source positions: destination pixel n of
// the clipped span averages Edges[n] .. Edges[n + 1] - 1. The edges come from
// a 16.16 fixed-point step counted from DstLo, so a clipped span gets the
// edges of the whole one; the products are formed in 64 bits, so spans of
// 65,536 pixels and more do not wrap. Every block keeps at least one pixel
// and stays inside the source span: an edge is lowered to the span's last
// pixel (but for the span's end) and kept one above the edge before it,
// which depends only on that edge and the one before.
std::vector<int64_t> BlockEdges(int32_t DstLo, int32_t DstHi, int32_t ClipLo, int32_t ClipHi,
                                int32_t SrcLo, int32_t SrcHi) {
  const int64_t srcW = int64_t(SrcHi) - SrcLo;
  const int64_t dstW = int64_t(DstHi) - DstLo;
  const float scale = float(double(srcW) / double(dstW));
  const uint64_t step = uint64_t(double(scale) * 65536.0);
  const auto lowered = [&](int64_t N) {
    const int64_t edge = std::clamp<int64_t>(SrcLo + int64_t((uint64_t(N) * step) >> 16), SrcLo,
                                             SrcHi);
    return N < dstW ? std::min<int64_t>(edge, SrcHi - 1) : edge;
  };
  const int64_t first = int64_t(ClipLo) - DstLo;
  const int64_t count = int64_t(ClipHi) - ClipLo;
  std::vector<int64_t> edges(size_t(count + 1));
  for (int64_t k = 0; k <= count; ++k) {
    const int64_t n = first + k;
    edges[size_t(k)] = n > 0 ? std::max(lowered(n), lowered(n - 1) + 1) : lowered(n);
  }
  return edges;
}

// The edges from the first one, which the source's width bounds.
std::vector<int32_t> RelativeEdges(const std::vector<int64_t>& Edges) {
  std::vector<int32_t> relative(Edges.size());
  for (size_t k = 0; k < Edges.size(); ++k) relative[k] = int32_t(Edges[k] - Edges[0]);
  return relative;
}

// The width every block has, or 0 when they differ.
int32_t UniformWidth(const std::vector<int32_t>& Edges) {
  const int32_t width = Edges[1] - Edges[0];
  for (size_t k = 1; k + 1 < Edges.size(); ++k)
    if (Edges[k + 1] - Edges[k] != width) return 0;
  return width;
}

}  // namespace

void ResampleDraft(TBitmap32* Dst, TRect DstRect, TRect DstArea, TBitmap32* Src, TRect SrcRect,
                   TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack) {
  const int64_t srcW = int64_t(SrcRect.Right) - SrcRect.Left;
  const int64_t srcH = int64_t(SrcRect.Bottom) - SrcRect.Top;
  const int64_t dstW = int64_t(DstRect.Right) - DstRect.Left;
  const int64_t dstH = int64_t(DstRect.Bottom) - DstRect.Top;
  if (srcW < dstW || srcH < dstH) {
    if (srcW < 2 || srcH < 2)
      ResampleKernel(Dst, DstRect, DstArea, Src, SrcRect, CombineOp, CombineCallBack, sfLinear);
    else
      ResampleBilinear(Dst, DstRect, DstArea, Src, SrcRect, CombineOp, CombineCallBack);
    return;
  }

  TMMXStateReset reset;
  const std::vector<int64_t> xs = BlockEdges(DstRect.Left, DstRect.Right, DstArea.Left,
                                             DstArea.Right, SrcRect.Left, SrcRect.Right);
  const std::vector<int64_t> ys = BlockEdges(DstRect.Top, DstRect.Bottom, DstArea.Top,
                                             DstArea.Bottom, SrcRect.Top, SrcRect.Bottom);
  const TResampleOutput output(*Src, CombineOp, CombineCallBack);
  const TBlockAverage average = ResampleHelpers().BlockAverage;
  const TBlockRow blockRow = ResampleHelpers().BlockRow;
  const int32_t clipW = DstArea.Right - DstArea.Left;
  const ptrdiff_t stride = ptrdiff_t(Src->Width()) * ptrdiff_t(sizeof(TColor32));
  const std::vector<int32_t> edges = RelativeEdges(xs);
  std::vector<uint16_t> sums(4 * size_t(edges.back()));
  TBlockRowPlan plan{edges.data(), clipW, UniformWidth(edges), 0, stride, sums.data()};
  std::vector<TColor32> row(output.WritesDirectly() ? 0 : size_t(clipW));
  for (size_t m = 0; m + 1 < ys.size(); ++m) {
    const int32_t top = int32_t(ys[m]);
    const int32_t height = int32_t(ys[m + 1] - ys[m]);
    TColor32* dstRow = Dst->PixelAddress(DstArea.Left, DstArea.Top + int32_t(m));
    TColor32* out = output.WritesDirectly() ? dstRow : row.data();
    plan.Height = height;
    const int32_t done = blockRow(Src->PixelAddress(int32_t(xs[0]), top), plan, out);
    for (int32_t n = done; n < clipW; ++n) {
      const int32_t left = int32_t(xs[size_t(n)]);
      out[n] = average(int32_t(xs[size_t(n) + 1] - left), height, Src->PixelAddress(left, top),
                       stride);
    }
    if (!output.WritesDirectly()) output.Put(out, dstRow, clipW);
  }
}
