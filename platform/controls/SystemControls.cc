/*
 * Gathers the built-in control classes into one fixed table and hands it out as a read-only span.
 * Each row pairs a class name with its window procedure, class style and extra window bytes. The
 * extra bytes must fit what the procedure stores there: the tab control, for one, keeps its state
 * pointer at offset 0.
 */
#include "platform/controls/SystemControls.h"

#include "platform/controls/Button.h"
#include "platform/controls/ComboBox.h"
#include "platform/controls/CommonControlClasses.h"
#include "platform/controls/ControlState_private.h"
#include "platform/controls/Edit.h"
#include "platform/controls/ListBox.h"
#include "platform/controls/Progress.h"
#include "platform/controls/Static.h"

namespace plat {

std::span<const SystemControlClass> SystemControlClasses() {
  // One row per control class; the controls' own files define the procedures.
  static const SystemControlClass kClasses[] = {
      {kEditClass, EditControlProc, CS_DBLCLKS, sizeof(void*)},
      {kRichEditClass, RichEditControlProc, CS_DBLCLKS, sizeof(void*)},
      {kStaticClass, StaticProc, CS_DBLCLKS, ctl::kStateExtra},
      {kButtonClass, ButtonProc, CS_DBLCLKS, ctl::kStateExtra},
      {kListBoxClass, ListBoxProc, CS_DBLCLKS, ctl::kStateExtra},
      {kComboLBoxClass, ListBoxProc, CS_DBLCLKS, ctl::kStateExtra},
      {kComboBoxClass, ComboBoxProc, CS_DBLCLKS, ctl::kStateExtra},
      {kProgressClass, ProgressProc, 0, ctl::kStateExtra},
      {kListViewClass, ListViewWndProc, CS_DBLCLKS | CS_GLOBALCLASS, sizeof(void*)},
      {kHeaderClass, HeaderWndProc, CS_DBLCLKS | CS_GLOBALCLASS, sizeof(void*)},
      {kTreeViewClass, TreeViewWndProc, CS_GLOBALCLASS, sizeof(void*)},
      {kTabControlClass, TabControlWndProc, CS_GLOBALCLASS, sizeof(void*)},
      {nullptr, nullptr, 0, 0},  // end marker, keeps the table non-empty
  };
  // The marker row is left out: 13 rows give a span of 12. The table is static, so the span stays
  // valid after the call.
  return {kClasses, std::size(kClasses) - 1};
}

}  // namespace plat
