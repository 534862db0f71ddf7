#include "app/mix_interrupt.h"

#include "app/safe_write.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <thread>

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
    _exit(128 + signal);
  }).detach();
}
