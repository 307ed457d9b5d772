#include "platform/controls/SystemControls.h"

#include "platform/controls/Edit.h"

namespace plat {

std::span<const SystemControlClass> SystemControlClasses() {
  // One row per control class; the controls' own files define the procedures.
  static const SystemControlClass kClasses[] = {
      {kEditClass, EditControlProc, CS_DBLCLKS, sizeof(void*)},
      {kRichEditClass, RichEditControlProc, CS_DBLCLKS, sizeof(void*)},
      {nullptr, nullptr, 0, 0},  // end marker, keeps the table non-empty
  };
  return {kClasses, std::size(kClasses) - 1};
}

}  // namespace plat
