#include "raster/blend/blend.h"
#include "raster/resample/filter_kernel.h"
#include "raster/resample/kernel_pack.h"
#include "raster/resample/mapping_table.h"
#include "raster/resample/resample.h"
#include "raster/resample/resample_helpers.h"
#include "raster/transfer/stretch.h"
#include "raster/transfer/transfer.h"
#include "tests/raster/pixel_fixtures.h"
#include "tests/raster/routine_set_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {

constexpr TStretchFilter kKernelFilters[] = {sfLinear, sfCosine, sfSpline, sfLanczos,
                                             sfMitchell};

TEST(FilterKernel, WeightsAndRadii) {
  struct Case {
    TStretchFilter filter;
    float radius;
    std::vector<std::pair<float, float>> weights;  // x -> w(x)
  };
  const Case cases[] = {
      {sfNearest, 1, {{0, 1}, {0.5f, 1}, {-0.5f, 0}, {0.51f, 0}}},
      {sfDraft, 1, {{0, 1}, {-0.25f, 0.75f}, {0.25f, 0.75f}, {1, 0}, {-1, 0}}},
      {sfLinear, 1, {{0, 1}, {-0.25f, 0.75f}, {0.75f, 0.25f}, {1, 0}, {-1, 0}}},
      {sfCosine, 1, {{0, 1}, {0.5f, 0.5f}, {-0.5f, 0.5f}, {1, 0}}},
      {sfSpline, 2, {{0, 2.0f / 3}, {1, 1.0f / 6}, {-1.5f, 0.125f / 6}, {2, 0}}},
      {sfLanczos, 3, {{0, 1}, {0.5f, 0.6079271f}, {1.5f, -0.1350949f}, {3, 0}}},
      {sfMitchell, 2, {{0, 8.0f / 9}, {1, 1.0f / 18}, {-1.5f, -0.2083333f / 6}, {2, 0}}},
  };
  for (const Case& c : cases) {
    const TFilterKernel k = FilterKernel(c.filter);
    EXPECT_EQ(k.Radius, c.radius) << "filter " << int(c.filter);
    for (auto [x, w] : c.weights)
      EXPECT_NEAR(k.Weight(x), w, 2e-6) << "filter " << int(c.filter) << " at " << x;
  }
}

TEST(MappingTable, EveryClusterSumsTo256InsideTheSourceSpan) {
  const int32_t spans[] = {2, 3, 5, 7, 10, 33, 100, 256, 1000};
  for (TStretchFilter f : kKernelFilters)
    for (int32_t srcW : spans)
      for (int32_t dstW : spans) {
        const int32_t srcLo = 5, dstLo = -3;
        // A clip that leaves out a few destination pixels at each end.
        const int32_t clipLo = dstLo + dstW / 4, clipHi = dstLo + dstW - dstW / 5;
        const TMappingTable t =
            BuildMappingTable(dstLo, dstLo + dstW, clipLo, clipHi, srcLo, srcLo + srcW, f);
        ASSERT_EQ(t.size(), size_t(clipHi - clipLo));
        for (const TCluster& c : t) {
          ASSERT_FALSE(c.empty());
          int32_t sum = 0;
          for (const ClusterEntry& e : c) {
            sum += e.Weight;
            ASSERT_GE(e.SourceIndex, srcLo);
            ASSERT_LT(e.SourceIndex, srcLo + srcW);
          }
          ASSERT_EQ(sum, 256) << "filter " << int(f) << " " << srcW << " into " << dstW;
        }
      }
}

TEST(MappingTable, OnePixelAndEmptySpans) {
  for (TStretchFilter f : kKernelFilters) {
    const TMappingTable one = BuildMappingTable(0, 9, 2, 7, 7, 8, f);
    ASSERT_EQ(one.size(), 5u);
    for (const TCluster& c : one) {
      ASSERT_EQ(c.size(), 1u);
      EXPECT_EQ(c[0].SourceIndex, 7);
      EXPECT_EQ(c[0].Weight, 256);
    }
    EXPECT_TRUE(BuildMappingTable(0, 9, 0, 9, 4, 4, f).empty());
  }
}

// Halving with sfLinear: each destination pixel straddles two source
// pixels at distance 0.5 and two at 1.5, weighted 96, 96, 32, 32; at the
// edges the outer tap folds onto the first or last pixel.
TEST(MappingTable, HalvingWithLinearWeights) {
  const TMappingTable t = BuildMappingTable(0, 4, 0, 4, 0, 8, sfLinear);
  ASSERT_EQ(t.size(), 4u);
  const std::vector<std::pair<int32_t, int32_t>> second = {{1, 32}, {2, 96}, {3, 96}, {4, 32}};
  ASSERT_EQ(t[1].size(), second.size());
  for (size_t i = 0; i < second.size(); ++i) {
    EXPECT_EQ(t[1][i].SourceIndex, second[i].first);
    EXPECT_EQ(t[1][i].Weight, second[i].second);
  }
  EXPECT_EQ(t[0].front().SourceIndex, 0);
  EXPECT_EQ(t[3].back().SourceIndex, 7);
}

// Each cluster depends on its own destination pixel alone: built as a
// table of one, it equals its place in the whole table, whose many kernel
// arguments (hundreds of distinct ones at the odd scales) are looked up
// among the ones computed before them.
TEST(MappingTable, EachClusterIsTheSameInAClippedTable) {
  const std::pair<int32_t, int32_t> scales[] = {{256, 1024}, {97, 700}, {1000, 301}, {4096, 1024},
                                                {333, 334}};
  for (TStretchFilter f : kKernelFilters)
    for (auto [srcW, dstW] : scales) {
      const TMappingTable whole = BuildMappingTable(-3, dstW - 3, -3, dstW - 3, 5, 5 + srcW, f);
      for (int32_t i = 0; i < dstW; i += 7) {
        const TMappingTable one = BuildMappingTable(-3, dstW - 3, i - 3, i - 2, 5, 5 + srcW, f);
        ASSERT_EQ(one.size(), 1u);
        const TCluster& expected = whole[size_t(i)];
        ASSERT_EQ(one[0].size(), expected.size()) << "filter " << int(f) << ", " << srcW << " into "
                                                  << dstW << ", cluster " << i;
        for (size_t k = 0; k < expected.size(); ++k) {
          EXPECT_EQ(one[0][k].SourceIndex, expected[k].SourceIndex);
          ASSERT_EQ(one[0][k].Weight, expected[k].Weight)
              << "filter " << int(f) << ", " << srcW << " into " << dstW << ", cluster " << i;
        }
      }
    }
}

using Resamplers = RoutineSetTest;

using TResampler = std::function<void(TBitmap32*, TRect, TRect, TBitmap32*, TRect, TDrawMode,
                                      const TPixelCombineEvent&)>;

// The kernel resampler's pixel from the two weight tables' clusters of its
// column and row, as one double sum over the source pixels.
TColor32 DirectSum(TBitmap32& Src, const TCluster& Across, const TCluster& Down,
                   TStretchFilter Filter) {
  int32_t sums[4] = {0, 0, 0, 0};
  for (const ClusterEntry& v : Down)
    for (const ClusterEntry& h : Across)
      for (int c = 0; c < 4; ++c)
        sums[c] += v.Weight * h.Weight *
                   int32_t((*Src.PixelAddress(h.SourceIndex, v.SourceIndex) >> (8 * c)) & 0xFF);
  return PackKernelPixel(sums, Filter == sfLanczos || Filter == sfMitchell);
}

TResampler KernelWith(TStretchFilter F) {
  return [F](TBitmap32* D, TRect DR, TRect DA, TBitmap32* S, TRect SR, TDrawMode Op,
             const TPixelCombineEvent& Cb) { ResampleKernel(D, DR, DA, S, SR, Op, Cb, F); };
}

std::unique_ptr<TBitmap32> Draw(TBitmap32& Src, int32_t W, int32_t H, TStretchFilter F,
                                TDrawMode Op = dmOpaque, const TPixelCombineEvent& Cb = {}) {
  auto dst = RandomBitmap(W, H, 99);
  TransferStretched(dst.get(), dst->FullRect(), dst->FullRect(), &Src, Src.FullRect(), F, Op, Cb);
  return dst;
}

// The kernel weights of each axis add up to 256, whatever their signs.
TEST_P(Resamplers, KernelKeepsAConstantPictureExactly) {
  auto src = FilledBitmap(23, 17, 0x80402010);
  const std::pair<int32_t, int32_t> sizes[] = {{64, 40}, {7, 5}, {1, 1}, {64, 5}, {2, 300}};
  for (TStretchFilter f : kKernelFilters)
    for (auto [w, h] : sizes) {
      auto dst = RandomBitmap(w, h, 99);
      KernelWith(f)(dst.get(), dst->FullRect(), dst->FullRect(), src.get(), src->FullRect(),
                    dmOpaque, {});
      EXPECT_TRUE(SamePixels(*dst, *FilledBitmap(w, h, 0x80402010)))
          << "filter " << int(f) << " " << w << "x" << h;
    }
}

// A black-to-white step enlarged overshoots on both sides with the filters
// that have negative lobes; the channels clamp instead of wrapping.
TEST_P(Resamplers, LanczosAndMitchellClampOvershoot) {
  auto src = FilledBitmap(8, 1, 0xFF000000);
  for (int32_t x = 4; x < 8; ++x) *src->PixelAddress(x, 0) = 0xFFFFFFFF;
  for (TStretchFilter f : {sfLanczos, sfMitchell}) {
    auto dst = Draw(*src, 40, 3, f);
    for (int32_t x = 0; x < 40; ++x) {
      const TColor32 c = *dst->PixelAddress(x, 1);
      EXPECT_EQ(c >> 24, 0xFFu);
      if (x < 16) {
        EXPECT_LE(c & 0xFF, 15u) << "filter " << int(f) << " at " << x;
      } else if (x >= 24) {
        EXPECT_GE(c & 0xFF, 240u) << "filter " << int(f) << " at " << x;
      }
    }
    EXPECT_EQ(*dst->PixelAddress(0, 0), 0xFF000000u);
    EXPECT_EQ(*dst->PixelAddress(39, 0), 0xFFFFFFFFu);
  }
}

TEST_P(Resamplers, DraftAveragesTheBlocksRoundingDown) {
  auto src = std::make_unique<TBitmap32>();
  src->SetDimensions(4, 4);
  const uint8_t values[4][4] = {{0, 1, 10, 20}, {2, 4, 30, 41}, {100, 100, 255, 255},
                                {100, 103, 255, 254}};
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x)
      *src->PixelAddress(x, y) = 0xFF000000u | uint32_t(values[y][x]) << 8;
  auto dst = Draw(*src, 2, 2, sfDraft);
  EXPECT_EQ(*dst->PixelAddress(0, 0), 0xFF000100u);  // 7 / 4
  EXPECT_EQ(*dst->PixelAddress(1, 0), 0xFF001900u);  // 101 / 4
  EXPECT_EQ(*dst->PixelAddress(0, 1), 0xFF006400u);  // 403 / 4
  EXPECT_EQ(*dst->PixelAddress(1, 1), 0xFF00FE00u);  // 1019 / 4
  // Nine pixels do not divide 2^24: white averages to 254.
  auto white = FilledBitmap(6, 6, 0xFFFFFFFF);
  EXPECT_EQ(*Draw(*white, 2, 2, sfDraft)->PixelAddress(1, 1), 0xFEFEFEFEu);
}

// Blocks wider than 257 pixels overflow 16-bit sums, and block edges of
// spans from 65,536 pixels on overflow 32-bit products.
TEST_P(Resamplers, DraftHandlesWideBlocksAndLongSpans) {
  auto white = FilledBitmap(1024, 2, 0xFFFFFFFF);
  EXPECT_TRUE(SamePixels(*Draw(*white, 2, 1, sfDraft), *FilledBitmap(2, 1, 0xFFFFFFFF)));

  auto halves = FilledBitmap(131072, 1, 0xFF102030);
  for (int32_t x = 65536; x < 131072; ++x) *halves->PixelAddress(x, 0) = 0x80FFEEDD;
  auto dst = Draw(*halves, 2, 1, sfDraft);
  EXPECT_EQ(*dst->PixelAddress(0, 0), 0xFF102030u);
  EXPECT_EQ(*dst->PixelAddress(1, 0), 0x80FFEEDDu);
}

TEST_P(Resamplers, BlockAverageOfHugeBlocks) {
  // Stride 0 repeats one row, so a block of 2^25 pixels needs 16 KB. Beyond
  // 2^24 pixels the mean is divided out directly.
  std::vector<TColor32> row(4096, 0xFFFFFFFF);
  row[0] = 0x01020304;
  const TBlockAverage average = ResampleHelpers().BlockAverage;
  EXPECT_EQ(average(4096, 8192, row.data(), 0), 0xFFFFFFFFu - 0x01010101u);
  EXPECT_EQ(average(1024, 4, row.data() + 1, 0), 0xFFFFFFFFu);
}

TEST_P(Resamplers, BilinearKeepsCornersAndFoldsTheLastPair) {
  auto src = RandomBitmap(2, 2, 11);
  auto dst = Draw(*src, 4, 4, sfLinear);
  EXPECT_EQ(*dst->PixelAddress(0, 0), *src->PixelAddress(0, 0));
  EXPECT_EQ(*dst->PixelAddress(3, 0), *src->PixelAddress(1, 0));
  EXPECT_EQ(*dst->PixelAddress(0, 3), *src->PixelAddress(0, 1));
  EXPECT_EQ(*dst->PixelAddress(3, 3), *src->PixelAddress(1, 1));
}

// Up to half a pixel before a source rectangle that does not start at 0
// mixes with the pixel just outside it.
TEST_P(Resamplers, BilinearMixesThePixelBeforeTheSourceRectangle) {
  auto a = RandomBitmap(6, 6, 12);
  auto b = RandomBitmap(6, 6, 12);
  for (int32_t y = 0; y < 6; ++y) *b->PixelAddress(1, y) ^= 0x00FFFFFF;
  auto draw = [](TBitmap32& Src) {
    auto dst = FilledBitmap(8, 8, kSentinel);
    TransferStretched(dst.get(), dst->FullRect(), dst->FullRect(), &Src, RectOf(2, 2, 5, 5),
                      sfLinear, dmOpaque);
    return dst;
  };
  auto da = draw(*a), db = draw(*b);
  EXPECT_NE(*da->PixelAddress(0, 3), *db->PixelAddress(0, 3));
  EXPECT_EQ(*da->PixelAddress(4, 3), *db->PixelAddress(4, 3));
}

TEST_P(Resamplers, EachCaseGoesToItsResampler) {
  struct Case {
    TStretchFilter filter;
    int32_t srcW, srcH, dstW, dstH;
    TResampler expected;
  };
  const Case cases[] = {
      {sfLinear, 4, 4, 16, 16, ResampleBilinear},
      {sfLinear, 1, 4, 3, 16, KernelWith(sfLinear)},
      {sfLinear, 16, 16, 4, 4, KernelWith(sfLinear)},
      {sfLinear, 4, 4, 16, 3, KernelWith(sfLinear)},
      {sfDraft, 4, 8, 16, 4, ResampleBilinear},
      {sfDraft, 1, 8, 4, 4, KernelWith(sfLinear)},
      {sfDraft, 16, 16, 4, 4, ResampleDraft},
      {sfCosine, 4, 4, 16, 16, KernelWith(sfCosine)},
      {sfSpline, 4, 4, 16, 16, KernelWith(sfSpline)},
      {sfLanczos, 4, 4, 2, 16, KernelWith(sfLanczos)},
      {sfMitchell, 4, 4, 16, 16, KernelWith(sfMitchell)},
      {sfNearest, 4, 4, 16, 16, SampleNearest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "filter " << int(c.filter) << " " << c.srcW << "x"
                                    << c.srcH << " into " << c.dstW << "x" << c.dstH);
    auto src = RandomBitmap(c.srcW, c.srcH, 13);
    auto actual = Draw(*src, c.dstW, c.dstH, c.filter);
    auto expected = RandomBitmap(c.dstW, c.dstH, 99);
    c.expected(expected.get(), expected->FullRect(), expected->FullRect(), src.get(),
               src->FullRect(), dmOpaque, {});
    EXPECT_TRUE(SamePixels(*actual, *expected));
  }
  // The two linear resamplers differ, so the cases above tell them apart.
  auto src = RandomBitmap(4, 4, 13);
  auto kernel = RandomBitmap(16, 16, 99);
  KernelWith(sfLinear)(kernel.get(), kernel->FullRect(), kernel->FullRect(), src.get(),
                       src->FullRect(), dmOpaque, {});
  EXPECT_FALSE(SamePixels(*Draw(*src, 16, 16, sfLinear), *kernel));
}

// dmBlend always puts pixels through the master in-place routine of the
// source's combine mode, with MasterAlpha limited to 255; dmCustom passes
// it unchanged to the callback.
TEST_P(Resamplers, BlendAndCustomPutEachResultPixel) {
  for (TStretchFilter f : {sfDraft, sfLinear, sfLanczos})
    for (auto [w, h] : {std::pair{30, 20}, std::pair{5, 4}})
      for (TCombineMode mode : {cmBlend, cmMerge})
        for (uint32_t master : {255u, 90u, 1000u}) {
          SCOPED_TRACE(testing::Message() << "filter " << int(f) << " into " << w << "x" << h
                                          << " mode " << int(mode) << " master " << master);
          auto src = RandomBitmap(10, 8, 14);
          src->SetCombineMode(mode);
          src->SetMasterAlpha(master);
          auto opaque = Draw(*src, w, h, f);
          auto expected = RandomBitmap(w, h, 99);
          for (int32_t i = 0; i < w * h; ++i)
            MasterInPlaceRoutines[mode](opaque->PixelData()[i], expected->PixelData() + i,
                                        std::min(master, 255u));
          EXPECT_TRUE(SamePixels(*Draw(*src, w, h, f, dmBlend), *expected));

          std::vector<TColor32> seen;
          const TPixelCombineEvent record = [&](TColor32 F, TColor32& B, TColor32 M) {
            EXPECT_EQ(M, master);
            seen.push_back(F);
            B = 0;
          };
          auto custom = Draw(*src, w, h, f, dmCustom, record);
          EXPECT_EQ(seen, std::vector<TColor32>(opaque->PixelData(), opaque->PixelData() + w * h));
          EXPECT_TRUE(SamePixels(*custom, *FilledBitmap(w, h, 0)));
        }
}

TEST_P(Resamplers, CallbackExceptionLeavesTheResampler) {
  auto src = RandomBitmap(10, 10, 15);
  for (TStretchFilter f : {sfDraft, sfLinear, sfSpline}) {
    for (auto [w, h] : {std::pair{25, 25}, std::pair{4, 4}}) {
      int calls = 0;
      const TPixelCombineEvent failing = [&](TColor32, TColor32& B, TColor32) {
        if (++calls == 7) throw std::runtime_error("stop");
        B = 1;
      };
      auto dst = FilledBitmap(w, h, kSentinel);
      EXPECT_THROW(TransferStretched(dst.get(), dst->FullRect(), dst->FullRect(), src.get(),
                                     src->FullRect(), f, dmCustom, failing),
                   std::runtime_error);
      EXPECT_EQ(dst->PixelData()[5], 1u);
      EXPECT_EQ(dst->PixelData()[6], kSentinel);
    }
  }
}

// The kernel resampler against the plain double sum over both weight
// tables, whichever pass it runs first: enlarging and reducing, clipped, on
// random pixels, for every kernel filter.
TEST_P(Resamplers, KernelEqualsTheDirectSumOfBothTables) {
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    std::mt19937 rng(seed);
    const TStretchFilter filter = kKernelFilters[seed % 5];
    const int32_t srcW = 1 + int32_t(rng() % 30), srcH = 1 + int32_t(rng() % 30);
    const int32_t dstW = 1 + int32_t(rng() % 60), dstH = 1 + int32_t(rng() % 60);
    auto src = RandomBitmap(srcW + 2, srcH + 2, seed);
    auto dst = FilledBitmap(dstW, dstH, kSentinel);
    const TRect srcRect = RectOf(1, 1, srcW + 1, srcH + 1);
    const TRect dstRect = RectOf(-int32_t(rng() % 3), -int32_t(rng() % 3), dstW, dstH);
    const TRect area = RectOf(int32_t(rng() % 3), int32_t(rng() % 3), dstW, dstH);
    if (RectIsEmpty(area)) continue;
    ResampleKernel(dst.get(), dstRect, area, src.get(), srcRect, dmOpaque, {}, filter);
    const TMappingTable across = BuildMappingTable(dstRect.Left, dstRect.Right, area.Left,
                                                   area.Right, srcRect.Left, srcRect.Right, filter);
    const TMappingTable down = BuildMappingTable(dstRect.Top, dstRect.Bottom, area.Top, area.Bottom,
                                                 srcRect.Top, srcRect.Bottom, filter);
    for (int32_t y = area.Top; y < area.Bottom; ++y)
      for (int32_t x = area.Left; x < area.Right; ++x)
        ASSERT_EQ(*dst->PixelAddress(x, y),
                  DirectSum(*src, across[size_t(x - area.Left)], down[size_t(y - area.Top)], filter))
            << "seed " << seed << ", filter " << int(filter) << ", pixel " << x << ", " << y;
  }
}

// Vertical enlargements weigh down blocks of rows in strips of columns:
// destinations wide enough for several strips, clipped on every side, with
// heights that leave a block short, against the same double sum; dmCustom
// sees the same pixels in the same order. A square draw's axes share one
// table. Reductions down weigh across over windows up to a length, tap by
// tap beyond it.
TEST_P(Resamplers, WideKernelDrawsEqualTheDirectSum) {
  struct Case {
    int32_t srcW, srcH, dstW, dstH;
    TRect dstRect, area;
  };
  const Case cases[] = {
      {70, 9, 700, 23, RectOf(0, 0, 700, 23), RectOf(0, 0, 700, 23)},
      {300, 5, 610, 31, RectOf(-40, -3, 620, 30), RectOf(3, 2, 600, 29)},
      {600, 4, 520, 13, RectOf(-5, 0, 520, 13), RectOf(0, 1, 520, 12)},  // reduced across
      {5000, 3, 520, 9, RectOf(0, 0, 520, 9), RectOf(0, 0, 520, 9)},     // beyond dense windows
      {3, 2, 520, 7, RectOf(0, 0, 520, 7), RectOf(0, 0, 520, 7)},
      {30, 30, 264, 264, RectOf(-3, -3, 261, 261), RectOf(0, 0, 261, 261)},  // one table
      // Reduced down: across over windows of records, and tap by tap
      // beyond their longest.
      {2000, 30, 300, 7, RectOf(0, -2, 300, 7), RectOf(0, 0, 300, 7)},
      {2000, 30, 37, 7, RectOf(-3, 0, 40, 7), RectOf(0, 0, 37, 7)},
  };
  for (const Case& c : cases)
    for (TStretchFilter filter : kKernelFilters) {
      SCOPED_TRACE(testing::Message() << "filter " << int(filter) << ", " << c.srcW << "x"
                                      << c.srcH << " to " << c.dstW << "x" << c.dstH);
      auto src = RandomBitmap(c.srcW, c.srcH, uint32_t(c.dstW + filter));
      auto dst = FilledBitmap(c.dstW, c.dstH, kSentinel);
      ResampleKernel(dst.get(), c.dstRect, c.area, src.get(), src->FullRect(), dmOpaque, {},
                     filter);
      const TMappingTable across = BuildMappingTable(c.dstRect.Left, c.dstRect.Right, c.area.Left,
                                                     c.area.Right, 0, c.srcW, filter);
      const TMappingTable down = BuildMappingTable(c.dstRect.Top, c.dstRect.Bottom, c.area.Top,
                                                   c.area.Bottom, 0, c.srcH, filter);
      std::vector<TColor32> inOrder;
      for (int32_t y = 0; y < c.dstH; ++y)
        for (int32_t x = 0; x < c.dstW; ++x) {
          const bool inside = x >= c.area.Left && x < c.area.Right && y >= c.area.Top &&
                              y < c.area.Bottom;
          const TColor32 expected =
              inside ? DirectSum(*src, across[size_t(x - c.area.Left)],
                                 down[size_t(y - c.area.Top)], filter)
                     : kSentinel;
          ASSERT_EQ(*dst->PixelAddress(x, y), expected) << "pixel " << x << ", " << y;
          if (inside) inOrder.push_back(expected);
        }
      std::vector<TColor32> seen;
      const TPixelCombineEvent record = [&](TColor32 F, TColor32&, TColor32) { seen.push_back(F); };
      ResampleKernel(dst.get(), c.dstRect, c.area, src.get(), src->FullRect(), dmCustom, record,
                     filter);
      EXPECT_EQ(seen, inOrder);
    }
}

// Nearest sampling with dmOpaque within one bitmap gathers pixel by pixel in
// ascending order, rows top to bottom, so a pixel may show one written
// earlier by the same call. The scales here are exact powers of two, so the
// source column of destination column k is k * SrcW div DstW.
TEST_P(Resamplers, NearestWithinOneBitmapGathersInAscendingOrder) {
  struct Case {
    int32_t w, h;
    TRect srcRect, dstRect;
  };
  const Case cases[] = {
      {64, 1, RectOf(0, 0, 32, 1), RectOf(0, 0, 64, 1)},     // enlarging onto itself
      {64, 1, RectOf(0, 0, 64, 1), RectOf(8, 0, 40, 1)},     // halving to the right
      {64, 1, RectOf(16, 0, 48, 1), RectOf(0, 0, 64, 1)},    // enlarging to the left
      {48, 6, RectOf(0, 0, 24, 3), RectOf(4, 1, 52, 7)},     // both axes, clipped
  };
  for (const Case& c : cases) {
    auto b = PositionBitmap(c.w, c.h);
    auto expected = PositionBitmap(c.w, c.h);
    TransferStretched(b.get(), c.dstRect, b->FullRect(), b.get(), c.srcRect, sfNearest, dmOpaque);
    const int32_t srcW = c.srcRect.Right - c.srcRect.Left, dstW = c.dstRect.Right - c.dstRect.Left;
    const int32_t srcH = c.srcRect.Bottom - c.srcRect.Top, dstH = c.dstRect.Bottom - c.dstRect.Top;
    const int32_t right = std::min(c.dstRect.Right, c.w), bottom = std::min(c.dstRect.Bottom, c.h);
    int32_t lastRow = -1;
    for (int32_t y = c.dstRect.Top; y < bottom; ++y) {
      const int32_t srcY = c.srcRect.Top + (y - c.dstRect.Top) * srcH / dstH;
      for (int32_t x = c.dstRect.Left; x < right; ++x) {
        const int32_t srcX = c.srcRect.Left + (x - c.dstRect.Left) * srcW / dstW;
        *expected->PixelAddress(x, y) =
            srcY == lastRow ? *expected->PixelAddress(x, y - 1) : *expected->PixelAddress(srcX, srcY);
      }
      lastRow = srcY;
    }
    EXPECT_TRUE(SamePixels(*b, *expected)) << c.w << " x " << c.h << " from column " << c.srcRect.Left;
  }
}

// For 4 source pixels over 939,524,103 destination pixels, 4 / 939,524,103
// rounded once to single precision is one unit above the double quotient
// rounded again, which lies on a midpoint; the columns below are where the
// two scales pick different source pixels. Rows follow the same rule.
TEST_P(Resamplers, NearestScaleIsRoundedOnce) {
  constexpr int32_t kDstW = 939524103;
  const std::pair<int32_t, int32_t> shown[] = {{234881014, 1}, {469762028, 2}, {704643041, 3}};
  auto src = PositionBitmap(4, 4);
  for (auto [k, column] : shown) {
    auto dst = FilledBitmap(1, 1, kSentinel);
    TransferStretched(dst.get(), RectOf(-k, 0, kDstW - k, 1), dst->FullRect(), src.get(),
                      RectOf(0, 0, 4, 1), sfNearest, dmOpaque);
    EXPECT_EQ(dst->PixelData()[0], PositionPixel(column, 0)) << "column " << k;
    TransferStretched(dst.get(), RectOf(0, -k, 1, kDstW - k), dst->FullRect(), src.get(),
                      RectOf(0, 0, 1, 4), sfNearest, dmOpaque);
    EXPECT_EQ(dst->PixelData()[0], PositionPixel(0, column)) << "row " << k;
  }
}

// A stretch drawn a band of rows at a time, each band into a bitmap of its
// own, gives the rows of the whole draw, pixel for pixel: for every filter,
// enlarging, reducing and both at once, at ratios that are not whole, from
// a part of the source, into all or a part of the destination's columns,
// stored or blended over what the rows held, in bands of one row and more;
// and the blue bytes alone of the stored ones.
TEST_P(Resamplers, BandsOfAStretchAreTheRowsOfTheWholeDraw) {
  struct Case {
    int32_t srcW, srcH;
    TRect srcRect;
    int32_t dstW, dstH, left, right;
  };
  const Case cases[] = {
      {37, 23, RectOf(0, 0, 37, 23), 61, 50, 0, 61},
      {61, 50, RectOf(0, 0, 61, 50), 37, 23, 0, 37},
      {40, 13, RectOf(0, 0, 40, 13), 23, 40, 3, 20},
      {9, 7, RectOf(0, 0, 9, 7), 150, 120, 0, 150},
      {200, 150, RectOf(0, 0, 200, 150), 30, 29, 4, 27},
      {50, 40, RectOf(3, 2, 47, 37), 70, 31, 5, 66},
  };
  const TStretchFilter filters[] = {sfNearest, sfDraft,   sfLinear,  sfCosine,
                                    sfSpline,  sfLanczos, sfMitchell};
  for (const Case& c : cases)
    for (TStretchFilter f : filters)
      for (TDrawMode mode : {dmOpaque, dmBlend}) {
        SCOPED_TRACE(testing::Message() << "filter " << int(f) << ", mode " << int(mode) << ", "
                                        << c.srcW << "x" << c.srcH << " into " << c.dstW << "x"
                                        << c.dstH);
        auto src = RandomBitmap(c.srcW, c.srcH, 5);
        src->SetMasterAlpha(200);
        auto whole = RandomBitmap(c.dstW, c.dstH, 6);
        const auto background = RandomBitmap(c.dstW, c.dstH, 6);
        TransferStretched(whole.get(), whole->FullRect(), RectOf(c.left, 0, c.right, c.dstH),
                          src.get(), c.srcRect, f, mode);
        TStretchBands bands(src.get(), c.srcRect, whole->FullRect(), c.left, c.right, f);
        const int32_t width = c.right - c.left;
        for (int32_t height : {1, 7, 16}) {
          TBitmap32 band;
          band.SetDimensions(c.dstW, height);
          std::vector<uint8_t> blue(size_t(width + 3) * size_t(height), 0xA5);
          for (int32_t top = 0; top < c.dstH; top += height) {
            const int32_t bottom = std::min(top + height, c.dstH);
            std::copy_n(background->RowAddress(top), size_t(c.dstW) * size_t(bottom - top),
                        band.PixelData());
            bands.Draw(&band, top, bottom, 0, mode);
            // The blue bytes alone, three bytes apart from row to row.
            if (mode == dmOpaque) bands.DrawBlue(top, bottom, blue.data(), width + 3);
            for (int32_t y = top; y < bottom; ++y) {
              for (int32_t x = 0; x < c.dstW; ++x)
                ASSERT_EQ(*band.PixelAddress(x, y - top), *whole->PixelAddress(x, y))
                    << "bands of " << height << ", pixel " << x << ", " << y;
              if (mode != dmOpaque) continue;
              const uint8_t* row = blue.data() + size_t(y - top) * size_t(width + 3);
              for (int32_t x = 0; x < width; ++x)
                ASSERT_EQ(row[x], *whole->PixelAddress(c.left + x, y) & 0xFF)
                    << "blue bytes in bands of " << height << ", pixel " << c.left + x << ", " << y;
              ASSERT_EQ(row[width], 0xA5) << "nothing written past a row";
            }
          }
        }
      }
}

// A band must lie inside the stretch's rows and the bitmap it goes to.
TEST_P(Resamplers, BandsOutsideTheStretchOrTheBitmapRaise) {
  auto src = RandomBitmap(8, 8, 3);
  auto dst = FilledBitmap(20, 4, kSentinel);
  TStretchBands bands(src.get(), src->FullRect(), RectOf(0, 0, 20, 20), 0, 20, sfLinear);
  EXPECT_THROW(bands.Draw(dst.get(), 18, 22, 0, dmOpaque), ETransformError);
  EXPECT_THROW(bands.Draw(dst.get(), -1, 3, 0, dmOpaque), ETransformError);
  EXPECT_THROW(bands.Draw(dst.get(), 10, 15, 0, dmOpaque), ETransformError);
  EXPECT_THROW(bands.Draw(dst.get(), 10, 12, 3, dmOpaque), ETransformError);
  EXPECT_THROW(bands.Draw(nullptr, 10, 12, 0, dmOpaque), ETransformError);
  EXPECT_TRUE(SamePixels(*dst, *FilledBitmap(20, 4, kSentinel)));
  bands.Draw(dst.get(), 10, 10, 0, dmOpaque);
  EXPECT_TRUE(SamePixels(*dst, *FilledBitmap(20, 4, kSentinel)));
  EXPECT_THROW(TStretchBands(src.get(), RectOf(0, 0, 9, 8), RectOf(0, 0, 20, 20), 0, 20, sfLinear),
               ETransformError);
  EXPECT_THROW(TStretchBands(src.get(), src->FullRect(), RectOf(0, 0, 20, 20), 5, 21, sfLinear),
               ETransformError);
  EXPECT_THROW(TStretchBands(src.get(), src->FullRect(), RectOf(0, 0, 20, 20), 5, 5, sfLinear),
               ETransformError);
  auto narrow = FilledBitmap(10, 4, kSentinel);
  EXPECT_THROW(bands.Draw(narrow.get(), 0, 4, 0, dmOpaque), ETransformError);
}

INSTANTIATE_FOR_ALL_LEVELS(Resamplers);

}  // namespace
