#pragma once

// Makes SIGHUP (its terminal closed), SIGINT and SIGTERM end quorvane-mix
// with status 129, 130 and 143 once the temporary files of the writes under
// way are removed, so an interrupted run leaves no half-written file beside
// its targets. A signal the process
// was started with ignored stays ignored. Call it before any other thread
// starts: the signals are blocked in the calling thread, which the later
// threads inherit, and taken by a thread of their own.
void RemoveTemporariesOnInterrupt();
