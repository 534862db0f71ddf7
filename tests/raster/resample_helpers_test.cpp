// The resampling helpers of every level above the plain one against the
// plain ones (or, for the MMX interpolation, against its arithmetic), bit
// for bit over seeded random runs. A failure prints the seed and the first
// differing pixel.
#include "raster/cpu/cpu_testing.h"
#include "raster/resample/resample_helpers.h"
#include "raster/resample/resample_sets.h"
#include "raster/transfer/stretch.h"
#include "tests/raster/pixel_fixtures.h"
#include "tests/raster/routine_set_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

std::string Hex(uint32_t V) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", V);
  return text;
}

// The helpers of one level, taken from its set without installing it.
class SimdHelpers : public testing::TestWithParam<TCpuLevel> {
protected:
  void SetUp() override {
    if (GetParam() > AllowedCpuLevel())
      GTEST_SKIP() << CpuLevelName(GetParam()) << " is not available in this build or processor";
    simd_ = ResampleHelperSet(GetParam());
    plain_ = ResampleHelperSet(TCpuLevel::Plain);
  }

  TResampleHelpers simd_{}, plain_{};
};

TEST_P(SimdHelpers, KernelPassesMatchThePlainPasses) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    std::mt19937 rng(seed);
    const int32_t rows = 1 + int32_t(rng() % 9);
    const int32_t count = int32_t(rng() % 41);
    const int32_t width = count + 5;
    std::vector<TColor32> pixels(size_t(rows) * width);
    for (TColor32& p : pixels) p = rng();
    const int32_t skew = int32_t(rng() % 5);  // unaligned starts
    std::vector<TKernelTap> taps;
    for (int32_t t = 0, n = 1 + int32_t(rng() % 7); t < n; ++t)
      taps.push_back({ptrdiff_t(rng() % rows) * width, int32_t(rng() % 700) - 200});

    std::vector<int32_t> sumsPlain(size_t(count) * 4 + 8, -1), sumsSimd = sumsPlain;
    plain_.VerticalPass(pixels.data() + skew, taps.data(), int32_t(taps.size()), count,
                        sumsPlain.data());
    simd_.VerticalPass(pixels.data() + skew, taps.data(), int32_t(taps.size()), count,
                       sumsSimd.data());
    for (size_t i = 0; i < sumsPlain.size(); ++i)
      ASSERT_EQ(sumsPlain[i], sumsSimd[i]) << "seed " << seed << ", vertical sum " << i;

    if (count == 0) continue;
    std::vector<TKernelTap> hTaps;
    std::vector<int32_t> starts = {0};
    const int32_t outputs = 1 + int32_t(rng() % 20);
    for (int32_t i = 0; i < outputs; ++i) {
      for (int32_t t = 0, n = 1 + int32_t(rng() % 6); t < n; ++t)
        hTaps.push_back({ptrdiff_t(rng() % count), int32_t(rng() % 500) - 150});
      starts.push_back(int32_t(hTaps.size()));
    }
    for (bool clamp : {false, true}) {
      std::vector<TColor32> outPlain(size_t(outputs) + 1, 0xDEADBEEF), outSimd = outPlain;
      plain_.HorizontalPass(sumsPlain.data(), hTaps.data(), starts.data(), outputs, clamp,
                            outPlain.data());
      simd_.HorizontalPass(sumsPlain.data(), hTaps.data(), starts.data(), outputs, clamp,
                           outSimd.data());
      for (size_t i = 0; i < outPlain.size(); ++i)
        ASSERT_EQ(outPlain[i], outSimd[i]) << "seed " << seed << ", clamp " << clamp
                                           << ", pixel " << i << ": " << Hex(outPlain[i])
                                           << " vs " << Hex(outSimd[i]);
    }
  }
}

// The 16-bit passes of vertical enlargements: dense rows of 1 to 20 taps,
// so that windows of one load, of two and of more occur, with columns in
// any order near the row's end, every split, and rows of split sums with
// both halves anywhere in their range; clamped and masked packing.
TEST_P(SimdHelpers, SixteenBitKernelPassesMatchThePlainPasses) {
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    std::mt19937 rng(seed);
    const int32_t count = int32_t(rng() % 45);
    const int32_t taps = 1 + int32_t(rng() % 20);
    const int32_t rowLength = taps + int32_t(rng() % 30);
    const int32_t skew = int32_t(rng() % 5);
    std::vector<TColor32> pixels(size_t(skew + rowLength));
    for (TColor32& p : pixels) p = rng();
    const int32_t groups = (count + 3) / 4, pairs = DensePairCount(taps);
    std::vector<int32_t> bases(size_t(groups) * 4);
    for (int32_t& b : bases) b = int32_t(rng() % uint32_t(rowLength - taps + 1));
    // Any weights, and none on the taps that pad a window to pairs of pairs;
    // on odd seeds each channel has weights of its own, as four columns'
    // blue bytes take them.
    std::vector<uint32_t> weightPairs(size_t(groups) * size_t(pairs) * 16);
    for (size_t i = 0; i < weightPairs.size(); i += 4) {
      const int32_t tap = 2 * int32_t(i / 16 % size_t(pairs));
      for (size_t k = 0; k < 4; ++k) {
        if (k > 0 && seed % 2 == 0) {
          weightPairs[i + k] = weightPairs[i];
          continue;
        }
        const uint32_t low = tap < taps ? rng() & 0xFFFF : 0;
        const uint32_t high = tap + 1 < taps ? rng() << 16 : 0;
        weightPairs[i + k] = low | high;
      }
    }
    const TKernelDenseColumns plan{count,        taps, rowLength, bases.data(), weightPairs.data(),
                                   int32_t(rng() % 16)};
    std::vector<int32_t> sumsPlain(size_t(count) * 4 + 8, -1), sumsSimd = sumsPlain;
    plain_.DenseRowSums(pixels.data() + skew, plan, sumsPlain.data());
    simd_.DenseRowSums(pixels.data() + skew, plan, sumsSimd.data());
    for (size_t i = 0; i < sumsPlain.size(); ++i)
      ASSERT_EQ(sumsPlain[i], sumsSimd[i]) << "seed " << seed << ", row sum " << i;

    // Down over rows of any split sums, with weight pairs kept off
    // (-32768, -32768), the one product pair whose sum does not fit.
    const int32_t rows = 1 + int32_t(rng() % 9);
    std::vector<std::vector<int32_t>> records(static_cast<size_t>(rows));
    for (auto& r : records) {
      r.resize(size_t(count) * 4);
      for (int32_t& v : r) v = int32_t(rng() % 0x10000 | (rng() % 0x800 - 0x400) << 16);
    }
    std::vector<const int32_t*> tapRows;
    std::vector<uint32_t> down;
    for (int32_t t = 0, n = 1 + int32_t(rng() % 8); t < n; ++t) {
      tapRows.push_back(records[rng() % uint32_t(rows)].data());
      down.push_back(SplitWeightPair(int32_t(rng() % 700) - 200, int32_t(rng() % 6)));
    }
    for (bool clamp : {false, true}) {
      std::vector<TColor32> outPlain(size_t(count) + 1, 0xDEADBEEF), outSimd = outPlain;
      plain_.SplitColumnPack(tapRows.data(), down.data(), int32_t(down.size()), count, clamp,
                             outPlain.data());
      simd_.SplitColumnPack(tapRows.data(), down.data(), int32_t(down.size()), count, clamp,
                            outSimd.data());
      for (size_t i = 0; i < outPlain.size(); ++i)
        ASSERT_EQ(outPlain[i], outSimd[i]) << "seed " << seed << ", clamp " << clamp
                                           << ", pixel " << i << ": " << Hex(outPlain[i])
                                           << " vs " << Hex(outSimd[i]);
    }
  }
}

// The horizontal pass of reductions over windows of 1 to 40 records, in
// any order and overlapping, over sums of either sign, clamped and masked,
// for every count up to a few groups of four.
TEST_P(SimdHelpers, DenseHorizontalPassMatchesThePlainOne) {
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    std::mt19937 rng(seed);
    const int32_t count = int32_t(rng() % 23);
    const int32_t taps = 1 + int32_t(rng() % 40);
    const int32_t stride = DenseTapStride(taps);
    const int32_t records = taps + int32_t(rng() % 30);
    std::vector<int32_t> sums(size_t(records + stride - taps) * 4);
    // Sums whose weighed totals fit 32 bits: 40 x 450 x 98,304 < 2^31.
    for (int32_t& v : sums) v = int32_t(rng() % 0x20000) - 0x8000;
    std::vector<int32_t> bases(static_cast<size_t>(count));
    std::vector<int32_t> weights(size_t(count) * size_t(stride), 0);
    for (int32_t i = 0; i < count; ++i) {
      bases[size_t(i)] = int32_t(rng() % uint32_t(records - taps + 1));
      for (int32_t t = 0; t < taps; ++t)
        weights[size_t(i) * size_t(stride) + size_t(t)] = int32_t(rng() % 600) - 150;
    }
    const TKernelDenseTaps plan{count, taps, bases.data(), weights.data()};
    for (bool clamp : {false, true}) {
      std::vector<TColor32> outPlain(size_t(count) + 1, 0xDEADBEEF), outSimd = outPlain;
      plain_.DenseHorizontalPass(sums.data(), plan, clamp, outPlain.data());
      simd_.DenseHorizontalPass(sums.data(), plan, clamp, outSimd.data());
      for (size_t i = 0; i < outPlain.size(); ++i)
        ASSERT_EQ(outPlain[i], outSimd[i]) << "seed " << seed << ", clamp " << clamp
                                           << ", pixel " << i << ": " << Hex(outPlain[i])
                                           << " vs " << Hex(outSimd[i]);
    }
  }
}

// Also the variant that prefetches, which only a processor with 3DNow! gets.
TEST_P(SimdHelpers, BlockAverageMatchesThePlainOne) {
#if QUORVANE_VECTOR_SET
  const TBlockAverage prefetching = MMXBlockAverage(true);
#else
  const TBlockAverage prefetching = simd_.BlockAverage;
#endif
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    std::mt19937 rng(seed);
    const int32_t w = seed <= 40 ? int32_t(seed) : 1 + int32_t(rng() % (seed % 7 == 0 ? 700 : 40));
    const int32_t h = 1 + int32_t(rng() % 6);
    const int32_t skew = int32_t(rng() % 4);
    const int32_t stride = w + skew + int32_t(rng() % 3);
    std::vector<TColor32> pixels(size_t(stride) * h + 4);
    const bool bright = rng() % 2;
    for (TColor32& p : pixels) p = bright ? (rng() | 0xF0F0F0F0u) : rng();
    const TColor32* start = pixels.data() + skew;
    const ptrdiff_t bytes = ptrdiff_t(stride) * 4;
    const TColor32 expected = plain_.BlockAverage(w, h, start, bytes);
    ASSERT_EQ(simd_.BlockAverage(w, h, start, bytes), expected)
        << "seed " << seed << ", " << w << "x" << h << ": " << Hex(expected);
    ASSERT_EQ(prefetching(w, h, start, bytes), expected) << "seed " << seed;
  }
}

// A row of draft blocks: the blocks a level's BlockRow does, from the
// first, get the plain BlockAverage's means, and the others stay untouched
// for BlockAverage. Rows of alike blocks (four wide among them, which have
// a loop of their own) and of blocks whose widths differ, with heights
// around the largest block whose sums fit 16 bits (257 pixels) and beyond;
// white pixels bring the channel sums to their largest.
TEST_P(SimdHelpers, BlockRowGivesThePlainAverages) {
  constexpr TColor32 kUntouched = 0xDEADBEEF;
  for (uint32_t seed = 1; seed <= 800; ++seed) {
    std::mt19937 rng(seed);
    const int32_t count = int32_t(rng() % 40);
    const int32_t widths[] = {4, 4, 2, 8, 1 + int32_t(rng() % 9), 0};
    const int32_t width = widths[seed % 6];  // 0: widths that differ
    std::vector<int32_t> edges = {0};
    for (int32_t n = 0; n < count; ++n)
      edges.push_back(edges.back() + (width > 0 ? width : 1 + int32_t(rng() % 6)));
    int32_t widest = 1;
    for (int32_t n = 0; n < count; ++n) widest = std::max(widest, edges[n + 1] - edges[n]);
    const int32_t height =
        seed % 3 == 0 ? std::max(1, 257 / widest - 3 + int32_t(rng() % 7)) : 1 + int32_t(rng() % 9);
    const int32_t skew = int32_t(rng() % 4);
    const int32_t stride = edges.back() + skew + int32_t(rng() % 5);
    std::vector<TColor32> pixels(size_t(stride) * size_t(height) + 4);
    const uint32_t kind = rng() % 3;
    for (TColor32& p : pixels) p = kind == 0 ? 0xFFFFFFFFu : kind == 1 ? (rng() | 0xF0F0F0F0u) : rng();
    const TColor32* start = pixels.data() + skew;
    const ptrdiff_t bytes = ptrdiff_t(stride) * 4;
    std::vector<uint16_t> sums(4 * size_t(edges.back()));
    const TBlockRowPlan plan{edges.data(), count, width, height, bytes, sums.data()};
    std::vector<TColor32> out(size_t(count) + 1, kUntouched), plainOut = out;
    ASSERT_EQ(plain_.BlockRow(start, plan, plainOut.data()), count);
    const int32_t done = simd_.BlockRow(start, plan, out.data());
    ASSERT_GE(done, 0);
    ASSERT_LE(done, count);
    for (int32_t n = 0; n <= count; ++n) {
      const TColor32 expected =
          n < count ? plain_.BlockAverage(edges[n + 1] - edges[n], height, start + edges[n], bytes)
                    : kUntouched;
      ASSERT_EQ(plainOut[size_t(n)], expected) << "seed " << seed << ", block " << n;
      ASSERT_EQ(out[size_t(n)], n < done ? expected : kUntouched)
          << "seed " << seed << ", width " << width << ", height " << height << ", block " << n
          << " of " << done << ": " << Hex(expected);
    }
  }
}

// The MMX interpolation: per channel (a x W + b x (256 - W)) shr 8 across,
// then the same down, every step truncating, with W the low 16 bits.
TColor32 Interpolate4Model(uint32_t WX, uint32_t WY, const TColor32* P, const TColor32* Q) {
  const uint32_t wx = WX & 0xFFFF, wy = WY & 0xFFFF;
  TColor32 result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    auto byte = [shift](TColor32 C) { return (C >> shift) & 0xFF; };
    const uint32_t top = (byte(P[0]) * wx + byte(P[1]) * (256 - wx)) >> 8;
    const uint32_t bottom = (byte(Q[0]) * wx + byte(Q[1]) * (256 - wx)) >> 8;
    result |= ((top * wy + bottom * (256 - wy)) >> 8) << shift;
  }
  return result;
}

TEST_P(SimdHelpers, Interpolate4FollowsTheMMXArithmetic) {
  for (uint32_t seed = 1; seed <= 20000; ++seed) {
    std::mt19937 rng(seed);
    const TColor32 p[2] = {TColor32(rng()), TColor32(rng())};
    const TColor32 q[2] = {TColor32(rng()), TColor32(rng())};
    const uint32_t wx = rng() % 257, wy = rng() % 257;
    const uint32_t WX = wx | wx << 16, WY = wy | wy << 16;
    const TColor32 expected = Interpolate4Model(WX, WY, p, q);
    ASSERT_EQ(simd_.Interpolate4(WX, WY, p, q), expected) << "seed " << seed << ": "
                                                           << Hex(expected);
    TColor32 row = 0;
    const TInterpolationEntry entry{0, WX};
    simd_.InterpolateRow(p, q, &entry, 1, WY, &row);
    ASSERT_EQ(row, expected) << "seed " << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, SimdHelpers,
                         testing::ValuesIn(std::begin(kCpuLevels) + 1, std::end(kCpuLevels)),
                         SetNameOf);

// Src drawn by Filter into a DstW x DstH picture, clipped to Clip, with
// the helpers of every level: the same pixels as with the plain ones.
testing::AssertionResult SameAtEveryLevel(const TBitmap32& Src, int32_t DstW, int32_t DstH,
                                          TRect Clip, TStretchFilter Filter) {
  TBitmap32 results[std::size(kCpuLevels)];
  for (TCpuLevel level : kCpuLevels) {
    if (!InstallCpuLevelForTesting(level)) continue;
    TBitmap32& dst = results[size_t(level)];
    dst.SetDimensions(DstW, DstH);
    for (int32_t i = 0; i < DstW * DstH; ++i) dst.PixelData()[i] = kSentinel;
    TransferStretched(&dst, dst.FullRect(), Clip, const_cast<TBitmap32*>(&Src), Src.FullRect(),
                      Filter, dmOpaque);
  }
  InstallCpuLevelForTesting(AllowedCpuLevel());
  for (TCpuLevel level : kCpuLevels) {
    const TBitmap32& simd = results[size_t(level)];
    if (level == TCpuLevel::Plain || simd.IsEmpty()) continue;
    for (int32_t i = 0; i < DstW * DstH; ++i)
      if (results[0].PixelData()[i] != simd.PixelData()[i])
        return testing::AssertionFailure() << CpuLevelName(level) << ", pixel " << i << ": "
                                           << Hex(simd.PixelData()[i]) << " instead of "
                                           << Hex(results[0].PixelData()[i]);
  }
  return testing::AssertionSuccess();
}

// The permute gathers of nearest sampling against the plain loop, over
// scales from strong reductions to strong enlargements, clipped.
// Beside random sizes, whole-number reductions and enlargements, whose
// groups are all alike, so that the gathers take their uniform paths.
TEST(NearestGather, GivesTheSameRowsInBothSets) {
  if (AllowedCpuLevel() == TCpuLevel::Plain) GTEST_SKIP() << "no level above the plain one";
  for (uint32_t seed = 1; seed <= 170; ++seed) {
    std::mt19937 rng(seed);
    int32_t srcW = 1 + int32_t(rng() % 300), srcH = 1 + int32_t(rng() % 20);
    int32_t dstW = 1 + int32_t(rng() % 300), dstH = 1 + int32_t(rng() % 20);
    if (seed > 150) {
      const int32_t factor = 1 + int32_t(seed % 5);
      dstW = 16 + int32_t(rng() % 100);
      srcW = seed % 2 == 0 ? factor * dstW : (dstW + factor - 1) / factor;
    }
    const TRect clip = RectOf(int32_t(rng() % 8), 0, dstW - int32_t(rng() % 8), dstH);
    auto src = RandomBitmap(srcW, srcH, seed);
    ASSERT_TRUE(SameAtEveryLevel(*src, dstW, dstH, clip, sfNearest)) << "seed " << seed;
  }
}

// The draft resampler's block rows against the plain averages, whole and
// clipped: whole-number reductions from two to eight times (alike blocks,
// four wide among them), other ratios (blocks whose widths differ), and
// blocks too tall for 16-bit sums.
TEST(DraftBlocks, GiveTheSameRowsInBothSets) {
  if (AllowedCpuLevel() == TCpuLevel::Plain) GTEST_SKIP() << "no level above the plain one";
  for (uint32_t seed = 1; seed <= 120; ++seed) {
    std::mt19937 rng(seed);
    const int32_t factor = 2 + int32_t(seed % 7);
    const int32_t dstW = 1 + int32_t(rng() % 70), dstH = 1 + int32_t(rng() % 6);
    const int32_t srcW = seed % 2 == 0 ? factor * dstW : dstW + int32_t(rng() % (5 * dstW));
    const int32_t srcH = seed % 5 == 0 ? dstH * (40 + int32_t(rng() % 100)) : factor * dstH;
    const TRect clip = seed % 3 == 0 ? RectOf(0, 0, dstW, dstH)
                                     : RectOf(int32_t(rng() % 5), int32_t(rng() % 2),
                                              dstW - int32_t(rng() % 5), dstH);
    auto src = RandomBitmap(srcW, srcH, seed);
    if (seed % 4 == 0)
      for (int32_t i = 0; i < srcW * srcH; ++i) src->PixelData()[i] |= 0xF0F0F0F0u;
    ASSERT_TRUE(SameAtEveryLevel(*src, dstW, dstH, clip, sfDraft)) << "seed " << seed;
  }
}

// Mixing rows across first and then down, as the bilinear resampler does to
// reuse a source row, gives Interpolate4's pixels in both sets, over rows
// long enough for the vector loops and their tails.
TEST(ResampleHelpers, ColumnsThenRowsGiveInterpolate4) {
  for (TCpuLevel set : kCpuLevels) {
    if (!InstallCpuLevelForTesting(set)) continue;
    const TResampleHelpers& h = ResampleHelpers();
    for (uint32_t seed = 1; seed <= 200; ++seed) {
      std::mt19937 rng(seed);
      const int32_t count = 1 + int32_t(rng() % 40);
      std::vector<TColor32> p(size_t(count) + 1), q(size_t(count) + 1);
      for (size_t k = 0; k <= size_t(count); ++k) p[k] = rng(), q[k] = rng();
      std::vector<TInterpolationEntry> map(static_cast<size_t>(count));
      for (auto& e : map) {
        const uint32_t w = rng() % 257;
        e = {int32_t(rng() % uint32_t(count)), w | w << 16};
      }
      const uint32_t wy = rng() % 257;
      std::vector<TColor32> top(map.size()), bottom(map.size()), mixed(map.size());
      h.InterpolateColumns(p.data(), map.data(), count, top.data());
      h.InterpolateColumns(q.data(), map.data(), count, bottom.data());
      h.InterpolateRows(top.data(), bottom.data(), count, wy | wy << 16, mixed.data());
      for (int32_t i = 0; i < count; ++i) {
        const int32_t x = map[size_t(i)].Index;
        ASSERT_EQ(Hex(mixed[size_t(i)]),
                  Hex(h.Interpolate4(map[size_t(i)].Weight, wy | wy << 16, &p[size_t(x)], &q[size_t(x)])))
            << CpuLevelName(set) << ", seed " << seed << ", pixel " << i;
      }
    }
  }
  InstallCpuLevelForTesting(AllowedCpuLevel());
}

// Corner weights give the pixels themselves in both sets.
TEST(ResampleHelpers, Interpolate4CornerWeightsAreExactInBothSets) {
  for (TCpuLevel set : kCpuLevels) {
    if (!InstallCpuLevelForTesting(set)) continue;
    const TInterpolate4 interpolate = ResampleHelpers().Interpolate4;
    const TColor32 p[2] = {0x80FF0010, 0x017F3344}, q[2] = {0xFE0102FF, 0x00000001};
    const uint32_t full = 256 | 256 << 16;
    EXPECT_EQ(interpolate(full, full, p, q), p[0]) << CpuLevelName(set);
    EXPECT_EQ(interpolate(0, full, p, q), p[1]) << CpuLevelName(set);
    EXPECT_EQ(interpolate(full, 0, p, q), q[0]) << CpuLevelName(set);
    EXPECT_EQ(interpolate(0, 0, p, q), q[1]) << CpuLevelName(set);
  }
  InstallCpuLevelForTesting(AllowedCpuLevel());
}

}  // namespace
