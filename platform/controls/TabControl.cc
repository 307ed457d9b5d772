// The tab control: items, layout of the row, painting, stylus and keys.
#include "platform/controls/TabControl.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/controls/CommonControls_private.h"
#include "platform/drawing/GdiFrames.h"
#include "platform/drawing/SystemColors.h"
#include "platform/windows/DialogManager.h"
#include "platform/windows/Paint.h"

namespace plat {
namespace {

// Space on each side of a tab's content, so it counts twice in the tab's width.
constexpr int kTabPadding = 14;

// The text is the control's own copy. An image of -1 means the tab has none.
struct Tab {
  std::u16string text;
  int image = -1;
  LPARAM lParam = 0;
};

// State of one tab control, made in WM_NCCREATE and freed in WM_NCDESTROY. The current index is -1
// exactly when there are no items; insert, delete and select all keep it so. The image list and
// font are borrowed and never freed here.
struct Tabs {
  HWND hwnd = nullptr;
  std::vector<Tab> items;
  int current = -1;
  HIMAGELIST images = nullptr;
  HFONT font = nullptr;
};

// The pointer sits in the window's extra bytes at offset 0. It is null before WM_NCCREATE and
// after WM_NCDESTROY, so callers from outside must check it.
Tabs* Get(HWND hwnd) { return reinterpret_cast<Tabs*>(GetWindowLongW(hwnd, 0)); }
HFONT FontOf(const Tabs* t) { return t->font ? t->font : ctl::DefaultFont(); }

// A font 16 high gives a row of 28.
int RowHeight(const Tabs* t) { return ctl::FontHeight(t->hwnd, FontOf(t)) + 12; }

// Tab positions are not stored: each call adds up the widths from the first tab on, so a change of
// text, font or image list needs only a repaint. The index must be below the item count; a
// negative one gives an empty rectangle.
RECT ItemRect(const Tabs* t, int index) {
  RECT c{};
  GetClientRect(t->hwnd, &c);
  bool bottom = GetWindowLongW(t->hwnd, GWL_STYLE) & TCS_BOTTOM;
  int top = bottom ? 0 : c.bottom - RowHeight(t);
  top = std::max(0, bottom ? 0 : top);
  int x = 2;
  int imgW = 0, imgH = 0;
  if (t->images) ImageList_GetIconSize(t->images, &imgW, &imgH);
  for (int i = 0; i <= index; ++i) {
    const Tab& tab = t->items[static_cast<size_t>(i)];
    // A text 30 wide makes a tab of 30 + 2 * 14 = 58, from x 2 to 60, and the next begins at 60. A
    // 16-wide image adds 20. The test for an image must match the one in Paint, or the text would
    // not fit its tab.
    int w = ctl::TextWidth(t->hwnd, FontOf(t), tab.text) + 2 * kTabPadding + (tab.image >= 0 && t->images ? imgW + 4 : 0);
    if (i == index) return RECT{x, bottom ? 0 : 0, x + w, RowHeight(t)};
    x += w;
  }
  return RECT{};
}

int HitTest(const Tabs* t, POINT p) {
  for (size_t i = 0; i < t->items.size(); ++i) {
    RECT r = ItemRect(t, static_cast<int>(i));
    // PtInRect leaves out the right edge, so x 60 between two neighbours belongs to the second one
    // only.
    if (PtInRect(&r, p)) return static_cast<int>(i);
  }
  return -1;
}

// A change the user asked for: the parent may refuse it.
void Choose(Tabs* t, int index) {
  // Callers pass unchecked indexes: a tap beside the tabs gives -1, and an arrow key at either end
  // steps one too far. Both stop here, so the selection does not wrap round, and choosing the
  // shown tab again sends nothing.
  if (index < 0 || index >= static_cast<int>(t->items.size()) || index == t->current) return;
  if (ctl::Notify(t->hwnd, TCN_SELCHANGING)) return;
  if (!IsWindow(t->hwnd)) return;
  t->current = index;
  InvalidateRect(t->hwnd, nullptr, TRUE);
  // Sent once the index is stored, so a parent asking TCM_GETCURSEL from its handler gets the new
  // tab. It stays the last step because the handler may do anything to the window.
  ctl::Notify(t->hwnd, TCN_SELCHANGE);
}

void Paint(Tabs* t) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(t->hwnd, &ps);
  RECT c{};
  GetClientRect(t->hwnd, &c);
  FillRect(dc, &c, GetSysColorBrush(COLOR_BTNFACE));
  bool bottom = GetWindowLongW(t->hwnd, GWL_STYLE) & TCS_BOTTOM;
  // The line the tabs hang from (top edge for tabs at the bottom).
  RECT line = bottom ? RECT{0, 0, c.right, 1} : RECT{0, c.bottom - 1, c.right, c.bottom};
  // Drawn before the tabs so that their faces can cover it.
  FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
  HGDIOBJ old = SelectObject(dc, FontOf(t));
  SetBkMode(dc, TRANSPARENT);
  int imgW = 0, imgH = 0;
  if (t->images) ImageList_GetIconSize(t->images, &imgW, &imgH);
  bool focused = GetFocus() == t->hwnd;
  for (size_t i = 0; i < t->items.size(); ++i) {
    RECT r = ItemRect(t, static_cast<int>(i));
    bool cur = static_cast<int>(i) == t->current;
    RECT face = r;
    // Tabs not selected are 3 shorter on the side away from the line, which makes the current one
    // stand out.
    if (!cur) {
      if (bottom) face.bottom -= 3;
      else face.top += 3;
    }
    FillRect(dc, &face, GetSysColorBrush(cur ? COLOR_WINDOW : COLOR_BTNFACE));
    RECT edge = face;
    // The side facing the pages gets no edge, so the tab looks joined to them. DrawEdge gets a
    // copy, as face is still needed for the text and the focus frame.
    DrawEdge(dc, &edge, EDGE_RAISED, bottom ? (BF_LEFT | BF_RIGHT | BF_BOTTOM) : (BF_LEFT | BF_RIGHT | BF_TOP));
    RECT text{face.left + kTabPadding, face.top, face.right - kTabPadding, face.bottom};
    const Tab& tab = t->items[i];
    if (t->images && tab.image >= 0) {
      ImageList_Draw(t->images, tab.image, dc, text.left, face.top + (face.bottom - face.top - imgH) / 2, ILD_TRANSPARENT);
      text.left += imgW + 4;
    }
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawText(dc, tab.text.c_str(), static_cast<int>(tab.text.size()), &text,
             DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (cur && focused) {
      RECT f = face;
      InflateRect(&f, -4, -4);
      DrawFocusRect(dc, &f);
    }
  }
  SelectObject(dc, old);
  EndPaint(t->hwnd, &ps);
}

}  // namespace

int TabRowHeight(HWND tab) {
  Tabs* t = Get(tab);
  // A window without state, such as one being destroyed, answers 0.
  return t ? RowHeight(t) : 0;
}

LRESULT TabControlWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Tabs* t = Get(hwnd);
  if (!t && msg != WM_NCCREATE) return DefWindowProcW(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_NCCREATE: {
      auto* created = new Tabs;
      created->hwnd = hwnd;
      SetWindowLongW(hwnd, 0, reinterpret_cast<LONG_PTR>(created));
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    case WM_NCDESTROY:
      // The slot is emptied before the state is freed, so a later message finds null and goes to
      // the default procedure.
      SetWindowLongW(hwnd, 0, 0);
      delete t;
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_SETFONT:
      t->font = reinterpret_cast<HFONT>(wParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(t->font);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(t); return 0;
    // Keeps a dialog from using the arrow keys for its own navigation, so they reach WM_KEYDOWN
    // below.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    // The focus frame is part of the painting, so it has to be redrawn on either change.
    case WM_KILLFOCUS: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_LBUTTONDOWN: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      int i = HitTest(t, p);
      if (!(GetWindowLongW(hwnd, GWL_STYLE) & TCS_FOCUSNEVER)) SetFocus(hwnd);
      // Moving the focus runs other windows' code, which may destroy this one and free t. The
      // check uses the local hwnd, so it does not touch the state.
      if (IsWindow(hwnd)) Choose(t, i);
      return 0;
    }
    case WM_KEYDOWN: {
      ctl::Notify(hwnd, TCN_KEYDOWN);
      // The parent's handler for the key may have destroyed the window, so t is not used before
      // this check.
      if (!IsWindow(hwnd)) return 0;
      if (wParam == VK_LEFT) Choose(t, t->current - 1);
      else if (wParam == VK_RIGHT) Choose(t, t->current + 1);
      else return DefWindowProcW(hwnd, msg, wParam, lParam);
      return 0;
    }
    case TCM_GETITEMCOUNT: return static_cast<LRESULT>(t->items.size());
    case TCM_INSERTITEMW: {
      auto* in = reinterpret_cast<const TCITEMW*>(lParam);
      if (!in) return -1;
      // A position past the end appends: 10 with three tabs becomes 3. The comparison is unsigned,
      // so -1 appends too.
      size_t at = std::min(static_cast<size_t>(wParam), t->items.size());
      Tab tab;
      if (in->mask & TCIF_TEXT) tab.text = ctl::ReadText(in->pszText);
      if (in->mask & TCIF_IMAGE) tab.image = in->iImage;
      if (in->mask & TCIF_PARAM) tab.lParam = in->lParam;
      t->items.insert(t->items.begin() + static_cast<std::ptrdiff_t>(at), tab);
      // Keeps the same tab selected when one goes in at or before it: with tab 1 current, an
      // insert at 1 makes it 2. The first tab of an empty control becomes current, with no
      // notification.
      if (t->current >= static_cast<int>(at)) ++t->current;
      if (t->current < 0) t->current = 0;
      InvalidateRect(hwnd, nullptr, TRUE);
      return static_cast<LRESULT>(at);
    }
    case TCM_SETITEMW:
    case TCM_GETITEMW: {
      auto* item = reinterpret_cast<TCITEMW*>(lParam);
      // The index is unsigned, so this one comparison also turns away negative values.
      if (!item || wParam >= t->items.size()) return FALSE;
      Tab& tab = t->items[wParam];
      if (msg == TCM_SETITEMW) {
        if (item->mask & TCIF_TEXT) tab.text = ctl::ReadText(item->pszText);
        if (item->mask & TCIF_IMAGE) tab.image = item->iImage;
        if (item->mask & TCIF_PARAM) tab.lParam = item->lParam;
        InvalidateRect(hwnd, nullptr, TRUE);
      } else {
        if (item->mask & TCIF_TEXT) ctl::CopyText(tab.text, item->pszText, item->cchTextMax);
        if (item->mask & TCIF_IMAGE) item->iImage = tab.image;
        if (item->mask & TCIF_PARAM) item->lParam = tab.lParam;
      }
      return TRUE;
    }
    case TCM_DELETEITEM:
      if (wParam >= t->items.size()) return FALSE;
      t->items.erase(t->items.begin() + static_cast<std::ptrdiff_t>(wParam));
      // With tab 2 of three current, deleting tab 0 or tab 2 makes it 1. Deleting a current tab in
      // the middle keeps the index, so the next tab takes over, and deleting the only tab gives
      // -1. The parent is not notified.
      if (t->current > static_cast<int>(wParam) || t->current >= static_cast<int>(t->items.size())) --t->current;
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case TCM_DELETEALLITEMS:
      t->items.clear();
      t->current = -1;
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case TCM_GETCURSEL:
    case TCM_GETCURFOCUS: return t->current;
    case TCM_SETCURSEL:
    case TCM_SETCURFOCUS: {
      // A selection by the program: unlike Choose it sends no notifications and cannot be refused.
      // It answers the previous index, or -1 with nothing changed when the index is out of range.
      int old = t->current;
      int i = static_cast<int>(static_cast<intptr_t>(wParam));
      if (i < 0 || i >= static_cast<int>(t->items.size())) return -1;
      t->current = i;
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case TCM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r || wParam >= t->items.size()) return FALSE;
      *r = ItemRect(t, static_cast<int>(wParam));
      return TRUE;
    }
    case TCM_HITTEST: {
      auto* ht = reinterpret_cast<TCHITTESTINFO*>(lParam);
      if (!ht) return -1;
      int i = HitTest(t, ht->pt);
      ht->flags = i >= 0 ? TCHT_ONITEM : TCHT_NOWHERE;
      return i;
    }
    case TCM_ADJUSTRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return 0;
      int h = RowHeight(t);
      bool bottom = GetWindowLongW(hwnd, GWL_STYLE) & TCS_BOTTOM;
      // Nonzero wParam grows a page area to the control's rectangle, zero does the reverse. With
      // bottom tabs and a row of 28, a bottom of 200 becomes 228 or 172.
      if (wParam) {
        if (bottom) r->bottom += h;
        else r->top -= h;
      } else {
        if (bottom) r->bottom -= h;
        else r->top += h;
      }
      return 0;
    }
    case TCM_GETIMAGELIST: return reinterpret_cast<LRESULT>(t->images);
    case TCM_SETIMAGELIST: {
      HIMAGELIST old = t->images;
      t->images = reinterpret_cast<HIMAGELIST>(lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      // The old list goes back to the caller, who still has to free it.
      return reinterpret_cast<LRESULT>(old);
    }
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace plat
