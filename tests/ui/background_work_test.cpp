#include "base/exceptions.h"
#include "support/gate.h"
#include "ui/background_work.h"

#include <QMimeData>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <optional>
#include <thread>

namespace {

// Records what reaches it, in order.
class Recorder : public QWidget {
public:
  QStringList Seen;
  int Paints = 0;

  Recorder() {
    setAcceptDrops(true);
    resize(100, 100);
  }

protected:
  void paintEvent(QPaintEvent*) override { ++Paints; }
  void keyPressEvent(QKeyEvent* Event) override { Seen << "key " + Event->text(); }
  void mousePressEvent(QMouseEvent* Event) override {
    Seen << QString("press %1,%2").arg(Event->position().x()).arg(Event->position().y());
  }
  void mouseReleaseEvent(QMouseEvent*) override { Seen << "release"; }
  void wheelEvent(QWheelEvent*) override { Seen << "wheel"; }
  void dragEnterEvent(QDragEnterEvent* Event) override { Event->acceptProposedAction(); }
  void dropEvent(QDropEvent* Event) override {
    Seen << "drop";
    Event->acceptProposedAction();
  }
};

bool DragAccepted(QWidget* Target) {
  QMimeData data;
  data.setText("dragged");
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Target, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Target, &drop);
  return drop.isAccepted();
}

}  // namespace

class BackgroundWorkTest : public QObject {
  Q_OBJECT

private slots:
  // Work runs on a thread of its own while this one handles its timers and
  // repaints: Work waits for a timer of this thread, which requests a
  // repaint, and the repaint happens before Work ends.
  void eventsGoOnWhileWorkRuns() {
    Recorder widget;
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QCoreApplication::processEvents();
    widget.Paints = 0;
    Gate gate;
    int paintsWhenOpened = -1;
    QTimer::singleShot(20, [&] { widget.update(); });
    QTimer::singleShot(200, [&] {
      paintsWhenOpened = widget.Paints;
      gate.Open();
    });
    std::thread::id worker;
    bool opened = false;
    RunInBackground([&] {
      worker = std::this_thread::get_id();
      opened = gate.Wait();
    });
    QVERIFY(opened);
    QVERIFY(worker != std::this_thread::get_id());
    QVERIFY(paintsWhenOpened >= 1);
  }

  // The exception Work raises comes out of RunInBackground as it was, its
  // class, message and nested exceptions included.
  void exceptionsPassUnchanged() {
    try {
      RunInBackground([] {
        try {
          throw EReadError("Stream read error");
        } catch (...) {
          std::throw_with_nested(EConvertError("Could not read the picture"));
        }
      });
      QFAIL("nothing raised");
    } catch (const EConvertError& e) {
      QCOMPARE(e.Message(), std::string("Could not read the picture"));
      try {
        std::rethrow_if_nested(e);
        QFAIL("nothing nested");
      } catch (const EReadError& nested) {
        QCOMPARE(nested.Message(), std::string("Stream read error"));
      }
    }
    // A non-standard one too.
    QVERIFY_THROWS_EXCEPTION(int, RunInBackground([] { throw 7; }));
  }

  // Input that arrives during the work waits: nothing reaches the widget
  // until the event loop runs again after RunInBackground has returned, and
  // then everything does, in the order it came.
  void inputWaitsAndKeepsItsOrder() {
    Recorder widget;
    widget.show();
    QVERIFY(QTest::qWaitForWindowActive(&widget));
    widget.setFocus();
    Gate gate;
    QStringList seenDuring{"not run"};
    QTimer::singleShot(20, [&] {
      QTest::keyClick(&widget, Qt::Key_A);
      QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(7, 9));
      QWheelEvent wheel(QPointF(5, 5), widget.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(&widget, &wheel);
      QTest::keyClick(&widget, Qt::Key_B);
      seenDuring = widget.Seen;
      gate.Open();
    });
    bool opened = false;
    RunInBackground([&] { opened = gate.Wait(); });
    QVERIFY(opened);
    QCOMPARE(seenDuring, QStringList());
    QCOMPARE(widget.Seen, QStringList());
    QCoreApplication::processEvents();
    QCOMPARE(widget.Seen, (QStringList{"key a", "press 7,9", "release", "wheel", "key b"}));
  }

  // A drag cannot wait for its data: it is refused while the work runs and
  // taken again afterwards.
  void dragsAreRefusedMeanwhile() {
    Recorder widget;
    widget.show();
    Gate gate;
    std::optional<bool> acceptedDuring;
    QTimer::singleShot(20, [&] {
      acceptedDuring = DragAccepted(&widget);
      gate.Open();
    });
    bool opened = false;
    RunInBackground([&] { opened = gate.Wait(); });
    QVERIFY(opened);
    QCOMPARE(acceptedDuring, std::optional(false));
    QCoreApplication::processEvents();
    QCOMPARE(widget.Seen, QStringList());
    QVERIFY(DragAccepted(&widget));
    QCOMPARE(widget.Seen, QStringList{"drop"});
  }

  // Input to a widget that is gone by the end of the work goes nowhere;
  // the input of the others still arrives.
  void inputToAWidgetGoneMeanwhile() {
    auto* gone = new Recorder;
    Recorder stays;
    gone->show();
    stays.show();
    Gate gate;
    QTimer::singleShot(20, [&] {
      QTest::keyClick(gone, Qt::Key_A);
      QTest::keyClick(&stays, Qt::Key_B);
      delete gone;
      gate.Open();
    });
    bool opened = false;
    RunInBackground([&] { opened = gate.Wait(); });
    QVERIFY(opened);
    QCoreApplication::processEvents();
    QCOMPARE(stays.Seen, QStringList{"key b"});
  }

  // Off the application's thread there is no event loop to keep going:
  // Work runs right there.
  void offTheApplicationsThreadWorkRunsInPlace() {
    std::thread::id caller, ran;
    std::thread other([&] {
      caller = std::this_thread::get_id();
      RunInBackground([&] { ran = std::this_thread::get_id(); });
    });
    other.join();
    QCOMPARE(ran, caller);
  }
};

QTEST_MAIN(BackgroundWorkTest)
#include "background_work_test.moc"
