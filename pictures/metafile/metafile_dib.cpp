#include "pictures/bmp/bmp_codec.h"
#include "pictures/metafile/metafile_format.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kFileHeaderSize = 14;
// Pictures inside a metafile are drawn into it at its size; no real one
// is larger than this.
constexpr uint64_t kMaxEmbeddedPixels = uint64_t(1) << 24;

}  // namespace

std::shared_ptr<const TGdiBitmap> DecodeDib(const TByteView& Info, const TByteView& Bits) {
  if (Info.Size() < 12) Info.Fail("an embedded bitmap has a header of " + std::to_string(Info.Size()) + " bytes");
  const bool core = Info.U32(0) == 12;
  const int64_t width = core ? Info.U16(4) : Info.I32(4), height = core ? Info.U16(6) : Info.I32(8);
  if (uint64_t(std::abs(width)) * uint64_t(std::abs(height)) > kMaxEmbeddedPixels)
    Info.Fail("an embedded bitmap of " + std::to_string(width) + " x " + std::to_string(std::abs(height)) +
              " pixels is larger than a metafile needs");
  // The bitmap decoder reads files; a file header in front of the record's
  // header, colour table and pixels makes one.
  const size_t size = kFileHeaderSize + Info.Size() + Bits.Size();
  std::vector<uint8_t> file(size);
  file[0] = 'B';
  file[1] = 'M';
  const auto put32 = [&](size_t At, uint64_t V) {
    for (int i = 0; i < 4; ++i) file[At + i] = uint8_t(V >> (8 * i));
  };
  put32(2, std::min<uint64_t>(size, UINT32_MAX));
  put32(10, kFileHeaderSize + Info.Size());
  std::memcpy(file.data() + kFileHeaderSize, Info.Data(), Info.Size());
  if (Bits.Size() != 0) std::memcpy(file.data() + kFileHeaderSize + Info.Size(), Bits.Data(), Bits.Size());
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
  bitmap->BottomUp = Info.U32(0) == 12 || Info.I32(8) > 0;
  return bitmap;
}

size_t PackedDibHeaderSize(const TByteView& Dib) {
  if (Dib.Size() < 12) Dib.Fail("an embedded bitmap has a header of " + std::to_string(Dib.Size()) + " bytes");
  const uint32_t headerSize = Dib.U32(0);
  if (headerSize != 12 && (headerSize < 16 || headerSize > Dib.Size()))
    Dib.Fail("an embedded bitmap claims a header of " + std::to_string(headerSize) + " bytes");
  if (headerSize == 12) {
    const uint16_t bits = Dib.U16(10);
    return 12 + (bits <= 8 ? (size_t(1) << bits) * 3 : 0);
  }
  const uint16_t bits = Dib.U16(14);
  const uint32_t compression = Dib.Size() >= 20 ? Dib.U32(16) : 0;
  const uint32_t used = Dib.Size() >= 36 ? Dib.U32(32) : 0;
  size_t table = 0;
  if (bits <= 8) table = size_t(used != 0 && used < (1u << bits) ? used : 1u << bits) * 4;
  else if (used != 0 && used <= 256) table = size_t(used) * 4;
  // The three masks of BI_BITFIELDS (four with BI_ALPHABITFIELDS) follow a
  // 40-byte header; longer headers hold them.
  if (headerSize == 40 && (compression == 3 || compression == 6)) table += compression == 3 ? 12 : 16;
  return std::min<size_t>(headerSize + table, Dib.Size());
}
