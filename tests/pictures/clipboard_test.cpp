// The clipboard as a picture object, on the offscreen platform's clipboard:
// bitmaps assigned to it and from it, through pictures and platform bitmaps.
#include "base/font.h"
#include "pictures/bitmap.h"
#include "pictures/clipboard.h"
#include "pictures/picture.h"
#include "pictures/picture_layer.h"
#include "raster/bitmap/bitmap32.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QtTest>

#include <cstring>
#include <vector>

namespace {

// Four pixels whose alpha runs from opaque to fully transparent, colours
// kept apart from it (non-premultiplied).
const TColor32 kPixels[] = {0xFF102030, 0x80405060, 0x01708090, 0x00A0B0C0, 0xFFFFFFFF, 0x7F000000};

void Fill(TBitmap32& Bitmap, int Width, int Height) {
  Bitmap.SetDimensions(Width, Height);
  for (int i = 0; i < Width * Height; ++i)
    Bitmap.PixelData()[i] = kPixels[i % 6] ^ uint32_t(i) << 1;
}

QImage ClipboardImage() { return QGuiApplication::clipboard()->image(); }

QImage PatternImage(QImage::Format Format, int Width, int Height) {
  QImage image(Width, Height, QImage::Format_ARGB32);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x)
      image.setPixel(x, y,
                     qRgba(x * 40 % 256, y * 60 % 256, (x + y) * 20 % 256, (x * 50 + y) % 256));
  return image.convertToFormat(Format);
}

template <class E, class F>
QString Raised(F&& Step) {
  try {
    Step();
  } catch (const E& e) {
    return QString::fromStdString(e.Message());
  }
  return {};
}

}  // namespace

class ClipboardTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() { InstallPictureLayer(); }
  void init() { QGuiApplication::clipboard()->clear(); }

  // A bitmap assigned to the clipboard goes there as an image of every byte
  // of its pixels, alpha included.
  void bitmapToClipboard() {
    TBitmap32 bitmap;
    Fill(bitmap, 3, 2);
    Clipboard()->Assign(&bitmap);
    QVERIFY(Clipboard()->HasPicture());
    const QImage image = ClipboardImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(3, 2));
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        QCOMPARE(QRgb(image.pixel(x, y)), QRgb(*bitmap.PixelAddress(x, y)));
  }

  // The same through the bitmap's own AssignTo side of the protocol.
  void bitmapAssignedToTheClipboard() {
    TBitmap32 bitmap;
    Fill(bitmap, 2, 2);
    TPicture picture;
    picture.Assign(&bitmap);  // the picture holds a 32-bit platform bitmap
    Clipboard()->Assign(&picture);
    QCOMPARE(QRgb(ClipboardImage().convertToFormat(QImage::Format_ARGB32).pixel(1, 1)),
             QRgb(*bitmap.PixelAddress(1, 1)));
  }

  // A bitmap assigned from the clipboard takes the image's size and colour
  // bytes, and alpha 255 everywhere, whatever the image's format; its
  // OnChange fires once.
  void clipboardToBitmap_data() {
    QTest::addColumn<int>("format");
    QTest::newRow("ARGB32") << int(QImage::Format_ARGB32);
    QTest::newRow("premultiplied") << int(QImage::Format_ARGB32_Premultiplied);
    QTest::newRow("RGB32") << int(QImage::Format_RGB32);
    QTest::newRow("RGB888") << int(QImage::Format_RGB888);
    QTest::newRow("grey") << int(QImage::Format_Grayscale8);
    QTest::newRow("indexed") << int(QImage::Format_Indexed8);
  }

  void clipboardToBitmap() {
    QFETCH(int, format);
    const QImage image = PatternImage(QImage::Format(format), 7, 5);
    QGuiApplication::clipboard()->setImage(image);
    const QImage expected = image.convertToFormat(QImage::Format_ARGB32);
    TBitmap32 bitmap;
    Fill(bitmap, 7, 5);  // the same size: every pixel is still replaced
    int changes = 0;
    bitmap.OnChange = [&](TObject*) { ++changes; };
    bitmap.Assign(Clipboard());
    QCOMPARE(changes, 1);
    QCOMPARE(bitmap.Width(), 7);
    QCOMPARE(bitmap.Height(), 5);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x)
        QCOMPARE(QRgb(*bitmap.PixelAddress(x, y)), QRgb(expected.pixel(x, y)) | 0xFF000000u);
  }

  // Assigned to the clipboard and back, a bitmap keeps its size and colour
  // bytes and becomes opaque.
  void roundTrip() {
    TBitmap32 source;
    Fill(source, 64, 33);
    Clipboard()->Assign(&source);
    TBitmap32 back;
    back.Assign(Clipboard());
    QCOMPARE(back.Width(), 64);
    QCOMPARE(back.Height(), 33);
    for (int i = 0; i < 64 * 33; ++i)
      QCOMPARE(back.PixelData()[i], source.PixelData()[i] | 0xFF000000u);
  }

  // A picture or a platform bitmap assigned from the clipboard holds a
  // bitmap of its image: 32 bits with the image's alpha when it has an
  // alpha channel, 24 bits (opaque) when not.
  void clipboardToPlatformBitmap_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("viaPicture");
    QTest::addColumn<int>("pixelFormat");
    QTest::newRow("alpha, picture") << int(QImage::Format_ARGB32) << true << int(pf32bit);
    QTest::newRow("alpha, bitmap") << int(QImage::Format_ARGB32) << false << int(pf32bit);
    QTest::newRow("opaque, picture") << int(QImage::Format_RGB32) << true << int(pf24bit);
    QTest::newRow("opaque, bitmap") << int(QImage::Format_RGB888) << false << int(pf24bit);
  }

  void clipboardToPlatformBitmap() {
    QFETCH(int, format);
    QFETCH(bool, viaPicture);
    QFETCH(int, pixelFormat);
    const QImage image = PatternImage(QImage::Format(format), 4, 3);
    QGuiApplication::clipboard()->setImage(image);
    TPicture picture;
    TBitmap bitmap;
    if (viaPicture)
      picture.Assign(Clipboard());
    else
      bitmap.Assign(Clipboard());
    auto* held = viaPicture ? dynamic_cast<TBitmap*>(picture.Graphic()) : &bitmap;
    QVERIFY(held != nullptr);
    QCOMPARE(int(held->PixelFormat()), pixelFormat);
    QCOMPARE(held->Width(), 4);
    QCOMPARE(held->Height(), 3);
    const QImage expected = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x)
        QCOMPARE(QRgb(held->Pixels()[y * 4 + x]), QRgb(expected.pixel(x, y)));
  }

  // With nothing on the clipboard, or no picture, assigning from it raises
  // a message that says so and leaves the bitmap as it was.
  void noPictureChangesNothing_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << "" << "The clipboard is empty";
    QTest::newRow("text") << "text" << "The clipboard holds no picture";
    QTest::newRow("file") << "file" << "The clipboard holds no picture";
    QTest::newRow("null image") << "null image" << "The clipboard holds no picture";
  }

  void noPictureChangesNothing() {
    QFETCH(QString, content);
    QFETCH(QString, message);
    if (content == "text") QGuiApplication::clipboard()->setText("texture_a.jpg");
    if (content == "file") {
      auto* data = new QMimeData;
      data->setUrls({QUrl::fromLocalFile("/tmp/texture_a.jpg")});
      QGuiApplication::clipboard()->setMimeData(data);
    }
    if (content == "null image") QGuiApplication::clipboard()->setImage(QImage());
    QVERIFY(!Clipboard()->HasPicture());
    TBitmap32 bitmap;
    Fill(bitmap, 3, 2);
    TBitmap32 before;
    before.Assign(&bitmap);
    QCOMPARE(Raised<EClipboardError>([&] { bitmap.Assign(Clipboard()); }), message);
    QCOMPARE(bitmap.Width(), 3);
    QVERIFY(std::memcmp(bitmap.PixelData(), before.PixelData(), 3 * 2 * 4) == 0);
    TPicture picture;
    QCOMPARE(Raised<EClipboardError>([&] { picture.Assign(Clipboard()); }), message);
    QVERIFY(picture.Graphic() == nullptr);
  }

  // An empty bitmap empties the clipboard.
  void emptyBitmapEmptiesTheClipboard() {
    QGuiApplication::clipboard()->setText("something");
    TBitmap32 empty;
    Clipboard()->Assign(&empty);
    QVERIFY(!Clipboard()->HasPicture());
    TBitmap32 bitmap;
    QCOMPARE(Raised<EClipboardError>([&] { bitmap.Assign(Clipboard()); }),
             QString("The clipboard is empty"));
  }

  // A platform bitmap of fewer than 32 bits goes there opaque.
  void lowBitPlatformBitmapGoesOpaque() {
    TBitmap32 source;
    Fill(source, 3, 1);
    TBitmap bitmap;
    bitmap.Assign(&source);
    bitmap.SetPixelFormat(pf24bit);
    Clipboard()->Assign(&bitmap);
    const QImage image = ClipboardImage();
    QVERIFY(!image.hasAlphaChannel());
    for (int x = 0; x < 3; ++x)
      QCOMPARE(QRgb(image.pixel(x, 0)), QRgb(*source.PixelAddress(x, 0)) | 0xFF000000u);
  }

  // Kinds that neither side knows raise the conversion error.
  void unknownKindsRaise() {
    TFont font;
    QCOMPARE(Raised<EConvertError>([&] { Clipboard()->Assign(&font); }),
             QString("Cannot assign a TFont to a TClipboard"));
    QCOMPARE(Raised<EConvertError>([&] { font.Assign(Clipboard()); }),
             QString("Cannot assign a TClipboard to a TFont"));
  }
};

QTEST_MAIN(ClipboardTest)
#include "clipboard_test.moc"
