/*
 * Tests TImage32, a view that draws its TBitmap32 centred at its own size on black. It checks
 * where the bitmap lands, that scale and alpha change nothing under smNormal, that bad scales are
 * refused, and that repaints wait for a notification and take the bitmap's lock. It also covers
 * the focus mark, guarded double clicks and the hint. init gives each test a new 269 x 269 view,
 * an odd size, so centring has to round.
 */
#include "base/exceptions.h"
#include "pictures/picture_layer.h"
#include "shown_colour.h"
#include "ui/application.h"
#include "ui/image32.h"

#include <QImage>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace {

// Column x as red and green, row y as blue, so a shown pixel tells which
// bitmap pixel it is.
void FillColumns(TBitmap32& B, int32_t Width, int32_t Height) {
  B.SetDimensions(Width, Height);
  // Column x fills two channels, as low and high byte, so columns above 255 stay distinct; row y
  // fills the third.
  for (int32_t y = 0; y < Height; ++y)
    for (int32_t x = 0; x < Width; ++x)
      *B.PixelAddress(x, y) = MakeColor32(uint8_t(x), uint8_t(x >> 8), uint8_t(y), 255);
  // Pixel writes signal nothing, so the change must be announced before the view will draw it.
  B.NotifyChanged();
}

}  // namespace

class ImageViewTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TImage32> view;

  // Renders the widget into a pixmap; converting to RGB32 makes pixels compare as opaque
  // 0xFFRRGGBB values.
  QImage Grab() { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }

private slots:
  // As the program does at start.
  void initTestCase() { InstallPictureLayer(); }
  void init() {
    view = std::make_unique<TImage32>(nullptr);
    view->resize(269, 269);
  }
  void cleanup() { view.reset(); }

  // A 256-square bitmap leaves 6 black columns and rows before it and 7 after.
  void borders() {
    view->Bitmap()->SetDimensions(256, 256);
    view->Bitmap()->FillAll(0xFFFFFFFF);
    const QImage shown = Grab();
    QCOMPARE(shown.size(), QSize(269, 269));
    for (int i = 0; i < 269; ++i) {
      // (269 - 256) / 2 is 6 by integer division, so the bitmap covers view pixels 6 to 261 and 7
      // black pixels follow.
      const bool inside = i >= 6 && i <= 261;
      const QRgb expected = inside ? 0xFFFFFFFF : 0xFF000000;
      QCOMPARE(shown.pixel(i, 100), expected);
      QCOMPARE(shown.pixel(100, i), expected);
    }
  }

  void offsets_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("offsetX");
    QTest::addColumn<int>("offsetY");
    // Offsets are (269 - size) / 2 truncated toward zero: (269 - 512) / 2 = -121.5 gives -121, and
    // (269 - 100) / 2 = 84.5 gives 84.
    QTest::newRow("512 wide") << 512 << 100 << -121 << 84;
    QTest::newRow("odd") << 255 << 268 << 7 << 0;
    // One pixel: 268 / 2 = 134. The odd row: 14 / 2 = 7 across and 1 / 2 = 0 down.
    QTest::newRow("one pixel") << 1 << 1 << 134 << 134;
    QTest::newRow("270 square") << 270 << 270 << 0 << 0;  // -1 div 2 truncates to 0
  }

  void offsets() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, offsetX);
    QFETCH(int, offsetY);
    FillColumns(*view->Bitmap(), width, height);
    QCOMPARE(view->BitmapOffset(), QPoint(offsetX, offsetY));
    const QImage shown = Grab();
    // Checks every third view pixel against the bitmap pixel the offset puts under it, or against
    // black where there is none; the first mismatch names its position.
    for (int vy = 0; vy < 269; vy += 3)
      for (int vx = 0; vx < 269; vx += 3) {
        const int bx = vx - offsetX, by = vy - offsetY;
        const bool covered = bx >= 0 && bx < width && by >= 0 && by < height;
        const QRgb expected = covered ? ShownOpaque(*view->Bitmap()->PixelAddress(bx, by)) : 0xFF000000;
        if (shown.pixel(vx, vy) != expected)
          QFAIL(qPrintable(QString("view pixel %1, %2").arg(vx).arg(vy)));
      }
  }

  // The view of a 512-wide bitmap begins at its column 121 and ends at 389.
  void wideBitmapColumns() {
    FillColumns(*view->Bitmap(), 512, 269);
    const QImage shown = Grab();
    // With offset -121, view column 0 shows bitmap column 121 and view column 268 shows 268 + 121
    // = 389.
    QCOMPARE(shown.pixel(0, 10), ShownOpaque(*view->Bitmap()->PixelAddress(121, 10)));
    QCOMPARE(shown.pixel(268, 10), ShownOpaque(*view->Bitmap()->PixelAddress(389, 10)));
  }

  // Under smNormal the bitmap shows at its own size whatever the scale.
  void scaleHasNoEffectUnderNormal_data() {
    QTest::addColumn<double>("scale");
    QTest::newRow("one") << 1.0;
    QTest::newRow("two") << 2.0;
    QTest::newRow("half") << 0.5;
    QTest::newRow("odd") << 3.75;
  }

  void scaleHasNoEffectUnderNormal() {
    QFETCH(double, scale);
    QCOMPARE(view->ScaleMode(), smNormal);
    QCOMPARE(view->Scale(), 1.0);
    FillColumns(*view->Bitmap(), 100, 60);
    const QImage before = Grab();
    // SetScale keeps the value even though smNormal ignores it, so the grab still matches the one
    // taken before.
    view->SetScale(scale);
    view->SetScaleMode(smNormal);
    QCOMPARE(view->Scale(), scale);
    QCOMPARE(Grab(), before);
  }

  void scaleMustBePositive() {
    // Zero, negative, NaN and infinite scales each throw and leave the scale at its default of 1.
    for (double scale : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
      QVERIFY_THROWS_EXCEPTION(Exception, view->SetScale(scale));
      QCOMPARE(view->Scale(), 1.0);
    }
  }

  void alphaHasNoEffect() {
    view->Bitmap()->SetDimensions(269, 269);
    // Alpha 0 over 123456 still shows as opaque 123456.
    view->Bitmap()->FillAll(0x00123456);
    QCOMPARE(Grab().pixel(50, 50), QRgb(0xFF123456));
  }

  void emptyBitmapIsBlack() {
    FillColumns(*view->Bitmap(), 300, 300);
    // Drawing a picture first shows that clearing the bitmap also clears what was drawn; the
    // anti-diagonal is sampled every 7 pixels.
    Grab();
    view->Bitmap()->SetDimensions(0, 0);
    const QImage shown = Grab();
    for (int i = 0; i < 269; i += 7) QCOMPARE(shown.pixel(i, 268 - i), QRgb(0xFF000000));
  }

  // Pixel writes signal nothing: the view keeps its picture until told.
  void repaintsOnlyWhenNotified() {
    view->Bitmap()->SetDimensions(256, 256);
    view->Bitmap()->FillAll(0xFF0000FF);
    QCOMPARE(Grab().pixel(100, 100), QRgb(0xFF0000FF));
    *view->Bitmap()->PixelAddress(94, 94) = 0xFF00FF00;
    QCOMPARE(Grab().pixel(100, 100), QRgb(0xFF0000FF));
    view->NotifyViewChanged();
    QCOMPARE(Grab().pixel(100, 100), QRgb(0xFF00FF00));
    // At 10 x 10 the offset is (269 - 10) / 2 = 129, so view pixel 100 lies outside the bitmap and
    // shows black.
    view->Bitmap()->SetDimensions(10, 10);  // OnResize (and OnChange) repaint
    QCOMPARE(Grab().pixel(100, 100), QRgb(0xFF000000));
  }

  void drawsUnderTheBitmapLock() {
    view->Bitmap()->SetDimensions(256, 256);
    std::atomic<bool> locked{false}, released{false};
    std::thread holder([&] {
      view->Bitmap()->EnterLock();
      locked = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      released = true;
      view->Bitmap()->LeaveLock();
    });
    while (!locked) std::this_thread::yield();
    view->NotifyViewChanged();
    Grab();
    const bool waited = released;
    holder.join();
    QVERIFY(waited);
  }

  void focusRectangle() {
    // An empty bitmap leaves the view black, so only the focus mark differs. Focus needs a shown,
    // active window, and QTRY waits for focus to move.
    view->Bitmap()->SetDimensions(0, 0);
    view->show();
    QVERIFY(QTest::qWaitForWindowActive(view.get()));
    view->setFocus();
    QTRY_VERIFY(view->hasFocus());
    const QImage focused = Grab();
    QCOMPARE(focused.pixel(0, 0), QRgb(0xFFFFFFFF));
    QCOMPARE(focused.pixel(1, 0), QRgb(0xFF000000));
    QCOMPARE(focused.pixel(134, 134), QRgb(0xFF000000));
    view->clearFocus();
    QTRY_VERIFY(!view->hasFocus());
    QCOMPARE(Grab().pixel(0, 0), QRgb(0xFF000000));
  }

  void doubleClickIsGuarded() {
    int argc = 0;
    // The test class keeps no application, so this test makes its own to catch the guarded
    // handler's report.
    TApplication application(argc, nullptr);
    QStringList reports;
    application.OnException = [&](const std::string& m) { reports << QString::fromStdString(m); };
    int clicks = 0;
    view->OnDblClick = [&](TObject* Sender) {
      // The handler receives the view itself as Sender, and its exception is reported exactly
      // once.
      QCOMPARE(Sender, static_cast<TObject*>(view.get()));
      ++clicks;
      throw Exception("cannot load");
    };
    QTest::mouseDClick(view.get(), Qt::LeftButton);
    QCOMPARE(clicks, 1);
    QCOMPARE(reports, QStringList{"cannot load"});
  }

  void hint() {
    // The hint shows as the widget's tool tip.
    view->SetHint("Load Texture with Double Click");
    QCOMPARE(view->toolTip(), QString("Load Texture with Double Click"));
  }
};

QTEST_MAIN(ImageViewTest)
#include "image32_test.moc"
