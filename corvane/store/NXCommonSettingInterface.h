// The device-wide settings file CommonSetting.ini (periodic receiving and the
// feed service's today-screen display), one masked record at a time. The
// file lies in the folder named by "SystemInfoPath" under the given registry
// key and is made with its defaults when missing. Files are locked by the
// profile store; one handle per thread.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "corvane/store/CorvaneApi.h"

class NXProfileManipulator;

class CORVANE_API NXCommonSettingInterface {
 public:
  struct Attributes {
    uint32_t mask0 = 0;  // bits 0-6 select the fields below, in order
    uint32_t mask1 = 0;  // no bit used
    bool bPeriodicRetrievingEnabledModule = false;  // default false
    uint32_t uiPeriodicRetrievingMin = 0;           // default 15
    uint32_t uiTodayDispLinesTidewire = 0;          // default 3
    bool bDispTodayRefresh1Line = false;            // default true
    bool bDispTodayRefresh3Line = false;            // default true
    uint32_t uiDispTodayRefresh1LineSec = 0;        // default 4
    uint32_t uiDispTodayRefresh3LineSec = 0;        // default 12
  };

  // `key`: the registry key naming the folder; empty means the program key.
  // A failure (0x20000DF no folder, 0x20000E0 file not creatable) leaves a
  // handle whose reads and writes fail with that code.
  explicit NXCommonSettingInterface(const std::u16string& key);
  ~NXCommonSettingInterface();
  NXCommonSettingInterface(const NXCommonSettingInterface&) = delete;
  NXCommonSettingInterface& operator=(const NXCommonSettingInterface&) = delete;

  // Both clear the masks when they finish.
  bool GetCommonSettingAttributes(Attributes* attributes) const;
  bool SetCommonSettingAttributes(Attributes& attributes);

 private:
  bool CheckComSettingIni(const std::u16string& path);

  std::unique_ptr<NXProfileManipulator> profile_;
  uint32_t open_error_ = 0;
};
