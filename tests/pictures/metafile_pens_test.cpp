// Pens of both metafile kinds: widths through the mapping, cosmetic and
// geometric pens, end caps, joins with the miter limit, dashes and the
// inside-frame style, checked where their pixels land.
#include "metafile_reading.h"
#include "metafile_writer.h"
#include "support/fixtures.h"
#include "raster/bitmap/bitmap32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using mf::Bytes;
using mf::EmfWriter;
using mf::WmfWriter;

enum : uint32_t {
  EMR_POLYLINE = 4, EMR_SETWINDOWEXTEX = 9, EMR_SETVIEWPORTEXTEX = 11, EMR_SETMAPMODE = 17, EMR_SETBKMODE = 18,
  EMR_MOVETOEX = 27, EMR_SELECTOBJECT = 37, EMR_CREATEPEN = 38, EMR_ELLIPSE = 42, EMR_RECTANGLE = 43, EMR_PIE = 47,
  EMR_SETBKCOLOR = 25,
  EMR_LINETO = 54, EMR_SETMITERLIMIT = 58, EMR_EXTCREATEPEN = 95,
};
enum : uint16_t { META_SELECTOBJECT = 0x012D, META_CREATEPENINDIRECT = 0x02FA, META_LINETO = 0x0213,
                  META_MOVETO = 0x0214 };
enum : uint32_t {
  PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_INSIDEFRAME = 6, PS_USERSTYLE = 7, PS_ENDCAP_ROUND = 0,
  PS_ENDCAP_SQUARE = 0x100, PS_ENDCAP_FLAT = 0x200, PS_JOIN_ROUND = 0, PS_JOIN_BEVEL = 0x1000,
  PS_JOIN_MITER = 0x2000, PS_GEOMETRIC = 0x10000,
};
constexpr int32_t kInch = 2540;  // 96 pixels at 96 pixels per inch
constexpr uint32_t kBlackPixel = 0xFF000000u, kOpen = 0x00FFFFFFu;
constexpr int32_t kNullBrush = int32_t(0x80000005u);

// The black runs along row Y: "x" for ink, "." for none, from X to X + Count.
std::string Row(const TBitmap32& B, int Y, int X, int Count) {
  std::string row;
  for (int x = X; x < X + Count; ++x) row += At(B, x, Y) == kBlackPixel ? 'x' : '.';
  return row;
}

// A mapping of ten logical units a canvas pixel.
EmfWriter TenUnitsAPixel() {
  EmfWriter w;
  return w.Add(EMR_SETMAPMODE, {8}).Add(EMR_SETWINDOWEXTEX, {960, 960}).Add(EMR_SETVIEWPORTEXTEX, {96, 96});
}

// EXTCREATEPEN in slot 1 with a solid brush of black, selected.
EmfWriter& ExtPen(EmfWriter& W, uint32_t Style, uint32_t Width, const std::vector<uint32_t>& Dashes = {}) {
  Bytes b;
  b.U32(1).U32(0).U32(0).U32(0).U32(0).U32(Style).U32(Width).U32(0).U32(0).U32(0).U32(uint32_t(Dashes.size()));
  for (uint32_t d : Dashes) b.U32(d);
  return W.AddBytes(EMR_EXTCREATEPEN, b).Add(EMR_SELECTOBJECT, {1});
}

EmfWriter& Line(EmfWriter& W, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  return W.Add(EMR_MOVETOEX, {X1, Y1}).Add(EMR_LINETO, {X2, Y2});
}

struct WidthCase {
  const char* Name;
  std::function<std::vector<uint8_t>()> Build;
  int Pixels;
  const char* File = "w.emf";
};

TEST(MetafilePens, WidthsGoThroughTheMappingAndCosmeticPensStayOnePixel) {
  // A line across the picture at y = 48 pixels, in units of a tenth of one.
  const auto logPen = [](int32_t Width) {
    return [=] {
      EmfWriter w = TenUnitsAPixel();
      w.Add(EMR_CREATEPEN, {1, int32_t(PS_SOLID), Width, 0, 0}).Add(EMR_SELECTOBJECT, {1});
      return Line(w, 100, 480, 860, 480).Bytes(kInch, kInch);
    };
  };
  const auto extPen = [](uint32_t Style, uint32_t Width) {
    return [=] {
      EmfWriter w = TenUnitsAPixel();
      return Line(ExtPen(w, Style, Width), 100, 480, 860, 480).Bytes(kInch, kInch);
    };
  };
  const auto wmfPen = [](int16_t Width) {
    return [=] {
      WmfWriter w;
      w.Add(META_CREATEPENINDIRECT, {int32_t(PS_SOLID), Width, 0, 0, 0}).Add(META_SELECTOBJECT, {0});
      w.Add(META_MOVETO, {480, 100}).Add(META_LINETO, {480, 860});
      // 960 units over 96 pixels.
      return w.Placeable(0, 0, 960, 960, 960);
    };
  };
  const std::vector<WidthCase> cases = {
      {"width 0 is one pixel", logPen(0), 1},
      {"10 units, a pixel", logPen(10), 1},
      {"14 units round to a pixel", logPen(14), 1},
      {"15 units round to two", logPen(15), 2},
      {"20 units, two pixels", logPen(20), 2},
      {"60 units, six pixels", logPen(60), 6},
      {"extended cosmetic pen of any width", extPen(PS_SOLID, 50), 1},
      {"extended geometric pen", extPen(PS_GEOMETRIC | PS_SOLID, 50), 5},
      {"windows pen of 20 units", wmfPen(20), 2, "w.wmf"},
      {"windows pen of 0 units", wmfPen(0), 1, "w.wmf"},
  };
  for (const WidthCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto bitmap = Read(c.File, c.Build());
    const Box ink = Ink(*bitmap);
    EXPECT_EQ(ink.Height(), c.Pixels);
    // Centred on the pixels a one-pixel pen takes, the extra pixel of an
    // even width above them.
    EXPECT_EQ(ink.Top, 48 - c.Pixels / 2);
  }
}

struct CapCase {
  const char* Name;
  uint32_t Cap;
  int Left, Right;
  bool CornerCovered;
};

TEST(MetafilePens, WidePensEndInTheirCaps) {
  // A 10-pixel pen from x = 30 to x = 70 along y = 48.
  const std::vector<CapCase> cases = {
      {"flat", PS_ENDCAP_FLAT, 30, 69, true},
      {"square", PS_ENDCAP_SQUARE, 25, 74, true},
      {"round", PS_ENDCAP_ROUND, 25, 74, false},
  };
  for (const CapCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EmfWriter w;
    ExtPen(w, PS_GEOMETRIC | c.Cap, 10);
    const auto bitmap = Read("c.emf", Line(w, 30, 48, 70, 48).Bytes(kInch, kInch));
    const Box ink = Ink(*bitmap);
    EXPECT_EQ(ink.Left, c.Left);
    EXPECT_EQ(ink.Right, c.Right);
    EXPECT_EQ(ink.Top, 43);
    EXPECT_EQ(ink.Bottom, 52);
    // The corner of the cap's square.
    EXPECT_EQ(At(*bitmap, c.Left, 43) == kBlackPixel, c.CornerCovered);
  }
  // A pen of the older record wider than a pixel is geometric: round ends.
  EmfWriter w;
  w.Add(EMR_CREATEPEN, {1, int32_t(PS_SOLID), 10, 0, 0}).Add(EMR_SELECTOBJECT, {1});
  const auto old = Read("o.emf", Line(w, 30, 48, 70, 48).Bytes(kInch, kInch));
  EXPECT_EQ(Ink(*old).Left, 25);
  EXPECT_EQ(At(*old, 25, 43), kOpen);
}

struct JoinCase {
  const char* Name;
  uint32_t Join;
  std::vector<int32_t> MiterLimit;  // the record's field, when set
  int Top;                          // the ink's top above the apex at y = 30
};

TEST(MetafilePens, JoinsAndTheMiterLimit) {
  // A 10-pixel pen along (10, 90) - (48, 30) - (86, 90): the sides meet at
  // 64.7 degrees, where a miter is 1.87 widths long.
  const std::vector<JoinCase> cases = {
      {"round", PS_JOIN_ROUND, {}, 25},
      {"bevel", PS_JOIN_BEVEL, {}, 28},
      {"miter within the default limit of 10", PS_JOIN_MITER, {}, 21},
      {"miter past a limit of 1.5: bevelled", PS_JOIN_MITER, {std::bit_cast<int32_t>(1.5f)}, 28},
      {"miter within a limit of 2, written as a whole number", PS_JOIN_MITER, {2}, 21},
      {"a limit under 1 is refused", PS_JOIN_MITER, {std::bit_cast<int32_t>(0.5f)}, 21},
  };
  for (const JoinCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EmfWriter w;
    if (!c.MiterLimit.empty()) w.Add(EMR_SETMITERLIMIT, c.MiterLimit);
    ExtPen(w, PS_GEOMETRIC | PS_ENDCAP_FLAT | c.Join, 10);
    w.Add(EMR_POLYLINE, {0, 0, 0, 0, 3, 10, 90, 48, 30, 86, 90});
    const Box ink = Ink(*Read("j.emf", w.Bytes(kInch, kInch)));
    EXPECT_NEAR(ink.Top, c.Top, 1);
  }
}

TEST(MetafilePens, DashesOfCosmeticPensInPixelsOfGeometricOnesInWidths) {
  const auto row = [](const std::function<void(EmfWriter&)>& Pen, int Y) {
    EmfWriter w;
    w.Add(EMR_SETBKMODE, {1});
    Pen(w);
    return Row(*Read("d.emf", Line(w, 0, 10, 96, 10).Bytes(kInch, kInch)), Y, 0, 40);
  };
  const auto logPen = [](uint32_t Style) {
    return [=](EmfWriter& W) { W.Add(EMR_CREATEPEN, {1, int32_t(Style), 0, 0, 0}).Add(EMR_SELECTOBJECT, {1}); };
  };
  EXPECT_EQ(row(logPen(PS_SOLID), 10), std::string(40, 'x'));
  EXPECT_EQ(row(logPen(PS_DASH), 10), "xxxxxxxxxxxxxxxxxx......xxxxxxxxxxxxxxxx");
  EXPECT_EQ(row(logPen(PS_DOT), 10), "xxx...xxx...xxx...xxx...xxx...xxx...xxx.");
  // In the opaque background mode the gaps take the background colour.
  EmfWriter opaque;
  logPen(PS_DASH)(opaque);
  opaque.Add(EMR_SETBKCOLOR, {0x0000FF});
  const auto gaps = Read("g.emf", Line(opaque, 0, 10, 96, 10).Bytes(kInch, kInch));
  EXPECT_EQ(At(*gaps, 17, 10), kBlackPixel);
  EXPECT_EQ(At(*gaps, 18, 10), 0xFFFF0000u);
  EXPECT_EQ(At(*gaps, 23, 10), 0xFFFF0000u);
  // Geometric dashes of a 4-pixel flat pen: three widths on, one off.
  const auto geometric = [](EmfWriter& W) { ExtPen(W, PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_DASH, 4); };
  EXPECT_EQ(row(geometric, 10), "xxxxxxxxxxxx....xxxxxxxxxxxx....xxxxxxxx");
  EXPECT_EQ(row(geometric, 8), row(geometric, 11));
  // A user style: 4 units on, 2 off, 6 on, 2 off; the cosmetic one in pixels.
  const auto user = [](uint32_t Type, uint32_t Width) {
    return [=](EmfWriter& W) { ExtPen(W, Type | PS_ENDCAP_FLAT | PS_USERSTYLE, Width, {4, 2, 6, 2}); };
  };
  EXPECT_EQ(row(user(0, 1), 10), "xxxx..xxxxxx..xxxx..xxxxxx..xxxx..xxxxxx");
  EXPECT_EQ(row(user(PS_GEOMETRIC, 2), 10), "xxxx..xxxxxx..xxxx..xxxxxx..xxxx..xxxxxx");
  // An odd count repeats with dash and gap swapped.
  const auto odd = [](EmfWriter& W) { ExtPen(W, PS_ENDCAP_FLAT | PS_USERSTYLE, 1, {3, 1, 2}); };
  EXPECT_EQ(row(odd, 10), "xxx.xx...x..xxx.xx...x..xxx.xx...x..xxx.");
}

TEST(MetafilePens, InsideFramePensDrawWithinTheBox) {
  // The box (20, 20) - (60, 60) with a 6-pixel pen; the pie's quarter
  // faces up and to the right.
  const auto draw = [](uint32_t Style, uint32_t Type) {
    EmfWriter w;
    w.Add(EMR_SELECTOBJECT, {kNullBrush});
    w.Add(EMR_CREATEPEN, {1, int32_t(Style), 6, 0, 0}).Add(EMR_SELECTOBJECT, {1});
    if (Type == EMR_PIE) w.Add(EMR_PIE, {20, 20, 60, 60, 60, 40, 40, 20});
    else w.Add(Type, {20, 20, 60, 60});
    return Read("f.emf", w.Bytes(kInch, kInch));
  };
  for (uint32_t type : {EMR_RECTANGLE, EMR_ELLIPSE, EMR_PIE}) {
    SCOPED_TRACE(type);
    const Box in = Ink(*draw(PS_INSIDEFRAME, type));
    EXPECT_GE(in.Left, 20);
    EXPECT_GE(in.Top, 20);
    EXPECT_LE(in.Right, 59);
    EXPECT_LE(in.Bottom, 59);
    const Box centred = Ink(*draw(PS_SOLID, type));
    EXPECT_LT(centred.Top, 19);
    EXPECT_GT(centred.Right, 60);
  }
  const auto inside = draw(PS_INSIDEFRAME, EMR_RECTANGLE);
  EXPECT_EQ(Ink(*inside).Left, 20);
  EXPECT_EQ(Ink(*inside).Bottom, 59);
  EXPECT_EQ(Row(*inside, 40, 18, 10), "..xxxxxx..");
  // A solid pen is centred on the box's edge pixels, 20 and 59.
  const Box centred = Ink(*draw(PS_SOLID, EMR_RECTANGLE));
  EXPECT_EQ(centred.Left, 17);
  EXPECT_EQ(centred.Right, 61);
}

// ---- binary raster operations ------------------------------------------

enum : uint32_t { EMR_CREATEBRUSHINDIRECT = 39, EMR_SETROP2 = 20, EMR_SAVEDC = 33, EMR_RESTOREDC = 34 };
enum : uint16_t { META_SETROP2 = 0x0104, META_CREATEBRUSHINDIRECT = 0x02FC, META_RECTANGLE = 0x041B,
                  META_DELETEOBJECT = 0x01F0 };
constexpr int32_t kNullPen = int32_t(0x80000008u);

// COLORREFs (red in the low byte) of what is there and of the pen and
// brush, and the opaque pixel of a COLORREF.
constexpr uint32_t kThere = 0x0055AA33, kInk = 0x00F0C00F;
uint32_t PixelOf(uint32_t ColorRef) {
  return 0xFF000000u | (ColorRef & 0xFF) << 16 | (ColorRef & 0xFF00) | (ColorRef >> 16 & 0xFF);
}

// The canvas filled with kThere, then the mode set and a rectangle drawn
// with a pen and a brush of kInk, (20, 20)-(60, 60), and a line of the pen
// along row 80; Between: records between the mode and the drawing.
std::unique_ptr<TBitmap32> MixedEmf(uint32_t Mode, const std::function<void(EmfWriter&)>& Between = {}) {
  EmfWriter w;
  w.Add(EMR_CREATEBRUSHINDIRECT, {1, 0, int32_t(kThere), 0}).Add(EMR_SELECTOBJECT, {1});
  w.Add(EMR_SELECTOBJECT, {kNullPen}).Add(EMR_RECTANGLE, {0, 0, 96, 96});
  w.Add(EMR_SETROP2, {int32_t(Mode)});
  if (Between) Between(w);
  w.Add(EMR_CREATEBRUSHINDIRECT, {2, 0, int32_t(kInk), 0}).Add(EMR_SELECTOBJECT, {2});
  w.Add(EMR_CREATEPEN, {3, int32_t(PS_SOLID), 1, 0, int32_t(kInk)}).Add(EMR_SELECTOBJECT, {3});
  w.Add(EMR_RECTANGLE, {20, 20, 60, 60});
  Line(w, 10, 80, 90, 80);
  return Read("r.emf", w.Bytes(kInch, kInch));
}

// Each of the sixteen operations mixes the pen's and the brush's colour P
// with the pixel D bit by bit, in lines and fills alike, and leaves the
// rest of the picture alone.
TEST(MetafileMixModes, PensAndBrushesMixWithThePixelsThere) {
  struct MixCase {
    uint32_t Mode;
    const char* Name;
    std::function<uint32_t(uint32_t P, uint32_t D)> Mix;
  };
  const std::vector<MixCase> cases = {
      {1, "R2_BLACK", [](uint32_t, uint32_t) { return 0u; }},
      {2, "R2_NOTMERGEPEN", [](uint32_t P, uint32_t D) { return ~(P | D); }},
      {3, "R2_MASKNOTPEN", [](uint32_t P, uint32_t D) { return ~P & D; }},
      {4, "R2_NOTCOPYPEN", [](uint32_t P, uint32_t) { return ~P; }},
      {5, "R2_MASKPENNOT", [](uint32_t P, uint32_t D) { return P & ~D; }},
      {6, "R2_NOT", [](uint32_t, uint32_t D) { return ~D; }},
      {7, "R2_XORPEN", [](uint32_t P, uint32_t D) { return P ^ D; }},
      {8, "R2_NOTMASKPEN", [](uint32_t P, uint32_t D) { return ~(P & D); }},
      {9, "R2_MASKPEN", [](uint32_t P, uint32_t D) { return P & D; }},
      {10, "R2_NOTXORPEN", [](uint32_t P, uint32_t D) { return ~(P ^ D); }},
      {11, "R2_NOP", [](uint32_t, uint32_t D) { return D; }},
      {12, "R2_MERGENOTPEN", [](uint32_t P, uint32_t D) { return ~P | D; }},
      {13, "R2_COPYPEN", [](uint32_t P, uint32_t) { return P; }},
      {14, "R2_MERGEPENNOT", [](uint32_t P, uint32_t D) { return P | ~D; }},
      {15, "R2_MERGEPEN", [](uint32_t P, uint32_t D) { return P | D; }},
      {16, "R2_WHITE", [](uint32_t, uint32_t) { return 0xFFFFFFu; }},
  };
  for (const MixCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto bitmap = MixedEmf(c.Mode);
    const uint32_t mixed = 0xFF000000u | (c.Mix(PixelOf(kInk), PixelOf(kThere)) & 0xFFFFFFu);
    EXPECT_EQ(At(*bitmap, 40, 40), mixed);  // the brush
    EXPECT_EQ(At(*bitmap, 50, 80), mixed);  // the pen's line
    EXPECT_EQ(At(*bitmap, 5, 5), PixelOf(kThere));
    EXPECT_EQ(At(*bitmap, 50, 81), PixelOf(kThere));
  }
}

// The mode is part of the saved state; a mode that is none of the sixteen
// is refused and the one before stays.
TEST(MetafileMixModes, TheModeIsSavedAndUnknownModesAreRefused) {
  const uint32_t xored = PixelOf(kInk ^ kThere);
  const auto saved = MixedEmf(7, [](EmfWriter& W) {
    W.Add(EMR_SAVEDC).Add(EMR_SETROP2, {6}).Add(EMR_RESTOREDC, {-1});
  });
  EXPECT_EQ(At(*saved, 40, 40), xored);
  for (const int32_t mode : {0, 17, -1}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(At(*MixedEmf(7, [=](EmfWriter& W) { W.Add(EMR_SETROP2, {mode}); }), 40, 40), xored);
  }
}

// Windows metafiles: a rectangle drawn twice with R2_XORPEN gives back the
// picture under it, R2_NOT inverts it whatever the colours, and R2_NOP
// draws nothing.
TEST(MetafileMixModes, WindowsMetafilesMixTheirPensAndBrushesToo) {
  const auto draw = [](uint16_t Mode, int Times) {
    WmfWriter w;
    w.Add(META_CREATEBRUSHINDIRECT, {0, int32_t(kThere & 0xFFFF), int32_t(kThere >> 16), 0});
    w.Add(META_SELECTOBJECT, {0});
    // The default pen's outline falls off the canvas.
    w.Add(META_RECTANGLE, {97, 97, -1, -1}).Add(META_DELETEOBJECT, {0});
    w.Add(META_CREATEBRUSHINDIRECT, {0, int32_t(kInk & 0xFFFF), int32_t(kInk >> 16), 0}).Add(META_SELECTOBJECT, {0});
    w.Add(META_CREATEPENINDIRECT, {0, 1, 0, int32_t(kInk & 0xFFFF), int32_t(kInk >> 16)}).Add(META_SELECTOBJECT, {1});
    w.Add(META_SETROP2, {Mode});
    for (int i = 0; i < Times; ++i) w.Add(META_RECTANGLE, {60, 60, 20, 20});
    return Read("r.wmf", w.Placeable(0, 0, 96, 96, 96));
  };
  const uint32_t there = PixelOf(kThere);
  const auto once = draw(7, 1);
  EXPECT_EQ(At(*once, 40, 40), PixelOf(kInk ^ kThere));
  EXPECT_EQ(At(*once, 20, 40), PixelOf(kThere));  // the pen over the brush: mixed twice
  const auto twice = draw(7, 2);
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 96; ++x) ASSERT_EQ(At(*twice, x, y), there) << x << "," << y;
  const auto inverted = draw(6, 1);
  EXPECT_EQ(At(*inverted, 40, 40), PixelOf(~kThere & 0xFFFFFF));
  EXPECT_EQ(At(*inverted, 5, 5), there);
  const auto nothing = draw(11, 3);
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 96; ++x) ASSERT_EQ(At(*nothing, x, y), there) << x << "," << y;
}

}  // namespace
