#include "pictures/clipboard.h"

#include "pictures/bitmap.h"
#include "pictures/picture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <cstring>
#include <memory>

namespace {

QClipboard& SystemClipboard() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
    throw EClipboardError("The clipboard cannot be used without the application object");
  return *QGuiApplication::clipboard();
}

// An image of the platform bitmap's pixels, which are held as 32-bit values
// in every pixel format: with their alpha bytes in the 32-bit format, opaque
// in the others.
QImage ImageOf(const TBitmap& Bitmap) {
  const QImage::Format format =
      Bitmap.PixelFormat() == pf32bit ? QImage::Format_ARGB32 : QImage::Format_RGB32;
  const QImage view(reinterpret_cast<const uchar*>(Bitmap.Pixels()), Bitmap.Width(),
                    Bitmap.Height(), Bitmap.Width() * 4, format);
  return view.copy();
}

// The bitmap takes the image: 32 bits per pixel with the image's own alpha
// when it has an alpha channel, 24 bits otherwise.
void TakeImage(TBitmap& Bitmap, const QImage& Image) {
  const bool alpha = Image.hasAlphaChannel();
  const QImage pixels = Image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  const size_t width = size_t(pixels.width());
  TBlock<uint32_t> block = AllocateBlock<uint32_t>(width * size_t(pixels.height()));
  for (int y = 0; y < pixels.height(); ++y)
    std::memcpy(block.get() + width * size_t(y), pixels.constScanLine(y), width * 4);
  Bitmap.TakePixels(pixels.width(), pixels.height(), alpha ? pf32bit : pf24bit, std::move(block));
}

// The clipboard's image; null when it holds none.
QImage ClipboardImage(const QMimeData& Data) {
  return Data.hasImage() ? qvariant_cast<QImage>(Data.imageData()) : QImage();
}

}  // namespace

bool TClipboard::HasPicture() const {
  const QMimeData* data = SystemClipboard().mimeData();
  return data != nullptr && !ClipboardImage(*data).isNull();
}

void TClipboard::Clear() { SystemClipboard().clear(); }

void TClipboard::Assign(TPersistent* Source) {
  TBitmap* bitmap = dynamic_cast<TBitmap*>(Source);
  if (auto* picture = dynamic_cast<TPicture*>(Source))
    bitmap = dynamic_cast<TBitmap*>(picture->Graphic());
  if (bitmap == nullptr) return TPersistent::Assign(Source);
  if (bitmap->Empty()) return Clear();
  SystemClipboard().setImage(ImageOf(*bitmap));
}

void TClipboard::AssignTo(TPersistent* Dest) {
  auto* picture = dynamic_cast<TPicture*>(Dest);
  auto* bitmap = dynamic_cast<TBitmap*>(Dest);
  if (picture == nullptr && bitmap == nullptr) return TPersistent::AssignTo(Dest);
  const QMimeData* data = SystemClipboard().mimeData();
  if (data == nullptr || data->formats().isEmpty()) throw EClipboardError("The clipboard is empty");
  const QImage image = ClipboardImage(*data);
  if (image.isNull()) throw EClipboardError("The clipboard holds no picture");
  if (bitmap != nullptr) return TakeImage(*bitmap, image);
  auto taken = std::make_unique<TBitmap>();
  TakeImage(*taken, image);
  picture->SetGraphic(std::move(taken));
}

TClipboard* Clipboard() {
  static TClipboard clipboard;
  return &clipboard;
}
