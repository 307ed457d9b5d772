#include "quillo/recvtimer/RecvTimerProgram.h"

#include <cstdint>
#include <string>

#include "corvane/store/NXCommonSettingInterface.h"
#include "corvane/store/RecvTimer.h"
#include "platform/debug/DebugOutput.h"
#include "platform/errors/LastError.h"
#include "platform/notify/DeviceProgram.h"

namespace {

// The settings page keeps the interval within these; a file holding another
// value would have the timer fire at once, again and again.
constexpr uint32_t kMinMinutes = 10;
constexpr uint32_t kMaxMinutes = 99;
constexpr uint32_t kDefaultMinutes = 15;

}  // namespace

int RunRecvTimer(std::u16string_view commandLine) {
  if (commandLine != u"-t") return 0;
  NXCommonSettingInterface common(u"");
  NXCommonSettingInterface::Attributes settings;
  settings.mask0 = 0x1 | 0x2;  // the switch and the interval
  if (!common.GetCommonSettingAttributes(&settings)) {
    plat::OutputDebugStringA("*NXRecvTimer: the common settings cannot be read\r\n");
    return 1;
  }
  if (!settings.bPeriodicRetrievingEnabledModule) return 0;
  uint32_t minutes = settings.uiPeriodicRetrievingMin;
  if (minutes < kMinMinutes || minutes > kMaxMinutes) minutes = kDefaultMinutes;
  if (SetRecvTimer(true, static_cast<int>(minutes)) != 0)
    plat::OutputDebugStringA("*NXRecvTimer: the next receive cannot be set\r\n");
  int code = 0;
  if (!plat::StartDeviceProgram(kMailProgramPath, u"-t", &code)) {
    plat::OutputDebugStringA("*NXRecvTimer: Quillo cannot be started (error " +
                             std::to_string(plat::GetLastError()) + ")\r\n");
    return 1;
  }
  return 0;
}
