#pragma once

// The calling thread's processor time, for benchmarks that time two pieces
// of work in alternation inside one loop and report their ratio.

#include <ctime>

inline double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
