#include "pictures/codec/codec_image.h"

#include "base/file_stream.h"
#include "pictures/graphic_errors.h"
#include "pictures/read_limits.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

// Room for the largest picture allowed in the widest form a reader may
// decode it into (64 bits per pixel) before it is checked and converted.
constexpr int kAllocationLimitMegabytes = int(std::max<uint64_t>((kMaxReadPixels * 8) >> 20, 1));

// 268435456 as "268,435,456".
std::string Grouped(uint64_t Value) {
  std::string digits = std::to_string(Value);
  for (ptrdiff_t at = ptrdiff_t(digits.size()) - 3; at > 0; at -= 3) digits.insert(size_t(at), ",");
  return digits;
}

std::string SizeRefusal(int64_t Width, int64_t Height) {
  return "The picture is " + std::to_string(Width) + " x " + std::to_string(Height) +
         " pixels; at most " + Grouped(kMaxReadPixels) + " pixels can be read";
}

bool TooLarge(int64_t Width, int64_t Height) {
  return uint64_t(Width) * uint64_t(Height) > kMaxReadPixels;
}

// Qt's image plugins tell what they find in a file through Qt's message
// handler, and libtiff, under Qt's TIFF plugin, through handlers of its own;
// both would print it on standard error beside the program's own message.
// While one of these captures lives, the messages of its thread are kept for
// the picture's warnings or its error instead; other threads' messages go on
// to the handlers that were installed before. One capture at a time.
class TReaderMessageCapture {
public:
  TReaderMessageCapture() : hold_(lock) {
    kept = &messages_;
    owner = std::this_thread::get_id();
    previousQt = qInstallMessageHandler(KeepQt);
    previousTiffWarning = TIFFSetWarningHandler(KeepTiffWarning);
    previousTiffError = TIFFSetErrorHandler(KeepTiffError);
  }
  ~TReaderMessageCapture() {
    TIFFSetErrorHandler(previousTiffError);
    TIFFSetWarningHandler(previousTiffWarning);
    qInstallMessageHandler(previousQt);
    owner = std::thread::id();
    kept = nullptr;
  }
  TReaderMessageCapture(const TReaderMessageCapture&) = delete;
  TReaderMessageCapture& operator=(const TReaderMessageCapture&) = delete;

  const std::vector<std::string>& Messages() const { return messages_; }

private:
  static bool Mine() { return std::this_thread::get_id() == owner; }

  // The handlers are called from C code (libtiff's): no exception may
  // leave them, so a message that finds no memory is dropped.
  static void Keep(std::string Text) noexcept {
    try {
      while (!Text.empty() && std::isspace(static_cast<unsigned char>(Text.back()))) Text.pop_back();
      std::vector<std::string>& messages = *kept;
      if (!Text.empty() && messages.size() < kMaxMessages &&
          std::find(messages.begin(), messages.end(), Text) == messages.end())
        messages.push_back(std::move(Text));
    } catch (...) {
    }
  }

  static void KeepQt(QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
    if (!Mine()) {
      if (const QtMessageHandler next = previousQt) next(Type, Context, Text);
      return;
    }
    try {
      Keep(Text.trimmed().toStdString());
    } catch (...) {
    }
  }

  // "TIFFReadDirectory: Unknown field with tag 50000 (0xc350) encountered".
  static void KeepTiff(const char* Module, const char* Format, va_list Arguments) noexcept {
    char text[512];
    std::vsnprintf(text, sizeof text, Format, Arguments);
    try {
      Keep(Module != nullptr && *Module != '\0' ? std::string(Module) + ": " + text : std::string(text));
    } catch (...) {
    }
  }

  static void KeepTiffWarning(const char* Module, const char* Format, va_list Arguments) {
    if (Mine())
      KeepTiff(Module, Format, Arguments);
    else if (const TIFFErrorHandler next = previousTiffWarning)
      next(Module, Format, Arguments);
  }

  static void KeepTiffError(const char* Module, const char* Format, va_list Arguments) {
    if (Mine())
      KeepTiff(Module, Format, Arguments);
    else if (const TIFFErrorHandler next = previousTiffError)
      next(Module, Format, Arguments);
  }

  // A damaged file can repeat one message for every strip; a few different
  // ones say what is wrong.
  static constexpr size_t kMaxMessages = 8;

  static inline std::mutex lock;
  static inline std::atomic<std::vector<std::string>*> kept{nullptr};
  static inline std::atomic<std::thread::id> owner{};
  static inline std::atomic<QtMessageHandler> previousQt{nullptr};
  static inline std::atomic<TIFFErrorHandler> previousTiffWarning{nullptr};
  static inline std::atomic<TIFFErrorHandler> previousTiffError{nullptr};

  std::lock_guard<std::mutex> hold_;
  std::vector<std::string> messages_;
};

// "first; second".
std::string Joined(const std::vector<std::string>& Texts) {
  std::string joined;
  for (const std::string& text : Texts) joined += (joined.empty() ? "" : "; ") + text;
  return joined;
}

}  // namespace

void TCodecImage::LoadFromStream(TStream& Stream) {
  const TByteBuffer bytes = ReadRemainingBytes(Stream);
  if (bytes.Empty()) {
    TakePixels(0, 0, pf24bit, nullptr);
    warnings_.clear();
    return;
  }
  if (!QImageReader::supportedImageFormats().contains(format_))
    throw EInvalidGraphic(std::string(name_) +
                          " pictures cannot be read: no installed Qt image plugin reads them");

  QImage image;
  std::vector<std::string> warnings;
  {
    TReaderMessageCapture capture;
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.Data()),
                                              qsizetype(bytes.Size));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format_);
    reader.setAllocationLimit(kAllocationLimitMegabytes);
    if (const QSize size = reader.size(); size.isValid() && TooLarge(size.width(), size.height()))
      throw EInvalidGraphic(SizeRefusal(size.width(), size.height()));
    if (!reader.read(&image)) {
      // Qt's reason first, then what the plugin said of the file.
      std::string reason = reader.errorString().toStdString();
      if (!capture.Messages().empty()) reason += " (" + Joined(capture.Messages()) + ")";
      throw EInvalidGraphic("The " + std::string(name_) + " picture cannot be read: " + reason);
    }
    warnings = capture.Messages();
  }
  if (TooLarge(image.width(), image.height()))
    throw EInvalidGraphic(SizeRefusal(image.width(), image.height()));

  // Unpremultiplied, so that a pixel keeps its colour bytes whatever its
  // alpha, as a 32-bit BMP pixel does.
  const bool alpha = image.hasAlphaChannel();
  image.convertTo(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  const int32_t width = image.width(), height = image.height();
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
  warnings_ = std::move(warnings);
}

void TCodecImage::SaveToStream(TStream& Stream) {
  if (Empty()) throw EInvalidGraphic(std::string("An empty picture cannot be written as ") + name_);
  const bool alpha = PixelFormat() == pf32bit;
  const QImage image(reinterpret_cast<const uchar*>(Pixels()), Width(), Height(),
                     qsizetype(Width()) * 4, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  QByteArray encoded;
  QBuffer buffer(&encoded);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format_);
  if (!writer.write(image))
    throw EInvalidGraphic("The picture cannot be written as " + std::string(name_) + ": " +
                          writer.errorString().toStdString());
  Stream.WriteBuffer(encoded.constData(), encoded.size());
}
