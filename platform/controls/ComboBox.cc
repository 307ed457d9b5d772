// The drop-down list combo box; see ComboBox.h.
#include "platform/controls/ComboBox.h"

#include <algorithm>

#include "platform/controls/ComboBox_private.h"
#include "platform/controls/ControlState_private.h"
#include "platform/controls/Edit.h"
#include "platform/controls/ListBox.h"
#include "platform/controls/ListItems_private.h"
#include "platform/drawing/GdiFrames.h"
#include "platform/drawing/SystemColors.h"
#include "platform/windows/DialogManager.h"
#include "platform/windows/Input.h"
#include "platform/windows/Paint.h"

namespace plat {
namespace {

// Runs a combo box as a closed field plus a popup list that exists only while it is dropped.
// ComboBoxProc receives the messages and keeps the items and the selection in ComboState; the
// popup gets a copy of the item texts, so changes made while it is open are sent to it as well.
// Taps, keys and messages lead to Drop and Close, which tell the parent at each stage. The parent
// may destroy the combo box while handling a notification, so code that goes on afterwards first
// checks that the window still exists. With a typed field, a child edit control holds the text and
// the focus.
struct ComboState {
  ctl::ItemList items;
  int sel = -1;
  // The selection when the list opened. Arrow keys move sel while the list is down, so a
  // cancelling Close needs this to put the old choice back.
  int selAtDrop = -1;
  bool dropped = false;
  bool focused = false;
  bool extendedUi = false;
  HWND list = nullptr;
  HFONT font = nullptr;
  int fieldHeight = 0;
  // Full height including the field, as the creator or a later resize gave it. The window itself
  // stays fieldHeight tall; Drop turns the difference into rows.
  int droppedHeight = 0;
  int itemHeight = 0;
  int droppedWidth = 0;
  HWND edit = nullptr;     // CBS_DROPDOWN: the field one types into
  WNDPROC editProc = nullptr;
  bool settingEdit = false;  // the field's text set by the combo box itself
  bool bounce = false;       // the focus going from the field to the combo box and back
};

constexpr int kEditId = 1001;

// The low two style bits hold the combo box type as a number, not as flags: CBS_DROPDOWN is 2 and
// CBS_DROPDOWNLIST is 3, so testing one bit would not tell them apart.
bool HasEdit(HWND hwnd) { return (ctl::StyleOf(hwnd) & 0x3) == CBS_DROPDOWN; }

int FieldHeight(const ComboState* s) { return ctl::FontHeight(s->font) + 12; }
int ItemHeight(const ComboState* s) { return s->itemHeight > 0 ? s->itemHeight : ctl::FontHeight(s->font) + 4; }

// Notifies and tells whether the combo box outlived the parent's handling.
bool Notify(HWND hwnd, WORD code) {
  // The parent runs its handler inside this call and may destroy the combo box there. On false the
  // callers return at once without touching s again.
  ctl::NotifyParent(hwnd, code);
  return IsWindow(hwnd) != FALSE;
}

// The typed field shows the selected item's text (a selection of none
// leaves what was typed).
void ShowSelectionInEdit(ComboState* s) {
  if (!s->edit || !s->items.Valid(s->sel)) return;
  // Setting the text can make the edit control send EN_CHANGE and EN_UPDATE back to the combo box.
  // The flag keeps OnEditCommand from reporting them to the parent as typing.
  s->settingEdit = true;
  SetWindowTextW(s->edit, s->items.At(s->sel).text.c_str());
  SendMessageW(s->edit, EM_SETSEL, 0, -1);
  s->settingEdit = false;
}

// Opens the list under the field. CBN_DROPDOWN goes out before anything is measured, so a parent
// that fills the list in its handler gets a popup sized for the new items.
void Drop(HWND hwnd, ComboState* s) {
  if (s->dropped) return;
  if (!Notify(hwnd, CBN_DROPDOWN)) return;
  s->selAtDrop = s->sel;
  RECT wr{};
  GetWindowRect(hwnd, &wr);
  const int ih = ItemHeight(s);
  // With a dropped height of 120, a field of 28 and rows of 20, (120 - 28) / 20 gives room for 4
  // rows. Ten items then show 4 rows with a scroll bar, and two items shrink the list to 2. The
  // lower limit of 1 keeps the bounds of the clamp in order when the dropped height is too small
  // for a row.
  const int room = std::max(1, (s->droppedHeight - s->fieldHeight) / ih);
  const int rows = std::clamp(s->items.Count(), 1, room);
  const int h = rows * ih + 2;
  const int w = std::max<int>(wr.right - wr.left, s->droppedWidth);
  int y = wr.bottom;
  // The list flips above the field only if it would pass the bottom of the screen and also fits
  // above; otherwise it stays below, even if cut off.
  if (y + h > GetScreenSize().cy && wr.top - h >= 0) y = wr.top - h;
  const DWORD style = WS_POPUP | WS_BORDER | (s->items.Count() > rows ? WS_VSCROLL : 0);
  s->list = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, kComboLBoxClass, u"", style, wr.left, y, w, h, hwnd,
                            nullptr, nullptr, hwnd);
  if (!s->list) return;
  SendMessageW(s->list, LB_SETITEMHEIGHT, 0, ih);
  for (int i = 0; i < s->items.Count(); ++i)
    SendMessageW(s->list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s->items.At(i).text.c_str()));
  SendMessageW(s->list, LB_SETCURSEL, static_cast<WPARAM>(s->sel), 0);
  ShowWindow(s->list, SW_SHOWNOACTIVATE);
  // Every tap goes to the list while it is down: outside it closes.
  SetCapture(s->list);
  s->dropped = true;
  InvalidateRect(hwnd, nullptr, FALSE);
}

// Closes the list, taking item chosen if ok is set and the index is valid; anything else cancels.
// Enter with nothing selected therefore passes -1 and ends as a cancel.
void Close(HWND hwnd, ComboState* s, bool ok, int chosen) {
  if (!s->dropped) return;
  // Cleared before the capture is released and the list hidden, since either may cause messages
  // that call Close again; the nested call then returns at the first line. The handle lives on in
  // the local variable for DestroyWindow.
  s->dropped = false;
  HWND list = s->list;
  s->list = nullptr;
  if (GetCapture() == list) ReleaseCapture();
  if (list) ShowWindow(list, SW_HIDE);
  if (ok && s->items.Valid(chosen)) {
    // Arrow keys in the open list have already changed sel and sent CBN_SELCHANGE, so accepting
    // that same item sends only CBN_SELENDOK.
    if (chosen != s->sel) {
      s->sel = chosen;
      ShowSelectionInEdit(s);
      InvalidateRect(hwnd, nullptr, FALSE);
      if (!Notify(hwnd, CBN_SELCHANGE)) return;
    }
    if (!Notify(hwnd, CBN_SELENDOK)) return;
  } else {
    if (!Notify(hwnd, CBN_SELENDCANCEL)) return;
    // Puts back the selection from before the drop and reports it as a change, because the parent
    // has heard of the moves made in between. If that index no longer exists, nothing is selected.
    if (s->sel != s->selAtDrop) {
      s->sel = s->items.Valid(s->selAtDrop) ? s->selAtDrop : -1;
      ShowSelectionInEdit(s);
      if (!Notify(hwnd, CBN_SELCHANGE)) return;
    }
  }
  if (list) DestroyWindow(list);
  InvalidateRect(hwnd, nullptr, FALSE);
  Notify(hwnd, CBN_CLOSEUP);
}

// Selects item i, or nothing for an index out of range, and keeps the open list and the typed
// field in step. It sends the parent no notification; OnKey adds its own after the call.
void SetSel(HWND hwnd, ComboState* s, int i) {
  if (i != -1 && !s->items.Valid(i)) i = -1;
  s->sel = i;
  if (s->list) SendMessageW(s->list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
  ShowSelectionInEdit(s);
  InvalidateRect(hwnd, nullptr, FALSE);
}

// The text area left of the arrow button. In a client area of 100 by 28 the arrow is min(26, 50) =
// 26 wide, so the field runs from 3 to 100 - 1 - 26 - 2 = 71. Paint works out the same numbers for
// itself, so a change here must be made there too.
RECT FieldRect(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  const int aw = std::min<int>(r.bottom - r.top - 2, (r.right - r.left) / 2);
  return RECT{r.left + 3, r.top + 3, r.right - 1 - aw - 2, r.bottom - 3};
}

void PlaceEdit(HWND hwnd, ComboState* s) {
  if (!s->edit) return;
  RECT f = FieldRect(hwnd);
  // In a very narrow window the right edge of the field falls left of its left edge, so the size
  // is held at 0 rather than going negative.
  MoveWindow(s->edit, f.left, f.top, std::max<int>(0, f.right - f.left), std::max<int>(0, f.bottom - f.top), TRUE);
}

void Paint(HWND hwnd, ComboState* s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  RECT r{};
  GetClientRect(hwnd, &r);
  const bool enabled = IsWindowEnabled(hwnd) != FALSE;
  HBRUSH back = ctl::ControlColors(hwnd, dc, enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
  FillRect(dc, &r, back);
  FrameRect(dc, &r, GetSysColorBrush(enabled ? COLOR_WINDOWFRAME : COLOR_GRAYTEXT));
  const int aw = std::min<int>(r.bottom - r.top - 2, (r.right - r.left) / 2);
  RECT arrow{r.right - 1 - aw, r.top + 1, r.right - 1, r.bottom - 1};
  DrawFrameControl(dc, &arrow, DFC_SCROLL,
                   DFCS_SCROLLDOWN | (s->dropped ? DFCS_PUSHED : 0) | (enabled ? 0 : DFCS_INACTIVE));
  RECT field{r.left + 3, r.top + 3, arrow.left - 2, r.bottom - 3};
  // The background, frame and arrow are drawn by now; only the text is left to the child. This
  // early exit needs its own EndPaint to match BeginPaint.
  if (s->edit) {  // the field paints itself
    EndPaint(hwnd, &ps);
    return;
  }
  if (s->focused && !s->dropped) {
    FillRect(dc, &field, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  } else if (!enabled) {
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  }
  if (s->items.Valid(s->sel)) {
    const std::u16string& t = s->items.At(s->sel).text;
    RECT tr{field.left + 2, field.top, field.right, field.bottom};
    HGDIOBJ old = SelectObject(dc, ctl::FontOr(s->font));
    SetBkMode(dc, TRANSPARENT);
    DrawText(dc, t.c_str(), static_cast<int>(t.size()), &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SelectObject(dc, old);
  }
  EndPaint(hwnd, &ps);
}

// Gives the index a key moves to, or -1 for other keys and for an empty list. Moves stop at the
// ends. With nothing selected, Up and Down go to item 0, while Page Down counts from 0 and lands
// on item 5, or on the last item of a shorter list.
int KeyTarget(const ComboState* s, UINT vk) {
  const int n = s->items.Count();
  if (n == 0) return -1;
  const int from = s->sel;
  switch (vk) {
    case VK_UP: return from < 0 ? 0 : std::max(0, from - 1);
    case VK_DOWN: return from < 0 ? 0 : std::min(n - 1, from + 1);
    case VK_PRIOR: return std::max(0, from - 5);
    case VK_NEXT: return std::min(n - 1, std::max(0, from) + 5);
    case VK_HOME: return 0;
    case VK_END: return n - 1;
    default: return -1;
  }
}

void OnKey(HWND hwnd, ComboState* s, UINT vk) {
  // GetKeyState sets the high bit of its 16-bit result while a key is down, which makes the value
  // negative.
  const bool alt = GetKeyState(VK_MENU) < 0;
  if (vk == VK_F4 || (alt && (vk == VK_DOWN || vk == VK_UP))) {
    if (s->dropped)
      Close(hwnd, s, true, s->sel);
    else
      Drop(hwnd, s);
    return;
  }
  if (s->dropped && vk == VK_RETURN) return Close(hwnd, s, true, s->sel);
  if (s->dropped && vk == VK_ESCAPE) return Close(hwnd, s, false, -1);
  int to = KeyTarget(s, vk);
  // A key that leaves the selection where it is, such as Up on the first item, sends no
  // notification.
  if (to < 0 || to == s->sel) return;
  SetSel(hwnd, s, to);
  if (!Notify(hwnd, CBN_SELCHANGE)) return;
  // While the list is down the choice is not final yet, so CBN_SELENDOK waits for Close. With the
  // list closed each move is final at once.
  if (!s->dropped) Notify(hwnd, CBN_SELENDOK);
}

// Index -2 marks CB_ADDSTRING. It has to differ from -1, which a caller of CB_INSERTSTRING may
// pass and which reaches Insert unchanged and unsorted.
LRESULT AddItem(HWND hwnd, ComboState* s, int index, LPARAM lParam) {
  ctl::ListItem item;
  if (lParam) item.text = reinterpret_cast<const char16_t*>(lParam);
  // Only CB_ADDSTRING sorts; CB_INSERTSTRING puts the item where it is told.
  const bool sorted = index == -2 && (ctl::StyleOf(hwnd) & CBS_SORT);
  int at = s->items.Insert(index == -2 ? -1 : index, std::move(item), sorted);
  if (at < 0) return CB_ERR;
  // An item put in at or before the selected one pushes it down: with sel 2, inserting at 2 makes
  // it 3. With no selection, sel is -1 and stays so.
  if (s->sel >= at) ++s->sel;
  // The list gets the position Insert returned, not the one asked for, so its indexes match the
  // items even when they are sorted.
  if (s->list) SendMessageW(s->list, LB_INSERTSTRING, static_cast<WPARAM>(at), lParam);
  return at;
}

// The typed field's keys that belong to the combo box: the arrows, F4 and,
// while the list is down, Enter and Escape.
LRESULT FieldProc(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND combo = GetParent(edit);
  ComboState* s = combo ? ctl::StateOf<ComboState>(combo) : nullptr;
  WNDPROC old = s ? s->editProc : nullptr;
  if (!old) return DefWindowProcW(edit, msg, wParam, lParam);
  const bool comboKey = wParam == VK_UP || wParam == VK_DOWN || wParam == VK_F4 || wParam == VK_PRIOR ||
                        wParam == VK_NEXT || (s->dropped && (wParam == VK_RETURN || wParam == VK_ESCAPE));
  // The message test matters because these key codes are also character codes: a typed "(" arrives
  // as WM_CHAR with 0x28, the value of VK_DOWN, and must stay in the field. Home and End are not
  // passed on, so they move the caret.
  if ((msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) && comboKey) return SendMessageW(combo, msg, wParam, lParam);
  if (msg == WM_CHAR && s->dropped && (wParam == u'\r' || wParam == 0x1B)) return 0;
  // When the combo box itself is given the focus it hands it straight back to the field. The flag
  // makes OnEditCommand skip the EN_KILLFOCUS and the EN_SETFOCUS that follows, so the parent
  // hears nothing of the round trip and an open list stays open.
  if (msg == WM_KILLFOCUS && reinterpret_cast<HWND>(wParam) == combo) s->bounce = true;
  if (msg == WM_GETDLGCODE) {
    LRESULT code = CallWindowProcW(old, edit, msg, wParam, lParam) | DLGC_WANTARROWS;
    // Claims Enter and Escape from the dialog manager only while the list is down; otherwise they
    // would press the default or the Cancel button instead of closing the list.
    if (s->dropped && (wParam == VK_RETURN || wParam == VK_ESCAPE)) code |= DLGC_WANTMESSAGE;
    return code;
  }
  return CallWindowProcW(old, edit, msg, wParam, lParam);
}

void MakeEdit(HWND hwnd, ComboState* s) {
  RECT f = FieldRect(hwnd);
  s->edit = CreateWindowExW(0, kEditClass, u"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, f.left, f.top,
                            f.right - f.left, f.bottom - f.top, hwnd, reinterpret_cast<HMENU>(uintptr_t{kEditId}),
                            nullptr, nullptr);
  if (!s->edit) return;
  // SetWindowLongW returns the procedure it replaces, to which FieldProc passes what it does not
  // handle. Until it is stored here, FieldProc falls back to DefWindowProcW.
  s->editProc = reinterpret_cast<WNDPROC>(
      SetWindowLongW(s->edit, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&FieldProc)));
}

// Notifications of the typed field, told to the parent as the combo box's.
void OnEditCommand(HWND hwnd, ComboState* s, WORD code) {
  switch (code) {
    case EN_CHANGE:
      if (!s->settingEdit) Notify(hwnd, CBN_EDITCHANGE);
      break;
    case EN_UPDATE:
      if (!s->settingEdit) Notify(hwnd, CBN_EDITUPDATE);
      break;
    case EN_SETFOCUS:
      s->focused = true;
      if (s->bounce) {
        s->bounce = false;
        break;
      }
      Notify(hwnd, CBN_SETFOCUS);
      break;
    case EN_KILLFOCUS:
      if (s->bounce) break;
      s->focused = false;
      if (s->dropped) Close(hwnd, s, false, -1);
      // Close notifies the parent and may have ended the combo box, so the window is checked again
      // before the last notification.
      if (IsWindow(hwnd)) Notify(hwnd, CBN_KILLFOCUS);
      break;
    default: break;
  }
}

bool IsComboClass(HWND hwnd) { return ctl::CompareNoCase(GetClassNameString(hwnd), kComboBoxClass) == 0; }

}  // namespace

LRESULT ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ComboState* s = ctl::AttachState<ComboState>(hwnd, msg);
  if (!s) return DefWindowProcW(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_CREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      // Must be set before the resize below. WM_WINDOWPOSCHANGING takes any height other than
      // fieldHeight for a new dropped height, so the resize would otherwise not be recognised as
      // the control's own.
      s->fieldHeight = FieldHeight(s);
      s->droppedHeight = cs ? cs->cy : 0;
      // Scroll bars belong to the dropped list (which takes one when its
      // items need it), never to the closed field.
      SetWindowLongW(hwnd, GWL_STYLE, GetWindowLongW(hwnd, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_VSCROLL | WS_HSCROLL));
      SetWindowPos(hwnd, nullptr, 0, 0, cs ? cs->cx : 0, s->fieldHeight,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
      if (HasEdit(hwnd)) MakeEdit(hwnd, s);
      return 0;
    }
    case WM_SIZE: PlaceEdit(hwnd, s); return 0;
    case WM_COMMAND:
      if (s->edit && reinterpret_cast<HWND>(lParam) == s->edit) {
        OnEditCommand(hwnd, s, HIWORD(wParam));
        return 0;
      }
      break;
    case WM_WINDOWPOSCHANGING: {
      // A height given from outside is the dropped height.
      auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
      // With a field of 28, a resize to 200 stores 200 as the dropped height and leaves the window
      // 28 tall. Before WM_CREATE fieldHeight is 0 and sizes pass unchanged.
      if (wp && !(wp->flags & SWP_NOSIZE) && s->fieldHeight > 0 && wp->cy != s->fieldHeight) {
        s->droppedHeight = wp->cy;
        wp->cy = s->fieldHeight;
      }
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    case WM_DESTROY:
      if (s->list) {
        HWND list = s->list;
        // The state is cleared first, so that anything the dying list sends back finds no open
        // list and Close does nothing.
        s->list = nullptr;
        s->dropped = false;
        DestroyWindow(list);
      }
      return 0;
    case WM_PAINT: Paint(hwnd, s); return 0;
    // Paint fills the whole client area itself, so erasing first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT: {
      s->font = reinterpret_cast<HFONT>(wParam);
      s->fieldHeight = FieldHeight(s);
      if (s->edit) SendMessageW(s->edit, WM_SETFONT, wParam, lParam);
      RECT r{};
      GetWindowRect(hwnd, &r);
      SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, s->fieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_ENABLE:
      if (!wParam && s->dropped) Close(hwnd, s, false, -1);
      if (IsWindow(hwnd)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
      if (s->dropped && (wParam == VK_RETURN || wParam == VK_ESCAPE)) code |= DLGC_WANTMESSAGE;
      return code;
    }
    case WM_SETFOCUS:
      // The combo box does not keep the focus when it has a field. CBN_SETFOCUS is then sent from
      // OnEditCommand when the field reports EN_SETFOCUS.
      if (s->edit) {
        SetFocus(s->edit);
        return 0;
      }
      s->focused = true;
      InvalidateRect(hwnd, nullptr, FALSE);
      Notify(hwnd, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      if (s->edit) return 0;  // the field reports its own focus
      s->focused = false;
      if (s->dropped) Close(hwnd, s, false, -1);
      if (!IsWindow(hwnd)) return 0;
      InvalidateRect(hwnd, nullptr, FALSE);
      Notify(hwnd, CBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (GetFocus() != hwnd && (!s->edit || GetFocus() != s->edit)) SetFocus(hwnd);
      // SetFocus runs focus handlers, the parent's among them, and one of these may have destroyed
      // the combo box.
      if (!IsWindow(hwnd)) return 0;
      if (s->dropped)
        Close(hwnd, s, false, -1);
      else
        Drop(hwnd, s);
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: OnKey(hwnd, s, static_cast<UINT>(wParam)); return 0;
    case WM_CHAR: return 0;
    // The outcome of the dropped list: a nonzero wParam accepts the item whose index is in lParam,
    // and zero cancels.
    case ctl::kComboListDone: Close(hwnd, s, wParam != 0, static_cast<int>(lParam)); return 0;
    case WM_CTLCOLORLISTBOX:
      // The popup asks its owner, the combo box, for colors; passing the question on lets the
      // dialog color the list.
      if (HWND parent = GetParent(hwnd)) return SendMessageW(parent, msg, wParam, lParam);
      break;

    case WM_GETTEXT:
      if (s->edit) return SendMessageW(s->edit, msg, wParam, lParam);
      return s->items.Valid(s->sel)
                 ? ctl::CopyTextBounded(s->items.At(s->sel).text, reinterpret_cast<char16_t*>(lParam), static_cast<int>(wParam))
                 : ctl::CopyTextBounded(u"", reinterpret_cast<char16_t*>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
      if (s->edit) return SendMessageW(s->edit, msg, wParam, lParam);
      return s->items.Valid(s->sel) ? static_cast<LRESULT>(s->items.At(s->sel).text.size()) : 0;
    case WM_SETTEXT: {
      if (s->edit) {
        s->settingEdit = true;
        LRESULT r = SendMessageW(s->edit, msg, wParam, lParam);
        s->settingEdit = false;
        return r;
      }
      // Without a typed field the text can only be that of an item, so setting it selects the
      // exact match and fails if there is none.
      int i = lParam ? s->items.Find(-1, reinterpret_cast<const char16_t*>(lParam), true) : -1;
      if (i < 0) return CB_ERR;
      SetSel(hwnd, s, i);
      return TRUE;
    }
    case WM_CLEAR:
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE: return s->edit ? SendMessageW(s->edit, msg, wParam, lParam) : 0;

    case CB_ADDSTRING: return AddItem(hwnd, s, -2, lParam);
    case CB_INSERTSTRING: return AddItem(hwnd, s, static_cast<int>(wParam), lParam);
    case CB_DELETESTRING: {
      int i = static_cast<int>(wParam);
      if (!s->items.Erase(i)) return CB_ERR;
      // Keeps sel on the same item: deleting item 1 while 3 is selected makes it 2, and deleting
      // the selected item leaves none.
      if (s->sel == i) s->sel = -1;
      else if (s->sel > i) --s->sel;
      if (s->list) SendMessageW(s->list, LB_DELETESTRING, static_cast<WPARAM>(i), 0);
      InvalidateRect(hwnd, nullptr, FALSE);
      return s->items.Count();
    }
    case CB_RESETCONTENT:
      s->items.Clear();
      s->sel = -1;
      if (s->list) SendMessageW(s->list, LB_RESETCONTENT, 0, 0);
      InvalidateRect(hwnd, nullptr, FALSE);
      return CB_OKAY;
    case CB_GETCOUNT: return s->items.Count();
    case CB_GETCURSEL: return s->sel;
    case CB_SETCURSEL: {
      int i = static_cast<int>(wParam);
      SetSel(hwnd, s, s->items.Valid(i) ? i : -1);
      // Passing -1 clears the selection and still returns CB_ERR, so that result alone does not
      // mean that nothing was changed.
      return s->items.Valid(i) ? i : CB_ERR;
    }
    case CB_GETLBTEXTLEN: {
      int i = static_cast<int>(wParam);
      return s->items.Valid(i) ? static_cast<LRESULT>(s->items.At(i).text.size()) : CB_ERR;
    }
    case CB_GETLBTEXT: {
      int i = static_cast<int>(wParam);
      if (!s->items.Valid(i) || !lParam) return CB_ERR;
      const std::u16string& t = s->items.At(i).text;
      // The message carries no buffer size, so the caller's buffer must hold the text and its
      // terminating zero; CB_GETLBTEXTLEN gives the length without the zero.
      return ctl::CopyTextBounded(t, reinterpret_cast<char16_t*>(lParam), static_cast<int>(t.size()) + 1);
    }
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
    case CB_SELECTSTRING: {
      if (!lParam) return CB_ERR;
      int i = s->items.Find(static_cast<int>(wParam), reinterpret_cast<const char16_t*>(lParam), msg == CB_FINDSTRINGEXACT);
      if (i < 0) return CB_ERR;
      if (msg == CB_SELECTSTRING) SetSel(hwnd, s, i);
      return i;
    }
    case CB_GETITEMDATA: {
      int i = static_cast<int>(wParam);
      return s->items.Valid(i) ? static_cast<LRESULT>(s->items.At(i).data) : CB_ERR;
    }
    case CB_SETITEMDATA: {
      int i = static_cast<int>(wParam);
      if (!s->items.Valid(i)) return CB_ERR;
      s->items.At(i).data = static_cast<uintptr_t>(lParam);
      return CB_OKAY;
    }
    case CB_SHOWDROPDOWN:
      if (wParam)
        Drop(hwnd, s);
      else
        Close(hwnd, s, false, -1);
      return TRUE;
    case CB_GETDROPPEDSTATE: return s->dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
      if (!lParam) return CB_ERR;
      RECT r{};
      GetWindowRect(hwnd, &r);
      // Uses the height that was asked for, not the one Drop trims to the rows, and never less
      // than the field.
      r.bottom = r.top + std::max(s->droppedHeight, s->fieldHeight);
      *reinterpret_cast<RECT*>(lParam) = r;
      return CB_OKAY;
    }
    case CB_GETITEMHEIGHT: return static_cast<int>(wParam) == -1 ? s->fieldHeight : ItemHeight(s);
    case CB_SETITEMHEIGHT:
      if (lParam <= 0 || lParam > 0x7FFF) return CB_ERR;
      if (static_cast<int>(wParam) != -1) s->itemHeight = static_cast<int>(lParam);
      return CB_OKAY;
    case CB_SETEXTENDEDUI: s->extendedUi = wParam != 0; return CB_OKAY;
    case CB_GETEXTENDEDUI: return s->extendedUi ? TRUE : FALSE;
    case CB_GETTOPINDEX: return s->list ? SendMessageW(s->list, LB_GETTOPINDEX, 0, 0) : 0;
    case CB_SETTOPINDEX: return s->list ? SendMessageW(s->list, LB_SETTOPINDEX, wParam, 0) : CB_OKAY;
    case CB_SETDROPPEDWIDTH: s->droppedWidth = static_cast<int>(wParam); return s->droppedWidth;
    case CB_GETDROPPEDWIDTH: {
      RECT r{};
      GetWindowRect(hwnd, &r);
      // The same rule as in Drop: the list is never narrower than the combo box, however small a
      // width was set.
      return std::max<int>(s->droppedWidth, r.right - r.left);
    }
    case CB_LIMITTEXT:
      if (s->edit) SendMessageW(s->edit, EM_LIMITTEXT, wParam, 0);
      return TRUE;
    case CB_GETEDITSEL: return s->edit ? SendMessageW(s->edit, EM_GETSEL, wParam, lParam) : CB_ERR;
    case CB_SETEDITSEL:
      if (!s->edit) return CB_ERR;
      // lParam packs two 16-bit positions. Reading them as signed turns 0xFFFF into -1, so
      // 0xFFFF0000 means from 0 to -1, which selects the whole text.
      SendMessageW(s->edit, EM_SETSEL, static_cast<WPARAM>(static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam)))),
                   static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam))));
      return TRUE;
    default: break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

int GetComboBoxText(HWND comboBox, int index, char16_t* buffer, int capacity) {
  // This is called directly with any handle, not through the window procedure, so the class is
  // checked before the window's state is read as a ComboState.
  if (!IsWindow(comboBox) || !IsComboClass(comboBox)) return static_cast<int>(CB_ERR);
  ComboState* s = ctl::StateOf<ComboState>(comboBox);
  if (!s || !s->items.Valid(index)) return static_cast<int>(CB_ERR);
  return ctl::CopyTextBounded(s->items.At(index).text, buffer, capacity);
}

}  // namespace plat
