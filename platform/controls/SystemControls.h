// The control classes every process has without registering them, as the
// phone's system classes: statics, buttons, edits, list and combo boxes, the
// common controls. The window layer looks them up by name on first use.
//
// A control file adds its class to the table in SystemControls.cc.
#pragma once
#include <span>

#include "platform/windows/WinTypes.h"

namespace plat {

struct SystemControlClass {
  const char16_t* name;
  WNDPROC proc;
  UINT style;    // CS_*
  int wndExtra;  // bytes of window extra the control's users may read
};

std::span<const SystemControlClass> SystemControlClasses();

}  // namespace plat
