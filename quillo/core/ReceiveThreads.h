// The two background receives of the main window: the carrier account's
// mail ("-receiveKmail") and the unattended timed receive ("-t"), each on a
// thread of its own that the main window watches with its timers.
// Thread-safe.
#pragma once
#include <cstdint>

// Nothing when that thread already runs.
void StartKmailReceiveThread();
void StartTimedReceiveThread();
bool IsKmailReceiveRunning();
bool IsTimedReceiveRunning();
// Stop the carrier receive's waiting or cancel the timed receive (over every
// account still to come, and its closing pause) without waiting: the
// receive ends within a few seconds whatever the server does.
void StopKmailReceive();
void StopTimedReceive();
// The same, then wait for the thread to end; messages sent to this thread
// are answered meanwhile.
void StopKmailReceiveThread();
void StopTimedReceiveThread();
// An unattended receive is stopped once it has run this long (shared
// clock), so that "-t" always ends.
inline constexpr uint32_t kTimedReceiveBoundMs = 10 * 60 * 1000;
// The carrier thread first, then the unattended one.
void StopBackgroundReceives();
// For tests: a receive that runs (or ended) without a thread.
void MarkKmailReceiveRunning(bool running);
void MarkTimedReceiveRunning(bool running);
