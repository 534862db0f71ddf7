/*
 * Keeps a JPEG file's bytes and the size read from its header, and decodes them only when asked.
 * Bitmap decodes once into a cached bitmap. Draw decodes straight into the canvas surface when the
 * surface is exactly the picture at its own size and nothing is cached yet. DecodeOpaqueBlock and
 * DecodePreview decode into new storage and leave the cache alone. Each decode asks for a
 * quantised 8-bit picture when ScreenBitsPerPixel reports 8 bits or fewer. LoadFromStream replaces
 * the bytes and drops the cache, so the next draw decodes the new file.
 */
#include "pictures/jpeg/jpeg_image.h"

#include "base/file_stream.h"
#include "pictures/canvas.h"
#include "pictures/graphic_errors.h"
#include "pictures/jpeg/jpeg_decoder.h"
#include "raster/bitmap/bitmap32.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {

// A nonzero value overrides the detected depth; 0 lets ScreenBitsPerPixel use the screen.
int testBits = 0;

int FindScreenBits() {
  // qobject_cast gives null when the running application has no GUI, and then the depth counts as
  // 32.
  if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    if (QScreen* screen = application->primaryScreen()) return screen->depth();
  return 32;
}

}  // namespace

int ScreenBitsPerPixel() {
  if (testBits != 0) return testBits;
  // A function-local static, so the screen is asked once; later changes of screen are not seen.
  static const int bits = FindScreenBits();
  return bits;
}

void SetScreenBitsPerPixelForTesting(int Bits) { testBits = Bits; }

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::LoadFromStream(TStream& Stream) {
  TByteBuffer data = ReadRemainingBytes(Stream);
  TJpegHeader header;
  // ReadJpegHeader may raise; nothing is assigned before it returns, so a failed load keeps the
  // previous picture.
  if (!data.Empty()) header = ReadJpegHeader(data.Data(), data.Size);
  data_ = std::move(data);
  width_ = header.Width;
  height_ = header.Height;
  grayscale_ = header.Grayscale;
  // The cached bitmap belongs to the old bytes.
  bitmap_.reset();
}

void TJPEGImage::SaveToStream(TStream& Stream) {
  Stream.WriteBuffer(data_.Data(), int64_t(data_.Size));
}

const TBitmap& TJPEGImage::Bitmap() {
  if (!bitmap_) {
    auto bitmap = std::make_unique<TBitmap>();
    // If DecodeJpeg raises, bitmap_ stays null, so the next call tries the decode again.
    if (!data_.Empty()) DecodeJpeg(data_.Data(), data_.Size, ScreenBitsPerPixel() <= 8, *bitmap);
    bitmap_ = std::move(bitmap);
  }
  return *bitmap_;
}

TBlock<uint32_t> TJPEGImage::DecodeOpaqueBlock() {
  if (Empty()) return {};
  TBlock<uint32_t> pixels;
  try {
    // The size is multiplied in size_t so that a large width times height cannot overflow int32_t.
    pixels = AllocateBlock<uint32_t>(size_t(width_) * size_t(height_));
  } catch (const std::bad_alloc&) {
    throw EJPEG("Not enough memory to decode the JPEG picture");
  }
  DecodeJpegInto(data_.Data(), data_.Size, ScreenBitsPerPixel() <= 8, pixels.get(), width_, height_);
  return pixels;
}

void TJPEGImage::Draw(TCanvas& Canvas, const TRect& Rect) {
  if (Empty()) return;
  const TCanvasSurface& surface = Canvas.Handle();
  // All four conditions must hold: the target rectangle is the picture's own size, and the surface
  // has pixel memory of exactly that size.
  const bool fillsSurface = Rect == TRect{0, 0, width_, height_} && surface.Bits != nullptr &&
                            surface.Width == width_ && surface.Height == height_;
  // Once a bitmap is cached, drawing always goes through it.
  if (!bitmap_ && fillsSurface) {
    // Drawn once at its own size over a whole surface, as a converter does:
    // decoded straight into the surface, without a bitmap in between.
    DecodeJpegInto(data_.Data(), data_.Size, ScreenBitsPerPixel() <= 8, surface.Bits, width_, height_);
    Canvas.Changed();
    return;
  }
  // Called for its side effect of filling bitmap_.
  Bitmap();
  bitmap_->Draw(Canvas, Rect);
}

bool TJPEGImage::DecodePreview(int32_t BoxWidth, int32_t BoxHeight, TBitmap32& Preview) {
  if (Empty()) return false;
  // The header was read when the file was loaded.
  const TReducedJpeg reduced =
      DecodeJpegReduced(data_.Data(), data_.Size, {width_, height_, grayscale_}, BoxWidth, BoxHeight);
  TUpdateScope update(Preview);
  Preview.SetDimensions(reduced.Width, reduced.Height);
  if (!Preview.IsEmpty()) std::copy(reduced.Pixels.begin(), reduced.Pixels.end(), Preview.PixelData());
  return true;
}
