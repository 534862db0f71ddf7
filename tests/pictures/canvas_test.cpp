/*
 * Tests TCanvas drawing into a pixel buffer the test owns: plain and scaled pixel copies, aliased
 * shapes with their OnChange count, system colour lookup, focus rectangles, text in a canvas or
 * shared font, and a canvas with no surface. Surface hands its vector to the canvas through
 * SetHandle, so each test reads the results straight from that vector.
 */
#include "pictures/canvas.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Pixels is declared before Canvas, so the buffer is built before the canvas is given it and
// destroyed after the canvas.
struct Surface {
  std::vector<uint32_t> Pixels;
  TCanvas Canvas;
  int32_t Width;
  Surface(int32_t W, int32_t H, uint32_t Fill = 0) : Pixels(size_t(W) * H, Fill), Width(W) {
    Canvas.SetHandle({Pixels.data(), W, H});
  }
  // Rows of Width values are stored one after another, so (1, 2) on a 4-wide surface is index 9.
  uint32_t At(int32_t X, int32_t Y) const { return Pixels[size_t(Y) * Width + X]; }
};

TEST(Canvas, PixelCopiesKeepEveryByteAlphaIncluded) {
  const uint32_t source[4] = {0x00FFFFFF, 0x80FF0000, 0x12345678, 0x00000001};
  // With wholeBlock the 2x2 copy fills a 2x2 surface exactly. Otherwise it lands at (1, 1) inside
  // a 4x3 surface. Either way every byte, a zero alpha included, must arrive unchanged.
  for (bool wholeBlock : {true, false}) {
    Surface s(wholeBlock ? 2 : 4, wholeBlock ? 2 : 3);
    const int32_t at = wholeBlock ? 0 : 1;
    s.Canvas.CopyPixels({at, at, at + 2, at + 2}, source, 2, 2);
    EXPECT_EQ(s.At(at, at), 0x00FFFFFFu);
    EXPECT_EQ(s.At(at + 1, at), 0x80FF0000u);
    EXPECT_EQ(s.At(at, at + 1), 0x12345678u);
    EXPECT_EQ(s.At(at + 1, at + 1), 0x00000001u);
  }
}

TEST(Canvas, ScaledCopiesTakeTheNearestPixel) {
  const uint32_t source[2] = {0x11111111, 0x22222222};
  Surface s(4, 1);
  // Passing true scales the 2x1 source across 4 pixels, two per source pixel. Unlike the unscaled
  // copy, the results come back with alpha FF.
  s.Canvas.CopyPixels({0, 0, 4, 1}, source, 2, 1, true);
  EXPECT_EQ(s.Pixels, (std::vector<uint32_t>{0xFF111111, 0xFF111111, 0xFF222222, 0xFF222222}));
}

TEST(Canvas, ShapesAreAliasedAndFireOnChange) {
  Surface s(9, 9);
  int changes = 0;
  // Counts change notifications: the one Ellipse call must give exactly one.
  s.Canvas.OnChange = [&](TObject*) { ++changes; };
  s.Canvas.BrushColor = clRed;
  s.Canvas.PenColor = clRed;
  s.Canvas.Ellipse({0, 0, 9, 9});
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(s.At(4, 4), 0xFFFF0000u);
  EXPECT_EQ(s.At(0, 0), 0u) << "the corner lies outside the circle";
  // Aliased means no blended edge pixels: each pixel is either the untouched 0 or full red.
  for (uint32_t p : s.Pixels) EXPECT_TRUE(p == 0 || p == 0xFFFF0000u) << std::hex << p;

  s.Canvas.BrushColor = TColor(0x00FF00);
  // The rectangle {2, 2, 4, 3} covers x 2 and 3 on row 2 only.
  s.Canvas.FillRect({2, 2, 4, 3});
  EXPECT_EQ(s.At(2, 2), 0xFF00FF00u);
  EXPECT_EQ(s.At(3, 2), 0xFF00FF00u);
  EXPECT_NE(s.At(4, 2), 0xFF00FF00u) << "Right is exclusive";
  EXPECT_NE(s.At(2, 3), 0xFF00FF00u) << "Bottom is exclusive";
}

// System colours are looked up in the scheme, for the brush and the pen
// alike: clBtnFace is the button-face grey, not the bytes of its index.
TEST(Canvas, SystemColoursAreLookedUp) {
  Surface s(3, 3);
  s.Canvas.BrushColor = clBtnFace;
  s.Canvas.FillRect({0, 0, 3, 3});
  EXPECT_EQ(s.At(1, 1), 0xFFD4D0C8u);
  s.Canvas.PenColor = clWindowText;
  s.Canvas.BrushColor = clHighlight;
  s.Canvas.Rectangle({0, 0, 3, 3});
  EXPECT_EQ(s.At(0, 0), 0xFF000000u) << "the pen";
  EXPECT_EQ(s.At(1, 1), 0xFF0A246Au) << "the brush";
}

TEST(Canvas, FocusRectangleDrawnTwiceRestoresThePixels) {
  // The fill has alpha 0x80, so the second call must restore all four bytes of every pixel. The
  // left edge at -1 lies off the surface.
  Surface s(6, 5, 0x80123456);
  const std::vector<uint32_t> before = s.Pixels;
  s.Canvas.DrawFocusRect({-1, 0, 6, 5});
  EXPECT_NE(s.Pixels, before);
  s.Canvas.DrawFocusRect({-1, 0, 6, 5});
  EXPECT_EQ(s.Pixels, before);
}

// Text in the canvas's font: aliased glyphs in the font's colour, nothing
// else touched, all of it right of and below the point given; underlining
// adds a line; a shared font takes the place of the canvas's own.
TEST(Canvas, TextOutSetsTextInItsFont) {
  // Fails on any colour other than the white background or red and counts the red pixels. This
  // checks that the text is aliased and in the font's colour.
  const auto redPixels = [](const Surface& S) {
    int red = 0;
    for (uint32_t p : S.Pixels) {
      EXPECT_TRUE(p == 0xFFFFFFFFu || p == 0xFFFF0000u) << std::hex << p;
      red += p == 0xFFFF0000u;
    }
    return red;
  };
  Surface plain(80, 30, 0xFFFFFFFF);
  int changes = 0;
  plain.Canvas.OnChange = [&](TObject*) { ++changes; };
  plain.Canvas.Font().SetSize(12);
  plain.Canvas.Font().SetColor(clRed);
  plain.Canvas.TextOut(4, 3, "Hello");
  EXPECT_EQ(changes, 1);
  const int glyphs = redPixels(plain);
  // More than 40 red pixels rules out a blank or near-blank draw.
  EXPECT_GT(glyphs, 40);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 80; ++x)
      if (plain.At(x, y) != 0xFFFFFFFFu) {
        EXPECT_GE(x, 4);
        EXPECT_GE(y, 3);
      }

  Surface underlined(80, 30, 0xFFFFFFFF);
  TFont shared;
  shared.SetSize(12);
  shared.SetColor(clRed);
  shared.SetStyle(fsUnderline);
  underlined.Canvas.ShareFont(&shared);
  EXPECT_EQ(&underlined.Canvas.Font(), &shared);
  underlined.Canvas.TextOut(4, 3, "Hello");
  // The underline must add more than 20 red pixels beyond the glyphs of the plain run.
  EXPECT_GT(redPixels(underlined), glyphs + 20);

  // nullptr returns the canvas to its own font, still at size 8 since it was never changed.
  underlined.Canvas.ShareFont(nullptr);
  EXPECT_EQ(underlined.Canvas.Font().Size(), 8);
  changes = 0;
  // Empty text must draw nothing and so fire no OnChange.
  plain.Canvas.TextOut(4, 3, "");
  EXPECT_EQ(changes, 0) << "no text, no drawing";
}

// Without SetHandle the canvas has no surface, so neither call may fire OnChange.
TEST(Canvas, WithoutASurfaceNothingHappens) {
  TCanvas canvas;
  int changes = 0;
  canvas.OnChange = [&](TObject*) { ++changes; };
  const uint32_t pixel = 1;
  canvas.FillRect({0, 0, 5, 5});
  canvas.CopyPixels({0, 0, 1, 1}, &pixel, 1, 1);
  EXPECT_EQ(changes, 0);
}

}  // namespace
