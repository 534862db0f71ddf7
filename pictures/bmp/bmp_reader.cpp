#include "pictures/bmp/bmp_codec.h"

#include "base/file_stream.h"
#include "base/little_endian.h"
#include "pictures/byte_view.h"
#include "pictures/graphic_errors.h"
#include "pictures/read_limits.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr uint64_t kMaxPixels = kMaxReadPixels;

// Each RLE code of two bytes yields at most 255 pixels; a picture claiming
// far more pixels than its codes could reach is refused before allocation.
constexpr uint64_t kMaxRlePixelsPerByte = 256;

constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kJpeg = 4, kPng = 5,
                   kAlphaBitfields = 6;

constexpr size_t kFileHeaderSize = 14;
// The file header, the longest info header, separate masks and a full
// colour table of 256 entries fit in this many bytes.
constexpr size_t kLongestHead = kFileHeaderSize + 124 + 16 + 256 * 4;

const char kKind[] = "Bitmap image";

// One colour channel of a bit-field pixel: where its bits are and how to
// stretch them to 0..255. A channel of n bits maps v to
// round(v * 255 / (2^n - 1)); the divisor is odd, so there are no ties.
struct TChannel {
  uint32_t Mask = 0;
  int Shift = 0;
  uint32_t Max = 0;

  explicit TChannel(uint32_t M) : Mask(M) {
    if (M == 0) return;
    Shift = std::countr_zero(M);
    Max = M >> Shift;
  }
  uint32_t Extract(uint32_t Pixel) const {
    if (Max == 0) return 0;
    const uint64_t v = (Pixel & Mask) >> Shift;
    return uint32_t((v * 255 + Max / 2) / Max);
  }
};

bool Contiguous(uint32_t Mask) {
  if (Mask == 0) return true;
  const uint32_t shifted = Mask >> std::countr_zero(Mask);
  return (shifted & (shifted + 1)) == 0;
}

// What the headers say, checked against the file's size, and where the
// colour table and the pixels lie.
struct THeader {
  uint32_t HeaderSize = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  bool TopDown = false;
  uint32_t BitCount = 0;
  uint32_t Compression = kRgb;
  uint32_t ColorsUsed = 0;
  uint32_t Masks[4] = {};  // red, green, blue, alpha
  bool HasMasks = false;
  size_t PaletteStart = 0;
  size_t PaletteEntrySize = 4;
  size_t PaletteCount = 0;
  size_t PixelStart = 0;
  uint64_t Stride = 0;

  bool Rle() const { return Compression == kRle8 || Compression == kRle4; }
  uint64_t PixelCount() const { return uint64_t(Width) * uint64_t(Height); }
  std::string SizeText() const { return std::to_string(Width) + " x " + std::to_string(Height); }
};

void ReadInfoHeader(const TByteView& File, uint64_t FileSize, THeader& H) {
  if (FileSize < 2 || File.U8(0) != 'B' || File.U8(1) != 'M') {
    if (FileSize >= 2 && File.U8(0) == 'B' && File.U8(1) == 'A')
      File.Fail("OS/2 bitmap arrays are not supported");
    File.Fail("the file does not start with the bitmap signature \"BM\"");
  }
  if (FileSize < 18) File.Fail("the file header is truncated");
  H.HeaderSize = File.U32(kFileHeaderSize);
  switch (H.HeaderSize) {
    case 12: case 16: case 40: case 52: case 56: case 64: case 108: case 124: break;
    default: File.Fail("unknown info header size " + std::to_string(H.HeaderSize));
  }
  if (kFileHeaderSize + uint64_t(H.HeaderSize) > FileSize) File.Fail("the info header is truncated");
  const TByteView info = File.Sub(kFileHeaderSize, H.HeaderSize);
  uint32_t planes;
  int64_t height;
  if (H.HeaderSize == 12) {
    H.Width = info.U16(4);
    height = info.U16(6);
    planes = info.U16(8);
    H.BitCount = info.U16(10);
    H.PaletteEntrySize = 3;
  } else {
    H.Width = info.I32(4);
    height = info.I32(8);
    planes = info.U16(12);
    H.BitCount = info.U16(14);
    if (H.HeaderSize >= 20) H.Compression = info.U32(16);
    if (H.HeaderSize >= 36) H.ColorsUsed = info.U32(32);
  }
  H.PaletteStart = kFileHeaderSize + H.HeaderSize;

  const bool os2 = H.HeaderSize == 16 || H.HeaderSize == 64;
  if (os2 && H.Compression == 3) File.Fail("Huffman-compressed bitmaps are not supported");
  if (os2 && H.Compression == 4) File.Fail("24-bit RLE-compressed bitmaps are not supported");
  if (H.Compression == kJpeg || H.Compression == kPng)
    File.Fail(std::string("the bitmap holds a compressed ") + (H.Compression == kJpeg ? "JPEG" : "PNG") +
              " picture, which is not supported");
  if (planes != 1) File.Fail("the number of colour planes is " + std::to_string(planes) + ", not 1");
  if (H.Width <= 0) File.Fail("the width is " + std::to_string(H.Width));
  if (height == 0 || height == INT32_MIN) File.Fail("the height is " + std::to_string(height));
  H.TopDown = height < 0;
  H.Height = int32_t(height < 0 ? -height : height);
  if (H.PixelCount() > kMaxPixels) File.Fail(H.SizeText() + " pixels is too large");

  const uint32_t bits = H.BitCount;
  switch (H.Compression) {
    case kRgb:
      if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        File.Fail(std::to_string(bits) + " bits per pixel are not supported");
      break;
    case kRle8:
    case kRle4:
      if (bits != (H.Compression == kRle8 ? 8u : 4u))
        File.Fail("RLE compression with " + std::to_string(bits) + " bits per pixel");
      if (H.TopDown) File.Fail("a compressed bitmap cannot be stored top-down");
      break;
    case kBitfields:
    case kAlphaBitfields:
      if (bits != 16 && bits != 32)
        File.Fail("bit fields with " + std::to_string(bits) + " bits per pixel");
      break;
    default: File.Fail("unknown compression " + std::to_string(H.Compression));
  }
}

void ReadMasks(const TByteView& File, uint64_t FileSize, THeader& H) {
  if (H.Compression != kBitfields && H.Compression != kAlphaBitfields) return;
  int count = H.Compression == kAlphaBitfields || H.HeaderSize >= 56 ? 4 : 3;
  size_t at = kFileHeaderSize + 40;
  if (H.HeaderSize >= 52) {
    count = std::min(count, int(H.HeaderSize - 40) / 4);  // the masks the header holds
  } else {
    at = H.PaletteStart;
    H.PaletteStart += size_t(count) * 4;
    if (H.PaletteStart > FileSize) File.Fail("the colour masks are truncated");
  }
  for (int i = 0; i < count; ++i) H.Masks[i] = File.U32(at + 4 * size_t(i));
  H.HasMasks = true;
}

// Where the colour table ends and the pixels begin. A table whose size the
// header gives (biClrUsed) is taken whole; without one, the table runs up
// to the pixel data, at most 2^bits entries, as writers of short tables
// expect. A pixel-data offset that points into the headers or into the
// table (a known writer's slip) is taken to mean the pixels right after
// the table, as other readers do.
void LocatePixels(const TByteView& File, uint64_t FileSize, THeader& H) {
  const uint32_t bits = H.BitCount;
  const uint32_t offBits = File.U32(10);
  bool offsetPossible = offBits > H.PaletteStart;
  if (bits <= 8) {
    const uint64_t full = uint64_t(1) << bits;
    const bool declared = H.HeaderSize != 12 && H.ColorsUsed != 0;
    if (declared && H.ColorsUsed > full)
      File.Fail("the colour table has " + std::to_string(H.ColorsUsed) + " entries, more than the " +
                std::to_string(full) + " colours of " + std::to_string(bits) + " bits per pixel");
    uint64_t count = declared ? H.ColorsUsed : full;
    if (!declared && offsetPossible) {
      const uint64_t fit = (offBits - H.PaletteStart) / H.PaletteEntrySize;
      if (fit > 0) count = std::min(count, fit);
    }
    if (H.PaletteStart + count * H.PaletteEntrySize > FileSize) File.Fail("the colour table is truncated");
    H.PaletteCount = size_t(count);
  }
  const size_t tableEnd = H.PaletteStart + H.PaletteCount * H.PaletteEntrySize;
  offsetPossible = offBits >= tableEnd;
  H.PixelStart = offsetPossible ? offBits : tableEnd;
  if (H.PixelStart >= FileSize) File.Fail("the pixel data lies beyond the end of the file");

  const uint64_t available = FileSize - H.PixelStart;
  H.Stride = (uint64_t(H.Width) * bits + 31) / 32 * 4;
  if (H.Rle()) {
    if (H.PixelCount() > available * kMaxRlePixelsPerByte)
      File.Fail("the compressed data is too short for " + H.SizeText() + " pixels");
  } else {
    // The last row needs its pixels, not its padding.
    const uint64_t rowBytes = (uint64_t(H.Width) * bits + 7) / 8;
    if (rowBytes > available || uint64_t(H.Height - 1) > (available - rowBytes) / H.Stride)
      File.Fail("the pixel data is truncated");
  }
}

THeader ReadHeader(const TByteView& File, uint64_t FileSize) {
  THeader h;
  ReadInfoHeader(File, FileSize, h);
  ReadMasks(File, FileSize, h);
  LocatePixels(File, FileSize, h);
  return h;
}

// The bytes of the pixel data that the rows occupy, the last row without
// its padding.
uint64_t UncompressedBytes(const THeader& H) {
  return uint64_t(H.Height - 1) * H.Stride + (uint64_t(H.Width) * H.BitCount + 7) / 8;
}

void CheckMasks(const TByteView& File, const uint32_t (&Masks)[4], uint32_t BitCount) {
  uint32_t seen = 0;
  for (uint32_t mask : Masks) {
    if (!Contiguous(mask)) File.Fail("a colour mask has gaps");
    if (mask & seen) File.Fail("colour masks overlap");
    if (BitCount == 16 && mask > 0xFFFF) File.Fail("a colour mask lies outside the 16-bit pixel");
    seen |= mask;
  }
  if ((Masks[0] | Masks[1] | Masks[2]) == 0) File.Fail("no colour masks are set");
}

// The masks in force: the header's, or the defaults of the bit count.
void EffectiveMasks(const THeader& H, uint32_t (&Masks)[4]) {
  std::copy_n(H.Masks, 4, Masks);
  if (H.HasMasks) return;
  if (H.BitCount == 16) {
    Masks[0] = 0x7C00; Masks[1] = 0x03E0; Masks[2] = 0x001F; Masks[3] = 0;
  } else {
    Masks[0] = 0x00FF0000; Masks[1] = 0x0000FF00; Masks[2] = 0x000000FF; Masks[3] = 0;
  }
}

// A 32-bit file with the standard colour layout is stored as the pixels
// are held; it keeps its fourth byte as the alpha, with or without a mask.
bool StoredAsHeld(const THeader& H) {
  if (H.BitCount != 32 || H.Compression == kRle8 || H.Compression == kRle4) return false;
  uint32_t m[4];
  EffectiveMasks(H, m);
  return m[0] == 0x00FF0000 && m[1] == 0x0000FF00 && m[2] == 0x000000FF &&
         (m[3] == 0 || m[3] == 0xFF000000);
}

class TPixelSink {
public:
  TPixelSink(const THeader& H, uint32_t* Pixels) : h_(H), pixels_(Pixels) {}
  uint32_t* Row(int32_t FileRow) const {
    const int32_t y = h_.TopDown ? FileRow : h_.Height - 1 - FileRow;
    return pixels_ + ptrdiff_t(y) * h_.Width;
  }

private:
  const THeader& h_;
  uint32_t* pixels_;
};

[[noreturn]] void BadIndex(const TByteView& File, uint32_t Index, size_t Count) {
  File.Fail("a pixel uses colour " + std::to_string(Index) + " of a table of " + std::to_string(Count));
}

std::vector<uint32_t> ReadPalette(const TByteView& File, const THeader& H) {
  std::vector<uint32_t> palette(H.PaletteCount);
  const TByteView table = File.Sub(H.PaletteStart, H.PaletteCount * H.PaletteEntrySize);
  for (size_t i = 0; i < palette.size(); ++i) {
    const size_t at = i * H.PaletteEntrySize;
    palette[i] = 0xFF000000u | uint32_t(table.U8(at + 2)) << 16 | uint32_t(table.U8(at + 1)) << 8 |
                 table.U8(at);
  }
  return palette;
}

void DecodeIndexedRows(const TByteView& File, const THeader& H, const TByteView& Rows,
                       const std::vector<uint32_t>& Palette, const TPixelSink& Sink) {
  const uint32_t bits = H.BitCount;
  const uint32_t mask = (1u << bits) - 1;
  for (int32_t row = 0; row < H.Height; ++row) {
    const uint8_t* in = Rows.Data() + size_t(row) * H.Stride;
    uint32_t* out = Sink.Row(row);
    for (int32_t x = 0; x < H.Width; ++x) {
      const size_t bit = size_t(x) * bits;
      const uint32_t index = (in[bit / 8] >> (8 - bits - bit % 8)) & mask;
      if (index >= Palette.size()) BadIndex(File, index, Palette.size());
      out[x] = Palette[index];
    }
  }
}

void DecodeDirectRows(const TByteView& File, const THeader& H, const TByteView& Rows,
                      const TPixelSink& Sink) {
  if (H.BitCount == 24) {
    for (int32_t row = 0; row < H.Height; ++row) {
      const uint8_t* in = Rows.Data() + size_t(row) * H.Stride;
      uint32_t* out = Sink.Row(row);
      for (int32_t x = 0; x < H.Width; ++x, in += 3)
        out[x] = 0xFF000000u | uint32_t(in[2]) << 16 | uint32_t(in[1]) << 8 | in[0];
    }
    return;
  }
  uint32_t masks[4];
  EffectiveMasks(H, masks);
  CheckMasks(File, masks, H.BitCount);
  if (StoredAsHeld(H)) {
    for (int32_t row = 0; row < H.Height; ++row)
      std::memcpy(Sink.Row(row), Rows.Data() + size_t(row) * H.Stride, size_t(H.Width) * 4);
    return;
  }
  // An explicit alpha mask gives the alpha at any bit count.
  const TChannel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
  const bool hasAlpha = masks[3] != 0;
  for (int32_t row = 0; row < H.Height; ++row) {
    const uint8_t* in = Rows.Data() + size_t(row) * H.Stride;
    uint32_t* out = Sink.Row(row);
    for (int32_t x = 0; x < H.Width; ++x) {
      const uint32_t p = H.BitCount == 16 ? GetLE16(in + 2 * size_t(x)) : GetLE32(in + 4 * size_t(x));
      const uint32_t a = hasAlpha ? alpha.Extract(p) : 255;
      out[x] = a << 24 | red.Extract(p) << 16 | green.Extract(p) << 8 | blue.Extract(p);
    }
  }
}

// Runs that go past the end of a row are cut at the row's end; the codes
// after them go on from where the run would have ended.
void DecodeRle(const TByteView& File, const THeader& H, const std::vector<uint32_t>& Palette,
               const TPixelSink& Sink) {
  const bool rle4 = H.Compression == kRle4;
  const TByteView codes = File.Sub(H.PixelStart, File.Size() - H.PixelStart);
  auto color = [&](uint32_t Index) {
    if (Index >= Palette.size()) BadIndex(File, Index, Palette.size());
    return Palette[Index];
  };
  int64_t x = 0, y = 0;
  size_t at = 0;
  while (true) {
    if (!codes.Has(at, 2)) {
      if (y >= H.Height) return;
      File.Fail("the compressed pixel data ends before the picture is complete");
    }
    const uint32_t count = codes.U8(at), value = codes.U8(at + 1);
    at += 2;
    if (count > 0) {
      if (y >= H.Height) File.Fail("a run goes past the last row");
      const uint32_t first = color(rle4 ? value >> 4 : value);
      const uint32_t second = rle4 ? color(value & 15) : first;
      uint32_t* out = Sink.Row(int32_t(y));
      const int64_t end = std::min<int64_t>(x + count, H.Width);
      for (int64_t i = x; i < end; ++i) out[i] = ((i - x) & 1) ? second : first;
      x += count;
    } else if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      return;
    } else if (value == 2) {
      if (!codes.Has(at, 2)) File.Fail("the compressed pixel data is truncated");
      x += codes.U8(at);
      y += codes.U8(at + 1);
      at += 2;
      if (x > H.Width || y > H.Height) File.Fail("a skip goes past the picture");
    } else {
      const size_t bytes = rle4 ? (value + 1) / 2 : value;
      if (!codes.Has(at, bytes)) File.Fail("the compressed pixel data is truncated");
      if (y >= H.Height) File.Fail("a run goes past the last row");
      const uint8_t* in = codes.Data() + at;
      uint32_t* out = Sink.Row(int32_t(y));
      const int64_t shown = std::clamp<int64_t>(H.Width - x, 0, value);
      for (int64_t i = 0; i < shown; ++i) {
        const uint8_t b = in[rle4 ? i / 2 : i];
        out[x + i] = color(rle4 ? ((i & 1) ? b & 15 : b >> 4) : b);
      }
      x += value;
      at += (bytes + 1) & ~size_t(1);
    }
  }
}

TPixelFormat FormatOf(const THeader& H) {
  switch (H.BitCount) {
    case 1: return pf1bit;
    case 2:
    case 4: return pf4bit;
    case 8: return pf8bit;
    // A 16-bit picture with an alpha mask needs the 32-bit format to keep it.
    case 16: return H.HasMasks && H.Masks[3] != 0 ? pf32bit : pf16bit;
    case 24: return pf24bit;
    default: return pf32bit;
  }
}

TDecodedBmp Allocate(const TByteView& File, const THeader& H) {
  TDecodedBmp result;
  result.Width = H.Width;
  result.Height = H.Height;
  result.Format = FormatOf(H);
  try {
    result.Pixels = AllocateBlock<uint32_t>(size_t(H.PixelCount()));
  } catch (const std::bad_alloc&) {
    File.Fail("not enough memory for " + H.SizeText() + " pixels");
  }
  return result;
}

}  // namespace

TDecodedBmp DecodeBmp(const uint8_t* Data, size_t Size) {
  const TByteView file(Data, Size, kKind);
  const THeader h = ReadHeader(file, Size);
  TDecodedBmp result = Allocate(file, h);
  const TPixelSink sink(h, result.Pixels.get());
  std::vector<uint32_t> palette;
  if (h.BitCount <= 8) palette = ReadPalette(file, h);
  if (h.Rle()) {
    // Pixels the codes skip stay black.
    std::fill_n(result.Pixels.get(), size_t(h.PixelCount()), 0xFF000000u);
    DecodeRle(file, h, palette, sink);
  } else {
    const TByteView rows = file.Sub(h.PixelStart, size_t(UncompressedBytes(h)));
    if (h.BitCount <= 8)
      DecodeIndexedRows(file, h, rows, palette, sink);
    else
      DecodeDirectRows(file, h, rows, sink);
  }
  if (h.BitCount <= 8) {
    if (h.BitCount == 2) palette.resize(std::min<size_t>(palette.size(), 4));
    result.Palette = std::move(palette);
  }
  return result;
}

TDecodedBmp ReadBmp(TStream& Stream) {
  const int64_t start = Stream.Position();
  const int64_t end = Stream.Size();
  const uint64_t size = uint64_t(end > start ? end - start : 0);
  uint8_t head[kLongestHead];
  const size_t headSize = size_t(std::min<uint64_t>(size, sizeof head));
  Stream.ReadBuffer(head, int64_t(headSize));
  // Rows stored as the pixels are held go from the file into their place in
  // one copy; every other layout is decoded from the whole file in memory.
  // A head that does not parse on its own is read whole, for the reason.
  bool direct = false;
  THeader h;
  try {
    h = ReadHeader(TByteView(head, headSize, kKind), size);
    direct = StoredAsHeld(h);
  } catch (const EInvalidGraphic&) {
  }
  if (!direct) {
    Stream.SetPosition(start);
    const TByteBuffer bytes = ReadRemainingBytes(Stream);
    return DecodeBmp(bytes.Data(), bytes.Size);
  }
  const TByteView file(head, headSize, kKind);
  TDecodedBmp result = Allocate(file, h);
  const TPixelSink sink(h, result.Pixels.get());
  const size_t rowBytes = size_t(h.Width) * 4;
  Stream.SetPosition(start + int64_t(h.PixelStart));
  if (h.TopDown) {
    Stream.ReadBuffer(result.Pixels.get(), int64_t(h.PixelCount() * 4));
  } else {
    for (int32_t row = 0; row < h.Height; ++row) Stream.ReadBuffer(sink.Row(row), int64_t(rowBytes));
  }
  return result;
}
