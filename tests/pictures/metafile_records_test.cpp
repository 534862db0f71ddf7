// Text, bitmap, clipping, region and gradient records of both metafile
// kinds, drawn into small pictures and checked where their pixels land.
#include "metafile_reading.h"
#include "metafile_writer.h"
#include "support/bad_file_checks.h"
#include "support/fixtures.h"
#include "pictures/graphic_errors.h"
#include "raster/bitmap/bitmap32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using mf::Bytes;
using mf::EmfWriter;
using mf::WmfWriter;

enum : uint32_t {
  EMR_SETTEXTALIGN = 22, EMR_SETTEXTCOLOR = 24, EMR_SETBKMODE = 18, EMR_SETBKCOLOR = 25,
  EMR_OFFSETCLIPRGN = 26, EMR_EXCLUDECLIPRECT = 29, EMR_INTERSECTCLIPRECT = 30, EMR_SAVEDC = 33,
  EMR_RESTOREDC = 34, EMR_SELECTOBJECT = 37, EMR_CREATEBRUSHINDIRECT = 39, EMR_RECTANGLE = 43,
  EMR_BEGINPATH = 59, EMR_ENDPATH = 60, EMR_SELECTCLIPPATH = 67, EMR_FILLRGN = 71, EMR_FRAMERGN = 72,
  EMR_INVERTRGN = 73, EMR_PAINTRGN = 74, EMR_EXTSELECTCLIPRGN = 75, EMR_BITBLT = 76, EMR_STRETCHBLT = 77,
  EMR_MASKBLT = 78, EMR_SETDIBITSTODEVICE = 80, EMR_STRETCHDIBITS = 81, EMR_EXTCREATEFONTINDIRECTW = 82,
  EMR_EXTTEXTOUTA = 83, EMR_EXTTEXTOUTW = 84, EMR_CREATEMONOBRUSH = 93, EMR_CREATEDIBPATTERNBRUSHPT = 94,
  EMR_POLYTEXTOUTW = 97, EMR_SMALLTEXTOUT = 108, EMR_ALPHABLEND = 114, EMR_GRADIENTFILL = 118,
  EMR_GDICOMMENT = 70,
};
enum : uint16_t {
  META_SELECTOBJECT = 0x012D, META_CREATEBRUSHINDIRECT = 0x02FC, META_CREATEPENINDIRECT = 0x02FA,
  META_RECTANGLE = 0x041B, META_CREATEFONTINDIRECT = 0x02FB, META_TEXTOUT = 0x0521,
  META_EXTTEXTOUT = 0x0A32, META_SETTEXTALIGN = 0x012E, META_DIBSTRETCHBLT = 0x0B41, META_STRETCHDIB = 0x0F43,
  META_DIBBITBLT = 0x0940, META_PATBLT = 0x061D, META_SETDIBTODEV = 0x0D33, META_CREATEREGION = 0x06FF,
  META_SELECTCLIPREGION = 0x012C, META_FILLREGION = 0x0228, META_FRAMEREGION = 0x0429,
  META_INTERSECTCLIPRECT = 0x0416, META_SAVEDC = 0x001E, META_RESTOREDC = 0x0127,
  META_DIBCREATEPATTERNBRUSH = 0x0142, META_SETTEXTCOLOR = 0x0209, META_SETBKCOLOR = 0x0201,
};
enum : uint32_t {
  TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24, ETO_OPAQUE = 2, ETO_CLIPPED = 4,
  SRCCOPY = 0xCC0020, SRCAND = 0x8800C6, SRCPAINT = 0xEE0086, SRCINVERT = 0x660046, NOTSRCCOPY = 0x330008,
  PATCOPY = 0xF00021, BLACKNESS = 0x42, WHITENESS = 0xFF0062, DSTINVERT = 0x550009,
};
constexpr int32_t kNullPen = int32_t(0x80000008u);
constexpr int32_t kInch = 2540;  // 96 pixels at 96 pixels per inch
// COLORREFs (red in the low byte) and the pixels they give.
constexpr int32_t kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00;
constexpr uint32_t kRedPixel = 0xFFFF0000u, kBluePixel = 0xFF0000FFu, kGreenPixel = 0xFF00FF00u;
constexpr uint32_t kBlackPixel = 0xFF000000u, kOpen = 0x00FFFFFFu;

int Count(const TBitmap32& B, uint32_t Pixel = kBlackPixel) {
  return int(std::count(B.PixelData(), B.PixelData() + B.Width() * B.Height(), Pixel));
}

// The box around the pixels darker than mid-grey in every channel.
Box DarkInk(const TBitmap32& B) {
  Box box;
  for (int y = 0; y < B.Height(); ++y)
    for (int x = 0; x < B.Width(); ++x)
      if (const uint32_t p = At(B, x, y); ((p >> 16) & 0xFF) < 0x80 && ((p >> 8) & 0xFF) < 0x80 && (p & 0xFF) < 0x80)
        box = {std::min(box.Left, x), std::min(box.Top, y), std::max(box.Right, x), std::max(box.Bottom, y)};
  return box;
}

// ---- record builders -------------------------------------------------

struct FontSpec {
  int32_t Height = -20;  // character height
  std::u16string Face = u"Arial";
  int32_t Escapement = 0;
  uint8_t CharSet = 0;
  bool Underline = false;
  int32_t Weight = 400;
  bool StrikeOut = false;
  int32_t Width = 0;  // average character width
  uint8_t Quality = 0;  // DEFAULT_QUALITY: anti-aliased
};

EmfWriter& EmfFont(EmfWriter& W, uint32_t Slot, const FontSpec& F) {
  Bytes b;
  b.U32(Slot).U32(uint32_t(F.Height)).U32(uint32_t(F.Width)).U32(uint32_t(F.Escapement)).U32(uint32_t(F.Escapement));
  b.U32(uint32_t(F.Weight)).U8(0).U8(F.Underline).U8(F.StrikeOut).U8(F.CharSet);
  b.U8(0).U8(0).U8(F.Quality).U8(0);  // precisions, quality, pitch and family
  std::u16string face = F.Face;
  face.resize(32, u'\0');
  b.Text16(face);
  return W.AddBytes(EMR_EXTCREATEFONTINDIRECTW, b).Add(EMR_SELECTOBJECT, {int32_t(Slot)});
}

struct TextSpec {
  int32_t X = 0, Y = 0;
  std::u16string Text = u"HH";
  uint32_t Options = 0;
  std::array<int32_t, 4> Rect{};
  std::vector<int32_t> Dx;
  bool Narrow = false;
};

// EXTTEXTOUTW (or A): the fixed part is 76 bytes, the string and the
// advances follow it.
EmfWriter& EmfText(EmfWriter& W, const TextSpec& T) {
  const size_t stringBytes = T.Text.size() * (T.Narrow ? 1 : 2);
  const size_t dxAt = 76 + (stringBytes + 3) / 4 * 4;
  Bytes b;
  b.U32(0).U32(0).U32(0).U32(0).U32(1).U32(0).U32(0);
  b.U32(uint32_t(T.X)).U32(uint32_t(T.Y)).U32(uint32_t(T.Text.size())).U32(76).U32(T.Options);
  for (int32_t v : T.Rect) b.U32(uint32_t(v));
  b.U32(T.Dx.empty() ? 0 : uint32_t(dxAt));
  for (char16_t c : T.Text) T.Narrow ? b.U8(c) : b.U16(c);
  b.Pad(4);
  for (int32_t d : T.Dx) b.U32(uint32_t(d));
  return W.AddBytes(T.Narrow ? EMR_EXTTEXTOUTA : EMR_EXTTEXTOUTW, b);
}

// A 32-bit bitmap's header and pixels (0x00RRGGBB, rows as stored).
struct Dib {
  std::vector<uint8_t> Info, Bits;
};

Dib Dib32(int32_t Width, int32_t Height, const std::vector<uint32_t>& Pixels) {
  Bytes info, bits;
  info.U32(40).U32(uint32_t(Width)).U32(uint32_t(Height)).U16(1).U16(32).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
  for (uint32_t p : Pixels) bits.U32(p);
  return {info.Get(), bits.Get()};
}

// One bit a pixel, colour 0 Zero and colour 1 One; each row's bits in the
// top bits of its first byte.
Dib Dib1(int32_t Width, int32_t Height, uint32_t Zero, uint32_t One, const std::vector<uint8_t>& Rows) {
  Bytes info, bits;
  info.U32(40).U32(uint32_t(Width)).U32(uint32_t(Height)).U16(1).U16(1).U32(0).U32(0).U32(0).U32(0).U32(2).U32(0);
  info.U32(Zero).U32(One);
  for (uint8_t r : Rows) bits.U8(r).U8(0).U8(0).U8(0);
  return {info.Get(), bits.Get()};
}

std::vector<uint8_t> Packed(const Dib& D) {
  std::vector<uint8_t> all = D.Info;
  all.insert(all.end(), D.Bits.begin(), D.Bits.end());
  return all;
}

// STRETCHDIBITS of the whole bitmap (Width x Height) onto a box.
EmfWriter& EmfStretchDib(EmfWriter& W, std::array<int32_t, 4> Dest, const Dib& D, int32_t Width, int32_t Height,
                         uint32_t Rop = SRCCOPY) {
  Bytes b;
  b.U32(0).U32(0).U32(0).U32(0).U32(uint32_t(Dest[0])).U32(uint32_t(Dest[1])).U32(0).U32(0);
  b.U32(uint32_t(Width)).U32(uint32_t(Height)).U32(80).U32(uint32_t(D.Info.size()));
  b.U32(uint32_t(80 + D.Info.size())).U32(uint32_t(D.Bits.size())).U32(0).U32(Rop);
  b.U32(uint32_t(Dest[2])).U32(uint32_t(Dest[3])).Raw(D.Info).Raw(D.Bits);
  return W.AddBytes(EMR_STRETCHDIBITS, b);
}

// BITBLT, STRETCHBLT, ALPHABLEND or MASKBLT from a bitmap's top-left corner.
EmfWriter& EmfBlt(EmfWriter& W, uint32_t Type, std::array<int32_t, 4> Dest, const Dib* D, uint32_t Rop,
                  int32_t SourceWidth = 0, int32_t SourceHeight = 0, const Dib* Mask = nullptr) {
  const bool stretch = Type == EMR_STRETCHBLT || Type == EMR_ALPHABLEND;
  const uint32_t fixed = Type == EMR_MASKBLT ? 128 : stretch ? 108 : 100;
  const uint32_t info = D ? uint32_t(D->Info.size()) : 0, bits = D ? uint32_t(D->Bits.size()) : 0;
  Bytes b;
  b.U32(0).U32(0).U32(0).U32(0);
  for (int32_t v : Dest) b.U32(uint32_t(v));
  b.U32(Rop).U32(0).U32(0);
  for (float v : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) b.U32(std::bit_cast<uint32_t>(v));
  b.U32(0).U32(0).U32(D ? fixed : 0).U32(info).U32(D ? fixed + info : 0).U32(bits);
  if (stretch) b.U32(uint32_t(SourceWidth)).U32(uint32_t(SourceHeight));
  if (Type == EMR_MASKBLT) {
    const uint32_t at = fixed + info + bits;
    b.U32(0).U32(0).U32(0).U32(at).U32(uint32_t(Mask->Info.size()));
    b.U32(at + uint32_t(Mask->Info.size())).U32(uint32_t(Mask->Bits.size()));
  }
  if (D) b.Raw(D->Info).Raw(D->Bits);
  if (Mask) b.Raw(Mask->Info).Raw(Mask->Bits);
  return W.AddBytes(Type, b);
}

// RGNDATA of rectangles.
Bytes RegionData(const std::vector<std::array<int32_t, 4>>& Rects) {
  Bytes b;
  b.U32(32).U32(1).U32(uint32_t(Rects.size())).U32(uint32_t(16 * Rects.size())).U32(0).U32(0).U32(0).U32(0);
  for (const auto& r : Rects)
    for (int32_t v : r) b.U32(uint32_t(v));
  return b;
}

EmfWriter& EmfClipRegion(EmfWriter& W, const std::vector<std::array<int32_t, 4>>& Rects, uint32_t Mode) {
  const Bytes data = RegionData(Rects);
  Bytes b;
  b.U32(uint32_t(Rects.empty() ? 0 : data.Size())).U32(Mode);
  if (!Rects.empty()) b.Raw(data.Get());
  return W.AddBytes(EMR_EXTSELECTCLIPRGN, b);
}

// A Windows region object of one scan per rectangle.
WmfWriter& WmfRegion(WmfWriter& W, const std::vector<std::array<int16_t, 4>>& Rects) {
  Bytes b;
  b.U16(0).U16(6).U32(0).U16(0).U16(uint32_t(Rects.size())).U16(4).U16(0).U16(0).U16(0).U16(0);
  for (const auto& r : Rects) b.U16(2).U16(uint16_t(r[1])).U16(uint16_t(r[3])).U16(uint16_t(r[0])).U16(uint16_t(r[2])).U16(2);
  return W.AddBytes(META_CREATEREGION, b);
}

// A background of Fill and a brush of Brush selected, no outline.
EmfWriter Background(int32_t Fill, int32_t Brush, int32_t Size = 96) {
  EmfWriter w;
  w.Add(EMR_CREATEBRUSHINDIRECT, {1, 0, Fill, 0}).Add(EMR_SELECTOBJECT, {1}).Add(EMR_SELECTOBJECT, {kNullPen});
  w.Add(EMR_RECTANGLE, {0, 0, Size, Size});
  return w.Add(EMR_CREATEBRUSHINDIRECT, {2, 0, Brush, 0}).Add(EMR_SELECTOBJECT, {2});
}

EmfWriter RedFill() {
  EmfWriter w;
  return w.Add(EMR_CREATEBRUSHINDIRECT, {1, 0, kRed, 0}).Add(EMR_SELECTOBJECT, {1}).Add(EMR_SELECTOBJECT, {kNullPen});
}

// ---- text -------------------------------------------------------------

// "HH" at 20 pixels a character in Liberation Sans: its cell rises 18.1
// pixels above the baseline and falls 4.2 below; a capital is 13.8 high
// and the pair 28.9 wide.
struct AlignCase {
  const char* Name;
  uint32_t Align;
  Box Expected;  // each side within 2 pixels
};

TEST(MetafileText, AlignmentPutsTheTextAroundItsReferencePoint) {
  const std::vector<AlignCase> cases = {
      {"left, top", 0, {101, 54, 127, 67}},
      {"left, baseline", TA_BASELINE, {101, 36, 127, 49}},
      {"left, bottom", TA_BOTTOM, {101, 32, 127, 45}},
      {"right, baseline", TA_RIGHT | TA_BASELINE, {72, 36, 98, 49}},
      {"centre, baseline", TA_CENTER | TA_BASELINE, {87, 36, 113, 49}},
  };
  for (const AlignCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EmfWriter w;
    EmfFont(w, 1, {}).Add(EMR_SETTEXTALIGN, {int32_t(c.Align)});
    const auto bitmap = Read("t.emf", EmfText(w, {100, 50}).Bytes(2 * kInch, kInch));
    const Box ink = Ink(*bitmap);
    ASSERT_FALSE(ink.Empty());
    EXPECT_NEAR(ink.Left, c.Expected.Left, 2);
    EXPECT_NEAR(ink.Top, c.Expected.Top, 2);
    EXPECT_NEAR(ink.Right, c.Expected.Right, 2);
    EXPECT_NEAR(ink.Bottom, c.Expected.Bottom, 2);
  }
}

TEST(MetafileText, UpdatingTheCurrentPositionSetsRunsOneAfterTheOther) {
  EmfWriter w;
  EmfFont(w, 1, {}).Add(EMR_SETTEXTALIGN, {1}).Add(27, {100, 50});
  EmfText(w, {0, 0, u"H"});
  EmfText(w, {0, 0, u"H"});
  const Box ink = Ink(*Read("t.emf", w.Bytes(2 * kInch, kInch)));
  // As "HH" drawn at (100, 50) in one run, to the pixel.
  EmfWriter oneRun;
  EmfFont(oneRun, 1, {});
  const Box expected = Ink(*Read("t.emf", EmfText(oneRun, {100, 50}).Bytes(2 * kInch, kInch)));
  EXPECT_EQ(ink.Left, expected.Left);
  EXPECT_EQ(ink.Right, expected.Right);
  EXPECT_EQ(ink.Top, expected.Top);
  EXPECT_NEAR(ink.Left, 102, 1);
  EXPECT_NEAR(ink.Top, 54, 1);
}

TEST(MetafileText, EscapementTurnsTheTextCounterClockwise) {
  EmfWriter w;
  EmfFont(w, 1, {.Escapement = 900}).Add(EMR_SETTEXTALIGN, {int32_t(TA_BASELINE)});
  const auto bitmap = Read("t.emf", EmfText(w, {50, 80, u"HHH"}).Bytes(kInch, kInch));
  const Box ink = Ink(*bitmap);
  // Upwards from the reference point, the letters' tops to the left.
  EXPECT_NEAR(ink.Bottom, 78, 2);
  EXPECT_NEAR(ink.Top, 80 - 43 + 1, 3);
  EXPECT_NEAR(ink.Right, 49, 2);
  EXPECT_NEAR(ink.Width(), 14, 2);
}

TEST(MetafileText, FontColourBackgroundAndRectangleOptions) {
  const auto draw = [](const std::function<void(EmfWriter&)>& Setup, TextSpec Text) {
    EmfWriter w;
    EmfFont(w, 1, {}).Add(EMR_SETBKMODE, {1});
    Setup(w);
    return Read("t.emf", EmfText(w, Text).Bytes(2 * kInch, kInch));
  };
  const Box plain = Ink(*draw([](EmfWriter&) {}, {10, 10}));

  SCOPED_TRACE("text colour");
  const auto coloured = draw([](EmfWriter& W) { W.Add(EMR_SETTEXTCOLOR, {kBlue}); }, {10, 10});
  EXPECT_TRUE(Ink(*coloured).Empty());
  EXPECT_EQ(Ink(*coloured, kBluePixel).Left, plain.Left);

  SCOPED_TRACE("advances from the record");
  const auto spaced = draw([](EmfWriter&) {}, {10, 10, u"HH", 0, {}, {40, 15}});
  EXPECT_NEAR(Ink(*spaced).Width(), plain.Width() + 40 - 14, 2);

  SCOPED_TRACE("opaque box in the background colour, text over it");
  const auto opaque = draw([](EmfWriter& W) { W.Add(EMR_SETBKCOLOR, {kGreen}); },
                           {10, 10, u"HH", ETO_OPAQUE, {0, 0, 150, 60}});
  EXPECT_EQ(At(*opaque, 0, 0), kGreenPixel);
  EXPECT_EQ(At(*opaque, 149, 59), kGreenPixel);
  EXPECT_EQ(At(*opaque, 150, 60), kOpen);
  EXPECT_EQ(Ink(*opaque).Left, plain.Left);

  SCOPED_TRACE("clipped to the box");
  const auto clipped = draw([](EmfWriter&) {}, {10, 10, u"HH", ETO_CLIPPED, {0, 0, 20, 96}});
  EXPECT_EQ(Ink(*clipped).Left, plain.Left);
  EXPECT_EQ(Ink(*clipped).Right, 19);

  SCOPED_TRACE("opaque background mode fills the cell");
  const auto cell = draw([](EmfWriter& W) { W.Add(EMR_SETBKMODE, {2}).Add(EMR_SETBKCOLOR, {kGreen}); }, {10, 10});
  EXPECT_EQ(At(*cell, 12, 11), kGreenPixel);
  EXPECT_NEAR(Ink(*cell, kGreenPixel).Bottom, 10 + 22, 1);
}

TEST(MetafileText, HeightsUnderlineAndFaces) {
  const auto draw = [](const FontSpec& Font, TextSpec Text = {20, 50}) {
    EmfWriter w;
    EmfFont(w, 1, Font).Add(EMR_SETBKMODE, {1}).Add(EMR_SETTEXTALIGN, {int32_t(TA_BASELINE)});
    return Read("t.emf", EmfText(w, Text).Bytes(2 * kInch, kInch));
  };
  const Box character = Ink(*draw({.Height = -40}));
  // A positive height is the cell's: ascent and descent in 40 pixels.
  const Box cell = Ink(*draw({.Height = 40}));
  EXPECT_NEAR(character.Height(), 28, 1);
  EXPECT_NEAR(cell.Height(), 25, 1);

  // Spaces show the lines alone: underline just below the baseline,
  // strike-out through the middle of the small letters.
  const Box underline = Ink(*draw({.Underline = true}, {20, 50, u"  "}));
  EXPECT_GE(underline.Top, 50);
  EXPECT_LE(underline.Bottom, 53);
  EXPECT_NEAR(underline.Width(), 11, 1);
  const Box strikeOut = Ink(*draw({.StrikeOut = true}, {20, 50, u"  "}));
  EXPECT_NEAR(strikeOut.Top, 50 - 6, 1);
  EXPECT_LE(strikeOut.Height(), 2);

  // The Symbol face's letters are Greek: its "a" is an alpha, in narrow
  // text of the symbol character set and in wide text alike.
  const auto alphaNarrow = draw({.Face = u"Symbol", .CharSet = 2}, {20, 50, u"a", 0, {}, {}, true});
  const auto alphaWide = draw({.Face = u"Symbol"}, {20, 50, u"\u03B1"});
  const auto latin = draw({.Face = u"Times New Roman"}, {20, 50, u"a"});
  EXPECT_EQ(Ink(*alphaNarrow).Width(), Ink(*alphaWide).Width());
  EXPECT_NE(Ink(*alphaNarrow).Width(), Ink(*latin).Width());

  // Narrow text is read in its font's character set: 0xC0 is a Cyrillic
  // capital A in the Russian one, an A with a grave accent in ANSI.
  const auto cyrillic = draw({.CharSet = 204}, {20, 50, u"\u00C0", 0, {}, {}, true});
  const auto ansi = draw({}, {20, 50, u"\u00C0", 0, {}, {}, true});
  EXPECT_EQ(Ink(*cyrillic).Top, Ink(*draw({}, {20, 50, u"\u0410"})).Top);
  // The accent, a thin slant that grey text draws without a fully
  // covered pixel: ink at least half covered.
  EXPECT_LT(DarkInk(*ansi).Top, DarkInk(*cyrillic).Top - 1);

  // A face this machine lacks still draws, in what fontconfig offers.
  EXPECT_FALSE(Ink(*draw({.Face = u"No Such Face"})).Empty());
  // A width twice the face's average character width (0.574 of the
  // height) stretches the text to twice its width.
  EXPECT_NEAR(Ink(*draw({.Width = 23})).Width(), 2 * Ink(*draw({})).Width(), 3);
  // Bold is heavier than regular.
  EXPECT_GT(Count(*draw({.Weight = 700})), Count(*draw({})) * 5 / 4);
}

// An underline clears the letters' feet by a row at least, in regular
// and bold faces and at any size, and keeps its thickness wherever a
// scaled mapping puts it between pixels.
TEST(MetafileText, UnderlinesClearTheLettersAndKeepTheirThickness) {
  enum : uint32_t { EMR_SETWINDOWEXTEX = 9, EMR_SETVIEWPORTEXTEX = 11, EMR_SETMAPMODE = 17 };
  // Text on the baseline at Y; Scaled: three logical units to two pixels.
  const auto draw = [](const FontSpec& Font, int32_t Y, const std::u16string& Text, bool Scaled = false) {
    EmfWriter w;
    if (Scaled) w.Add(EMR_SETMAPMODE, {8}).Add(EMR_SETWINDOWEXTEX, {3, 3}).Add(EMR_SETVIEWPORTEXTEX, {2, 2});
    EmfFont(w, 1, Font).Add(EMR_SETBKMODE, {1}).Add(EMR_SETTEXTALIGN, {int32_t(TA_BASELINE)});
    return Read("t.emf", EmfText(w, {10, Y, Text}).Bytes(2 * kInch, kInch));
  };
  for (const int32_t weight : {400, 700})
    for (const int32_t height : {-12, -20, -64}) {
      SCOPED_TRACE(testing::Message() << "weight " << weight << ", height " << height);
      const int32_t baseline = height == -64 ? 80 : 50;
      const Box letters = DarkInk(*draw({.Height = height, .Weight = weight}, baseline, u"Hxo"));
      const Box line = Ink(*draw({.Height = height, .Underline = true, .Weight = weight}, baseline, u"  "));
      ASSERT_FALSE(line.Empty());
      EXPECT_GE(letters.Bottom, baseline - 1);
      EXPECT_GT(line.Top, letters.Bottom + 1);
      // Within the cell's descent.
      EXPECT_LE(line.Bottom, baseline - height / 4);
    }
  const FontSpec font{.Height = -30, .Underline = true};
  const int thickness = Ink(*draw(font, 75, u"  ", true)).Height();
  for (const int32_t y : {76, 77}) EXPECT_EQ(Ink(*draw(font, y, u"  ", true)).Height(), thickness) << y;
}

// The window reads pictures on worker threads (its loads, the open
// dialog's previews), so two reads may set text at once. The faces and the
// fontconfig lookups they share give each read the pixels it gets alone,
// also when both ask for faces not looked up before.
TEST(MetafileText, ReadsOnSeveralThreadsAtOnceDrawTheSameText) {
  EmfWriter w;
  w.Add(EMR_SETBKMODE, {1});
  uint32_t slot = 1;
  int32_t y = 16;
  for (const std::u16string face : {u"Arial", u"Times New Roman", u"Courier New", u"Symbol", u"No Such Face"}) {
    const int32_t weight = slot % 2 ? 700 : 400;
    EmfFont(w, slot++, {.Height = -14, .Face = face, .Weight = weight});
    EmfText(w, {4, y, u"Hamburgefonstiv \u0410\u03B1\u4E2D"});
    y += 18;
  }
  const ScratchFolder folder;
  const std::string file = folder.Write("text.emf", w.Bytes(3 * kInch, kInch));
  constexpr int kThreads = 4;
  std::vector<TBitmap32> read(kThreads);
  std::vector<std::exception_ptr> failures(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      try {
        read[size_t(i)].ReadPictureFile(file);
      } catch (...) {
        failures[size_t(i)] = std::current_exception();
      }
    });
  for (std::thread& thread : threads) thread.join();
  TBitmap32 alone;
  alone.ReadPictureFile(file);
  ASSERT_GT(Count(alone), 500);
  for (int i = 0; i < kThreads; ++i) {
    ASSERT_FALSE(failures[size_t(i)]) << "thread " << i;
    ASSERT_EQ(read[size_t(i)].Width(), alone.Width());
    ASSERT_EQ(read[size_t(i)].Height(), alone.Height());
    EXPECT_TRUE(std::equal(alone.PixelData(), alone.PixelData() + alone.Width() * alone.Height(),
                           read[size_t(i)].PixelData()))
        << "thread " << i;
  }
}

TEST(MetafileText, OtherTextRecordsDrawTheSameRun) {
  const Box expected = [] {
    EmfWriter w;
    EmfFont(w, 1, {});
    return Ink(*Read("t.emf", EmfText(w, {10, 10}).Bytes(kInch, kInch)));
  }();
  ASSERT_FALSE(expected.Empty());

  EmfWriter narrow;
  EmfFont(narrow, 1, {});
  EmfText(narrow, {10, 10, u"HH", 0, {}, {}, true});

  EmfWriter poly;
  EmfFont(poly, 1, {});
  {
    Bytes b;
    b.U32(0).U32(0).U32(0).U32(0).U32(1).U32(0).U32(0).U32(1);
    b.U32(10).U32(10).U32(2).U32(76 + 4).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).Text16(u"HH");
    poly.AddBytes(EMR_POLYTEXTOUTW, b);
  }
  EmfWriter small;
  EmfFont(small, 1, {});
  {
    Bytes b;
    b.U32(10).U32(10).U32(2).U32(0x300).U32(1).U32(0).U32(0).Text8("HH");
    small.AddBytes(EMR_SMALLTEXTOUT, b);
  }

  // Windows metafiles: a font of 20 units a character, text at (10, 10).
  const auto wmfFont = [](WmfWriter& W) {
    Bytes font;
    font.U16(uint16_t(-20)).U16(0).U16(0).U16(0).U16(400).U8(0).U8(0).U8(0).U8(0).U32(0).Text8("Arial").U8(0);
    W.AddBytes(META_CREATEFONTINDIRECT, font).Add(META_SELECTOBJECT, {0});
  };
  WmfWriter textOut;
  wmfFont(textOut);
  textOut.AddBytes(META_TEXTOUT, Bytes().U16(2).Text8("HH").U16(10).U16(10));
  WmfWriter extTextOut;
  wmfFont(extTextOut);
  extTextOut.AddBytes(META_EXTTEXTOUT, Bytes().U16(10).U16(10).U16(2).U16(0).Text8("HH"));

  const std::vector<std::pair<const char*, std::vector<uint8_t>>> files = {
      {"a.emf", narrow.Bytes(kInch, kInch)},   {"b.emf", poly.Bytes(kInch, kInch)},
      {"c.emf", small.Bytes(kInch, kInch)},    {"d.wmf", textOut.Placeable(0, 0, 96, 96, 96)},
      {"e.wmf", extTextOut.Placeable(0, 0, 96, 96, 96)},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const Box ink = Ink(*Read(name, bytes));
    EXPECT_EQ(ink.Left, expected.Left);
    EXPECT_EQ(ink.Top, expected.Top);
    EXPECT_EQ(ink.Width(), expected.Width());
  }
}

// Small text keeps every stroke: each word of a chart label at 8 pixels an
// em, in both renderings, shows every stem and dot that rises above the
// small letters as a column group of its own, and the word has no gap of
// two empty columns where a thin letter was lost.
bool Inked(uint32_t Pixel) { return (Pixel & 0xFFFFFF) != 0xFFFFFF; }

// The groups of neighbouring columns with ink in rows Top..Bottom; Gaps the
// longest run of empty columns between the first and the last inked one.
struct Columns {
  int Groups = 0;
  int LongestGap = 0;
};

Columns InkColumns(const TBitmap32& B, int Top, int Bottom) {
  Columns c;
  int gap = 0;
  bool seen = false, before = false;
  for (int x = 0; x < B.Width(); ++x) {
    bool ink = false;
    for (int y = std::max(Top, 0); y <= std::min(Bottom, B.Height() - 1) && !ink; ++y) ink = Inked(At(B, x, y));
    if (ink) {
      if (!before) ++c.Groups;
      if (seen) c.LongestGap = std::max(c.LongestGap, gap);
      seen = true;
      gap = 0;
    } else {
      ++gap;
    }
    before = ink;
  }
  return c;
}

TEST(MetafileText, SmallLabelsKeepEveryStemAndDot) {
  struct Word {
    std::u16string Text;
    int Rising;  // strokes and dots above the small letters
  };
  // The V's two arms, the i's dot, the b's and the l's stems; the N's two
  // stems and the b's; the t and the i's dot.
  const std::vector<Word> words = {{u"Variables", 5}, {u"Nombre", 3}, {u"matrice", 2}, {u"lignes", 2}};
  for (const uint8_t quality : {0, 3}) {
    const auto draw = [&](const std::u16string& Text) {
      EmfWriter w;
      EmfFont(w, 1, {.Height = -8, .Quality = quality}).Add(EMR_SETBKMODE, {1});
      w.Add(EMR_SETTEXTALIGN, {int32_t(TA_BASELINE)});
      return Read("t.emf", EmfText(w, {4, 20, Text}).Bytes(kInch, kInch));
    };
    // The small letters' top row: what lies above it rises.
    const auto x = draw(u"x");
    int smallTop = INT_MAX;
    for (int y = 0; y < x->Height(); ++y)
      for (int c = 0; c < x->Width(); ++c)
        if (Inked(At(*x, c, y))) smallTop = std::min(smallTop, y);
    ASSERT_LT(smallTop, 20);
    for (const Word& word : words) {
      SCOPED_TRACE(testing::Message() << "quality " << int(quality) << ", "
                                      << std::string(word.Text.begin(), word.Text.end()));
      const auto bitmap = draw(word.Text);
      EXPECT_EQ(InkColumns(*bitmap, 0, smallTop - 1).Groups, word.Rising);
      EXPECT_LE(InkColumns(*bitmap, 0, 30).LongestGap, 1);
    }
  }
}

// Grey text as small as that fits its stems to whole pixels: every stem
// that rises above the small letters has a pixel at least three quarters
// covered, where stems smeared over two columns stay mid-grey.
TEST(MetafileText, SmallGreyStemsAreDark) {
  const auto draw = [](const std::u16string& Text) {
    EmfWriter w;
    EmfFont(w, 1, {.Height = -8}).Add(EMR_SETBKMODE, {1}).Add(EMR_SETTEXTALIGN, {int32_t(TA_BASELINE)});
    return Read("t.emf", EmfText(w, {4, 20, Text}).Bytes(kInch, kInch));
  };
  const auto dark = [](uint32_t Pixel) {
    return ((Pixel >> 16) & 0xFF) <= 0x40 && ((Pixel >> 8) & 0xFF) <= 0x40 && (Pixel & 0xFF) <= 0x40;
  };
  const auto x = draw(u"x");
  int smallTop = INT_MAX;
  for (int y = 0; y < x->Height(); ++y)
    for (int c = 0; c < x->Width(); ++c)
      if (Inked(At(*x, c, y))) smallTop = std::min(smallTop, y);
  ASSERT_LT(smallTop, 20);
  // The N's stems and the b's; the H's two, the l's; the l's, b's, h's
  // and k's.
  for (const std::u16string word : {u"Nombre", u"Hallo", u"lbhk"}) {
    SCOPED_TRACE(std::string(word.begin(), word.end()));
    const auto bitmap = draw(word);
    int groups = 0, darkGroups = 0;
    bool before = false, darkSeen = false;
    for (int c = 0; c <= bitmap->Width(); ++c) {
      bool ink = false, darkInk = false;
      for (int y = 0; y < smallTop && c < bitmap->Width(); ++y) {
        ink = ink || Inked(At(*bitmap, c, y));
        darkInk = darkInk || dark(At(*bitmap, c, y));
      }
      if (ink && !before) ++groups, darkSeen = false;
      if (ink && darkInk && !darkSeen) ++darkGroups, darkSeen = true;
      before = ink;
    }
    EXPECT_GE(groups, 2);
    EXPECT_EQ(darkGroups, groups);
  }
}

// The font's quality chooses the rendering: draft and non-antialiased text
// is aliased, in the text colour alone; every other quality blends grey
// edges of the text colour over what is there, as a coverage alpha.
TEST(MetafileText, QualityChoosesGreyOrAliasedGlyphs) {
  for (uint8_t quality = 0; quality <= 6; ++quality) {
    SCOPED_TRACE(testing::Message() << "quality " << int(quality));
    const bool aliased = quality == 1 || quality == 3;
    auto w = Background(kGreen, kGreen);
    EmfFont(w, 3, {.Height = -14, .Quality = quality}).Add(EMR_SETBKMODE, {1}).Add(EMR_SETTEXTCOLOR, {kBlue});
    const auto bitmap = Read("t.emf", EmfText(w, {4, 30, u"Variables @ 45%"}).Bytes(kInch, kInch));
    int text = 0, edges = 0, other = 0;
    for (int i = 0; i < bitmap->Width() * bitmap->Height(); ++i) {
      const uint32_t p = bitmap->PixelData()[i];
      const int red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
      if (p == kBluePixel) ++text;
      else if (p != kGreenPixel && red == 0 && std::abs(green + blue - 255) <= 1) ++edges;
      else if (p != kGreenPixel) ++other;
    }
    EXPECT_GT(text, 40);
    EXPECT_EQ(other, 0);
    if (aliased) EXPECT_EQ(edges, 0);
    else EXPECT_GT(edges, text / 2);
  }

  // Windows metafiles carry the quality in the same place of their font;
  // the grey edges blend over the white cell.
  const auto wmf = [](uint8_t Quality) {
    WmfWriter w;
    Bytes font;
    font.U16(uint16_t(-14)).U16(0).U16(0).U16(0).U16(400).U8(0).U8(0).U8(0).U8(0);
    font.U8(0).U8(0).U8(Quality).U8(0).Text8("Arial").U8(0);
    w.AddBytes(META_CREATEFONTINDIRECT, font).Add(META_SELECTOBJECT, {0});
    w.AddBytes(META_TEXTOUT, Bytes().U16(4).Text8("Vari").U16(30).U16(4));
    const auto bitmap = Read("t.wmf", w.Placeable(0, 0, 96, 96, 96));
    std::vector<uint32_t> colours(bitmap->PixelData(), bitmap->PixelData() + bitmap->Width() * bitmap->Height());
    std::sort(colours.begin(), colours.end());
    colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
    return colours.size();
  };
  // Black, the white cell of the opaque background mode and the open rest.
  EXPECT_EQ(wmf(3), 3u);
  EXPECT_GT(wmf(0), 10u);
}

TEST(MetafileText, GreyTextTurnsWithItsEscapement) {
  EmfWriter w;
  EmfFont(w, 1, {.Escapement = 450}).Add(EMR_SETTEXTALIGN, {int32_t(TA_BASELINE)});
  const auto bitmap = Read("t.emf", EmfText(w, {20, 80, u"HHH"}).Bytes(kInch, kInch));
  Box ink;
  for (int y = 0; y < bitmap->Height(); ++y)
    for (int x = 0; x < bitmap->Width(); ++x)
      if (Inked(At(*bitmap, x, y)))
        ink = {std::min(ink.Left, x), std::min(ink.Top, y), std::max(ink.Right, x), std::max(ink.Bottom, y)};
  // Up and to the right at 45 degrees: the run's 43 pixels reach about 30
  // each way, its 14-pixel capitals lean 10 pixels left over it.
  EXPECT_NEAR(ink.Left, 10, 2);
  EXPECT_NEAR(ink.Bottom, 80, 3);
  EXPECT_NEAR(ink.Width(), ink.Height(), 3);
  EXPECT_NEAR(ink.Width(), 40, 4);
}

// With ETO_PDY the advances come in pairs: each character moves on by the
// first and up by the second.
TEST(MetafileText, PairedAdvancesMoveCharactersUp) {
  const auto draw = [](uint32_t Options, std::vector<int32_t> Dx) {
    EmfWriter w;
    EmfFont(w, 1, {.Quality = 3}).Add(EMR_SETBKMODE, {1}).Add(EMR_SETTEXTALIGN, {int32_t(TA_BASELINE)});
    return Read("t.emf", EmfText(w, {10, 60, u"HH", Options, {}, Dx}).Bytes(2 * kInch, kInch));
  };
  const auto flat = draw(0, {40, 40});
  const auto stepped = draw(0x2000, {40, 25, 40, 25});
  const Box first = Ink(*flat);
  const Box whole = Ink(*stepped);
  EXPECT_EQ(whole.Left, first.Left);
  EXPECT_EQ(whole.Right, first.Right);  // the x advances are the same
  EXPECT_EQ(whole.Bottom, first.Bottom);
  EXPECT_EQ(whole.Top, first.Top - 25);
  // The second H alone, right of the first's 40 units.
  Box second;
  for (int y = 0; y < stepped->Height(); ++y)
    for (int x = 50; x < stepped->Width(); ++x)
      if (At(*stepped, x, y) == kBlackPixel)
        second = {std::min(second.Left, x), std::min(second.Top, y), std::max(second.Right, x), std::max(second.Bottom, y)};
  EXPECT_EQ(second.Bottom, first.Bottom - 25);
  // Without the option the same advances are x advances one by one: the
  // second H moves on by 25, level with the first.
  const Box unpaired = Ink(*draw(0, {40, 25, 40, 25}));
  EXPECT_EQ(unpaired.Top, first.Top);
  EXPECT_EQ(unpaired.Right, first.Right);
}

// Text of any size draws without harm: below a pixel an em nothing much,
// past the size FreeType renders the glyphs are filled from their outlines.
TEST(MetafileText, TinyAndHugeTextDraw) {
  for (const int32_t height : {-1, -600, -3000}) {
    SCOPED_TRACE(height);
    EmfWriter w;
    EmfFont(w, 1, {.Height = height}).Add(EMR_SETBKMODE, {1}).Add(EMR_SETTEXTALIGN, {int32_t(TA_BASELINE)});
    // A large H's left stem, a tenth of the em in from its origin, over
    // the canvas.
    const auto bitmap = Read("t.emf", EmfText(w, {height / 10, 200, u"HH"}).Bytes(kInch, kInch));
    if (height < -100) EXPECT_GT(Count(*bitmap), 96 * 30);
  }
}

// The symbol faces show their own characters: MT Extra's "&" is a dot
// accent, Wingdings' "J" a smiling face, Webdings' "a" a check mark, each
// the same as the Unicode character in wide text.
TEST(MetafileText, SymbolFacesShowTheirCharacters) {
  const auto draw = [](const std::u16string& Face, const std::u16string& Text, bool Narrow) {
    EmfWriter w;
    EmfFont(w, 1, {.Height = -40, .Face = Face, .CharSet = uint8_t(Narrow ? 2 : 0), .Quality = 3})
        .Add(EMR_SETBKMODE, {1})
        .Add(EMR_SETTEXTALIGN, {int32_t(TA_BASELINE)});
    return Ink(*Read("t.emf", EmfText(w, {20, 60, Text, 0, {}, {}, Narrow}).Bytes(kInch, kInch)));
  };
  struct Case {
    std::u16string Face;
    char16_t Code;
    char16_t Unicode;
  };
  const std::vector<Case> cases = {
      {u"MT Extra", u'&', u'\u02D9'}, {u"Wingdings", u'J', u'\u263A'}, {u"Webdings", u'a', u'\u2714'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Face.begin(), c.Face.end()));
    const Box narrow = draw(c.Face, std::u16string(1, c.Code), true);
    const Box privateArea = draw(c.Face, std::u16string(1, char16_t(0xF000 + c.Code)), false);
    const Box unicode = draw(c.Face, std::u16string(1, c.Unicode), false);
    const Box latin = draw(u"Arial", std::u16string(1, c.Code), false);
    ASSERT_FALSE(narrow.Empty());
    EXPECT_EQ(narrow.Left, unicode.Left);
    EXPECT_EQ(narrow.Top, unicode.Top);
    EXPECT_EQ(narrow.Width(), unicode.Width());
    EXPECT_EQ(narrow.Height(), unicode.Height());
    EXPECT_EQ(privateArea.Width(), unicode.Width());
    EXPECT_TRUE(narrow.Width() != latin.Width() || narrow.Height() != latin.Height());
  }
  // The dot accent is a dot high above the baseline.
  const Box dot = draw(u"MT Extra", u"&", true);
  EXPECT_LE(dot.Height(), 8);
  EXPECT_LT(dot.Bottom, 60 - 20);
}

// ---- bitmaps ----------------------------------------------------------

// The raster operations on a destination of D = 0x33CC99, a brush of
// P = red and a source of S = 0xF0A05A.
struct RopCase {
  const char* Name;
  uint32_t Rop;
  uint32_t Expected;
};

TEST(MetafileBitmaps, RasterOperationsCombineSourceBrushAndDestination) {
  const uint32_t d = 0x33CC99, s = 0xF0A05A, p = 0xFF0000;
  const std::vector<RopCase> cases = {
      {"SRCCOPY", SRCCOPY, s},          {"SRCAND", SRCAND, s & d},
      {"SRCPAINT", SRCPAINT, s | d},    {"SRCINVERT", SRCINVERT, s ^ d},
      {"NOTSRCCOPY", NOTSRCCOPY, ~s & 0xFFFFFF}, {"PATCOPY", PATCOPY, p},
      {"BLACKNESS", BLACKNESS, 0},      {"WHITENESS", WHITENESS, 0xFFFFFF},
      {"DSTINVERT", DSTINVERT, ~d & 0xFFFFFF},
  };
  for (const RopCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EmfWriter w = Background(0x99CC33, kRed);
    EmfStretchDib(w, {20, 20, 40, 40}, Dib32(1, 1, {s}), 1, 1, c.Rop);
    const auto bitmap = Read("r.emf", w.Bytes(kInch, kInch));
    EXPECT_EQ(At(*bitmap, 20, 20), 0xFF000000u | c.Expected);
    EXPECT_EQ(At(*bitmap, 59, 59), 0xFF000000u | c.Expected);
    EXPECT_EQ(At(*bitmap, 60, 60), 0xFF000000u | d);
  }
}

// A 2 x 2 bitmap drawn onto (10, 10)-(30, 30): its top-left pixel is red,
// top-right green, bottom-left blue, bottom-right black.
struct PlacementCase {
  const char* Name;
  std::function<std::vector<uint8_t>()> Build;
  const char* File = "p.emf";
};

TEST(MetafileBitmaps, EveryBitmapRecordPutsThePixelsWhereTheyBelong) {
  const Dib bottomUp = Dib32(2, 2, {0x0000FF, 0x000000, 0xFF0000, 0x00FF00});
  const Dib topDown = Dib32(2, -2, {0xFF0000, 0x00FF00, 0x0000FF, 0x000000});
  const auto wmfStretch = [&](uint16_t Function, bool Usage) {
    WmfWriter w;
    Bytes b;
    b.U32(SRCCOPY);
    if (Usage) b.U16(0);
    b.U16(2).U16(2).U16(0).U16(0).U16(20).U16(20).U16(10).U16(10).Raw(Packed(bottomUp));
    return w.AddBytes(Function, b).Placeable(0, 0, 96, 96, 96);
  };
  const std::vector<PlacementCase> cases = {
      {"STRETCHDIBITS, rows bottom-up",
       [&] { EmfWriter w; return EmfStretchDib(w, {10, 10, 20, 20}, bottomUp, 2, 2).Bytes(kInch, kInch); }},
      {"STRETCHDIBITS, rows top-down",
       [&] { EmfWriter w; return EmfStretchDib(w, {10, 10, 20, 20}, topDown, 2, 2).Bytes(kInch, kInch); }},
      {"STRETCHBLT",
       [&] { EmfWriter w; return EmfBlt(w, EMR_STRETCHBLT, {10, 10, 20, 20}, &bottomUp, SRCCOPY, 2, 2).Bytes(kInch, kInch); }},
      {"SETDIBITSTODEVICE, a logical unit a bitmap pixel",
       [&] {
         // The logical units are ten canvas pixels each.
         EmfWriter w;
         w.Add(17, {8}).Add(9, {10, 10}).Add(11, {100, 100}).Add(12, {10, 10});
         Bytes b;
         b.U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(2).U32(2).U32(76).U32(40).U32(116).U32(16);
         b.U32(0).U32(0).U32(2).Raw(bottomUp.Info).Raw(bottomUp.Bits);
         return w.AddBytes(EMR_SETDIBITSTODEVICE, b).Bytes(kInch, kInch);
       }},
      {"WMF DIBSTRETCHBLT", [&] { return wmfStretch(META_DIBSTRETCHBLT, false); }, "p.wmf"},
      {"WMF STRETCHDIB", [&] { return wmfStretch(META_STRETCHDIB, true); }, "p.wmf"},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto bitmap = Read(c.File, c.Build());
    EXPECT_EQ(At(*bitmap, 10, 10), kRedPixel);
    EXPECT_EQ(At(*bitmap, 29, 10), kGreenPixel);
    EXPECT_EQ(At(*bitmap, 10, 29), kBluePixel);
    EXPECT_EQ(At(*bitmap, 29, 29), kBlackPixel);
    EXPECT_EQ(At(*bitmap, 30, 30), kOpen);
    EXPECT_EQ(At(*bitmap, 9, 9), kOpen);
  }
}

TEST(MetafileBitmaps, UnscaledMaskedAndBlendedCopies) {
  const Dib red = Dib32(4, 4, std::vector<uint32_t>(16, 0xFF0000));

  SCOPED_TRACE("BITBLT copies unscaled from the bitmap's top-left corner");
  EmfWriter bit;
  EmfBlt(bit, EMR_BITBLT, {10, 10, 4, 4}, &red, SRCCOPY);
  const auto copied = Read("b.emf", bit.Bytes(kInch, kInch));
  EXPECT_EQ(Ink(*copied, kRedPixel).Left, 10);
  EXPECT_EQ(Ink(*copied, kRedPixel).Width(), 4);

  SCOPED_TRACE("MASKBLT: set mask bits copy, clear ones keep the destination");
  // Mask rows top-down as stored bottom-up: the top two rows are set.
  const Dib mask = Dib1(4, 4, 0x000000, 0xFFFFFF, {0x00, 0x00, 0xF0, 0xF0});
  EmfWriter masked = Background(kBlue, kRed);
  // Foreground SRCCOPY, background the destination (0xAA).
  EmfBlt(masked, EMR_MASKBLT, {10, 10, 4, 4}, &red, 0xAACC0020u, 0, 0, &mask);
  const auto maskedBitmap = Read("m.emf", masked.Bytes(kInch, kInch));
  EXPECT_EQ(At(*maskedBitmap, 10, 10), kRedPixel);
  EXPECT_EQ(At(*maskedBitmap, 13, 11), kRedPixel);
  EXPECT_EQ(At(*maskedBitmap, 10, 12), kBluePixel);

  SCOPED_TRACE("ALPHABLEND at half strength over white");
  EmfWriter blend = Background(0xFFFFFF, 0xFFFFFF);
  EmfBlt(blend, EMR_ALPHABLEND, {10, 10, 8, 8}, &red, 128u << 16, 4, 4);
  EXPECT_EQ(At(*Read("a.emf", blend.Bytes(kInch, kInch)), 12, 12), 0xFFFF7F7Fu);

  SCOPED_TRACE("Windows DIBBITBLT and PATBLT");
  WmfWriter w;
  w.Add(META_CREATEBRUSHINDIRECT, {0, kGreen & 0xFFFF, kGreen >> 16, 0}).Add(META_SELECTOBJECT, {0});
  w.AddBytes(META_DIBBITBLT, Bytes().U32(SRCCOPY).U16(0).U16(0).U16(4).U16(4).U16(10).U16(10).Raw(Packed(red)));
  w.AddBytes(META_PATBLT, Bytes().U32(PATCOPY).U16(5).U16(5).U16(40).U16(40));
  const auto wmf = Read("w.wmf", w.Placeable(0, 0, 96, 96, 96));
  EXPECT_EQ(Ink(*wmf, kRedPixel).Left, 10);
  EXPECT_EQ(Ink(*wmf, kRedPixel).Bottom, 13);
  EXPECT_EQ(Ink(*wmf, kGreenPixel).Left, 40);
  EXPECT_EQ(Ink(*wmf, kGreenPixel).Bottom, 44);
}

TEST(MetafileBitmaps, PatternBrushesTileFromTheCanvasCorner) {
  // A 2 x 2 checker, red in its top-left corner (rows stored bottom-up).
  const Dib checker = Dib32(2, 2, {0x0000FF, 0xFF0000, 0xFF0000, 0x0000FF});
  EmfWriter dib;
  {
    Bytes b;
    b.U32(1).U32(0).U32(32).U32(40).U32(72).U32(16).Raw(checker.Info).Raw(checker.Bits);
    dib.AddBytes(EMR_CREATEDIBPATTERNBRUSHPT, b).Add(EMR_SELECTOBJECT, {1}).Add(EMR_SELECTOBJECT, {kNullPen});
  }
  dib.Add(EMR_RECTANGLE, {11, 11, 21, 21});
  const auto tiled = Read("d.emf", dib.Bytes(kInch, kInch));
  EXPECT_EQ(At(*tiled, 12, 12), kRedPixel);
  EXPECT_EQ(At(*tiled, 13, 12), kBluePixel);
  EXPECT_EQ(At(*tiled, 12, 13), kBluePixel);
  EXPECT_EQ(At(*tiled, 20, 20), kRedPixel);
  EXPECT_EQ(At(*tiled, 21, 21), kOpen);

  // A monochrome brush: its 0 bits take the text colour, its 1 bits the
  // background colour.
  const Dib stripes = Dib1(8, 2, 0x000000, 0xFFFFFF, {0x00, 0xFF});
  const auto mono = [&](bool Enhanced) {
    if (Enhanced) {
      EmfWriter w;
      Bytes b;
      b.U32(1).U32(0).U32(32).U32(48).U32(80).U32(8).Raw(stripes.Info).Raw(stripes.Bits);
      w.AddBytes(EMR_CREATEMONOBRUSH, b).Add(EMR_SELECTOBJECT, {1}).Add(EMR_SELECTOBJECT, {kNullPen});
      w.Add(EMR_SETTEXTCOLOR, {kRed}).Add(EMR_SETBKCOLOR, {kGreen}).Add(EMR_RECTANGLE, {0, 0, 8, 8});
      return Read("m.emf", w.Bytes(kInch, kInch));
    }
    WmfWriter w;
    w.AddBytes(META_DIBCREATEPATTERNBRUSH, Bytes().U16(3).U16(0).Raw(Packed(stripes)));
    w.Add(META_SELECTOBJECT, {0}).Add(META_CREATEPENINDIRECT, {5, 0, 0, 0, 0}).Add(META_SELECTOBJECT, {1});
    w.Add(META_SETTEXTCOLOR, {kRed, 0}).Add(META_SETBKCOLOR, {kGreen, 0}).Add(META_RECTANGLE, {8, 8, 0, 0});
    return Read("m.wmf", w.Placeable(0, 0, 96, 96, 96));
  };
  for (bool enhanced : {true, false}) {
    SCOPED_TRACE(enhanced ? "enhanced" : "windows");
    const auto bitmap = mono(enhanced);
    // Stored bottom-up: the top row is the 1 bits.
    EXPECT_EQ(At(*bitmap, 3, 0), kGreenPixel);
    EXPECT_EQ(At(*bitmap, 3, 1), kRedPixel);
    EXPECT_EQ(At(*bitmap, 3, 2), kGreenPixel);
  }
}

// ---- clipping, regions, gradients -------------------------------------

struct AreaCase {
  const char* Name;
  std::function<std::vector<uint8_t>()> Build;
  std::vector<std::pair<int, int>> Covered, Open;
  uint32_t Colour = kRedPixel;
  const char* File = "c.emf";
};

void CheckAreas(const std::vector<AreaCase>& Cases) {
  for (const AreaCase& c : Cases) {
    SCOPED_TRACE(c.Name);
    const auto bitmap = Read(c.File, c.Build());
    for (auto [x, y] : c.Covered) EXPECT_EQ(At(*bitmap, x, y), c.Colour) << x << "," << y;
    for (auto [x, y] : c.Open) EXPECT_EQ(At(*bitmap, x, y), kOpen) << x << "," << y;
  }
}

TEST(MetafileClipping, ClipsCutShapesAndTheSavedStateBringsThemBack) {
  const auto fill = [](EmfWriter W) { return W.Add(EMR_RECTANGLE, {0, 0, 96, 96}).Bytes(kInch, kInch); };
  const auto wmfFill = [](WmfWriter& W) {
    W.Add(META_CREATEBRUSHINDIRECT, {0, kRed, 0, 0}).Add(META_SELECTOBJECT, {0});
    W.Add(META_CREATEPENINDIRECT, {5, 0, 0, 0, 0}).Add(META_SELECTOBJECT, {1});
  };
  CheckAreas({
      {"intersect", [&] { return fill(RedFill().Add(EMR_INTERSECTCLIPRECT, {20, 20, 40, 40})); },
       {{20, 20}, {39, 39}}, {{19, 20}, {40, 39}, {20, 40}}},
      {"exclude", [&] { return fill(RedFill().Add(EMR_EXCLUDECLIPRECT, {20, 20, 40, 40})); },
       {{19, 20}, {40, 40}, {0, 0}}, {{20, 20}, {39, 39}}},
      {"restored", [&] {
         return fill(RedFill().Add(EMR_SAVEDC).Add(EMR_INTERSECTCLIPRECT, {20, 20, 40, 40}).Add(EMR_RESTOREDC, {-1}));
       },
       {{0, 0}, {95, 95}}, {}},
      {"region, in device units", [&] {
         EmfWriter w = RedFill();
         return fill(EmfClipRegion(w, {{0, 0, 10, 10}, {50, 50, 60, 60}}, 5));
       },
       {{0, 0}, {9, 9}, {50, 50}, {59, 59}}, {{10, 10}, {30, 30}, {60, 60}}},
      {"region copy without data removes the clip", [&] {
         EmfWriter w = RedFill().Add(EMR_INTERSECTCLIPRECT, {20, 20, 40, 40});
         return fill(EmfClipRegion(w, {}, 5));
       },
       {{0, 0}, {95, 95}}, {}},
      {"region and-ed, then moved", [&] {
         EmfWriter w = RedFill().Add(EMR_INTERSECTCLIPRECT, {0, 0, 30, 30});
         EmfClipRegion(w, {{20, 20, 50, 50}}, 1);
         return fill(w.Add(EMR_OFFSETCLIPRGN, {10, 0}));
       },
       {{30, 20}, {39, 29}}, {{29, 25}, {40, 25}, {35, 30}}},
      {"path", [&] {
         EmfWriter w = RedFill().Add(EMR_BEGINPATH).Add(EMR_RECTANGLE, {10, 10, 30, 30}).Add(EMR_ENDPATH);
         return fill(w.Add(EMR_SELECTCLIPPATH, {5}));
       },
       {{15, 15}, {25, 25}}, {{5, 5}, {35, 35}}},
      {"windows intersect, saved and restored", [&] {
         WmfWriter w;
         wmfFill(w);
         w.Add(META_SAVEDC).Add(META_INTERSECTCLIPRECT, {40, 40, 20, 20}).Add(META_RECTANGLE, {96, 96, 0, 0});
         w.Add(META_RESTOREDC, {-1}).Add(META_RECTANGLE, {96, 96, 90, 90});
         return w.Placeable(0, 0, 96, 96, 96);
       },
       {{20, 20}, {39, 39}, {92, 92}}, {{19, 20}, {40, 40}}, kRedPixel, "c.wmf"},
      {"windows region selected as clip", [&] {
         WmfWriter w;
         wmfFill(w);
         WmfRegion(w, {{10, 10, 20, 20}}).Add(META_SELECTCLIPREGION, {2}).Add(META_RECTANGLE, {96, 96, 0, 0});
         return w.Placeable(0, 0, 96, 96, 96);
       },
       {{10, 10}, {19, 19}}, {{9, 9}, {20, 20}}, kRedPixel, "c.wmf"},
  });
}

TEST(MetafileRegions, FillPaintFrameAndInvert) {
  const auto region = [](uint32_t Type, std::vector<uint32_t> Before, std::vector<uint32_t> After = {}) {
    const Bytes data = RegionData({{10, 10, 30, 30}});
    Bytes b;
    b.U32(0).U32(0).U32(0).U32(0).U32(uint32_t(data.Size()));
    for (uint32_t v : Before) b.U32(v);
    b.Raw(data.Get());
    for (uint32_t v : After) b.U32(v);
    EmfWriter w = Background(kRed, kBlue, 20);
    w.Add(EMR_CREATEBRUSHINDIRECT, {3, 0, kGreen, 0});
    return w.AddBytes(Type, b).Bytes(kInch, kInch);
  };
  CheckAreas({
      {"fill with a brush", [&] { return region(EMR_FILLRGN, {3}); }, {{10, 25}, {29, 29}}, {{30, 30}}, kGreenPixel},
      {"paint with the current brush", [&] { return region(EMR_PAINTRGN, {}); }, {{10, 25}, {29, 29}}, {{30, 30}},
       kBluePixel},
      {"frame two pixels wide", [&] { return region(EMR_FRAMERGN, {3, 2, 2}); },
       {{21, 10}, {21, 11}, {10, 21}, {29, 25}, {28, 25}, {25, 29}}, {{25, 25}, {30, 30}}, kGreenPixel},
  });
  // Inverted red is cyan; inverted background differs between the two
  // backgrounds a metafile is drawn over, so it stays open.
  const auto inverted = Read("i.emf", region(EMR_INVERTRGN, {}));
  EXPECT_EQ(At(*inverted, 15, 15), 0xFF00FFFFu);
  EXPECT_EQ(At(*inverted, 25, 25) >> 24, 0u);

  WmfWriter w;
  w.Add(META_CREATEBRUSHINDIRECT, {0, kGreen & 0xFFFF, kGreen >> 16, 0});
  WmfRegion(w, {{10, 10, 30, 30}, {40, 10, 50, 20}});
  w.Add(META_FILLREGION, {1, 0}).Add(META_FRAMEREGION, {1, 0, 1, 1});
  const auto wmf = Read("r.wmf", w.Placeable(0, 0, 96, 96, 96));
  EXPECT_EQ(At(*wmf, 20, 20), kGreenPixel);
  EXPECT_EQ(At(*wmf, 49, 19), kGreenPixel);
  EXPECT_EQ(At(*wmf, 35, 15), kOpen);
}

TEST(MetafileGradients, RectanglesAndTrianglesShadeBetweenTheirVertices) {
  // Vertices: x, y, then red, green, blue, alpha of 16 bits each.
  const auto gradient = [](uint32_t Mode, std::vector<std::array<int32_t, 5>> Vertices, std::vector<uint32_t> Shape) {
    Bytes b;
    b.U32(0).U32(0).U32(0).U32(0).U32(uint32_t(Vertices.size())).U32(1).U32(Mode);
    for (const auto& v : Vertices) b.U32(uint32_t(v[0])).U32(uint32_t(v[1])).U16(v[2]).U16(v[3]).U16(v[4]).U16(0);
    for (uint32_t i : Shape) b.U32(i);
    EmfWriter w;
    return Read("g.emf", w.AddBytes(EMR_GRADIENTFILL, b).Bytes(kInch, kInch));
  };
  // Colours are taken at pixel centres: the first pixel of 96 is 0.5 / 96
  // of the way.
  const auto horizontal = gradient(0, {{0, 0, 0xFFFF, 0, 0}, {96, 48, 0, 0, 0xFFFF}}, {0, 1});
  EXPECT_EQ(At(*horizontal, 0, 10), 0xFFFE0001u);
  EXPECT_EQ(At(*horizontal, 95, 10), 0xFF0100FEu);
  EXPECT_EQ(At(*horizontal, 48, 47), 0xFF7E0081u);
  EXPECT_EQ(At(*horizontal, 48, 48), kOpen);

  const auto vertical = gradient(1, {{0, 0, 0xFFFF, 0, 0}, {48, 96, 0, 0, 0xFFFF}}, {0, 1});
  EXPECT_EQ(At(*vertical, 10, 0), 0xFFFE0001u);
  EXPECT_EQ(At(*vertical, 10, 95), 0xFF0100FEu);
  EXPECT_EQ(At(*vertical, 48, 10), kOpen);

  const auto triangle =
      gradient(2, {{0, 0, 0xFFFF, 0, 0}, {96, 0, 0, 0xFFFF, 0}, {0, 96, 0, 0, 0xFFFF}}, {0, 1, 2});
  EXPECT_EQ(At(*triangle, 0, 0), 0xFFFC0101u);
  const uint32_t middle = At(*triangle, 31, 31);
  EXPECT_NEAR(int(middle >> 16 & 0xFF), 85, 3);
  EXPECT_NEAR(int(middle >> 8 & 0xFF), 85, 3);
  EXPECT_NEAR(int(middle & 0xFF), 85, 3);
  EXPECT_EQ(At(*triangle, 60, 60), kOpen);
}

// ---- budget, EMF+ and header leniency ---------------------------------

TEST(MetafilePlayback, AFileThatPaintsTooMuchStopsWithAClearError) {
  EmfWriter w = RedFill();
  // Each rectangle covers the whole 96 x 96 picture; a few thousand of them
  // are far past the budget.
  for (int i = 0; i < 3000; ++i) w.Add(EMR_RECTANGLE, {0, 0, 96, 96});
  const ScratchFolder folder;
  TBitmap32 bitmap;
  try {
    bitmap.ReadPictureFile(folder.Write("slow.emf", w.Bytes(kInch, kInch)));
    ADD_FAILURE() << "no error";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), "The metafile takes too long to draw");
  }

  // Fewer of them draw.
  EmfWriter fewer = RedFill();
  for (int i = 0; i < 100; ++i) fewer.Add(EMR_RECTANGLE, {0, 0, 96, 96});
  EXPECT_EQ(At(*Read("ok.emf", fewer.Bytes(kInch, kInch)), 50, 50), kRedPixel);
}

TEST(MetafilePlayback, FilesThatDrawOnlyInEmfPlusLoadBlankAndMixedOnesDrawTheirGdiPart) {
  // An EMF+ comment: "EMF+" and one record of header type.
  const auto emfPlus = [](EmfWriter& W) {
    W.Add(EMR_GDICOMMENT, {20, 0x2B464D45, 0x4001 | 1 << 16, 28, 16, int32_t(0xDBC01002), 0});
  };
  EmfWriter only;
  emfPlus(only);
  const auto blank = Read("plus.emf", only.Bytes(kInch, kInch));
  EXPECT_EQ(blank->Width(), 96);
  EXPECT_TRUE(Ink(*blank, kOpen).Width() == 96 && Ink(*blank, kOpen).Height() == 96);

  EmfWriter mixed = RedFill();
  emfPlus(mixed);
  mixed.Add(EMR_RECTANGLE, {0, 0, 10, 10});
  EXPECT_EQ(At(*Read("mixed.emf", mixed.Bytes(kInch, kInch)), 5, 5), kRedPixel);
}

std::vector<uint8_t> WithSizeWords(std::vector<uint8_t> File, size_t HeaderAt, uint32_t Words) {
  for (int i = 0; i < 4; ++i) File[HeaderAt + 6 + i] = uint8_t(Words >> (8 * i));
  return File;
}

TEST(MetafileReading, WindowsHeadersOfCommonWritersAreAccepted) {
  WmfWriter w;
  w.Add(META_CREATEBRUSHINDIRECT, {0, kRed, 0, 0}).Add(META_SELECTOBJECT, {0});
  w.Add(META_CREATEPENINDIRECT, {5, 0, 0, 0, 0}).Add(META_SELECTOBJECT, {1});
  w.Add(META_RECTANGLE, {40, 50, 20, 10});
  const std::vector<uint8_t> placeable = w.Placeable(0, 0, 96, 96, 96);
  const uint32_t words = uint32_t((placeable.size() - 22) / 2);

  SCOPED_TRACE("a size that counts the placeable header too, or rounds up");
  for (uint32_t size : {words + 11, words + 100}) {
    const auto bitmap = Read("s.wmf", WithSizeWords(placeable, 22, size));
    EXPECT_EQ(At(*bitmap, 10, 20), kRedPixel);
  }

  SCOPED_TRACE("no placeable header, no window: the drawing's bounds at 96 pixels per inch");
  const auto bounded = Read("b.wmf", w.Plain());
  EXPECT_EQ(bounded->Width(), 40);
  EXPECT_EQ(bounded->Height(), 20);
  EXPECT_EQ(At(*bounded, 0, 0), kRedPixel);
  EXPECT_EQ(At(*bounded, 39, 19), kRedPixel);

}

// ---- malformed new records --------------------------------------------

TEST(MetafileReading, MalformedTextBitmapRegionAndGradientRecordsAreRefused) {
  struct Case {
    const char* Name;
    std::function<std::vector<uint8_t>()> Build;
    const char* File;
    const char* Message;
  };
  const std::vector<Case> cases = {
      {"text longer than its record",
       [] {
         Bytes b;
         b.U32(0).U32(0).U32(0).U32(0).U32(1).U32(0).U32(0).U32(0).U32(0).U32(5000).U32(76);
         b.U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
         return EmfWriter().AddBytes(EMR_EXTTEXTOUTW, b).Bytes(kInch, kInch);
       },
       "a.emf", "declares 5000 characters"},
      {"text string offset outside its record",
       [] {
         Bytes b;
         b.U32(0).U32(0).U32(0).U32(0).U32(1).U32(0).U32(0).U32(0).U32(0).U32(1).U32(0x7FFFFFF0);
         b.U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
         return EmfWriter().AddBytes(EMR_EXTTEXTOUTW, b).Bytes(kInch, kInch);
       },
       "a.emf", "declares 1 characters"},
      {"font record too short", [] { return EmfWriter().Add(EMR_EXTCREATEFONTINDIRECTW, {1, -20}).Bytes(kInch, kInch); },
       "a.emf", "fewer than its 104 bytes"},
      {"bitmap past its record",
       [] {
         Bytes b;
         b.U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(1).U32(1).U32(80).U32(40).U32(120).U32(4000);
         b.U32(0).U32(SRCCOPY).U32(1).U32(1).Raw(Dib32(1, 1, {0}).Info);
         return EmfWriter().AddBytes(EMR_STRETCHDIBITS, b).Bytes(kInch, kInch);
       },
       "a.emf", "has a bitmap past its end"},
      {"bitmap larger than its pixels",
       [] {
         EmfWriter w;
         const Dib d = Dib32(100, 100, {0});
         return EmfStretchDib(w, {0, 0, 10, 10}, d, 100, 100).Bytes(kInch, kInch);
       },
       "a.emf", "an embedded bitmap cannot be read"},
      {"embedded bitmap larger than a metafile needs",
       [] {
         EmfWriter w;
         return EmfStretchDib(w, {0, 0, 10, 10}, Dib32(5000, 5000, {0}), 5000, 5000).Bytes(kInch, kInch);
       },
       "a.emf", "larger than a metafile needs"},
      {"region of more rectangles than it holds",
       [] {
         Bytes b;
         b.U32(0).U32(0).U32(0).U32(0).U32(48).U32(1).U32(32).U32(1).U32(1000).U32(16).U32(0).U32(0).U32(0).U32(0);
         b.U32(0).U32(0).U32(1).U32(1);
         return EmfWriter().AddBytes(EMR_FILLRGN, b).Bytes(kInch, kInch);
       },
       "a.emf", "declares 1000 rectangles"},
      {"gradient naming a vertex it lacks",
       [] {
         Bytes b;
         b.U32(0).U32(0).U32(0).U32(0).U32(1).U32(1).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(7);
         return EmfWriter().AddBytes(EMR_GRADIENTFILL, b).Bytes(kInch, kInch);
       },
       "a.emf", "names vertex"},
      {"gradient of more vertices than it holds",
       [] { return EmfWriter().Add(EMR_GRADIENTFILL, {0, 0, 0, 0, 100000, 1, 0}).Bytes(kInch, kInch); }, "a.emf",
       "declares 100000 vertices"},
      {"windows text longer than its record",
       [] { return WmfWriter().AddBytes(META_TEXTOUT, Bytes().U16(300).Text8("HH")).Placeable(0, 0, 9, 9, 96); },
       "a.wmf", "declares 300 characters"},
      {"windows region scan past its record",
       [] {
         Bytes b;
         b.U16(0).U16(6).U32(0).U16(0).U16(1).U16(0).U16(0).U16(0).U16(0).U16(0).U16(400).U16(0).U16(1);
         return WmfWriter().AddBytes(META_CREATEREGION, b).Placeable(0, 0, 9, 9, 96);
       },
       "a.wmf", "parameter words"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const ScratchFolder folder;
    ExpectReadFailsAndLeavesBitmap(folder.Write(c.File, c.Build()), c.Message);
  }
}

}  // namespace
