/*
 * Decodes a stream's bytes with Qt's image reader, for the format its subclass names, into the
 * platform bitmap's 32-bit pixels, and encodes those pixels with Qt's image writer. Loading checks
 * the pixel count twice: once from the size the reader finds before decoding, and again on the
 * decoded image, with the reader's allocation limit in between. Every failure raises before
 * TakePixels, so the bitmap keeps what it held.
 */
#include "pictures/codec/codec_image.h"

#include "base/file_stream.h"
#include "pictures/graphic_errors.h"
#include "pictures/read_limits.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace {

// Room for the largest picture allowed in the widest form a reader may
// decode it into (64 bits per pixel) before it is checked and converted.
constexpr int kAllocationLimitMegabytes = int(std::max<uint64_t>((kMaxReadPixels * 8) >> 20, 1));

// 268435456 as "268,435,456".
std::string Grouped(uint64_t Value) {
  std::string digits = std::to_string(Value);
  // Works from the right so earlier insert positions stay valid: for "1234567", at is 4 and then
  // 1, giving "1,234,567".
  for (ptrdiff_t at = ptrdiff_t(digits.size()) - 3; at > 0; at -= 3) digits.insert(size_t(at), ",");
  return digits;
}

std::string SizeRefusal(int64_t Width, int64_t Height) {
  return "The picture is " + std::to_string(Width) + " x " + std::to_string(Height) +
         " pixels; at most " + Grouped(kMaxReadPixels) + " pixels can be read";
}

bool TooLarge(int64_t Width, int64_t Height) {
  // The sides are multiplied in 64 bits, so two large 32-bit sides cannot overflow the product.
  return uint64_t(Width) * uint64_t(Height) > kMaxReadPixels;
}

}  // namespace

void TCodecImage::LoadFromStream(TStream& Stream) {
  const TByteBuffer bytes = ReadRemainingBytes(Stream);
  // A zero-length stream empties the picture without consulting any reader or plugin.
  if (bytes.Empty()) {
    TakePixels(0, 0, pf24bit, nullptr);
    return;
  }
  if (!QImageReader::supportedImageFormats().contains(format_))
    throw EInvalidGraphic(std::string(name_) +
                          " pictures cannot be read: no installed Qt image plugin reads them");

  // The QByteArray wraps the bytes without copying them, so bytes must outlive buffer and reader,
  // as it does here.
  QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.Data()),
                                            qsizetype(bytes.Size));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format_);
  reader.setAllocationLimit(kAllocationLimitMegabytes);
  // The size comes before the full decode; when the reader cannot tell it, this check is skipped
  // and the later one applies.
  if (const QSize size = reader.size(); size.isValid() && TooLarge(size.width(), size.height()))
    throw EInvalidGraphic(SizeRefusal(size.width(), size.height()));
  QImage image;
  if (!reader.read(&image))
    throw EInvalidGraphic("The " + std::string(name_) + " picture cannot be read: " +
                          reader.errorString().toStdString());
  if (TooLarge(image.width(), image.height()))
    throw EInvalidGraphic(SizeRefusal(image.width(), image.height()));

  // Unpremultiplied, so that a pixel keeps its colour bytes whatever its
  // alpha, as a 32-bit BMP pixel does.
  const bool alpha = image.hasAlphaChannel();
  image.convertTo(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  const int32_t width = image.width(), height = image.height();
  // A conversion that leaves the image null or in another format is taken as a lack of memory.
  if (image.isNull() || image.format() != (alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32))
    throw Exception("Not enough memory to decode the " + std::string(name_) + " picture");
  TBlock<uint32_t> pixels;
  try {
    pixels = AllocateBlock<uint32_t>(size_t(width) * size_t(height));
  } catch (const std::bad_alloc&) {
    throw Exception("Not enough memory for a bitmap of " + std::to_string(width) + " x " +
                    std::to_string(height) + " pixels");
  }
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(pixels.get() + ptrdiff_t(y) * width, image.constScanLine(y), size_t(width) * 4);
  TakePixels(width, height, alpha ? pf32bit : pf24bit, std::move(pixels));
}

void TCodecImage::SaveToStream(TStream& Stream) {
  if (Empty()) throw EInvalidGraphic(std::string("An empty picture cannot be written as ") + name_);
  const bool alpha = PixelFormat() == pf32bit;
  // The image wraps the bitmap's pixels without a copy, only for the writer to read during this
  // call.
  const QImage image(reinterpret_cast<const uchar*>(Pixels()), Width(), Height(),
                     qsizetype(Width()) * 4, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  QByteArray encoded;
  QBuffer buffer(&encoded);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format_);
  if (!writer.write(image))
    throw EInvalidGraphic("The picture cannot be written as " + std::string(name_) + ": " +
                          writer.errorString().toStdString());
  // Nothing reaches Stream until encoding has succeeded, so a failed write leaves the stream
  // untouched.
  Stream.WriteBuffer(encoded.constData(), encoded.size());
}
