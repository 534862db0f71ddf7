#pragma once

// How the PNG reader turns the samples of an unfiltered row into pixels:
// the facts of the chunks before the image data, and the conversion they
// choose, with the same choices where the format leaves room (how a
// transparent grey level shows, how 16 bits round, what a palette index
// past the palette's end reads as) as the reader has always made.

#include <png.h>

#include <cstddef>
#include <cstdint>

// What the chunks before the image data said, as plain data.
struct TPngHeader {
  png_uint_32 Width;
  png_uint_32 Height;
  int Depth;
  int ColorType;
  int Interlace;
  int PaletteCount;
  png_color Palette[256];
  int AlphaCount;  // palette entries with a tRNS alpha
  png_byte Alpha[256];
  bool HasKey;     // a transparent grey level or colour
  png_color_16 Key;
};

enum class TSampleLayout { Table, Grey16, GreyAlpha8, GreyAlpha16, Rgb8, Rgb16, Rgba8, Rgba16 };

// How one unfiltered row becomes pixels.
struct TSampleConversion {
  TSampleLayout Layout;
  int Depth;
  // Table: the pixel of each sample value (grey levels and palette entries
  // of up to 8 bits).
  uint32_t Table[256];
  // Grey16, Rgb8, Rgb16: samples equal to Key give alpha 0.
  bool Keyed;
  uint16_t Key[3];
};

// Writes Count pixels of Row to Out[0], Out[Step], ...
void ConvertRow(const TSampleConversion& C, const uint8_t* Row, uint32_t Count, uint32_t* Out, size_t Step);

// The conversion of the picture's rows; returns whether it has alpha.
bool ChooseConversion(const TPngHeader& H, TSampleConversion& C);
