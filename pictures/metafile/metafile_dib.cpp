#include "pictures/bmp/bmp_codec.h"
#include "pictures/codec/codec_image.h"
#include "pictures/jpeg/jpeg_image.h"
#include "pictures/metafile/metafile_format.h"
#include "raster/bitmap/bitmap32.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kJpeg = 4, kPng = 5;

void CheckSize(const TByteView& Info, int64_t Width, int64_t Height) {
  if (uint64_t(std::abs(Width)) * uint64_t(std::abs(Height)) > kMaxEmbeddedPixels)
    Info.Fail("an embedded bitmap of " + std::to_string(Width) + " x " + std::to_string(std::abs(Height)) +
              " pixels is larger than a metafile needs");
}

uint32_t Compression(const TByteView& Info) { return Info.U32(0) != 12 && Info.Size() >= 20 ? Info.U32(16) : 0; }

uint32_t BitCount(const TByteView& Info) { return Info.U32(0) == 12 ? Info.U16(10) : Info.U16(14); }

// The colour table's entries: as many as the header uses, of 2^bits.
size_t TableEntries(const TByteView& Info) {
  const uint32_t bits = BitCount(Info);
  if (bits < 1 || bits > 8) return 0;
  const uint32_t used = Info.U32(0) != 12 && Info.Size() >= 36 ? Info.U32(32) : 0;
  return used != 0 && used < (1u << bits) ? used : size_t(1) << bits;
}

// A picture file carried whole as a bitmap's pixels (a printer's JPEG or
// PNG), decoded by the program's reader of its kind; the header's width
// and height only describe it.
std::shared_ptr<const TGdiBitmap> DecodeEmbeddedPicture(const TByteView& Info, const TByteView& Bits) {
  const bool jpeg = Compression(Info) == kJpeg;
  const uint32_t sizeImage = Info.Size() >= 24 ? Info.U32(20) : 0;
  const TByteView data = Bits.Sub(0, sizeImage != 0 && sizeImage < Bits.Size() ? sizeImage : Bits.Size());
  // A PNG file gives its size in its header chunk, before anything is
  // decoded.
  if (!jpeg && data.Has(16, 8) && std::memcmp(data.Data() + 12, "IHDR", 4) == 0) {
    const auto big = [&](size_t At) {
      return uint32_t(data.U8(At)) << 24 | uint32_t(data.U8(At + 1)) << 16 | uint32_t(data.U8(At + 2)) << 8 |
             data.U8(At + 3);
    };
    CheckSize(Info, big(16), big(20));
  }
  TBitmap32 pixels;
  try {
    std::unique_ptr<TGraphic> picture;
    if (jpeg) picture = std::make_unique<TJPEGImage>();
    else picture = std::make_unique<TPNGImage>();
    TMemoryStream stream;
    stream.WriteBuffer(data.Data(), int64_t(data.Size()));
    stream.SetPosition(0);
    picture->LoadFromStream(stream);
    CheckSize(Info, picture->Width(), picture->Height());
    if (picture->Empty()) Info.Fail(std::string("an embedded ") + (jpeg ? "JPEG" : "PNG") + " picture is empty");
    pixels.Assign(picture.get());
  } catch (const Exception& e) {
    Info.Fail(std::string("an embedded ") + (jpeg ? "JPEG" : "PNG") + " picture cannot be read: " + e.Message());
  }
  auto bitmap = std::make_shared<TGdiBitmap>();
  bitmap->Width = pixels.Width();
  bitmap->Height = pixels.Height();
  bitmap->Pixels.assign(pixels.PixelData(), pixels.PixelData() + size_t(bitmap->Width) * size_t(bitmap->Height));
  // The picture is upright whatever the header's height says; a source
  // rectangle counts its rows as that height does.
  bitmap->BottomUp = Info.U32(0) == 12 || Info.I32(8) > 0;
  return bitmap;
}

// The header with a colour table of palette indices made into one of
// colours whose blue and green bytes hold each index, so that the decoded
// pixels carry the indices.
std::vector<uint8_t> IndexTable(const TByteView& Header, const TByteView& Indices, size_t Entries) {
  const size_t entrySize = Header.Size() == 12 ? 3 : 4;
  std::vector<uint8_t> out(Header.Data(), Header.Data() + Header.Size());
  for (size_t i = 0; i < Entries; ++i) {
    const uint16_t index = Indices.Has(2 * i, 2) ? Indices.U16(2 * i) : 0;
    out.push_back(uint8_t(index));
    out.push_back(uint8_t(index >> 8));
    out.resize(out.size() + entrySize - 2, 0);
  }
  return out;
}

}  // namespace

std::shared_ptr<const TGdiBitmap> DecodeDib(const TByteView& Info, const TByteView& Bits, bool PaletteIndices) {
  if (Info.Size() < 12) Info.Fail("an embedded bitmap has a header of " + std::to_string(Info.Size()) + " bytes");
  const bool core = Info.U32(0) == 12;
  const int64_t width = core ? Info.U16(4) : Info.I32(4), height = core ? Info.U16(6) : Info.I32(8);
  CheckSize(Info, width, height);
  if (const uint32_t compression = Compression(Info); compression == kJpeg || compression == kPng)
    return DecodeEmbeddedPicture(Info, Bits);
  std::vector<uint8_t> indexInfo;
  const size_t headerSize = core ? 12 : std::min<size_t>(Info.U32(0), Info.Size());
  const bool indexed = PaletteIndices && TableEntries(Info) != 0;
  if (indexed) {
    const TByteView table = Info.Sub(headerSize, Info.Size() - headerSize);
    indexInfo = IndexTable(Info.Sub(0, headerSize), table, std::min(TableEntries(Info), table.Size() / 2));
  }
  const TByteView info = indexed ? TByteView(indexInfo.data(), indexInfo.size(), "Metafile") : Info;
  // The bitmap decoder reads files; a file header in front of the record's
  // header, colour table and pixels makes one.
  const size_t size = kFileHeaderSize + info.Size() + Bits.Size();
  std::vector<uint8_t> file(size);
  file[0] = 'B';
  file[1] = 'M';
  const auto put32 = [&](size_t At, uint64_t V) {
    for (int i = 0; i < 4; ++i) file[At + i] = uint8_t(V >> (8 * i));
  };
  put32(2, std::min<uint64_t>(size, UINT32_MAX));
  put32(10, kFileHeaderSize + info.Size());
  std::memcpy(file.data() + kFileHeaderSize, info.Data(), info.Size());
  if (Bits.Size() != 0) std::memcpy(file.data() + kFileHeaderSize + info.Size(), Bits.Data(), Bits.Size());
  TDecodedBmp decoded;
  try {
    decoded = DecodeBmp(file.data(), file.size());
  } catch (const EInvalidGraphic& e) {
    Info.Fail("an embedded bitmap cannot be read: " + e.Message());
  }
  auto bitmap = std::make_shared<TGdiBitmap>();
  bitmap->Width = decoded.Width;
  bitmap->Height = decoded.Height;
  bitmap->Pixels.assign(decoded.Pixels.get(), decoded.Pixels.get() + size_t(decoded.Width) * size_t(decoded.Height));
  if (decoded.Palette.size() == 2) {
    bitmap->Mono = true;
    bitmap->MonoZero = decoded.Palette[0];
  }
  bitmap->PaletteIndices = indexed;
  bitmap->BottomUp = core || Info.I32(8) > 0;
  return bitmap;
}

size_t PackedDibHeaderSize(const TByteView& Dib, bool PaletteIndices) {
  if (Dib.Size() < 12) Dib.Fail("an embedded bitmap has a header of " + std::to_string(Dib.Size()) + " bytes");
  const uint32_t headerSize = Dib.U32(0);
  if (headerSize != 12 && (headerSize < 16 || headerSize > Dib.Size()))
    Dib.Fail("an embedded bitmap claims a header of " + std::to_string(headerSize) + " bytes");
  // Palette indices take two bytes an entry whatever the header's kind.
  const size_t entries = TableEntries(Dib);
  if (headerSize == 12) return std::min<size_t>(12 + entries * (PaletteIndices ? 2 : 3), Dib.Size());
  const uint16_t bits = Dib.U16(14);
  const uint32_t compression = Compression(Dib);
  const uint32_t used = Dib.Size() >= 36 ? Dib.U32(32) : 0;
  size_t table = entries * (PaletteIndices ? 2 : 4);
  // Past 8 bits a table is optional, for the colours the bitmap uses most;
  // the compressed pictures have none.
  if (bits > 8 && used != 0 && used <= 256) table = size_t(used) * (PaletteIndices ? 2 : 4);
  // The three masks of BI_BITFIELDS (four with BI_ALPHABITFIELDS) follow a
  // 40-byte header; longer headers hold them.
  if (headerSize == 40 && (compression == 3 || compression == 6)) table += compression == 3 ? 12 : 16;
  return std::min<size_t>(headerSize + table, Dib.Size());
}
