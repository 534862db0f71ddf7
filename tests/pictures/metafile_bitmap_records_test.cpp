// Bitmap records of both metafile kinds: JPEG and PNG pictures carried as
// bitmaps, records skipped for a bitmap that cannot be read, PLGBLT, the
// older Windows blits with a device bitmap or none, and colour tables of
// palette indices.
#include "metafile_reading.h"
#include "metafile_writer.h"
#include "support/bad_file_checks.h"
#include "support/fixtures.h"
#include "raster/bitmap/bitmap32.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <array>
#include <bit>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using mf::Bytes;
using mf::DibParts;
using mf::EmfWriter;
using mf::WmfWriter;

// Enhanced-metafile record types that the builders below write.
enum : uint32_t {
  EMR_SELECTOBJECT = 37, EMR_CREATEBRUSHINDIRECT = 39, EMR_RECTANGLE = 43,
  EMR_SELECTPALETTE = 48, EMR_CREATEPALETTE = 49, EMR_SETPALETTEENTRIES = 50, EMR_RESIZEPALETTE = 51,
  EMR_BITBLT = 76, EMR_STRETCHBLT = 77, EMR_PLGBLT = 79, EMR_SETDIBITSTODEVICE = 80,
  EMR_STRETCHDIBITS = 81, EMR_CREATEDIBPATTERNBRUSHPT = 94, EMR_ALPHABLEND = 114,
};
// Windows-metafile function numbers that the tests write.
enum : uint16_t {
  META_SELECTOBJECT = 0x012D, META_CREATEBRUSHINDIRECT = 0x02FC, META_CREATEPENINDIRECT = 0x02FA,
  META_RECTANGLE = 0x041B, META_SETTEXTCOLOR = 0x0209, META_SETBKCOLOR = 0x0201, META_BITBLT = 0x0922,
  META_STRETCHBLT = 0x0B23, META_DIBBITBLT = 0x0940, META_DIBSTRETCHBLT = 0x0B41, META_STRETCHDIB = 0x0F43,
  META_SETDIBTODEV = 0x0D33, META_DIBCREATEPATTERNBRUSH = 0x0142, META_CREATEPALETTE = 0x00F7,
  META_SELECTPALETTE = 0x0234, META_SETPALENTRIES = 0x0037,
};
// Raster operations: copy the source, fill with the selected brush, and invert the destination.
enum : uint32_t { SRCCOPY = 0xCC0020, PATCOPY = 0xF00021, DSTINVERT = 0x550009 };
// kJpeg and kPng are bitmap-header compression values for a whole embedded picture.
// kPaletteIndices is the colour-usage value under which colour-table entries are palette indices.
constexpr uint32_t kJpeg = 4, kPng = 5, kPaletteIndices = 1;
constexpr int32_t kInch = 2540;  // 96 pixels at 96 pixels per inch
// Stock-object index with the high bit set, selected as the pen so fills draw without an outline.
constexpr int32_t kNullPen = int32_t(0x80000008u);
// COLORREFs (red in the low byte) and the pixels they give.
constexpr int32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kYellow = 0x00FFFF;
constexpr uint32_t kRedPixel = 0xFFFF0000u, kGreenPixel = 0xFF00FF00u, kBluePixel = 0xFF0000FFu;
constexpr uint32_t kBlackPixel = 0xFF000000u, kYellowPixel = 0xFFFFFF00u, kCyanPixel = 0xFF00FFFFu;
// Transparent white: the canvas value wherever nothing was drawn.
constexpr uint32_t kOpen = 0x00FFFFFFu;

// Whether two pixels differ by at most Tolerance in each byte.
bool Near(uint32_t A, uint32_t B, int Tolerance) {
  // Compares all four bytes, alpha included; 0xFF102030 and 0xFF0F2230 are near at tolerance 2.
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(int(A >> shift & 0xFF) - int(B >> shift & 0xFF)) > Tolerance) return false;
  return true;
}

// ---- the pictures -------------------------------------------------------

// 32 x 32 pixels in four quarters: red top left, green top right, blue
// bottom left, black bottom right.
constexpr int kSide = 32;
uint32_t Quarter(int X, int Y) {
  static const uint32_t colours[] = {kRedPixel, kGreenPixel, kBluePixel, kBlackPixel};
  // Row half times 2 plus column half; (20, 5) gives index 1, green.
  return colours[(Y >= kSide / 2) * 2 + (X >= kSide / 2)];
}

std::vector<uint8_t> QuartersPng() {
  // RGB32 holds 0xFFRRGGBB, so Quarter's values go in unchanged.
  QImage image(kSide, kSide, QImage::Format_RGB32);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) image.setPixel(x, y, Quarter(x, y));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return {bytes.begin(), bytes.end()};
}

std::vector<uint8_t> QuartersJpeg() {
  return EncodeJpeg({.Width = kSide, .Height = kSide, .Quality = 100, .Sample = [](int X, int Y, int C) {
                       // Components 0, 1 and 2 shift by 16, 8 and 0, picking red, green and blue;
                       // the cast drops the rest. Quality 100 is still lossy, hence the JPEG
                       // tolerance of 12.
                       return uint8_t(Quarter(X, Y) >> (16 - 8 * C));
                     }});
}

// ---- record builders ------------------------------------------------------

// STRETCHDIBITS of the whole bitmap onto (X, Y) at Width x Height.
EmfWriter& EmfStretchDib(EmfWriter& W, int32_t X, int32_t Y, const DibParts& D, int32_t SourceWidth,
                         int32_t SourceHeight, int32_t Width, int32_t Height, uint32_t Usage = 0) {
  Bytes b;
  // Bounds, destination x and y, and source x and y.
  b.U32(0).U32(0).U32(0).U32(0).U32(uint32_t(X)).U32(uint32_t(Y)).U32(0).U32(0);
  // 80 is these 18 words plus the record's leading 8 bytes (type and size), so offsets count from
  // the record's start and the header follows directly.
  b.U32(uint32_t(SourceWidth)).U32(uint32_t(SourceHeight)).U32(80).U32(uint32_t(D.Info.size()));
  // Bits offset, bits size, colour usage and raster operation, then the destination size, which
  // may differ from the source size.
  b.U32(uint32_t(80 + D.Info.size())).U32(uint32_t(D.Bits.size())).U32(Usage).U32(SRCCOPY);
  b.U32(uint32_t(Width)).U32(uint32_t(Height)).Raw(D.Info).Raw(D.Bits);
  return W.AddBytes(EMR_STRETCHDIBITS, b);
}

// BITBLT, STRETCHBLT or ALPHABLEND of the whole bitmap onto (X, Y) at its
// own size, which stretching keeps.
EmfWriter& EmfBlt(EmfWriter& W, uint32_t Type, int32_t X, int32_t Y, const DibParts& D, int32_t Width,
                  int32_t Height) {
  const bool stretch = Type != EMR_BITBLT;
  // 23 words plus the 8-byte record start make 100; stretching adds the source width and height,
  // making 108.
  const uint32_t fixed = stretch ? 108 : 100;
  const uint32_t info = uint32_t(D.Info.size()), bits = uint32_t(D.Bits.size());
  Bytes b;
  b.U32(0).U32(0).U32(0).U32(0).U32(uint32_t(X)).U32(uint32_t(Y)).U32(uint32_t(Width)).U32(uint32_t(Height));
  // ALPHABLEND's operation: constant alpha 255, no alpha of the source's.
  b.U32(Type == EMR_ALPHABLEND ? 0x00FF0000u : SRCCOPY).U32(0).U32(0);
  // The identity transform for the source.
  for (float v : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) b.U32(std::bit_cast<uint32_t>(v));
  // Background colour 0 and usage 0, then the offsets and sizes of the header and bits, which
  // follow the fixed part.
  b.U32(0).U32(0).U32(fixed).U32(info).U32(fixed + info).U32(bits);
  if (stretch) b.U32(uint32_t(Width)).U32(uint32_t(Height));
  return W.AddBytes(Type, b.Raw(D.Info).Raw(D.Bits));
}

// PLGBLT of Source (x, y, width, height) onto the parallelogram whose
// top-left, top-right and bottom-left corners are Corners, with a mask or
// none.
EmfWriter& EmfPlgBlt(EmfWriter& W, const std::array<int32_t, 6>& Corners, const DibParts& D,
                     const std::array<int32_t, 4>& Source, const DibParts* Mask = nullptr) {
  const uint32_t info = uint32_t(D.Info.size()), bits = uint32_t(D.Bits.size());
  Bytes b;
  b.U32(0).U32(0).U32(0).U32(0);
  for (int32_t v : Corners) b.U32(uint32_t(v));
  for (int32_t v : Source) b.U32(uint32_t(v));
  for (float v : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) b.U32(std::bit_cast<uint32_t>(v));
  // 33 words plus the 8-byte record start make 140. The three zeros after the bits size are the
  // mask's x, y and usage.
  b.U32(0).U32(0).U32(140).U32(info).U32(140 + info).U32(bits).U32(0).U32(0).U32(0);
  if (Mask) {
    // The mask's header and bits come right after the source's.
    const uint32_t at = 140 + info + bits;
    b.U32(at).U32(uint32_t(Mask->Info.size())).U32(at + uint32_t(Mask->Info.size())).U32(uint32_t(Mask->Bits.size()));
  } else {
    b.U32(0).U32(0).U32(0).U32(0);
  }
  b.Raw(D.Info).Raw(D.Bits);
  if (Mask) b.Raw(Mask->Info).Raw(Mask->Bits);
  return W.AddBytes(EMR_PLGBLT, b);
}

// CREATEDIBPATTERNBRUSHPT in slot 1, selected, no outline.
EmfWriter& EmfPatternBrush(EmfWriter& W, const DibParts& D, uint32_t Usage = 0) {
  Bytes b;
  // Brush slot 1, usage, then the header at 32 (six words plus the record start) with the bits
  // after it.
  b.U32(1).U32(Usage).U32(32).U32(uint32_t(D.Info.size())).U32(uint32_t(32 + D.Info.size()));
  b.U32(uint32_t(D.Bits.size())).Raw(D.Info).Raw(D.Bits);
  return W.AddBytes(EMR_CREATEDIBPATTERNBRUSHPT, b).Add(EMR_SELECTOBJECT, {1}).Add(EMR_SELECTOBJECT, {kNullPen});
}

// The Windows records that carry a packed bitmap, whole, onto (X, Y).
WmfWriter& WmfDibBlt(WmfWriter& W, uint16_t Function, int16_t X, int16_t Y, const DibParts& D, int16_t Width,
                     int16_t Height, uint16_t Usage = 0) {
  Bytes b;
  // Parameters go in the Windows metafile's reversed order: the raster operation first and the
  // destination x last. Source and destination sizes are equal, so nothing is stretched.
  // SETDIBTODEV has no raster operation; its second word is the scan count, set to Height so every
  // row is given.
  switch (Function) {
    case META_DIBBITBLT:
      b.U32(SRCCOPY).U16(0).U16(0).U16(Height).U16(Width).U16(Y).U16(X);
      break;
    case META_DIBSTRETCHBLT:
      b.U32(SRCCOPY).U16(Height).U16(Width).U16(0).U16(0).U16(Height).U16(Width).U16(Y).U16(X);
      break;
    case META_STRETCHDIB:
      b.U32(SRCCOPY).U16(Usage).U16(Height).U16(Width).U16(0).U16(0).U16(Height).U16(Width).U16(Y).U16(X);
      break;
    case META_SETDIBTODEV:
      b.U16(Usage).U16(Height).U16(0).U16(0).U16(0).U16(Height).U16(Width).U16(Y).U16(X);
      break;
  }
  // The packed bitmap (header, colour table and bits in one block) follows the parameters.
  return W.AddBytes(Function, b.Raw(D.Packed()));
}

WmfWriter& WmfPatternBrush(WmfWriter& W, const DibParts& D, uint16_t Usage = 0) {
  W.AddBytes(META_DIBCREATEPATTERNBRUSH, Bytes().U16(5).U16(Usage).Raw(D.Packed()));
  // The brush takes slot 0 and is selected; the pen created next takes slot 1 and is selected as
  // well.
  return W.Add(META_SELECTOBJECT, {0}).Add(META_CREATEPENINDIRECT, {5, 0, 0, 0, 0}).Add(META_SELECTOBJECT, {1});
}

// ---- JPEG and PNG pictures as bitmaps -------------------------------------

struct PictureCase {
  std::string Name;
  // Turns a bitmap into the bytes of a whole file; File's extension tells Read which metafile kind
  // to parse.
  std::function<std::vector<uint8_t>(const DibParts&)> Build;
  const char* File;
  int Origin = 10;  // where the picture's top-left corner lands; brushes tile from the canvas's
};

TEST(MetafileBitmaps, JpegAndPngPicturesDrawInEveryRecordThatCarriesABitmap) {
  const std::vector<PictureCase> records = {
      {"STRETCHDIBITS", [](const DibParts& D) {
         EmfWriter w;
         return EmfStretchDib(w, 10, 10, D, kSide, kSide, kSide, kSide).Bytes(kInch, kInch);
       }, "s.emf"},
      {"SETDIBITSTODEVICE", [](const DibParts& D) {
         Bytes b;
         b.U32(0).U32(0).U32(0).U32(0).U32(10).U32(10).U32(0).U32(0).U32(kSide).U32(kSide).U32(76);
         b.U32(uint32_t(D.Info.size())).U32(uint32_t(76 + D.Info.size())).U32(uint32_t(D.Bits.size()));
         b.U32(0).U32(0).U32(kSide).Raw(D.Info).Raw(D.Bits);
         return EmfWriter().AddBytes(EMR_SETDIBITSTODEVICE, b).Bytes(kInch, kInch);
       }, "s.emf"},
      {"BITBLT", [](const DibParts& D) {
         EmfWriter w;
         return EmfBlt(w, EMR_BITBLT, 10, 10, D, kSide, kSide).Bytes(kInch, kInch);
       }, "b.emf"},
      {"STRETCHBLT", [](const DibParts& D) {
         EmfWriter w;
         return EmfBlt(w, EMR_STRETCHBLT, 10, 10, D, kSide, kSide).Bytes(kInch, kInch);
       }, "b.emf"},
      {"ALPHABLEND", [](const DibParts& D) {
         EmfWriter w;
         return EmfBlt(w, EMR_ALPHABLEND, 10, 10, D, kSide, kSide).Bytes(kInch, kInch);
       }, "b.emf"},
      {"PLGBLT", [](const DibParts& D) {
         EmfWriter w;
         // Corners (10, 10), (42, 10) and (10, 42) form an upright 32-pixel square, so the result
         // must equal a plain blit.
         return EmfPlgBlt(w, {10, 10, 42, 10, 10, 42}, D, {0, 0, kSide, kSide}).Bytes(kInch, kInch);
       }, "p.emf"},
      {"CREATEDIBPATTERNBRUSHPT", [](const DibParts& D) {
         EmfWriter w;
         // The brush tiles from the canvas corner, so this case's Origin is 0.
         return EmfPatternBrush(w, D).Add(EMR_RECTANGLE, {0, 0, kSide, kSide}).Bytes(kInch, kInch);
       }, "r.emf", 0},
      {"windows DIBBITBLT", [](const DibParts& D) {
         WmfWriter w;
         return WmfDibBlt(w, META_DIBBITBLT, 10, 10, D, kSide, kSide).Placeable(0, 0, 96, 96, 96);
       }, "b.wmf"},
      {"windows DIBSTRETCHBLT", [](const DibParts& D) {
         WmfWriter w;
         return WmfDibBlt(w, META_DIBSTRETCHBLT, 10, 10, D, kSide, kSide).Placeable(0, 0, 96, 96, 96);
       }, "b.wmf"},
      {"windows STRETCHDIB", [](const DibParts& D) {
         WmfWriter w;
         return WmfDibBlt(w, META_STRETCHDIB, 10, 10, D, kSide, kSide).Placeable(0, 0, 96, 96, 96);
       }, "b.wmf"},
      {"windows SETDIBTODEV", [](const DibParts& D) {
         WmfWriter w;
         return WmfDibBlt(w, META_SETDIBTODEV, 10, 10, D, kSide, kSide).Placeable(0, 0, 96, 96, 96);
       }, "b.wmf"},
      {"windows DIBCREATEPATTERNBRUSH", [](const DibParts& D) {
         WmfWriter w;
         // A Windows rectangle's parameters are reversed: bottom, right, top, left.
         return WmfPatternBrush(w, D).Add(META_RECTANGLE, {kSide, kSide, 0, 0}).Placeable(0, 0, 96, 96, 96);
       }, "r.wmf", 0},
  };
  const struct {
    const char* Name;
    DibParts Dib;
    int Tolerance;
  } pictures[] = {
      {"PNG", mf::DibOfPicture(kPng, kSide, kSide, QuartersPng()), 0},
      {"JPEG", mf::DibOfPicture(kJpeg, kSide, kSide, QuartersJpeg()), 12},
  };
  for (const auto& picture : pictures)
    for (const PictureCase& c : records) {
      SCOPED_TRACE(c.Name + " of a " + picture.Name);
      const auto bitmap = Read(c.File, c.Build(picture.Dib));
      const int o = c.Origin;
      // Four samples per quarter, kept away from the colour edges at 16 where JPEG blurs.
      for (int y : {4, 12, 20, 28})
        for (int x : {4, 12, 20, 28})
          EXPECT_TRUE(Near(At(*bitmap, o + x, o + y), Quarter(x, y), picture.Tolerance))
              << std::hex << At(*bitmap, o + x, o + y) << " at " << std::dec << x << "," << y;
      // The first pixel past the bottom-right corner stays open, which shows the picture was drawn
      // at its own 32-pixel size.
      EXPECT_EQ(At(*bitmap, o + kSide, o + kSide), kOpen);
    }
}

// A 2 x 1 bitmap whose colour table holds indices Table and whose pixels
// are table entries 0 and 1.
DibParts IndexedPair(const std::vector<uint32_t>& Table) { return mf::Dib8Bits(2, Table, true, {{0, 1}}); }

// ---- unreadable bitmaps ----------------------------------------------------

TEST(MetafileBitmaps, ARecordWhoseBitmapCannotBeReadIsSkippedAndTheRestDraws) {
  // Claims PNG data but holds only 'x' bytes. shortPixels claims 100 x 100 at 32 bits but carries
  // a single pixel.
  const DibParts garbage = mf::DibOfPicture(kPng, 4, 4, std::vector<uint8_t>(40, 'x'));
  const DibParts shortPixels = mf::Dib32Bits(100, 100, {0});

  // A colour table of palette indices after a header that claims more
  // bytes than the record gives it.
  DibParts overlong = IndexedPair({0, 1});
  // The header's first four bytes are its size field.
  overlong.Info[0] = overlong.Info[1] = overlong.Info[2] = overlong.Info[3] = 0xFF;

  SCOPED_TRACE("enhanced: bitmaps that cannot be read between two rectangles");
  EmfWriter emf;
  // Red brush in slot 1 and no outline, so each rectangle fills exactly.
  emf.Add(EMR_CREATEBRUSHINDIRECT, {1, 0, kRed, 0}).Add(EMR_SELECTOBJECT, {1}).Add(EMR_SELECTOBJECT, {kNullPen});
  emf.Add(EMR_RECTANGLE, {0, 0, 10, 10});
  EmfStretchDib(emf, 20, 20, garbage, 4, 4, 20, 20);
  EmfStretchDib(emf, 20, 20, shortPixels, 100, 100, 20, 20);
  EmfStretchDib(emf, 20, 20, overlong, 2, 1, 20, 20, kPaletteIndices);
  // This second rectangle is drawn only if reading went on past the three skipped records.
  emf.Add(EMR_RECTANGLE, {50, 50, 60, 60});
  const auto drawn = Read("g.emf", emf.Bytes(kInch, kInch));
  EXPECT_EQ(At(*drawn, 5, 5), kRedPixel);
  // (30, 30) lies inside the bitmaps' target, which stays open.
  EXPECT_EQ(At(*drawn, 30, 30), kOpen);
  EXPECT_EQ(At(*drawn, 55, 55), kRedPixel);

  SCOPED_TRACE("windows: a pattern brush that cannot be read keeps its slot");
  WmfWriter wmf;
  // If the unreadable brush took no slot, the red brush would be slot 0 and the pen slot 1, and
  // selecting slot 1 would give no red fill.
  wmf.AddBytes(META_DIBCREATEPATTERNBRUSH, Bytes().U16(5).U16(0).Raw(garbage.Packed()));  // slot 0
  wmf.Add(META_CREATEBRUSHINDIRECT, {0, kRed, 0, 0});                                     // slot 1
  wmf.Add(META_CREATEPENINDIRECT, {5, 0, 0, 0, 0}).Add(META_SELECTOBJECT, {2}).Add(META_SELECTOBJECT, {1});
  wmf.Add(META_RECTANGLE, {10, 10, 0, 0});
  EXPECT_EQ(At(*Read("g.wmf", wmf.Placeable(0, 0, 96, 96, 96)), 5, 5), kRedPixel);

  SCOPED_TRACE("nothing else draws: the first record's error");
  EmfWriter only;
  EmfStretchDib(only, 20, 20, garbage, 4, 4, 20, 20);
  EmfStretchDib(only, 20, 20, shortPixels, 100, 100, 20, 20);
  const ScratchFolder folder;
  // The failure names the first record's PNG, not the 32-bit bitmap after it.
  ExpectReadFailsAndLeavesBitmap(folder.Write("o.emf", only.Bytes(kInch, kInch)),
                                 "an embedded PNG picture cannot be read");
}

// ---- PLGBLT -----------------------------------------------------------------

TEST(MetafileBitmaps, PlgBltMapsTheSourceOntoAParallelogram) {
  // 2 x 2: red top left, green top right, blue bottom left, black bottom
  // right (rows bottom-up).
  const DibParts square = mf::Dib32Bits(2, 2, {0x0000FF, 0x000000, 0xFF0000, 0x00FF00});

  SCOPED_TRACE("turned a quarter clockwise: the top edge runs down from (60, 10)");
  EmfWriter turned;
  // Corners (60, 10) top left, (60, 50) top right and (20, 10) bottom left: the source's top row
  // runs down at x near 60, and its bottom row at x near 20.
  const auto quarter = Read("q.emf", EmfPlgBlt(turned, {60, 10, 60, 50, 20, 10}, square, {0, 0, 2, 2}).Bytes(kInch, kInch));
  EXPECT_EQ(At(*quarter, 55, 15), kRedPixel);
  EXPECT_EQ(At(*quarter, 55, 45), kGreenPixel);
  EXPECT_EQ(At(*quarter, 25, 15), kBluePixel);
  EXPECT_EQ(At(*quarter, 25, 45), kBlackPixel);
  // Just past the right edge (x 60) and the bottom (y 50), nothing is drawn.
  EXPECT_EQ(At(*quarter, 61, 30), kOpen);
  EXPECT_EQ(At(*quarter, 40, 51), kOpen);

  SCOPED_TRACE("sheared: each row moves right by half the height");
  EmfWriter sheared;
  // The bottom-left corner at x 30 shifts each row by 20 * (y - 10) / 40. Row 40 starts at 25, so
  // (12, 40) is open. Row 45 starts at 27.5, with blue up to 47.5 and black up to 67.5.
  const auto shear = Read("s.emf", EmfPlgBlt(sheared, {10, 10, 50, 10, 30, 50}, square, {0, 0, 2, 2}).Bytes(kInch, kInch));
  EXPECT_EQ(At(*shear, 12, 12), kRedPixel);
  EXPECT_EQ(At(*shear, 12, 40), kOpen);
  EXPECT_EQ(At(*shear, 30, 45), kBluePixel);
  EXPECT_EQ(At(*shear, 65, 45), kBlackPixel);

  SCOPED_TRACE("masked: clear mask bits keep the destination");
  // The mask's top row (stored last) set, its bottom row clear.
  Bytes maskInfo, maskBits;
  // A 2 x 2, 1-bit header with two colour entries, black then white.
  maskInfo.U32(40).U32(2).U32(2).U16(1).U16(1).U32(0).U32(0).U32(0).U32(0).U32(2).U32(0).U32(0).U32(0xFFFFFF);
  // Rows are padded to four bytes. The first row stored is the bottom one and is all clear; 0xC0
  // sets both pixels of the top row.
  maskBits.U32(0x00).U32(0xC0);
  const DibParts mask{maskInfo.Get(), maskBits.Get()};
  EmfWriter masked;
  masked.Add(EMR_CREATEBRUSHINDIRECT, {1, 0, kYellow, 0}).Add(EMR_SELECTOBJECT, {1}).Add(EMR_SELECTOBJECT, {kNullPen});
  // A yellow background over the whole canvas, so clear mask bits show as yellow.
  masked.Add(EMR_RECTANGLE, {0, 0, 96, 96});
  const auto kept = Read("m.emf", EmfPlgBlt(masked, {10, 10, 50, 10, 10, 50}, square, {0, 0, 2, 2}, &mask).Bytes(kInch, kInch));
  EXPECT_EQ(At(*kept, 15, 15), kRedPixel);
  EXPECT_EQ(At(*kept, 45, 15), kGreenPixel);
  EXPECT_EQ(At(*kept, 15, 45), kYellowPixel);
  EXPECT_EQ(At(*kept, 45, 45), kYellowPixel);
}

// ---- the older Windows blits -------------------------------------------------

TEST(MetafileBitmaps, OlderWindowsBlitsWithADeviceBitmapOrNone) {
  const auto setup = [](WmfWriter& W) {
    // Red brush in slot 0 fills the canvas, the pen in slot 1 is selected, then the green brush in
    // slot 2 serves the pattern operations.
    W.Add(META_CREATEBRUSHINDIRECT, {0, kRed, 0, 0}).Add(META_SELECTOBJECT, {0});
    W.Add(META_CREATEPENINDIRECT, {5, 0, 0, 0, 0}).Add(META_SELECTOBJECT, {1});
    W.Add(META_RECTANGLE, {96, 96, 0, 0});
    W.Add(META_CREATEBRUSHINDIRECT, {0, kGreen, 0, 0}).Add(META_SELECTOBJECT, {2});
  };
  // A raster operation as two words, low first.
  const auto rop = [](uint32_t Rop) { return std::vector<int32_t>{int32_t(Rop & 0xFFFF), int32_t(Rop >> 16)}; };
  const auto without = [&](uint16_t Function, uint32_t Rop) {
    WmfWriter w;
    setup(w);
    std::vector<int32_t> words = rop(Rop);
    // Source y, x, (stretched: source height, width first), a reserved
    // word, then height, width, y and x of the destination.
    if (Function == META_STRETCHBLT) words.insert(words.end(), {20, 20});
    // Destination 30 x 20 at (10, 10): PATCOPY makes x 10 to 39 and y 10 to 29 green; DSTINVERT
    // turns red into cyan.
    words.insert(words.end(), {0, 0, 0, 20, 30, 10, 10});
    return Read("n.wmf", w.Add(Function, words).Placeable(0, 0, 96, 96, 96));
  };
  for (uint16_t function : {META_BITBLT, META_STRETCHBLT}) {
    SCOPED_TRACE(function == META_BITBLT ? "BITBLT without a bitmap" : "STRETCHBLT without a bitmap");
    const auto patterned = without(function, PATCOPY);
    EXPECT_EQ(At(*patterned, 10, 10), kGreenPixel);
    EXPECT_EQ(At(*patterned, 39, 29), kGreenPixel);
    EXPECT_EQ(At(*patterned, 40, 30), kRedPixel);
    EXPECT_EQ(At(*without(function, DSTINVERT), 20, 20), kCyanPixel);
  }

  SCOPED_TRACE("a monochrome device bitmap in the text and background colours");
  // 9 x 2, two bytes a row: the top row 1 0 1 0 ..., the bottom row all 0.
  Bytes mono;
  // Raster operation, source y and x, height 2, width 9, destination y and x.
  mono.U32(SRCCOPY).U16(0).U16(0).U16(2).U16(9).U16(10).U16(10);
  // Device bitmap: type 0, width 9, height 2, 2 bytes per row, 1 plane, 1 bit. 0xAA 0x80 set
  // pixels 0, 2, 4, 6 and 8.
  mono.U16(0).U16(9).U16(2).U16(2).U8(1).U8(1).U8(0xAA).U8(0x80).U8(0x00).U8(0x00);
  WmfWriter w;
  setup(w);
  // A COLORREF split into two words, low first.
  w.Add(META_SETTEXTCOLOR, {kBlue & 0xFFFF, kBlue >> 16}).Add(META_SETBKCOLOR, {kYellow, 0});
  const auto bits = Read("m.wmf", w.AddBytes(META_BITBLT, mono).Placeable(0, 0, 96, 96, 96));
  // Set bits take the background colour and clear bits the text colour: pixel 0 is yellow, pixel 1
  // blue, pixel 8 yellow, and the bottom row blue. (19, 10) lies past the 9-pixel width and stays
  // red.
  EXPECT_EQ(At(*bits, 10, 10), kYellowPixel);
  EXPECT_EQ(At(*bits, 11, 10), kBluePixel);
  EXPECT_EQ(At(*bits, 18, 10), kYellowPixel);
  EXPECT_EQ(At(*bits, 10, 11), kBluePixel);
  EXPECT_EQ(At(*bits, 19, 10), kRedPixel);

  SCOPED_TRACE("a 24-bit device bitmap, stretched");
  Bytes deep;
  // Source 2 x 1, destination 40 x 20 at (10, 10).
  deep.U32(SRCCOPY).U16(1).U16(2).U16(0).U16(0).U16(20).U16(40).U16(10).U16(10);
  // 6 bytes per row and 24 bits per pixel; bytes FF 00 00 then 00 FF 00 give blue then green, each
  // stretched 20 wide, so green reaches x 49 and y 29.
  deep.U16(0).U16(2).U16(1).U16(6).U8(1).U8(24).U8(0xFF).U8(0).U8(0).U8(0).U8(0xFF).U8(0);
  WmfWriter stretched;
  setup(stretched);
  const auto colour = Read("c.wmf", stretched.AddBytes(META_STRETCHBLT, deep).Placeable(0, 0, 96, 96, 96));
  EXPECT_EQ(At(*colour, 10, 10), kBluePixel);
  EXPECT_EQ(At(*colour, 49, 29), kGreenPixel);
  EXPECT_EQ(At(*colour, 50, 30), kRedPixel);

  SCOPED_TRACE("a device bitmap of a palette's colours is skipped");
  Bytes paletted;
  paletted.U32(SRCCOPY).U16(0).U16(0).U16(1).U16(2).U16(10).U16(10);
  // 8 bits per pixel with index bytes and no colours; the record is skipped, so red remains.
  paletted.U16(0).U16(2).U16(1).U16(2).U8(1).U8(8).U8(3).U8(4);
  WmfWriter skipped;
  setup(skipped);
  EXPECT_EQ(At(*Read("p.wmf", skipped.AddBytes(META_BITBLT, paletted).Placeable(0, 0, 96, 96, 96)), 10, 10),
            kRedPixel);
}

// ---- colour tables of palette indices --------------------------------------

// The two pixels land at (X, 10) and (X + Step, 10); brushes tile from the
// canvas's corner.
struct PaletteCase {
  const char* Name;
  std::function<std::vector<uint8_t>()> Build;
  uint32_t Left, Right;
  const char* File = "p.emf";
  int X = 10, Step = 10;
};

TEST(MetafileBitmaps, PaletteIndicesTakeTheSelectedPalettesColours) {
  // Two pixels at (10, 10) and (20, 10), ten pixels each.
  const auto draw = [](EmfWriter& W, const DibParts& D) {
    return EmfStretchDib(W, 10, 10, D, 2, 1, 20, 10, kPaletteIndices).Bytes(kInch, kInch);
  };
  // Palette entries of green, yellow and blue in slot 3, selected.
  const auto palette = [](EmfWriter& W) -> EmfWriter& {
    Bytes b;
    // Slot 3, version 0x300, three entries.
    b.U32(3).U16(0x300).U16(3).U32(kGreen).U32(kYellow).U32(kBlue);
    return W.AddBytes(EMR_CREATEPALETTE, b).Add(EMR_SELECTPALETTE, {3});
  };
  const std::vector<PaletteCase> cases = {
      {"the default palette: 13 is red, 16 blue", [&] { EmfWriter w; return draw(w, IndexedPair({13, 16})); },
       kRedPixel, kBluePixel},
      {"a selected palette", [&] { EmfWriter w; return draw(palette(w), IndexedPair({0, 1})); }, kGreenPixel,
       kYellowPixel},
      {"an index past the palette's end wraps round it",
       [&] { EmfWriter w; return draw(palette(w), IndexedPair({4, 3})); }, kYellowPixel, kGreenPixel},
      {"entries set after selection",
       [&] {
         EmfWriter w;
         // Slot 3, first entry 1, one entry, now red.
         palette(w).Add(EMR_SETPALETTEENTRIES, {3, 1, 1, kRed});
         return draw(w, IndexedPair({0, 1}));
       },
       kGreenPixel, kRedPixel},
      {"a palette resized to one entry",
       [&] {
         EmfWriter w;
         // After resizing, index 1 wraps to entry 0, green.
         palette(w).Add(EMR_RESIZEPALETTE, {3, 1});
         return draw(w, IndexedPair({0, 1}));
       },
       kGreenPixel, kGreenPixel},
      {"the stock default palette selected again",
       [&] {
         EmfWriter w;
         // Returns to the default palette, under which 13 is red and 14 green.
         palette(w).Add(EMR_SELECTPALETTE, {int32_t(0x8000000Fu)});
         return draw(w, IndexedPair({13, 14}));
       },
       kRedPixel, kGreenPixel},
      {"a pattern brush of indices takes the palette selected with it",
       [&] {
         EmfWriter w;
         // Indices 2 and 0 give blue and green; the 2 x 1 rectangle at the corner shows one tile
         // at (0, 0) and (1, 0).
         EmfPatternBrush(palette(w), IndexedPair({2, 0}), kPaletteIndices);
         return w.Add(EMR_RECTANGLE, {0, 0, 2, 1}).Bytes(kInch, kInch);
       },
       kBluePixel, kGreenPixel, "p.emf", 0, 1},
      {"windows STRETCHDIB with a selected palette",
       [] {
         WmfWriter w;
         w.AddBytes(META_CREATEPALETTE, Bytes().U16(0x300).U16(2).U32(kGreen).U32(kYellow));
         w.Add(META_SELECTPALETTE, {0});
         // Entry 1 becomes blue, so indices 1 and 0 give blue and green at (10, 10) and (11, 10).
         w.AddBytes(META_SETPALENTRIES, Bytes().U16(1).U16(1).U32(kBlue));
         return WmfDibBlt(w, META_STRETCHDIB, 10, 10, IndexedPair({1, 0}), 2, 1, kPaletteIndices)
             .Placeable(0, 0, 96, 96, 96);
       },
       kBluePixel, kGreenPixel, "p.wmf", 10, 1},
  };
  for (const PaletteCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto bitmap = Read(c.File, c.Build());
    // The brush case sits in the canvas's top row; every other case draws at row 10.
    const int y = c.X == 0 ? 0 : 10;
    EXPECT_EQ(At(*bitmap, c.X, y), c.Left);
    EXPECT_EQ(At(*bitmap, c.X + c.Step, y), c.Right);
  }
}

}  // namespace
