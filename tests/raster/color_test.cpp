#include "base/colors.h"
#include "raster/bitmap/color.h"

#include <gtest/gtest.h>

namespace {

TEST(Color32, MakeColorAndWithAlpha) {
  EXPECT_EQ(MakeColor32(1, 2, 3, 4), 0x04010203u);
  EXPECT_EQ(WithAlpha(0x12345678, 300), 0xFF345678u);
  EXPECT_EQ(WithAlpha(0x12345678, -1), 0x00345678u);
  EXPECT_EQ(WithAlpha(0x12345678, 0x80), 0x80345678u);
}

TEST(Color32, WinColorSwapsRedAndBlueAndIsOpaque) {
  EXPECT_EQ(WinColorToColor32(0x000080FF), 0xFFFF8000u);
  EXPECT_EQ(WinColorToColor32(0x7F123456), 0xFF563412u);  // the top byte is dropped
  EXPECT_EQ(WinColorToColor32(clBlack), 0xFF000000u);
  // A system colour reference gives the current value of that colour.
  EXPECT_EQ(WinColorToColor32(clBtnFace), 0xFFD4D0C8u);
  EXPECT_EQ(WinColorToColor32(clInfoBk), 0xFFFFFFE1u);
}

}  // namespace
