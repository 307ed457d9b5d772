// The installer hook: device model test before installing, firmware version
// test after it. No state, no threads; every call starts afresh.
#include "corvane-setup/CorvaneSetup.h"

#include <cstring>
#include <string>
#include <string_view>

#include "corvane-setup/Firmprobe.h"
#include "platform/debug/DebugOutput.h"
#include "platform/device/DeviceInfo.h"
#include "platform/modules/Modules.h"
#include "platform/msgbox/MessageBox.h"

namespace {

constexpr std::u16string_view kTargetModel = u"VARKEN RT580KV";
constexpr std::u16string_view kAcceptedVersions[] = {u"2.02", u"2.02a"};
constexpr char16_t kErrorCaption[] = u"エラー";
constexpr char16_t kWrongModelText[] = u"この端末にはインストールできません。";
constexpr char16_t kWrongVersionText[] = u"この端末バージョンにはインストールできません。";

constexpr int kContinue = 0;
constexpr int kCancel = 1;

constexpr size_t kOemBufferUnits = 1024 / sizeof(char16_t);

void Debug(std::u16string_view text) { plat::OutputDebugString(text); }

// Code units before the first zero, never past the buffer.
size_t BoundedLength(const char16_t* s, size_t units) {
  size_t n = 0;
  while (n < units && s[n] != 0) ++n;
  return n;
}

}  // namespace

extern "C" {

int Install_Init(void* parentWindow, int, int, const char16_t*) {
  Debug(u"Install RT580KV LUMA5-Mail Special CAB! \r\n");

  char16_t oem[kOemBufferUnits];
  std::memset(oem, 0, sizeof oem);
  const uint32_t what = plat::SPI_GETOEMINFO;
  uint32_t returned = 0;
  if (!plat::KernelIoControl(plat::IOCTL_HAL_GET_DEVICE_INFO, &what, sizeof what, oem,
                             sizeof oem, &returned)) {
    return kCancel;
  }
  // Whatever the query wrote, the string ends inside the buffer.
  oem[kOemBufferUnits - 1] = 0;
  const std::u16string_view model(oem, BoundedLength(oem, kOemBufferUnits));

  Debug(u"Install_Init OEM INFO " + std::u16string(model) + u"\r\n");
  if (model == kTargetModel) return kContinue;
  plat::MessageBox(parentWindow, kWrongModelText, kErrorCaption, plat::MB_OK);
  return kCancel;
}

int Install_Exit(void* parentWindow, const char16_t*, uint16_t, uint16_t, uint16_t, uint16_t,
                 uint16_t) {
  Debug(u"Install_Exit \r\n");

  plat::HMODULE library = plat::LoadLibrary(u"Firmprobe");
  if (!library) return kCancel;
  auto getRomVer = reinterpret_cast<GetRomVerFn>(plat::GetProcAddress(library, u"GetRomVer"));
  if (!getRomVer) {
    plat::FreeLibrary(library);
    return kCancel;
  }
  char16_t version[kRomVerBufferUnits];
  std::memset(version, 0, sizeof version);
  getRomVer(version);
  plat::FreeLibrary(library);

  // A library that fills the whole buffer still leaves a terminated string.
  version[kRomVerBufferUnits - 1] = 0;
  size_t length = BoundedLength(version, kRomVerBufferUnits);
  // Only a version longer than five units may carry a trailing CR LF; the
  // first CR LF pair ends it.
  if (length > 5) {
    for (size_t i = 0; i < length; ++i) {
      if (version[i] == u'\r' && version[i + 1] == u'\n') {
        length = i;
        break;
      }
    }
  }
  const std::u16string_view text(version, length);

  Debug(u"Install_Exit Version = [" + std::u16string(text) + u"]\r\n");
  for (std::u16string_view accepted : kAcceptedVersions) {
    if (text == accepted) return kContinue;
  }
  plat::MessageBox(parentWindow, kWrongVersionText, kErrorCaption, plat::MB_OK);
  return kCancel;
}

int Uninstall_Init(void*, const char16_t*) { return kContinue; }

int Uninstall_Exit(void*) { return kContinue; }

}  // extern "C"
