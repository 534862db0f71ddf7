/*
 * TPNGImage keeps its pixels as a TBitmap and calls the PNG codec only to load and to save. The
 * process-wide default level is an atomic that each image reads once, when it is constructed, so
 * changing it affects only images made afterwards.
 */
#include "pictures/png/png_image.h"

#include "base/exceptions.h"
#include "base/file_stream.h"
#include "pictures/png/png_codec.h"

#include <atomic>
#include <string>

namespace {

std::atomic<int> defaultLevel{TPNGImage::kFastestLevel};

int CheckedLevel(int Level) {
  if (Level < TPNGImage::kStoredLevel || Level > TPNGImage::kSmallestLevel)
    throw Exception("The PNG compression level must be from 0 to 9, not " + std::to_string(Level));
  return Level;
}

}  // namespace

TPNGImage::TPNGImage() : level_(defaultLevel.load()) {}

void TPNGImage::SetCompressionLevel(int Level) { level_ = CheckedLevel(Level); }

int TPNGImage::DefaultCompressionLevel() { return defaultLevel.load(); }

void TPNGImage::SetDefaultCompressionLevel(int Level) { defaultLevel.store(CheckedLevel(Level)); }

void TPNGImage::LoadFromStream(TStream& Stream) {
  TByteBuffer bytes = ReadRemainingBytes(Stream);
  if (bytes.Empty()) {
    // Empty input gives a 0 x 0 opaque picture and clears the earlier warnings rather than
    // raising.
    TakePixels(0, 0, pf24bit, nullptr);
    warnings_.clear();
    return;
  }
  TDecodedPng png = DecodePng(bytes.Bytes.get(), bytes.Size);
  TakePixels(png.Width, png.Height, png.Alpha ? pf32bit : pf24bit, std::move(png.Pixels));
  warnings_ = std::move(png.Warnings);
}

void TPNGImage::SaveToStream(TStream& Stream) {
  // Only the 32-bit pixel format asks the codec to write alpha.
  const TPngPixels picture{Pixels(), Width(), Height(), PixelFormat() == pf32bit};
  EncodePng(picture, {level_, threads_}, Stream);
}
