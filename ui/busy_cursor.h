#pragma once

#include <QApplication>
#include <QCursor>

// Shows the busy cursor over every window for the life of the object, for
// work that keeps the event loop waiting (reading, decoding, writing a
// picture). Nested scopes stack; the cursor returns when the last one ends,
// also when an exception leaves the scope.
class TBusyCursor {
public:
  TBusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};
