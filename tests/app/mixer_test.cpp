// The widget-free mixer: weightmap generation, combination and pane loads on
// plain TBitmap32s, as a command-line caller would use them.
#include "app/combination.h"
#include "app/formula_catalogue.h"
#include "app/mixer.h"
#include "app/pane_files.h"
#include "app/weightmap.h"
#include "base/exceptions.h"
#include "raster/blend/blend.h"
#include "raster/cpu/cpu_testing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// A picture whose every pixel tells its own position.
void FillPositions(TBitmap32& B, int32_t Width, int32_t Height, uint8_t Alpha = 255) {
  B.SetDimensions(Width, Height);
  for (int32_t y = 0; y < Height; ++y)
    for (int32_t x = 0; x < Width; ++x)
      *B.PixelAddress(x, y) =
          MakeColor32(uint8_t(x), uint8_t(y), uint8_t(x / 256 * 16 + y / 256), Alpha);
}

void Fill(TBitmap32& B, int32_t Width, int32_t Height, TColor32 Color) {
  B.SetDimensions(Width, Height);
  B.FillAll(Color);
}

struct Mixer : ::testing::Test {
  TBitmap32 a, b, w, c;
  TMixer mixer{{&a, &b, &w, &c}};
  // The formula box's texts, and the weightmap's pixel rewrites.
  std::vector<std::string> shown;
  int viewChanges = 0;

  static void SetUpTestSuite() { BuildCosTab(); }

  void SetUp() override {
    Fill(a, 256, 256, 0xFF204080);
    Fill(b, 256, 256, 0xFFE0C0A0);
    mixer.SizeWeightmap();
    mixer.OnFormulaChange = [this](TObject* Sender) {
      EXPECT_EQ(Sender, &mixer);
      shown.push_back(FormulaText(mixer.FormulaIndex()));
    };
    mixer.OnWeightmapChange = [this](TObject*) { ++viewChanges; };
  }

  void Show(int32_t N) { mixer.ShowFormula(N); }
};

TEST_F(Mixer, FirstSelectionIsFormulaOneARamp) {
  EXPECT_EQ(mixer.FormulaIndex(), 0);
  mixer.SelectFormula(+1);
  EXPECT_EQ(mixer.FormulaIndex(), 1);
  ASSERT_EQ(shown, std::vector<std::string>{"1:  x"});
  EXPECT_EQ(viewChanges, 1);
  for (int32_t r : {0, 100, 255})
    for (int32_t col : {0, 1, 128, 255})
      EXPECT_EQ(*w.PixelAddress(col, r), MakeColor32(col, col, col, 255)) << col << ", " << r;
}

TEST_F(Mixer, StepsWrapBetweenLastAndFirst) {
  mixer.SelectFormula(+1);
  mixer.SelectFormula(-1);
  EXPECT_EQ(mixer.FormulaIndex(), 24);
  EXPECT_EQ(shown.back(), "24:  x xor y");
  mixer.SelectFormula(+1);
  EXPECT_EQ(shown.back(), "1:  x");
  mixer.SelectFormula(+1);
  EXPECT_EQ(shown.back(), "2:  y");
}

TEST_F(Mixer, RowsRunFromTopYEqual255) {
  Show(2);
  EXPECT_EQ(*w.PixelAddress(17, 0), 0xFFFFFFFFu);
  EXPECT_EQ(*w.PixelAddress(17, 255), 0xFF000000u);
  Show(21);
  for (int32_t r = 0; r < 256; r += 15)
    for (int32_t col = 1; col < 256; col += 37)
      EXPECT_EQ(*w.PixelAddress(col, r), *w.PixelAddress(0, r));
}

TEST_F(Mixer, WeightsBecomeAlphaOfB) {
  Show(24);
  for (int32_t i = 0; i < 256 * 256; i += 97) {
    EXPECT_EQ(b.PixelData()[i] >> 24, w.PixelData()[i] & 0xFF) << i;
    EXPECT_EQ(b.PixelData()[i] & 0xFFFFFF, 0xE0C0A0u) << i;
  }
}

TEST_F(Mixer, CombinedRunsFromAToB) {
  FillPositions(a, 256, 256);
  Fill(b, 256, 256, 0xFF10F010);
  Show(1);
  for (int32_t r = 0; r < 256; ++r) {
    EXPECT_EQ(*c.PixelAddress(0, r), *a.PixelAddress(0, r)) << r;
    EXPECT_EQ(*c.PixelAddress(255, r), *b.PixelAddress(255, r)) << r;
  }
}

// Every row of a column uses that column's weight.
TEST_F(Mixer, ColumnsShareTheirWeight) {
  Show(1);
  for (int32_t col = 0; col < 256; col += 5)
    for (int32_t r = 1; r < 256; r += 31)
      EXPECT_EQ(*c.PixelAddress(col, r), *c.PixelAddress(col, 0));
}

TEST_F(Mixer, LargeTextureAKeepsItsOuterQuarters) {
  FillPositions(a, 512, 512);
  Show(1);
  ASSERT_EQ(c.Width(), 512);
  ASSERT_EQ(c.Height(), 512);
  for (int32_t y = 0; y < 512; y += 7)
    for (int32_t x = 0; x < 512; x += 7) {
      if (x < 256 && y < 256) continue;
      ASSERT_EQ(*c.PixelAddress(x, y), *a.PixelAddress(x, y)) << x << ", " << y;
    }
  EXPECT_EQ(*c.PixelAddress(255, 10), *b.PixelAddress(255, 10));
  EXPECT_NE(*c.PixelAddress(200, 10), *a.PixelAddress(200, 10));
}

TEST_F(Mixer, SmallTextureAUsesTopLeftOfB) {
  Fill(a, 128, 128, 0xFF000000);
  FillPositions(b, 256, 256);
  Show(7);  // max(x, y): 255 in the top row, so that row is B's.
  ASSERT_EQ(c.Width(), 128);
  ASSERT_EQ(c.Height(), 128);
  for (int32_t x = 0; x < 128; ++x) EXPECT_EQ(*c.PixelAddress(x, 0), *b.PixelAddress(x, 0)) << x;
}

// The combined alpha is mixed like the colours, and the two routine sets
// round it differently: 0xCF with the vector ("MMX") set, 0xCE with the plain.
TEST_F(Mixer, CombinedAlphaAtWeight64PerSet) {
  const struct {
    TCpuLevel set;
    TColor32 alpha;
  } cases[] = {{TCpuLevel::Plain, 0xCE}, {TCpuLevel::SSE2, 0xCF}};
  int checked = 0;
  for (const auto& k : cases) {
    if (!InstallCpuLevelForTesting(k.set)) continue;
    ++checked;
    Show(1);
    EXPECT_EQ(*c.PixelAddress(64, 100) >> 24, k.alpha) << CpuLevelName(k.set);
    EXPECT_EQ(*c.PixelAddress(64, 100) >> 24, *c.PixelAddress(64, 0) >> 24)
        << CpuLevelName(k.set);
  }
  EXPECT_GE(checked, 1);
  InstallCpuLevelForTesting(AllowedCpuLevel());
}

TEST_F(Mixer, EmptyTextureALeavesCombinedEmpty) {
  a.SetDimensions(0, 0);
  EXPECT_NO_THROW(Show(1));
  EXPECT_TRUE(c.IsEmpty());
  EXPECT_EQ(b.PixelData()[255] >> 24, 255u);
}

TEST_F(Mixer, EmptyTextureBBecomesBlackWeights) {
  b.SetDimensions(0, 0);
  Show(1);
  ASSERT_EQ(b.Width(), 256);
  EXPECT_EQ(b.PixelData()[300], MakeColor32(0, 0, 0, 300 % 256));
  EXPECT_EQ(*c.PixelAddress(0, 5), *a.PixelAddress(0, 5));
}

// A texture B of another size is scaled to the weightmap's size, nearest
// pixel, instead of being wiped by the resize.
TEST_F(Mixer, OtherSizedTextureBIsScaledNotWiped) {
  FillPositions(b, 512, 512);
  TBitmap32 original;
  original.Assign(&b);
  WeightToAlpha(&b, &w);
  ASSERT_EQ(b.Width(), 256);
  ASSERT_EQ(b.Height(), 256);
  for (int32_t r = 0; r < 256; r += 3)
    for (int32_t col = 0; col < 256; col += 3)
      ASSERT_EQ(*b.PixelAddress(col, r) & 0xFFFFFF,
                *original.PixelAddress(2 * col, 2 * r) & 0xFFFFFF)
          << col << ", " << r;
}

TEST_F(Mixer, WeightToAlphaChecksItsArguments) {
  const struct {
    TBitmap32* dst;
    TBitmap32* src;
    const char* message;
  } cases[] = {{&b, nullptr, "The source is nil"}, {nullptr, &w, "Destination is nil"}};
  for (const auto& k : cases) {
    try {
      WeightToAlpha(k.dst, k.src);
      ADD_FAILURE() << k.message;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), k.message);
    }
  }
}

// Weights from a function render as a formula's do, only their low byte
// counting; the formula number and its text stay, the view is told.
TEST_F(Mixer, WeightsFromAFunctionKeepTheFormula) {
  Show(24);
  TBitmap32 formulaWeights, formulaComb;
  formulaWeights.Assign(&w);
  formulaComb.Assign(&c);
  Show(3);
  mixer.ShowWeights([](int32_t x, int32_t y) { return (x ^ y) + 512; });
  EXPECT_EQ(mixer.FormulaIndex(), 3);
  EXPECT_EQ(shown, (std::vector<std::string>{"24:  x xor y", "3:  (x+y)/2"}));
  EXPECT_EQ(viewChanges, 3);
  EXPECT_EQ(0, std::memcmp(w.PixelData(), formulaWeights.PixelData(), 256 * 256 * 4));
  EXPECT_EQ(0, std::memcmp(c.PixelData(), formulaComb.PixelData(), 256 * 256 * 4));
  mixer.SelectFormula(+1);
  EXPECT_EQ(shown.back(), "4:  x*y/256");
}

TEST_F(Mixer, FormulasOutsideTheCatalogueChangeNothing) {
  Show(4);
  TBitmap32 weights, comb;
  weights.Assign(&w);
  comb.Assign(&c);
  for (int32_t n : {0, -1, FormulaCount + 1}) {
    EXPECT_THROW(mixer.ShowFormula(n), Exception) << n;
    EXPECT_EQ(mixer.FormulaIndex(), 4) << n;
  }
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(0, std::memcmp(w.PixelData(), weights.PixelData(), 256 * 256 * 4));
  EXPECT_EQ(0, std::memcmp(c.PixelData(), comb.PixelData(), 256 * 256 * 4));
}

// Both ways of rendering take bytes: a weightmap wider or taller than 256
// raises before any pixel is stored, an empty one stores nothing.
TEST_F(Mixer, WeightmapsLargerThanTheByteRangeRaise) {
  const TWeightFunction func = [](int32_t x, int32_t) { return x; };
  const struct {
    int32_t width, height;
    bool raises;
  } cases[] = {{257, 10, true}, {10, 257, true}, {256, 256, false}, {0, 0, false}};
  for (const auto& k : cases) {
    for (int way = 0; way < 2; ++way) {
      Fill(w, k.width, k.height, 0xFF123456);
      const auto render = [&] {
        way == 0 ? RenderWeightmap(w, func) : RenderWeightmap(w, FormulaEntry(1));
      };
      if (k.raises) {
        EXPECT_THROW(render(), Exception) << k.width << " x " << k.height << ", way " << way;
        EXPECT_EQ(*w.PixelAddress(1, 1), 0xFF123456u);
      } else {
        EXPECT_NO_THROW(render()) << k.width << " x " << k.height << ", way " << way;
        if (!w.IsEmpty()) {
          EXPECT_EQ(*w.PixelAddress(200, 1), MakeColor32(200, 200, 200, 255));
        }
      }
    }
  }
}

// A mixer makes its own bitmaps for those it is not given; it only reads
// texture A, and its formula number is its own.
TEST_F(Mixer, MixersOwnWhatTheyAreNotGiven) {
  TBitmap32 before;
  before.Assign(&a);
  TMixer own({.TexA = &a});
  EXPECT_EQ(&own.TexA(), &a);
  for (TBitmap32* bitmap : {&own.TexB(), &own.Weightmap(), &own.Comb()}) {
    EXPECT_TRUE(bitmap->IsEmpty());
    EXPECT_TRUE(bitmap != &b && bitmap != &w && bitmap != &c);
  }
  own.TexB().Assign(&b);
  own.SizeWeightmap();
  own.ShowFormula(5);
  Show(9);
  EXPECT_EQ(own.FormulaIndex(), 5);
  EXPECT_EQ(mixer.FormulaIndex(), 9);
  Show(5);
  EXPECT_EQ(0, std::memcmp(own.Comb().PixelData(), c.PixelData(), 256 * 256 * 4));
  EXPECT_EQ(0, std::memcmp(a.PixelData(), before.PixelData(), 256 * 256 * 4));
}

// Fitting: texture B and the weightmap drawn into texture A's size, B then
// blended over the whole of A.

// Pixels of every kind, alpha included, from Seed.
void FillRandom(TBitmap32& B, int32_t Width, int32_t Height, uint32_t Seed) {
  B.SetDimensions(Width, Height);
  std::mt19937 rng(Seed);
  for (int32_t i = 0; i < Width * Height; ++i) B.PixelData()[i] = rng();
}

// What the library's own calls give: B and the weightmap drawn by DrawInto
// with Filter into fresh bitmaps of A's size, then the window's combination.
void LibraryFit(TBitmap32& Comb, TBitmap32& A, const TBitmap32& B, const TBitmap32& Weightmap,
                TStretchFilter Filter) {
  TBitmap32 b, w, fittedB, fittedW;
  b.Assign(const_cast<TBitmap32*>(&B));
  w.Assign(const_cast<TBitmap32*>(&Weightmap));
  for (auto [from, to] : {std::pair{&b, &fittedB}, std::pair{&w, &fittedW}}) {
    from->SetDrawMode(dmOpaque);
    from->SetStretchFilter(Filter);
    to->SetDimensions(A.Width(), A.Height());
    from->DrawInto(to, to->FullRect());
  }
  Combine(Comb, A, fittedB, fittedW);
}

// Where two bitmaps first differ, or "" when they are the same.
std::string FirstDifference(TBitmap32& Got, TBitmap32& Expected) {
  if (Got.Width() != Expected.Width() || Got.Height() != Expected.Height())
    return "size " + std::to_string(Got.Width()) + "x" + std::to_string(Got.Height());
  for (int32_t y = 0; y < Got.Height(); ++y)
    for (int32_t x = 0; x < Got.Width(); ++x)
      if (*Got.PixelAddress(x, y) != *Expected.PixelAddress(x, y)) {
        char text[64];
        std::snprintf(text, sizeof text, "(%d, %d): %08X, expected %08X", x, y,
                      *Got.PixelAddress(x, y), *Expected.PixelAddress(x, y));
        return text;
      }
  return "";
}

// Every stretch filter, for the fits below.
const TStretchFilter kFilters[] = {sfNearest, sfDraft,  sfLinear,  sfCosine,
                                   sfSpline,  sfLanczos, sfMitchell};

// Puts back the processor's choice after a test that installed sets.
class Fit : public ::testing::Test {
protected:
  static void SetUpTestSuite() { BuildCosTab(); }
  void TearDown() override {
    InstallCpuLevelForTesting(AllowedCpuLevel());
  }
};

// The fitted combination is the library's, byte for byte, in every routine
// set, for every filter, whether the draws enlarge, reduce, do both or keep
// the size, and for a weightmap of the weightmap's size or a picture's.
TEST_F(Fit, MixerGivesTheLibrarysDrawsAndCombination) {
  const struct {
    int32_t aw, ah, bw, bh, ww, wh;
  } sizes[] = {
      {300, 200, 97, 61, 256, 256},    // B enlarged; the weightmap wider, lower
      {520, 390, 700, 900, 256, 256},  // B reduced; the weightmap enlarged
      {60, 45, 60, 45, 256, 256},      // B kept; the weightmap reduced
      {257, 1, 3, 2, 33, 17},          // one row; a picture as the weightmap
      {1, 300, 256, 256, 2, 700},      // one column
  };
  int checked = 0;
  for (const TCpuLevel level : kCpuLevels) {
    if (!InstallCpuLevelForTesting(level)) continue;
    ++checked;
    uint32_t seed = 0;
    for (const auto& k : sizes) {
      TBitmap32 a, b, w, comb;
      FillRandom(a, k.aw, k.ah, ++seed);
      FillRandom(b, k.bw, k.bh, ++seed);
      if (k.ww == WeightmapSize && k.wh == WeightmapSize) {
        w.SetDimensions(k.ww, k.wh);
        RenderWeightmap(w, FormulaEntry(int32_t(seed % FormulaCount) + 1));
      } else {
        FillRandom(w, k.ww, k.wh, ++seed);
      }
      TBitmap32 bBefore, wBefore;
      bBefore.Assign(&b);
      wBefore.Assign(&w);
      for (TStretchFilter filter : kFilters) {
        TMixer mixer({.TexA = &a, .TexB = &b, .Weightmap = &w, .Comb = &comb});
        mixer.SetFitFilter(filter);
        mixer.Recombine();
        TBitmap32 expected;
        LibraryFit(expected, a, b, w, filter);
        ASSERT_EQ(FirstDifference(comb, expected), "")
            << CpuLevelName(level) << ", filter " << int(filter) << ", A " << k.aw << "x" << k.ah << ", B "
            << k.bw << "x" << k.bh << ", weightmap " << k.ww << "x" << k.wh;
      }
      EXPECT_TRUE(b.SameContent(&bBefore)) << "texture B is only read";
      EXPECT_TRUE(w.SameContent(&wBefore));
    }
  }
  EXPECT_GE(checked, 1);
}

// A texture A wide enough to be worked down in several bands of rows, the
// last one shorter, and in more than one band of weights (four times as
// tall): every band, and the rows where two meet, are the library's, for
// every filter, enlarging and reducing, in every routine set.
TEST_F(Fit, EveryBandOfAWideTextureIsTheLibrarys) {
  TBitmap32 a, w, comb;
  FillRandom(a, 2600, 230, 11);
  w.SetDimensions(WeightmapSize, WeightmapSize);
  RenderWeightmap(w, FormulaEntry(5));
  const std::pair<int32_t, int32_t> bSizes[] = {{700, 45}, {2900, 400}};
  int checked = 0;
  for (const TCpuLevel level : kCpuLevels) {
    if (!InstallCpuLevelForTesting(level)) continue;
    ++checked;
    for (auto [bw, bh] : bSizes) {
      TBitmap32 b;
      FillRandom(b, bw, bh, uint32_t(bw));
      for (TStretchFilter filter : kFilters) {
        TMixer mixer({.TexA = &a, .TexB = &b, .Weightmap = &w, .Comb = &comb});
        mixer.SetFitFilter(filter);
        mixer.Recombine();
        TBitmap32 expected;
        LibraryFit(expected, a, b, w, filter);
        ASSERT_EQ(FirstDifference(comb, expected), "")
            << CpuLevelName(level) << ", filter " << int(filter) << ", B " << bw << "x" << bh;
        // A mixer whose combined texture is A itself blends B over A where
        // it lies, to the same bytes.
        TBitmap32 inPlace;
        inPlace.Assign(&a);
        TMixer overA({.TexA = &inPlace, .TexB = &b, .Weightmap = &w, .Comb = &inPlace});
        overA.SetFitFilter(filter);
        overA.Recombine();
        ASSERT_EQ(FirstDifference(inPlace, expected), "")
            << "in place, " << CpuLevelName(level) << ", filter " << int(filter);
        // The weights it blended by, drawn whole only when asked for.
        TBitmap32 fittedW;
        DrawFitted(fittedW, w, a.Width(), a.Height(), filter);
        EXPECT_TRUE(fittedW.SameContent(const_cast<TBitmap32*>(&mixer.AppliedWeights())))
            << int(filter);
      }
    }
  }
  EXPECT_GE(checked, 1);
}

// A texture B that has A's size already is blended as it is, never written:
// jobs share one. CombineFitted takes only bitmaps of A's size.
TEST_F(Fit, TextureBOfTheSizeOfAIsOnlyRead) {
  TBitmap32 a, b, w, comb, fittedW;
  FillRandom(a, 40, 30, 1);
  FillRandom(b, 40, 30, 2);
  w.SetDimensions(WeightmapSize, WeightmapSize);
  RenderWeightmap(w, FormulaEntry(3));
  TBitmap32 before;
  before.Assign(&b);
  TMixer mixer({.TexA = &a, .TexB = &b, .Weightmap = &w, .Comb = &comb});
  mixer.SetFitFilter(sfSpline);
  mixer.Recombine();
  EXPECT_TRUE(b.SameContent(&before));
  TBitmap32 expected;
  LibraryFit(expected, a, b, w, sfSpline);
  EXPECT_EQ(FirstDifference(comb, expected), "");

  DrawFitted(fittedW, w, 40, 30, sfSpline);
  // Such a B blends by its own master alpha and combine mode, the bytes of
  // the weights as CombineFitted takes them from whole pixels.
  for (const auto& [master, mode] : {std::pair{100u, cmBlend}, std::pair{255u, cmMerge}}) {
    b.SetMasterAlpha(master);
    b.SetCombineMode(mode);
    mixer.Recombine();
    CombineFitted(expected, a, b, fittedW);
    EXPECT_EQ(FirstDifference(comb, expected), "") << master << " " << int(mode);
  }
  b.SetMasterAlpha(255);
  b.SetCombineMode(cmBlend);
  for (auto [width, height] : {std::pair{39, 30}, std::pair{40, 31}, std::pair{0, 0}}) {
    TBitmap32 other;
    other.SetDimensions(width, height);
    EXPECT_THROW(CombineFitted(comb, a, other, fittedW), Exception) << width << "x" << height;
    EXPECT_THROW(CombineFitted(comb, a, b, other), Exception) << width << "x" << height;
  }
}

// The edges of a fit: an empty A leaves the combination empty, an empty B
// or weightmap draws as zeros, as into a fresh bitmap, and without a filter
// the mixer goes back to the window's combination.
TEST_F(Fit, EmptyBitmapsAndLeavingTheFit) {
  TBitmap32 a, b, w, comb;
  FillRandom(a, 300, 20, 3);
  FillRandom(b, 50, 50, 4);
  w.SetDimensions(WeightmapSize, WeightmapSize);
  TMixer mixer({.TexA = &a, .TexB = &b, .Weightmap = &w, .Comb = &comb});
  mixer.SetFitFilter(sfLinear);
  EXPECT_EQ(mixer.FitFilter(), std::optional<TStretchFilter>(sfLinear));
  mixer.ShowFormula(1);
  EXPECT_EQ(comb.Width(), 300);
  TBitmap32 expected;
  LibraryFit(expected, a, b, w, sfLinear);
  EXPECT_EQ(FirstDifference(comb, expected), "");

  TBitmap32 empty;
  for (TBitmap32* bitmap : {&b, &w}) {
    TBitmap32 kept;
    kept.Assign(bitmap);
    bitmap->SetDimensions(0, 0);
    mixer.Recombine();
    LibraryFit(expected, a, b, w, sfLinear);
    EXPECT_EQ(FirstDifference(comb, expected), "");
    bitmap->Assign(&kept);
  }
  TBitmap32 keptA;
  keptA.Assign(&a);
  a.SetDimensions(0, 0);
  EXPECT_NO_THROW(mixer.Recombine());
  EXPECT_TRUE(comb.IsEmpty());
  a.Assign(&keptA);

  TBitmap32 windows, windowB;
  windowB.Assign(&b);
  mixer.SetFitFilter(std::nullopt);
  mixer.ShowFormula(1);
  Combine(windows, a, windowB, w);
  EXPECT_EQ(FirstDifference(comb, windows), "");
}

class PaneFile : public ::testing::Test {
protected:
  std::filesystem::path dir;

  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("quorvane-pane-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Writes Picture as a file and replaces it with what reading gives back.
  std::string Write(const char* Name, TBitmap32& Picture) {
    const std::string path = (dir / Name).string();
    Picture.WritePictureFile(path);
    Picture.ReadPictureFile(path);
    return path;
  }
};

// The picture is sampled at the nearest pixel into the whole 256 x 256
// pane, pane pixel (c, r) showing source pixel (c * W / 256, r * H / 256):
// every other pixel of a 512-square picture; columns floor(k x 0.390625) and
// rows floor(k x 0.1953125) of a 100 x 50 one; a picture of the pane's size
// pixel for pixel, its alpha included.
TEST_F(PaneFile, PicturesAreSampledIntoTheWholePane) {
  const struct {
    const char* name;
    int32_t width, height;
    uint8_t alpha;
  } cases[] = {{"big.bmp", 512, 512, 255}, {"small.bmp", 100, 50, 255}, {"same.bmp", 256, 256, 0x80}};
  for (const auto& k : cases) {
    TBitmap32 picture, pane;
    FillPositions(picture, k.width, k.height, k.alpha);
    Fill(pane, 256, 256, 0);
    LoadPictureIntoPane(pane, Write(k.name, picture));
    ASSERT_EQ(pane.Width(), 256) << k.name;
    ASSERT_EQ(pane.Height(), 256) << k.name;
    for (int32_t r = 0; r < 256; ++r)
      for (int32_t col = 0; col < 256; ++col)
        ASSERT_EQ(*pane.PixelAddress(col, r),
                  *picture.PixelAddress(col * k.width / 256, r * k.height / 256))
            << k.name << " at " << col << ", " << r;
  }
}

TEST_F(PaneFile, EmptyPaneTakesThePictureAtItsOwnSize) {
  TBitmap32 picture, pane;
  FillPositions(picture, 100, 50);
  LoadPictureIntoPane(pane, Write("small.bmp", picture));
  ASSERT_EQ(pane.Width(), 100);
  ASSERT_EQ(pane.Height(), 50);
  EXPECT_EQ(0, std::memcmp(pane.PixelData(), picture.PixelData(), 100 * 50 * 4));
}

TEST_F(PaneFile, UnreadableFilesRaiseAndChangeNothing) {
  TBitmap32 pane;
  FillPositions(pane, 256, 256);
  TBitmap32 before;
  before.Assign(&pane);
  const std::string broken = (dir / "broken.jpg").string();
  FILE* f = std::fopen(broken.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("this is not a JPEG stream at all", f);
  std::fclose(f);
  const std::string targa = (dir / "picture.tga").string();
  std::filesystem::copy_file(broken, targa);
  for (const std::string& name : {broken, targa, (dir / "missing.bmp").string()}) {
    EXPECT_THROW(LoadPictureIntoPane(pane, name), Exception) << name;
    EXPECT_EQ(0, std::memcmp(pane.PixelData(), before.PixelData(), 256 * 256 * 4)) << name;
  }
  try {
    LoadPictureIntoPane(pane, broken);
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message().rfind("JPEG-Fehler #", 0), 0u) << e.Message();
  }
}

}  // namespace
