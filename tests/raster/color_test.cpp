/*
 * Checks the colour helpers: the drawing enumerations stay one byte with fixed values, MakeColor32
 * packs its channels, WithAlpha limits alpha to a byte, Windows colours become opaque, and RectOf
 * keeps its edges in order.
 */
#include "base/colors.h"
#include "raster/bitmap/color.h"

#include <gtest/gtest.h>

namespace {

TEST(Color32, EnumerationsAreOneByteWithFixedValues) {
  static_assert(sizeof(TDrawMode) == 1 && sizeof(TCombineMode) == 1 &&
                sizeof(TStretchFilter) == 1);
  static_assert(dmOpaque == 0 && dmBlend == 1 && dmCustom == 2);
  static_assert(cmBlend == 0 && cmMerge == 1);
  static_assert(sfNearest == 0 && sfDraft == 1 && sfLinear == 2 && sfCosine == 3 &&
                sfSpline == 4 && sfLanczos == 5 && sfMitchell == 6);
  // The static_asserts already hold at compile time, so this only records a pass.
  SUCCEED();
}

TEST(Color32, MakeColorAndWithAlpha) {
  // The fourth argument lands in the top byte, then the first three follow: 4,1,2,3 gives
  // 0x04010203.
  EXPECT_EQ(MakeColor32(1, 2, 3, 4), 0x04010203u);
  // 300 is limited to 0xFF and -1 to 0; only the top byte changes.
  EXPECT_EQ(WithAlpha(0x12345678, 300), 0xFF345678u);
  EXPECT_EQ(WithAlpha(0x12345678, -1), 0x00345678u);
  EXPECT_EQ(WithAlpha(0x12345678, 0x80), 0x80345678u);
}

TEST(Color32, WinColorSwapsRedAndBlueAndIsOpaque) {
  // The low byte 0xFF moves to bits 16-23 and 0x80 stays in the middle: 0xFFFF8000.
  EXPECT_EQ(WinColorToColor32(0x000080FF), 0xFFFF8000u);
  EXPECT_EQ(WinColorToColor32(0x7F123456), 0xFF563412u);  // the top byte is dropped
  EXPECT_EQ(WinColorToColor32(clBlack), 0xFF000000u);
  // A system colour reference gives the current value of that colour.
  EXPECT_EQ(WinColorToColor32(clBtnFace), 0xFFD4D0C8u);
  EXPECT_EQ(WinColorToColor32(clInfoBk), 0xFFFFFFE1u);
}

TEST(Color32, RectOfKeepsEdgeOrder) {
  const TRect r = RectOf(1, 2, 3, 4);
  EXPECT_EQ(r.Left, 1);
  EXPECT_EQ(r.Top, 2);
  EXPECT_EQ(r.Right, 3);
  EXPECT_EQ(r.Bottom, 4);
}

}  // namespace
