// Popup menus on the screen: the "MNU" window class that draws one level of
// a menu, and the tracking loop that drives the open levels by keys and
// stylus. One tracking at a time per thread; its state lives on the loop's
// stack and the menu windows point at it.
#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/drawing/SystemColors.h"
#include "platform/errors/LastError.h"
#include "platform/windows/Menu.h"
#include "platform/windows/MenuTestHooks.h"
#include "platform/windows/Menu_private.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Metrics.h"
#include "platform/windows/Paint.h"
#include "platform/windows/Windows.h"
#include "platform/windows/WindowSystem_private.h"

namespace plat {
namespace {

// Sizes for a finger on the 192 dpi screen.
constexpr int kItemHeight = 44;
// Separators are not selectable, so they can be lower than a row meant to be tapped.
constexpr int kSeparatorHeight = 10;
constexpr int kCheckWidth = 36;   // left column: check or radio mark
constexpr int kArrowWidth = 32;   // right column: sub-menu arrow
constexpr int kTrackTextGap = 16;
constexpr int kBorder = 1;
// A menu taller than the screen shows a band with an arrow above and below
// its items; a tap on one scrolls the items by a page.
constexpr int kScrollBand = 32;
// HitTest returns these in place of an item index. They are negative to stay clear of real
// indexes, and differ from -1, which means no item.
constexpr int kUpBand = -2;
constexpr int kDownBand = -3;

const char16_t kMenuClass[] = u"MNU";

// Holds a copy of the item taken when the level was laid out, so drawing and hit testing need no
// menu mutex. Later changes to the menu do not show in a level that is already open.
struct TrackItem {
  menu::MenuItem item;
  RECT rect{};  // client coordinates of its level's window, unscrolled
};

// One open menu window. levels[0] is the popup and each further entry is a sub-menu opened from
// the one before it. `selected` is an index into `items`, or -1 for none, and `content` is filled
// in only when the level scrolls.
struct Level {
  HMENU menu = nullptr;
  HWND window = nullptr;
  std::vector<TrackItem> items;
  int selected = -1;
  bool scrolls = false;  // taller than the screen: banded and scrolled
  int content = 0;       // height of all items with the border
  int height = 0;        // the window's height
  int scroll = 0;        // pixels of items scrolled off the top
};

// The strip of the window that shows items.
int ItemsTop(const Level& l) { return l.scrolls ? kScrollBand : 0; }
// On a screen 480 high a scrolling level shows its items from 32 to 448, a strip of 416 pixels.
// Without scrolling the strip is the whole window.
int ItemsBottom(const Level& l) { return l.scrolls ? l.height - kScrollBand : l.height; }
// How far the items can move up until the last one is in view. With 700 pixels of content and a
// strip of 416 the limit is 284.
int MaxScroll(const Level& l) {
  return l.scrolls ? std::max(0, l.content - (ItemsBottom(l) - ItemsTop(l))) : 0;
}
// Where an item shows in its window.
RECT Shown(const Level& l, const TrackItem& it) {
  // Item rectangles are laid out once and never moved. Painting, hit testing and the test hooks
  // all go through this shift, which keeps them in agreement about where a row is.
  const int dy = ItemsTop(l) - l.scroll;
  return RECT{it.rect.left, it.rect.top + dy, it.rect.right, it.rect.bottom + dy};
}

// The state of one tracking loop. `done` ends the loop, and `chosen` stays 0 when the menu is
// closed without a choice.
struct Tracking {
  HWND owner = nullptr;
  UINT flags = 0;
  std::vector<Level> levels;
  bool done = false;
  UINT chosen = 0;
  // The stylus went down on a cascading item and opened its sub-menu: the
  // release that follows is no choice, wherever the sub-menu came to lie.
  bool releaseOpensOnly = false;
  // A menu opened by a tap-and-hold comes up under the held stylus: until the
  // stylus goes down again inside the loop, its moves and its lift choose nothing.
  bool stylusDownSeen = false;
};

// Set by TrackPopupMenuEx for as long as its loop runs, null otherwise. It is per thread, so menus
// on different threads do not see each other, and a non-null value refuses a nested call.
thread_local Tracking* t_tracking = nullptr;

std::function<void(HWND)>& MenuStartHook() {
  static auto* hook = new std::function<void(HWND)>;
  return *hook;
}
// Separate from the menu mutex, since it guards nothing but the hook.
std::mutex& HookMutex() {
  static auto* mu = new std::mutex;
  return *mu;
}

// Decides for keys, stylus and choice alike which items respond: separators and greyed or disabled
// items do not.
bool Selectable(const menu::MenuItem& it) { return !(it.type & MFT_SEPARATOR) && menu::ItemEnabled(it); }

// Reads the menu's items and lays them out; the window's size.
SIZE LayOutLevel(Level* level) {
  std::vector<menu::MenuItem> items;
  {
    std::lock_guard<std::mutex> lock(menu::Mutex());
    // The items are copied so that the mutex can be released before any drawing call. A menu
    // destroyed in the meantime gives an empty list.
    if (menu::MenuData* m = menu::FindLocked(level->menu)) items = m->items;
  }
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  int textWidth = 0, y = kBorder;
  level->items.clear();
  for (const menu::MenuItem& it : items) {
    int h = (it.type & MFT_SEPARATOR) ? kSeparatorHeight : kItemHeight;
    if (!(it.type & MFT_SEPARATOR)) {
      SIZE s{};
      GetTextExtentPoint32(dc, it.text.c_str(), static_cast<int>(it.text.size()), &s);
      textWidth = std::max(textWidth, static_cast<int>(s.cx));
    }
    // The right edge stays 0 for now, because the width is known only after the widest text has
    // been measured. The loop below fills it in.
    level->items.push_back(TrackItem{it, RECT{kBorder, y, 0, y + h}});
    y += h;
  }
  // The stock font is selected out before the device context is deleted, leaving the context as it
  // was created.
  SelectObject(dc, old);
  DeleteDC(dc);
  // The fixed parts add up to 86 pixels, so a widest text of 100 gives 186. The minimum of 120
  // below takes effect for texts narrower than 34.
  int width = kBorder + kCheckWidth + textWidth + kTrackTextGap + kArrowWidth + kBorder;
  width = std::max(width, 120);
  for (TrackItem& i : level->items) i.rect.right = width - kBorder;
  // A menu without items still gets a visible strip: 1 + 10 + 1 = 12 pixels high.
  if (items.empty()) y += kSeparatorHeight;
  return SIZE{width, y + kBorder};
}

// The arrows above and below the items, grey where the items end.
void PaintScrollBands(HDC dc, const Level& level, const RECT& client) {
  const int cx = (client.left + client.right) / 2;
  for (int band = 0; band < 2; ++band) {
    const bool up = band == 0;
    const int top = up ? client.top : ItemsBottom(level);
    // The line lies on the side of the band that faces the items: the last row of the upper band,
    // the first row of the lower one.
    RECT line{client.left + 4, up ? top + kScrollBand - 1 : top, client.right - 4, (up ? top + kScrollBand - 1 : top) + 1};
    FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
    const bool can = up ? level.scroll > 0 : level.scroll < MaxScroll(level);
    const COLORREF ink = GetSysColor(can ? COLOR_MENUTEXT : COLOR_GRAYTEXT);
    HBRUSH brush = CreateSolidBrush(ink);
    HPEN pen = CreatePen(0, 1, ink);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    const int cy = top + kScrollBand / 2;
    POINT arrow[] = {{cx - 9, up ? cy + 4 : cy - 4}, {cx + 9, up ? cy + 4 : cy - 4}, {cx, up ? cy - 5 : cy + 5}};
    Polygon(dc, arrow, 3);
    // The old objects go back in before the brush and pen are deleted, as a GDI object must not be
    // deleted while it is selected.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
  }
}

void PaintLevel(HWND hwnd, const Level& level) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  RECT c{};
  GetClientRect(hwnd, &c);
  FillRect(dc, &c, GetSysColorBrush(COLOR_MENU));
  FrameRect(dc, &c, GetSysColorBrush(COLOR_WINDOWFRAME));
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  SetBkMode(dc, TRANSPARENT);
  if (level.scrolls) PaintScrollBands(dc, level, c);
  // Set after the bands are drawn. From here on a row that is partly scrolled out is cut at the
  // strip's edge and cannot paint over an arrow.
  IntersectClipRect(dc, c.left, ItemsTop(level), c.right, ItemsBottom(level));
  for (size_t i = 0; i < level.items.size(); ++i) {
    const TrackItem& item = level.items[i];
    const menu::MenuItem& it = item.item;
    RECT r = Shown(level, item);
    // Rows wholly outside the strip are skipped. The clip would hide them anyway, so this just
    // saves the drawing.
    if (r.bottom <= ItemsTop(level) || r.top >= ItemsBottom(level)) continue;
    if (it.type & MFT_SEPARATOR) {
      RECT line{r.left + 4, (r.top + r.bottom) / 2, r.right - 4, (r.top + r.bottom) / 2 + 1};
      FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
      continue;
    }
    bool selected = static_cast<int>(i) == level.selected;
    if (selected) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    // The disabled colour is tested first, so a disabled item is drawn grey whatever the selection
    // says.
    COLORREF ink = !menu::ItemEnabled(it) ? GetSysColor(COLOR_GRAYTEXT)
                   : selected            ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                         : GetSysColor(COLOR_MENUTEXT);
    SetTextColor(dc, ink);
    // Pen and brush are made per item because marks and arrows take the colour of the text, which
    // changes with the item's state.
    HBRUSH inkBrush = CreateSolidBrush(ink);
    HPEN inkPen = CreatePen(0, 3, ink);
    HGDIOBJ oldPen = SelectObject(dc, inkPen);
    HGDIOBJ oldBrush = SelectObject(dc, inkBrush);
    const int cy = (r.top + r.bottom) / 2;
    if (it.state & MFS_CHECKED) {
      const int cx = r.left + kCheckWidth / 2;
      if (it.type & MFT_RADIOCHECK) {
        Ellipse(dc, cx - 6, cy - 6, cx + 7, cy + 7);
      } else {
        POINT mark[] = {{cx - 9, cy}, {cx - 3, cy + 7}, {cx + 9, cy - 8}};
        Polyline(dc, mark, 3);
      }
    }
    if (it.sub) {
      const int ax = r.right - kArrowWidth / 2;
      POINT arrow[] = {{ax - 4, cy - 8}, {ax + 5, cy}, {ax - 4, cy + 8}};
      Polygon(dc, arrow, 3);
    }
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(inkBrush);
    DeleteObject(inkPen);
    RECT text{r.left + kCheckWidth, r.top, r.right - kArrowWidth, r.bottom};
    DrawText(dc, it.text.c_str(), static_cast<int>(it.text.size()), &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  }
  SelectObject(dc, oldFont);
  EndPaint(hwnd, &ps);
}

// Null for a window that is no open level of this thread. That includes a menu window still being
// created, which joins `levels` after CreateWindowExW returns, and one being destroyed, which has
// already left it.
Level* LevelOfWindow(HWND hwnd) {
  if (!t_tracking) return nullptr;
  for (Level& l : t_tracking->levels)
    if (l.window == hwnd) return &l;
  return nullptr;
}

LRESULT MenuWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // A tap on the menu must not activate it, so the owner keeps the activation.
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_PAINT:
      if (Level* l = LevelOfWindow(hwnd)) {
        PaintLevel(hwnd, *l);
        return 0;
      }
      break;
    // Claims the background as erased. PaintLevel fills the whole client area itself, and erasing
    // first would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_CANCELMODE:
      // The loop is only told to end. The windows are closed by TrackPopupMenuEx after the loop,
      // not inside the window procedure of one of them.
      if (t_tracking && LevelOfWindow(hwnd)) t_tracking->done = true;
      PostMessageW(hwnd, WM_NULL, 0, 0);  // wakes the loop
      return 0;
    default: break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool RegisterMenuClass() {
  // A static local, so registration runs once per process even when several threads open their
  // first menu together, and the result is remembered. A class that already exists counts as
  // success.
  static const bool ok = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = MenuWindowProc;
    wc.lpszClassName = kMenuClass;
    wc.style = CS_GLOBALCLASS;
    return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return ok;
}

// Where a popup of `size` goes for the anchor point and alignment flags,
// kept on the screen (above `bottom`) and off the excluded rectangle.
POINT Place(SIZE size, int x, int y, UINT flags, const RECT* exclude, int bottom) {
  SIZE screen = GetScreenSize();
  screen.cy = bottom;
  if (flags & TPM_RIGHTALIGN)
    x -= size.cx;
  else if (flags & TPM_CENTERALIGN)
    x -= size.cx / 2;
  if (flags & TPM_BOTTOMALIGN)
    y -= size.cy;
  else if (flags & TPM_VCENTERALIGN)
    y -= size.cy / 2;
  // Moves the popup only if the rectangles really overlap. It goes below the excluded area if it
  // fits there, else above: with an area from 400 to 440, a screen of 480 and a popup 100 high,
  // 440 + 100 is too much, so y becomes 300.
  if (exclude && x < exclude->right && x + size.cx > exclude->left && y < exclude->bottom && y + size.cy > exclude->top) {
    if (exclude->bottom + size.cy <= screen.cy)
      y = exclude->bottom;
    else
      y = exclude->top - size.cy;
  }
  // Comes last, so staying on the screen wins over the alignment and the excluded area. The inner
  // max keeps the upper bound from going below 0 for a popup larger than the screen, as std::clamp
  // needs ordered bounds.
  x = std::clamp(x, 0, std::max(0, static_cast<int>(screen.cx - size.cx)));
  y = std::clamp(y, 0, std::max(0, static_cast<int>(screen.cy - size.cy)));
  return POINT{x, y};
}

// Closes the levels from index `from` up, innermost first. Inside the loop `from` is at least 1,
// so the popup itself stays and levels.front() remains valid. 0 is passed when tracking ends.
void CloseLevelsFrom(Tracking* t, size_t from) {
  while (t->levels.size() > from) {
    HWND w = t->levels.back().window;
    // The level leaves the list before its window is destroyed, so messages sent during the
    // destruction no longer find it.
    t->levels.pop_back();
    if (w) DestroyWindow(w);
  }
  // The outermost window holds the capture, so stylus input reaches the loop even when it falls
  // outside the menu. Closing a sub-menu therefore gives the capture back to it.
  if (!t->levels.empty()) SetCapture(t->levels.front().window);
}

// A sub-menu (`sub`) stays above the soft-key bar and the shown input panel.
bool OpenLevel(Tracking* t, HMENU menu, int index, POINT at, UINT flags, const RECT* exclude, bool sub = false) {
  if (!(t->flags & TPM_NONOTIFY))
    SendMessageW(t->owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(static_cast<WORD>(index), FALSE));
  // The items are read after WM_INITMENUPOPUP has been sent, so whatever the owner adds, greys or
  // checks in its handler shows in this level.
  Level level;
  level.menu = menu;
  SIZE size = LayOutLevel(&level);
  const int screenHeight = static_cast<int>(sub ? GetVisibleDesktop().bottom : GetScreenSize().cy);
  if (size.cy > screenHeight) {
    level.scrolls = true;
    // The full height is kept before the window's height is cut to the screen, because MaxScroll
    // needs both.
    level.content = size.cy;
    size.cy = screenHeight;
  }
  level.height = size.cy;
  POINT p = Place(size, at.x, at.y, flags, exclude, screenHeight);
  HWND owner = GetTopLevelWindow(t->owner);
  level.window = CreateWindowExW(WS_EX_TOPMOST, kMenuClass, u"", WS_POPUP, p.x, p.y, size.cx, size.cy, owner,
                                 nullptr, nullptr, nullptr);
  // Nothing has been added to `levels` yet, so a failure leaves the open levels as they were.
  if (!level.window) return false;
  t->levels.push_back(std::move(level));
  ShowWindow(t->levels.back().window, SW_SHOWNOACTIVATE);
  SetCapture(t->levels.front().window);
  return true;
}

// The background is not erased, since PaintLevel covers the whole window.
void Redraw(const Level& l) { InvalidateRect(l.window, nullptr, FALSE); }

void ScrollTo(Level& l, int scroll) {
  // Callers may ask for any offset. Clamping here stops a page or a row adjustment at the ends,
  // and an unchanged offset causes no redraw.
  scroll = std::clamp(scroll, 0, MaxScroll(l));
  if (scroll == l.scroll) return;
  l.scroll = scroll;
  Redraw(l);
}

// An item of -1 clears the selection. In a scrolling level the items move by just the hidden part:
// a row ending at 470 in a strip that ends at 448 scrolls by 22.
void Select(Tracking* t, size_t levelIndex, int item) {
  Level& l = t->levels[levelIndex];
  if (l.selected != item) {
    l.selected = item;
    Redraw(l);
  }
  // A selected item is shown whole.
  if (item < 0 || !l.scrolls) return;
  const RECT r = Shown(l, l.items[static_cast<size_t>(item)]);
  if (r.top < ItemsTop(l))
    ScrollTo(l, l.scroll - (ItemsTop(l) - r.top));
  else if (r.bottom > ItemsBottom(l))
    ScrollTo(l, l.scroll + (r.bottom - ItemsBottom(l)));
}

// Opens the selected item's sub-menu beside it.
void OpenSelectedSub(Tracking* t, size_t levelIndex) {
  Level& l = t->levels[levelIndex];
  if (l.selected < 0) return;
  const TrackItem& it = l.items[static_cast<size_t>(l.selected)];
  if (!it.item.sub || !Selectable(it.item)) return;
  // Any sub-menu opened earlier from this level goes first, so `levels` stays a single path from
  // the popup to the innermost menu.
  CloseLevelsFrom(t, levelIndex + 1);
  RECT wr{};
  GetWindowRect(l.window, &wr);
  const RECT shown = Shown(l, it);
  RECT beside{wr.left, wr.top + shown.top, wr.right, wr.top + shown.bottom};
  // Copied because OpenLevel appends to `levels`, which may move its elements and leave `l`
  // dangling. The code after the call therefore goes through levelIndex again.
  int selected = l.selected;
  if (OpenLevel(t, it.item.sub, selected, POINT{wr.right, beside.top}, TPM_LEFTALIGN | TPM_TOPALIGN, nullptr, true)) {
    // A sub-menu that would cover its parent goes to the parent's left.
    // Where it fits on neither side it takes the wider one, and the parent
    // steps aside as far as the screen allows, so that a third level does
    // not hide the second (it may cover the first instead).
    RECT sr{};
    GetWindowRect(t->levels.back().window, &sr);
    // Place pushes a popup left when it would pass the right edge of the screen, so a left edge
    // short of the parent's right edge means the two overlap.
    if (sr.left < wr.right) {
      const int width = sr.right - sr.left, screen = GetScreenSize().cx;
      const int roomLeft = wr.left, roomRight = screen - wr.right;
      int x = 0, shift = 0;  // shift: the parent's move to the right
      if (roomLeft >= width) {
        x = wr.left - width;
      } else if (roomRight >= roomLeft) {
        x = std::max(0, screen - width);
        // The parent moves left by the overlap, but not past the screen edge. With a screen of
        // 480, a parent from 150 to 330 and a sub-menu 200 wide, x is 280, the overlap 50, and the
        // parent moves to 100..280.
        shift = -std::min<int>(wr.right - x, wr.left);
      } else {
        // The sub-menu goes to x 0 and the parent moves right to clear it. With a screen of 480, a
        // parent from 180 to 360 and a width of 200, the shift is 20 and the parent starts at 200.
        shift = std::min<int>(width - wr.left, screen - wr.right);
      }
      if (shift != 0)
        SetWindowPos(t->levels[levelIndex].window, nullptr, wr.left + shift, wr.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      SetWindowPos(t->levels.back().window, nullptr, x, sr.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
}

// An item with a sub-menu opens it and selects the first selectable entry there, so the keys can
// go on from it. Any other item records its id and ends the loop. -1, separators and disabled
// items do nothing.
void Choose(Tracking* t, size_t levelIndex, int item) {
  if (item < 0) return;
  const menu::MenuItem& it = t->levels[levelIndex].items[static_cast<size_t>(item)].item;
  if (!Selectable(it)) return;
  if (it.sub) {
    Select(t, levelIndex, item);
    OpenSelectedSub(t, levelIndex);
    size_t sub = levelIndex + 1;
    // Opening may have failed, so the new level has to be there before one of its items is
    // selected.
    if (sub < t->levels.size()) {
      for (size_t i = 0; i < t->levels[sub].items.size(); ++i)
        if (Selectable(t->levels[sub].items[i].item)) {
          Select(t, sub, static_cast<int>(i));
          break;
        }
    }
    return;
  }
  t->chosen = it.id;
  t->done = true;
}

// Moves the selection of the innermost level to the next selectable item, wrapping at the ends. It
// makes at most n tries, so a menu with nothing to select leaves the selection alone.
void Step(Tracking* t, int direction) {
  Level& l = t->levels.back();
  const int n = static_cast<int>(l.items.size());
  if (n == 0) return;
  int i = l.selected;
  for (int k = 0; k < n; ++k) {
    // Without a selection, down starts at the first item and up at the last. Adding n keeps the
    // remainder from being negative: among 3 items, up from 0 gives (0 - 1 + 3) % 3 = 2.
    i = i < 0 ? (direction > 0 ? 0 : n - 1) : (i + direction + n) % n;
    if (Selectable(l.items[static_cast<size_t>(i)].item)) {
      Select(t, t->levels.size() - 1, i);
      return;
    }
  }
}

void OnKey(Tracking* t, UINT vk) {
  size_t top = t->levels.size() - 1;
  switch (vk) {
    case VK_UP: Step(t, -1); break;
    case VK_DOWN: Step(t, 1); break;
    // Right opens a sub-menu but never chooses a command: for a plain item, or with nothing
    // selected, -1 is passed and Choose ignores it.
    case VK_RIGHT: Choose(t, top, t->levels[top].selected >= 0 &&
                                          t->levels[top].items[static_cast<size_t>(t->levels[top].selected)].item.sub
                                      ? t->levels[top].selected
                                      : -1);
      break;
    case VK_LEFT:
      if (top > 0) CloseLevelsFrom(t, top);
      break;
    // Escape goes back one level at a time. On the popup itself it ends tracking with nothing
    // chosen.
    case VK_ESCAPE:
      if (top > 0)
        CloseLevelsFrom(t, top);
      else
        t->done = true;
      break;
    case VK_RETURN: Choose(t, top, t->levels[top].selected); break;
    default: break;
  }
}

// The level and item under a screen point; level -1 when outside every level.
std::pair<int, int> HitTest(Tracking* t, POINT screen) {
  // Goes from the innermost level outwards, because a later level may lie over an earlier one and
  // the window on top has to win.
  for (size_t li = t->levels.size(); li-- > 0;) {
    Level& l = t->levels[li];
    RECT wr{};
    GetWindowRect(l.window, &wr);
    if (screen.x < wr.left || screen.x >= wr.right || screen.y < wr.top || screen.y >= wr.bottom) continue;
    POINT p{screen.x - wr.left, screen.y - wr.top};
    // The bands are tested before the rows, since rows scrolled out of view have rectangles that
    // fall beneath them. Without scrolling the strip spans the window and neither test can hit.
    if (p.y < ItemsTop(l)) return {static_cast<int>(li), kUpBand};
    if (p.y >= ItemsBottom(l)) return {static_cast<int>(li), kDownBand};
    for (size_t i = 0; i < l.items.size(); ++i) {
      const RECT r = Shown(l, l.items[i]);
      if (p.y >= r.top && p.y < r.bottom) return {static_cast<int>(li), static_cast<int>(i)};
    }
    return {static_cast<int>(li), -1};
  }
  return {-1, -1};
}

void OnStylus(Tracking* t, const MSG& msg) {
  POINT pt{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
  // The capture sends all input to the outermost window, so the point is relative to that window
  // even when another level lies beneath it. Screen coordinates serve for every level.
  ClientToScreen(msg.hwnd, &pt);
  if (msg.message == WM_LBUTTONDOWN) {
    t->releaseOpensOnly = false;
    t->stylusDownSeen = true;
  }
  if (!t->stylusDownSeen) return;
  auto [li, item] = HitTest(t, pt);
  if (li < 0) {
    if (msg.message == WM_LBUTTONDOWN) t->done = true;  // a tap outside closes the menu
    return;
  }
  const size_t level = static_cast<size_t>(li);
  if (item == kUpBand || item == kDownBand) {
    if (msg.message == WM_LBUTTONDOWN) {
      Level& l = t->levels[level];
      CloseLevelsFrom(t, level + 1);
      // A page is the strip less one row, so a row of the old view stays visible. A strip of 416
      // scrolls by 372.
      const int page = ItemsBottom(l) - ItemsTop(l) - kItemHeight;
      ScrollTo(l, l.scroll + (item == kUpBand ? -page : page));
    }
    return;
  }
  bool enabled = item >= 0 && Selectable(t->levels[level].items[static_cast<size_t>(item)].item);
  if (msg.message == WM_LBUTTONDOWN || (msg.message == WM_MOUSEMOVE && (msg.wParam & MK_LBUTTON))) {
    if (t->releaseOpensOnly) return;  // the sub-menu opened under the stylus stays
    // Touching a level closes the ones opened from it. Dragging back onto the parent therefore
    // puts its sub-menu away.
    CloseLevelsFrom(t, level + 1);
    Select(t, level, enabled ? item : -1);
    if (enabled && msg.message == WM_LBUTTONDOWN) {
      OpenSelectedSub(t, level);
      // Set only if a sub-menu really opened. Until the stylus is lifted, moves then leave it open
      // and the lift itself chooses nothing.
      t->releaseOpensOnly = t->levels.size() > level + 1;
    }
  } else if (msg.message == WM_LBUTTONUP && t->releaseOpensOnly) {
    t->releaseOpensOnly = false;
  } else if (msg.message == WM_LBUTTONUP && enabled) {
    const menu::MenuItem& it = t->levels[level].items[static_cast<size_t>(item)].item;
    // Lifting the stylus on an item with a sub-menu, after dragging there, just leaves it
    // selected. A sub-menu opens on the press.
    if (!it.sub) Choose(t, level, item);
  }
}

// The hook is copied under the lock and called without it, so it may call SetMenuStartHook itself
// without a deadlock.
void NotifyStart(HWND window) {
  std::function<void(HWND)> hook;
  {
    std::lock_guard<std::mutex> lock(HookMutex());
    hook = MenuStartHook();
  }
  if (hook) hook(window);
}

}  // namespace

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const TPMPARAMS* params) {
  {
    // Held just for the check. Messages go to the owner below, and its handlers may call menu
    // functions that take the same mutex.
    std::lock_guard<std::mutex> lock(menu::Mutex());
    if (!menu::FindLocked(menu)) {
      SetLastError(ERROR_INVALID_MENU_HANDLE);
      return FALSE;
    }
  }
  if (!IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (t_tracking || !RegisterMenuClass()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Tracking t;
  t.owner = owner;
  t.flags = flags;
  // Points to a local, so each path from here on has to reach the reset below before the function
  // returns.
  t_tracking = &t;
  const bool notify = !(flags & TPM_NONOTIFY);
  if (notify) SendMessageW(owner, WM_ENTERMENULOOP, TRUE, 0);
  // The owner is tested again because its WM_ENTERMENULOOP handler may have destroyed it.
  bool shown = IsWindow(owner) && OpenLevel(&t, menu, 0, POINT{x, y}, flags, params ? &params->rcExclude : nullptr);
  if (shown) {
    // When the menu was opened by a key the first selectable item starts out selected, so Enter or
    // the arrows work at once.
    if ((flags & menu::kTrackFromKey) || win::LastInputWasKey()) Step(&t, 1);
    NotifyStart(t.levels.front().window);
    MSG msg;
    while (!t.done) {
      // Messages dispatched below may destroy the owner or the popup. Without this test the loop
      // could wait for input to a menu that no longer exists.
      if (!IsWindow(owner) || !IsWindow(t.levels.front().window)) break;
      if (!GetMessageW(&msg, nullptr, 0, 0)) {
        // GetMessageW returned 0 for WM_QUIT and removed it. Posting it again with the same exit
        // code lets the outer message loop end as well.
        PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop that owns it
        break;
      }
      if (msg.message == WM_KEYDOWN) {
        OnKey(&t, static_cast<UINT>(msg.wParam));
        continue;
      }
      if (msg.message == WM_KEYUP || msg.message == WM_CHAR || msg.message == WM_SYSKEYDOWN ||
          msg.message == WM_SYSKEYUP) {
        continue;  // keys belong to the menu while it is open
      }
      if ((msg.message == WM_LBUTTONDOWN || msg.message == WM_LBUTTONUP || msg.message == WM_MOUSEMOVE ||
           msg.message == WM_LBUTTONDBLCLK) &&
          LevelOfWindow(msg.hwnd)) {
        // A quick second tap arrives as a double click. Treated as a press, it scrolls or selects
        // like the first.
        if (msg.message == WM_LBUTTONDBLCLK) msg.message = WM_LBUTTONDOWN;
        OnStylus(&t, msg);
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // Released only when a menu window holds it, so a capture that another window has taken in the
  // meantime is left alone.
  if (GetCapture() && LevelOfWindow(GetCapture())) ReleaseCapture();
  CloseLevelsFrom(&t, 0);
  // Cleared before WM_EXITMENULOOP goes out, so a handler of that message can already track a menu
  // again.
  t_tracking = nullptr;
  if (notify && IsWindow(owner)) SendMessageW(owner, WM_EXITMENULOOP, TRUE, 0);
  if (!shown) return FALSE;
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(t.chosen);
  // Posted and not sent, so the owner handles the command after this call has returned and the
  // windows are gone. WM_COMMAND carries the low 16 bits of the id, while TPM_RETURNCMD gives the
  // whole value.
  if (t.chosen && IsWindow(owner)) PostMessageW(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(t.chosen), 0), 0);
  return TRUE;
}

namespace test {

// Reads the calling thread's own tracking state, so it has to run on the tracking thread, for
// example from the start hook.
std::vector<HWND> OpenMenuWindows() {
  std::vector<HWND> out;
  if (t_tracking)
    for (const Level& l : t_tracking->levels) out.push_back(l.window);
  return out;
}

std::vector<OpenMenuItem> OpenMenuItems(HWND menuWindow) {
  std::vector<OpenMenuItem> out;
  Level* l = LevelOfWindow(menuWindow);
  if (!l) return out;
  RECT wr{};
  GetWindowRect(menuWindow, &wr);
  for (size_t i = 0; i < l->items.size(); ++i) {
    const TrackItem& it = l->items[i];
    OpenMenuItem o;
    o.text = it.item.text;
    // An entry that opens a sub-menu is reported with id 0 and is recognised by `sub`.
    o.id = it.item.sub ? 0 : it.item.id;
    o.sub = it.item.sub;
    o.separator = (it.item.type & MFT_SEPARATOR) != 0;
    // Uses the same test as the tracking loop, so a separator is reported as not enabled.
    o.enabled = Selectable(it.item);
    o.checked = (it.item.state & MFS_CHECKED) != 0;
    o.selected = static_cast<int>(i) == l->selected;
    const RECT r = Shown(*l, it);
    o.rect = RECT{wr.left + r.left, wr.top + r.top, wr.left + r.right, wr.top + r.bottom};
    o.shown = r.top >= ItemsTop(*l) && r.bottom <= ItemsBottom(*l);
    out.push_back(o);
  }
  return out;
}

void SetMenuStartHook(std::function<void(HWND)> hook) {
  std::lock_guard<std::mutex> lock(HookMutex());
  MenuStartHook() = std::move(hook);
}

}  // namespace test
}  // namespace plat
