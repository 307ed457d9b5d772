// Why the program was started, read by the main window's timers, the data
// layer and the receive threads: atomics, since those run on other threads.
#pragma once
#include <atomic>
#include <cstdint>

// Started to receive the carrier account's mail ("-receiveKmail"), or a close
// waits for that receive.
extern std::atomic<uint32_t> g_startForKmail;
// Started for the unattended timed receive ("-t"), or a close waits for it.
extern std::atomic<uint32_t> g_startUnattended;
