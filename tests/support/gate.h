#pragma once

// A gate that one thread opens and another waits at: a test holds back a
// worker (a slowed picture reader, say) until it has looked at what the
// user-interface thread does meanwhile. The wait gives up after a while, so
// that a test whose user-interface thread never gets to open it fails
// instead of hanging.

#include <chrono>
#include <condition_variable>
#include <mutex>

class Gate {
public:
  void Open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

  // Records that someone has come to the gate; true once it is open, false
  // when it stayed shut for ten seconds.
  bool Wait() {
    std::unique_lock lock(mutex_);
    reached_ = true;
    changed_.notify_all();
    return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return open_; });
  }

  // Whether someone is at the gate or has passed it.
  bool Reached() {
    const std::lock_guard lock(mutex_);
    return reached_;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  bool reached_ = false;
};
