// The PNG codec: every kind of file read exactly as Qt's reader (the
// program's reader before this codec) gives it, damaged files refused with
// the reason or read with warnings, and pictures written and read back
// unchanged, byte for byte the same file whatever the number of threads.
#include "pictures/png/png_codec.h"
#include "pictures/png/png_image.h"

#include "base/streams.h"
#include "pictures/graphic_errors.h"
#include "raster/bitmap/bitmap32.h"
#include "support/fixtures.h"
#include "support/png_fixtures.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Decoded {
  bool Alpha = false;
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Pixels;
};

// What the program read from a PNG file before: Qt's reader, then 32-bit
// pixels, unpremultiplied where the picture has alpha.
std::optional<Decoded> ReadWithQt(const std::vector<uint8_t>& Bytes) {
  // fromRawData does not copy, so the vector must outlive the buffer and the reader that use it.
  QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(Bytes.data()), qsizetype(Bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "png");
  QImage image;
  if (!reader.read(&image)) return std::nullopt;
  Decoded d;
  d.Alpha = image.hasAlphaChannel();
  // Format_ARGB32 is unpremultiplied, so colours under low alpha come out as stored; Format_RGB32
  // forces the top byte to 0xFF. Each pixel then reads as one uint32_t, alpha in the top byte.
  image.convertTo(d.Alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  d.Width = image.width();
  d.Height = image.height();
  for (int y = 0; y < image.height(); ++y) {
    // Rows are copied one by one because Qt pads each scan line, while Pixels is kept packed at
    // Width values per row.
    const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    d.Pixels.insert(d.Pixels.end(), row, row + image.width());
  }
  return d;
}

// Any exception from LoadFromStream passes to the caller; the damaged-file tests depend on that.
// Warnings is filled only on success.
Decoded ReadWithCodec(const std::vector<uint8_t>& Bytes, std::vector<std::string>* Warnings = nullptr) {
  TMemoryStream stream;
  stream.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
  stream.SetPosition(0);
  TPNGImage png;
  png.LoadFromStream(stream);
  if (Warnings != nullptr) *Warnings = png.Warnings();
  Decoded d;
  // Only a 32-bit result counts as having alpha, matching what ReadWithQt reports through
  // hasAlphaChannel.
  d.Alpha = png.PixelFormat() == pf32bit;
  d.Width = png.Width();
  d.Height = png.Height();
  // Pixels() is read as Width * Height packed values; the product is taken in size_t so that large
  // pictures cannot overflow int.
  d.Pixels.assign(png.Pixels(), png.Pixels() + size_t(png.Width()) * size_t(png.Height()));
  return d;
}

// Empty when both agree; else the first difference, pixels in hexadecimal.
std::string Difference(const Decoded& Got, const Decoded& Want) {
  // Size is compared first, so the loop below only ever runs over two vectors of Width * Height
  // values.
  if (Got.Width != Want.Width || Got.Height != Want.Height)
    return "size " + std::to_string(Got.Width) + "x" + std::to_string(Got.Height) + ", want " +
           std::to_string(Want.Width) + "x" + std::to_string(Want.Height);
  if (Got.Alpha != Want.Alpha) return Got.Alpha ? "alpha, want none" : "no alpha, want alpha";
  for (size_t i = 0; i < Got.Pixels.size(); ++i) {
    if (Got.Pixels[i] != Want.Pixels[i]) {
      char text[96];
      // The flat index is turned back into coordinates: with Width 13, index 27 is reported as
      // pixel (1, 2).
      std::snprintf(text, sizeof text, "pixel (%d, %d) is %08X, want %08X", int(i % size_t(Got.Width)),
                    int(i / size_t(Got.Width)), Got.Pixels[i], Want.Pixels[i]);
      return text;
    }
  }
  return {};
}

// Each value becomes two big-endian bytes, the layout of a greyscale or RGB key in tRNS: 300 gives
// 0x01, 0x2C. Bits above 16 are dropped.
std::vector<uint8_t> Big16(std::initializer_list<uint32_t> Values) {
  std::vector<uint8_t> bytes;
  for (uint32_t v : Values) bytes.insert(bytes.end(), {uint8_t(v >> 8), uint8_t(v)});
  return bytes;
}

std::vector<uint8_t> Palette(int Entries) {
  std::vector<uint8_t> p;
  // Three bytes per entry; uint8_t wraps the products, so entry 1 is 48, 242, 97 and later entries
  // stay distinct without range checks.
  for (int i = 0; i < Entries; ++i) p.insert(p.end(), {uint8_t(i * 41 + 7), uint8_t(255 - i * 13), uint8_t(i * 97)});
  return p;
}

std::vector<uint8_t> Alphas(int Entries) {
  std::vector<uint8_t> a;
  // Alpha for each entry wraps the same way: 0, 77, 154, 231, then 52.
  for (int i = 0; i < Entries; ++i) a.push_back(uint8_t(i * 77));
  return a;
}

// A sample that hits Key on some pixels: every value of the depth in turn.
std::function<uint32_t(int, int, int)> Cycling(int Depth) {
  // A 16-bit sample cycles through only 251 values, so the small keys 0 and 1 still turn up in
  // small pictures. Lower depths cycle through every value they can hold.
  const uint32_t values = Depth == 16 ? 251 : 1u << Depth;
  return [values](int X, int Y, int C) { return uint32_t(X + Y * 3 + C) % values; };
}

struct KindCase {
  std::string Name;
  PngRecipe Recipe;
};

// The recipes carry no size or interlacing; the reading test fills those in for each case.
std::vector<KindCase> EveryKind() {
  std::vector<KindCase> cases;
  const auto add = [&](std::string Name, PngRecipe R) { cases.push_back({std::move(Name), std::move(R)}); };
  for (int depth : {1, 2, 4, 8, 16}) {
    const std::string d = std::to_string(depth);
    add("grey" + d, {.ColorType = 0, .Depth = depth});
    add("grey" + d + " key 0", {.ColorType = 0, .Depth = depth, .Transparency = Big16({0}), .Sample = Cycling(depth)});
    add("grey" + d + " key 1", {.ColorType = 0, .Depth = depth, .Transparency = Big16({1}), .Sample = Cycling(depth)});
    // The key is out of reach of every sample, so no pixel turns transparent: 300 is above the
    // 8-bit maximum, and 0xFFFF lies outside the 251 values Cycling produces.
    add("grey" + d + " key past the depth",
        {.ColorType = 0, .Depth = depth, .Transparency = Big16({depth == 16 ? 0xFFFFu : 300u}), .Sample = Cycling(depth)});
  }
  // 16-bit RGB with a transparent colour: RgbSixteenWithTransparentColour.
  add("rgb8 key", {.ColorType = 2, .Depth = 8, .Transparency = Big16({1, 2, 3}), .Sample = Cycling(8)});
  // The key's high bytes are non-zero although the samples are 8 bits, so this case tests how far
  // a key past the depth is honoured.
  add("rgb8 key with high bytes",
      {.ColorType = 2, .Depth = 8, .Transparency = Big16({0x101, 0x102, 0x103}), .Sample = Cycling(8)});
  for (int depth : {8, 16}) {
    const std::string d = std::to_string(depth);
    add("rgb" + d, {.ColorType = 2, .Depth = depth});
    add("grey alpha" + d, {.ColorType = 4, .Depth = depth});
    add("rgba" + d, {.ColorType = 6, .Depth = depth});
  }
  for (int depth : {1, 2, 4, 8}) {
    const std::string d = std::to_string(depth);
    // full is the number of indices the depth can address: 2 for depth 1, 256 for depth 8.
    const int full = 1 << depth;
    add("palette" + d, {.ColorType = 3, .Depth = depth, .Palette = Palette(full), .Sample = Cycling(depth)});
    // tRNS covers only the first half of the palette plus one entry; PNG treats the entries past
    // it as opaque.
    add("palette" + d + " alpha",
        {.ColorType = 3, .Depth = depth, .Palette = Palette(full), .Transparency = Alphas(full / 2 + 1),
         .Sample = Cycling(depth)});
    // A single opaque tRNS entry still gives the picture an alpha channel in both readers, which
    // must agree on that.
    add("palette" + d + " opaque tRNS",
        {.ColorType = 3, .Depth = depth, .Palette = Palette(full), .Transparency = {255}, .Sample = Cycling(depth)});
    // The palette is shorter than the index range, so Cycling produces indices with no entry. At
    // depth 1 the palette has one entry, so index 1 is past the end; at other depths the palette
    // has full / 2 + 1 entries.
    add("palette" + d + " indices past its end",
        {.ColorType = 3, .Depth = depth, .Palette = Palette(full / 2 + (depth == 1 ? 0 : 1)), .Sample = Cycling(depth)});
    // Combines indices past the palette's end with a tRNS entry, so the colour chosen for a
    // missing entry and the presence of alpha are tested together.
    add("palette" + d + " alpha, indices past its end",
        {.ColorType = 3, .Depth = depth, .Palette = Palette(full / 2), .Transparency = {0}, .Sample = Cycling(depth)});
  }
  // At depth 1 only indices 0 and 1 occur, so the transparent third tRNS entry affects no pixel
  // that is drawn.
  add("palette1 of 16 entries with alpha past the second",
      {.ColorType = 3, .Depth = 1, .Palette = Palette(16), .Transparency = {255, 255, 0}, .Sample = Cycling(1)});
  // tRNS where the colour type has alpha already: libpng drops it.
  add("rgba8 with tRNS", {.ColorType = 6, .Depth = 8, .Transparency = Big16({1, 2, 3})});
  return cases;
}

// Each kind is read at 13 x 11 and at sizes of one row or one column. For interlaced files, these
// tiny sizes leave some Adam7 passes empty.
TEST(PngReader, EveryKindReadsAsQtReadsIt) {
  for (const KindCase& c : EveryKind()) {
    for (bool interlaced : {false, true}) {
      for (auto [width, height] : {std::pair{13, 11}, std::pair{1, 1}, std::pair{3, 1}, std::pair{1, 6}}) {
        // A copy is taken so that the shared case list keeps no size from an earlier pass.
        PngRecipe recipe = c.Recipe;
        recipe.Width = width;
        recipe.Height = height;
        recipe.Interlaced = interlaced;
        const std::vector<uint8_t> file = BuildPng(recipe);
        const std::string name = c.Name + (interlaced ? " interlaced " : " ") + std::to_string(width) + "x" +
                                 std::to_string(height);
        const std::optional<Decoded> want = ReadWithQt(file);
        // ASSERT stops the test at the first file Qt cannot read, since there would be nothing to
        // compare against.
        ASSERT_TRUE(want.has_value()) << name;
        Decoded got;
        ASSERT_NO_THROW(got = ReadWithCodec(file)) << name;
        EXPECT_EQ(Difference(got, *want), "") << name;
      }
    }
  }
}

// Qt's reader scrambled these pixels (its rows of three 16-bit samples read
// as rows of four), so they are held to what the file says: colours
// rounded, alpha 0 exactly where all three samples equal the key.
TEST(PngReader, RgbSixteenWithTransparentColour) {
  // At X = 1 all three samples equal the key, so that pixel becomes transparent. At X = 0 and X =
  // 2 only the red sample matches (green 0x1236 or 0x1238 against 0x1235), so those pixels stay
  // opaque. Every sample lies between 0x1234 and 0x123C, so every colour byte comes out as 0x12.
  const auto sample = [](int X, int, int C) { return uint32_t(X == 1 ? 0x1234 + C : 0x1234 + C * (X + 2)); };
  const std::vector<uint8_t> file = BuildPng(
      {.Width = 3, .Height = 1, .ColorType = 2, .Depth = 16, .Transparency = Big16({0x1234, 0x1235, 0x1236}), .Sample = sample});
  const Decoded got = ReadWithCodec(file);
  EXPECT_TRUE(got.Alpha);
  EXPECT_EQ(got.Pixels, (std::vector<uint32_t>{0xFF121212u, 0x00121212u, 0xFF121212u}));
}

// Every 16-bit value of every 16-bit layout rounds to 8 bits as Qt rounds it.
TEST(PngReader, SixteenBitSamplesRoundAsQtRoundsThem) {
  // Y * 256 + X runs through all 65536 values over 256 x 256 pixels; adding C * 4099 gives each
  // channel a different value at the same pixel while still covering the full range.
  const auto all = [](int X, int Y, int C) { return uint32_t((Y * 256 + X + C * 4099) & 0xFFFF); };
  for (int colorType : {0, 2, 4, 6}) {
    const PngRecipe recipe{.Width = 256, .Height = 256, .ColorType = colorType, .Depth = 16, .Sample = all};
    const std::vector<uint8_t> file = BuildPng(recipe);
    EXPECT_EQ(Difference(ReadWithCodec(file), *ReadWithQt(file)), "") << "colour type " << colorType;
  }
}

// The image data split into many chunks, and a picture large enough that the
// rows are unfiltered in place inside the pixel block over many rows.
TEST(PngReader, ImageDataInManyChunksAndLargePictures) {
  // The first recipe splits its data over 40 IDAT chunks. The others take widths and heights just
  // above and below 256, including a 16-bit case and an interlaced one.
  const PngRecipe recipes[] = {
      {.Width = 9, .Height = 7, .ColorType = 2, .ImageChunks = 40},
      {.Width = 301, .Height = 257, .ColorType = 6},
      {.Width = 300, .Height = 256, .ColorType = 2},
      {.Width = 257, .Height = 300, .ColorType = 0},
      {.Width = 255, .Height = 200, .ColorType = 4, .Depth = 16},
      {.Width = 203, .Height = 100, .ColorType = 2, .Depth = 16, .Interlaced = true},
  };
  for (const PngRecipe& r : recipes) {
    const std::vector<uint8_t> file = BuildPng(r);
    EXPECT_EQ(Difference(ReadWithCodec(file), *ReadWithQt(file)), "")
        << r.Width << "x" << r.Height << " type " << r.ColorType;
  }
}

struct BadCase {
  std::string Name;
  std::vector<uint8_t> Bytes;
  std::string Message;  // the exception's message starts with it
};

// Bytes is taken by value so the caller's file stays intact; at() throws if At lies past the end.
std::vector<uint8_t> WithByte(std::vector<uint8_t> Bytes, size_t At, uint8_t Value) {
  Bytes.at(At) = Value;
  return Bytes;
}

// Size must not exceed Bytes.size().
std::vector<uint8_t> Cut(const std::vector<uint8_t>& Bytes, size_t Size) {
  return {Bytes.begin(), Bytes.begin() + ptrdiff_t(Size)};
}

// Produces a complete zlib stream with header and Adler-32, at level 9, as image data. A
// compression failure is recorded as a test failure and does not stop the test.
std::vector<uint8_t> Deflated(const std::vector<uint8_t>& Rows) {
  std::vector<uint8_t> z(compressBound(uLong(Rows.size())));
  uLongf size = uLongf(z.size());
  EXPECT_EQ(compress2(z.data(), &size, Rows.data(), uLong(Rows.size()), 9), Z_OK);
  z.resize(size);
  return z;
}

// Reads the chunk's four-byte big-endian length field, which starts at At.
uint32_t ChunkLength(const std::vector<uint8_t>& Png, size_t At) {
  return uint32_t(Png[At]) << 24 | uint32_t(Png[At + 1]) << 16 | uint32_t(Png[At + 2]) << 8 | Png[At + 3];
}

// Png with the data of its chunk of Type (the first one) replaced.
std::vector<uint8_t> WithChunk(const std::vector<uint8_t>& Png, const std::string& Type,
                               const std::vector<uint8_t>& Data) {
  const size_t at = FindPngChunk(Png, Type);
  std::vector<uint8_t> out = Cut(Png, at);
  const std::vector<uint8_t> chunk = PngChunk(Type, Data);
  out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), Png.begin() + ptrdiff_t(at + 12 + ChunkLength(Png, at)), Png.end());
  return out;
}

std::vector<uint8_t> ChunkData(const std::vector<uint8_t>& Png, const std::string& Type) {
  const size_t at = FindPngChunk(Png, Type);
  // The data begins 8 bytes in, after the length and type fields.
  return {Png.begin() + ptrdiff_t(at + 8), Png.begin() + ptrdiff_t(at + 8 + ChunkLength(Png, at))};
}

TEST(PngReader, DamagedFilesFailWithTheReasonAndKeepThePicture) {
  const std::string bad = "The PNG picture cannot be read: ";
  // 8 x 8 RGB in one image data chunk: 8 rows of 1 + 24 bytes.
  const std::vector<uint8_t> png = BuildPng({.Width = 8, .Height = 8, .ColorType = 2});
  // header and data are the offsets where the IHDR and IDAT chunks begin, at their length fields.
  const size_t header = FindPngChunk(png, "IHDR"), data = FindPngChunk(png, "IDAT");
  std::vector<uint8_t> depth3 = ChunkData(png, "IHDR");
  // Byte 8 of the IHDR data is the bit depth; the chunk is rebuilt around the changed data, so
  // only the depth is wrong.
  depth3[8] = 3;
  std::vector<uint8_t> badFilter(8 * 25, 0);
  // Byte 25 is the filter-type byte of the second row; PNG defines filter types 0 to 4 only.
  badFilter[25] = 5;
  // Every message is checked as a prefix; the common "The PNG picture cannot be read: " lead-in is
  // held in bad.
  const std::vector<BadCase> cases = {
      {"text", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g', 0, 0, 0, 0}, bad + "Not a PNG file"},
      {"cut in the header", Cut(png, 20), bad + "IHDR: the file ends inside this chunk"},
      // Refused before libpng would allocate the chunk's claimed length.
      {"text chunk claiming a gigabyte",
       WithByte(BuildPng({.Width = 8, .Height = 8, .ChunksBeforeImage = {PngChunk("zTXt", {'a', 0, 0})}}), 33, 0x40),
       bad + "zTXt: the file ends inside this chunk"},
      {"cut before the image data", Cut(png, data + 4), bad + "the file ends in the middle of a chunk"},
      {"header CRC", WithByte(png, header + 17, png[header + 17] ^ 1), bad + "IHDR: CRC error"},
      {"bit depth 3", WithChunk(png, "IHDR", depth3), bad + "Invalid IHDR data (Invalid bit depth in IHDR"},
      {"image data CRC", WithByte(png, data + 9, png[data + 9] ^ 0x40), bad + "IDAT: CRC error"},
      {"cut in the image data", Cut(png, data + 20),
       bad + "Not enough image data (IDAT: the file ends inside this chunk)"},
      {"stream too short", WithChunk(png, "IDAT", Deflated(std::vector<uint8_t>(4 * 25, 0))),
       bad + "Not enough image data"},
      {"damaged stream", WithChunk(png, "IDAT", {0x78, 0x9C, 0xFF, 0xFF, 0xFF}), bad + "IDAT: "},
      {"palette without PLTE", BuildPng({.ColorType = 3, .Depth = 8}), bad + "IDAT: Missing PLTE before IDAT"},
      {"bad filter", WithChunk(png, "IDAT", Deflated(badFilter)), bad + "bad adaptive filter value"},
      {"unknown critical chunk after the image data",
       BuildPng({.Width = 8, .Height = 8, .ChunksAfterImage = {PngChunk("QUUX", {1, 2})}}),
       bad + "QUUX: unknown critical chunk"},
  };
  // The image already holds a 2 x 2 picture with one marked pixel. The checks after the load show
  // that a failed load leaves that picture untouched.
  for (const BadCase& c : cases) {
    TPNGImage image;
    image.SetSize(2, 2);
    image.ScanLine(0)[0] = 0x11223344u;
    TMemoryStream stream;
    stream.WriteBuffer(c.Bytes.data(), int64_t(c.Bytes.size()));
    stream.SetPosition(0);
    try {
      image.LoadFromStream(stream);
      ADD_FAILURE() << c.Name << " was read";
    } catch (const EInvalidGraphic& e) {
      // rfind with position 0 can only match at the start, so this checks that the message starts
      // with c.Message.
      EXPECT_EQ(e.Message().rfind(c.Message, 0), 0u) << c.Name << ": " << e.Message();
    }
    EXPECT_EQ(image.Width(), 2) << c.Name;
    EXPECT_EQ(image.ScanLine(0)[0], 0x11223344u) << c.Name;
  }
}

// A small file that claims a picture its image data cannot hold is refused
// before the picture's storage is allocated.
TEST(PngReader, PictureLargerThanItsDataIsRefusedUpFront) {
  std::vector<uint8_t> png = BuildPng({.Width = 8, .Height = 8, .ColorType = 6});
  const size_t header = FindPngChunk(png, "IHDR");
  // The new header has the same 13-byte length as the old one, so the overwrite in place keeps
  // every later chunk where it was. Depth 8, colour type 6.
  const std::vector<uint8_t> claim = {0, 0, 0x3A, 0x98, 0, 0, 0x3A, 0x98, 8, 6, 0, 0, 0};  // 15000 x 15000
  const std::vector<uint8_t> chunk = PngChunk("IHDR", claim);
  // Only the header claims the larger size; the image data still holds 8 x 8 pixels.
  std::copy(chunk.begin(), chunk.end(), png.begin() + ptrdiff_t(header));
  try {
    ReadWithCodec(png);
    ADD_FAILURE() << "read";
  } catch (const EInvalidGraphic& e) {
    EXPECT_NE(e.Message().find("15000 x 15000 pixels, more than its"), std::string::npos) << e.Message();
  }
}

struct WarnedCase {
  std::string Name;
  std::vector<uint8_t> Bytes;
  std::vector<std::string> Warnings;
};

TEST(PngReader, FilesThatStillDecodeWholeComeWithWarnings) {
  // want is the codec's own reading of the intact file; each damaged copy must decode to exactly
  // these pixels.
  const PngRecipe recipe{.Width = 5, .Height = 4, .ColorType = 6};
  const std::vector<uint8_t> png = BuildPng(recipe);
  const Decoded want = ReadWithCodec(png);
  std::vector<uint8_t> text = PngChunk("tEXt", {'a', 0, 'b'});
  // The last byte of the chunk is part of its CRC, so flipping it breaks only the CRC check.
  text.back() ^= 1;
  const size_t end = FindPngChunk(png, "IEND");
  // The rows of a picture one row taller: more data than the picture needs.
  const std::vector<uint8_t> surplus =
      WithChunk(png, "IDAT", ChunkData(BuildPng({.Width = 5, .Height = 5, .ColorType = 6}), "IDAT"));
  // The Adler-32 sum ends the image data.
  std::vector<uint8_t> wrongSumData = ChunkData(png, "IDAT");
  // The last four bytes of a zlib stream are its Adler-32 sum; one bit of the sum is flipped here.
  wrongSumData.back() ^= 1;
  const std::vector<uint8_t> wrongSum = WithChunk(png, "IDAT", wrongSumData);
  std::vector<uint8_t> noSumData = ChunkData(png, "IDAT");
  noSumData.resize(noSumData.size() - 4);
  const std::vector<uint8_t> noSum = WithChunk(png, "IDAT", noSumData);
  // The final byte of the file is the last byte of IEND's CRC.
  std::vector<uint8_t> badEnd = png;
  badEnd.back() ^= 1;
  const std::vector<WarnedCase> cases = {
      {"no IEND", Cut(png, end), {"IEND: missing, the file ends after the image data"}},
      {"cut in IEND", Cut(png, end + 6), {"IEND: missing, the file ends inside a chunk"}},
      {"IEND CRC", badEnd, {"IEND: CRC error"}},
      {"text CRC before the image data", BuildPng({.Width = 5, .Height = 4, .ColorType = 6, .ChunksBeforeImage = {text}}),
       {"tEXt: CRC error"}},
      {"text CRC after the image data", BuildPng({.Width = 5, .Height = 4, .ColorType = 6, .ChunksAfterImage = {text}}),
       {"tEXt: CRC error"}},
      {"surplus image data", surplus, {"IDAT: Extra compressed data"}},
      {"wrong checksum", wrongSum, {"IDAT: incorrect data check"}},
      {"no checksum", noSum, {"IDAT: the image data end before their checksum"}},
  };
  for (const WarnedCase& c : cases) {
    std::vector<std::string> warnings;
    // The capture shows whether anything reached standard error during the read.
    testing::internal::CaptureStderr();
    Decoded got;
    // A read that throws leaves got empty, so the Difference check below fails as well and reports
    // the size.
    try {
      got = ReadWithCodec(c.Bytes, &warnings);
    } catch (const Exception& e) {
      ADD_FAILURE() << c.Name << ": " << e.Message();
    }
    // Nothing of the library's reaches the terminal.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.Name;
    EXPECT_EQ(Difference(got, want), "") << c.Name;
    EXPECT_EQ(warnings, c.Warnings) << c.Name;
  }
}

TEST(PngReader, WarningsAreThoseOfTheLastFileRead) {
  // whole0 only supplies the damaged copy. whole is built from the same recipe and read
  // separately.
  const std::vector<uint8_t> whole0 = BuildPng({.Width = 2, .Height = 2});
  const std::vector<uint8_t> damaged = Cut(whole0, FindPngChunk(whole0, "IEND"));
  const std::vector<uint8_t> whole = BuildPng({.Width = 2, .Height = 2});
  TPNGImage image;
  // The same image reads a damaged file and then a whole one: the second load must replace the
  // first load's single warning, not add to it.
  for (const auto& [bytes, count] : {std::pair{&damaged, 1u}, std::pair{&whole, 0u}}) {
    TMemoryStream stream;
    stream.WriteBuffer(bytes->data(), int64_t(bytes->size()));
    stream.SetPosition(0);
    image.LoadFromStream(stream);
    EXPECT_EQ(image.Warnings().size(), count);
  }
  // Reading the list through the TGraphic base must give the same empty result.
  const TGraphic& graphic = image;
  EXPECT_TRUE(graphic.Warnings().empty());
}

// ---- Writing ----

// Width x Height pixels of a seeded texture with noise; alpha 255 when
// Opaque, else every alpha value, with colours under alpha 0 too.
std::unique_ptr<TBitmap32> Texture(int Width, int Height, bool Opaque) {
  // Both the pattern and the noise depend only on the size, so two calls with the same dimensions
  // give the same pixels.
  auto b = std::make_unique<TBitmap32>();
  b->SetDimensions(Width, Height);
  uint32_t state = 12345u + uint32_t(Width) * 31u + uint32_t(Height);
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      // A 32-bit linear congruential step; unsigned wrap-around does the modulo 2^32.
      state = state * 1664525u + 1013904223u;
      // The top four bits give noise from 0 to 15, added to smooth gradients so that filters and
      // compression have varied input.
      const uint32_t noise = state >> 28;
      const uint32_t r = (uint32_t(x) * 255 / uint32_t(Width) + noise) & 0xFF;
      const uint32_t g = (uint32_t(y) * 255 / uint32_t(Height) + noise) & 0xFF;
      const uint32_t blue = (uint32_t(x ^ y) + noise * 3) & 0xFF;
      // Alpha comes from other bits of the same state, so every value from 0 to 255 appears,
      // including 0 with non-zero colours.
      const uint32_t a = Opaque ? 255 : (state >> 8) & 0xFF;
      *b->PixelAddress(x, y) = a << 24 | r << 16 | g << 8 | blue;
    }
  }
  return b;
}

// Level 1 and 0 threads are the defaults the callers rely on; the bytes are copied out of the
// memory stream.
std::vector<uint8_t> Write(TBitmap32& Bitmap, int Level = 1, int Threads = 0) {
  TPNGImage png;
  png.Assign(&Bitmap);
  png.SetCompressionLevel(Level);
  png.SetThreads(Threads);
  TMemoryStream stream;
  png.SaveToStream(stream);
  return {stream.Memory(), stream.Memory() + stream.Size()};
}

// The file read back through the picture loader, as the program reads it.
std::unique_ptr<TBitmap32> ReadBack(const std::vector<uint8_t>& File) {
  ScratchFolder folder;
  auto b = std::make_unique<TBitmap32>();
  // The file is saved under a scratch folder and loaded by path, so the program's own loading path
  // is exercised.
  b->ReadPictureFile(folder.Write("back.png", File));
  return b;
}

bool SamePixels(const TBitmap32& A, const TBitmap32& B) {
  // memcmp over Width * Height * 4 bytes holds because the bitmap's stride is its width.
  return A.Width() == B.Width() && A.Height() == B.Height() &&
         std::memcmp(A.PixelData(), B.PixelData(), size_t(A.Width()) * size_t(A.Height()) * 4) == 0;
}

// Offset 25 is the 8-byte signature plus IHDR's length (4), type (4), width (4), height (4) and
// bit depth (1): the colour-type byte.
uint8_t ColourType(const std::vector<uint8_t>& File) { return File.at(25); }

TEST(PngWriter, EveryBitmapKindReadsBackTheSame) {
  struct Case {
    int Width, Height;
    bool Opaque;
  };
  // These sizes include one pixel, single columns, odd widths, a width just past 256 and a large
  // picture whose rows are not a round number of bytes.
  const Case cases[] = {{1, 1, true}, {1, 1, false}, {3, 5, true}, {7, 3, false}, {1, 9, false},
                        {33, 17, true}, {257, 3, false}, {640, 480, true}, {1001, 999, false}};
  for (const Case& c : cases) {
    const auto source = Texture(c.Width, c.Height, c.Opaque);
    for (int level : {0, 1, 6, 9}) {
      const std::vector<uint8_t> file = Write(*source, level);
      // An opaque picture is written without alpha.
      EXPECT_EQ(ColourType(file), c.Opaque ? 2 : 6) << c.Width << "x" << c.Height;
      EXPECT_TRUE(SamePixels(*ReadBack(file), *source)) << c.Width << "x" << c.Height << " level " << level;
      const std::optional<Decoded> qt = ReadWithQt(file);
      ASSERT_TRUE(qt.has_value());
      // Qt's unpremultiplied pixels must match the source bit for bit, including colours under
      // alpha 0. The comparison uses Qt's pixel count, so it also depends on the sizes agreeing.
      EXPECT_EQ(std::memcmp(qt->Pixels.data(), source->PixelData(), qt->Pixels.size() * 4), 0)
          << "Qt, " << c.Width << "x" << c.Height << " level " << level;
    }
  }
}

// A 24-bit platform bitmap writes its colours; its alpha bytes do not count.
TEST(PngWriter, TwentyFourBitPicturesAreWrittenOpaque) {
  TPNGImage png;
  png.SetPixelFormat(pf24bit);
  png.SetSize(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) png.ScanLine(y)[x] = 0xFF000000u | uint32_t(x * 80 + y * 7) * 0x010203u;
  TMemoryStream stream;
  png.SaveToStream(stream);
  const std::vector<uint8_t> file(stream.Memory(), stream.Memory() + stream.Size());
  EXPECT_EQ(ColourType(file), 2);
  const Decoded back = ReadWithCodec(file);
  EXPECT_FALSE(back.Alpha);
  EXPECT_EQ(std::memcmp(back.Pixels.data(), png.Pixels(), 6 * 4), 0);
}

TEST(PngWriter, TheFileIsTheSameWhateverTheThreads) {
  for (bool opaque : {true, false}) {
    // 3 or 4 MB of rows: several strips.
    const auto source = Texture(1500, 700, opaque);
    // One thread gives the reference file; 2, 3, 8 and the default 0 must reproduce it byte for
    // byte.
    const std::vector<uint8_t> one = Write(*source, 1, 1);
    for (int threads : {2, 3, 8, 0}) EXPECT_EQ(Write(*source, 1, threads), one) << threads << " threads";
    EXPECT_TRUE(SamePixels(*ReadBack(one), *source));
  }
}

// pngcheck, a strict checker of every chunk and of the image data, accepts
// the files.
TEST(PngWriter, StrictCheckerAcceptsTheFiles) {
  // pngcheck is found through the shell; without it the test is skipped rather than failed.
  if (std::system("command -v pngcheck >/dev/null 2>&1") != 0) GTEST_SKIP() << "pngcheck is not installed";
  ScratchFolder folder;
  for (auto [width, height, opaque] : {std::tuple{1, 1, true}, std::tuple{5, 3, false}, std::tuple{1500, 700, true}}) {
    const auto source = Texture(width, height, opaque);
    for (int level : {0, 1, 9}) {
      // Every pass overwrites the same file; pngcheck -q returns 0 only when the file passes all
      // its checks.
      const std::string file = folder.Write("checked.png", Write(*source, level));
      EXPECT_EQ(std::system(("pngcheck -q " + file + " >/dev/null").c_str()), 0)
          << width << "x" << height << " level " << level;
    }
  }
}

TEST(PngWriter, HigherLevelsWriteSmallerFiles) {
  const auto source = Texture(600, 400, true);
  // Level 0 stores the data without compression, so the file is larger than the 600 * 400 * 3
  // bytes of raw colour once the filter bytes and headers are added.
  const size_t stored = Write(*source, 0).size(), fastest = Write(*source, 1).size(), smallest = Write(*source, 9).size();
  EXPECT_GT(stored, size_t(600) * 400 * 3);
  EXPECT_LT(fastest, stored);
  EXPECT_LE(smallest, fastest);
}

TEST(PngWriter, CompressionLevelSettings) {
  EXPECT_EQ(TPNGImage::DefaultCompressionLevel(), TPNGImage::kFastestLevel);
  EXPECT_EQ(TPNGImage().CompressionLevel(), 1);
  TPNGImage::SetDefaultCompressionLevel(9);
  EXPECT_EQ(TPNGImage().CompressionLevel(), 9);
  // The default is process-wide, so it is restored at once; later pictures and tests expect level
  // 1.
  TPNGImage::SetDefaultCompressionLevel(TPNGImage::kFastestLevel);
  TPNGImage png;
  // -1 and 10 lie outside zlib's levels 0 to 9; each rejected call must leave both the picture's
  // level and the default unchanged.
  for (int level : {-1, 10}) {
    EXPECT_THROW(png.SetCompressionLevel(level), Exception) << level;
    EXPECT_THROW(TPNGImage::SetDefaultCompressionLevel(level), Exception) << level;
  }
  EXPECT_EQ(png.CompressionLevel(), 1);
  EXPECT_EQ(TPNGImage::DefaultCompressionLevel(), 1);
}

TEST(PngWriter, EmptyPictureAndFailingStream) {
  TPNGImage empty;
  TMemoryStream stream;
  // An empty picture is refused before anything is written, as the stream size checked next shows.
  EXPECT_THROW(empty.SaveToStream(stream), EInvalidGraphic);
  EXPECT_EQ(stream.Size(), 0);

  // A stream that takes the first bytes and then refuses: its error passes.
  class TFullStream : public TStream {
  public:
    int64_t Read(void*, int64_t) override { return 0; }
    // Takes at most 100 bytes in all, then reports 0 bytes written. The codec must turn that short
    // write into EWriteError.
    int64_t Write(const void*, int64_t Count) override {
      const int64_t taken = std::min<int64_t>(Count, 100 - written_);
      written_ += taken;
      return taken;
    }
    int64_t Seek(int64_t, TSeekOrigin) override { return written_; }

  private:
    int64_t written_ = 0;
  };
  // A 1500 x 700 picture with alpha makes a file far larger than the 100 bytes the stream takes.
  const auto source = Texture(1500, 700, false);
  TPNGImage png;
  png.Assign(source.get());
  TFullStream full;
  EXPECT_THROW(png.SaveToStream(full), EWriteError);
}

}  // namespace
