/*
 * Holds the one table of picture formats and the lookups over it: by lowercased extension, by
 * content signature, and the blend of the two that the file loader uses. Each signature test looks
 * at a short head of at most kPictureHeadBytes and first checks that the head is long enough, so a
 * short or empty head matches nothing. Content lookup returns the first format whose test passes,
 * so the table's order decides between tests that could both pass.
 */
#include "pictures/picture_formats.h"

#include "base/file_names.h"
#include "base/little_endian.h"
#include "pictures/bitmap.h"
#include "pictures/codec/codec_image.h"
#include "pictures/icon/icon.h"
#include "pictures/jpeg/jpeg_image.h"
#include "pictures/metafile/metafile.h"

#include <algorithm>
#include <cstring>

namespace {

// One instantiation per graphic class fills the table's reader and writer pointers.
template <class G>
std::unique_ptr<TGraphic> New() {
  return std::make_unique<G>();
}

// Fails when the head is too short to hold Count bytes at Offset, so memcmp never reads past Size;
// for example, Size 10 with Offset 8 and Count 4 needs 12 and fails.
bool StartsWith(const uint8_t* Head, size_t Size, const char* Bytes, size_t Count,
                size_t Offset = 0) {
  return Size >= Offset + Count && std::memcmp(Head + Offset, Bytes, Count) == 0;
}

bool IsBmp(const uint8_t* Head, size_t Size) { return StartsWith(Head, Size, "BM", 2); }

bool IsJpeg(const uint8_t* Head, size_t Size) { return StartsWith(Head, Size, "\xFF\xD8\xFF", 3); }

bool IsPng(const uint8_t* Head, size_t Size) {
  return StartsWith(Head, Size, "\x89PNG\r\n\x1A\n", 8);
}

bool IsGif(const uint8_t* Head, size_t Size) {
  return StartsWith(Head, Size, "GIF87a", 6) || StartsWith(Head, Size, "GIF89a", 6);
}

bool IsWebP(const uint8_t* Head, size_t Size) {
  // Both the tag at offset 0 and the form type at offset 8 must match.
  return StartsWith(Head, Size, "RIFF", 4) && StartsWith(Head, Size, "WEBP", 4, 8);
}

bool IsTiff(const uint8_t* Head, size_t Size) {
  return StartsWith(Head, Size, "II*\0", 4) || StartsWith(Head, Size, "MM\0*", 4);
}

// The header record (type 1) whose " EMF" signature sits at offset 40.
bool IsEmf(const uint8_t* Head, size_t Size) {
  return Size >= 44 && GetLE32(Head) == 1 && StartsWith(Head, Size, " EMF", 4, 40);
}

// A placeable header's key, or a plain metafile's own header: the type (1 in
// memory, 2 on disk), its size of 9 words, and the version.
bool IsWmf(const uint8_t* Head, size_t Size) {
  if (StartsWith(Head, Size, "\xD7\xCD\xC6\x9A", 4)) return true;
  if (Size < 18) return false;
  const uint16_t type = GetLE16(Head), words = GetLE16(Head + 2), version = GetLE16(Head + 4);
  // For example, the bytes 01 00 09 00 00 03 read as type 1, 9 words and version 0x0300, and pass.
  return (type == 1 || type == 2) && words == 9 && (version == 0x0100 || version == 0x0300);
}

// An icon directory: reserved 0, the type, at least one entry.
bool IsIconDirectory(const uint8_t* Head, size_t Size, uint16_t Type) {
  return Size >= 6 && GetLE16(Head) == 0 && GetLE16(Head + 2) == Type && GetLE16(Head + 4) != 0;
}
bool IsIcon(const uint8_t* Head, size_t Size) { return IsIconDirectory(Head, Size, 1); }
bool IsCursor(const uint8_t* Head, size_t Size) { return IsIconDirectory(Head, Size, 2); }

}  // namespace

// Content is tested in this order. Targa files, which Qt's image plugins
// also read, have no entry: the open dialog offers them, and reading one
// fails as for any extension without a format.
std::span<const TPictureFormat> PictureFormats() {
  // A function-local static is built on its first call, so the table is ready for any lookup
  // whatever the order of static initialisation.
  static const TPictureFormat formats[] = {
      {{"bmp"}, "BMP", "Bitmaps", IsBmp, New<TBitmap>, New<TBitmap>, /*ClaimsAnyName=*/true},
      {{"jpg", "jpeg"}, "JPEG", "JPEG-Grafikdatei", IsJpeg, New<TJPEGImage>, nullptr},
      {{"png"}, "PNG", "PNG pictures", IsPng, New<TPNGImage>, New<TPNGImage>},
      {{"gif"}, "GIF", "GIF pictures", IsGif, New<TGIFImage>, nullptr},
      {{"webp"}, "WebP", "WebP pictures", IsWebP, New<TWebPImage>, nullptr},
      {{"tif", "tiff"}, "TIFF", "TIFF pictures", IsTiff, New<TTIFFImage>, nullptr},
      {{"ico"}, "icon", "Icons", IsIcon, New<TIcon>, nullptr},
      {{"cur"}, "icon", "Cursors", IsCursor, New<TIcon>, nullptr},
      {{"emf"}, "metafile", "Enhanced Metafiles", IsEmf, New<TMetafile>, nullptr},
      {{"wmf"}, "metafile", "Metafiles", IsWmf, New<TMetafile>, nullptr},
  };
  return formats;
}

std::string PictureKinds() {
  std::vector<std::string> kinds;
  for (const TPictureFormat& format : PictureFormats())
    if (std::find(kinds.begin(), kinds.end(), format.Kind) == kinds.end()) kinds.push_back(format.Kind);
  std::string list;
  for (size_t i = 0; i < kinds.size(); ++i)
    list += (i == 0 ? "" : i + 1 == kinds.size() ? " or " : ", ") + kinds[i];
  return list;
}

const TPictureFormat* FindPictureFormat(const std::string& Extension) {
  const std::string key = LowerCase(Extension);
  for (const TPictureFormat& format : PictureFormats())
    if (std::find(format.Extensions.begin(), format.Extensions.end(), key) != format.Extensions.end())
      return &format;
  return nullptr;
}

const TPictureFormat* PictureFormatOfContent(const uint8_t* Head, size_t Size) {
  for (const TPictureFormat& format : PictureFormats())
    if (format.HasSignature(Head, Size)) return &format;
  return nullptr;
}

const TPictureFormat* ChoosePictureFormat(const std::string& Extension, const uint8_t* Head,
                                          size_t Size) {
  const TPictureFormat* named = FindPictureFormat(Extension);
  if (named == nullptr) return nullptr;
  const TPictureFormat* content = PictureFormatOfContent(Head, Size);
  // With the extension "jpg" and a head starting "BM", the BMP entry claims any name and is
  // chosen. With "jpg" and PNG data, the JPEG entry stays, because PNG does not claim.
  return content != nullptr && content->ClaimsAnyName ? content : named;
}
