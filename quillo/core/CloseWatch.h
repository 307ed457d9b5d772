// The program's close asked from outside its window's thread: SIGTERM, or
// the window's close button seen while that thread was busy. Thread-safe.
#pragma once

// Asks the main window to close, as closing the window does, and watches
// the close (WatchProgramClose). Without a main window (a start under way
// that never made one) the process ends at once with `abruptStatus`.
void RequestProgramClose(int abruptStatus);

// Watches a close already asked for: a main window whose thread does not
// come back to its messages within a second of the ask (stuck drawing,
// waiting on a lock another program holds), or later stays away from them
// for five seconds while the close runs, ends the process at once with
// `abruptStatus`. What was stored survives an abrupt end (the store is kept
// for power cuts), and a person must be able to leave.
void WatchProgramClose(int abruptStatus);
