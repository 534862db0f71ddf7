/*
 * Gives the entries of the selected palette and turns bitmaps of palette indices into colours. The
 * default palette stands in wherever no usable palette is at hand.
 */
#include "pictures/metafile/metafile_palettes.h"

#include "pictures/metafile/metafile_colors.h"

const std::vector<uint32_t>& DefaultPaletteEntries() {
  static const std::vector<uint32_t> entries = {
      0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0, 0xC0DCC0, 0xF0CAA6,
      0xF0FBFF, 0xA4A0A0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
  };
  return entries;
}

const std::vector<uint32_t>& PaletteEntries(const TGdiObjectTable& Objects, uint32_t Index) {
  // A stock index never names a slot, so it always gives the default palette.
  if (!(Index & kStockFlag))
    if (const TGdiPalette* palette = Objects.Get<TGdiPalette>(Index); palette && !palette->Entries.empty())
      return palette->Entries;
  return DefaultPaletteEntries();
}

std::shared_ptr<const TGdiBitmap> WithPaletteColours(const std::shared_ptr<const TGdiBitmap>& Bitmap,
                                                     const std::vector<uint32_t>& Palette) {
  if (!Bitmap || !Bitmap->PaletteIndices || Palette.empty()) return Bitmap;
  // Only the low 16 bits index the palette, wrapping past its end: with 20 entries, index 25 takes
  // entry 5.
  const auto colour = [&](uint32_t Pixel) { return ColorRefToPixel(Palette[(Pixel & 0xFFFF) % Palette.size()]); };
  auto coloured = std::make_shared<TGdiBitmap>(*Bitmap);
  for (uint32_t& p : coloured->Pixels) p = colour(p);
  // A monochrome bitmap's colour for zero bits is an index as well, and it is translated the same
  // way.
  coloured->MonoZero = colour(Bitmap->MonoZero);
  // Cleared so that the copy is not translated a second time.
  coloured->PaletteIndices = false;
  return coloured;
}
