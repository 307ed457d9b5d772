// The two background receives of the main window: the carrier account's
// mail ("-receiveKmail") and the unattended timed receive ("-t"), each on a
// thread of its own that the main window watches with its timers.
// Thread-safe.
#pragma once

// Nothing when that thread already runs.
void StartKmailReceiveThread();
void StartTimedReceiveThread();
bool IsKmailReceiveRunning();
bool IsTimedReceiveRunning();
// Stop the carrier receive's waiting or cancel the timed receive, then wait
// for the thread to end; messages sent to this thread are answered meanwhile.
void StopKmailReceiveThread();
void StopTimedReceiveThread();
// The carrier thread first, then the unattended one.
void StopBackgroundReceives();
// For tests: a receive that runs (or ended) without a thread.
void MarkKmailReceiveRunning(bool running);
void MarkTimedReceiveRunning(bool running);
