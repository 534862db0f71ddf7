/*
 * Tests the BMP reader and writer and the bitmap built on them. Each case table pairs a BmpLayout,
 * which BuildBmp turns into file bytes, with the size, format and top-row-first pixels the loaded
 * bitmap should report. ExpectReads loads every case through TBitmap's stream loading. A second
 * test checks that ReadBmp on a stream and DecodeBmp on memory agree. Further tests save and
 * reload every pixel format, check the bytes of a saved 32-bit file, and cover resizing, the
 * transparent colour and transparent drawing.
 */
#include "base/streams.h"
#include "pictures/bitmap.h"
#include "pictures/bmp/bmp_codec.h"
#include "pictures/graphic_errors.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Pixels hold alpha in the top byte, then red, green and blue, so each of these colours is opaque.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF,
                   kBlack = 0xFF000000;

// The stream is rewound after writing so the loader starts at the file's first byte rather than at
// its end.
std::unique_ptr<TBitmap> Load(const std::vector<uint8_t>& Bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
  stream.SetPosition(0);
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->LoadFromStream(stream);
  return bitmap;
}

// Copies Width times Height values starting at Pixels(), reading the rows as one block one after
// another. The size_t casts keep the product out of int arithmetic.
std::vector<uint32_t> PixelsOf(const TBitmap& B) {
  return {B.Pixels(), B.Pixels() + size_t(B.Width()) * size_t(B.Height())};
}

// Each pixel becomes eight upper-case hex digits and a space, which is 9 characters plus the
// terminator in text. A failed comparison then prints readable pixel values.
std::string Hex(const std::vector<uint32_t>& Pixels) {
  std::string out;
  char text[12];
  for (uint32_t p : Pixels) {
    std::snprintf(text, sizeof text, "%08X ", p);
    out += text;
  }
  return out;
}

// One file to read: Layout goes to BuildBmp, and the other fields are what the loaded bitmap
// should report.
struct GoodCase {
  const char* Name;
  BmpLayout Layout;
  TPixelFormat Format;
  int32_t Width, Height;
  std::vector<uint32_t> Pixels;  // top row first
};

// Two rows of three pixels: red green blue over white black white, stored
// in each layout a writer may choose.
std::vector<GoodCase> GoodCases() {
  // The result every layout below should give, listed top row first whatever order the file stores
  // its rows in.
  const std::vector<uint32_t> rgbOverWb = {kRed, kGreen, kBlue, kWhite, kBlack, kWhite};
  // Palette entries are written as 0xRRGGBB: index 0 is black, 1 red, 2 green, 3 blue and 4 white.
  const std::vector<uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  std::vector<GoodCase> cases;
  // A positive height means bottom-up, so the first row given is the bottom white-black-white row,
  // with each pixel stored as blue, green, red bytes.
  cases.push_back({"24 bit bottom-up, padded rows",
                   {.Width = 3, .Height = 2, .Bits = 24,
                    .Pixels = PadRows({{255, 255, 255, 0, 0, 0, 255, 255, 255},
                                       {0, 0, 255, 0, 255, 0, 255, 0, 0}})},
                   pf24bit, 3, 2, rgbOverWb});
  // A negative height stores the same rows top-down, so the red-green-blue row comes first, and
  // the reported height is still 2.
  cases.push_back({"24 bit top-down",
                   {.Width = 3, .Height = -2, .Bits = 24,
                    .Pixels = PadRows({{0, 0, 255, 0, 255, 0, 255, 0, 0},
                                       {255, 255, 255, 0, 0, 0, 255, 255, 255}})},
                   pf24bit, 3, 2, rgbOverWb});
  // ColorsUsed 5 limits the table to the five entries. The bottom row 4 0 4 is white black white,
  // and the top row 1 2 3 is red green blue.
  cases.push_back({"8 bit with a short palette",
                   {.Width = 3, .Height = 2, .Bits = 8, .ColorsUsed = 5, .Palette = palette,
                    .Pixels = PadRows({{4, 0, 4}, {1, 2, 3}})},
                   pf8bit, 3, 2, rgbOverWb});
  // A header size of 12 selects the core header, whose palette entries take three bytes instead of
  // four.
  cases.push_back({"8 bit, 12-byte core header, 3-byte palette entries",
                   {.HeaderSize = 12, .Width = 3, .Height = 2, .Bits = 8, .Palette = palette,
                    .Pixels = PadRows({{4, 0, 4}, {1, 2, 3}})},
                   pf8bit, 3, 2, rgbOverWb});
  // Two pixels per byte, high nibble first. 0x40 0x40 gives 4 0 4, with the last nibble unused,
  // and 0x12 0x30 gives 1 2 3.
  cases.push_back({"4 bit",
                   {.Width = 3, .Height = 2, .Bits = 4, .ColorsUsed = 5, .Palette = palette,
                    .Pixels = PadRows({{0x40, 0x40}, {0x12, 0x30}})},
                   pf4bit, 3, 2, rgbOverWb});
  // One bit per pixel from the top bit down. The stored bottom row 101 is white black white, and
  // the top row 010 is black white black.
  cases.push_back({"1 bit",
                   {.Width = 3, .Height = 2, .Bits = 1, .Palette = {0x000000, 0xFFFFFF},
                    .Pixels = PadRows({{0b10100000}, {0b01000000}})},
                   pf1bit, 3, 2, {kBlack, kWhite, kBlack, kWhite, kBlack, kWhite}});
  // Without bit fields, 16 bits means 5-5-5. Little-endian 0x7FFF is white, and 0x7C00 is red with
  // all five red bits set.
  cases.push_back({"16 bit 5-5-5 default",
                   {.Width = 2, .Height = 1, .Bits = 16, .Pixels = PadRows({{0xFF, 0x7F, 0x00, 0x7C}})},
                   pf16bit, 2, 1, {kWhite, kRed}});
  // Compression 3 takes the masks from the file. 0x07E0 holds all six green bits and 0x001F all
  // five blue bits, so the pixels are full green and full blue.
  cases.push_back({"16 bit 5-6-5 bit fields",
                   {.Width = 2, .Height = 1, .Bits = 16, .Compression = 3,
                    .Masks = {0xF800, 0x07E0, 0x001F}, .Pixels = PadRows({{0xE0, 0x07, 0x1F, 0x00}})},
                   pf16bit, 2, 1, {kGreen, kBlue}});
  // Bytes are blue, green, red, alpha, so 1 2 3 0 becomes 0x00030201. A zero fourth byte stays
  // transparent rather than being read as opaque.
  cases.push_back({"32 bit keeps the fourth byte as alpha",
                   {.Width = 2, .Height = 1, .Bits = 32, .Pixels = {1, 2, 3, 0, 4, 5, 6, 0x80}},
                   pf32bit, 2, 1, {0x00030201, 0x80060504}});
  // These masks put red in the lowest byte, so the bytes 11 22 33 give red 0x11, green 0x22 and
  // blue 0x33. With no alpha mask, the byte 0x44 is dropped and alpha is FF.
  cases.push_back({"32 bit fields in another order, no alpha mask: opaque",
                   {.Width = 1, .Height = 1, .Bits = 32, .Compression = 3,
                    .Masks = {0x000000FF, 0x0000FF00, 0x00FF0000}, .Pixels = {0x11, 0x22, 0x33, 0x44}},
                   pf32bit, 1, 1, {0xFF112233}});
  // Compression 6 adds an alpha mask. The little-endian value 0x11223340 gives red 0x11, green
  // 0x22, blue 0x33 and alpha 0x40.
  cases.push_back({"32 bit alpha bit fields",
                   {.Width = 1, .Height = 1, .Bits = 32, .Compression = 6,
                    .Masks = {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF},
                    .Pixels = {0x40, 0x33, 0x22, 0x11}},
                   pf32bit, 1, 1, {0x40112233}});
  // Headers of 52 bytes and longer carry the masks themselves. The 52-byte case gets no alpha mask
  // and comes out opaque, while 56 and up read alpha 0x7F from the low byte.
  for (uint32_t size : {52u, 56u, 108u, 124u})
    cases.push_back({"32 bit fields inside a longer info header",
                     {.HeaderSize = size, .Width = 1, .Height = 1, .Bits = 32, .Compression = 3,
                      .Masks = {0x0000FF00, 0x00FF0000, 0xFF000000, size >= 56 ? 0x000000FFu : 0u},
                      .Pixels = {0x7F, 0x33, 0x22, 0x11}},
                     pf32bit, 1, 1, {size >= 56 ? 0x7F332211u : 0xFF332211u}});
  // RLE8: row 0 (bottom) "2 x red, absolute 3 4 1", EOL; row 1 delta (1, 0), one blue, EOB.
  cases.push_back({"RLE8 runs, absolute runs, skips and early end",
                   {.Width = 5, .Height = 2, .Bits = 8, .Compression = 1, .Palette = palette,
                    .Pixels = {2, 1, 0, 3, 3, 4, 1, 0, 0, 0, 0, 2, 1, 0, 1, 3, 0, 1}},
                   pf8bit, 5, 2, {kBlack, kBlue, kBlack, kBlack, kBlack, kRed, kRed, kBlue, kWhite, kRed}});
  // An RLE4 run alternates the two nibbles of its byte, so count 3 with 0x12 gives 1 2 1. The 0 1
  // end-of-bitmap code then leaves the fourth pixel black.
  cases.push_back({"RLE4 runs alternate their two colours",
                   {.Width = 4, .Height = 1, .Bits = 4, .Compression = 2, .Palette = palette,
                    .Pixels = {3, 0x12, 0, 1}},
                   pf4bit, 4, 1, {kRed, kGreen, kRed, kBlack}});
  return cases;
}

// Files other readers accept and that once came out wrong or not at all.
std::vector<GoodCase> MendedCases() {
  // The same palette as GoodCases: 0 black, 1 red, 2 green, 3 blue, 4 white.
  const std::vector<uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  std::vector<GoodCase> cases;
  // 11-11-10 bits: red 1690 is 210.53 (round up, not down), green 1027 is
  // 127.93 (round, not truncate), blue 1000 is 249.27 (not the top 8 bits,
  // 250).
  cases.push_back({"bit fields of other than 8 bits are scaled by rounding",
                   {.Width = 1, .Height = 1, .Bits = 32, .Compression = 3,
                    .Masks = {0xFFE00000, 0x001FFC00, 0x000003FF},
                    .Pixels = {0xE8, 0x0F, 0x50, 0xD3}},  // 1690 << 21 | 1027 << 10 | 1000
                   pf32bit, 1, 1, {0xFFD380F9}});
  // 4-4-4-4: alpha 8 of 15 is 136, red 4 is 68, green 12 is 204, blue 1 is 17.
  cases.push_back({"16 bits with an alpha mask keep their alpha",
                   {.HeaderSize = 124, .Width = 2, .Height = 1, .Bits = 16, .Compression = 3,
                    .Masks = {0x0F00, 0x00F0, 0x000F, 0xF000},
                    .Pixels = {0xC1, 0x84, 0xFF, 0x0F}},
                   pf32bit, 2, 1, {0x8844CC11, 0x00FFFFFF}});
  // As in the 4-4-4-4 case, an alpha mask makes this 16-bit file load as pf32bit. 0x801F is blue
  // 31 with the alpha bit set, so it is opaque blue. 0x7C00 is full red with alpha 0.
  cases.push_back({"16 bits 5-5-5-1: the one alpha bit",
                   {.HeaderSize = 124, .Width = 2, .Height = 1, .Bits = 16, .Compression = 3,
                    .Masks = {0x7C00, 0x03E0, 0x001F, 0x8000},
                    .Pixels = {0x1F, 0x80, 0x00, 0x7C}},
                   pf32bit, 2, 1, {0xFF0000FF, 0x00FF0000}});
  // Width 3: a run of 4 is cut after 3 pixels, the row's end code still
  // ends the row, and the next row goes on as usual.
  cases.push_back({"RLE runs past the row's end are cut there",
                   {.Width = 3, .Height = 2, .Bits = 8, .Compression = 1, .Palette = palette,
                    .Pixels = {4, 1, 0, 0, 1, 2, 0, 1}},
                   pf8bit, 3, 2, {kGreen, kBlack, kBlack, kRed, kRed, kRed}});
  // An absolute run of 3 (bytes 3 2 1) in a 2-wide row keeps 3 2, which is blue then green. The
  // pad byte 0 evens the run, and 0 1 ends the bitmap.
  cases.push_back({"RLE absolute runs past the row's end are cut there",
                   {.Width = 2, .Height = 1, .Bits = 8, .Compression = 1, .Palette = palette,
                    .Pixels = {0, 3, 3, 2, 1, 0, 0, 1}},
                   pf8bit, 2, 1, {kBlue, kGreen}});
  // An absolute run of 5 nibbles, 1 2 3 4 0, packed in three bytes into a 3-wide row keeps 1 2 3.
  // One pad byte follows before the 0 1 end code.
  cases.push_back({"RLE4 absolute runs past the row's end are cut there",
                   {.Width = 3, .Height = 1, .Bits = 4, .Compression = 2, .Palette = palette,
                    .Pixels = {0, 5, 0x12, 0x34, 0x40, 0, 0, 1}},
                   pf4bit, 3, 1, {kRed, kGreen, kBlue}});
  // Offset 58 falls inside the 12-byte, three-entry table that starts at 54. The reader must
  // instead start the pixels at 66, right after the table.
  cases.push_back({"pixel offset inside the declared colour table: pixels follow the table",
                   {.Width = 2, .Height = 1, .Bits = 8, .ColorsUsed = 3, .Palette = {0x000000, 0xFF0000, 0x00FF00},
                    .Pixels = {2, 1, 0, 0}, .PixelOffset = 14 + 40 + 4},
                   pf8bit, 2, 1, {kGreen, kRed}});
  // Offset 20 points into the 40-byte info header, so the pixels are read from 54, where the
  // headers end. The bytes FF 0 0 in blue, green, red order are blue.
  cases.push_back({"pixel offset inside the headers: pixels follow them",
                   {.Width = 1, .Height = 1, .Bits = 24, .Pixels = {0xFF, 0, 0, 0}, .PixelOffset = 20},
                   pf24bit, 1, 1, {kBlue}});
  // A one-pixel 24-bit row takes 4 bytes with padding. The bottom row 0 0 FF plus its pad is red.
  // The top row FF FF FF is white and lacks its pad, so the file has 7 bytes instead of 8.
  cases.push_back({"the last row lacks only its padding",
                   {.Width = 1, .Height = 2, .Bits = 24, .Pixels = {0, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF}},
                   pf24bit, 1, 2, {kWhite, kRed}});
  // In bottom-up order the second 8 bytes are the top row, which is why 0x0C0B0A09 comes first in
  // the expected pixels.
  cases.push_back({"32 bits bottom-up, read row by row from the stream",
                   {.Width = 2, .Height = 2, .Bits = 32, .Pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
                   pf32bit, 2, 2, {0x0C0B0A09, 0x100F0E0D, 0x04030201, 0x08070605}});
  // Top-down keeps file order, each pixel's four bytes read little-endian.
  cases.push_back({"32 bits top-down, read in one piece from the stream",
                   {.Width = 2, .Height = -2, .Bits = 32, .Pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
                   pf32bit, 2, 2, {0x04030201, 0x08070605, 0x0C0B0A09, 0x100F0E0D}});
  return cases;
}

// The size, format and pixels the reader gives for each case.
void ExpectReads(const std::vector<GoodCase>& Cases) {
  // SCOPED_TRACE tags every failure with the case name, since all the cases share one test.
  for (const GoodCase& c : Cases) {
    SCOPED_TRACE(c.Name);
    auto b = Load(BuildBmp(c.Layout));
    EXPECT_EQ(b->Width(), c.Width);
    EXPECT_EQ(b->Height(), c.Height);
    EXPECT_EQ(b->PixelFormat(), c.Format);
    EXPECT_EQ(Hex(PixelsOf(*b)), Hex(c.Pixels));
  }
}

TEST(BmpReader, ReadsWhatOtherReadersAccept) { ExpectReads(MendedCases()); }

// The stream reader and the in-memory decoder agree on every layout, and a
// 32-bit file read through the stream sees only the bytes from its start.
TEST(BmpReader, StreamAndMemoryDecodersAgree) {
  // Both tables together, so every layout goes through both decoders.
  std::vector<GoodCase> cases = GoodCases();
  for (GoodCase& c : MendedCases()) cases.push_back(std::move(c));
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<uint8_t> bytes = BuildBmp(c.Layout);
    const TDecodedBmp decoded = DecodeBmp(bytes.data(), bytes.size());
    TMemoryStream stream;
    // Three bytes, starting with the 'BM' signature, sit before the file, and reading starts at
    // position 3. A reader that used absolute stream offsets, or took these bytes for the header,
    // would read the wrong data.
    const uint8_t before[3] = {'B', 'M', 0};
    stream.WriteBuffer(before, 3);
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    stream.SetPosition(3);
    const TDecodedBmp read = ReadBmp(stream);
    // ASSERT rather than EXPECT: count is computed from the read size, so a size mismatch would
    // compare past the end of the decoded buffer.
    ASSERT_EQ(read.Width, decoded.Width);
    ASSERT_EQ(read.Height, decoded.Height);
    const size_t count = size_t(read.Width) * size_t(read.Height);
    EXPECT_EQ(Hex({read.Pixels.get(), read.Pixels.get() + count}),
              Hex({decoded.Pixels.get(), decoded.Pixels.get() + count}));
    // The reader must consume exactly the file, which leaves the stream at its end.
    EXPECT_EQ(stream.Position(), stream.Size());
  }
}

TEST(BmpReader, ReadsTheLayoutsRealWritersProduce) { ExpectReads(GoodCases()); }

TEST(BmpReader, EmptyStreamIsAnEmptyBitmap) {
  // An empty stream loads without throwing and leaves an empty bitmap.
  EXPECT_TRUE(Load({})->Empty());
}

TEST(BmpReader, RejectsJpegAndPngPayloads) {
  // Compressions 4 and 5 embed JPEG and PNG data, with a bit count of 0. Each must be refused with
  // a message that names the kind.
  for (uint32_t compression : {4u, 5u}) {
    const auto bytes = BuildBmp({.HeaderSize = 124, .Width = 1, .Height = 1, .Bits = 0,
                                 .Compression = compression, .Pixels = {0xFF, 0xD8, 0xFF, 0}});
    // If Load returns, ADD_FAILURE records it. An exception of another type escapes and fails the
    // test.
    try {
      Load(bytes);
      ADD_FAILURE() << "compression " << compression << " was accepted";
    } catch (const EInvalidGraphic& e) {
      EXPECT_NE(e.Message().find(compression == 4 ? "JPEG" : "PNG"), std::string::npos) << e.Message();
    }
  }
}

// Saving and loading gives the same size, format and pixels for every
// pixel format, alpha included for 32 bits.
TEST(BmpWriter, RoundTripsEveryPixelFormat) {
  // The bitmap is filled at 32 bits, then converted, and the converted pixels become the
  // reference. Only what the format can hold is compared after the reload.
  for (TPixelFormat format : {pf1bit, pf4bit, pf8bit, pf16bit, pf24bit, pf32bit}) {
    SCOPED_TRACE(BitsPerPixel(format));
    TBitmap b;
    b.SetSize(5, 3);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 5; ++x) b.ScanLine(y)[x] = 0x01000000u * uint32_t(x * 50 + y) | uint32_t(x * 0x3F1F + y * 0x7F0000);
    b.SetPixelFormat(format);
    const std::vector<uint32_t> before = PixelsOf(b);
    TMemoryStream stream;
    b.SaveToStream(stream);
    ASSERT_GE(stream.Size(), 2);
    EXPECT_EQ(stream.Memory()[0], 'B');
    EXPECT_EQ(stream.Memory()[1], 'M');
    // Rewinds so the reload reads from the signature.
    stream.SetPosition(0);
    TBitmap back;
    back.LoadFromStream(stream);
    EXPECT_EQ(back.Width(), 5);
    EXPECT_EQ(back.Height(), 3);
    EXPECT_EQ(back.PixelFormat(), format);
    EXPECT_EQ(Hex(PixelsOf(back)), Hex(before));
  }
}

// 14 + 40 header bytes come first. Bits per pixel is at offset 28 and compression at 30. Each
// pixel is written blue, green, red, alpha, and an alpha of 0 is kept.
TEST(BmpWriter, Writes32BitsWithEveryAlphaByte) {
  TBitmap b;
  b.SetSize(2, 1);
  b.ScanLine(0)[0] = 0x00123456;
  b.ScanLine(0)[1] = 0x80ABCDEF;
  TMemoryStream stream;
  b.SaveToStream(stream);
  const uint8_t* m = stream.Memory();
  ASSERT_EQ(stream.Size(), 14 + 40 + 8);
  EXPECT_EQ(m[28], 32);  // bits per pixel
  EXPECT_EQ(m[30], 0);   // BI_RGB
  const std::vector<uint8_t> pixels(m + 54, m + 62);
  EXPECT_EQ(pixels, (std::vector<uint8_t>{0x56, 0x34, 0x12, 0x00, 0xEF, 0xCD, 0xAB, 0x80}));
}

// The pixel inside both sizes survives SetWidth, and the new column is 0. After conversion to 24
// bits, old pixels gain alpha FF, and the row SetHeight adds is opaque black.
TEST(Bitmap, SizeChangesKeepWhatStaysInside) {
  TBitmap b;
  b.SetSize(2, 2);
  b.ScanLine(1)[1] = 0x11223344;
  b.SetWidth(3);
  EXPECT_EQ(b.ScanLine(1)[1], 0x11223344u);
  EXPECT_EQ(b.ScanLine(1)[2], 0u);
  b.SetPixelFormat(pf24bit);
  EXPECT_EQ(b.ScanLine(1)[1], 0xFF223344u) << "fewer than 32 bits are opaque";
  b.SetHeight(3);
  EXPECT_EQ(b.ScanLine(2)[0], kBlack);
}

// Until set, the colour comes from the bottom-left pixel (row Height-1, column 0) as a TColor with
// red in the low byte, so 0xFF102030 gives 0x302010. SetTransparentColor switches the mode to
// tmFixed.
TEST(Bitmap, TransparentColorFollowsTheBottomLeftPixelUntilSet) {
  TBitmap b;
  b.SetSize(2, 2);
  b.ScanLine(1)[0] = 0xFF102030;
  EXPECT_EQ(b.TransparentColor(), TColor(0x302010));
  b.SetTransparentColor(clRed);
  EXPECT_EQ(b.TransparentMode, tmFixed);
  EXPECT_EQ(b.TransparentColor(), clRed);
}

// With Transparent on and red as its colour, Draw skips the red source pixel, so the white fill
// stays there, and copies the blue one.
TEST(Bitmap, DrawLeavesOutTheTransparentColour) {
  TBitmap source;
  source.SetSize(2, 1);
  source.ScanLine(0)[0] = kRed;
  source.ScanLine(0)[1] = kBlue;
  source.Transparent = true;
  source.SetTransparentColor(clRed);
  TBitmap target;
  target.SetSize(2, 1);
  target.Canvas()->BrushColor = clWhite;
  target.Canvas()->FillRect({0, 0, 2, 1});
  target.Canvas()->Draw(0, 0, &source);
  EXPECT_EQ(Hex(PixelsOf(target)), Hex({kWhite, kBlue}));
}

}  // namespace
