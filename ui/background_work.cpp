#include "ui/background_work.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDropEvent>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

namespace {

bool IsInput(QEvent::Type Type) {
  switch (Type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
      return true;
    default:
      return false;
  }
}

bool IsDragOver(QEvent::Type Type) {
  return Type == QEvent::DragEnter || Type == QEvent::DragMove || Type == QEvent::Drop;
}

// Holds the input delivered to the application's objects while it exists
// (as an application-wide event filter) and posts copies of it to the same
// receivers, in the same order, when it goes.
class THeldInput : public QObject {
public:
  THeldInput() { QCoreApplication::instance()->installEventFilter(this); }

  ~THeldInput() override {
    QCoreApplication::instance()->removeEventFilter(this);
    for (THeld& held : held_)
      if (held.Receiver) QCoreApplication::postEvent(held.Receiver, held.Event.release());
  }

  THeldInput(const THeldInput&) = delete;
  THeldInput& operator=(const THeldInput&) = delete;

protected:
  bool eventFilter(QObject* Receiver, QEvent* Event) override {
    if (IsInput(Event->type())) {
      held_.push_back({Receiver, std::unique_ptr<QEvent>(Event->clone())});
      return true;
    }
    if (IsDragOver(Event->type())) {
      static_cast<QDropEvent*>(Event)->setDropAction(Qt::IgnoreAction);
      Event->ignore();
      return true;
    }
    return false;
  }

private:
  struct THeld {
    QPointer<QObject> Receiver;
    std::unique_ptr<QEvent> Event;
  };
  std::vector<THeld> held_;
};

}  // namespace

void RunInBackground(const std::function<void()>& Work) {
  QCoreApplication* application = QCoreApplication::instance();
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  if (application == nullptr || dispatcher == nullptr ||
      QThread::currentThread() != application->thread())
    return Work();

  THeldInput held;
  std::atomic<bool> done = false;
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      Work();
    } catch (...) {
      failure = std::current_exception();
    }
    done.store(true, std::memory_order_release);
    // A wake-up is kept until the dispatcher next waits, so it cannot be
    // lost between the check of done and the wait below.
    dispatcher->wakeUp();
  });
  {
    // Work may use what this frame holds, so the thread ends before it.
    struct TJoin {
      std::thread& Thread;
      ~TJoin() { Thread.join(); }
    } join{worker};
    while (!done.load(std::memory_order_acquire))
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                      QEventLoop::WaitForMoreEvents);
  }
  if (failure) std::rethrow_exception(failure);
}
