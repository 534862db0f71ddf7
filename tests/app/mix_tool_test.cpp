/*
 * Runs the tool in-process through RunMixTool, with string streams as its standard input, output
 * and error, and checks its exit codes, messages and written files. Most checks rebuild the
 * expected pictures with the library's own calls (TMixer, Combine, DrawFitted, RenderWeightmap,
 * CompositeAlpha) and compare pixels or bytes. Each test gets a fresh temporary folder holding
 * a.bmp (256 x 256) and b.bmp (300 x 200). Some tests also change the working folder, the
 * QUORVANE_MIX_MEMORY variable or the installed routine set, and put each back after the runs.
 */
#include "app/combination.h"
#include "app/composite_alpha.h"
#include "app/formula_catalogue.h"
#include "app/weightmap.h"
#include "app/mix_tool.h"
#include "app/mixer.h"
#include "app/pane_files.h"
#include "pictures/codec/codec_image.h"
#include "base/streams.h"
#include "raster/bitmap/bitmap32.h"
#include "raster/cpu/cpu_testing.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <tuple>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The result of one in-process run: the exit code RunMixTool returned, and everything it wrote to
// its standard output and error.
struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

// Runs the tool with Input as its standard input and Cores as its default
// number of jobs.
ToolRun Mix(std::vector<std::string> Arguments, const std::string& Input = {}, int Cores = 1) {
  // An empty Input gives the tool an empty standard input, so a "-" input then reads zero bytes.
  std::istringstream in(Input);
  std::ostringstream out, err;
  // The fourth field is false, so standard error counts as no terminal: no progress line, and no
  // job message without --verbose. Cores stands for the machine's core count and sets the default
  // number of jobs.
  const int status = RunMixTool(Arguments, {in, out, err, false, Cores});
  return {status, out.str(), err.str()};
}

// Row after row, Width * Height pixels. The size_t casts keep the product from overflowing int on
// large pictures.
std::vector<uint32_t> PixelsOf(TBitmap32& Bitmap) {
  return {Bitmap.PixelData(), Bitmap.PixelData() + size_t(Bitmap.Width()) * size_t(Bitmap.Height())};
}

// What the picture loader reads from FileName: width, height, pixels.
std::tuple<int, int, std::vector<uint32_t>> Picture(const std::string& FileName) {
  // Comparing two of these tuples compares width, height and every pixel in one EXPECT_EQ.
  TBitmap32 b;
  b.ReadPictureFile(FileName);
  return {b.Width(), b.Height(), PixelsOf(b)};
}

// A file that cannot be opened reads as an empty string, so comparing bytes of a missing output
// does not throw.
std::string Bytes(const fs::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Each file of Folder by its name, with its bytes.
std::map<std::string, std::string> FilesIn(const fs::path& Folder) {
  // A std::map keeps the names sorted, so begin() is the lowest name, and two maps are equal only
  // when they hold the same names with the same bytes.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(Folder))
    files[entry.path().filename().string()] = Bytes(entry.path());
  return files;
}

// Fixture that gives each test its own folder with the two standard textures.
class MixToolTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id and the test's name keep concurrent test processes, and tests within one
    // process, out of each other's folders. remove_all clears whatever an earlier run left under
    // the same name.
    dir = fs::temp_directory_path() / ("mix_tool_test_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    // A is 256 x 256 and B is 300 x 200. The seeds differ, so every pixel of B differs from the
    // pixel of A at the same index.
    WriteTexture(Path("a.bmp"), 256, 256, 0);
    WriteTexture(Path("b.bmp"), 300, 200, 7);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string Path(const std::string& Name) const { return (dir / Name).string(); }

  // A 32-bit BMP whose pixels, alpha included, differ everywhere.
  static void WriteTexture(const std::string& FileName, int W, int H, uint32_t Seed) {
    TBitmap32 b;
    b.SetDimensions(W, H);
    // The multiplier is odd, so multiplying by it is one-to-one modulo 2^32: distinct indices give
    // distinct values, and XOR with Seed keeps them distinct. The top byte, which is alpha, varies
    // too.
    for (int i = 0; i < W * H; ++i) b.PixelData()[i] = (uint32_t(i) * 2654435761u) ^ Seed;
    b.WritePictureFile(FileName);
  }

  // This test's own folder, made in SetUp and removed in TearDown.
  fs::path dir;
};

// Every malformed command line is refused with kExitUsageError and one line on standard error,
// before any picture is read or written.
TEST_F(MixToolTest, BadCommandLinesExitWithTwoAndOneLine) {
  // Among them: no command, an unknown command, missing operands, formula numbers 0 and 25 and a
  // word, two weightmap sources, a missing or repeated value, -o - with --formula all, standard
  // input used twice, options after "--", an unknown filter or format, jobs of 0 or "two", and
  // values given to flags.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"blend"},
      {"mix", Path("a.bmp")},
      {"mix", Path("a.bmp"), Path("b.bmp"), "--formula", "3"},
      {"mix", Path("a.bmp"), Path("b.bmp"), "-o", Path("out.bmp")},
      {"mix", Path("a.bmp"), Path("b.bmp"), "--formula", "0", "-o", Path("out.bmp")},
      {"mix", Path("a.bmp"), Path("b.bmp"), "--formula", "25", "-o", Path("out.bmp")},
      {"mix", Path("a.bmp"), Path("b.bmp"), "--formula", "x", "-o", Path("out.bmp")},
      {"mix", Path("a.bmp"), Path("b.bmp"), "--formula", "1", "--weightmap", Path("a.bmp"), "-o",
       Path("out.bmp")},
      {"mix", Path("a.bmp"), Path("b.bmp"), "--formula", "1", "-o"},
      {"mix", Path("a.bmp"), Path("b.bmp"), "--formula", "1", "--formula", "2", "-o", Path("o")},
      {"convert", Path("a.bmp")},
      {"convert", Path("a.bmp"), Path("out.bmp"), "--size", "0x5"},
      {"convert", Path("a.bmp"), Path("out.bmp"), "--size", "12"},
      {"convert", Path("a.bmp"), Path("out.bmp"), "--filter", "bicubic"},
      {"convert", Path("a.bmp"), Path("out.bmp"), "--colour", "red"},
      {"formulas", "extra"},
      {"mix", Path("a.bmp"), Path("b.bmp"), "--formula", "1", "-o", Path("out.bmp"), "--format",
       "gif"},
      {"mix", Path("a.bmp"), Path("b.bmp"), "--formula", "all", "-o", "-"},
      {"mix", Path("a.bmp"), Path("b.bmp"), "--formula", "all", "-o", Path("all"), "--jobs", "0"},
      {"mix", Path("a.bmp"), Path("b.bmp"), "--formula", "all", "-o", Path("all"), "-j", "two"},
      {"mix", "-", "-", "--formula", "1", "-o", Path("out.bmp")},
      {"mix", Path("a.bmp"), "-", "--weightmap", "-", "-o", Path("out.bmp")},
      {"mix", Path("a.bmp"), Path("b.bmp"), "--formula", "1", "--", "-o", Path("out.bmp")},
      {"mix", Path("a.bmp"), Path("b.bmp"), "--formula", "all", "-o", Path("all"), "--verbose=yes"},
      {"convert", Path("a.bmp"), Path("out.bmp"), "--verbose"},
      {"mix", Path("a.bmp"), Path("b.bmp"), "--formula", "1", "--formula-text", "x", "-o",
       Path("out.bmp")},
      {"mix", Path("a.bmp"), Path("b.bmp"), "--formula-text", "", "-o", Path("out.bmp")},
      {"mix", Path("a.bmp"), Path("b.bmp"), "--formula", "1", "--fit=yes", "-o", Path("out.bmp")},
      {"mix", Path("a.bmp"), Path("b.bmp"), "--formula", "1", "--filter", "linear", "-o",
       Path("out.bmp")},
      {"mix", Path("a.bmp"), Path("b.bmp"), "--formula", "1", "--fit", "--filter", "bicubic", "-o",
       Path("out.bmp")},
      {"mix", Path("a.bmp"), Path("b.bmp"), "--formula", "1", "--fit", "--fit", "-o",
       Path("out.bmp")},
      {"formulas", "--definitions", "3"},
      {"formulas", "--definitions=all"},
  };
  for (const auto& arguments : cases) {
    const ToolRun run = Mix(arguments);
    std::string line;
    // The joined words only label a failing case.
    for (const auto& a : arguments) line += a + " ";
    EXPECT_EQ(run.status, kExitUsageError) << line;
    // A formula that does not parse takes three lines: itself, a caret and
    // what was expected.
    const bool formulaText = std::find(arguments.begin(), arguments.end(), "") != arguments.end();
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), formulaText ? 3 : 1) << run.err;
    EXPECT_TRUE(run.out.empty()) << line;
  }
  // None of the refused runs wrote the output file or made the folder for --formula all.
  EXPECT_FALSE(fs::exists(Path("out.bmp")));
  EXPECT_FALSE(fs::exists(Path("all")));
}

// Only .bmp and .png tell the output format; anything else needs --format,
// and is refused before any picture is read.
TEST_F(MixToolTest, OutputNamesOfNoKnownFormatAreRefused) {
  // None of these ends in .bmp or .png: out.bmp.old ends in .old, and in dir.png/out the .png
  // belongs to a folder. The input missing.bmp does not exist, so getting a usage error (2) and
  // not a file error shows the name is refused before anything is read.
  for (const std::string name : {"out.jpg", "out.tga", "out", "out.bmp.old", "dir.png/out"}) {
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"mix", Path("missing.bmp"), Path("b.bmp"), "--formula", "2"},
          std::vector<std::string>{"convert", Path("missing.bmp")}}) {
      std::vector<std::string> arguments = command;
      // mix takes its output after -o, while convert takes it as its second operand.
      if (command[0] == "mix") arguments.push_back("-o");
      arguments.push_back(Path(name));
      const ToolRun run = Mix(arguments);
      EXPECT_EQ(run.status, kExitUsageError) << name;
      EXPECT_NE(run.err.find(".bmp or .png"), std::string::npos) << run.err;
      EXPECT_NE(run.err.find("--format bmp or --format png"), std::string::npos) << run.err;
    }
    // The refusal creates no file under the refused name.
    EXPECT_FALSE(fs::exists(Path(name)));
  }
}

// A file that is missing, unreadable or unwritable exits with kExitFileError and one line naming
// that file.
TEST_F(MixToolTest, FilesThatFailExitWithOneNamingTheFile) {
  // Text in a file named .jpg, so the JPEG reader fails on it; texture.tga holds an extension the
  // tool does not read.
  std::ofstream(Path("broken.jpg")) << "not a picture";
  std::ofstream(Path("texture.tga")) << "TGA";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"mix", Path("missing.jpg"), Path("b.bmp"), "--formula", "1", "-o", Path("o.bmp")},
       "missing.jpg"},
      {{"mix", Path("a.bmp"), Path("broken.jpg"), "--formula", "1", "-o", Path("o.bmp")},
       "broken.jpg"},
      {{"mix", Path("a.bmp"), Path("b.bmp"), "--weightmap", Path("texture.tga"), "-o",
        Path("o.bmp")},
       "texture.tga"},
      {{"convert", Path("broken.jpg"), Path("o.bmp")}, "broken.jpg"},
      {{"convert", Path("a.bmp"), Path("no/such/folder/o.bmp")}, "o.bmp"},
  };
  for (const auto& [arguments, file] : cases) {
    const ToolRun run = Mix(arguments);
    EXPECT_EQ(run.status, kExitFileError) << file;
    EXPECT_NE(run.err.find(file), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  // For the broken JPEG the message carries the JPEG library's numbered error text; its full form
  // is checked in MessagesNameTheFileAndSayWhatIsWrong.
  EXPECT_NE(Mix({"convert", Path("broken.jpg"), Path("o.bmp")}).err.find("JPEG-Fehler #"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(Path("o.bmp")));
}

TEST_F(MixToolTest, FailedWriteLeavesNoFileBehind) {
  // Renaming over a folder fails after the picture was written.
  fs::create_directories(Path("taken.bmp"));
  // The output name is a folder, so the step that moves the finished picture into place fails.
  const ToolRun run = Mix({"convert", Path("a.bmp"), Path("taken.bmp")});
  // The folder is still there, and no name containing "taken.bmp." is left in the test's folder,
  // which is how a leftover temporary would look here.
  EXPECT_EQ(run.status, kExitFileError);
  EXPECT_TRUE(fs::is_directory(Path("taken.bmp")));
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find("taken.bmp."), std::string::npos)
        << "temporary left: " << entry.path();
}

TEST_F(MixToolTest, ConvertRoundTripsA32BitBmp) {
  // The upper-case extension still picks BMP, and a convert without --size gives back the input's
  // bytes exactly.
  ASSERT_EQ(Mix({"convert", Path("a.bmp"), Path("copy.BMP")}).status, 0);
  EXPECT_EQ(Bytes(Path("copy.BMP")), Bytes(Path("a.bmp")));
  // The written file can be read by others, checked through the others_read bit.
  EXPECT_EQ(fs::status(Path("copy.BMP")).permissions() & fs::perms::others_read,
            fs::perms::others_read);
  // --format chooses whatever the name says.
  ASSERT_EQ(Mix({"convert", Path("a.bmp"), Path("copy.jpg"), "--format", "bmp"}).status, 0);
  // With --format bmp the .jpg name still gets BMP bytes.
  EXPECT_EQ(Bytes(Path("copy.jpg")), Bytes(Path("a.bmp")));
}

// A PNG output holds the BMP output's colour bytes, whether the name or
// --format chose it; a convert keeps every byte, alpha included.
TEST_F(MixToolTest, PngOutputHasTheBmpOutputsColours) {
  // Each call appends the output name and any options after "-o".
  const std::vector<std::string> mix = {"mix", Path("a.bmp"), Path("b.bmp"), "--formula", "5", "-o"};
  const auto with = [&](std::vector<std::string> Tail) {
    std::vector<std::string> arguments = mix;
    arguments.insert(arguments.end(), Tail.begin(), Tail.end());
    return Mix(arguments).status;
  };
  ASSERT_EQ(with({Path("c.bmp")}), 0);
  ASSERT_EQ(with({Path("c.png")}), 0);
  // Here --format png wins over a name ending in .bmp.
  ASSERT_EQ(with({Path("c.PNG.bmp"), "--format=png"}), 0);
  // The format's name is also accepted in upper case.
  ASSERT_EQ(with({Path("c2.bmp"), "--format", "PNG"}), 0);
  // A PNG file starts with the byte 0x89 followed by "PNG".
  EXPECT_EQ(Bytes(Path("c.png")).substr(0, 4), "\x89PNG");
  // All three PNG outputs have the same bytes, whether the name or --format chose the format.
  EXPECT_EQ(Bytes(Path("c.PNG.bmp")), Bytes(Path("c.png")));
  EXPECT_EQ(Bytes(Path("c2.bmp")), Bytes(Path("c.png")));
  // Only the colour bytes are compared, because the PNG carries the composite alpha while the BMP
  // keeps the blend's alpha.
  const auto colours = [](std::vector<uint32_t> Pixels) {
    for (uint32_t& p : Pixels) p &= 0x00FFFFFFu;
    return Pixels;
  };
  EXPECT_EQ(colours(std::get<2>(Picture(Path("c.png")))), colours(std::get<2>(Picture(Path("c.bmp")))));

  // A convert to PNG keeps every pixel, alpha included: width, height and pixels all match the
  // BMP.
  ASSERT_EQ(Mix({"convert", Path("a.bmp"), Path("a.png")}).status, 0);
  EXPECT_EQ(Picture(Path("a.png")), Picture(Path("a.bmp")));
}

// Every level gives the same pixels; on a picture that compresses, the file
// shrinks from level 0 (stored) to 9.
TEST_F(MixToolTest, PngLevelChangesTheFileNotThePixels) {
  // An opaque, smooth picture that compresses well: red is x, green is (x*y)>>8 and blue is the
  // top nibble of x^y.
  TBitmap32 ramp;
  ramp.SetDimensions(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      ramp.PixelData()[y * 256 + x] = 0xFF000000u | uint32_t(x) << 16 | uint32_t((x * y) >> 8) << 8 |
                                      uint32_t((x ^ y) & 0xF0);
  ramp.WritePictureFile(Path("ramp.bmp"));
  // The reference is written without --png-level.
  ASSERT_EQ(Mix({"mix", Path("ramp.bmp"), Path("b.bmp"), "--formula", "5", "-o", Path("ref.png")}).status, 0);
  std::map<int, uintmax_t> sizes;
  for (const int level : {0, 1, 6, 9}) {
    const std::string name = Path("l" + std::to_string(level) + ".png");
    ASSERT_EQ(Mix({"mix", Path("ramp.bmp"), Path("b.bmp"), "--formula", "5", "-o", name, "--png-level",
                   std::to_string(level)})
                  .status,
              0);
    // Every level decodes to the reference's size and pixels.
    EXPECT_EQ(Picture(name), Picture(Path("ref.png"))) << level;
    sizes[level] = fs::file_size(name);
  }
  // Level 1 gives exactly the reference's bytes, so 1 is the level used when none is given.
  EXPECT_EQ(Bytes(Path("l1.png")), Bytes(Path("ref.png")));
  // Stored data (level 0) is larger than level 1, and level 9 is no larger than level 1.
  EXPECT_GT(sizes[0], sizes[1]);
  EXPECT_GE(sizes[1], sizes[9]);
  // The --png-level=9 spelling works for convert too, and alpha survives it.
  ASSERT_EQ(Mix({"convert", Path("a.bmp"), Path("a9.png"), "--png-level=9"}).status, 0);
  EXPECT_EQ(Picture(Path("a9.png")), Picture(Path("a.bmp")));
}

// The composite alpha of B over A, worked out here on its own: both
// quotients rounded to nearest.
uint32_t ExpectedAlpha(uint32_t AlphaA, uint32_t AlphaB, uint32_t Weight) {
  // Both steps divide by 255.0 and round. B*W*2 is even while 255 times an odd number is odd, so
  // B*W/255 can never end in exactly .5; the same holds for the second quotient. Tie rounding
  // therefore never matters. Example: A = 128, B = 128, W = 128 gives over = round(64.25) = 64.
  const auto over = uint32_t(std::lround(AlphaB * Weight / 255.0));
  // The example goes on with round(64 * 127 / 255) = round(31.87) = 32, and 128 + 32 = 160. The
  // result never exceeds 255, since the added part is at most 255 - A.
  return AlphaA + uint32_t(std::lround(over * (255 - AlphaA) / 255.0));
}

// Hand-checked cases, then a grid checked against ExpectedAlpha.
TEST(CompositeAlpha, BOverAThroughTheWeight) {
  const struct {
    uint8_t A, B, W, Alpha;
  } cases[] = {
      {255, 0, 0, 255},   {255, 255, 255, 255}, {255, 17, 64, 255}, {0, 255, 255, 255}, {0, 255, 64, 64},
      {0, 128, 255, 128}, {0, 0, 255, 0},       {100, 0, 255, 100}, {100, 255, 0, 100}, {128, 128, 128, 160},
      {0, 1, 128, 1},     {0, 1, 127, 0},       {254, 255, 255, 255},
  };
  // For example {0, 1, 128}: 1*128/255 = 0.502 rounds to 1, while {0, 1, 127} gives 0.498, which
  // rounds to 0. The weight decides between 1 and 0.
  for (const auto& c : cases)
    EXPECT_EQ(CompositeAlpha(c.A, c.B, c.W), c.Alpha) << int(c.A) << " " << int(c.B) << " " << int(c.W);
  // The steps 15, 3 and 5 each divide 255, so the grid contains both 0 and 255 for A, B and the
  // weight. ASSERT stops at the first mismatch, so a broken rounding is not reported thousands of
  // times.
  for (uint32_t a = 0; a < 256; a += 15)
    for (uint32_t b = 0; b < 256; b += 3)
      for (uint32_t w = 0; w < 256; w += 5)
        ASSERT_EQ(CompositeAlpha(uint8_t(a), uint8_t(b), uint8_t(w)), ExpectedAlpha(a, b, w)) << a << " " << b << " " << w;
}

// A PNG written by mix shows B over A through the weightmap: opaque wherever
// A is, B's alpha scaled by the weight laid over A's elsewhere; where B does
// not reach (A beyond 256 x 256), A's alpha. Its colour bytes are the
// blend's, and the BMP output is the window's combined texture byte for
// byte, its alpha bytes as the blend left them.
TEST_F(MixToolTest, PngOutputCarriesTheCompositeAlpha) {
  // Opaque textures, A larger than the weightmap.
  const auto opaque = [&](const std::string& Name, int W, int H, uint32_t Seed) {
    // Setting the top byte to 0xFF makes every pixel fully opaque while the colours stay distinct.
    TBitmap32 b;
    b.SetDimensions(W, H);
    for (int i = 0; i < W * H; ++i) b.PixelData()[i] = ((uint32_t(i) * 2654435761u) ^ Seed) | 0xFF000000u;
    b.WritePictureFile(Path(Name));
  };
  // Opaque A is 300 x 260, wider and taller than the 256 x 256 area the weightmap covers; opaque B
  // is 90 x 70.
  opaque("opaque_a.bmp", 300, 260, 1);
  opaque("opaque_b.bmp", 90, 70, 2);
  // big_a goes beyond 256 x 256 with varying alpha; small_a, at 100 x 80, lies wholly inside that
  // area.
  WriteTexture(Path("big_a.bmp"), 300, 270, 3);
  WriteTexture(Path("small_a.bmp"), 100, 80, 4);
  // A PNG copy of a.bmp, used as a weightmap read from a picture file.
  ASSERT_EQ(Mix({"convert", Path("a.bmp"), Path("weights.png")}).status, 0);

  struct Case {
    std::string A, B;
    std::vector<std::string> Weightmap;
  };
  const Case cases[] = {
      {"opaque_a.bmp", "opaque_b.bmp", {"--formula", "1"}},
      {"big_a.bmp", "b.bmp", {"--formula", "1"}},
      {"small_a.bmp", "b.bmp", {"--formula", "17"}},
      {"a.bmp", "b.bmp", {"--weightmap", Path("weights.png")}},
  };
  for (const Case& c : cases) {
    // Labels every failure inside the loop with the case's pictures and weightmap source.
    SCOPED_TRACE(c.A + " " + c.B + " " + c.Weightmap[1]);
    std::vector<std::string> arguments = {"mix", Path(c.A), Path(c.B)};
    arguments.insert(arguments.end(), c.Weightmap.begin(), c.Weightmap.end());
    arguments.push_back("-o");
    // The same command writes both a BMP and a PNG, so the two outputs come from the same mix.
    for (const char* out : {"out.bmp", "out.png"}) {
      std::vector<std::string> run = arguments;
      run.push_back(Path(out));
      ASSERT_EQ(Mix(run).status, 0) << out;
    }

    // The window's combination of the same pictures.
    TBitmap32 a, b;
    a.ReadPictureFile(Path(c.A));
    b.ReadPictureFile(Path(c.B));
    TBitmap32 ownB;
    ownB.Assign(&b);
    // Builds the window's combination from the same pictures, for comparison with the tool's BMP
    // output and as the source of the PNG's colours.
    TMixer mixer({.TexA = &a});
    mixer.TexB().Assign(&b);
    mixer.SizeWeightmap();
    if (c.Weightmap[0] == "--formula") {
      // The formula branch shows the numbered formula in the mixer.
      mixer.ShowFormula(std::stoi(c.Weightmap[1]));
    } else {
      LoadPictureIntoPane(mixer.Weightmap(), c.Weightmap[1]);
      // The picture is loaded into the weightmap pane first, and then Recombine builds Comb(),
      // which the comparison below reads.
      mixer.Recombine();
    }
    const auto [bmpWidth, bmpHeight, bmp] = Picture(Path("out.bmp"));
    // The BMP is compared with Comb() on all 32 bits, so the blend's own alpha must be written
    // unchanged.
    EXPECT_EQ(bmp, PixelsOf(mixer.Comb())) << "the BMP is the combination as it is";

    const auto [width, height, png] = Picture(Path("out.png"));
    ASSERT_EQ(width, a.Width());
    // The PNG keeps A's size even where A reaches beyond B.
    ASSERT_EQ(height, a.Height());
    size_t wrong = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint32_t pixel = png[size_t(y) * size_t(width) + size_t(x)];
        const uint32_t alphaA = *a.PixelAddress(x, y) >> 24;
        // Outside the 256 x 256 area B does not reach, so A's own alpha is expected.
        uint32_t expected = alphaA;
        if (x < 256 && y < 256) {
          // B drawn into 256 x 256 by the nearest pixel: column k from
          // column floor(k * width / 256).
          const uint32_t alphaB =
              *ownB.PixelAddress(x * ownB.Width() / 256, y * ownB.Height() / 256) >> 24;
          // Example for the 90 x 70 B: x = 128 maps to column 128 * 90 / 256 = 45, and y = 100
          // maps to row 100 * 70 / 256 = 27. The weight is the low byte of the weightmap pixel at
          // (x, y).
          expected = ExpectedAlpha(alphaA, alphaB, *mixer.Weightmap().PixelAddress(x, y) & 0xFF);
        }
        // The PNG's colour bytes must equal the BMP's colour bytes at the same pixel.
        const uint32_t colour = bmp[size_t(y) * size_t(width) + size_t(x)] & 0x00FFFFFFu;
        if ((pixel >> 24) != expected || (pixel & 0x00FFFFFFu) != colour) {
          // All wrong pixels are counted, but only the first three are printed, so a wholly wrong
          // picture gives a short report.
          if (wrong++ < 3)
            ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << pixel << ", alpha "
                          << expected << " expected";
        }
      }
    EXPECT_EQ(wrong, 0u);
    // With an opaque A, ExpectedAlpha gives 255 + round(over * 0 / 255) = 255 everywhere.
    if (c.A == "opaque_a.bmp") {
      EXPECT_TRUE(std::all_of(png.begin(), png.end(), [](uint32_t p) { return p >> 24 == 255; }));
      // What the BMP keeps: the blend's own alpha, not opaque in between.
      EXPECT_TRUE(std::any_of(bmp.begin(), bmp.end(), [](uint32_t p) { return p >> 24 < 255; }));
    }
  }

  // The files of --formula all are the single mixes' files.
  ASSERT_EQ(Mix({"mix", Path("big_a.bmp"), Path("b.bmp"), "--formula", "all", "--format", "png", "-o",
                 Path("all")})
                .status,
            0);
  // --formula all with --format png must give for formula 9 exactly the bytes of a single run of
  // formula 9.
  ASSERT_EQ(Mix({"mix", Path("big_a.bmp"), Path("b.bmp"), "--formula", "9", "-o", Path("09.png")}).status, 0);
  EXPECT_EQ(Bytes(Path("all/09.png")), Bytes(Path("09.png")));
}

TEST_F(MixToolTest, ConvertScalesWithTheChosenFilter) {
  // Without --filter, --size scales by the nearest pixel.
  ASSERT_EQ(Mix({"convert", Path("a.bmp"), Path("half.bmp"), "--size", "128x64"}).status, 0);
  TBitmap32 source, half;
  source.ReadPictureFile(Path("a.bmp"));
  half.ReadPictureFile(Path("half.bmp"));
  ASSERT_EQ(half.Width(), 128);
  ASSERT_EQ(half.Height(), 64);
  // At half width and a quarter height, pixel (5, 7) comes from (5 * 256 / 128, 7 * 256 / 64) =
  // (10, 28) of the source.
  EXPECT_EQ(*half.PixelAddress(5, 7), *source.PixelAddress(10, 28)) << "nearest by default";

  // The "=" spellings of --size and --filter are accepted, and the linear filter gives different
  // pixels from nearest.
  ASSERT_EQ(Mix({"convert", Path("a.bmp"), Path("soft.bmp"), "--size=128x64", "--filter=linear"})
                .status,
            0);
  TBitmap32 soft;
  soft.ReadPictureFile(Path("soft.bmp"));
  EXPECT_NE(std::memcmp(soft.PixelData(), half.PixelData(), 128 * 64 * 4), 0);
}

TEST_F(MixToolTest, AllFormulasMatchTheSingleOnes) {
  // The folder "all" does not exist beforehand; the run creates it.
  ASSERT_EQ(Mix({"mix", Path("a.bmp"), Path("b.bmp"), "--formula", "all", "-o", Path("all")}).status,
            0);
  // The first, a middle and the last formula are checked.
  for (int n : {1, 9, 24}) {
    const std::string single = Path("single.bmp");
    ASSERT_EQ(Mix({"mix", Path("a.bmp"), Path("b.bmp"), "--formula", std::to_string(n), "-o",
                   single})
                  .status,
              0);
    char name[8];
    // The file names are the number in two digits: "01.bmp" to "24.bmp", six characters plus the
    // terminator in the 8-byte buffer.
    std::snprintf(name, sizeof name, "%02d.bmp", n);
    EXPECT_EQ(Bytes(Path(std::string("all/") + name)), Bytes(single)) << name;
  }
  // Exactly 24 entries: one file per formula and nothing more.
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("all")), fs::directory_iterator()), 24);
}

// An empty picture (a zero-byte JPEG file or nothing on standard input)
// has nothing to mix or write: an error, and no output file at all.
TEST_F(MixToolTest, EmptyPicturesAreAnErrorAndWriteNothing) {
  // Zero-byte files, one with a JPEG extension and one with a BMP extension.
  std::ofstream(Path("empty.jpg"));
  std::ofstream(Path("empty.bmp"));
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"mix", Path("empty.jpg"), Path("b.bmp"), "--formula", "1", "-o", Path("o.bmp")}, Path("empty.jpg")},
      {{"mix", Path("a.bmp"), Path("empty.jpg"), "--formula", "1", "-o", Path("o.bmp")}, Path("empty.jpg")},
      {{"mix", Path("a.bmp"), Path("b.bmp"), "--weightmap", Path("empty.bmp"), "-o", Path("o.bmp")},
       Path("empty.bmp")},
      {{"mix", Path("empty.jpg"), Path("b.bmp"), "--formula", "all", "-o", Path("all")}, Path("empty.jpg")},
      {{"convert", Path("empty.jpg"), Path("o.png")}, Path("empty.jpg")},
      {{"convert", Path("empty.jpg"), "-"}, Path("empty.jpg")},
      {{"convert", "-", Path("o.bmp")}, "standard input"},
  };
  for (const auto& [arguments, file] : cases) {
    const ToolRun run = Mix(arguments);
    EXPECT_EQ(run.status, kExitFileError) << file;
    // The whole of standard error is this single line, the file's name followed by the reason.
    EXPECT_EQ(run.err, "quorvane-mix: " + file + ": the picture is empty\n");
    EXPECT_TRUE(run.out.empty());
  }
  // No single output and no file in the "all" folder was written.
  EXPECT_FALSE(fs::exists(Path("o.bmp")));
  EXPECT_FALSE(fs::exists(Path("o.png")));
  EXPECT_FALSE(fs::exists(Path("all/01.bmp")));
}

// "-" reads standard input, its kind told by the content, and writes
// standard output: the same bytes as with files.
TEST_F(MixToolTest, DashReadsStandardInputAndWritesStandardOutput) {
  ASSERT_EQ(Mix({"convert", Path("a.bmp"), Path("a.png")}).status, 0);
  // A 64 x 32 JPEG made in memory. Each channel's sample is x*4 + y*c, cut to a byte by the
  // uint8_t cast.
  std::ofstream(Path("w.jpg"), std::ios::binary) << [] {
    const auto jpeg = EncodeJpeg({.Width = 64, .Height = 32, .Sample = [](int x, int y, int c) {
                                    return uint8_t(x * 4 + y * c);
                                  }});
    return std::string(jpeg.begin(), jpeg.end());
  }();
  const std::vector<std::string> mix = {"mix", Path("a.bmp"), Path("b.bmp"), "--weightmap"};
  // Mixes a.bmp and b.bmp with the given weightmap into Output. Input becomes standard input, and
  // Tail is appended after the output.
  const auto mixWith = [&](const std::string& Weightmap, const std::string& Output,
                           const std::string& Input = {}, std::vector<std::string> Tail = {}) {
    std::vector<std::string> arguments = mix;
    arguments.insert(arguments.end(), {Weightmap, "-o", Output});
    arguments.insert(arguments.end(), Tail.begin(), Tail.end());
    return Mix(arguments, Input);
  };
  // References written from files: BMP and PNG with the JPEG as the weightmap.
  ASSERT_EQ(mixWith(Path("w.jpg"), Path("ref.bmp")).status, 0);
  ASSERT_EQ(mixWith(Path("w.jpg"), Path("ref.png")).status, 0);

  for (const char* kind : {"w.jpg", "a.bmp", "a.png"}) {
    // The weightmap and the output are both "-", so its kind must be found from the bytes, since
    // there is no name to go by.
    const ToolRun run = mixWith("-", "-", Bytes(Path(kind)));
    ASSERT_EQ(run.status, 0) << kind << run.err;
    // Only the JPEG run is compared with ref.bmp; the other two kinds are different weightmaps.
    if (std::string(kind) == "w.jpg") {
      EXPECT_EQ(run.out, Bytes(Path("ref.bmp")));
    }
    // Written to standard output without --format, the picture is a BMP: its bytes start with
    // "BM".
    EXPECT_EQ(run.out.substr(0, 2), "BM");
  }
  // With --format png, standard output gets the PNG reference's bytes.
  EXPECT_EQ(mixWith("-", "-", Bytes(Path("w.jpg")), {"--format", "png"}).out, Bytes(Path("ref.png")));
  // Texture A read as PNG from standard input mixes exactly like A read from its BMP file.
  EXPECT_EQ(Mix({"mix", "-", Path("b.bmp"), "--formula", "3", "-o", "-"}, Bytes(Path("a.png"))).out,
            Mix({"mix", Path("a.bmp"), Path("b.bmp"), "--formula", "3", "-o", "-"}).out);
  // convert - - copies a BMP from standard input to standard output byte for byte.
  EXPECT_EQ(Mix({"convert", "-", "-"}, Bytes(Path("a.bmp"))).out, Bytes(Path("a.bmp")));

  // Bytes in no format the tool reads are a file error naming standard input, and no output is
  // created.
  const ToolRun unknown = Mix({"convert", "-", Path("o.bmp")}, "GIF90a not a picture");
  EXPECT_EQ(unknown.status, kExitFileError);
  EXPECT_EQ(unknown.err.rfind("quorvane-mix: standard input: ", 0), 0u) << unknown.err;
  EXPECT_FALSE(fs::exists(Path("o.bmp")));
}

// After "--" every word is a file name, even one that starts with "-".
TEST_F(MixToolTest, DoubleDashEndsTheOptions) {
  // File names that look like options.
  fs::copy_file(Path("a.bmp"), Path("-a.bmp"));
  fs::copy_file(Path("b.bmp"), Path("--formula.bmp"));
  const fs::path start = fs::current_path();
  // The working folder is changed so that the names stay as given and still start with "-".
  fs::current_path(dir);
  const ToolRun run =
      Mix({"mix", "--formula", "2", "-o", "o.bmp", "--", "-a.bmp", "--formula.bmp"});
  // Without "--", "-a.bmp" is read as an option and refused.
  const ToolRun bare = Mix({"convert", "-a.bmp", "x.bmp"});
  // The working folder is restored before any ASSERT below, because a failing ASSERT returns from
  // the test and would leave later tests in this folder.
  fs::current_path(start);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(Mix({"mix", Path("a.bmp"), Path("b.bmp"), "--formula", "2", "-o", Path("ref.bmp")}).status,
            0);
  // The output must equal the same mix run with full paths.
  EXPECT_EQ(Bytes(Path("o.bmp")), Bytes(Path("ref.bmp")));
  EXPECT_EQ(bare.status, kExitUsageError);
  EXPECT_NE(bare.err.find("unknown option \"-a.bmp\""), std::string::npos) << bare.err;
}

// The files of --formula all are the same bytes whatever the number of jobs.
TEST_F(MixToolTest, AllFormulasGiveTheSameFilesWhateverTheJobs) {
  const auto folder = [&](const std::string& Name) { return FilesIn(Path(Name)); };
  const std::vector<std::string> all = {"mix", Path("a.bmp"), Path("b.bmp"), "--formula", "all"};
  // Cores is the default number of jobs that Mix passes to the tool.
  const auto run = [&](std::vector<std::string> Tail, int Cores) {
    std::vector<std::string> arguments = all;
    arguments.insert(arguments.end(), Tail.begin(), Tail.end());
    return Mix(arguments, {}, Cores).status;
  };
  // The runs cover an explicit single job with 4 cores, the 4-core default, 30 jobs asked for with
  // one core, and PNG with 1 and 3 jobs.
  ASSERT_EQ(run({"-o", Path("one"), "--jobs", "1"}, 4), 0);
  ASSERT_EQ(run({"-o", Path("default")}, 4), 0);
  ASSERT_EQ(run({"-o", Path("many"), "-j", "30"}, 1), 0);
  ASSERT_EQ(run({"-o", Path("png1"), "--format", "png", "--jobs=1"}, 1), 0);
  ASSERT_EQ(run({"-o", Path("png3"), "--format", "png", "--jobs=3"}, 1), 0);
  const auto one = folder("one");
  ASSERT_EQ(one.size(), 24u);
  // The sorted map shows that the names start at "01.bmp"; for PNG the last one is "24.png".
  EXPECT_EQ(one.begin()->first, "01.bmp");
  // Equal maps mean the same 24 names with the same bytes.
  EXPECT_TRUE(folder("default") == one);
  EXPECT_TRUE(folder("many") == one);
  const auto png = folder("png1");
  ASSERT_EQ(png.size(), 24u);
  EXPECT_EQ(png.rbegin()->first, "24.png");
  EXPECT_TRUE(folder("png3") == png);
}

// Fewer jobs where the memory would not hold as many (here a made-up figure
// through QUORVANE_MIX_MEMORY), said on standard error with --verbose; the
// files stay the same.
TEST_F(MixToolTest, TheMemoryCapsTheJobsAndKeepsTheFiles) {
  const auto folder = [&](const std::string& Name) { return FilesIn(Path(Name)); };
  const std::vector<std::string> all = {"mix", Path("a.bmp"), Path("b.bmp"), "--formula", "all"};
  // The variable is set only for one in-process run and removed right after, so no later run sees
  // the made-up memory figure.
  const auto run = [&](const std::string& Memory, std::vector<std::string> Tail) {
    setenv("QUORVANE_MIX_MEMORY", Memory.c_str(), 1);
    std::vector<std::string> arguments = all;
    arguments.insert(arguments.end(), Tail.begin(), Tail.end());
    // Cores 8 makes the default eight jobs, which the memory then cuts down.
    const ToolRun result = Mix(arguments, {}, 8);
    unsetenv("QUORVANE_MIX_MEMORY");
    return result;
  };
  // A job for a 256 x 256 texture A holds 1.5 MiB, and 3/4 of 4 MiB hold two.
  const ToolRun capped = run("4M", {"-o", Path("capped"), "--verbose"});
  EXPECT_EQ(capped.status, 0) << capped.err;
  // With --verbose the cut is reported as chosen jobs, asked jobs, memory and memory per job.
  EXPECT_EQ(capped.err, "quorvane-mix: 2 jobs, not 8: 4.0 MiB of memory available, 1.5 MiB per job\n");
  const ToolRun quiet = run("4M", {"-o", Path("quiet")});
  // The same cut without --verbose prints nothing, because Mix tells the tool its standard error
  // is no terminal.
  EXPECT_EQ(quiet.err, "") << "standard error is no terminal here";
  const ToolRun asked = run("1G", {"-o", Path("asked"), "-j", "30", "-v"});
  // 3/4 of 1 GiB is 768 MiB, room for 512 jobs of 1.5 MiB. The message shows 24 with no "not 30":
  // 30 jobs were asked for, but there are only 24 files to write.
  EXPECT_EQ(asked.err, "quorvane-mix: 24 jobs: 1.0 GiB of memory available, 1.5 MiB per job\n");
  // With --fit a PNG's job also holds its weightmap drawn into A's size for
  // the composite alpha (A here is not opaque); a BMP's only bands of it.
  const ToolRun fitted = run("4M", {"-o", Path("fitted"), "--fit", "--format", "png", "-v"});
  EXPECT_EQ(fitted.status, 0) << fitted.err;
  // 3 MiB divided by 2.0 MiB per job leaves room for a single job, and the message then says "1
  // job".
  EXPECT_EQ(fitted.err, "quorvane-mix: 1 job, not 8: 4.0 MiB of memory available, 2.0 MiB per job\n");
  const ToolRun banded = run("4M", {"-o", Path("banded"), "--fit", "-v"});
  // With --fit a BMP's job stays at 1.5 MiB, so two jobs fit, as without --fit.
  EXPECT_EQ(banded.err, "quorvane-mix: 2 jobs, not 8: 4.0 MiB of memory available, 1.5 MiB per job\n");
  // The reference is one job with ample memory; the capped and the 30-job folders must match it
  // byte for byte.
  ASSERT_EQ(run("1G", {"-o", Path("one"), "--jobs", "1"}).status, 0);
  const auto one = folder("one");
  ASSERT_EQ(one.size(), 24u);
  EXPECT_TRUE(folder("capped") == one);
  EXPECT_TRUE(folder("asked") == one);

  // A figure that cannot be read is a file error (exit 1), not a usage error, and the message
  // quotes the value.
  const ToolRun bad = run("plenty", {"-o", Path("bad")});
  EXPECT_EQ(bad.status, kExitFileError);
  EXPECT_EQ(bad.err, "quorvane-mix: QUORVANE_MIX_MEMORY must be a number of bytes, or of KiB, MiB, "
                     "GiB or TiB with K, M, G or T after it, not \"plenty\"\n");
}

// With --fit, B and the weightmap lie over the whole of A, drawn into its
// size by the filter: the composite alpha takes B's own alpha and the
// weights from there, for one formula and for --formula all alike. Over an
// opaque A it is opaque everywhere.
TEST_F(MixToolTest, PngOutputWithFitCarriesTheCompositeAlpha) {
  // A texture with varying alpha, and an opaque copy of it made in the block below.
  WriteTexture(Path("big_a.bmp"), 300, 270, 3);
  {
    TBitmap32 opaque;
    opaque.ReadPictureFile(Path("big_a.bmp"));
    // MakeOpaque is applied before writing, giving the same texture as opaque_a.bmp.
    opaque.MakeOpaque();
    opaque.WritePictureFile(Path("opaque_a.bmp"));
  }
  for (const char* nameOfA : {"big_a.bmp", "opaque_a.bmp"}) {
    SCOPED_TRACE(nameOfA);
    const std::vector<std::string> mix = {"mix", Path(nameOfA), Path("b.bmp"), "--fit", "--formula"};
    const auto run = [&](std::vector<std::string> Tail) {
      std::vector<std::string> arguments = mix;
      arguments.insert(arguments.end(), Tail.begin(), Tail.end());
      return Mix(arguments).status;
    };
    // The folder is removed so that each A's --formula all run writes into a fresh folder.
    fs::remove_all(Path("all"));
    ASSERT_EQ(run({"7", "-o", Path("out.bmp")}), 0);
    ASSERT_EQ(run({"7", "-o", Path("out.png")}), 0);
    ASSERT_EQ(run({"all", "--format", "png", "-o", Path("all")}), 0);
    // The file for formula 7 from --formula all equals the single run's PNG.
    EXPECT_EQ(Bytes(Path("all/07.png")), Bytes(Path("out.png")));

    TBitmap32 a, b, fittedB, fittedWeights;
    a.ReadPictureFile(Path(nameOfA));
    b.ReadPictureFile(Path("b.bmp"));
    // A mixer without textures only supplies the weightmap of formula 7 at its own size.
    TMixer mixer;
    mixer.SizeWeightmap();
    mixer.ShowFormula(7);
    // No --filter was given, so the tool's --fit is matched by drawing with sfLinear: B and the
    // weightmap are each drawn to A's 300 x 270.
    DrawFitted(fittedB, b, a.Width(), a.Height(), sfLinear);
    DrawFitted(fittedWeights, mixer.Weightmap(), a.Width(), a.Height(), sfLinear);
    const auto [bmpWidth, bmpHeight, bmp] = Picture(Path("out.bmp"));
    const auto [width, height, png] = Picture(Path("out.png"));
    ASSERT_EQ(width, 300);
    ASSERT_EQ(height, 270);
    size_t wrong = 0;
    bool translucent = false;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const size_t i = size_t(y) * size_t(width) + size_t(x);
        // The expected alpha comes from A's alpha, the fitted B's alpha and the low byte of the
        // fitted weight at the same index.
        const uint32_t expected = ExpectedAlpha(a.PixelData()[i] >> 24, fittedB.PixelData()[i] >> 24,
                                                fittedWeights.PixelData()[i] & 0xFF);
        // The PNG's colours must still be the BMP's colours; only the alpha comes from the
        // composite.
        translucent = translucent || expected < 255;
        if (png[i] >> 24 != expected || (png[i] & 0x00FFFFFFu) != (bmp[i] & 0x00FFFFFFu)) {
          if (wrong++ < 3)
            ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << png[i] << ", alpha "
                          << expected << " expected";
        }
      }
    EXPECT_EQ(wrong, 0u);
    // Some pixel must be translucent over the non-opaque A, and none over the opaque one.
    EXPECT_EQ(translucent, std::string(nameOfA) == "big_a.bmp");
  }
}

// Options as GNU tools read them: values stuck to short options, short
// flags sharing a word, long options shortened to any prefix that names one
// of them. Each accepted form writes what the spelled-out one writes.
TEST_F(MixToolTest, OptionsAreReadAsGnuToolsReadThem) {
  const std::string a = Path("a.bmp"), b = Path("b.bmp"), out = Path("out.bmp");
  // References written with spelled-out options, one each for a formula, a picture as the
  // weightmap and a scaling convert.
  ASSERT_EQ(Mix({"mix", a, b, "--formula", "5", "-o", Path("ref.bmp")}).status, 0);
  ASSERT_EQ(Mix({"mix", a, b, "--weightmap", a, "-o", Path("ref_w.bmp")}).status, 0);
  ASSERT_EQ(Mix({"convert", a, Path("ref_c.png"), "--size", "64x32", "--filter", "linear"}).status, 0);
  struct Accepted {
    std::vector<std::string> Arguments;
    std::string Reference;
  };
  // Accepted forms: a value stuck to -o, --output and --out= as shortened names, --o and --forma
  // as prefixes, --weight and --w= for --weightmap, -j4, and -vj2, which is -v followed by -j with
  // the value 2. --formula given exactly is accepted although it is also a prefix of
  // --formula-text.
  const Accepted accepted[] = {
      {{"mix", a, b, "--formula", "5", "-o" + out}, "ref.bmp"},
      {{"mix", a, b, "--formula=5", "--output", out}, "ref.bmp"},
      {{"mix", a, b, "--formula", "5", "--out=" + out}, "ref.bmp"},
      {{"mix", a, b, "--formula", "5", "--o", out, "--forma=bmp"}, "ref.bmp"},
      {{"mix", a, b, "--weight", a, "-o", out}, "ref_w.bmp"},
      {{"mix", a, b, "--w=" + a, "-o", out, "-j4"}, "ref_w.bmp"},
      {{"mix", a, b, "--formula", "5", "-vj2", "-o", out}, "ref.bmp"},
      {{"convert", a, Path("out.png"), "--si", "64x32", "--fi=linear"}, "ref_c.png"},
  };
  for (const Accepted& c : accepted) {
    std::string line;
    for (const auto& word : c.Arguments) line += word + " ";
    // Outputs from the previous case are removed, so a stale file cannot pass the comparison.
    fs::remove(out);
    fs::remove(Path("out.png"));
    const ToolRun run = Mix(c.Arguments);
    ASSERT_EQ(run.status, 0) << line << run.err;
    EXPECT_EQ(run.err, "") << line;
    // The convert case writes out.png; the mix cases write out.bmp.
    const std::string written = c.Reference.ends_with(".png") ? Path("out.png") : out;
    EXPECT_EQ(Bytes(written), Bytes(Path(c.Reference))) << line;
  }

  const std::string help = " (see quorvane-mix --help)\n";
  // Refused forms: prefixes that fit several long options, with the candidates listed; a name
  // longer than any option; an unknown letter inside a group; a value given to a flag; a missing
  // value; repeats; -j with convert, which has no such option, so the whole word is reported;
  // --png-level outside 0 to 9 or with BMP output; and several weightmap sources.
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"mix", a, b, "--form", "5", "-o", out},
       "quorvane-mix: option \"--form\" is ambiguous: --format, --formula, --formula-text" + help},
      {{"mix", a, b, "--formu", "5", "-o", out},
       "quorvane-mix: option \"--formu\" is ambiguous: --formula, --formula-text" + help},
      {{"mix", a, b, "--f=5", "-o", out},
       "quorvane-mix: option \"--f\" is ambiguous: --filter, --fit, --format, --formula, --formula-text" +
           help},
      {{"convert", a, out, "--f", "linear"},
       "quorvane-mix: option \"--f\" is ambiguous: --filter, --format" + help},
      {{"mix", a, b, "--formula", "5", "-o", out, "--x"}, "quorvane-mix: unknown option \"--x\"" + help},
      {{"mix", a, b, "--formula", "5", "-o", out, "--formulas", "5"},
       "quorvane-mix: unknown option \"--formulas\"" + help},
      {{"mix", a, b, "--formula", "5", "-vx", "-o", out},
       "quorvane-mix: unknown option \"-x\" in \"-vx\"" + help},
      {{"mix", a, b, "--formula", "5", "--verb=yes", "-o", out},
       "quorvane-mix: option \"--verb\" takes no value" + help},
      {{"mix", a, b, "--formula", "5", "-o"}, "quorvane-mix: option \"-o\" needs a value" + help},
      {{"mix", a, b, "--formula", "5", "-v", "-vo", out}, "quorvane-mix: option \"-v\" given twice" + help},
      {{"mix", a, b, "--formula", "5", "-o", out, "--out", out},
       "quorvane-mix: option \"--out\" given twice" + help},
      {{"convert", a, out, "-j4"}, "quorvane-mix: unknown option \"-j4\"" + help},
      {{"convert", a, Path("out.png"), "--png-level", "10"},
       "quorvane-mix: --png-level must be a number from 0 to 9, not \"10\"" + help},
      {{"mix", a, b, "--formula", "5", "-o", Path("out.png"), "--png-l=-1"},
       "quorvane-mix: --png-level must be a number from 0 to 9, not \"-1\"" + help},
      {{"mix", a, b, "--formula", "5", "-o", out, "--png-level", "9"},
       "quorvane-mix: --png-level sets how hard a PNG is compressed, but the output is BMP" + help},
      {{"mix", a, b, "--formula", "1", "--weightmap", a, "-o", out},
       "quorvane-mix: --formula and --weightmap cannot be given together; give only one" + help},
      {{"mix", a, b, "--weight", a, "--formula=2", "-o", out},
       "quorvane-mix: --formula and --weightmap cannot be given together; give only one" + help},
      {{"mix", a, b, "--formula-t", "x", "--weight", a, "--formula=2", "-o", out},
       "quorvane-mix: --formula, --formula-text and --weightmap cannot be given together; give only one" +
           help},
  };
  for (const auto& [arguments, message] : refused) {
    fs::remove(out);
    const ToolRun run = Mix(arguments);
    EXPECT_EQ(run.status, kExitUsageError) << message;
    // The whole of standard error must be the message, so each refusal prints exactly one line.
    EXPECT_EQ(run.err, message);
    EXPECT_FALSE(fs::exists(out)) << message;
  }
}

// --formula all writes a folder; a name that looks like a picture file is
// most likely a mistake, unless a folder of that name is there already.
TEST_F(MixToolTest, FormulaAllRefusesAPictureFileName) {
  // Each call appends the output name after "-o".
  const std::vector<std::string> all = {"mix", Path("a.bmp"), Path("b.bmp"), "--formula", "all", "-o"};
  // Picture extensions count in any case, including .tif, .ico and .wmf.
  for (const std::string name : {"result.png", "result.BMP", "shot.jpeg", "scan.tif", "icon.ico", "x.wmf"}) {
    std::vector<std::string> arguments = all;
    arguments.push_back(Path(name));
    const ToolRun run = Mix(arguments);
    EXPECT_EQ(run.status, kExitUsageError) << name;
    EXPECT_EQ(run.err, "quorvane-mix: --formula all writes a folder of 24 files; \"" + Path(name) +
                           "\" looks like a picture file name (see quorvane-mix --help)\n");
    EXPECT_FALSE(fs::exists(Path(name))) << name;
  }
  // A folder that already exists is used even when its name ends in .png.
  fs::create_directories(Path("shots.png"));
  // A name with no extension, one whose extension is not on the list, and the existing folder are
  // all accepted, and the 24th file is written inside each.
  for (const std::string name : {"result", "result.tga", "shots.png"}) {
    std::vector<std::string> arguments = all;
    arguments.push_back(Path(name));
    const ToolRun run = Mix(arguments);
    EXPECT_EQ(run.status, 0) << name << run.err;
    EXPECT_TRUE(fs::exists(Path(name + "/24.bmp"))) << name;
  }
}

// Every message names the file and says in plain words what is wrong with
// it; the JPEG reader's number comes with the library's own message.
TEST_F(MixToolTest, MessagesNameTheFileAndSayWhatIsWrong) {
  // Prepares a folder given as a picture, text in a .jpg, a plain file where --formula all wants a
  // folder, and a name with no extension.
  fs::create_directories(Path("pics"));
  std::ofstream(Path("hello.jpg")) << "hello";
  std::ofstream(Path("taken")) << "a file";
  std::ofstream(Path("noextension")) << "BM";
  struct Case {
    std::vector<std::string> Arguments;
    std::string Input;
    std::string Message;
  };
  // The JPEG case shows the library's numbered message, followed by the file's first two bytes.
  const Case cases[] = {
      {{"convert", Path("pics"), Path("o.bmp")}, "", Path("pics") + ": is a folder, not a picture file"},
      {{"mix", Path("a.bmp"), Path("pics"), "--formula", "1", "-o", Path("o.bmp")}, "",
       Path("pics") + ": is a folder, not a picture file"},
      {{"convert", Path("hello.jpg"), Path("o.bmp")}, "",
       Path("hello.jpg") + ": JPEG-Fehler #53: Not a JPEG file: starts with 0x68 0x65"},
      {{"convert", "-", Path("o.bmp")}, "hello",
       "standard input: The data is not a picture in any format the program reads (BMP, JPEG, PNG, GIF, "
       "WebP, TIFF, icon or metafile)"},
      {{"convert", Path("noextension"), Path("o.bmp")}, "",
       Path("noextension") + ": The file name has no extension to tell the picture's kind (such as .jpg or "
                             ".png)"},
      {{"mix", Path("a.bmp"), Path("b.bmp"), "--formula", "all", "-o", Path("taken")}, "",
       Path("taken") + ": is there and is not a folder"},
  };
  for (const Case& c : cases) {
    // c.Input becomes standard input; only the "-" case reads it.
    const ToolRun run = Mix(c.Arguments, c.Input);
    EXPECT_EQ(run.status, kExitFileError) << c.Message;
    // Each failure is exactly one line: the tool's prefix, the file and the reason.
    EXPECT_EQ(run.err, "quorvane-mix: " + c.Message + "\n");
  }
  EXPECT_FALSE(fs::exists(Path("o.bmp")));
}

// A picture that still reads though damaged (a JPEG file cut short, a TIFF
// with a tag libtiff does not know) is used as it is, and one warning line
// names the file and what the library found; the exit status stays 0.
TEST_F(MixToolTest, DamagedPicturesThatStillReadGiveOneWarningLine) {
  auto jpeg = EncodeJpeg({.Width = 64, .Height = 64, .Sample = [](int x, int y, int c) {
                            return uint8_t(x * 3 + y * 5 + c * 40);
                          }});
  // Half of the encoded JPEG, cut off in the middle of its data.
  jpeg.resize(jpeg.size() / 2);
  const std::string cut = Path("cut.jpg");
  std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
  // A TIFF from the test fixtures holding a tag libtiff does not know.
  const auto tiff = TiffWithUnknownTag();
  std::ofstream(Path("tag.tif"), std::ios::binary)
      .write(reinterpret_cast<const char*>(tiff.data()), std::streamsize(tiff.size()));
  // Both JPEG cases give this text after the file's name.
  const std::string jpegWarning = ": Premature end of JPEG file; Corrupt JPEG data: premature end of data segment\n";
  struct Case {
    std::vector<std::string> Arguments;
    std::string Input;
    std::string Warning;
  };
  const Case cases[] = {
      {{"mix", cut, Path("b.bmp"), "--formula", "2", "-o", Path("o.bmp")}, "", cut + jpegWarning},
      {{"mix", Path("a.bmp"), Path("b.bmp"), "--weightmap", cut, "-o", Path("o.png")}, "", cut + jpegWarning},
      {{"convert", "-", Path("o.bmp")}, std::string(jpeg.begin(), jpeg.end()), "standard input" + jpegWarning},
      {{"convert", Path("tag.tif"), Path("o.bmp")}, "",
       Path("tag.tif") + ": TIFFReadDirectory: Unknown field with tag 50000 (0xc350) encountered\n"},
  };
  for (const Case& c : cases) {
    // Outputs are removed first, so the existence check below only sees what this case wrote.
    fs::remove(Path("o.bmp"));
    fs::remove(Path("o.png"));
    const ToolRun run = Mix(c.Arguments, c.Input);
    EXPECT_EQ(run.status, 0) << c.Warning;
    // A single warning line, with the exit status still 0.
    EXPECT_EQ(run.err, "quorvane-mix: warning: " + c.Warning);
    EXPECT_TRUE(fs::exists(Path("o.bmp")) || fs::exists(Path("o.png"))) << c.Warning;
  }
  // The TIFF case ran last, and each case removes o.bmp first, so o.bmp here is the TIFF's
  // convert. A width of 2 shows the TIFF was read.
  EXPECT_EQ(std::get<0>(Picture(Path("o.bmp"))), 2) << "the TIFF was read";
}

// A picture's bytes are never written to a terminal: refused before
// anything is read, with how to write it instead; texts still are.
TEST_F(MixToolTest, PicturesAreNotWrittenToATerminal) {
  // The sixth field tells the tool that its standard output is a terminal.
  const auto onTerminal = [](std::vector<std::string> Arguments) {
    std::istringstream in;
    std::ostringstream out, err;
    const int status = RunMixTool(Arguments, {in, out, err, false, 1, true});
    return ToolRun{status, out.str(), err.str()};
  };
  const std::string refusal = "quorvane-mix: refusing to write a picture to a terminal; redirect standard output or ";
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"mix", Path("a.bmp"), Path("b.bmp"), "--formula", "1", "-o", "-"}, refusal + "use -o FILE\n"},
      {{"mix", Path("missing.bmp"), Path("b.bmp"), "--formula", "1", "-o-", "--format", "png"},
       refusal + "use -o FILE\n"},
      {{"convert", Path("a.bmp"), "-"}, refusal + "name an output file\n"},
  };
  for (const auto& [arguments, message] : refused) {
    const ToolRun run = onTerminal(arguments);
    EXPECT_EQ(run.status, kExitUsageError) << message;
    // The refusal names the fix that fits the command: -o FILE for mix, an output operand for
    // convert.
    EXPECT_EQ(run.err, message);
    EXPECT_EQ(run.out, "");
  }
  // Text output is written to the terminal as usual.
  EXPECT_EQ(onTerminal({"formulas"}).out, Mix({"formulas"}).out);
  EXPECT_EQ(onTerminal({"--help"}).status, 0);
  // A picture written to a named file is allowed even with standard output on a terminal.
  const ToolRun toFile = onTerminal({"convert", Path("a.bmp"), Path("copy.bmp")});
  EXPECT_EQ(toFile.status, 0);
  EXPECT_EQ(Bytes(Path("copy.bmp")), Bytes(Path("a.bmp")));
}

// On a terminal a single mix or convert of large pictures shows its steps on
// one line, rewritten in place and cleared at the end; small ones, and any
// run whose standard error is no terminal, print nothing.
TEST_F(MixToolTest, LargeRunsShowTheirStepsOnATerminal) {
  // A texture of 2048 x 2048, large enough to make the tool show its steps.
  WriteTexture(Path("large.bmp"), 2048, 2048, 5);
  const fs::path start = fs::current_path();
  // Short relative names make the progress texts predictable.
  fs::current_path(dir);
  // Terminal is the fourth field, which says whether standard error is a terminal.
  const auto run = [](std::vector<std::string> Arguments, bool Terminal) {
    std::istringstream in;
    std::ostringstream out, err;
    const int status = RunMixTool(Arguments, {in, out, err, Terminal, 1});
    return ToolRun{status, out.str(), err.str()};
  };
  const ToolRun large = run({"mix", "large.bmp", "b.bmp", "--formula", "3", "-o", "out.bmp"}, true);
  // The input is small but the scaled output is large: the line shows scaling and writing, but no
  // reading.
  const ToolRun scaled = run({"convert", "a.bmp", "big.bmp", "--size", "2100x2000"}, true);
  const ToolRun small = run({"mix", "a.bmp", "b.bmp", "--formula", "3", "-o", "small.bmp"}, true);
  const ToolRun piped = run({"mix", "large.bmp", "b.bmp", "--formula", "3", "-o", "piped.bmp"}, false);
  // The folder is restored before the ASSERTs, so a failure cannot leave later tests in it.
  fs::current_path(start);
  ASSERT_EQ(large.status, 0) << large.err;
  EXPECT_NE(large.err.find("\rquorvane-mix: reading large.bmp"), std::string::npos) << large.err;
  EXPECT_NE(large.err.find("\rquorvane-mix: reading b.bmp"), std::string::npos) << large.err;
  EXPECT_NE(large.err.find("\rquorvane-mix: mixing"), std::string::npos) << large.err;
  EXPECT_NE(large.err.find("\rquorvane-mix: writing out.bmp"), std::string::npos) << large.err;
  // The steps appear in order: both reads, then mixing, then writing.
  EXPECT_LT(large.err.find("reading b.bmp"), large.err.find("mixing"));
  EXPECT_LT(large.err.find("mixing"), large.err.find("writing"));
  // Cleared: the last thing written is spaces over the line.
  const std::string cleared =
      std::string("\r").append(std::string("quorvane-mix: writing out.bmp").size(), ' ').append("\r");
  EXPECT_TRUE(large.err.ends_with(cleared)) << large.err;
  // The line is only rewritten in place, never ended with a newline.
  EXPECT_EQ(large.err.find('\n'), std::string::npos);
  ASSERT_EQ(scaled.status, 0);
  EXPECT_NE(scaled.err.find("\rquorvane-mix: scaling"), std::string::npos) << scaled.err;
  EXPECT_NE(scaled.err.find("\rquorvane-mix: writing big.bmp"), std::string::npos) << scaled.err;
  EXPECT_EQ(scaled.err.find("reading"), std::string::npos) << "a.bmp is small: " << scaled.err;
  EXPECT_EQ(small.err, "");
  EXPECT_EQ(piped.err, "");
  // Showing progress does not change the written file.
  EXPECT_EQ(Bytes(Path("out.bmp")), Bytes(Path("piped.bmp")));
}

// --fit gives the library's draws and combination in either routine set,
// and --formula all --fit the same files as the single formulas, whatever
// the number of jobs.
TEST_F(MixToolTest, FitMatchesTheLibraryInEitherRoutineSet) {
  WriteTexture(Path("big.bmp"), 333, 301, 3);
  // The table is built before RenderWeightmap draws the expected weightmaps below.
  BuildCosTab();
  int checked = 0;
  for (const TCpuLevel level : {TCpuLevel::Plain, TCpuLevel::SSE2}) {
    // A routine set the machine cannot install is skipped; checked counts the sets actually tried.
    if (!InstallCpuLevelForTesting(level)) continue;
    ++checked;
    const std::string name = CpuLevelName(level);
    const std::vector<std::string> mix = {"mix", Path("big.bmp"), Path("b.bmp"), "--fit",
                                          "--filter", "spline"};
    const auto run = [&](std::vector<std::string> Tail) {
      std::vector<std::string> arguments = mix;
      arguments.insert(arguments.end(), Tail.begin(), Tail.end());
      // Three cores make the default three jobs for the run without -j.
      return Mix(arguments, {}, 3).status;
    };
    ASSERT_EQ(run({"--formula", "all", "-o", Path(name + "1"), "-j", "1"}), 0);
    // Formulas 2, 14 and 23 must give the same bytes from 1 job, from 3 jobs and from a single
    // run.
    ASSERT_EQ(run({"--formula", "all", "-o", Path(name + "3")}), 0);
    for (int n : {2, 14, 23}) {
      char file[8];
      std::snprintf(file, sizeof file, "%02d.bmp", n);
      ASSERT_EQ(run({"--formula", std::to_string(n), "-o", Path("single.bmp")}), 0);
      EXPECT_EQ(Bytes(Path(name + "1/" + file)), Bytes(Path("single.bmp"))) << name << n;
      EXPECT_EQ(Bytes(Path(name + "3/" + file)), Bytes(Path("single.bmp"))) << name << n;

      TBitmap32 a, b, w, fittedB, fittedW, expected, written;
      a.ReadPictureFile(Path("big.bmp"));
      b.ReadPictureFile(Path("b.bmp"));
      w.SetDimensions(WeightmapSize, WeightmapSize);
      RenderWeightmap(w, FormulaEntry(n));
      for (auto [from, to] : {std::pair{&b, &fittedB}, std::pair{&w, &fittedW}}) {
        // sfSpline matches --filter spline; B and the weightmap are both drawn to A's 333 x 301
        // before Combine.
        from->SetStretchFilter(sfSpline);
        to->SetDimensions(a.Width(), a.Height());
        from->DrawInto(to, to->FullRect());
      }
      Combine(expected, a, fittedB, fittedW);
      written.ReadPictureFile(Path("single.bmp"));
      // The single run's pixels must equal the library's combination exactly, in the current
      // routine set.
      EXPECT_EQ(PixelsOf(written), PixelsOf(expected)) << name << n;
    }
  }
  // The test fails if no routine set could be installed at all.
  EXPECT_GE(checked, 1);
  // The routine set the machine allows is installed again for the tests that follow.
  InstallCpuLevelForTesting(AllowedCpuLevel());
}

// A division or mod by zero gives 0 for that pixel: the weight 0 leaves
// texture A as it is.
TEST_F(MixToolTest, FormulaTextDividingByZeroGivesZero) {
  // Each formula reduces to 0 everywhere. In the first, x div 0 and y mod 0 are both 0. In the
  // other two the divisor is built as y-y or x-x, so the zero is only known per pixel.
  for (const char* formula : {"x div 0 + y mod 0", "(x+1) div (y-y) * 9", "x mod (x-x) - 0"}) {
    ASSERT_EQ(Mix({"mix", Path("a.bmp"), Path("b.bmp"), "--formula-text", formula, "-o",
                   Path("zero.bmp")})
                  .status,
              0)
        << formula;
    // Weight 0 everywhere gives A's file back: size and all 32 bits of each pixel.
    EXPECT_EQ(Picture(Path("zero.bmp")), Picture(Path("a.bmp"))) << formula;
  }
}

TEST_F(MixToolTest, FormulasListsTheFormulaBoxTexts) {
  const ToolRun run = Mix({"formulas"});
  EXPECT_EQ(run.status, 0);
  std::istringstream lines(run.out);
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) all.push_back(line);
  // One line per formula, 24 in all, each written as the number, a colon, two spaces and the
  // formula's text.
  ASSERT_EQ(all.size(), 24u);
  EXPECT_EQ(all[0], "1:  x");
  EXPECT_EQ(all[10], "11:  min(255,255*y/(255-x)");
  EXPECT_EQ(all[23], "24:  x xor y");
}

TEST_F(MixToolTest, HelpAndVersion) {
  const ToolRun help = Mix({"--help"});
  EXPECT_EQ(help.status, 0);
  // The help text must show the mix synopsis, the formula text option, the --fit and --filter
  // pair, the formulas command and the rule for division by zero.
  for (const char* text : {"quorvane-mix mix A B", "--formula-text EXPR", "[--fit [--filter F]]",
                           "formulas [--definitions]", "division or mod by zero gives 0"})
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  const ToolRun version = Mix({"--version"});
  EXPECT_EQ(version.status, 0);
  // The version line starts with the program's name and a space.
  EXPECT_EQ(version.out.rfind("quorvane-mix ", 0), 0u);
}

}  // namespace
