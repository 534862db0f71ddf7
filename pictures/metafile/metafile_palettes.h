#pragma once

#include "pictures/metafile/metafile_object_table.h"
#include "pictures/metafile/metafile_sink.h"

#include <cstdint>
#include <memory>
#include <vector>

// The stock object number of the default palette.
constexpr uint32_t kDefaultPalette = 15;

// The default palette's twenty colours: the sixteen of the VGA and the
// four the platform reserves, as colour references.
const std::vector<uint32_t>& DefaultPaletteEntries();

// The entries of the palette in slot Index (kStockFlag | kDefaultPalette:
// the default palette); the default palette's when the slot holds no
// palette or an empty one.
const std::vector<uint32_t>& PaletteEntries(const TGdiObjectTable& Objects, uint32_t Index);

// Bitmap with its palette indices made into Palette's colours (an index
// past the palette's end wraps round it); Bitmap itself when it holds
// colours already.
std::shared_ptr<const TGdiBitmap> WithPaletteColours(const std::shared_ptr<const TGdiBitmap>& Bitmap,
                                                     const std::vector<uint32_t>& Palette);
