/*
 * Turns the samples of one unfiltered PNG row into 32-bit pixels with alpha in the top byte, then
 * red, green and blue. ChooseConversion must run first: it reads the header, picks one layout per
 * colour type and depth, and fills the shared conversion record. For grey of up to 8 bits and for
 * palettes, that record holds a 256-entry pixel table. For the other keyed layouts it holds the
 * transparent key. ConvertRow then uses that record for every row, writing each pixel Step slots
 * apart.
 */
#include "pictures/png/png_samples.h"

#include <algorithm>

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

// 16 bits to 8: v / 257 rounded to nearest, as Qt converts 64-bit colours
// (PngReader.SixteenBitSamplesRoundAsQtRoundsThem tries every value).
inline uint32_t Round16(uint32_t High, uint32_t Low) {
  // Adding 128 and subtracting v >> 8 divides by 257 with rounding: 65535 gives v = 65663, then
  // (65663 - 256) >> 8 = 255; 129 gives (257 - 1) >> 8 = 1.
  const uint32_t v = (High << 8 | Low) + 128;
  return (v - (v >> 8)) >> 8;
}

}  // namespace

void ConvertRow(const TSampleConversion& C, const uint8_t* Row, uint32_t Count, uint32_t* Out, size_t Step) {
  switch (C.Layout) {
    case TSampleLayout::Table:
      if (C.Depth == 8) {
        for (uint32_t x = 0; x < Count; ++x) Out[x * Step] = C.Table[Row[x]];
      } else {
        // Several samples share a byte below 8 bits: depth 1 packs 8 per byte, 2 packs 4, and 4
        // packs 2.
        const int depth = C.Depth, perByte = 8 / depth;
        const uint32_t mask = (1u << depth) - 1;
        for (uint32_t x = 0; x < Count; ++x) {
          // The leftmost sample sits in the high bits: at depth 2, x = 0 shifts by 6 and x = 3 by
          // 0.
          const int shift = 8 - depth * (int(x % uint32_t(perByte)) + 1);
          Out[x * Step] = C.Table[(Row[x / uint32_t(perByte)] >> shift) & mask];
        }
      }
      break;
    case TSampleLayout::Grey16:
      for (uint32_t x = 0; x < Count; ++x, Row += 2) {
        const uint32_t g = Round16(Row[0], Row[1]);
        // The key is matched against the full 16-bit sample before rounding, so neighbouring
        // levels that round to the same byte stay opaque.
        const bool clear = C.Keyed && (uint32_t(Row[0]) << 8 | Row[1]) == C.Key[0];
        // Multiplying by 0x010101 copies the grey byte into red, green and blue.
        Out[x * Step] = (clear ? 0 : kOpaque) | g * 0x010101u;
      }
      break;
    case TSampleLayout::GreyAlpha8:
      for (uint32_t x = 0; x < Count; ++x, Row += 2) Out[x * Step] = uint32_t(Row[1]) << 24 | Row[0] * 0x010101u;
      break;
    case TSampleLayout::GreyAlpha16:
      for (uint32_t x = 0; x < Count; ++x, Row += 4)
        Out[x * Step] = Round16(Row[2], Row[3]) << 24 | Round16(Row[0], Row[1]) * 0x010101u;
      break;
    case TSampleLayout::Rgb8:
      if (C.Keyed) {
        for (uint32_t x = 0; x < Count; ++x, Row += 3) {
          const bool clear = Row[0] == C.Key[0] && Row[1] == C.Key[1] && Row[2] == C.Key[2];
          Out[x * Step] = (clear ? 0 : kOpaque) | uint32_t(Row[0]) << 16 | uint32_t(Row[1]) << 8 | Row[2];
        }
      } else if (Step == 1) {
        for (uint32_t x = 0; x < Count; ++x)
          Out[x] = kOpaque | uint32_t(Row[3 * x]) << 16 | uint32_t(Row[3 * x + 1]) << 8 | Row[3 * x + 2];
      } else {
        for (uint32_t x = 0; x < Count; ++x, Row += 3)
          Out[x * Step] = kOpaque | uint32_t(Row[0]) << 16 | uint32_t(Row[1]) << 8 | Row[2];
      }
      break;
    case TSampleLayout::Rgb16:
      for (uint32_t x = 0; x < Count; ++x, Row += 6) {
        const bool clear = C.Keyed && (uint32_t(Row[0]) << 8 | Row[1]) == C.Key[0] &&
                           (uint32_t(Row[2]) << 8 | Row[3]) == C.Key[1] &&
                           (uint32_t(Row[4]) << 8 | Row[5]) == C.Key[2];
        Out[x * Step] = (clear ? 0 : kOpaque) | Round16(Row[0], Row[1]) << 16 | Round16(Row[2], Row[3]) << 8 |
                        Round16(Row[4], Row[5]);
      }
      break;
    case TSampleLayout::Rgba8:
      if (Step == 1) {
        for (uint32_t x = 0; x < Count; ++x)
          Out[x] = uint32_t(Row[4 * x + 3]) << 24 | uint32_t(Row[4 * x]) << 16 | uint32_t(Row[4 * x + 1]) << 8 |
                   Row[4 * x + 2];
      } else {
        for (uint32_t x = 0; x < Count; ++x, Row += 4)
          Out[x * Step] = uint32_t(Row[3]) << 24 | uint32_t(Row[0]) << 16 | uint32_t(Row[1]) << 8 | Row[2];
      }
      break;
    case TSampleLayout::Rgba16:
      for (uint32_t x = 0; x < Count; ++x, Row += 8)
        Out[x * Step] = Round16(Row[6], Row[7]) << 24 | Round16(Row[0], Row[1]) << 16 |
                        Round16(Row[2], Row[3]) << 8 | Round16(Row[4], Row[5]);
      break;
  }
}

namespace {

// The grey levels of a grey picture of up to 8 bits, with its transparent
// level, if any, as a palette.
bool GreyTable(const TPngHeader& H, TSampleConversion& C) {
  const uint32_t colours = 1u << H.Depth;
  // Spreads the levels over 0 to 255: at depth 2, i * 255 / 3 gives 0, 85, 170 and 255.
  for (uint32_t i = 0; i < colours; ++i) C.Table[i] = kOpaque | (i * 255 / (colours - 1)) * 0x010101u;
  if (!H.HasKey) return false;
  const uint32_t key = H.Key.gray;
  // A 1-bit picture shows its transparent white as white.
  if (H.Depth == 1 && key == 1) {
    // The colour bits stay white and only the alpha is cleared.
    C.Table[1] = 0x00FFFFFFu;
    return true;
  }
  // A key beyond the depth's levels matches no sample, so the picture stays opaque.
  if (key >= colours) return false;
  C.Table[key] = 0;
  return true;
}

// The palette with its alpha values. A 1-bit picture has two entries
// whatever the palette's length, the second opaque white when the palette
// has one; past a longer palette's end, an index reads as entry 0.
bool PaletteTable(const TPngHeader& H, TSampleConversion& C) {
  // A 1-bit picture always gets two entries: with a one-colour palette, entry 1 becomes the opaque
  // white set just below.
  const int entries = H.Depth == 1 ? 2 : H.PaletteCount;
  const int filled = std::min(entries, H.PaletteCount);
  bool alpha = false;
  for (int i = 0; i < filled; ++i) {
    const png_color& c = H.Palette[i];
    // Entries past the tRNS alpha list are opaque.
    const uint32_t a = i < H.AlphaCount ? H.Alpha[i] : 255;
    alpha = alpha || a != 255;
    C.Table[i] = a << 24 | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
  }
  for (int i = filled; i < entries; ++i) C.Table[i] = 0xFFFFFFFFu;
  // Fills the rest of the 256 slots, so any index byte reads a defined pixel.
  for (int i = entries; i < 256; ++i) C.Table[i] = C.Table[0];
  if (!alpha)
    for (uint32_t& entry : C.Table) entry |= kOpaque;
  return alpha;
}

}  // namespace

bool ChooseConversion(const TPngHeader& H, TSampleConversion& C) {
  C.Depth = H.Depth;
  // Reset here because only the grey-16 and RGB cases set a key; the others must not keep one from
  // an earlier call.
  C.Keyed = false;
  const bool deep = H.Depth == 16;
  switch (H.ColorType) {
    case PNG_COLOR_TYPE_GRAY:
      if (!deep) {
        C.Layout = TSampleLayout::Table;
        return GreyTable(H, C);
      }
      C.Layout = TSampleLayout::Grey16;
      C.Keyed = H.HasKey;
      C.Key[0] = H.Key.gray;
      // Deep grey has alpha only through its key.
      return C.Keyed;
    case PNG_COLOR_TYPE_PALETTE:
      C.Layout = TSampleLayout::Table;
      return PaletteTable(H, C);
    case PNG_COLOR_TYPE_RGB:
      C.Layout = deep ? TSampleLayout::Rgb16 : TSampleLayout::Rgb8;
      C.Keyed = H.HasKey;
      // An 8-bit picture compares the low byte of each key sample, as libpng does.
      C.Key[0] = deep ? H.Key.red : H.Key.red & 0xFF;
      C.Key[1] = deep ? H.Key.green : H.Key.green & 0xFF;
      C.Key[2] = deep ? H.Key.blue : H.Key.blue & 0xFF;
      return C.Keyed;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      C.Layout = deep ? TSampleLayout::GreyAlpha16 : TSampleLayout::GreyAlpha8;
      return true;
    // Any colour type not matched above is read as RGB with alpha.
    default:
      C.Layout = deep ? TSampleLayout::Rgba16 : TSampleLayout::Rgba8;
      return true;
  }
}
