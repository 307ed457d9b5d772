// The platform's time notifications: "start this program with these
// arguments at this local time". They live in one text file under the device
// root (.platform/notifications.txt, one notification per line) so every
// process, and a person debugging, sees the same list. Nothing here starts
// programs: the device's runner (TimeNotificationRunner.h) takes the due
// ones and starts them.
//
// Thread- and process-safe: each call reads or rewrites the file under a
// named mutex. Failing calls return 0/false and set the platform last error.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/time/Time.h"

namespace plat {

inline constexpr uint32_t kNotifyTriggerTime = 2;  // at a time

struct TimeNotification {
  uint32_t type = kNotifyTriggerTime;
  uint32_t event = 0;
  std::u16string application;  // device path of the program
  std::u16string arguments;
  SYSTEMTIME start{};          // local time
  SYSTEMTIME end{};            // all zero: none
};

// Registers a notification; returns its handle (never 0), or 0 on failure.
uint32_t SetTimeNotification(const TimeNotification& notification);
// The handles of up to `max` pending notifications, oldest first.
bool GetTimeNotificationHandles(std::vector<uint32_t>* handles, size_t max);
// ERROR_INVALID_HANDLE for an unknown handle.
bool GetTimeNotification(uint32_t handle, TimeNotification* notification);
bool ClearTimeNotification(uint32_t handle);
// Clears every time-triggered notification whose start is at or before `now`
// (local time) and gives them, oldest first. The clear is the claim: of
// several programs that look at once, each notification goes to one.
bool TakeDueTimeNotifications(const SYSTEMTIME& now, std::vector<TimeNotification>* due);

}  // namespace plat

namespace plat::test {
// While set, SetTimeNotification fails (ERROR_NOT_ENOUGH_MEMORY).
void SetTimeNotificationFails(bool fails);
}  // namespace plat::test
