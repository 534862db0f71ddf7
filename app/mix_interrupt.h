#pragma once

#include <mutex>

// Makes SIGHUP (its terminal closed), SIGINT and SIGTERM end quorvane-mix
// with status 129, 130 and 143 once the temporary files of the writes under
// way are removed, so an interrupted run leaves no half-written file beside
// its targets, and once a progress line left open on standard error is ended
// (ProgressLineLock), so that the shell's prompt starts on a line of its own. A
// signal the process was started with ignored stays ignored. Call it before
// any other thread starts: the signals are blocked in the calling thread,
// which the later threads inherit, and taken by a thread of their own.
void RemoveTemporariesOnInterrupt();

// Standard error's progress line, which is written without its end so that
// it can be rewritten. Whoever writes it holds this lock and says with
// SetProgressLineOpen whether the line is left open; the interrupt takes the
// same lock, so that its newline never lands inside a line being written.
std::timed_mutex& ProgressLineLock();
void SetProgressLineOpen(bool Open);
