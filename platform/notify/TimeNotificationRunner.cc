/*
 * Takes the due notifications off the shared list in one step, then starts their programs one by
 * one without waiting for them to exit.
 */
#include "platform/notify/TimeNotificationRunner.h"

#include <string>
#include <vector>

#include "platform/debug/DebugOutput.h"
#include "platform/errors/LastError.h"
#include "platform/notify/DeviceProgram.h"
#include "platform/notify/TimeNotifications.h"
#include "platform/text/CodePage.h"
#include "platform/time/Time.h"

namespace plat {

int RunDueTimeNotifications() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  std::vector<TimeNotification> due;
  if (!TakeDueTimeNotifications(now, &due)) return 0;
  int started = 0;
  for (const TimeNotification& n : due) {
    if (StartDeviceProgram(n.application, n.arguments)) {
      ++started;
      continue;
    }
    // Read before the message is built, since the calls that build and print it might replace the
    // last error.
    const uint32_t error = GetLastError();
    OutputDebugString(u"*RunDueTimeNotifications() cannot start " + n.application + u" (error " +
                      Utf8ToWide(std::to_string(error)) + u")\r\n");
  }
  // With three due and one program missing, this is 2.
  return started;
}

}  // namespace plat
