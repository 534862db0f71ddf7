/*
 * Builds icon and cursor files in memory and checks how TIcon and TBitmap32's picture reader
 * handle them. BuildIcon writes a 6-byte header, then one 16-byte directory record per entry, then
 * each entry's data in order. Entries are either BmpEntry output (an info header, optional
 * palette, bottom-up colour rows and bottom-up AND-mask rows) or a PNG from Qt. The tests cover
 * mask and alpha rules at each depth, drawing over a canvas, which entry is chosen, sizes taken
 * from the entry rather than the directory, PNG entries counted short, cursors, and the error text
 * for damaged files. Files are patched byte by byte through Set32 and Patched at offsets worked
 * out from this layout.
 */
#include "base/streams.h"
#include "pictures/canvas.h"
#include "pictures/graphic_errors.h"
#include "pictures/icon/icon.h"
#include "pictures/picture_formats.h"
#include "raster/bitmap/bitmap32.h"
#include "support/bad_file_checks.h"
#include "support/fixtures.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Overwrites four bytes at At, least significant first, and has no bounds check: At + 4 must not
// exceed the size.
void Set32(std::vector<uint8_t>& Out, size_t At, uint32_t V) {
  for (int i = 0; i < 4; ++i) Out[At + i] = uint8_t(V >> (8 * i));
}

// One bitmap entry: Value(x, y) is a palette index for 1 to 8 bits, else a
// 0xAARRGGBB colour; Masked(x, y) sets the AND mask. (0, 0) is the top left.
struct BmpEntryLayout {
  int32_t Width = 4;
  int32_t Height = 4;
  uint16_t Bits = 8;
  // Written into the header's used-colours field and then as the table itself; it stays empty
  // above 8 bits.
  std::vector<uint32_t> Palette;  // 0x00RRGGBB
  std::function<uint32_t(int, int)> Value = [](int, int) { return 0u; };
  std::function<bool(int, int)> Masked = [](int, int) { return false; };
};

std::vector<uint8_t> BmpEntry(const BmpEntryLayout& S) {
  std::vector<uint8_t> out;
  Put32(out, 40);
  Put32(out, uint32_t(S.Width));
  // The stored height counts both halves: a 4-row image is written as 8.
  Put32(out, uint32_t(S.Height * 2));
  Put16(out, 1);
  Put16(out, S.Bits);
  // Of the six fields after the bit count, the fifth (index 4) holds the number of colours used;
  // all others are 0, compression included.
  for (int i = 0; i < 6; ++i) Put32(out, i == 4 ? uint32_t(S.Palette.size()) : 0);
  for (uint32_t c : S.Palette) Put32(out, c);
  // Rows are padded to 32 bits: 4 pixels at 4 bits give (16 + 31) / 32 * 4 = 4 bytes, and 3 pixels
  // at 24 bits give 12.
  const size_t stride = (size_t(S.Width) * S.Bits + 31) / 32 * 4;
  // Rows are written bottom-up, so the last image row comes first in the file.
  for (int32_t y = S.Height - 1; y >= 0; --y) {
    std::vector<uint8_t> row(stride);
    for (int32_t x = 0; x < S.Width; ++x) {
      const uint32_t v = S.Value(x, y);
      if (S.Bits <= 8) {
        const size_t bit = size_t(x) * S.Bits;
        // Indices are packed from the most significant bit. At 4 bits, pixel 1 starts at bit 4 and
        // shifts by 8 - 4 - 4 = 0, into the low nibble; at 1 bit, pixel 0 shifts by 7.
        row[bit / 8] |= uint8_t(v << (8 - S.Bits - bit % 8));
      } else {
        // Deeper pixels are stored least significant byte first, so 0xAARRGGBB goes out as blue,
        // green, red and, at 32 bits, alpha.
        for (int b = 0; b < S.Bits / 8; ++b) row[size_t(x) * (S.Bits / 8) + b] = uint8_t(v >> (8 * b));
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  // The mask has one bit per pixel with the same 32-bit row padding; a set bit marks a masked
  // pixel.
  const size_t maskStride = (size_t(S.Width) + 31) / 32 * 4;
  for (int32_t y = S.Height - 1; y >= 0; --y) {
    std::vector<uint8_t> row(maskStride);
    for (int32_t x = 0; x < S.Width; ++x)
      if (S.Masked(x, y)) row[x / 8] |= uint8_t(0x80 >> (x % 8));
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// Encodes the image as PNG into memory with Qt, for use as an entry's data as it stands.
std::vector<uint8_t> PngEntry(const QImage& Image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  Image.save(&buffer, "PNG");
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

struct Entry {
  // Written as the low byte only, so 256 becomes 0 and 300 would become 44.
  int Width;  // as the directory lists it; 256 is written as 0
  int Height;
  uint16_t Bits;
  std::vector<uint8_t> Data;
};

// Icon type 1 and the entry count form the header. Entry data starts after all directory records,
// at 6 + 16 per entry, which is 22 for one entry, and each following entry begins where the one
// before ends.
std::vector<uint8_t> BuildIcon(const std::vector<Entry>& Entries) {
  std::vector<uint8_t> out;
  Put16(out, 0);
  Put16(out, 1);
  Put16(out, uint32_t(Entries.size()));
  size_t offset = 6 + 16 * Entries.size();
  for (const Entry& e : Entries) {
    out.push_back(uint8_t(e.Width & 0xFF));
    out.push_back(uint8_t(e.Height & 0xFF));
    // The colour count and the reserved byte are always written as 0.
    out.push_back(0);
    out.push_back(0);
    // The plane count is always written as 1; cursors reuse this field and the bit count for the
    // hotspot.
    Put16(out, 1);
    Put16(out, e.Bits);
    Put32(out, uint32_t(e.Data.size()));
    Put32(out, uint32_t(offset));
    offset += e.Data.size();
  }
  for (const Entry& e : Entries) out.insert(out.end(), e.Data.begin(), e.Data.end());
  return out;
}

Entry BmpIconEntry(const BmpEntryLayout& S) { return {S.Width, S.Height, S.Bits, BmpEntry(S)}; }

std::unique_ptr<TIcon> LoadIcon(const std::vector<uint8_t>& Bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
  // The stream is rewound so LoadFromStream reads from the header.
  stream.SetPosition(0);
  auto icon = std::make_unique<TIcon>();
  icon->LoadFromStream(stream);
  return icon;
}

// A 4 x 4 icon: the left column masked out, the rest the entry's colours.
struct DepthCase {
  const char* Name;
  BmpEntryLayout Layout;
  // The expected colour of pixel (2, 1), without its alpha byte.
  uint32_t Covered;  // the expected colour of pixel (2, 1)
};

TEST(IconReading, CoveredPixelsAreOpaqueAndMaskedOnesTransparentWhite) {
  // Masks the left column in every row, so column 0 must come out transparent white and column 3
  // opaque.
  auto leftColumn = [](int x, int) { return x == 0; };
  const std::vector<DepthCase> cases = {
      {"1 bit", {4, 4, 1, {0x000000, 0x12AB34}, [](int x, int) { return x == 0 ? 0u : 1u; }, leftColumn},
       0x12AB34},
      {"4 bits", {4, 4, 4, {0x000000, 0x111111, 0x805020}, [](int x, int) { return x == 0 ? 0u : 2u; }, leftColumn},
       0x805020},
      {"8 bits", {4, 4, 8, {0x000000, 0x0000FF, 0xFF0000}, [](int x, int y) { return x == 0 ? 0u : y == 1 ? 2u : 1u; },
       leftColumn},
       0xFF0000},
      {"24 bits", {4, 4, 24, {}, [](int x, int) { return x == 0 ? 0u : 0x00C0FFEEu; }, leftColumn}, 0xC0FFEE},
      // Alpha bytes all 0: the mask decides, as for the shallower entries.
      {"32 bits, no alpha", {4, 4, 32, {}, [](int x, int) { return x == 0 ? 0u : 0x00336699u; }, leftColumn},
       0x336699},
  };
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const ScratchFolder folder;
    const std::string path = folder.Write("test.ico", BuildIcon({BmpIconEntry(c.Layout)}));
    TBitmap32 bitmap;
    bitmap.ReadPictureFile(path);
    ASSERT_EQ(bitmap.Width(), 4);
    ASSERT_EQ(bitmap.Height(), 4);
    for (int y = 0; y < 4; ++y) {
      EXPECT_EQ(bitmap.PixelData()[y * 4 + 0], 0x00FFFFFFu);
      EXPECT_EQ(bitmap.PixelData()[y * 4 + 3] >> 24, 0xFFu);
    }
    // Pixel (2, 1) is at index 1 * 4 + 2 in the top-down buffer.
    EXPECT_EQ(bitmap.PixelData()[1 * 4 + 2], 0xFF000000u | c.Covered);
  }
}

TEST(IconReading, AlphaEntriesAreBlendedOverTheCanvasAndReadWithTheirOwnAlpha) {
  // Row 0 opaque, row 1 half transparent, rows 2 and 3 fully transparent.
  BmpEntryLayout layout{4, 4, 32, {}, [](int, int y) {
                      return y == 0 ? 0xFF204060u : y == 1 ? 0x80204060u : 0x00204060u;
                    }};
  const std::vector<uint8_t> bytes = BuildIcon({BmpIconEntry(layout)});

  std::vector<uint32_t> background(16, 0xFF808080u);
  TCanvas canvas;
  canvas.SetHandle({background.data(), 4, 4});
  const auto icon = LoadIcon(bytes);
  icon->Draw(canvas, {0, 0, 4, 4});
  EXPECT_EQ(background[0], 0xFF204060u);
  // (0x20 * 128 + 0x80 * 127 + 127) / 255 and so on, rounded to nearest.
  EXPECT_EQ(background[4], 0xFF506070u);
  // Alpha 0 leaves the grey background untouched.
  EXPECT_EQ(background[8], 0xFF808080u);

  // Over a half transparent white canvas: alpha 128 + 128 * 127 / 255 is
  // 192, and each colour weighs 128 * 255 of the icon against 128 * 127 of
  // the white: red (0x20 * 32640 + 0xFF * 16256) / 48896 is 0x6A.
  std::fill(background.begin(), background.end(), 0x80FFFFFFu);
  icon->Draw(canvas, {0, 0, 4, 4});
  EXPECT_EQ(background[4], 0xC06A8095u);
  EXPECT_EQ(background[8], 0x80FFFFFFu);

  // Read into a bitmap, each pixel keeps its own colour and alpha; where
  // the icon leaves the pixel uncovered it is transparent white.
  const ScratchFolder folder;
  const std::string path = folder.Write("alpha.ico", bytes);
  TBitmap32 bitmap;
  bitmap.ReadPictureFile(path);
  EXPECT_EQ(bitmap.PixelData()[0], 0xFF204060u);
  EXPECT_EQ(bitmap.PixelData()[4], 0x80204060u);
  // A fully transparent pixel reads as transparent white, not with the stored 0x204060.
  EXPECT_EQ(bitmap.PixelData()[8], 0x00FFFFFFu);
}

TEST(IconDrawing, MaskKeepsTheBackgroundAndXorsItsColour) {
  // Pixel 0 covered, pixel 1 masked with black (background shows), pixel 2
  // masked with white (background inverted), as icons on the screen do.
  BmpEntryLayout layout{3, 1, 24, {}, [](int x, int) { return x == 0 ? 0x00112233u : x == 1 ? 0u : 0x00FFFFFFu; },
                    [](int x, int) { return x > 0; }};
  const auto icon = LoadIcon(BuildIcon({BmpIconEntry(layout)}));
  std::vector<uint32_t> background(6, 0xFF0A0B0Cu);
  TCanvas canvas;
  canvas.SetHandle({background.data(), 6, 1});
  int changes = 0;
  canvas.OnChange = [&](TObject*) { ++changes; };
  // Twice the size: each icon pixel covers two canvas pixels.
  icon->Draw(canvas, {0, 0, 6, 1});
  EXPECT_EQ(background, (std::vector<uint32_t>{0xFF112233u, 0xFF112233u, 0xFF0A0B0Cu, 0xFF0A0B0Cu,
                                               0xFFF5F4F3u, 0xFFF5F4F3u}));
  // The whole draw sends a single change notification, not one per pixel.
  EXPECT_EQ(changes, 1);
  // Drawn partly off the canvas: the visible half is icon pixels 1 and 2.
  std::fill(background.begin(), background.end(), 0xFF0A0B0Cu);
  // Six canvas pixels for three icon pixels keep the doubling: x -3 and -2 get icon pixel 0 and
  // are clipped, -1 and 0 get pixel 1, and 1 and 2 get pixel 2. Pixels 3 to 5 are left alone.
  icon->Draw(canvas, {-3, 0, 3, 1});
  EXPECT_EQ(background, (std::vector<uint32_t>{0xFF0A0B0Cu, 0xFFF5F4F3u, 0xFFF5F4F3u, 0xFF0A0B0Cu,
                                               0xFF0A0B0Cu, 0xFF0A0B0Cu}));
}

TEST(IconReading, PngEntryIsDecodedWithItsAlpha) {
  QImage image(3, 2, QImage::Format_ARGB32);
  image.fill(qRgba(0, 0, 0, 0));
  image.setPixel(0, 0, qRgba(10, 200, 30, 255));
  image.setPixel(2, 1, qRgba(250, 0, 5, 255));
  const ScratchFolder folder;
  // The directory gives 32 bits; the data is a PNG, so its own header gives the size.
  const std::string path = folder.Write("png.ico", BuildIcon({{3, 2, 32, PngEntry(image)}}));
  TBitmap32 bitmap;
  bitmap.ReadPictureFile(path);
  ASSERT_EQ(bitmap.Width(), 3);
  ASSERT_EQ(bitmap.Height(), 2);
  EXPECT_EQ(bitmap.PixelData()[0], 0xFF0AC81Eu);
  // Pixel (2, 1) is index 5 in a 3-wide buffer.
  EXPECT_EQ(bitmap.PixelData()[5], 0xFFFA0005u);
  // Pixels left at transparent black read as transparent white, as the masked pixels of bitmap
  // entries do.
  EXPECT_EQ(bitmap.PixelData()[1], 0x00FFFFFFu);
}

// A damaged PNG entry fails with the icon's own message; the PNG library's
// text never reaches the terminal.
TEST(IconReading, DamagedPngEntryFailsWithoutLibraryOutput) {
  QImage image(4, 4, QImage::Format_ARGB32);
  image.fill(qRgba(9, 8, 7, 255));
  std::vector<uint8_t> png = PngEntry(image);
  // Byte 41 follows the 8-byte signature, the 25-byte header chunk and the next chunk's length and
  // type, so the signature, header and 12-byte closing chunk stay intact.
  for (size_t i = 41; i < png.size() - 12; ++i) png[i] ^= 0x5A;  // the image data and its checksum
  const ScratchFolder folder;
  const std::string path = folder.Write("broken.ico", BuildIcon({{4, 4, 32, png}}));
  TBitmap32 bitmap;
  // Captures standard error so the test can check that nothing from the PNG decoder is printed.
  testing::internal::CaptureStderr();
  EXPECT_THROW(bitmap.ReadPictureFile(path), Exception);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(IconReading, LargestEntryWinsAndTheDeepestAmongEquals) {
  auto solid = [](int W, uint16_t Bits, uint32_t Index) {
    BmpEntryLayout s{W, W, Bits, {0x000000, 0x0000FF, 0x00FF00}, [Index](int, int) { return Index; }};
    // Above 8 bits there is no palette, so the entry is filled with a plain colour instead of an
    // index.
    if (Bits > 8) s.Value = [](int, int) { return 0x00FF0000u; };
    return BmpIconEntry(s);
  };
  QImage small(8, 8, QImage::Format_ARGB32);
  small.fill(qRgba(1, 2, 3, 255));
  const auto icon = LoadIcon(BuildIcon({solid(16, 32, 0), solid(32, 1, 1), solid(32, 8, 2), solid(32, 4, 1),
                                         {8, 8, 32, PngEntry(small)}}));
  EXPECT_EQ(icon->Width(), 32);
  EXPECT_EQ(icon->Height(), 32);
  // Three entries share the 32 x 32 size, at 1, 8 and 4 bits; 8 wins as the deepest. The 16 x 16
  // entry at 32 bits loses despite its depth.
  EXPECT_EQ(icon->BitCount(), 8);

  QImage big(300, 260, QImage::Format_ARGB32);
  big.fill(qRgba(1, 2, 3, 255));
  // The directory lists sides past 255 as 0.
  const auto png = LoadIcon(BuildIcon({solid(32, 32, 0), {256, 256, 32, PngEntry(big)}}));
  EXPECT_EQ(png->Width(), 300);
  EXPECT_EQ(png->Height(), 260);
}

TEST(IconReading, PngEntryKeepsItsPartialAlpha) {
  QImage image(2, 1, QImage::Format_ARGB32);
  image.setPixel(0, 0, qRgba(200, 100, 50, 77));
  image.setPixel(1, 0, qRgba(1, 2, 3, 254));
  const ScratchFolder folder;
  TBitmap32 bitmap;
  bitmap.ReadPictureFile(folder.Write("soft.ico", BuildIcon({{2, 1, 32, PngEntry(image)}})));
  // Partial alpha keeps its colour bytes unpremultiplied: alpha 77 is 0x4D, and 200, 100 and 50
  // are C8, 64 and 32.
  EXPECT_EQ(bitmap.PixelData()[0], 0x4DC86432u);
  EXPECT_EQ(bitmap.PixelData()[1], 0xFE010203u);
}

// The directory's sizes are only a listing: each entry's own header says
// what it holds.
TEST(IconReading, EntrySizeComesFromTheEntryNotTheDirectory) {
  // Only column 3 is coloured, so pixel 3 of row 0 shows whether the entry's true 16-pixel width
  // was used.
  BmpEntryLayout layout{16, 16, 24, {}, [](int x, int) { return x == 3 ? 0x00ABCDEFu : 0u; }};
  QImage png(4, 4, QImage::Format_ARGB32);
  png.fill(qRgba(9, 8, 7, 255));
  const struct {
    const char* Name;
    Entry Listed;
    int32_t Side;
    uint32_t Pixel3;
  } cases[] = {
      {"bitmap listed as 16 x 32", {16, 32, 24, BmpEntry(layout)}, 16, 0xFFABCDEFu},
      {"bitmap listed as 0 x 0 (256)", {0, 0, 24, BmpEntry(layout)}, 16, 0xFFABCDEFu},
      {"PNG listed as 8 x 4", {8, 4, 32, PngEntry(png)}, 4, 0xFF090807u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const ScratchFolder folder;
    TBitmap32 bitmap;
    bitmap.ReadPictureFile(folder.Write("listed.ico", BuildIcon({c.Listed})));
    EXPECT_EQ(bitmap.Width(), c.Side);
    EXPECT_EQ(bitmap.Height(), c.Side);
    EXPECT_EQ(bitmap.PixelData()[3], c.Pixel3);
  }
}

// Writers that count a PNG entry's bytes short: the PNG is read on to the
// file's end, and without its closing chunk from the chunks that are whole.
TEST(IconReading, PngEntryCutShortIsReadFromWhatIsThere) {
  QImage image(3, 3, QImage::Format_ARGB32);
  image.fill(qRgba(10, 20, 30, 128));
  const std::vector<uint8_t> png = PngEntry(image);
  // The closing chunk is 12 bytes: length, type and checksum, with no data.
  const size_t iend = 12;
  struct {
    const char* Name;
    size_t Counted;  // the byte count the directory gives
    size_t Stored;   // the bytes the file holds
  } cases[] = {
      {"count ends inside the closing chunk", png.size() - 5, png.size()},
      {"count ends before the closing chunk", png.size() - iend, png.size()},
      {"file ends without the closing chunk", png.size() - iend, png.size() - iend},
      {"file ends inside the closing chunk", png.size(), png.size() - 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint8_t> bytes = BuildIcon({{3, 3, 32, png}});
    // Offset 6 + 8 is entry 0's byte count in the directory.
    Set32(bytes, 6 + 8, uint32_t(c.Counted));
    // Removes Stored's shortfall from the end of the file; when Stored equals the PNG size the
    // file keeps every byte.
    bytes.resize(bytes.size() - (png.size() - c.Stored));
    const ScratchFolder folder;
    TBitmap32 bitmap;
    bitmap.ReadPictureFile(folder.Write("short.ico", bytes));
    ASSERT_EQ(bitmap.Width(), 3);
    // Index 8 is the last pixel of the 3 x 3 image, so the full image must have been decoded.
    EXPECT_EQ(bitmap.PixelData()[8], 0x800A141Eu);
  }
}

TEST(IconReading, ReadsIconsAndCursorsByExtension) {
  for (const char* extension : {"ICO", "cur"}) {
    SCOPED_TRACE(extension);
    const TPictureFormat* format = FindPictureFormat(extension);
    ASSERT_NE(format, nullptr);
    // Icons and cursors report that they paint only what they cover, which sends a picture holding
    // one down the coverage path in TBitmap32::Assign.
    EXPECT_TRUE(format->NewReader()->PaintsOnlyWhatItCovers());
  }
  // A cursor: directory type 2, hotspot where an icon keeps planes and bits.
  std::vector<uint8_t> bytes =
      BuildIcon({BmpIconEntry({2, 2, 24, {}, [](int x, int) { return x == 0 ? 0x00102030u : 0u; },
                               [](int x, int) { return x == 1; }})});
  // Type 2 marks the file as a cursor.
  bytes[2] = 2;
  // Overwrites the plane and bit-count fields with hotspot (1, 1), so the entry's size and depth
  // have to come from its own header.
  Set32(bytes, 6 + 4, 0x00010001);
  const ScratchFolder folder;
  TBitmap32 bitmap;
  bitmap.ReadPictureFile(folder.Write("arrow.cur", bytes));
  EXPECT_EQ(bitmap.PixelData()[0], 0xFF102030u);
  EXPECT_EQ(bitmap.PixelData()[1], 0x00FFFFFFu);
}

struct BadIcon {
  const char* Name;
  std::function<std::vector<uint8_t>()> Build;
  // The text the error is checked against.
  const char* Message;
};

std::vector<uint8_t> GoodIcon() {
  // One 4 x 4 entry at 8 bits with a 2-colour table; its info header starts at 22, which is kInfo.
  return BuildIcon({BmpIconEntry({4, 4, 8, {0x000000, 0xFFFFFF}, [](int x, int) { return uint32_t(x & 1); }})});
}

// Takes the bytes by value and returns the changed copy, so patches can be nested, as the
// enormous-bitmap case does.
std::vector<uint8_t> Patched(std::vector<uint8_t> Bytes, size_t At, uint32_t Value) {
  Set32(Bytes, At, Value);
  return Bytes;
}

// Header of the first entry's bitmap in GoodIcon: 6 + 16 bytes in.
constexpr size_t kInfo = 22;

TEST(IconReading, BadFilesRaiseAClearErrorAndLeaveTheBitmapAlone) {
  QImage png(4, 4, QImage::Format_ARGB32);
  png.fill(qRgba(9, 9, 9, 255));
  const std::vector<BadIcon> cases = {
      {"empty file", [] { return std::vector<uint8_t>{}; }, "too short for an icon directory"},
      {"not an icon", [] { return std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a', 0, 0}; }, "does not start with an icon"},
      {"no entries", [] { return std::vector<uint8_t>{0, 0, 1, 0, 0, 0}; }, "lists no images"},
      {"directory cut off",
       [] {
         auto b = GoodIcon();
         // Claims 200 entries but keeps room for only 3 directory records.
         b[4] = 200;
         b.resize(6 + 16 * 3);
         return b;
       },
       "ends inside it"},
      {"entry past the end", [] { return Patched(GoodIcon(), 6 + 12, 100000); }, "entry 1 lies outside the file"},
      {"entry longer than the file", [] { return Patched(GoodIcon(), 6 + 8, 0xFFFFFFF0u); }, "lies outside the file"},
      {"entry inside the directory", [] { return Patched(GoodIcon(), 6 + 12, 2); }, "lies outside the file"},
      {"data shorter than the bitmap", [] { return Patched(GoodIcon(), 6 + 8, 40 + 8 + 16); }, "needs"},
      {"enormous bitmap", [] { return Patched(Patched(GoodIcon(), kInfo + 4, 1u << 30), kInfo + 8, 1u << 30); },
       "has an image of 1073741824 x 536870912 pixels"},
      {"odd stored height", [] { return Patched(GoodIcon(), kInfo + 8, 9); }, "odd bitmap height"},
      {"16 bits per pixel", [] { return Patched(GoodIcon(), kInfo + 14, 16 | 1u << 16); }, "16 bits per pixel"},
      {"compressed", [] { return Patched(GoodIcon(), kInfo + 16, 1); }, "compressed"},
      {"colour outside the table",
       [] { return BuildIcon({BmpIconEntry({4, 4, 4, {0, 0xFFFFFF}, [](int, int) { return 7u; }})}); },
       "uses colour 7 of a table of 2"},
      {"enormous PNG",
       [&] {
         auto b = BuildIcon({{4, 4, 32, PngEntry(png)}});
         // Width and height in the PNG header, big-endian.
         b[kInfo + 16] = 0x00; b[kInfo + 17] = 0x10; b[kInfo + 18] = 0; b[kInfo + 19] = 0;
         return b;
       },
       "has an image of 1048576 x 4 pixels"},
      {"broken PNG data",
       [&] {
         auto b = BuildIcon({{4, 4, 32, PngEntry(png)}});
         // Overwrites everything after the signature and header chunk, so the size reads but the
         // data cannot be decoded.
         for (size_t i = kInfo + 33; i < b.size(); ++i) b[i] = 0x5A;
         return b;
       },
       "cannot be decoded"},
  };
  for (const BadIcon& c : cases) {
    SCOPED_TRACE(c.Name);
    const ScratchFolder folder;
    ExpectReadFailsAndLeavesBitmap(folder.Write("bad.ico", c.Build()), c.Message);
  }
}

}  // namespace
