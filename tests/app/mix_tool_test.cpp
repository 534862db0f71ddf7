#include "app/combination.h"
#include "app/formula_catalogue.h"
#include "app/weightmap.h"
#include "app/mix_tool.h"
#include "pictures/codec/codec_image.h"
#include "base/streams.h"
#include "raster/bitmap/bitmap32.h"
#include "raster/blend/blend_testing.h"
#include "raster/resample/resample_helpers.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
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

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

// Runs the tool with Input as its standard input and Cores as its default
// number of jobs.
ToolRun Mix(std::vector<std::string> Arguments, const std::string& Input = {}, int Cores = 1) {
  std::istringstream in(Input);
  std::ostringstream out, err;
  const int status = RunMixTool(Arguments, {in, out, err, false, Cores});
  return {status, out.str(), err.str()};
}

std::vector<uint32_t> PixelsOf(TBitmap32& Bitmap) {
  return {Bitmap.PixelData(), Bitmap.PixelData() + size_t(Bitmap.Width()) * size_t(Bitmap.Height())};
}

// What the picture loader reads from FileName: width, height, pixels.
std::tuple<int, int, std::vector<uint32_t>> Picture(const std::string& FileName) {
  TBitmap32 b;
  b.ReadPictureFile(FileName);
  return {b.Width(), b.Height(), PixelsOf(b)};
}

std::string Bytes(const fs::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class MixToolTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("mix_tool_test_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    WriteTexture(Path("a.bmp"), 256, 256, 0);
    WriteTexture(Path("b.bmp"), 300, 200, 7);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string Path(const std::string& Name) const { return (dir / Name).string(); }

  // A 32-bit BMP whose pixels, alpha included, differ everywhere.
  static void WriteTexture(const std::string& FileName, int W, int H, uint32_t Seed) {
    TBitmap32 b;
    b.SetDimensions(W, H);
    for (int i = 0; i < W * H; ++i) b.PixelData()[i] = (uint32_t(i) * 2654435761u) ^ Seed;
    b.WritePictureFile(FileName);
  }

  fs::path dir;
};

TEST_F(MixToolTest, BadCommandLinesExitWithTwoAndOneLine) {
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
    for (const auto& a : arguments) line += a + " ";
    EXPECT_EQ(run.status, kExitUsageError) << line;
    // A formula that does not parse takes three lines: itself, a caret and
    // what was expected.
    const bool formulaText = std::find(arguments.begin(), arguments.end(), "") != arguments.end();
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), formulaText ? 3 : 1) << run.err;
    EXPECT_TRUE(run.out.empty()) << line;
  }
  EXPECT_FALSE(fs::exists(Path("out.bmp")));
  EXPECT_FALSE(fs::exists(Path("all")));
}

// Only .bmp and .png tell the output format; anything else needs --format,
// and is refused before any picture is read.
TEST_F(MixToolTest, OutputNamesOfNoKnownFormatAreRefused) {
  for (const std::string name : {"out.jpg", "out.tga", "out", "out.bmp.old", "dir.png/out"}) {
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"mix", Path("missing.bmp"), Path("b.bmp"), "--formula", "2"},
          std::vector<std::string>{"convert", Path("missing.bmp")}}) {
      std::vector<std::string> arguments = command;
      if (command[0] == "mix") arguments.push_back("-o");
      arguments.push_back(Path(name));
      const ToolRun run = Mix(arguments);
      EXPECT_EQ(run.status, kExitUsageError) << name;
      EXPECT_NE(run.err.find(".bmp or .png"), std::string::npos) << run.err;
      EXPECT_NE(run.err.find("--format bmp or --format png"), std::string::npos) << run.err;
    }
    EXPECT_FALSE(fs::exists(Path(name)));
  }
}

TEST_F(MixToolTest, FilesThatFailExitWithOneNamingTheFile) {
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
  EXPECT_NE(Mix({"convert", Path("broken.jpg"), Path("o.bmp")}).err.find("JPEG-Fehler #"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(Path("o.bmp")));
}

TEST_F(MixToolTest, FailedWriteLeavesNoFileBehind) {
  // Renaming over a folder fails after the picture was written.
  fs::create_directories(Path("taken.bmp"));
  const ToolRun run = Mix({"convert", Path("a.bmp"), Path("taken.bmp")});
  EXPECT_EQ(run.status, kExitFileError);
  EXPECT_TRUE(fs::is_directory(Path("taken.bmp")));
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find("taken.bmp."), std::string::npos)
        << "temporary left: " << entry.path();
}

TEST_F(MixToolTest, ConvertRoundTripsA32BitBmp) {
  ASSERT_EQ(Mix({"convert", Path("a.bmp"), Path("copy.BMP")}).status, 0);
  EXPECT_EQ(Bytes(Path("copy.BMP")), Bytes(Path("a.bmp")));
  EXPECT_EQ(fs::status(Path("copy.BMP")).permissions() & fs::perms::others_read,
            fs::perms::others_read);
  // --format chooses whatever the name says.
  ASSERT_EQ(Mix({"convert", Path("a.bmp"), Path("copy.jpg"), "--format", "bmp"}).status, 0);
  EXPECT_EQ(Bytes(Path("copy.jpg")), Bytes(Path("a.bmp")));
}

// A PNG output holds the BMP output's pixels, alpha included, whether the
// name or --format chose it.
TEST_F(MixToolTest, PngOutputHasTheSamePixelsAndAlpha) {
  const std::vector<std::string> mix = {"mix", Path("a.bmp"), Path("b.bmp"), "--formula", "5", "-o"};
  const auto with = [&](std::vector<std::string> Tail) {
    std::vector<std::string> arguments = mix;
    arguments.insert(arguments.end(), Tail.begin(), Tail.end());
    return Mix(arguments).status;
  };
  ASSERT_EQ(with({Path("c.bmp")}), 0);
  ASSERT_EQ(with({Path("c.png")}), 0);
  ASSERT_EQ(with({Path("c.PNG.bmp"), "--format=png"}), 0);
  ASSERT_EQ(with({Path("c2.bmp"), "--format", "PNG"}), 0);
  EXPECT_EQ(Bytes(Path("c.png")).substr(0, 4), "\x89PNG");
  EXPECT_EQ(Bytes(Path("c.PNG.bmp")), Bytes(Path("c.png")));
  EXPECT_EQ(Bytes(Path("c2.bmp")), Bytes(Path("c.png")));
  const auto bmp = Picture(Path("c.bmp"));
  EXPECT_EQ(Picture(Path("c.png")), bmp);
  // The texture's alpha is mixed too (A's alpha bytes differ everywhere), so
  // a PNG that dropped or premultiplied it would differ.
  const auto& pixels = std::get<2>(bmp);
  EXPECT_TRUE(std::any_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p >> 24 < 16; }));

  ASSERT_EQ(Mix({"convert", Path("a.bmp"), Path("a.png")}).status, 0);
  EXPECT_EQ(Picture(Path("a.png")), Picture(Path("a.bmp")));
}

TEST_F(MixToolTest, ConvertScalesWithTheChosenFilter) {
  ASSERT_EQ(Mix({"convert", Path("a.bmp"), Path("half.bmp"), "--size", "128x64"}).status, 0);
  TBitmap32 source, half;
  source.ReadPictureFile(Path("a.bmp"));
  half.ReadPictureFile(Path("half.bmp"));
  ASSERT_EQ(half.Width(), 128);
  ASSERT_EQ(half.Height(), 64);
  EXPECT_EQ(*half.PixelAddress(5, 7), *source.PixelAddress(10, 28)) << "nearest by default";

  ASSERT_EQ(Mix({"convert", Path("a.bmp"), Path("soft.bmp"), "--size=128x64", "--filter=linear"})
                .status,
            0);
  TBitmap32 soft;
  soft.ReadPictureFile(Path("soft.bmp"));
  EXPECT_NE(std::memcmp(soft.PixelData(), half.PixelData(), 128 * 64 * 4), 0);
}

TEST_F(MixToolTest, AllFormulasMatchTheSingleOnes) {
  ASSERT_EQ(Mix({"mix", Path("a.bmp"), Path("b.bmp"), "--formula", "all", "-o", Path("all")}).status,
            0);
  for (int n : {1, 9, 24}) {
    const std::string single = Path("single.bmp");
    ASSERT_EQ(Mix({"mix", Path("a.bmp"), Path("b.bmp"), "--formula", std::to_string(n), "-o",
                   single})
                  .status,
              0);
    char name[8];
    std::snprintf(name, sizeof name, "%02d.bmp", n);
    EXPECT_EQ(Bytes(Path(std::string("all/") + name)), Bytes(single)) << name;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("all")), fs::directory_iterator()), 24);
}

// An empty picture (a zero-byte JPEG file or nothing on standard input)
// has nothing to mix or write: an error, and no output file at all.
TEST_F(MixToolTest, EmptyPicturesAreAnErrorAndWriteNothing) {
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
    EXPECT_EQ(run.err, "quorvane-mix: " + file + ": the picture is empty\n");
    EXPECT_TRUE(run.out.empty());
  }
  EXPECT_FALSE(fs::exists(Path("o.bmp")));
  EXPECT_FALSE(fs::exists(Path("o.png")));
  EXPECT_FALSE(fs::exists(Path("all/01.bmp")));
}

// "-" reads standard input, its kind told by the content, and writes
// standard output: the same bytes as with files.
TEST_F(MixToolTest, DashReadsStandardInputAndWritesStandardOutput) {
  ASSERT_EQ(Mix({"convert", Path("a.bmp"), Path("a.png")}).status, 0);
  std::ofstream(Path("w.jpg"), std::ios::binary) << [] {
    const auto jpeg = EncodeJpeg({.Width = 64, .Height = 32, .Sample = [](int x, int y, int c) {
                                    return uint8_t(x * 4 + y * c);
                                  }});
    return std::string(jpeg.begin(), jpeg.end());
  }();
  const std::vector<std::string> mix = {"mix", Path("a.bmp"), Path("b.bmp"), "--weightmap"};
  const auto mixWith = [&](const std::string& Weightmap, const std::string& Output,
                           const std::string& Input = {}, std::vector<std::string> Tail = {}) {
    std::vector<std::string> arguments = mix;
    arguments.insert(arguments.end(), {Weightmap, "-o", Output});
    arguments.insert(arguments.end(), Tail.begin(), Tail.end());
    return Mix(arguments, Input);
  };
  ASSERT_EQ(mixWith(Path("w.jpg"), Path("ref.bmp")).status, 0);
  ASSERT_EQ(mixWith(Path("w.jpg"), Path("ref.png")).status, 0);

  for (const char* kind : {"w.jpg", "a.bmp", "a.png"}) {
    const ToolRun run = mixWith("-", "-", Bytes(Path(kind)));
    ASSERT_EQ(run.status, 0) << kind << run.err;
    if (std::string(kind) == "w.jpg") {
      EXPECT_EQ(run.out, Bytes(Path("ref.bmp")));
    }
    EXPECT_EQ(run.out.substr(0, 2), "BM");
  }
  EXPECT_EQ(mixWith("-", "-", Bytes(Path("w.jpg")), {"--format", "png"}).out, Bytes(Path("ref.png")));
  EXPECT_EQ(Mix({"mix", "-", Path("b.bmp"), "--formula", "3", "-o", "-"}, Bytes(Path("a.png"))).out,
            Mix({"mix", Path("a.bmp"), Path("b.bmp"), "--formula", "3", "-o", "-"}).out);
  EXPECT_EQ(Mix({"convert", "-", "-"}, Bytes(Path("a.bmp"))).out, Bytes(Path("a.bmp")));

  const ToolRun unknown = Mix({"convert", "-", Path("o.bmp")}, "GIF90a not a picture");
  EXPECT_EQ(unknown.status, kExitFileError);
  EXPECT_EQ(unknown.err.rfind("quorvane-mix: standard input: ", 0), 0u) << unknown.err;
  EXPECT_FALSE(fs::exists(Path("o.bmp")));
}

// After "--" every word is a file name, even one that starts with "-".
TEST_F(MixToolTest, DoubleDashEndsTheOptions) {
  fs::copy_file(Path("a.bmp"), Path("-a.bmp"));
  fs::copy_file(Path("b.bmp"), Path("--formula.bmp"));
  const fs::path start = fs::current_path();
  fs::current_path(dir);
  const ToolRun run =
      Mix({"mix", "--formula", "2", "-o", "o.bmp", "--", "-a.bmp", "--formula.bmp"});
  const ToolRun bare = Mix({"convert", "-a.bmp", "x.bmp"});
  fs::current_path(start);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(Mix({"mix", Path("a.bmp"), Path("b.bmp"), "--formula", "2", "-o", Path("ref.bmp")}).status,
            0);
  EXPECT_EQ(Bytes(Path("o.bmp")), Bytes(Path("ref.bmp")));
  EXPECT_EQ(bare.status, kExitUsageError);
  EXPECT_NE(bare.err.find("unknown option \"-a.bmp\""), std::string::npos) << bare.err;
}

// The files of --formula all are the same bytes whatever the number of jobs.
TEST_F(MixToolTest, AllFormulasGiveTheSameFilesWhateverTheJobs) {
  const auto folder = [&](const std::string& Name) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(Path(Name)))
      files[entry.path().filename().string()] = Bytes(entry.path());
    return files;
  };
  const std::vector<std::string> all = {"mix", Path("a.bmp"), Path("b.bmp"), "--formula", "all"};
  const auto run = [&](std::vector<std::string> Tail, int Cores) {
    std::vector<std::string> arguments = all;
    arguments.insert(arguments.end(), Tail.begin(), Tail.end());
    return Mix(arguments, {}, Cores).status;
  };
  ASSERT_EQ(run({"-o", Path("one"), "--jobs", "1"}, 4), 0);
  ASSERT_EQ(run({"-o", Path("default")}, 4), 0);
  ASSERT_EQ(run({"-o", Path("many"), "-j", "30"}, 1), 0);
  ASSERT_EQ(run({"-o", Path("png1"), "--format", "png", "--jobs=1"}, 1), 0);
  ASSERT_EQ(run({"-o", Path("png3"), "--format", "png", "--jobs=3"}, 1), 0);
  const auto one = folder("one");
  ASSERT_EQ(one.size(), 24u);
  EXPECT_EQ(one.begin()->first, "01.bmp");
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
  const auto folder = [&](const std::string& Name) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(Path(Name)))
      files[entry.path().filename().string()] = Bytes(entry.path());
    return files;
  };
  const std::vector<std::string> all = {"mix", Path("a.bmp"), Path("b.bmp"), "--formula", "all"};
  const auto run = [&](const std::string& Memory, std::vector<std::string> Tail) {
    setenv("QUORVANE_MIX_MEMORY", Memory.c_str(), 1);
    std::vector<std::string> arguments = all;
    arguments.insert(arguments.end(), Tail.begin(), Tail.end());
    const ToolRun result = Mix(arguments, {}, 8);
    unsetenv("QUORVANE_MIX_MEMORY");
    return result;
  };
  // A job for a 256 x 256 texture A holds 1.5 MiB, and 3/4 of 4 MiB hold two.
  const ToolRun capped = run("4M", {"-o", Path("capped"), "--verbose"});
  EXPECT_EQ(capped.status, 0) << capped.err;
  EXPECT_EQ(capped.err, "quorvane-mix: 2 jobs, not 8: 4.0 MiB of memory available, 1.5 MiB per job\n");
  const ToolRun quiet = run("4M", {"-o", Path("quiet")});
  EXPECT_EQ(quiet.err, "") << "standard error is no terminal here";
  const ToolRun asked = run("1G", {"-o", Path("asked"), "-j", "30", "-v"});
  EXPECT_EQ(asked.err, "quorvane-mix: 24 jobs: 1.0 GiB of memory available, 1.5 MiB per job\n");
  // With --fit a job also holds its weightmap drawn into A's size.
  const ToolRun fitted = run("4M", {"-o", Path("fitted"), "--fit", "-v"});
  EXPECT_EQ(fitted.status, 0) << fitted.err;
  EXPECT_EQ(fitted.err, "quorvane-mix: 1 job, not 8: 4.0 MiB of memory available, 1.8 MiB per job\n");
  ASSERT_EQ(run("1G", {"-o", Path("one"), "--jobs", "1"}).status, 0);
  const auto one = folder("one");
  ASSERT_EQ(one.size(), 24u);
  EXPECT_TRUE(folder("capped") == one);
  EXPECT_TRUE(folder("asked") == one);

  const ToolRun bad = run("plenty", {"-o", Path("bad")});
  EXPECT_EQ(bad.status, kExitFileError);
  EXPECT_EQ(bad.err, "quorvane-mix: QUORVANE_MIX_MEMORY must be a number of bytes, or of KiB, MiB, "
                     "GiB or TiB with K, M, G or T after it, not \"plenty\"\n");
}

// --fit gives the library's draws and combination in either routine set,
// and --formula all --fit the same files as the single formulas, whatever
// the number of jobs.
TEST_F(MixToolTest, FitMatchesTheLibraryInEitherRoutineSet) {
  const struct {
    TRoutineSetUnderTest blend;
    TResampleHelperSet resample;
  } sets[] = {{TRoutineSetUnderTest::Plain, TResampleHelperSet::Plain},
              {TRoutineSetUnderTest::Vector128, TResampleHelperSet::MMX}};
  WriteTexture(Path("big.bmp"), 333, 301, 3);
  BuildCosTab();
  int checked = 0;
  for (const auto& set : sets) {
    if (!InstallRoutineSetForTesting(set.blend) || !InstallResampleHelpers(set.resample)) continue;
    ++checked;
    const std::string name = RoutineSetName(set.blend);
    const std::vector<std::string> mix = {"mix", Path("big.bmp"), Path("b.bmp"), "--fit",
                                          "--filter", "spline"};
    const auto run = [&](std::vector<std::string> Tail) {
      std::vector<std::string> arguments = mix;
      arguments.insert(arguments.end(), Tail.begin(), Tail.end());
      return Mix(arguments, {}, 3).status;
    };
    ASSERT_EQ(run({"--formula", "all", "-o", Path(name + "1"), "-j", "1"}), 0);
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
        from->SetStretchFilter(sfSpline);
        to->SetDimensions(a.Width(), a.Height());
        from->DrawInto(to, to->FullRect());
      }
      Combine(expected, a, fittedB, fittedW);
      written.ReadPictureFile(Path("single.bmp"));
      EXPECT_EQ(PixelsOf(written), PixelsOf(expected)) << name << n;
    }
  }
  EXPECT_GE(checked, 1);
  if (!InstallRoutineSetForTesting(TRoutineSetUnderTest::Vector512) &&
      !InstallRoutineSetForTesting(TRoutineSetUnderTest::Vector256))
    InstallRoutineSetForTesting(TRoutineSetUnderTest::Vector128);
  InstallResampleHelpers(TResampleHelperSet::MMX);
}

// A division or mod by zero gives 0 for that pixel: the weight 0 leaves
// texture A as it is.
TEST_F(MixToolTest, FormulaTextDividingByZeroGivesZero) {
  for (const char* formula : {"x div 0 + y mod 0", "(x+1) div (y-y) * 9", "x mod (x-x) - 0"}) {
    ASSERT_EQ(Mix({"mix", Path("a.bmp"), Path("b.bmp"), "--formula-text", formula, "-o",
                   Path("zero.bmp")})
                  .status,
              0)
        << formula;
    EXPECT_EQ(Picture(Path("zero.bmp")), Picture(Path("a.bmp"))) << formula;
  }
}

TEST_F(MixToolTest, FormulasListsTheFormulaBoxTexts) {
  const ToolRun run = Mix({"formulas"});
  EXPECT_EQ(run.status, 0);
  std::istringstream lines(run.out);
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) all.push_back(line);
  ASSERT_EQ(all.size(), 24u);
  EXPECT_EQ(all[0], "1:  x");
  EXPECT_EQ(all[10], "11:  min(255,255*y/(255-x)");
  EXPECT_EQ(all[23], "24:  x xor y");
}

TEST_F(MixToolTest, HelpAndVersion) {
  const ToolRun help = Mix({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* text : {"quorvane-mix mix A B", "--formula-text EXPR", "[--fit [--filter F]]",
                           "formulas [--definitions]", "division or mod by zero gives 0"})
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  const ToolRun version = Mix({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("quorvane-mix ", 0), 0u);
}

}  // namespace
