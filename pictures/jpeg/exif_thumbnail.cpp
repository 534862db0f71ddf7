/*
 * Finds a JPEG thumbnail in a file's Exif APP1 segment. FindExifThumbnail walks the marker
 * segments up to the first scan. On the Exif signature it hands the TIFF bytes that follow to
 * ThumbnailOf, which goes from the header to the first directory, skips past it to the second, and
 * reads the offset, length and compression there. TTiffView bounds every read to the block, and
 * any read that fails ends the search with an empty span.
 */
#include "pictures/jpeg/exif_thumbnail.h"

#include <algorithm>
#include <optional>

namespace {

// The TIFF structure inside an Exif block, in either byte order.
class TTiffView {
public:
  TTiffView(const uint8_t* Data, size_t Size, bool BigEndian)
      : data_(Data), size_(Size), bigEndian_(BigEndian) {}

  // Written as a subtraction so that At + Count cannot overflow.
  bool Has(size_t At, size_t Count) const { return At <= size_ && Count <= size_ - At; }

  std::optional<uint32_t> U16(size_t At) const {
    if (!Has(At, 2)) return std::nullopt;
    const uint8_t* p = data_ + At;
    return bigEndian_ ? uint32_t(p[0]) << 8 | p[1] : uint32_t(p[1]) << 8 | p[0];
  }

  std::optional<uint32_t> U32(size_t At) const {
    // For little-endian data the high half lies at At + 2.
    const auto high = U16(bigEndian_ ? At : At + 2), low = U16(bigEndian_ ? At + 2 : At);
    if (!high || !low) return std::nullopt;
    return *high << 16 | *low;
  }

  const uint8_t* Data() const { return data_; }

private:
  const uint8_t* data_;
  size_t size_;
  bool bigEndian_;
};

constexpr uint32_t kTagCompression = 0x0103;
constexpr uint32_t kTagThumbnailOffset = 0x0201;
constexpr uint32_t kTagThumbnailLength = 0x0202;
constexpr uint32_t kJpegCompression = 6;
constexpr uint32_t kTypeShort = 3;
constexpr uint32_t kTypeLong = 4;

// A count-1 SHORT or LONG entry's value.
std::optional<uint32_t> EntryValue(const TTiffView& Tiff, size_t Entry) {
  // The value sits in the entry's last four bytes, at Entry + 8; a SHORT uses the first two of
  // them.
  const auto type = Tiff.U16(Entry + 2), count = Tiff.U32(Entry + 4);
  if (!type || !count || *count != 1) return std::nullopt;
  if (*type == kTypeShort) return Tiff.U16(Entry + 8);
  if (*type == kTypeLong) return Tiff.U32(Entry + 8);
  return std::nullopt;
}

std::span<const uint8_t> ThumbnailOf(const TTiffView& Tiff) {
  // The header's magic 42 and first directory; the thumbnail's directory is
  // the one after it.
  const auto magic = Tiff.U16(2), first = Tiff.U32(4);
  if (!magic || *magic != 42 || !first) return {};
  const auto firstCount = Tiff.U16(*first);
  if (!firstCount) return {};
  // A directory is a two-byte count, 12 bytes per entry, then the offset of the next directory; 0
  // means there is none.
  const auto second = Tiff.U32(size_t(*first) + 2 + 12 * size_t(*firstCount));
  if (!second || *second == 0) return {};
  const auto count = Tiff.U16(*second);
  if (!count) return {};
  std::optional<uint32_t> offset, length, compression;
  for (size_t i = 0; i < *count; ++i) {
    const size_t entry = size_t(*second) + 2 + 12 * i;
    const auto tag = Tiff.U16(entry);
    if (!tag) return {};
    if (*tag == kTagThumbnailOffset) offset = EntryValue(Tiff, entry);
    if (*tag == kTagThumbnailLength) length = EntryValue(Tiff, entry);
    if (*tag == kTagCompression) compression = EntryValue(Tiff, entry);
  }
  // Compression is optional, but when present it must be 6. A length of at least 4 makes the
  // two-byte start test below readable.
  if (!offset || !length || *length < 4 || (compression && *compression != kJpegCompression)) return {};
  // Offsets count from the start of the TIFF header, where the view begins.
  if (!Tiff.Has(*offset, *length)) return {};
  const uint8_t* thumbnail = Tiff.Data() + *offset;
  // The thumbnail must start with the JPEG start-of-image marker.
  if (thumbnail[0] != 0xFF || thumbnail[1] != 0xD8) return {};
  return {thumbnail, *length};
}

}  // namespace

std::span<const uint8_t> FindExifThumbnail(const uint8_t* Data, size_t Size) {
  if (Data == nullptr || Size < 4 || Data[0] != 0xFF || Data[1] != 0xD8) return {};
  size_t at = 2;
  while (at + 4 <= Size) {
    // Segments must follow each other exactly; any other byte ends the search.
    if (Data[at] != 0xFF) return {};
    const uint8_t marker = Data[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return {};  // the picture's data begins or ends
    const size_t length = size_t(Data[at + 2]) << 8 | Data[at + 3];
    // The length counts its own two bytes but not the marker's, and it must fit in the file.
    if (length < 2 || length > Size - at - 2) return {};
    const uint8_t* body = Data + at + 4;
    const size_t bodySize = length - 2;
    static constexpr uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    // At least 14 bytes: the six-byte signature plus the eight-byte TIFF header that ThumbnailOf
    // reads.
    if (marker == 0xE1 && bodySize >= 14 && std::equal(kExif, kExif + 6, body)) {
      const uint8_t* tiff = body + 6;
      const bool little = tiff[0] == 'I' && tiff[1] == 'I', big = tiff[0] == 'M' && tiff[1] == 'M';
      if (little || big) return ThumbnailOf(TTiffView(tiff, bodySize - 6, big));
    }
    at += 2 + length;
  }
  return {};
}
