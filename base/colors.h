#pragma once

#include <cstdint>

// A platform colour: 0x00BBGGRR for an RGB value; a negative value (top byte
// 0xFF) refers to a system colour whose index is the low byte.
using TColor = int32_t;

inline constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0x0000FF;

inline constexpr TColor clScrollBar = clSystemColor | 0;
inline constexpr TColor clBackground = clSystemColor | 1;
inline constexpr TColor clActiveCaption = clSystemColor | 2;
inline constexpr TColor clInactiveCaption = clSystemColor | 3;
inline constexpr TColor clMenu = clSystemColor | 4;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowFrame = clSystemColor | 6;
inline constexpr TColor clMenuText = clSystemColor | 7;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clCaptionText = clSystemColor | 9;
inline constexpr TColor clActiveBorder = clSystemColor | 10;
inline constexpr TColor clInactiveBorder = clSystemColor | 11;
inline constexpr TColor clAppWorkSpace = clSystemColor | 12;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clHighlightText = clSystemColor | 14;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBtnShadow = clSystemColor | 16;
inline constexpr TColor clGrayText = clSystemColor | 17;
inline constexpr TColor clBtnText = clSystemColor | 18;
inline constexpr TColor clInactiveCaptionText = clSystemColor | 19;
inline constexpr TColor clBtnHighlight = clSystemColor | 20;
inline constexpr TColor cl3DDkShadow = clSystemColor | 21;
inline constexpr TColor cl3DLight = clSystemColor | 22;
inline constexpr TColor clInfoText = clSystemColor | 23;
inline constexpr TColor clInfoBk = clSystemColor | 24;

// The value of system colour Index as 0x00BBGGRR, from the fixed table of
// the classic desktop scheme; an index outside the table gives 0.
uint32_t GetSysColor(int Index);

// The 0x00BBGGRR value of Color; a system colour (negative) is looked up.
uint32_t ColorToRGB(TColor Color);

// A 0x00BBGGRR value as the colour bits of a 32-bit pixel (red in bits
// 16-23, blue in bits 0-7), and back; the top byte is 0 either way.
constexpr uint32_t RGBToPixel(uint32_t RGB) {
  return (RGB & 0xFF) << 16 | (RGB & 0xFF00) | (RGB >> 16 & 0xFF);
}
constexpr uint32_t PixelToRGB(uint32_t Pixel) { return RGBToPixel(Pixel); }
