// PNG reader: any bytes must load or raise a platform exception, and what
// loads must write and read back as the same pixels. Inputs of even length
// get their chunks' CRCs made right first, so that mutations reach the
// image data instead of stopping at the first CRC check.
#include "base/exceptions.h"
#include "pictures/png/png_image.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

uint32_t BigEndian32(const uint8_t* P) {
  return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | P[3];
}

void RepairCrcs(std::vector<uint8_t>& Png) {
  for (size_t at = 8; at + 12 <= Png.size();) {
    const size_t length = BigEndian32(&Png[at]);
    if (length > Png.size() - at - 12) break;
    const uint32_t crc = uint32_t(crc32(0, &Png[at + 4], uInt(length + 4)));
    for (int i = 0; i < 4; ++i) Png[at + 8 + length + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
    at += length + 12;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::vector<uint8_t> bytes(Data, Data + Size);
  if (Size % 2 == 0) RepairCrcs(bytes);
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  stream.SetPosition(0);
  TPNGImage image;
  try {
    image.LoadFromStream(stream);
  } catch (const Exception&) {
    return 0;
  }
  if (image.Empty()) return 0;
  TMemoryStream written;
  image.SetThreads(1);
  image.SaveToStream(written);
  written.SetPosition(0);
  TPNGImage back;
  back.LoadFromStream(written);
  const size_t pixels = size_t(image.Width()) * size_t(image.Height());
  if (back.Width() != image.Width() || back.Height() != image.Height() ||
      std::memcmp(back.Pixels(), image.Pixels(), pixels * 4) != 0)
    std::abort();
  return 0;
}
