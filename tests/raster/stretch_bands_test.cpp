// A stretch drawn a band of rows at a time by one TStretchBands, which
// keeps what it weighed from one band to the next: whatever the order of
// the bands, each gives exactly the rows of the whole draw.
#include "raster/transfer/stretch.h"
#include "tests/raster/pixel_fixtures.h"
#include "tests/raster/routine_set_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using StretchBands = RoutineSetTest;

constexpr TStretchFilter kKernelFilters[] = {sfLinear, sfCosine, sfSpline, sfLanczos,
                                             sfMitchell};

// The tops of bands of Rows rows over Height rows: down, back up, then
// jumping about.
std::vector<int32_t> BandOrder(int32_t Height, int32_t Rows) {
  std::vector<int32_t> down;
  for (int32_t top = 0; top < Height; top += Rows) down.push_back(top);
  std::vector<int32_t> order = down;
  order.insert(order.end(), down.rbegin(), down.rend());
  std::vector<int32_t> jumping = down;
  std::shuffle(jumping.begin(), jumping.end(), std::mt19937(7));
  order.insert(order.end(), jumping.begin(), jumping.end());
  return order;
}

// Bands in any order, their pixels stored or blended and their blue bytes
// alone taken in turn from one object, whose rows of sums held from band
// to band must never stand in for other rows. Vertical enlargements,
// where the rows are weighed last: across with 16-bit pairs, four
// columns' blue bytes at once; eightfold reductions across, where the blue
// bytes take 32-bit sums (their four columns reach too far) and the
// pixels with sfLanczos too; a square stretch whose rows outside its
// columns get clusters of their own; and reductions, where nothing is held.
TEST_P(StretchBands, BandsInAnyOrderAreTheRowsOfTheWholeDraw) {
  struct Case {
    int32_t srcW, srcH, dstW, dstH, left, right;
  };
  const Case cases[] = {
      {40, 30, 150, 130, 0, 150},
      {300, 20, 37, 90, 2, 35},
      {24, 24, 200, 200, 30, 170},
      {90, 70, 61, 40, 5, 61},
  };
  constexpr int32_t kRows = 9;
  for (const Case& c : cases)
    for (TStretchFilter f : kKernelFilters) {
      SCOPED_TRACE(testing::Message() << "filter " << int(f) << ", " << c.srcW << "x" << c.srcH
                                      << " into " << c.dstW << "x" << c.dstH);
      auto src = RandomBitmap(c.srcW, c.srcH, 11);
      src->SetMasterAlpha(140);
      const auto background = RandomBitmap(c.dstW, c.dstH, 12);
      const TRect clip = RectOf(c.left, 0, c.right, c.dstH);
      auto stored = FilledBitmap(c.dstW, c.dstH, kSentinel);
      auto blended = RandomBitmap(c.dstW, c.dstH, 12);
      TransferStretched(stored.get(), stored->FullRect(), clip, src.get(), src->FullRect(), f,
                        dmOpaque);
      TransferStretched(blended.get(), blended->FullRect(), clip, src.get(), src->FullRect(), f,
                        dmBlend);

      TStretchBands bands(src.get(), src->FullRect(), stored->FullRect(), c.left, c.right, f);
      const int32_t width = c.right - c.left;
      TBitmap32 band;
      band.SetDimensions(c.dstW, kRows);
      std::vector<uint8_t> blue(size_t(width) * kRows);
      const std::vector<int32_t> order = BandOrder(c.dstH, kRows);
      for (size_t n = 0; n < order.size(); ++n) {
        const int32_t top = order[n], bottom = std::min(top + kRows, c.dstH);
        const bool blend = n % 3 == 1, withBlue = n % 2 == 0;
        const TBitmap32& whole = blend ? *blended : *stored;
        std::copy_n(background->RowAddress(top), size_t(c.dstW) * size_t(bottom - top),
                    band.PixelData());
        bands.Draw(&band, top, bottom, 0, blend ? dmBlend : dmOpaque);
        if (withBlue) bands.DrawBlue(top, bottom, blue.data(), width);
        for (int32_t y = top; y < bottom; ++y)
          for (int32_t x = c.left; x < c.right; ++x) {
            ASSERT_EQ(*band.PixelAddress(x, y - top), *whole.PixelAddress(x, y))
                << "band " << n << " from row " << top << ", pixel " << x << ", " << y;
            if (!withBlue) continue;
            ASSERT_EQ(blue[size_t(y - top) * size_t(width) + size_t(x - c.left)],
                      *stored->PixelAddress(x, y) & 0xFF)
                << "blue bytes of band " << n << " from row " << top << ", pixel " << x << ", "
                << y;
          }
      }
    }
}

INSTANTIATE_FOR_ALL_LEVELS(StretchBands);

}  // namespace
