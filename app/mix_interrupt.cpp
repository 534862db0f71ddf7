#include "app/mix_interrupt.h"

#include "app/safe_write.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

std::atomic<bool> lineOpen{false};

// Ends an open progress line. A terminal whose output is stopped (Ctrl+S)
// can hold a writer inside the lock; the newline then goes without it
// rather than keep the program from ending.
void EndOpenLine() {
  std::unique_lock lock(ProgressLineLock(), std::defer_lock);
  (void)lock.try_lock_for(std::chrono::milliseconds(200));
  if (!lineOpen) return;
  const char newline = '\n';
  while (write(STDERR_FILENO, &newline, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::timed_mutex& ProgressLineLock() {
  static std::timed_mutex lock;
  return lock;
}

void SetProgressLineOpen(bool Open) { lineOpen = Open; }

void RemoveTemporariesOnInterrupt() {
  sigset_t taken;
  sigemptyset(&taken);
  for (const int signal : {SIGHUP, SIGINT, SIGTERM}) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
      sigaddset(&taken, signal);
  }
  if (sigisemptyset(&taken)) return;
  pthread_sigmask(SIG_BLOCK, &taken, nullptr);
  // A thread that waits rather than a handler: removing the files takes a
  // lock and allocates, which a handler must not.
  std::thread([taken] {
    int signal = 0;
    while (sigwait(&taken, &signal) != 0) {
    }
    AbandonSafeWrites();
    EndOpenLine();
    _exit(128 + signal);
  }).detach();
}
