// The widget-free mixer: weightmap generation, combination and pane loads on
// plain TBitmap32s, as a command-line caller would use them.
#include "app/combination.h"
#include "app/formula_catalogue.h"
#include "app/mixer.h"
#include "app/pane_files.h"
#include "app/weightmap.h"
#include "base/exceptions.h"
#include "raster/blend/blend.h"
#include "raster/blend/blend_testing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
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
    TRoutineSetUnderTest set;
    TColor32 alpha;
  } cases[] = {{TRoutineSetUnderTest::Plain, 0xCE}, {TRoutineSetUnderTest::Vector128, 0xCF}};
  const bool vectorSet = UseMMXRoutines;
  int checked = 0;
  for (const auto& k : cases) {
    if (!InstallRoutineSetForTesting(k.set)) continue;
    ++checked;
    Show(1);
    EXPECT_EQ(*c.PixelAddress(64, 100) >> 24, k.alpha) << RoutineSetName(k.set);
    EXPECT_EQ(*c.PixelAddress(64, 100) >> 24, *c.PixelAddress(64, 0) >> 24)
        << RoutineSetName(k.set);
  }
  EXPECT_GE(checked, 1);
  InstallRoutineSetForTesting(vectorSet ? TRoutineSetUnderTest::Vector128
                                        : TRoutineSetUnderTest::Plain);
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
