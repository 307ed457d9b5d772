/*
 * Reads item positions from a dialog template and moves the dialog's existing child windows there,
 * pairing the two by control id.
 */
#include "platform/framework/Relayout.h"

#include <map>
#include <vector>

#include "platform/resources/Resources.h"
#include "platform/windows/Dialog.h"
#include "platform/windows/DialogTemplate.h"
#include "platform/windows/Windows.h"

namespace plat::DRA {

BOOL RelayoutDialog(HINSTANCE resources, HWND dialog, const char16_t* templateName) {
  DialogTemplate tmpl;
  if (!IsWindow(dialog) || !LoadDialogTemplate(resources, templateName, &tmpl)) return FALSE;
  // The dialog's children by id, in z order (= tab order).
  std::map<int, std::vector<HWND>> children;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) children[GetDlgCtrlID(c)].push_back(c);
  // Counts the windows already taken for each id, so a second item with id -1 gets the second such
  // window.
  std::map<int, size_t> used;
  for (const DialogItemTemplate& item : tmpl.items) {
    auto it = children.find(item.id);
    if (it == children.end()) continue;
    size_t& n = used[item.id];
    if (n >= it->second.size()) continue;
    HWND control = it->second[n++];
    RECT r{item.x, item.y, item.x + item.cx, item.y + item.cy};
    MapDialogRect(dialog, &r);
    // SWP_NOZORDER keeps the tab order, which the next relayout needs to pair controls sharing an
    // id.
    SetWindowPos(control, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return TRUE;
}

}  // namespace plat::DRA
