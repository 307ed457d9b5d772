// The dialog manager: keyboard navigation, the default button and the
// GetDlgItem family.
#include "platform/windows/DialogManager.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/errors/LastError.h"
#include "platform/windows/Controls.h"
#include "platform/windows/Dialog_private.h"
#include "platform/windows/Input.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"

namespace plat {
namespace {

using dlg::DlgCode;

std::vector<HWND> ChildrenOf(HWND dialog) {
  std::vector<HWND> out;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) out.push_back(c);
  return out;
}

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

bool IsControlParent(HWND hwnd) { return (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) != 0; }

// The control's own bits: a hidden dialog's controls count as they will be.
bool CanTakeFocus(HWND hwnd) { return (StyleOf(hwnd) & (WS_VISIBLE | WS_DISABLED)) == WS_VISIBLE; }

void Click(HWND dialog, int id, HWND control) {
  if (control && !IsWindowEnabled(control)) return;
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

// A push button its owner paints (a picture button): the action key presses
// it like any push button, not the dialog's default one.
bool IsOwnerDrawnButton(HWND hwnd, LRESULT code) {
  return (code & DLGC_BUTTON) && (StyleOf(hwnd) & BS_TYPEMASK) == BS_OWNERDRAW;
}

void PressEnter(HWND dialog, HWND focus) {
  // A focused push button is the default one while it has the focus.
  const LRESULT code = focus ? DlgCode(focus, 0, nullptr) : 0;
  if (focus && (dlg::IsPushButton(code) || IsOwnerDrawnButton(focus, code))) {
    Click(dialog, GetDlgCtrlID(focus), focus);
    return;
  }
  LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
  int id = HIWORD(static_cast<uintptr_t>(def)) == DC_HASDEFID ? LOWORD(static_cast<uintptr_t>(def)) : IDOK;
  Click(dialog, id, GetDlgItem(dialog, id));
}

// The controls Tab walks, in order: a visible, enabled child that is a
// control parent (a page inside a sheet) gives its own controls in its place.
void TabOrder(HWND parent, std::vector<HWND>* out) {
  for (HWND c : ChildrenOf(parent)) {
    if (IsControlParent(c) && CanTakeFocus(c))
      TabOrder(c, out);
    else
      out->push_back(c);
  }
}

// Tab walks the outermost control parent a dialog sits in: a dialog placed
// inside a page shares the page's order, so Tab leaves it for the page's own
// controls and comes back.
HWND TabRoot(HWND dialog) {
  HWND root = dialog;
  while ((StyleOf(root) & WS_CHILD) && IsControlParent(root)) {
    HWND up = GetParent(root);
    if (!up || !IsControlParent(up)) break;
    root = up;
  }
  return root;
}

// The entry of `order` that holds `hwnd` (itself or an ancestor below the dialog).
std::vector<HWND>::iterator Holder(std::vector<HWND>& order, HWND hwnd) {
  for (HWND h = hwnd; h; h = (StyleOf(h) & WS_CHILD) ? GetParent(h) : nullptr) {
    auto it = std::find(order.begin(), order.end(), h);
    if (it != order.end()) return it;
  }
  return order.end();
}

}  // namespace

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> all;
  TabOrder(dialog, &all);
  if (all.empty()) return nullptr;
  if (previous) std::reverse(all.begin(), all.end());
  auto it = Holder(all, control);
  size_t from = it == all.end() ? all.size() - 1 : static_cast<size_t>(it - all.begin());
  for (size_t step = 1; step <= all.size(); ++step) {
    HWND c = all[(from + step) % all.size()];
    if ((StyleOf(c) & WS_TABSTOP) && CanTakeFocus(c)) return c;
  }
  return nullptr;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  // A group lies among the siblings of one parent.
  std::vector<HWND> all;
  TabOrder(dialog, &all);
  auto holder = Holder(all, control);
  if (holder == all.end()) return GetNextDlgTabItem(dialog, nullptr, FALSE);
  HWND start = *holder;
  all = ChildrenOf(GetParent(start));
  auto it = std::find(all.begin(), all.end(), start);
  // The group: from its WS_GROUP control (or the first) up to the next one.
  size_t at = static_cast<size_t>(it - all.begin());
  size_t first = at;
  while (first > 0 && !(StyleOf(all[first]) & WS_GROUP)) --first;
  size_t end = at + 1;
  while (end < all.size() && !(StyleOf(all[end]) & WS_GROUP)) ++end;
  size_t count = end - first;
  for (size_t step = 1; step <= count; ++step) {
    size_t offset = previous ? (at - first + count - step % count) % count : (at - first + step) % count;
    HWND c = all[first + offset];
    // A label inside the group is passed over: focused, it shows nothing.
    if (CanTakeFocus(c) && !(DlgCode(c, 0, nullptr) & DLGC_STATIC)) return c;
  }
  return start;
}

BOOL IsDialogMessageW(HWND dialog, MSG* msg) {
  if (!msg || !IsWindow(dialog)) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  auto dispatch = [&] {
    TranslateMessage(msg);
    DispatchMessageW(msg);
    return TRUE;
  };
  if (msg->message != WM_KEYDOWN && msg->message != WM_CHAR) return dispatch();

  // Keys typed ahead were queued for the focus of their time: navigation
  // goes from the focus of now.
  HWND focus = GetFocus();
  if (focus && focus != dialog && IsChild(dialog, focus)) {
    msg->hwnd = focus;
  } else {
    focus = msg->hwnd == dialog ? nullptr : msg->hwnd;
  }
  LRESULT code = DlgCode(msg->hwnd, msg->wParam, msg);
  if (code & DLGC_WANTMESSAGE) return dispatch();

  if (msg->message == WM_CHAR) {
    // The keys handled below leave no character behind.
    bool navigation = msg->wParam == u'\t' || msg->wParam == u'\r' || msg->wParam == 0x1B;
    if (navigation && !(code & (DLGC_WANTCHARS | DLGC_WANTTAB))) return TRUE;
    return dispatch();
  }

  switch (msg->wParam) {
    case VK_TAB: {
      if (code & DLGC_WANTTAB) break;
      bool back = GetKeyState(VK_SHIFT) < 0;
      HWND root = TabRoot(dialog);
      HWND next = GetNextDlgTabItem(root, focus, back);
      if (next) dlg::SetDialogFocus(root, next);
      return TRUE;
    }
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
      if ((code & DLGC_WANTARROWS) || !focus) break;
      bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
      HWND next = GetNextDlgGroupItem(dialog, focus, back);
      if (next && next != focus) {
        dlg::SetDialogFocus(dialog, next);
        if (DlgCode(next, 0, nullptr) & DLGC_RADIOBUTTON) SendMessageW(next, BM_CLICK, 0, 0);
      }
      return TRUE;
    }
    case VK_RETURN:
      PressEnter(dialog, focus);
      return TRUE;
    case VK_ESCAPE:
      Click(dialog, IDCANCEL, GetDlgItem(dialog, IDCANCEL));
      return TRUE;
    default: break;
  }
  return dispatch();
}

UINT GetDlgItemTextW(HWND dialog, int id, char16_t* buffer, int capacity) {
  if (!buffer || capacity <= 0) return 0;
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    buffer[0] = 0;
    return 0;
  }
  int n = GetWindowTextW(item, buffer, capacity);
  n = std::clamp(n, 0, capacity - 1);
  buffer[n] = 0;
  return static_cast<UINT>(n);
}

BOOL SetDlgItemTextW(HWND dialog, int id, const char16_t* text) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SetWindowTextW(item, text) : FALSE;
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  if (translated) *translated = FALSE;
  HWND item = GetDlgItem(dialog, id);
  if (!item) return 0;
  std::u16string text = GetWindowTextString(item);
  size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  bool negative = false;
  if (isSigned && i < text.size() && text[i] == u'-') {
    negative = true;
    ++i;
  }
  if (i == text.size() || text[i] < u'0' || text[i] > u'9') return 0;
  uint64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + static_cast<uint64_t>(text[i] - u'0');
    if (value > 0xFFFFFFFFull) return 0;
  }
  while (i < text.size() && text[i] == u' ') ++i;
  if (i != text.size()) return 0;
  if (isSigned && value > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return 0;
  if (translated) *translated = TRUE;
  return negative ? static_cast<UINT>(0 - value) : static_cast<UINT>(value);
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  std::string digits = isSigned ? std::to_string(static_cast<int32_t>(value)) : std::to_string(value);
  return SetDlgItemTextW(dialog, id, std::u16string(digits.begin(), digits.end()).c_str());
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessageW(item, msg, wParam, lParam) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return FALSE;
  SendMessageW(item, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  return item ? static_cast<UINT>(SendMessageW(item, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  if (!IsWindow(dialog)) return FALSE;
  for (HWND item : ChildrenOf(dialog)) {
    int id = GetDlgCtrlID(item);
    if (id >= first && id <= last) SendMessageW(item, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return TRUE;
}

}  // namespace plat
