/*
 * Replaces the pending timed start of one program: old notifications whose application matches are
 * cleared, then a new one is set for the local time plus the given minutes.
 */
#include "corvane/store/RecvTimer.h"

#include <cstdio>
#include <vector>

#include "corvane/store/CorvaneErrorCodes.h"
#include "platform/debug/DebugOutput.h"
#include "platform/notify/TimeNotifications.h"
#include "platform/time/Time.h"

namespace {
constexpr char16_t kRecvTimerProgram[] = u"\\Windows\\NXRecvTimer.exe";
constexpr size_t kMaxHandles = 100;
}  // namespace

int SetRecvTimer(bool enable, int minutes) {
  char line[64];
  std::snprintf(line, sizeof line, "[[ SetRecvTimer(%d, %d) ]]\r\n", enable ? 1 : 0, minutes);
  plat::OutputDebugStringA(line);

  std::vector<uint32_t> handles;
  if (plat::GetTimeNotificationHandles(&handles, kMaxHandles)) {
    for (uint32_t h : handles) {
      plat::TimeNotification n;
      if (plat::GetTimeNotification(h, &n) && n.application == kRecvTimerProgram) plat::ClearTimeNotification(h);
    }
  }
  // Clearing has already happened, so switching off is done here.
  if (!enable) return 0;

  plat::SYSTEMTIME now;
  plat::GetLocalTime(&now);
  plat::FILETIME ft;
  plat::SystemTimeToFileTime(&now, &ft);
  uint64_t t = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  // FILETIME counts 100 ns units, 10,000,000 to the second, so 5 minutes add 3,000,000,000. The
  // 64-bit sum carries over hours, days and months, which editing SYSTEMTIME fields would not.
  t += static_cast<uint64_t>(static_cast<int64_t>(minutes) * 60 * 10000000LL);
  ft = {static_cast<uint32_t>(t), static_cast<uint32_t>(t >> 32)};

  plat::TimeNotification n;
  n.type = plat::kNotifyTriggerTime;
  n.event = 0;
  n.application = kRecvTimerProgram;
  n.arguments = u"-t";
  // Either failure is reported after the old notifications are already gone.
  if (!plat::FileTimeToSystemTime(&ft, &n.start) || plat::SetTimeNotification(n) == 0) {
    plat::OutputDebugStringA("CeSetUserNotificationEx false  ");
    return static_cast<int>(CRVN_ERR_RECV_TIMER);
  }
  return 0;
}
