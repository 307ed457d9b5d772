// The two background receives of the main window: the carrier account's
// mail ("-receiveKmail") and the unattended timed receive ("-t"), each on a
// thread of its own that the main window watches with its timers. The
// receives themselves come with the transfers: until then a start finds
// nothing to receive and no thread runs. Thread-safe.
#pragma once

// Nothing when that thread already runs.
void StartKmailReceiveThread();
void StartTimedReceiveThread();
bool IsKmailReceiveRunning();
bool IsTimedReceiveRunning();
// Set by a receive thread while it runs.
void MarkKmailReceiveRunning(bool running);
void MarkTimedReceiveRunning(bool running);
