// Soft-key menu bars; see MenuBar.h. Each bar is a window of its owner's
// thread; the list of bars is guarded by one mutex.
#include "platform/shell/MenuBar.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/drawing/SystemColors.h"
#include "platform/resources/Resources.h"
#include "platform/shell/ShellScreen.h"
#include "platform/shell/ShellScreen_private.h"
#include "platform/windows/DialogTemplate.h"
#include "platform/windows/Menu.h"
#include "platform/windows/Menu_private.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Modal.h"
#include "platform/windows/Paint.h"
#include "platform/windows/Windows.h"

namespace plat {

namespace {

constexpr char16_t kMenuBarClass[] = u"menu_worker";
// Index 0 is the left key and 1 the right. KeyRect and Press treat every index but 0 as the right
// one, so a larger count needs changes there too.
constexpr int kKeys = 2;

// State of one bar window, reachable from the window's user data and from Bars(). The window owns
// it together with its menu: CreateSoftKeyBar makes it and WM_NCDESTROY frees both.
struct Bar {
  HWND hwnd = nullptr;
  HWND owner = nullptr;
  HMENU menu = nullptr;
  // Key under the pointer since the button went down, or -1.
  int pressed = -1;
};

// Guards the list only, not the fields of a Bar. Functions that go on to call window functions
// copy the handles first and release the lock, because such calls can send messages into
// MenuBarProc, which takes this non-recursive mutex itself when a bar is destroyed or moved.
std::mutex g_mu;
// Kept in creation order, which FrontMenuBarOf relies on to find the newest. It is allocated once
// and not freed, so it stays usable while static objects are torn down at exit.
std::vector<Bar*>& Bars() {
  static auto* v = new std::vector<Bar*>;
  return *v;
}

// Null until CreateSoftKeyBar has stored the Bar, and again once WM_NCDESTROY has cleared it.
Bar* BarOf(HWND hwnd) { return reinterpret_cast<Bar*>(GetWindowLongW(hwnd, GWL_USERDATA)); }

// A snapshot of one menu item. The menu itself holds the state, so a Key goes stale as soon as the
// menu is changed.
struct Key {
  bool present = false;
  UINT id = 0;
  HMENU popup = nullptr;
  bool enabled = true;
  bool checked = false;
  std::u16string text;
};

// Reads the item by position at each call. A bar without a menu, a position past the end and a
// separator all come back with present false, which callers must test before using the rest. The
// label is held to what fits in 128 units with its NUL.
Key KeyAt(const Bar* bar, int index) {
  Key k;
  if (!bar->menu) return k;
  char16_t text[128] = {};
  MENUITEMINFOW mi{};
  mi.cbSize = sizeof mi;
  mi.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_STATE | MIIM_TYPE;
  mi.dwTypeData = text;
  mi.cch = 128;
  if (!GetMenuItemInfoW(bar->menu, static_cast<UINT>(index), TRUE, &mi)) return k;
  k.present = !(mi.fType & MFT_SEPARATOR);
  k.id = mi.wID;
  k.popup = mi.hSubMenu;
  k.enabled = !(mi.fState & MFS_GRAYED);
  k.checked = (mi.fState & MFS_CHECKED) != 0;
  k.text = text;
  return k;
}

// The key whose item has this command id, or -1.
int IndexOf(const Bar* bar, UINT id) {
  for (int i = 0; i < kKeys; ++i) {
    Key k = KeyAt(bar, i);
    if (k.present && k.id == id) return i;
  }
  return -1;
}

// Splits the client area without gap or overlap; on an odd width the right key gets the extra
// pixel. A width of 241 gives 0 to 120 and 120 to 241.
RECT KeyRect(HWND hwnd, int index) {
  RECT c{};
  GetClientRect(hwnd, &c);
  int half = c.right / 2;
  return index == 0 ? RECT{0, 0, half, c.bottom} : RECT{half, 0, c.right, c.bottom};
}

int KeyAtPoint(HWND hwnd, LPARAM lParam) {
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  for (int i = 0; i < kKeys; ++i) {
    RECT r = KeyRect(hwnd, i);
    // Right and bottom edges are exclusive, so a point on the dividing x belongs to the right key
    // alone.
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return i;
  }
  return -1;
}

void Paint(HWND hwnd, Bar* bar) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT c{};
  GetClientRect(hwnd, &c);
  // Has to cover the whole client area, since WM_ERASEBKGND is answered without erasing anything.
  shell::PaintSoftKeyBackground(dc, c);
  HFONT font = shell::CreateBarFont();
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  for (int i = 0; i < kKeys; ++i) {
    Key k = KeyAt(bar, i);
    if (!k.present) continue;
    RECT r = KeyRect(hwnd, i);
    // A checked key looks the same as one held down. The highlight is inset by two pixels at the
    // sides, which keeps it clear of the divider: at width 240 the left one ends at 118, the
    // divider is at 120 and the right one starts at 122.
    if (bar->pressed == i || k.checked) {
      RECT hi{r.left + 2, r.top + 3, r.right - 2, r.bottom - 2};
      FillRect(dc, &hi, GetSysColorBrush(COLOR_HIGHLIGHT));
    }
    SetTextColor(dc, GetSysColor(k.enabled ? COLOR_MENUBARTEXT : COLOR_GRAYTEXT));
    DrawText(dc, k.text.c_str(), static_cast<int>(k.text.size()), &r,
             DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
  RECT split{c.right / 2, c.top + 6, c.right / 2 + 1, c.bottom - 5};
  FillRect(dc, &split, GetSysColorBrush(COLOR_BTNSHADOW));
  // The font must be out of the device context before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(font);
  EndPaint(hwnd, &ps);
}

// The idle update sets every key's state each time the thread goes idle; a
// repaint for a state that did not change would wake it again at once.
void InvalidateIfChanged(HWND hwnd, const Bar* bar, int index, const Key& was) {
  // The caller takes was before it touches the menu; taken afterwards, the two would always match
  // and no repaint would come. Only what Paint draws is compared, so the id and popup are left
  // out.
  Key now = KeyAt(bar, index);
  if (now.enabled != was.enabled || now.checked != was.checked || now.text != was.text)
    InvalidateRect(hwnd, nullptr, FALSE);
}

// A key chosen: its command to the owner, or its popup tracked upwards.
void Press(HWND hwnd, Bar* bar, int index, bool byKey) {
  Key k = KeyAt(bar, index);
  if (!k.present || !k.enabled) return;
  if (!k.popup) {
    // OK and Cancel on a page's bar are those of the window the page is
    // shown in, as the title bar's ok is (a page takes IDOK for Enter in its
    // fields).
    HWND target = bar->owner;
    if ((k.id == IDOK || k.id == IDCANCEL) && (GetWindowLongW(target, GWL_STYLE) & WS_CHILD))
      target = GetTopLevelWindow(target);
    // Sent, not posted: the owner handles the command before this returns and may destroy the bar
    // while doing so. Nothing after this line may touch bar, and the callers likewise just return.
    SendMessageW(target, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(k.id), 0), 0);
    return;
  }
  RECT r;
  GetWindowRect(hwnd, &r);
  // The popup's bottom edge sits on the bar's top edge, and it lines up with the outer side of its
  // key: the left edge of the bar for key 0, the right edge for key 1. The owner is passed as it
  // is, without the redirection used for IDOK and IDCANCEL above.
  UINT align = index == 0 ? TPM_LEFTALIGN : TPM_RIGHTALIGN;
  TrackPopupMenuEx(k.popup, align | TPM_BOTTOMALIGN | (byKey ? menu::kTrackFromKey : 0), index == 0 ? r.left : r.right,
                   r.top, bar->owner, nullptr);
}

LRESULT MenuBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Bar* bar = BarOf(hwnd);
  // Messages sent during CreateWindowExW arrive before the Bar is attached and take this way out.
  if (!bar) return DefWindowProcW(hwnd, msg, wParam, lParam);
  switch (msg) {
    // A tap must not take activation away from the owner's window.
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(hwnd, bar); return 0;
    case WM_LBUTTONDOWN:
      bar->pressed = KeyAtPoint(hwnd, lParam);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_LBUTTONUP: {
      int was = bar->pressed;
      // Reset before Press, which may run the owner's code or a popup and may not come back to a
      // living bar.
      bar->pressed = -1;
      InvalidateRect(hwnd, nullptr, FALSE);
      // Counts as a choice only when the button goes down and up on the same key. The test for was
      // >= 0 is needed because a press and a release both outside the keys would compare equal at
      // -1.
      if (was >= 0 && was == KeyAtPoint(hwnd, lParam)) Press(hwnd, bar, was, false);
      return 0;
    }
    case WM_KEYDOWN:
      // F1 is the left soft key and F2 the right. Other keys are swallowed here.
      if (wParam == VK_F1 || wParam == VK_F2) Press(hwnd, bar, wParam == VK_F1 ? 0 : 1, true);
      return 0;
    case TB_ENABLEBUTTON:
    case TB_CHECKBUTTON: {
      // wParam carries a command id, while the menu calls below work by position. That keeps the
      // change on the bar's own item, where a search by command would look into the popups as
      // well.
      int i = IndexOf(bar, static_cast<UINT>(wParam));
      if (i < 0) return FALSE;
      Key was = KeyAt(bar, i);
      if (msg == TB_ENABLEBUTTON)
        EnableMenuItem(bar->menu, static_cast<UINT>(i), MF_BYPOSITION | (lParam ? MF_ENABLED : MF_GRAYED));
      else
        CheckMenuItem(bar->menu, static_cast<UINT>(i), MF_BYPOSITION | (lParam ? MF_CHECKED : MF_UNCHECKED));
      InvalidateIfChanged(hwnd, bar, i, was);
      return TRUE;
    }
    case TB_ISBUTTONENABLED:
    case TB_ISBUTTONCHECKED: {
      int i = IndexOf(bar, static_cast<UINT>(wParam));
      if (i < 0) return FALSE;
      Key k = KeyAt(bar, i);
      return msg == TB_ISBUTTONENABLED ? k.enabled : k.checked;
    }
    case TB_GETBUTTONINFOW: {
      auto* info = reinterpret_cast<TBBUTTONINFOW*>(lParam);
      int i = IndexOf(bar, static_cast<UINT>(wParam));
      // Success returns the key's index, which may be 0, so failure has to be -1.
      if (!info || i < 0) return -1;
      Key k = KeyAt(bar, i);
      info->idCommand = static_cast<int>(k.id);
      if (info->dwMask & TBIF_STATE)
        info->fsState = static_cast<BYTE>((k.enabled ? TBSTATE_ENABLED : 0) | (k.checked ? TBSTATE_CHECKED : 0));
      if ((info->dwMask & TBIF_TEXT) && info->pszText && info->cchText > 0) {
        // cchText includes the terminator: with room for 4, "Menu" is cut to "Men" and the NUL.
        size_t n = std::min(k.text.size(), static_cast<size_t>(info->cchText - 1));
        std::copy_n(k.text.begin(), n, info->pszText);
        info->pszText[n] = 0;
      }
      return i;
    }
    case TB_SETBUTTONINFOW: {
      const auto* info = reinterpret_cast<const TBBUTTONINFOW*>(lParam);
      int i = IndexOf(bar, static_cast<UINT>(wParam));
      if (!info || i < 0) return FALSE;
      Key was = KeyAt(bar, i);
      if ((info->dwMask & TBIF_TEXT) && info->pszText) {
        MENUITEMINFOW mi{};
        mi.cbSize = sizeof mi;
        // Only type and text are named in the mask, so the item keeps its id, popup and state.
        mi.fMask = MIIM_TYPE;
        mi.fType = MFT_STRING;
        mi.dwTypeData = info->pszText;
        SetMenuItemInfoW(bar->menu, static_cast<UINT>(i), TRUE, &mi);
      }
      // Both states are rewritten from fsState, so a caller that passes only TBSTATE_CHECKED also
      // grays the key.
      if (info->dwMask & TBIF_STATE) {
        EnableMenuItem(bar->menu, static_cast<UINT>(i),
                       MF_BYPOSITION | ((info->fsState & TBSTATE_ENABLED) ? MF_ENABLED : MF_GRAYED));
        CheckMenuItem(bar->menu, static_cast<UINT>(i),
                      MF_BYPOSITION | ((info->fsState & TBSTATE_CHECKED) ? MF_CHECKED : MF_UNCHECKED));
      }
      InvalidateIfChanged(hwnd, bar, i, was);
      return TRUE;
    }
    // This is the bar's own menu, not a copy; it goes away with the bar.
    case SHCMBM_GETMENU: return reinterpret_cast<LRESULT>(bar->menu);
    case SHCMBM_GETSUBMENU: {
      // Here the id comes in lParam, unlike the toolbar messages above.
      int i = IndexOf(bar, static_cast<UINT>(lParam));
      return i < 0 ? 0 : reinterpret_cast<LRESULT>(KeyAt(bar, i).popup);
    }
    case WM_SETTINGCHANGE:
      if (wParam == SETTINGCHANGE_RESET) shell::PlaceMenuBars();
      return 0;
    case WM_NCDESTROY: {
      {
        // The bar leaves the list before it is freed, so no walk of the list finds a deleted Bar.
        // The lock ends with this block, ahead of the menu and window calls that follow.
        std::lock_guard<std::mutex> lock(g_mu);
        std::erase(Bars(), bar);
      }
      // Later messages to this window now find no Bar and go to the default handler.
      SetWindowLongW(hwnd, GWL_USERDATA, 0);
      if (bar->menu) DestroyMenu(bar->menu);
      delete bar;
      shell::UpdateBars();  // another bar of the window in front may show now
      return 0;
    }
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

void RegisterBarClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = MenuBarProc;
    wc.lpszClassName = kMenuBarClass;
    RegisterClassW(&wc);
  });
}

}  // namespace

// Takes over menu only when it succeeds; on null the caller still owns it and must destroy it. The
// window is created without WS_VISIBLE, so it shows up only through a later update of the bars.
HWND CreateSoftKeyBar(HWND owner, HMENU menu, DWORD flags) {
  if (!IsWindow(owner)) return nullptr;
  RegisterBarClass();
  RECT r = shell::SoftKeyBarRect();
  HWND hwnd = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOPMOST, kMenuBarClass, u"", WS_POPUP, r.left, r.top,
                              r.right - r.left, r.bottom - r.top, owner, nullptr, nullptr, nullptr);
  if (!hwnd) return nullptr;
  auto* bar = new Bar{hwnd, owner, menu, -1};
  SetWindowLongW(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(bar));
  {
    std::lock_guard<std::mutex> lock(g_mu);
    Bars().push_back(bar);
  }
  // A full-screen owner gives the bar its bottom.
  RECT o;
  GetWindowRect(owner, &o);
  // Shrinks only a top-level owner that reaches across the bar's top edge. With the bar at 294, an
  // owner from 0 to 320 becomes 294 high, one ending at 294 stays as it is, and one starting at or
  // below 294 is skipped because no height would be left.
  if (!(GetWindowLongW(owner, GWL_STYLE) & WS_CHILD) && o.bottom > r.top && o.top < r.top)
    SetWindowPos(owner, nullptr, 0, 0, o.right - o.left, r.top - o.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The flag is not stored: it only skips this update, and a later one may show the bar.
  if (!(flags & SHCMBF_HIDDEN)) shell::UpdateBars();
  return hwnd;
}

BOOL SHCreateMenuBar(SHMENUBARINFO* info) {
  if (!info) return FALSE;
  // Cleared first, so that every failure below leaves the caller with a null handle.
  info->hwndMB = nullptr;
  if (!IsWindow(info->hwndParent)) return FALSE;
  HMENU menu = nullptr;
  // An empty bar has no menu at all, and KeyAt then reports both keys as absent. Any other bar
  // must come from a menu resource, or the call fails.
  if (!(info->dwFlags & SHCMBF_EMPTYBAR)) {
    if (!(info->dwFlags & SHCMBF_HMENU)) return FALSE;
    menu = LoadMenuW(info->hInstRes, MAKEINTRESOURCEW(info->nToolBarId));
    if (!menu) return FALSE;
  }
  info->hwndMB = CreateSoftKeyBar(info->hwndParent, menu, info->dwFlags);
  // CreateSoftKeyBar did not take the menu over, so it is freed here.
  if (!info->hwndMB && menu) DestroyMenu(menu);
  return info->hwndMB ? TRUE : FALSE;
}

// Matches the exact owner and returns its oldest bar; pages inside the window are not searched as
// they are in FrontMenuBarOf.
HWND SHFindMenuBar(HWND owner) {
  std::lock_guard<std::mutex> lock(g_mu);
  for (Bar* b : Bars())
    if (b->owner == owner) return b->hwnd;
  return nullptr;
}

// Either output may be null, and both are left alone when the answer is FALSE.
BOOL GetShownSoftKey(int index, RECT* screenRect, std::u16string* text) {
  if (index < 0 || index >= kKeys) return FALSE;
  std::vector<HWND> bars;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    for (Bar* b : Bars()) bars.push_back(b->hwnd);
  }
  for (HWND h : bars) {
    if (!IsWindowVisible(h)) continue;
    Key k = KeyAt(BarOf(h), index);
    // The first visible bar decides: if it lacks this key, the remaining bars are not tried.
    if (!k.present) return FALSE;
    RECT r = KeyRect(h, index);
    POINT tl{r.left, r.top}, br{r.right, r.bottom};
    ClientToScreen(h, &tl);
    ClientToScreen(h, &br);
    if (screenRect) *screenRect = RECT{tl.x, tl.y, br.x, br.y};
    if (text) *text = k.text;
    return TRUE;
  }
  return FALSE;
}

namespace shell {

// Walks from the newest bar to the oldest. In a sheet whose first page is hidden and second is on
// show, the first page's bar is passed over even if it was made later. Null when neither the
// window nor a visible page in it owns a bar.
HWND FrontMenuBarOf(HWND top) {
  if (!top) return nullptr;
  std::vector<std::pair<HWND, HWND>> bars;  // bar, owner; oldest first
  {
    std::lock_guard<std::mutex> lock(g_mu);
    for (Bar* b : Bars()) bars.emplace_back(b->hwnd, b->owner);
  }
  // A page inside the window (a child dialog, a sheet's page) may own the
  // bar; the newest bar of the window or of a page on show wins.
  for (auto it = bars.rbegin(); it != bars.rend(); ++it)
    if (it->second == top || (IsChild(top, it->second) && IsWindowVisible(it->second))) return it->first;
  return nullptr;
}

void ShowMenuBarOf(HWND owner) {
  // Looked up before the lock below is taken, since FrontMenuBarOf locks the same mutex.
  HWND front = FrontMenuBarOf(owner);
  std::vector<std::pair<HWND, bool>> bars;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    for (Bar* b : Bars()) bars.emplace_back(b->hwnd, front && b->hwnd == front);
  }
  // Every bar but the chosen one is hidden, so an owner without a bar, or a null owner, leaves
  // none on show. The chosen bar is raised without being activated.
  for (auto& [h, show] : bars) {
    if (show) {
      ShowWindow(h, SW_SHOWNA);
      SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    } else {
      ShowWindow(h, SW_HIDE);
    }
  }
}

// Gives a message box soft keys that mirror its buttons. Each item carries its button's id and
// label, so Press sends the box the same command id the button stands for. Only the first two
// answers get a key: with three buttons, the third is reachable in the box alone.
void MakeMessageBoxKeys(HWND box) {
  std::vector<int> answers = GetMessageBoxButtons(box);
  if (answers.empty()) return;
  HMENU menu = CreateMenu();
  for (size_t i = 0; i < answers.size() && i < kKeys; ++i)
    AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(answers[i]),
                GetWindowTextString(GetDlgItem(box, answers[i])).c_str());
  if (!CreateSoftKeyBar(box, menu)) DestroyMenu(menu);
}

// Moves hidden bars too, so that they are already in place when they are shown later. Stacking
// order and activation stay as they were.
void PlaceMenuBars() {
  std::vector<HWND> bars;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    for (Bar* b : Bars()) bars.push_back(b->hwnd);
  }
  RECT r = SoftKeyBarRect();
  for (HWND h : bars)
    SetWindowPos(h, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace shell
}  // namespace plat
