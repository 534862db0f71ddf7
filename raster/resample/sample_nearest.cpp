#include "raster/blend/blend.h"
#include "raster/blend/mmx_reset.h"
#include "raster/resample/resample.h"
#include "raster/resample/resample_helpers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// P / Q rounded once to single precision, for 0 < P, Q < 2^33. The double
// quotient can land on the midpoint between two floats, or round onto it,
// where converting it to float would round a second time; the exact
// products in long double (a float has 24 significant bits, so each product
// needs at most 57) decide between the float and its neighbours, ties to
// even (pinned by Resamplers.NearestScaleIsRoundedOnce).
float SingleQuotient(int64_t P, int64_t Q) {
  const float guess = float(double(P) / double(Q));
  float best = guess;
  long double bestError = std::fabs((long double)guess * Q - P);
  for (const float c : {std::nextafter(guess, 0.0f), std::nextafter(guess, 2.0f * guess)}) {
    const long double error = std::fabs((long double)c * Q - P);
    const bool even = (std::bit_cast<uint32_t>(c) & 1) == 0;
    if (error < bestError || (error == bestError && even)) {
      best = c;
      bestError = error;
    }
  }
  return best;
}

// The source position of each destination pixel of the clipped span on one
// axis, relative to the whole destination rectangle. The scale is rounded to
// single precision and the products are formed in double, so 10 columns into
// 6 show column 4, not 5, at destination column 3 (pinned by the
// NearestMapping tests). A one-pixel destination shows the middle pixel.
class TNearestAxis {
public:
  TNearestAxis(int32_t DstLo, int32_t DstHi, int32_t SrcLo, int32_t SrcHi)
      : dstLo_(DstLo), srcLo_(SrcLo), srcHi_(SrcHi) {
    const int64_t srcW = int64_t(SrcHi) - SrcLo;
    const int64_t dstW = int64_t(DstHi) - DstLo;
    single_ = dstW == 1;
    scale_ = SingleQuotient(srcW, dstW);
  }

  // The positions of destination pixels From .. To - 1, in one loop.
  std::vector<int32_t> Positions(int32_t From, int32_t To) const {
    std::vector<int32_t> positions(size_t(int64_t(To) - From));
    if (single_) {
      std::fill(positions.begin(), positions.end(), int32_t((int64_t(srcLo_) + srcHi_ - 1) / 2));
      return positions;
    }
    // Whole numbers below 2^53 are exact in double, so first + i is the
    // pixel's offset from the rectangle exactly; and truncating the
    // position limited to the last pixel equals limiting the truncated one.
    // So the loop can run in vectors.
    const double scale = double(scale_), srcLo = double(srcLo_);
    const double first = double(int64_t(From) - dstLo_);
    const double last = double(int64_t(srcHi_) - 1);
    const int32_t count = int32_t(positions.size());
    int32_t* p = positions.data();
    for (int32_t i = 0; i < count; ++i) {
      const double pos = (first + double(i)) * scale + srcLo;
      // The limit never acts below 2^24 destination pixels; beyond, the
      // single-precision scale could step past the last source pixel.
      p[i] = int32_t(std::min(pos, last));
    }
    return positions;
  }

private:
  int32_t dstLo_, srcLo_, srcHi_;
  bool single_;
  float scale_;
};

// The row gather's plan, with the uniform step of nearest_gather.h where
// the columns have one.
class TNearestGather {
public:
  TNearestGather(const std::vector<int32_t>& Columns, int32_t RowLength)
      : plan_{Columns.data(), int32_t(Columns.size()), UniformStep(Columns), RowLength} {}
  TNearestGather(const TNearestGather&) = delete;
  TNearestGather& operator=(const TNearestGather&) = delete;

  void Row(const TColor32* Row, TColor32* Out) const { gather_(Row, plan_, Out); }

private:
  // The columns fall into groups of four with the first group's offsets
  // from their first column, each group starting Step after the one before
  // (nearest_gather.h). 0 when not.
  static int32_t UniformStep(const std::vector<int32_t>& Columns) {
    const size_t groups = Columns.size() / 4;
    if (groups < 2) return 0;
    const int32_t* first = Columns.data();
    const int32_t step = first[4] - first[0];
    if (step <= 0) return 0;
    for (size_t g = 0; g < groups; ++g) {
      const int32_t* c = first + 4 * g;
      if (c[0] - first[0] != int64_t(step) * int64_t(g)) return 0;
      for (int32_t k = 1; k < 4; ++k)
        if (c[k] - c[0] != first[k] - first[0]) return 0;
    }
    return step;
  }

  TGatherPlan plan_;
  TGatherRow gather_ = ResampleHelpers().GatherRow;
};

}  // namespace

void SampleNearest(TBitmap32* Dst, TRect DstRect, TRect DstArea, TBitmap32* Src, TRect SrcRect,
                   TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack) {
  TMMXStateReset reset;
  const int32_t clipW = DstArea.Right - DstArea.Left;
  const std::vector<int32_t> columns =
      TNearestAxis(DstRect.Left, DstRect.Right, SrcRect.Left, SrcRect.Right)
          .Positions(DstArea.Left, DstArea.Right);
  const std::vector<int32_t> rows =
      TNearestAxis(DstRect.Top, DstRect.Bottom, SrcRect.Top, SrcRect.Bottom)
          .Positions(DstArea.Top, DstArea.Bottom);

  const TNearestGather gather(columns, Src->Width());
  const ptrdiff_t dstStride = Dst->Width();
  TColor32* d = Dst->PixelAddress(DstArea.Left, DstArea.Top);
  int32_t lastRow = -1;

  if (CombineOp == dmOpaque) {
    // Strong reductions stream their source rows from memory, which the
    // processor's own prefetching follows; fetching lines by hand as well
    // only slows them down.
    for (int32_t y = DstArea.Top; y < DstArea.Bottom; ++y, d += dstStride) {
      const int32_t srcY = rows[size_t(y - DstArea.Top)];
      if (srcY == lastRow) {
        std::memcpy(d, d - dstStride, size_t(clipW) * sizeof(TColor32));
        continue;
      }
      if (Src == Dst) {
        // The row may be the one being written: pixel by pixel, ascending,
        // so each reads what the earlier ones left.
        const TColor32* row = Src->RowAddress(srcY);
        for (int32_t i = 0; i < clipW; ++i) d[i] = row[columns[size_t(i)]];
      } else {
        gather.Row(Src->RowAddress(srcY), d);
      }
      lastRow = srcY;
    }
    return;
  }

  TArrayOfColor32 buffer(static_cast<size_t>(clipW));
  const uint32_t master = Src->MasterAlpha();
  const TBlendRow row = RowRoutines.Rows[Src->CombineMode()];
  const TBlendRowMaster rowMaster = RowRoutines.Masters[Src->CombineMode()];
  for (int32_t y = DstArea.Top; y < DstArea.Bottom; ++y, d += dstStride) {
    ClearMMXState();
    const int32_t srcY = rows[size_t(y - DstArea.Top)];
    if (srcY != lastRow) {
      gather.Row(Src->RowAddress(srcY), buffer.data());
      lastRow = srcY;
    }
    if (CombineOp == dmBlend) {
      if (master < 255)
        rowMaster(buffer.data(), d, clipW, master);
      else
        row(buffer.data(), d, clipW);
    } else {
      for (int32_t i = 0; i < clipW; ++i) CombineCallBack(buffer[size_t(i)], d[i], master);
    }
  }
}
