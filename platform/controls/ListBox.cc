// The list box and the combo box's drop-down list; see ListBox.h.
#include "platform/controls/ListBox.h"

#include <algorithm>
#include <cstring>

#include "platform/controls/ComboBox_private.h"
#include "platform/controls/ControlState_private.h"
#include "platform/controls/ListItems_private.h"
#include "platform/drawing/SystemColors.h"
#include "platform/windows/DialogManager.h"
#include "platform/windows/Paint.h"
#include "platform/windows/ScrollBar.h"

namespace plat {
namespace {

// Keeps a list of items with at most one selected, and edits, scrolls and paints it in answer to
// window messages. ListBoxProc finds the window's state and, for a combo box's list, offers each
// message to ComboListStylus before its own handling. Most changes end in a few setters:
// SetSelection moves selection and caret and scrolls them into view, SetTop and SetHorizontal
// clamp the scroll position, and UpdateScrollBars copies it to the bars. Vertical positions count
// whole items, horizontal ones pixels. Code that changes the item count, the row height or the
// client size has to clamp and refresh the bars again.
constexpr int kTextPad = 4;  // left of an item's text

struct ListBoxState {
  ctl::ItemList items;
  // -1 or a valid index; inserts and deletes shift it so that it stays on the same item.
  int sel = -1;
  // Follows the selection but stays put when the selection is cleared, and LB_SETCARETINDEX moves
  // it alone. It is 0 in an empty list.
  int caret = 0;
  // Index of the first row shown, kept between 0 and MaxTop by SetTop.
  int top = 0;
  int itemHeight = 0;
  int extent = 0;  // LB_SETHORIZONTALEXTENT
  int hoff = 0;    // pixels scrolled sideways
  HFONT font = nullptr;
  bool focused = false;
  // Set from a stylus down on an item until the lift or the loss of focus or capture; a combo
  // box's list uses armed instead.
  bool tracking = false;
  // The bars asked for at creation: the window's own style bits come and
  // go as the bars show and hide.
  bool vbar = false;
  bool hbar = false;
  HWND combo = nullptr;  // a combo box's drop-down list reports to it
  bool armed = false;    // drop-down: the stylus went down (or moved) on it
  // The style as last read; a list filled row by row asks for it each row.
  // Read again after WM_STYLECHANGED.
  DWORD style = 0;
  bool styleKnown = false;
  // Redraw off (WM_SETREDRAW): the bars wait, as they do in a list filled
  // row by row, and are set once when redraw comes back.
  bool redrawOff = false;
  bool barsWaiting = false;
};

// Returns the cached style. Whatever changes the style must lead to WM_STYLECHANGED, or the old
// bits stay in use.
DWORD ListStyle(HWND hwnd, ListBoxState* s) {
  if (!s->styleKnown) {
    s->style = ctl::StyleOf(hwnd);
    s->styleKnown = true;
  }
  return s->style;
}
bool IsOwnerDraw(HWND hwnd, ListBoxState* s) {
  return (ListStyle(hwnd, s) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
}
// An owner-drawn list without LBS_HASSTRINGS has no text: the lParam given when adding an item is
// kept as its data.
bool HasStrings(HWND hwnd, ListBoxState* s) { return !IsOwnerDraw(hwnd, s) || (ListStyle(hwnd, s) & LBS_HASSTRINGS); }

bool IsListBoxClass(HWND hwnd) {
  std::u16string c = GetClassNameString(hwnd);
  return ctl::CompareNoCase(c, kListBoxClass) == 0 || ctl::CompareNoCase(c, kComboLBoxClass) == 0;
}

int ClientHeight(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return r.bottom - r.top;
}
int ClientWidth(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return r.right - r.left;
}

// Whole items that fit (at least one).
int PageItemsIn(int clientHeight, const ListBoxState* s) { return std::max(1, clientHeight / std::max(1, s->itemHeight)); }
int PageItems(HWND hwnd, const ListBoxState* s) { return PageItemsIn(ClientHeight(hwnd), s); }
// With a client height of 70 and rows of 16, four whole rows fit, so ten items give 6. A list
// shorter than the page gives 0.
int MaxTop(HWND hwnd, const ListBoxState* s) { return std::max(0, s->items.Count() - PageItems(hwnd, s)); }

// `page`: whole items that fit, when the caller has it already.
void UpdateScrollBars(HWND hwnd, ListBoxState* s, int page = 0) {
  // Only the need is noted here; WM_SETREDRAW calls this again when redraw comes back.
  if (s->redrawOff) {
    s->barsWaiting = true;
    return;
  }
  s->barsWaiting = false;
  if (s->vbar) {
    // A bar's last position is max - page + 1: ten items and a page of 4 give 9 - 4 + 1 = 6, the
    // same limit as MaxTop.
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, s->items.Count() - 1),
                  static_cast<UINT>(page > 0 ? page : PageItems(hwnd, s)), s->top, 0};
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
  }
  if (s->hbar) {
    // The same rule in pixels: an extent of 300 in a width of 200 can scroll to 299 - 200 + 1 =
    // 100, the limit SetHorizontal uses.
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, s->extent - 1),
                  static_cast<UINT>(std::max(0, ClientWidth(hwnd))), s->hoff, 0};
    SetScrollInfo(hwnd, SB_HORZ, &si, TRUE);
  }
}

void SetTop(HWND hwnd, ListBoxState* s, int top) {
  top = std::clamp(top, 0, MaxTop(hwnd, s));
  // An unchanged top skips the bars and the repaint too, so callers that changed the count or the
  // height do both themselves.
  if (top == s->top) return;
  s->top = top;
  UpdateScrollBars(hwnd, s);
  InvalidateRect(hwnd, nullptr, TRUE);
}

void SetHorizontal(HWND hwnd, ListBoxState* s, int hoff) {
  hoff = std::clamp(hoff, 0, std::max(0, s->extent - ClientWidth(hwnd)));
  if (hoff == s->hoff) return;
  s->hoff = hoff;
  UpdateScrollBars(hwnd, s);
  InvalidateRect(hwnd, nullptr, TRUE);
}

void EnsureVisible(HWND hwnd, ListBoxState* s, int i) {
  // -1, no selection, leaves the scroll position alone. Otherwise the list moves just far enough:
  // with top 0 and a page of 4, item 6 gives top 3 and becomes the last whole row.
  if (i < 0) return;
  if (i < s->top)
    SetTop(hwnd, s, i);
  else if (i >= s->top + PageItems(hwnd, s))
    SetTop(hwnd, s, i - PageItems(hwnd, s) + 1);
}

// Rows span the wider of client and extent, shifted by hoff: a client of 200, an extent of 300 and
// hoff 50 give x from -50 to 250. With top 2 and rows of 16, item 5 starts at y 48. Rows above top
// get a negative y.
RECT ItemRect(HWND hwnd, const ListBoxState* s, int i) {
  int y = (i - s->top) * s->itemHeight;
  return RECT{-s->hoff, y, std::max(ClientWidth(hwnd), s->extent) - s->hoff, y + s->itemHeight};
}

// Returns -1 above the client and below the last item. y is not checked against the client height,
// so a captured stylus below the window still reaches the items further down.
int ItemAt(const ListBoxState* s, int y) {
  if (y < 0) return -1;
  int i = s->top + y / std::max(1, s->itemHeight);
  return s->items.Valid(i) ? i : -1;
}

void SetSelection(HWND hwnd, ListBoxState* s, int i) {
  // An invalid index clears the selection. No notification is sent here: callers that act for the
  // user send their own, so LB_SETCURSEL stays silent.
  if (i != -1 && !s->items.Valid(i)) i = -1;
  if (i >= 0) s->caret = i;
  // Choosing the selected item again neither scrolls nor repaints, so the key handler calls
  // EnsureVisible itself in that case.
  if (i == s->sel) return;
  s->sel = i;
  EnsureVisible(hwnd, s, i);
  InvalidateRect(hwnd, nullptr, TRUE);
}

void NotifyList(HWND hwnd, ListBoxState* s, WORD code) {
  if (ListStyle(hwnd, s) & LBS_NOTIFY) ctl::NotifyParent(hwnd, code);
}

void Measure(HWND hwnd, ListBoxState* s) {
  // The default, font height plus 4, also goes to the parent as a suggestion in the measure
  // request.
  s->itemHeight = ctl::FontHeight(s->font) + 4;
  if (!IsOwnerDraw(hwnd, s)) return;
  MEASUREITEMSTRUCT mis{ODT_LISTBOX, static_cast<UINT>(GetDlgCtrlID(hwnd)), 0,
                        static_cast<UINT>(ClientWidth(hwnd)), static_cast<UINT>(s->itemHeight), 0};
  if (HWND parent = GetParent(hwnd))
    SendMessageW(parent, WM_MEASUREITEM, static_cast<WPARAM>(mis.CtlID), reinterpret_cast<LPARAM>(&mis));
  // A parent that answers 0 keeps the default. One height serves all rows, with
  // LBS_OWNERDRAWVARIABLE too.
  if (mis.itemHeight > 0) s->itemHeight = static_cast<int>(mis.itemHeight);
}

void Paint(HWND hwnd, ListBoxState* s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  RECT client{};
  GetClientRect(hwnd, &client);
  HBRUSH back = ctl::ControlColors(hwnd, dc, WM_CTLCOLORLISTBOX);
  // Read before the loop, because drawing a row sets the DC's text colour.
  const COLORREF text = GetTextColor(dc);
  FillRect(dc, &client, back);
  const bool ownerDraw = IsOwnerDraw(hwnd, s);
  // The extra row is the one the bottom edge may cut: top 2 and a page of 4 draw items 2 to 6, if
  // there are that many.
  const int last = std::min(s->items.Count(), s->top + PageItems(hwnd, s) + 1);
  HGDIOBJ oldFont = SelectObject(dc, ctl::FontOr(s->font));
  for (int i = s->top; i < last; ++i) {
    RECT r = ItemRect(hwnd, s, i);
    const bool selected = i == s->sel;
    const bool focus = s->focused && i == s->caret;
    if (ownerDraw) {
      DRAWITEMSTRUCT dis{};
      dis.CtlType = ODT_LISTBOX;
      dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
      dis.itemID = static_cast<UINT>(i);
      dis.itemAction = ODA_DRAWENTIRE;
      dis.itemState = (selected ? ODS_SELECTED : 0) | (focus ? ODS_FOCUS : 0) | (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
      dis.hwndItem = hwnd;
      dis.hDC = dc;
      dis.rcItem = r;
      dis.itemData = s->items.At(i).data;
      // The parent may select fonts or change colours in the DC; restoring it keeps that out of
      // the next row.
      int saved = SaveDC(dc);
      if (HWND parent = GetParent(hwnd))
        SendMessageW(parent, WM_DRAWITEM, static_cast<WPARAM>(dis.CtlID), reinterpret_cast<LPARAM>(&dis));
      RestoreDC(dc, saved);
      // Highlight, text and focus frame are left to the parent for owner-drawn rows.
      continue;
    }
    if (selected) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : IsWindowEnabled(hwnd) ? text : GetSysColor(COLOR_GRAYTEXT));
    RECT t{r.left + kTextPad, r.top, r.right, r.bottom};
    const std::u16string& str = s->items.At(i).text;
    DrawText(dc, str.c_str(), static_cast<int>(str.size()), &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_EXPANDTABS);
    if (focus) DrawFocusRect(dc, &r);
  }
  SelectObject(dc, oldFont);
  EndPaint(hwnd, &ps);
}

void Scroll(HWND hwnd, ListBoxState* s, WORD code, int pos, bool vertical) {
  if (vertical) {
    int page = PageItems(hwnd, s);
    switch (code) {
      case SB_LINEUP: SetTop(hwnd, s, s->top - 1); break;
      case SB_LINEDOWN: SetTop(hwnd, s, s->top + 1); break;
      case SB_PAGEUP: SetTop(hwnd, s, s->top - page); break;
      case SB_PAGEDOWN: SetTop(hwnd, s, s->top + page); break;
      case SB_THUMBTRACK:
      // The thumb position is an item index, since the vertical bar's range was set in items.
      case SB_THUMBPOSITION: SetTop(hwnd, s, pos); break;
      case SB_TOP: SetTop(hwnd, s, 0); break;
      case SB_BOTTOM: SetTop(hwnd, s, MaxTop(hwnd, s)); break;
      default: break;
    }
    return;
  }
  // A sideways step is half a row's height and a page is the client width.
  int step = std::max(1, s->itemHeight / 2), page = std::max(1, ClientWidth(hwnd));
  switch (code) {
    case SB_LINELEFT: SetHorizontal(hwnd, s, s->hoff - step); break;
    case SB_LINERIGHT: SetHorizontal(hwnd, s, s->hoff + step); break;
    case SB_PAGELEFT: SetHorizontal(hwnd, s, s->hoff - page); break;
    case SB_PAGERIGHT: SetHorizontal(hwnd, s, s->hoff + page); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: SetHorizontal(hwnd, s, pos); break;
    case SB_LEFT: SetHorizontal(hwnd, s, 0); break;
    // Passing the whole extent works because SetHorizontal cuts it down to the last useful
    // position.
    case SB_RIGHT: SetHorizontal(hwnd, s, s->extent); break;
    default: break;
  }
}

// The index a navigation key leads to from `from`; `from` when none.
int KeyTarget(HWND hwnd, const ListBoxState* s, UINT vk, int from) {
  const int n = s->items.Count();
  // -1 tells the key handler that there is nothing to select.
  if (n == 0) return -1;
  const int page = PageItems(hwnd, s);
  switch (vk) {
    // Without a selection, up and down both start at the first item.
    case VK_UP: return from < 0 ? 0 : std::max(0, from - 1);
    case VK_DOWN: return from < 0 ? 0 : std::min(n - 1, from + 1);
    // A page key moves one row less than a page, so one row stays in view as a guide: from item 5
    // with a page of 4 it leads to 2, or down to 8.
    case VK_PRIOR: return std::max(0, (from < 0 ? 0 : from) - (page - 1));
    case VK_NEXT: return std::min(n - 1, (from < 0 ? 0 : from) + (page - 1));
    case VK_HOME: return 0;
    case VK_END: return n - 1;
    default: return from;
  }
}

LRESULT AddItem(HWND hwnd, ListBoxState* s, int index, LPARAM lParam) {
  ctl::ListItem item;
  if (HasStrings(hwnd, s)) {
    // A null string adds an item with empty text.
    if (lParam) item.text = reinterpret_cast<const char16_t*>(lParam);
  } else {
    item.data = static_cast<uintptr_t>(lParam);
  }
  // Only LB_ADDSTRING sorts; LB_INSERTSTRING puts the item where it is told.
  const bool sorted = index == -2 && (ListStyle(hwnd, s) & LBS_SORT) && HasStrings(hwnd, s);
  // -2 marks LB_ADDSTRING within this method only; the item list is given -1 in its place.
  if (index == -2) index = -1;
  int at = s->items.Insert(index, std::move(item), sorted);
  if (at < 0) return LB_ERR;
  // An insert at or before the selection moves it along: selection 3 with a new item at 1 becomes
  // 4.
  if (s->sel >= at) ++s->sel;
  if (s->redrawOff) {
    s->barsWaiting = true;  // all is drawn again when redraw comes back
    return at;
  }
  // The page is worked out once and used for both the bar and the repaint test below.
  const int page = PageItems(hwnd, s);
  UpdateScrollBars(hwnd, s, page);
  // A row added below the page (the last one shown may be cut) changes
  // nothing drawn in the list, only its bar: a list filled row by row
  // repaints once.
  if (at <= s->top + page) InvalidateRect(hwnd, nullptr, TRUE);
  return at;
}

// ---- The combo box's drop-down list: taps choose, a tap outside closes ----

bool ComboListStylus(HWND hwnd, ListBoxState* s, UINT msg, LPARAM lParam) {
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  RECT client{};
  GetClientRect(hwnd, &client);
  const bool inside = PtInRect(&client, p);
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (!inside) {
        // FALSE with -1 ends the drop-down without a choice.
        SendMessageW(s->combo, ctl::kComboListDone, FALSE, -1);
        return true;
      }
      s->armed = true;
      [[fallthrough]];
    case WM_MOUSEMOVE:
      if (inside) {
        // A lift chooses only after a stylus down or move over the list, so a lift with neither
        // before it is ignored.
        s->armed = true;
        int i = ItemAt(s, p.y);
        // Sliding moves the highlight only; the combo box hears of the item at the lift.
        if (i >= 0) SetSelection(hwnd, s, i);
      }
      return true;
    case WM_LBUTTONUP:
      // Empty space below the last item gives -1 and chooses nothing, and a lift outside the list
      // leaves it open.
      if (s->armed && inside && ItemAt(s, p.y) >= 0) SendMessageW(s->combo, ctl::kComboListDone, TRUE, ItemAt(s, p.y));
      return true;
    default: return false;
  }
}

}  // namespace

LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ListBoxState* s = ctl::AttachState<ListBoxState>(hwnd, msg);
  if (!s) return DefWindowProcW(hwnd, msg, wParam, lParam);
  // Stylus messages taken here skip the focus and capture handling below. combo is set in
  // WM_CREATE, so earlier messages pass by.
  if (s->combo && ComboListStylus(hwnd, s, msg, lParam)) return 0;
  switch (msg) {
    case WM_CREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      s->vbar = cs && (static_cast<DWORD>(cs->style) & WS_VSCROLL);
      s->hbar = cs && (static_cast<DWORD>(cs->style) & WS_HSCROLL);
      if (ctl::CompareNoCase(GetClassNameString(hwnd), kComboLBoxClass) == 0 && cs)
        s->combo = static_cast<HWND>(cs->lpCreateParams);
      // The font must be known before Measure, which works out the row height from it.
      if (s->combo) s->font = reinterpret_cast<HFONT>(SendMessageW(s->combo, WM_GETFONT, 0, 0));
      Measure(hwnd, s);
      UpdateScrollBars(hwnd, s);
      return 0;
    }
    case WM_MOUSEACTIVATE:
      // A tap on the drop-down list must not activate it and take activation from the window that
      // owns the combo box.
      if (s->combo) return MA_NOACTIVATE;
      break;
    case WM_PAINT: Paint(hwnd, s); return 0;
    // Paint fills the background itself, so erasing first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
      // Passing the current values clamps them again: with ten items at top 6, a page that grows
      // from 4 to 8 lowers top to 2.
      SetTop(hwnd, s, s->top);
      SetHorizontal(hwnd, s, s->hoff);
      // The page size changed even where the position did not, so the bars are set in any case.
      UpdateScrollBars(hwnd, s);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wParam);
      // Owner-drawn rows keep the height the parent chose; a new font does not replace it.
      if (!IsOwnerDraw(hwnd, s)) s->itemHeight = ctl::FontHeight(s->font) + 4;
      UpdateScrollBars(hwnd, s);
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_SETREDRAW: {
      const bool wasOff = s->redrawOff;
      // Cleared before UpdateScrollBars runs below, or that call would only note the need once
      // more.
      s->redrawOff = wParam == FALSE;
      const LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
      if (wasOff && !s->redrawOff) {
        if (s->barsWaiting) UpdateScrollBars(hwnd, s);
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return r;
    }
    case WM_STYLECHANGED:
      if (wParam == static_cast<WPARAM>(GWL_STYLE)) s->styleKnown = false;
      break;
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    // Asks a dialog for the arrow keys and characters, which it would otherwise use to move
    // between controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      s->focused = msg == WM_SETFOCUS;
      // Losing the focus in mid-drag ends it without LBN_SELCHANGE; the item reached stays
      // selected.
      if (!s->focused && s->tracking) {
        s->tracking = false;
        if (GetCapture() == hwnd) ReleaseCapture();
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      NotifyList(hwnd, s, s->focused ? LBN_SETFOCUS : LBN_KILLFOCUS);
      return 0;
    case WM_VSCROLL:
    case WM_HSCROLL:
      Scroll(hwnd, s, LOWORD(wParam), static_cast<int16_t>(HIWORD(wParam)), msg == WM_VSCROLL);
      return 0;
    case WM_KEYDOWN: {
      // Keys that do not navigate lead back to the selection, so they only scroll it into view.
      // With no selection they give -1 and do nothing.
      int to = KeyTarget(hwnd, s, static_cast<UINT>(wParam), s->sel >= 0 ? s->sel : -1);
      if (wParam == VK_LEFT || wParam == VK_RIGHT) {
        // Left and right scroll sideways and leave the selection alone, and without an extent they
        // do nothing.
        if (s->extent > 0) Scroll(hwnd, s, wParam == VK_LEFT ? SB_LINELEFT : SB_LINERIGHT, 0, false);
        return 0;
      }
      if (to >= 0 && to != s->sel) {
        SetSelection(hwnd, s, to);
        NotifyList(hwnd, s, LBN_SELCHANGE);
      } else if (to >= 0) {
        EnsureVisible(hwnd, s, to);
      }
      return 0;
    }
    case WM_LBUTTONDOWN: {
      if (GetFocus() != hwnd) SetFocus(hwnd);
      int i = ItemAt(s, GET_Y_LPARAM(lParam));
      // A tap below the last item takes the focus but keeps the selection.
      if (i < 0) return 0;
      SetSelection(hwnd, s, i);
      s->tracking = true;
      SetCapture(hwnd);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s->tracking) {
        int y = GET_Y_LPARAM(lParam);
        // Above the client, each move selects the item just before the top row, which scrolls the
        // list up by one.
        int i = y < 0 ? std::max(0, s->top - 1) : ItemAt(s, y);
        // Past the last item the selection goes to the row after the page: with ten items, top 0
        // and a page of 4 it is item 4, and top becomes 1. An empty list gives -1 and selects
        // nothing.
        if (i < 0 && y >= 0) i = std::min(s->items.Count() - 1, s->top + PageItems(hwnd, s));
        if (i >= 0) SetSelection(hwnd, s, i);
      }
      return 0;
    case WM_LBUTTONUP:
      // A lift whose press did not start on an item reports nothing.
      if (!s->tracking) return 0;
      s->tracking = false;
      if (GetCapture() == hwnd) ReleaseCapture();
      // Every tap on an item reports, the selected one too: a second tap
      // on the chosen item is how it is taken.
      NotifyList(hwnd, s, LBN_SELCHANGE);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (GetFocus() != hwnd) SetFocus(hwnd);
      // Only a notification is needed, since the first tap of the pair has gone through the normal
      // press and lift.
      NotifyList(hwnd, s, LBN_DBLCLK);
      return 0;
    case WM_CAPTURECHANGED:
      // Taking capture again for the same window does not end the drag.
      if (reinterpret_cast<HWND>(lParam) != hwnd) s->tracking = false;
      return 0;

    case LB_ADDSTRING: return AddItem(hwnd, s, -2, lParam);
    case LB_INSERTSTRING: return AddItem(hwnd, s, static_cast<int>(wParam), lParam);
    case LB_DELETESTRING: {
      int i = static_cast<int>(wParam);
      if (!s->items.Erase(i)) return LB_ERR;
      // Deleting the selected item clears the selection; deleting an earlier one shifts it, so 5
      // becomes 4 when item 2 goes.
      if (s->sel == i) s->sel = -1;
      else if (s->sel > i) --s->sel;
      if (s->caret >= s->items.Count()) s->caret = std::max(0, s->items.Count() - 1);
      // Fewer items can lower the last valid top: ten items at top 6 with a page of 4 become nine
      // at top 5.
      SetTop(hwnd, s, s->top);
      UpdateScrollBars(hwnd, s);
      InvalidateRect(hwnd, nullptr, TRUE);
      return s->items.Count();
    }
    case LB_RESETCONTENT:
      s->items.Clear();
      s->sel = -1;
      s->caret = 0;
      // Set directly, since the list is empty and the bars and the repaint follow anyway. The
      // sideways extent and position are kept.
      s->top = 0;
      UpdateScrollBars(hwnd, s);
      InvalidateRect(hwnd, nullptr, TRUE);
      return LB_OKAY;
    case LB_INITSTORAGE: s->items.Reserve(static_cast<size_t>(wParam)); return s->items.Count();
    case LB_GETCOUNT: return s->items.Count();
    case LB_GETCURSEL: return s->sel;
    case LB_SETCURSEL: {
      int i = static_cast<int>(wParam);
      SetSelection(hwnd, s, s->items.Valid(i) ? i : -1);
      // Clearing with -1 also returns LB_ERR, as in Win32, so that result does not mean the
      // selection was kept.
      return s->items.Valid(i) ? i : LB_ERR;
    }
    case LB_GETSEL: return s->items.Valid(static_cast<int>(wParam)) ? (static_cast<int>(wParam) == s->sel ? 1 : 0) : LB_ERR;
    case LB_GETTEXTLEN: {
      int i = static_cast<int>(wParam);
      if (!s->items.Valid(i)) return LB_ERR;
      // Without strings, the length is the byte size of the item data that LB_GETTEXT copies.
      return HasStrings(hwnd, s) ? static_cast<LRESULT>(s->items.At(i).text.size()) : static_cast<LRESULT>(sizeof(uintptr_t));
    }
    case LB_GETTEXT: {
      int i = static_cast<int>(wParam);
      if (!s->items.Valid(i) || !lParam) return LB_ERR;
      if (!HasStrings(hwnd, s)) {
        std::memcpy(reinterpret_cast<void*>(lParam), &s->items.At(i).data, sizeof(uintptr_t));
        return sizeof(uintptr_t);
      }
      const std::u16string& t = s->items.At(i).text;
      // The message carries no buffer size, so the caller must have room for the LB_GETTEXTLEN
      // count plus a terminator.
      return ctl::CopyTextBounded(t, reinterpret_cast<char16_t*>(lParam), static_cast<int>(t.size()) + 1);
    }
    case LB_GETITEMDATA: {
      int i = static_cast<int>(wParam);
      return s->items.Valid(i) ? static_cast<LRESULT>(s->items.At(i).data) : LB_ERR;
    }
    case LB_SETITEMDATA: {
      int i = static_cast<int>(wParam);
      if (!s->items.Valid(i)) return LB_ERR;
      s->items.At(i).data = static_cast<uintptr_t>(lParam);
      return LB_OKAY;
    }
    case LB_GETITEMHEIGHT: return s->itemHeight;
    case LB_SETITEMHEIGHT:
      // The height applies to all rows and must lie between 1 and 0x7FFF.
      if (lParam <= 0 || lParam > 0x7FFF) return LB_ERR;
      s->itemHeight = static_cast<int>(lParam);
      SetTop(hwnd, s, s->top);
      UpdateScrollBars(hwnd, s);
      InvalidateRect(hwnd, nullptr, TRUE);
      return LB_OKAY;
    case LB_GETTOPINDEX: return s->top;
    case LB_SETTOPINDEX:
      if (!s->items.Valid(static_cast<int>(wParam))) return LB_ERR;
      // A valid index near the end is clamped, not refused: 9 of ten items with a page of 4 shows
      // from 6.
      SetTop(hwnd, s, static_cast<int>(wParam));
      return LB_OKAY;
    case LB_GETCARETINDEX: return s->caret;
    case LB_SETCARETINDEX:
      if (!s->items.Valid(static_cast<int>(wParam))) return LB_ERR;
      // Moves the caret without touching the selection, and no notification is sent.
      s->caret = static_cast<int>(wParam);
      EnsureVisible(hwnd, s, s->caret);
      InvalidateRect(hwnd, nullptr, TRUE);
      return LB_OKAY;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
    case LB_SELECTSTRING: {
      if (!lParam || !HasStrings(hwnd, s)) return LB_ERR;
      int i = s->items.Find(static_cast<int>(wParam), reinterpret_cast<const char16_t*>(lParam), msg == LB_FINDSTRINGEXACT);
      if (i < 0) return LB_ERR;
      // The find messages only report the match; this one also selects it, without notifying the
      // parent.
      if (msg == LB_SELECTSTRING) SetSelection(hwnd, s, i);
      return i;
    }
    case LB_GETITEMRECT: {
      int i = static_cast<int>(wParam);
      // Index 0 is accepted in an empty list and gives the place where the first row would go.
      if (!lParam || (!s->items.Valid(i) && !(i == 0 && s->items.Count() == 0))) return LB_ERR;
      *reinterpret_cast<RECT*>(lParam) = ItemRect(hwnd, s, i);
      return LB_OKAY;
    }
    case LB_ITEMFROMPOINT: {
      int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
      RECT c{};
      GetClientRect(hwnd, &c);
      int n = s->items.Count();
      if (n == 0) return MAKELONG(0, 1);
      // With top 2 and rows of 16, y 40 gives item 4. A negative y gives the item before the top
      // row and counts as outside.
      int i = s->top + (y < 0 ? -1 : y / std::max(1, s->itemHeight));
      bool outside = x < c.left || x >= c.right || y < 0 || y >= c.bottom || i >= n;
      // The low word holds the nearest item even for a point outside; the high word is 1 in that
      // case.
      i = std::clamp(i, 0, n - 1);
      return MAKELONG(static_cast<WORD>(i), outside ? 1 : 0);
    }
    case LB_SETHORIZONTALEXTENT:
      s->extent = std::max(0, static_cast<int>(wParam));
      // A smaller extent can leave hoff too far right, so it is clamped before the bars are set.
      SetHorizontal(hwnd, s, s->hoff);
      UpdateScrollBars(hwnd, s);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case LB_GETHORIZONTALEXTENT: return s->extent;
    case LB_SETSEL:
    case LB_GETSELCOUNT:
    case LB_GETSELITEMS:
    case LB_SELITEMRANGE:
    case LB_SELITEMRANGEEX:
    case LB_SETCOUNT: return LB_ERR;  // one selection, items of their own
    case LB_GETANCHORINDEX: return s->sel;
    default: break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

int GetListBoxText(HWND listBox, int index, char16_t* buffer, int capacity) {
  // The handle may belong to some other kind of window, so the class is checked before its state
  // is read as a ListBoxState.
  if (!IsWindow(listBox) || !IsListBoxClass(listBox)) return static_cast<int>(LB_ERR);
  ListBoxState* s = ctl::StateOf<ListBoxState>(listBox);
  if (!s || !s->items.Valid(index) || !HasStrings(listBox, s)) return static_cast<int>(LB_ERR);
  return ctl::CopyTextBounded(s->items.At(index).text, buffer, capacity);
}

}  // namespace plat
