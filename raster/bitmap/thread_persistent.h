#pragma once

#include "base/persistent.h"

#include <cstdint>
#include <exception>
#include <mutex>

// A persistent object with change notification, update brackets and a
// re-entrant lock. Notifications inside a StartUpdate/EndUpdate bracket are
// dropped, not queued: the owner of the bracket notifies once afterwards.
class TThreadPersistent : public TPersistent {
public:
  TThreadPersistent() = default;
  TThreadPersistent(const TThreadPersistent&) = delete;
  TThreadPersistent& operator=(const TThreadPersistent&) = delete;
  ~TThreadPersistent() override = default;

  const char* ClassName() const override { return "TThreadPersistent"; }

  void StartUpdate() { ++updateNesting_; }
  void EndUpdate();
  virtual void NotifyChanged();

  // The object's re-entrant lock: the same thread may enter it again, and
  // each EnterLock needs one LeaveLock.
  std::recursive_mutex& ObjectLock() { return objectLock_; }
  void EnterLock() { objectLock_.lock(); }
  void LeaveLock() { objectLock_.unlock(); }

  int32_t UpdateNesting() const { return updateNesting_; }

  TNotifyEvent OnChange;

private:
  std::recursive_mutex objectLock_;
  int32_t updateNesting_ = 0;
};

// Holds an object's lock for one scope.
class TLockScope {
public:
  explicit TLockScope(TThreadPersistent& Object) : object_(Object) { object_.EnterLock(); }
  ~TLockScope() { object_.LeaveLock(); }
  TLockScope(const TLockScope&) = delete;
  TLockScope& operator=(const TLockScope&) = delete;

private:
  TThreadPersistent& object_;
};

// An update bracket for one scope: StartUpdate on entry; on leaving, also by
// an exception, EndUpdate and then one NotifyChanged, so that the object's
// watchers hear of the change exactly once whatever happened inside. When an
// exception is already leaving the scope, it is the one that goes on: an
// OnChange handler that raises then is not heard.
class TUpdateScope {
public:
  explicit TUpdateScope(TThreadPersistent& Object)
      : object_(Object), exceptions_(std::uncaught_exceptions()) {
    object_.StartUpdate();
  }
  ~TUpdateScope() noexcept(false) {
    object_.EndUpdate();
    if (std::uncaught_exceptions() == exceptions_) {
      object_.NotifyChanged();
      return;
    }
    try {
      object_.NotifyChanged();
    } catch (...) {
    }
  }
  TUpdateScope(const TUpdateScope&) = delete;
  TUpdateScope& operator=(const TUpdateScope&) = delete;

private:
  TThreadPersistent& object_;
  int exceptions_;
};
