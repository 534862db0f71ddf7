#include "pictures/picture_content.h"

#include "pictures/graphic_errors.h"
#include "pictures/picture.h"
#include "base/streams.h"

#include <cstring>
#include <memory>

namespace {

// Enough for the furthest signature: the " EMF" word at offset 40 of an
// enhanced metafile's header.
constexpr size_t kSignatureBytes = 44;

bool StartsWith(const uint8_t* Data, size_t Size, const char* Bytes, size_t Count,
                size_t Offset = 0) {
  return Size >= Offset + Count && std::memcmp(Data + Offset, Bytes, Count) == 0;
}

uint16_t U16(const uint8_t* P) { return uint16_t(P[0] | P[1] << 8); }
uint32_t U32(const uint8_t* P) {
  return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

// A Windows metafile without a placeable header starts with its own header:
// the type (1 in memory, 2 on disk), its size of 9 words, and the version.
bool IsPlainWmf(const uint8_t* Data, size_t Size) {
  if (Size < 18) return false;
  const uint16_t type = U16(Data), words = U16(Data + 2), version = U16(Data + 4);
  return (type == 1 || type == 2) && words == 9 && (version == 0x0100 || version == 0x0300);
}

// An icon or cursor directory: reserved 0, type 1 (icon) or 2 (cursor), at
// least one entry.
const char* IconKind(const uint8_t* Data, size_t Size) {
  if (Size < 6 || U16(Data) != 0 || U16(Data + 4) == 0) return nullptr;
  switch (U16(Data + 2)) {
    case 1: return "ico";
    case 2: return "cur";
    default: return nullptr;
  }
}

}  // namespace

std::string PictureExtensionOf(const uint8_t* Data, size_t Size) {
  if (StartsWith(Data, Size, "BM", 2)) return "bmp";
  if (StartsWith(Data, Size, "\xFF\xD8\xFF", 3)) return "jpg";
  if (StartsWith(Data, Size, "\x89PNG\r\n\x1A\n", 8)) return "png";
  if (StartsWith(Data, Size, "GIF87a", 6) || StartsWith(Data, Size, "GIF89a", 6)) return "gif";
  if (StartsWith(Data, Size, "RIFF", 4) && StartsWith(Data, Size, "WEBP", 4, 8)) return "webp";
  if (StartsWith(Data, Size, "II*\0", 4) || StartsWith(Data, Size, "MM\0*", 4)) return "tif";
  if (StartsWith(Data, Size, "\xD7\xCD\xC6\x9A", 4)) return "wmf";
  if (Size >= kSignatureBytes && U32(Data) == 1 && StartsWith(Data, Size, " EMF", 4, 40))
    return "emf";
  if (IsPlainWmf(Data, Size)) return "wmf";
  if (const char* icon = IconKind(Data, Size)) return icon;
  return {};
}

void LoadPictureFromStream(TPicture& Picture, TStream& Stream) {
  const int64_t start = Stream.Position();
  uint8_t head[kSignatureBytes];
  const auto count = size_t(Stream.Read(head, sizeof head));
  Stream.SetPosition(start);
  if (count == 0) {
    Picture.SetGraphic(nullptr);
    return;
  }
  const std::string extension = PictureExtensionOf(head, count);
  const TFileFormat* format = extension.empty() ? nullptr : TPicture::FindFileFormat(extension);
  if (format == nullptr)
    throw EInvalidGraphic(
        "The data is not a picture in any format the program reads (BMP, JPEG, PNG, GIF, WebP, "
        "TIFF, icon or metafile)");
  std::unique_ptr<TGraphic> graphic = format->Create();
  graphic->LoadFromStream(Stream);
  Picture.SetGraphic(std::move(graphic));
}
