#include "pictures/picture_layer.h"
#include "shown_colour.h"
#include "ui/image32.h"
#include "ui/picture_viewer.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest>

#include <cmath>

namespace {

constexpr TColor32 kTopLeft = 0xFFFF0000;
constexpr TColor32 kBottomRight = 0xFF0000FF;
constexpr TColor32 kMiddle = 0xFF00FF00;
// Red with alpha 0: shown red while alpha is ignored, the checkerboard
// when it is shown.
constexpr TColor32 kClear = 0x00FF0000;

// 600 x 400: 40-pixel blocks of distinct colours in two corners, a clear
// block at the centre, grey elsewhere.
void FillPicture(TBitmap32& B) {
  B.SetDimensions(600, 400);
  B.FillAll(0xFF808080);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      *B.PixelAddress(x, y) = kTopLeft;
      *B.PixelAddress(560 + x, 360 + y) = kBottomRight;
      *B.PixelAddress(280 + x, 180 + y) = kClear;
    }
  *B.PixelAddress(300, 200) = kMiddle;
  B.NotifyChanged();
}

}  // namespace

class PictureViewerTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TImage32> view;
  std::unique_ptr<TPictureViewer> viewer;

  // What the viewer's picture area shows now.
  QImage Shown() {
    return viewer->ScrollArea()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

  // The viewport point showing picture pixel (X, Y) at the current zoom and
  // scroll position (its centre).
  QPoint At(int X, int Y) {
    const double z = viewer->Zoom();
    return viewer->Canvas()->mapTo(viewer->ScrollArea()->viewport(),
                                   QPoint(int((X + 0.5) * z), int((Y + 0.5) * z)));
  }

  void Open(QSize Size) {
    viewer = std::make_unique<TPictureViewer>(view.get(), "Texture A", nullptr);
    viewer->resize(Size);
    viewer->show();
    QVERIFY(QTest::qWaitForWindowExposed(viewer.get()));
  }

  void Wheel(int Delta, QPoint At) {
    QWidget* target = viewer->ScrollArea()->viewport();
    QWheelEvent wheel(At, target->mapToGlobal(At), QPoint(), QPoint(0, Delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
  }

private slots:
  // As the program does at start.
  void initTestCase() { InstallPictureLayer(); }
  void init() {
    view = std::make_unique<TImage32>(nullptr);
    view->resize(269, 269);
    FillPicture(*view->Bitmap());
  }

  void cleanup() {
    viewer.reset();
    view.reset();
  }

  // A picture larger than the window opens fitted: the whole of it is seen,
  // both corners the pane would cut off included.
  void opensFittedWhenLarger() {
    Open({400, 320});
    QVERIFY(viewer->FitToWindow());
    QVERIFY(viewer->Zoom() < 1);
    const QSize room = viewer->ScrollArea()->viewport()->size();
    QVERIFY(viewer->Canvas()->width() <= room.width());
    QVERIFY(viewer->Canvas()->height() <= room.height());
    QCOMPARE(viewer->ScrollArea()->horizontalScrollBar()->maximum(), 0);
    const QImage shown = Shown();
    QCOMPARE(shown.pixel(At(5, 5)), ShownOpaque(kTopLeft));
    QCOMPARE(shown.pixel(At(594, 394)), ShownOpaque(kBottomRight));
    QVERIFY(viewer->StatusText().startsWith("600 x 400 pixels, "));
    QVERIFY(viewer->StatusText().endsWith("(fit to window)"));

    // Fitting follows the window's size.
    const double small = viewer->Zoom();
    viewer->resize(800, 600);
    QTRY_VERIFY(viewer->Zoom() > small);
  }

  // At 1:1 each pixel is one screen pixel and the scroll bars reach every
  // part of the picture.
  void actualSizeScrolls() {
    Open({400, 320});
    QTest::keyClick(viewer.get(), Qt::Key_1);
    QVERIFY(!viewer->FitToWindow());
    QCOMPARE(viewer->Zoom(), 1.0);
    QCOMPARE(viewer->Canvas()->size(), QSize(600, 400));
    QCOMPARE(viewer->StatusText(), QString("600 x 400 pixels, 100 %"));
    QScrollBar* h = viewer->ScrollArea()->horizontalScrollBar();
    QScrollBar* v = viewer->ScrollArea()->verticalScrollBar();
    h->setValue(0);
    v->setValue(0);
    QCOMPARE(Shown().pixel(0, 0), ShownOpaque(kTopLeft));
    h->setValue(h->maximum());
    v->setValue(v->maximum());
    const QSize room = viewer->ScrollArea()->viewport()->size();
    QCOMPARE(Shown().pixel(room.width() - 1, room.height() - 1), ShownOpaque(kBottomRight));
    QCOMPARE(Shown().pixel(room.width() - 41, room.height() - 41), ShownOpaque(0xFF808080));

    // A drag moves the picture with the mouse.
    QWidget* canvas = viewer->Canvas();
    const auto mouse = [&](QEvent::Type Type, QPoint At, Qt::MouseButtons Buttons) {
      QMouseEvent event(Type, At, canvas->mapToGlobal(At), Qt::LeftButton, Buttons, Qt::NoModifier);
      QApplication::sendEvent(canvas, &event);
    };
    const QPoint from(h->value() + 100, v->value() + 100);
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(QEvent::MouseMove, from + QPoint(50, 30), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, from + QPoint(50, 30), Qt::NoButton);
    QCOMPARE(h->value(), h->maximum() - 50);
    QCOMPARE(v->value(), v->maximum() - 30);
  }

  // "+" and "-" step a ladder of fourth roots of 2 that holds 1:1, within
  // 1/64 .. 32; enlarged pixels stay sharp squares.
  void zoomKeys() {
    Open({400, 320});
    viewer->SetZoom(1);
    QTest::keyClick(viewer.get(), Qt::Key_Plus);
    QCOMPARE(viewer->Zoom(), std::exp2(0.25));
    QTest::keyClick(viewer.get(), Qt::Key_Minus);
    QCOMPARE(viewer->Zoom(), 1.0);
    QTest::keyClick(viewer.get(), Qt::Key_Minus);
    QCOMPARE(viewer->Zoom(), std::exp2(-0.25));
    for (int i = 0; i < 5; ++i) QTest::keyClick(viewer.get(), Qt::Key_Equal);
    QCOMPARE(viewer->Zoom(), 2.0);
    QCOMPARE(viewer->Canvas()->size(), QSize(1200, 800));
    for (int i = 0; i < 40; ++i) QTest::keyClick(viewer.get(), Qt::Key_Plus);
    QCOMPARE(viewer->Zoom(), 32.0);
    for (int i = 0; i < 80; ++i) QTest::keyClick(viewer.get(), Qt::Key_Minus);
    QCOMPARE(viewer->Zoom(), 1.0 / 64);

    // From a fitted zoom the keys go to the next step of the ladder.
    viewer->SetFitToWindow(true);
    const double fitted = viewer->Zoom();
    QTest::keyClick(viewer.get(), Qt::Key_Plus);
    QVERIFY(!viewer->FitToWindow());
    QVERIFY(viewer->Zoom() > fitted && viewer->Zoom() <= fitted * std::exp2(0.25));

    viewer->SetZoom(8);
    viewer->ScrollArea()->horizontalScrollBar()->setValue(299 * 8);
    viewer->ScrollArea()->verticalScrollBar()->setValue(199 * 8);
    const QImage shown = Shown();
    const QPoint middle = At(300, 200);
    for (int dy = -4; dy < 4; ++dy)
      for (int dx = -4; dx < 4; ++dx)
        QCOMPARE(shown.pixel(middle + QPoint(dx, dy)), ShownOpaque(kMiddle));
    QCOMPARE(shown.pixel(middle + QPoint(-5, 0)), ShownOpaque(kClear));
  }

  // The wheel zooms about the point under the mouse, which stays put.
  void wheelZoomsAboutTheMouse() {
    Open({400, 320});
    viewer->SetZoom(1);
    const QPoint mouse = At(300, 200);
    Wheel(120, mouse);
    QCOMPARE(viewer->Zoom(), std::exp2(0.25));
    Wheel(240, mouse);
    QCOMPARE(viewer->Zoom(), std::exp2(0.75));
    QVERIFY((At(300, 200) - mouse).manhattanLength() <= 2);
    QCOMPARE(Shown().pixel(mouse), ShownOpaque(kMiddle));
    Wheel(-60, mouse);  // half a notch does nothing yet
    QCOMPARE(viewer->Zoom(), std::exp2(0.75));
    Wheel(-60, mouse);
    QCOMPARE(viewer->Zoom(), std::exp2(0.5));
  }

  // Alpha is ignored as in the panes, or shown over the checkerboard.
  void alphaOverCheckerboard() {
    Open({800, 600});
    viewer->SetZoom(1);
    QVERIFY(!viewer->ShowAlpha());
    QCOMPARE(Shown().pixel(At(285, 185)), ShownOpaque(kClear));
    QTest::keyClick(viewer.get(), Qt::Key_A);
    QVERIFY(viewer->ShowAlpha());
    const QImage shown = Shown();
    QSet<QRgb> clear;
    for (int y = 180; y < 220; y += 3)
      for (int x = 280; x < 320; x += 3) clear << shown.pixel(At(x, y));
    QCOMPARE(clear, (QSet<QRgb>{qRgb(204, 204, 204), qRgb(153, 153, 153)}));
    QCOMPARE(shown.pixel(At(5, 5)), ShownOpaque(kTopLeft));
  }

  // The viewer follows its pane: a new picture, another size, or an empty one.
  void followsThePicture() {
    Open({800, 600});
    viewer->SetZoom(1);
    TBitmap32* picture = view->Bitmap();
    picture->SetDimensions(100, 50);
    picture->FillAll(kBottomRight);
    QCOMPARE(viewer->Canvas()->size(), QSize(100, 50));
    QTRY_COMPARE(Shown().pixel(At(50, 25)), ShownOpaque(kBottomRight));
    QCOMPARE(viewer->StatusText(), QString("100 x 50 pixels, 100 %"));
    picture->SetDimensions(0, 0);
    QCOMPARE(viewer->StatusText(), QString("The picture is empty"));
    viewer->Canvas()->grab();  // paints nothing, fails nothing
  }

  // Torn down in either order, neither touches the other once gone.
  void outlivesItsView() {
    Open({400, 320});
    view.reset();
    QVERIFY(viewer->Source() == nullptr);
    viewer.reset();
    view = std::make_unique<TImage32>(nullptr);
    Open({400, 320});
    viewer.reset();
    FillPicture(*view->Bitmap());  // no viewer left to call
  }
};

QTEST_MAIN(PictureViewerTest)
#include "picture_viewer_test.moc"
