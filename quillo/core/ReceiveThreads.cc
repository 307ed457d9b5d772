/*
 * Keeps one atomic flag for each background receive, written by the mark functions and read by the
 * queries, so threads need no lock.
 */
#include "quillo/core/ReceiveThreads.h"

#include <atomic>

namespace {

std::atomic<bool> g_kmailRunning{false};
std::atomic<bool> g_timedRunning{false};

}  // namespace

void StartKmailReceiveThread() {}
void StartTimedReceiveThread() {}
bool IsKmailReceiveRunning() { return g_kmailRunning; }
bool IsTimedReceiveRunning() { return g_timedRunning; }
void MarkKmailReceiveRunning(bool running) { g_kmailRunning = running; }
void MarkTimedReceiveRunning(bool running) { g_timedRunning = running; }
