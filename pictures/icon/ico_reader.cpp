/*
 * Decodes one picture out of an icon or cursor file. ReadDirectory checks the directory and slices
 * each entry's bytes out of the file. DecodeIcon then reads every entry's own header, so each
 * entry is checked, and that header replaces the directory's width, height and bit count. It picks
 * one entry by area and depth and decodes only that one: PNG entries go through the project's PNG
 * reader and bitmap entries through DecodeBmpEntry. Every failure is reported through the file
 * view's Fail, naming the entry.
 */
#include "base/little_endian.h"
#include "pictures/byte_view.h"
#include "pictures/graphic_errors.h"
#include "pictures/icon/ico_codec.h"
#include "pictures/png/png_codec.h"
#include "pictures/read_limits.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr size_t kDirectorySize = 6;
constexpr size_t kEntrySize = 16;
constexpr size_t kInfoHeaderSize = 40;
// Icons are small; this bounds the storage a file can make us allocate.
constexpr int32_t kMaxSide = 32768;
constexpr uint64_t kMaxPixels = ReadLimit(uint64_t(1) << 26);

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// What the directory says about one entry, and what its data says.
struct TEntry {
  int Number = 0;  // 1-based, for messages
  int32_t Width = 0;
  int32_t Height = 0;
  int BitCount = 0;
  bool Png = false;
  TByteView Data{nullptr, 0, ""};
  TByteView ToFileEnd{nullptr, 0, ""};  // from the entry's start to the file's end
};

std::string Name(const TEntry& E) { return "entry " + std::to_string(E.Number); }

std::string SizeText(int64_t W, int64_t H) { return std::to_string(W) + " x " + std::to_string(H); }

void CheckSize(const TByteView& File, const TEntry& E, int64_t W, int64_t H) {
  // The sides arrive as int64_t, so a PNG side of up to 2^32 - 1 is rejected here before it is
  // narrowed to int32_t by the caller.
  if (W <= 0 || H <= 0 || W > kMaxSide || H > kMaxSide || uint64_t(W) * uint64_t(H) > kMaxPixels)
    File.Fail(Name(E) + " has an image of " + SizeText(W, H) + " pixels");
}

bool IsPng(const TByteView& Data) {
  // An entry counts as PNG only when its first eight bytes are the PNG signature; anything else is
  // read as a bitmap.
  return Data.Has(0, 8) && std::equal(kPngSignature, kPngSignature + 8, Data.Data());
}

// PNG stores its numbers big-endian, while U32 reads little-endian, as the IHDR test below shows.
uint32_t BigEndian32(const TByteView& V, size_t At) {
  return uint32_t(V.U8(At)) << 24 | uint32_t(V.U8(At + 1)) << 16 | uint32_t(V.U8(At + 2)) << 8 |
         V.U8(At + 3);
}

void ReadPngHeader(const TByteView& File, TEntry& E) {
  const TByteView& d = E.Data;
  // Has(8, 25) covers the first chunk: length, tag, the 13 bytes of IHDR data and the CRC. The tag
  // bytes I, H, D, R read little-endian give 0x52444849.
  if (!d.Has(8, 25) || BigEndian32(d, 8) != 13 || d.U32(12) != 0x52444849u)  // "IHDR"
    File.Fail(Name(E) + " holds a PNG image without a valid header");
  const int64_t w = BigEndian32(d, 16), h = BigEndian32(d, 20);
  // The PNG's own header gives the size, whatever the directory lists.
  CheckSize(File, E, w, h);
  E.Width = int32_t(w);
  E.Height = int32_t(h);
  // A PNG entry ranks as 32 bits deep when entries are compared.
  E.BitCount = 32;
}

// Byte offsets within the entry's data, with each row stride padded to a multiple of four bytes.
struct TBmpLayout {
  size_t PaletteStart = 0;
  size_t PaletteCount = 0;
  size_t ColorStart = 0;
  size_t ColorStride = 0;
  size_t MaskStart = 0;
  size_t MaskStride = 0;
};

TBmpLayout ReadBmpHeader(const TByteView& File, TEntry& E) {
  const TByteView& d = E.Data;
  if (!d.Has(0, kInfoHeaderSize)) File.Fail(Name(E) + " is too short for a bitmap header");
  const uint32_t headerSize = d.U32(0);
  // A header longer than 40 bytes only moves the palette further along, but it must still fit in
  // the entry.
  if (headerSize < kInfoHeaderSize || headerSize > d.Size())
    File.Fail(Name(E) + " has a bitmap header of " + std::to_string(headerSize) + " bytes");
  const int64_t w = d.I32(4), h2 = d.I32(8);
  const uint32_t planes = d.U16(12), bits = d.U16(14), compression = d.U32(16),
                 colorsUsed = d.U32(32);
  if (planes != 1) File.Fail(Name(E) + " has " + std::to_string(planes) + " colour planes");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
    File.Fail(Name(E) + " has " + std::to_string(bits) + " bits per pixel");
  if (compression != 0) File.Fail(Name(E) + " is a compressed bitmap");
  // The stored height covers the colour bitmap and the mask below it.
  if (h2 % 2 != 0) File.Fail(Name(E) + " has an odd bitmap height " + std::to_string(h2));
  const int64_t h = h2 / 2;
  // The bitmap's own header gives the size, whatever the directory lists.
  CheckSize(File, E, w, h);

  TBmpLayout l;
  l.PaletteStart = headerSize;
  if (bits <= 8) {
    const uint32_t full = 1u << bits;
    // Only depths up to 8 have a palette. A colorsUsed of 0, or one above 2^bits, means the full
    // table, so 4 bits with colorsUsed 0 gives 16 entries.
    l.PaletteCount = colorsUsed == 0 || colorsUsed > full ? full : colorsUsed;
  }
  l.ColorStart = l.PaletteStart + l.PaletteCount * 4;
  // Example: a width of 20 at 4 bits is 80 bits, rounded up to 96 bits, so 12 bytes per colour
  // row; the mask row is 32 bits, so 4 bytes.
  l.ColorStride = (uint64_t(w) * bits + 31) / 32 * 4;
  l.MaskStride = (uint64_t(w) + 31) / 32 * 4;
  // This is computed in 64 bits and tested against the entry's size, so every row pointer
  // DecodeBmpEntry derives from this layout stays inside the entry.
  const uint64_t needed = l.ColorStart + (uint64_t(l.ColorStride) + l.MaskStride) * uint64_t(h);
  if (needed > d.Size())
    File.Fail(Name(E) + " holds " + std::to_string(d.Size()) + " bytes but its " + SizeText(w, h) +
              " bitmap of " + std::to_string(bits) + " bits needs " + std::to_string(needed));
  // The mask rows follow directly after all the colour rows.
  l.MaskStart = l.ColorStart + l.ColorStride * size_t(h);
  E.Width = int32_t(w);
  E.Height = int32_t(h);
  E.BitCount = int(bits);
  return l;
}

std::vector<TEntry> ReadDirectory(const TByteView& File) {
  if (!File.Has(0, kDirectorySize)) File.Fail("the file is too short for an icon directory");
  const uint16_t type = File.U16(2);
  // Offset 0 must hold a zero word, and the type must be 1 or 2.
  if (File.U16(0) != 0 || (type != 1 && type != 2))
    File.Fail("the file does not start with an icon directory");
  const size_t count = File.U16(4);
  if (count == 0) File.Fail("the directory lists no images");
  const size_t entriesEnd = kDirectorySize + count * kEntrySize;
  if (!File.Has(0, entriesEnd))
    File.Fail("the directory lists " + std::to_string(count) + " images but the file ends inside it");
  std::vector<TEntry> entries(count);
  for (size_t i = 0; i < count; ++i) {
    const size_t at = kDirectorySize + i * kEntrySize;
    TEntry& e = entries[i];
    e.Number = int(i + 1);
    // A zero width or height byte in the directory means 256.
    e.Width = File.U8(at) == 0 ? 256 : File.U8(at);
    e.Height = File.U8(at + 1) == 0 ? 256 : File.U8(at + 1);
    const uint32_t bytes = File.U32(at + 8), offset = File.U32(at + 12);
    // Data may not overlap the directory. A byte count past the file's end is allowed only for a
    // PNG, whose data is then clipped to the file's end below.
    const bool inside = offset >= entriesEnd && offset < File.Size();
    // A PNG is whole without its byte count, which some writers get wrong:
    // one that runs past the file's end is read to the end.
    const bool png = inside && IsPng(File.Sub(offset, File.Size() - offset));
    if (!inside || (!png && !File.Has(offset, bytes)))
      File.Fail(Name(e) + " lies outside the file (" + std::to_string(bytes) + " bytes at offset " +
                std::to_string(offset) + " of " + std::to_string(File.Size()) + ")");
    e.Data = File.Sub(offset, std::min<size_t>(bytes, File.Size() - offset));
    e.Png = png;
    e.ToFileEnd = File.Sub(offset, File.Size() - offset);
  }
  return entries;
}

// How far the whole chunks of a PNG reach, and whether the last of them is
// the closing IEND chunk.
struct TPngExtent {
  size_t End = 8;
  bool Closed = false;
};

TPngExtent ScanPng(const TByteView& Data) {
  TPngExtent extent;
  while (Data.Has(extent.End, 12)) {
    const uint64_t length = BigEndian32(Data, extent.End);
    if (!Data.Has(extent.End, size_t(12 + length))) break;
    const bool last = Data.U32(extent.End + 4) == 0x444E4549u;  // "IEND"
    extent.End += size_t(12 + length);
    if (last) {
      extent.Closed = true;
      break;
    }
  }
  return extent;
}

// Some writers give a PNG entry a byte count that cuts it short. Such a
// PNG is read on to the file's end, and one that lacks its closing chunk
// even there is decoded from the chunks that are whole.
TDecodedIcon DecodePng(const TByteView& File, const TEntry& E) {
  TByteView source = E.Data;
  TPngExtent extent = ScanPng(source);
  if (!extent.Closed) {
    source = E.ToFileEnd;
    extent = ScanPng(source);
  }
  // Copies only whole chunks, so a cut-off trailing chunk is dropped before decoding.
  std::vector<uint8_t> bytes(source.Data(), source.Data() + extent.End);
  if (!extent.Closed) {
    // A complete IEND chunk, with zero length and its CRC, is appended when none was found.
    static const uint8_t kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    bytes.insert(bytes.end(), kEnd, kEnd + sizeof kEnd);
  }
  // The project's PNG reader, which keeps libpng's messages to itself.
  TDecodedPng png;
  try {
    // The :: selects the PNG codec's DecodePng, not this function.
    png = ::DecodePng(bytes.data(), bytes.size());
  } catch (const EInvalidGraphic&) {
    File.Fail(Name(E) + " holds a PNG image that cannot be decoded");
  }
  // The PNG must match the IHDR size read earlier; this also bounds the copy below to exactly
  // Width x Height pixels.
  if (png.Width != E.Width || png.Height != E.Height)
    File.Fail(Name(E) + " decodes to a PNG image of another size than its header says");
  TDecodedIcon icon;
  icon.Width = E.Width;
  icon.Height = E.Height;
  icon.BitCount = 32;
  icon.Alpha = true;
  icon.Pixels.assign(png.Pixels.get(), png.Pixels.get() + size_t(E.Width) * size_t(E.Height));
  return icon;
}

// ReadBmpHeader runs again here to get the layout. E is a copy because that call writes into it.
TDecodedIcon DecodeBmpEntry(const TByteView& File, TEntry E) {
  const TBmpLayout l = ReadBmpHeader(File, E);
  const TByteView& d = E.Data;
  std::vector<uint32_t> palette(l.PaletteCount);
  // Palette entries are four bytes, with the colour in the low three bytes; the fourth is cleared
  // so palette colours carry no alpha.
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = d.U32(l.PaletteStart + 4 * i) & 0x00FFFFFFu;

  TDecodedIcon icon;
  icon.Width = E.Width;
  icon.Height = E.Height;
  icon.BitCount = E.BitCount;
  const size_t count = size_t(E.Width) * size_t(E.Height);
  icon.Pixels.resize(count);
  icon.Mask.resize(count);
  const int bits = E.BitCount;
  for (int32_t row = 0; row < E.Height; ++row) {
    // Rows are stored bottom-up.
    const size_t y = size_t(E.Height - 1 - row);
    const uint8_t* in = d.Data() + l.ColorStart + size_t(row) * l.ColorStride;
    const uint8_t* mask = d.Data() + l.MaskStart + size_t(row) * l.MaskStride;
    uint32_t* out = icon.Pixels.data() + y * size_t(E.Width);
    uint8_t* outMask = icon.Mask.data() + y * size_t(E.Width);
    for (int32_t x = 0; x < E.Width; ++x) {
      uint32_t pixel;
      if (bits <= 8) {
        const size_t bit = size_t(x) * size_t(bits);
        // The leftmost pixel sits in a byte's high bits. With 4 bits, x = 2 shifts by 4 and takes
        // the high nibble, and x = 3 shifts by 0 and takes the low one.
        const uint32_t index = (in[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        // A table shortened by colorsUsed can be smaller than the indices the depth allows.
        if (index >= palette.size())
          File.Fail(Name(E) + " uses colour " + std::to_string(index) + " of a table of " +
                    std::to_string(palette.size()));
        pixel = palette[index];
      } else if (bits == 24) {
        const uint8_t* p = in + size_t(x) * 3;
        // The bytes are stored blue, green, red; they are packed with red in bits 16 to 23.
        pixel = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      } else {
        pixel = GetLE32(in + size_t(x) * 4);
      }
      out[x] = pixel;
      // The mask has one bit per pixel, with the highest bit first.
      outMask[x] = (mask[x / 8] >> (7 - x % 8)) & 1;
    }
  }
  // A 32-bit image whose alpha bytes are all 0 was made for the mask alone.
  if (bits == 32)
    icon.Alpha = std::any_of(icon.Pixels.begin(), icon.Pixels.end(),
                             [](uint32_t p) { return (p >> 24) != 0; });
  // With alpha the mask goes unused. Without it, the high byte is cleared so no pixel carries a
  // stray alpha.
  if (icon.Alpha) icon.Mask.clear();
  else
    for (uint32_t& p : icon.Pixels) p &= 0x00FFFFFFu;
  return icon;
}

}  // namespace

TDecodedIcon DecodeIcon(const uint8_t* Data, size_t Size) {
  const TByteView file(Data, Size, "Icon file");
  std::vector<TEntry> entries = ReadDirectory(file);
  // Every entry is checked, not just the one that is decoded.
  for (TEntry& e : entries) {
    if (e.Png)
      ReadPngHeader(file, e);
    else
      ReadBmpHeader(file, e);
  }
  // max_element keeps the first of equal maxima, so among entries of equal area and depth the
  // first listed wins.
  const auto best = std::max_element(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) {
    const uint64_t areaA = uint64_t(a.Width) * uint64_t(a.Height),
                   areaB = uint64_t(b.Width) * uint64_t(b.Height);
    return areaA != areaB ? areaA < areaB : a.BitCount < b.BitCount;
  });
  return best->Png ? DecodePng(file, *best) : DecodeBmpEntry(file, *best);
}
