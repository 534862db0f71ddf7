// The streamed form "Data" of a TBitmap32: its size as two signed 32-bit
// little-endian values, then its pixels in storage order.

#include "base/exceptions.h"
#include "base/little_endian.h"
#include "base/streams.h"
#include "raster/bitmap/bitmap32.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

namespace {

size_t PixelBytes(int32_t Width, int32_t Height) {
  return size_t(Width) * size_t(Height) * sizeof(TColor32);
}

}  // namespace

void TBitmap32::DefineProperties(TFiler* Filer) {
  bool store;
  if (TPersistent* ancestor = Filer->Ancestor()) {
    auto* bitmap = dynamic_cast<TBitmap32*>(ancestor);
    store = bitmap == nullptr || !SameContent(bitmap);
  } else {
    store = !IsEmpty();
  }
  Filer->DefineBinaryProperty(
      "Data", [this](TStream& Stream) { ReadPixelData(Stream); },
      [this](TStream& Stream) { WritePixelData(Stream); }, store);
}

void TBitmap32::WritePixelData(TStream& Stream) {
  uint8_t size[8];
  PutLE32(size, uint32_t(Width()));
  PutLE32(size + 4, uint32_t(Height()));
  Stream.WriteBuffer(size, sizeof size);
  if (!IsEmpty()) Stream.WriteBuffer(PixelData(), int64_t(PixelBytes(Width(), Height())));
}

void TBitmap32::ReadPixelData(TStream& Stream) {
  try {
    uint8_t size[8];
    Stream.ReadBuffer(size, sizeof size);
    const int32_t width = std::max(int32_t(GetLE32(size)), 0);
    const int32_t height = std::max(int32_t(GetLE32(size + 4)), 0);
    // A block claiming more pixels than the stream holds fails before any
    // storage is made for them, with the error the short read would give.
    const int64_t left = Stream.Size() - Stream.Position();
    if (uint64_t(width) * uint64_t(height) * sizeof(TColor32) > uint64_t(std::max<int64_t>(left, 0)))
      throw EReadError("Stream read error");
    SetDimensions(width, height);
    if (!IsEmpty()) Stream.ReadBuffer(PixelData(), int64_t(PixelBytes(Width(), Height())));
  } catch (...) {
    NotifyChanged();
    throw;
  }
  NotifyChanged();
}

// Two bitmaps of one class are the same when their 32-bit BMP data would be:
// the same size and the same bytes in every pixel.
bool TBitmap32::SameContent(TBitmap32* Other) {
  const bool sameClass = typeid(*this) == typeid(*Other);
  if (IsEmpty() || Other->IsEmpty()) return IsEmpty() && Other->IsEmpty();
  if (!sameClass) return false;
  return Width() == Other->Width() && Height() == Other->Height() &&
         std::memcmp(PixelData(), Other->PixelData(), PixelBytes(Width(), Height())) == 0;
}
