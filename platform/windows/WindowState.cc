// Window state that changes by messages: position and size, visibility,
// enabling, focus, activation, capture, the invalid region, and the default
// window procedure. Thread-safe through State::mu; procedures are called
// with the lock released.
#include <algorithm>

#include "platform/drawing/WindowDc.h"
#include "platform/errors/LastError.h"
#include "platform/windows/DialogManager.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Metrics.h"
#include "platform/windows/NonClient.h"
#include "platform/windows/Paint.h"
#include "platform/windows/Windows.h"
#include "platform/windows/WindowSystem_private.h"

namespace plat {
namespace win {
LRESULT EraseBackground(HWND hwnd, HDC dc);
}
using namespace win;

namespace {

// Looks up a handle for calls that must report a bad one; FindLocked alone leaves the last error
// untouched. The caller holds S().mu, and the pointer may be used only until that lock is
// released, because another thread can then destroy the window.
Window* Checked(HWND hwnd) {
  Window* w = FindLocked(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

// Right and bottom are exclusive, so equal edges mean no pixels. Inverted rectangles count as
// empty too.
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// {0,0,10,10} and {5,5,20,20} give {5,5,10,10}. Rectangles that do not meet would give inverted
// edges, so the result is set to all zeros.
RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (Empty(r)) r = RECT{0, 0, 0, 0};
  return r;
}

RECT Offset(RECT r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

}  // namespace

namespace win {

// Adds an area, in client coordinates, to the window's pending list; null means the whole client
// area. The caller holds S().mu. Entries are appended without merging and may overlap. A hidden
// window collects them as well: visibility is tested when UpdateTree paints.
void InvalidateLocked(Window* w, const RECT* rect, bool erase) {
  RECT client = ClientRectLocked(w);
  RECT r = rect ? Intersect(*rect, client) : client;
  if (Empty(r)) return;
  w->update.push_back(r);
  // The flag is only ever raised here, so one request that asks for erasing makes the next paint
  // erase, even if later requests do not ask for it.
  if (erase) w->erase = true;
  // Wakes a thread waiting on this queue, so that it can notice the paint that is now due.
  if (w->queue) w->queue->cv.notify_all();
  if (w->style & WS_CLIPCHILDREN) return;
  for (HWND c : w->children) {
    Window* cw = FindLocked(c);
    if (!cw || !(cw->style & WS_VISIBLE)) continue;
    // A child's rect is kept in its parent's client coordinates, the same ones r uses, so the two
    // can be intersected directly.
    RECT inChild = Intersect(r, cw->rect);
    if (Empty(inChild)) continue;
    // The parent paints over the child's frame as well.
    InvalidateNonClientLocked(cw);
    // Moves the area from the parent's client coordinates to the child's. With the parent's origin
    // at (10,20) and the child's at (15,50) the shift is (-5,-30), so the parent's point (5,30)
    // becomes (0,0).
    POINT co = ClientOriginLocked(cw), po = ClientOriginLocked(w);
    RECT local = Offset(inChild, po.x - co.x, po.y - co.y);
    InvalidateLocked(cw, &local, erase);
  }
}

}  // namespace win

namespace {

// An uncovered area is stale in every window that shows there: unlike a
// window's own invalidation, the children of a clipping parent are included.
void InvalidateExposedLocked(Window* w, const RECT& rect) {
  RECT r = Intersect(rect, ClientRectLocked(w));
  if (Empty(r)) return;
  w->update.push_back(r);
  // Erasing is not optional here: the pixels left in the area belong to the window that used to
  // cover it.
  w->erase = true;
  if (w->queue) w->queue->cv.notify_all();
  for (HWND c : w->children) {
    Window* cw = FindLocked(c);
    if (!cw || !(cw->style & WS_VISIBLE)) continue;
    RECT inChild = Intersect(r, cw->rect);
    if (Empty(inChild)) continue;
    InvalidateNonClientLocked(cw);
    POINT co = ClientOriginLocked(cw), po = ClientOriginLocked(w);
    InvalidateExposedLocked(cw, Offset(inChild, po.x - co.x, po.y - co.y));
  }
}

// Invalidates what a window covered in its parent (or, for a top-level
// window, in the windows behind it).
void InvalidateUncoveredLocked(Window* w, const RECT& screenRect) {
  // For a child it is enough to start at the parent, since InvalidateExposedLocked goes down into
  // the siblings that show in the area.
  if (w->style & WS_CHILD) {
    Window* p = FindLocked(w->parent);
    if (!p) return;
    POINT o = ClientOriginLocked(p);
    RECT r = Offset(screenRect, -o.x, -o.y);
    InvalidateExposedLocked(p, r);
    return;
  }
  // Behind a top-level window lie other windows' frames too.
  for (HWND h : S().topLevels) {
    if (h == w->hwnd) continue;
    Window* other = FindLocked(h);
    if (!other || !(other->style & WS_VISIBLE)) continue;
    POINT o = ClientOriginLocked(other);
    RECT r = Offset(screenRect, -o.x, -o.y);
    InvalidateExposedLocked(other, r);
    // Marked even when the client area was not touched, because the uncovered part may lie over
    // the border or caption alone.
    InvalidateNonClientLocked(other);
  }
}

// The window's outer rectangle in screen coordinates. A top-level window's rect is already in
// them; a child's is shifted by its parent's client origin.
RECT ScreenRectLocked(Window* w) {
  RECT r = w->rect;
  if (w->style & WS_CHILD)
    if (Window* p = FindLocked(w->parent)) {
      POINT o = ClientOriginLocked(p);
      r = Offset(r, o.x, o.y);
    }
  return r;
}

// Moves the window to the front of its siblings, or of the top-level list; the front of a list is
// the top of the stacking order. It sends no message and invalidates nothing, so a caller that
// needs a repaint must ask for it. The caller holds S().mu.
void RaiseLocked(Window* w) {
  std::vector<HWND>* list = &S().topLevels;
  if (w->style & WS_CHILD) {
    Window* p = FindLocked(w->parent);
    if (!p) return;
    list = &p->children;
  }
  auto it = std::find(list->begin(), list->end(), w->hwnd);
  if (it == list->end()) return;
  list->erase(it);
  list->insert(list->begin(), w->hwnd);
  NoteWindowLayoutChanged();
}

// Top-level windows owned by the calling thread's queue, front first, that
// can take activation when the active one goes.
HWND NextActivatableLocked(Queue* q, HWND leaving) {
  Window* lw = FindLocked(leaving);
  // The owner comes before the stacking order, so closing a dialog leads back to the window that
  // opened it even when another window lies further forward.
  if (lw && lw->owner) {
    Window* o = FindLocked(lw->owner);
    if (o && o->queue.get() == q && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED)) return o->hwnd;
  }
  for (HWND h : S().topLevels) {
    if (h == leaving) continue;
    Window* w = FindLocked(h);
    // Activation is kept per queue, so only windows of the same thread qualify. If none does, the
    // nullptr returned leaves the thread without an active window.
    if (w && w->queue.get() == q && !w->destroying && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED) &&
        !(w->style & WS_MINIMIZE) && !(w->exStyle & WS_EX_NOACTIVATE))
      return h;
  }
  return nullptr;
}

}  // namespace

// ---- Position and size ----

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  // Works in stages: complete the request under the lock, let the window change it through
  // WM_WINDOWPOSCHANGING, apply the result under the lock, then send WM_WINDOWPOSCHANGED. The lock
  // is dropped around each message because S().mu is not recursive and a procedure may well call
  // back into this layer.
  WINDOWPOS wp{hwnd, insertAfter, x, y, cx, cy, flags};
  {
    std::lock_guard<std::mutex> lock(S().mu);
    Window* w = Checked(hwnd);
    if (!w) return FALSE;
    RECT r = w->rect;
    // The x and y arguments are ignored in this case. The current position is filled in so that
    // the window's procedure sees real numbers.
    if (flags & SWP_NOMOVE) {
      wp.x = r.left;
      wp.y = r.top;
    }
    if (flags & SWP_NOSIZE) {
      wp.cx = r.right - r.left;
      wp.cy = r.bottom - r.top;
    }
    // A request that changes nothing is turned into no request. Moving a window at (10,10) to
    // (10,10) sets SWP_NOMOVE, which later spares the repaint and the WM_MOVE.
    if (wp.x == r.left && wp.y == r.top) wp.flags |= SWP_NOMOVE;
    if (wp.cx == r.right - r.left && wp.cy == r.bottom - r.top) wp.flags |= SWP_NOSIZE;
    bool visible = (w->style & WS_VISIBLE) != 0;
    // Dropping a show or hide that is already true leaves these bits to mean a real change, which
    // becameVisible and pageShownOrHidden rely on.
    if ((wp.flags & SWP_SHOWWINDOW) && visible) wp.flags &= ~SWP_SHOWWINDOW;
    if ((wp.flags & SWP_HIDEWINDOW) && !visible) wp.flags &= ~SWP_HIDEWINDOW;
  }
  SendMessageW(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
  bool becameVisible = false;
  bool pageShownOrHidden = false;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    // The handler may have destroyed the window, so the earlier pointer is not reused. From here
    // on wp counts, not the arguments.
    Window* w = FindLocked(hwnd);
    if (!w) return FALSE;
    // A page of a top-level window (a sheet's tab, or a page that a tab
    // holds) shown or hidden may bring its own soft keys, or those of
    // another page, to the front.
    if (wp.flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW))
      if (Window* p = (w->style & WS_CHILD) ? FindLocked(w->parent) : nullptr)
        pageShownOrHidden = !(p->style & WS_CHILD) || (w->exStyle & WS_EX_CONTROLPARENT);
    // Where the window was and whether it showed must be noted before its rectangle and style
    // change; the repaint of what it uncovered depends on both.
    RECT oldScreen = ScreenRectLocked(w);
    bool wasVisible = IsVisibleLocked(w);
    if (!(wp.flags & SWP_NOMOVE) || !(wp.flags & SWP_NOSIZE)) {
      // Negative sizes are clamped to zero, so the stored rectangle is never inverted: x = 10 with
      // cx = -5 gives left and right both 10.
      w->rect = RECT{wp.x, wp.y, wp.x + std::max(0, wp.cx), wp.y + std::max(0, wp.cy)};
      NoteClientSizeLocked(w);
    }
    if (wp.flags & SWP_SHOWWINDOW) {
      w->style |= WS_VISIBLE;
      becameVisible = true;
    }
    if (wp.flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
    NoteWindowLayoutChanged();
    if (!(wp.flags & SWP_NOZORDER)) {
      // HWND_TOPMOST is handled like HWND_TOP. A sibling's handle or HWND_NOTOPMOST matches
      // neither branch and leaves the order as it is.
      if (wp.hwndInsertAfter == HWND_TOP || wp.hwndInsertAfter == HWND_TOPMOST) {
        RaiseLocked(w);
      } else if (wp.hwndInsertAfter == HWND_BOTTOM) {
        std::vector<HWND>* list = &S().topLevels;
        if (w->style & WS_CHILD)
          if (Window* p = FindLocked(w->parent)) list = &p->children;
        std::erase(*list, hwnd);
        list->push_back(hwnd);
      }
    }
    bool geometry = !(wp.flags & SWP_NOMOVE) || !(wp.flags & SWP_NOSIZE);
    bool nowVisible = IsVisibleLocked(w);
    // Something is uncovered only if the window was showing and has since moved, changed size or
    // vanished. SWP_NOREDRAW suppresses this and the window's own invalidation below.
    if (wasVisible && (geometry || !nowVisible) && !(wp.flags & SWP_NOREDRAW)) InvalidateUncoveredLocked(w, oldScreen);
    if (nowVisible && (geometry || becameVisible || !(wp.flags & SWP_NOZORDER) || (wp.flags & SWP_FRAMECHANGED)) &&
        !(wp.flags & SWP_NOREDRAW)) {
      InvalidateLocked(w, nullptr, true);
      InvalidateNonClientLocked(w);
    }
  }
  // A new size or frame asks the window for its client area again.
  bool clientChanged = false;
  if (!(wp.flags & SWP_NOSIZE) || (wp.flags & SWP_FRAMECHANGED)) clientChanged = RecalcNonClient(hwnd);
  SendMessageW(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  // With SWP_NOSIZE set, the default handling of WM_WINDOWPOSCHANGED sends no WM_SIZE, so a frame
  // change that altered the client area is reported here. Without the flag test a real resize
  // would be reported twice.
  if (clientChanged && (wp.flags & SWP_NOSIZE)) {
    RECT c{};
    GetClientRect(hwnd, &c);
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(c.right), static_cast<WORD>(c.bottom)));
  }
  if (pageShownOrHidden) NotifyShell(hwnd);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  // The null insertAfter is the same value as HWND_TOP; SWP_NOZORDER keeps a move from also
  // raising the window.
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND hwnd) {
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// ---- Visibility ----

BOOL ShowWindow(HWND hwnd, int command) {
  // The result tells whether the window was visible before, not whether the call worked. The state
  // is captured first because the messages sent below can change it.
  bool wasVisible, child, minimized;
  HWND focusInside = nullptr;
  bool wasActive = false;
  auto q = CurrentQueue();
  {
    std::lock_guard<std::mutex> lock(S().mu);
    Window* w = Checked(hwnd);
    if (!w) return FALSE;
    wasVisible = (w->style & WS_VISIBLE) != 0;
    child = (w->style & WS_CHILD) != 0;
    minimized = (w->style & WS_MINIMIZE) != 0;
    Queue* wq = w->queue.get();
    // Climbs from the focused window through its parents. If the climb meets this window, the
    // focus is on it or inside it, and hiding it must move the focus away.
    for (HWND f = wq->focus; f; f = FindLocked(f) && (FindLocked(f)->style & WS_CHILD) ? FindLocked(f)->parent : nullptr)
      if (f == hwnd) focusInside = wq->focus;
    wasActive = wq->active == hwnd;
  }
  switch (command) {
    case SW_HIDE: {
      if (!wasVisible) return FALSE;
      SendMessageW(hwnd, WM_SHOWWINDOW, FALSE, 0);
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      // The next window is chosen after the hide, when the handlers have run and the styles are up
      // to date.
      if (wasActive) {
        HWND next;
        {
          std::lock_guard<std::mutex> lock(S().mu);
          next = NextActivatableLocked(q.get(), hwnd);
        }
        SetActiveWindow(next);
      }
      // Activating another window may already have moved the focus. It is moved here only if it is
      // still where it was: to the parent for a child, to nothing for a top-level window.
      if (focusInside && GetFocus() == focusInside) SetFocus(child ? GetParent(hwnd) : nullptr);
      return TRUE;
    }
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED: {
      // The phone has no icons: a minimised window is out of sight.
      {
        std::lock_guard<std::mutex> lock(S().mu);
        // Set before hiding, so that IsIconic already answers TRUE when the hide deactivates the
        // window and WM_ACTIVATE reports the minimised state.
        if (Window* w = FindLocked(hwnd)) w->style |= WS_MINIMIZE;
      }
      if (wasVisible) ShowWindow(hwnd, SW_HIDE);
      if (!minimized) SendMessageW(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
      return wasVisible ? TRUE : FALSE;
    }
    default: break;
  }
  // The bit is cleared before the window is activated below. While it is set, SetFocus refuses the
  // window and the default WM_ACTIVATE handling does not try to focus it.
  if (minimized) {
    RECT client{};
    {
      std::lock_guard<std::mutex> lock(S().mu);
      if (Window* w = FindLocked(hwnd)) {
        w->style &= ~WS_MINIMIZE;
        client = ClientRectLocked(w);
      }
    }
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
  }
  if (command == SW_MAXIMIZE && !child) {
    RECT work = GetWorkArea();
    SetWindowPos(hwnd, nullptr, work.left, work.top, work.right - work.left, work.bottom - work.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (!wasVisible) {
    SendMessageW(hwnd, WM_SHOWWINDOW, TRUE, 0);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  bool activate = !child && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE;
  if (activate) {
    bool local;
    {
      std::lock_guard<std::mutex> lock(S().mu);
      Window* w = FindLocked(hwnd);
      // A window of another thread is shown but not activated, since activation is kept in its own
      // thread's queue. A disabled window is passed over too.
      local = w && w->queue == q && !(w->style & WS_DISABLED);
    }
    if (local) SetActiveWindow(hwnd);
  }
  return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  std::lock_guard<std::mutex> lock(S().mu);
  Window* w = FindLocked(hwnd);
  return w && IsVisibleLocked(w) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
  std::lock_guard<std::mutex> lock(S().mu);
  Window* w = FindLocked(hwnd);
  return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

// Returns whether the window was disabled before the call, so FALSE can mean that it was already
// enabled or that the handle was bad.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  bool wasDisabled, focusInside = false;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    Window* w = Checked(hwnd);
    if (!w) return FALSE;
    wasDisabled = (w->style & WS_DISABLED) != 0;
    // Nothing changes, so WM_ENABLE is not sent. Enabling a window that is already enabled
    // compares false with false and returns here.
    if (wasDisabled == !enable) return wasDisabled;
    if (enable) {
      w->style &= ~WS_DISABLED;
    } else {
      w->style |= WS_DISABLED;
      for (HWND f = w->queue->focus; f;) {
        if (f == hwnd) focusInside = true;
        Window* fw = FindLocked(f);
        f = fw && (fw->style & WS_CHILD) ? fw->parent : nullptr;
      }
      if (S().capture == hwnd) S().capture = nullptr;
    }
    if ((w->style & (WS_CHILD | WS_BORDER)) == (WS_CHILD | WS_BORDER)) InvalidateNonClientLocked(w);  // its frame greys
  }
  // Keys must not go on reaching a control inside a disabled window. This waits until the lock is
  // released, because SetFocus takes it and sends messages.
  if (focusInside) SetFocus(nullptr);
  SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  // When OwnWindow finds the window, the flag is read without the lock. The style is atomic, and
  // relaxed order is enough because no other data is read on the strength of it.
  if (const Window* own = OwnWindow(hwnd)) return own->style.load(std::memory_order_relaxed) & WS_DISABLED ? FALSE : TRUE;
  std::lock_guard<std::mutex> lock(S().mu);
  Window* w = FindLocked(hwnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

// ---- Focus and activation ----

HWND SetFocus(HWND hwnd) {
  // Returns the previous focus window, and nullptr also when the request is refused. A null hwnd
  // clears the focus.
  auto q = CurrentQueue();
  HWND top = nullptr;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    if (hwnd) {
      Window* w = Checked(hwnd);
      if (!w) return nullptr;
      if (w->queue != q) return nullptr;  // focus belongs to the window's own thread
      top = TopLevelLocked(hwnd);
      Window* tw = FindLocked(top);
      // A disabled or minimised top-level window keeps the focus away from everything inside it.
      if (!tw || (tw->style & (WS_DISABLED | WS_MINIMIZE))) return nullptr;
    }
  }
  // The top-level window is activated first. Its default WM_ACTIVATE handling calls SetFocus on
  // the window itself; q->active is already set by then, so that inner call does not activate
  // again. The code below then moves the focus on to the window asked for.
  if (top && GetActiveWindow() != top) {
    SetActiveWindow(top);
    if (!IsWindow(hwnd)) return nullptr;
  }
  HWND old;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    // Read only now, because the activation above can have moved the focus.
    old = q->focus;
    if (old == hwnd) return old;
    // The window losing the focus sees where it goes: a field that checks
    // itself on leaving must not take a box or a closing window for a
    // neighbour inside its page.
    q->focus = hwnd;
  }
  if (old && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  {
    std::lock_guard<std::mutex> lock(S().mu);
    if (q->focus != hwnd) return old;  // the loser moved the focus on itself
    // The WM_KILLFOCUS handler may have destroyed the window that was to receive the focus; the
    // queue must not keep its handle.
    if (hwnd && !FindLocked(hwnd)) {
      q->focus = nullptr;
      return old;
    }
  }
  if (hwnd) SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() {
  auto q = CurrentQueue();
  std::lock_guard<std::mutex> lock(S().mu);
  // A stored handle whose window is gone is reported as no focus. GetActiveWindow treats its
  // handle the same way.
  return FindLocked(q->focus) ? q->focus : nullptr;
}

// Makes a window's top-level ancestor active for the calling thread and returns the one active
// before. The old window hears of it first, then q->active changes, then the new window is told.
// During the old window's handlers GetActiveWindow therefore still names the old one.
HWND SetActiveWindow(HWND hwnd) {
  auto q = CurrentQueue();
  HWND old;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    if (hwnd) {
      hwnd = TopLevelLocked(hwnd);
      Window* w = Checked(hwnd);
      if (!w || w->queue != q) return nullptr;
    }
    old = FindLocked(q->active) ? q->active : nullptr;
    // Already active: no messages are sent, but the window is still brought to the front.
    if (old == hwnd) {
      if (Window* w = FindLocked(hwnd)) RaiseLocked(w);
      return old;
    }
  }
  if (old) {
    BOOL minimized = IsIconic(old);
    SendMessageW(old, WM_NCACTIVATE, FALSE, 0);
    SendMessageW(old, WM_ACTIVATE, MAKEWPARAM(static_cast<WORD>(WA_INACTIVE), static_cast<WORD>(minimized)),
                 reinterpret_cast<LPARAM>(hwnd));
  }
  BOOL minimized = FALSE;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    Window* w = FindLocked(hwnd);
    if (hwnd && !w) return old;
    q->active = hwnd;
    if (w) {
      RaiseLocked(w);
      minimized = (w->style & WS_MINIMIZE) != 0;
      S().lastActivated = hwnd;
      // The owner remembers this popup, so ActivateFromSession can return to an open dialog
      // instead of the window beneath it. Clearing the window's own entry forgets a popup once the
      // window itself is activated.
      if (Window* o = FindLocked(w->owner)) o->lastActivePopup = hwnd;
      w->lastActivePopup = nullptr;
    }
  }
  if (hwnd) {
    SendMessageW(hwnd, WM_NCACTIVATE, TRUE, 0);
    SendMessageW(hwnd, WM_ACTIVATE, MAKEWPARAM(static_cast<WORD>(WA_ACTIVE), static_cast<WORD>(minimized)),
                 reinterpret_cast<LPARAM>(old));
    SessionNoteActivated(hwnd);
    NotifyShell(hwnd);
  } else {
    // With no new window there is no WM_ACTIVATE handler to move the focus, so it is dropped here.
    HWND focus = GetFocus();
    if (focus) SetFocus(nullptr);
  }
  return old;
}

HWND GetActiveWindow() {
  auto q = CurrentQueue();
  std::lock_guard<std::mutex> lock(S().mu);
  return FindLocked(q->active) ? q->active : nullptr;
}

namespace win {
// Activation from outside (the session): the window's last active popup
// when asked, raised and made active by its own thread.
void ActivateFromSession(HWND hwnd, bool withPopups) {
  if (withPopups) {
    std::lock_guard<std::mutex> lock(S().mu);
    // Follows popups of popups. The owner test stops at a remembered handle that no longer belongs
    // to this window, and the limit of 16 ends the walk if the links form a circle.
    for (int guard = 0; guard < 16; ++guard) {
      Window* w = FindLocked(hwnd);
      Window* p = w ? FindLocked(w->lastActivePopup) : nullptr;
      if (!p || !(p->style & WS_VISIBLE) || p->owner != hwnd) break;
      hwnd = p->hwnd;
    }
  }
  // Restoring comes first, since a minimised window would be activated without receiving the
  // focus.
  if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
  BringWindowToTop(hwnd);
  SetActiveWindow(hwnd);
  // Already active here, yet another process may hold the foreground.
  if (SessionForeground() != hwnd && GetActiveWindow() == hwnd) SessionNoteActivated(hwnd);
}

// The session moved the foreground to another process: the thread's active
// window is deactivated.
void DeactivateForSession(HWND hwnd) {
  HWND active = GetActiveWindow();
  // A null hwnd means whichever window is active; otherwise the call has no effect unless that
  // very window is active.
  if (active && (!hwnd || active == hwnd)) {
    SendMessageW(active, WM_ACTIVATE, MAKEWPARAM(static_cast<WORD>(WA_INACTIVE), 0), 0);
    auto q = CurrentQueue();
    std::lock_guard<std::mutex> lock(S().mu);
    // The handler may have activated another window in the meantime, and that one must not be
    // cleared.
    if (q->active == active) q->active = nullptr;
  }
}
}  // namespace win

HWND SetCapture(HWND hwnd) {
  // One capture, held in S(), serves the windows of all threads. Null gives it up. The previous
  // holder is returned.
  HWND old;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    if (hwnd && !Checked(hwnd)) return nullptr;
    old = S().capture;
    S().capture = hwnd;
  }
  // Sent after the change and outside the lock, so the loser sees the new state. A window that
  // captures again gets no message.
  if (old && old != hwnd) SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old;
}

BOOL ReleaseCapture() {
  HWND old;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    old = S().capture;
    S().capture = nullptr;
  }
  if (old) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  auto q = CurrentQueue();
  std::lock_guard<std::mutex> lock(S().mu);
  // Another thread's capture is reported as none, so the WM_CANCELMODE handling, which compares
  // with GetCapture, releases only a capture held by its own thread.
  Window* w = FindLocked(S().capture);
  return w && w->queue == q ? S().capture : nullptr;
}

// ---- Invalid region ----

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  std::lock_guard<std::mutex> lock(S().mu);
  // Without a window, each top-level window is invalidated whole and rect is ignored.
  if (!hwnd) {
    for (HWND h : S().topLevels)
      if (Window* w = FindLocked(h)) InvalidateLocked(w, nullptr, erase);
    return TRUE;
  }
  Window* w = Checked(hwnd);
  if (!w) return FALSE;
  InvalidateLocked(w, rect, erase);
  return TRUE;
}

namespace {
// Subtracts r from every rectangle of the list (splitting into up to four).
void SubtractLocked(std::vector<RECT>* list, const RECT& r) {
  std::vector<RECT> out;
  for (const RECT& a : *list) {
    RECT i = Intersect(a, r);
    if (Empty(i)) {
      out.push_back(a);
      continue;
    }
    // The pieces above and below span the full width, and those at the sides cover only the rows
    // between, so none overlap. Taking {2,3,6,7} out of {0,0,10,10} leaves {0,0,10,3},
    // {0,7,10,10}, {0,3,2,7} and {6,3,10,7}.
    if (a.top < i.top) out.push_back(RECT{a.left, a.top, a.right, i.top});
    if (i.bottom < a.bottom) out.push_back(RECT{a.left, i.bottom, a.right, a.bottom});
    if (a.left < i.left) out.push_back(RECT{a.left, i.top, i.left, i.bottom});
    if (i.right < a.right) out.push_back(RECT{i.right, i.top, a.right, i.bottom});
  }
  *list = std::move(out);
}
}  // namespace

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  std::lock_guard<std::mutex> lock(S().mu);
  Window* w = Checked(hwnd);
  if (!w) return FALSE;
  if (!rect) {
    w->update.clear();
    w->erase = false;
  } else {
    SubtractLocked(&w->update, *rect);
    // Erasing stays due while any part is still invalid and lapses with the last one.
    if (w->update.empty()) w->erase = false;
  }
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
  std::lock_guard<std::mutex> lock(S().mu);
  Window* w = Checked(hwnd);
  if (!w) return FALSE;
  // Builds the smallest rectangle around the pending ones: {0,0,2,2} and {8,8,10,10} give
  // {0,0,10,10}, which also holds pixels that are not invalid. The region stays pending, and rect
  // receives zeros when there is none.
  RECT box{0, 0, 0, 0};
  bool any = false;
  for (const RECT& r : w->update) {
    if (Empty(r)) continue;
    if (!any) {
      box = r;
      any = true;
    } else {
      box = RECT{std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
                 std::max(box.bottom, r.bottom)};
    }
  }
  if (rect) *rect = box;
  return any ? TRUE : FALSE;
}

namespace win {
// The invalid region of a window (for painting), and taking it away.
std::vector<RECT> TakeUpdateRegion(HWND hwnd, bool* erase) {
  // The region and its erase flag are taken under one lock. Whatever is invalidated during
  // painting then starts a new region and is not lost.
  std::lock_guard<std::mutex> lock(S().mu);
  Window* w = FindLocked(hwnd);
  if (!w) return {};
  std::vector<RECT> out = std::move(w->update);
  // A moved-from vector is valid but its contents are unspecified, so it is emptied explicitly.
  w->update.clear();
  if (erase) *erase = w->erase;
  w->erase = false;
  return out;
}
}  // namespace win

namespace {
BOOL UpdateTree(HWND hwnd, bool checkAncestors) {
  // Paints a window and then its descendants at once, without waiting for the message loop. The
  // child list is copied because paint handlers run without the lock and may create or destroy
  // children.
  bool needs;
  std::vector<HWND> kids;
  HWND first = nullptr;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    Window* w = Checked(hwnd);
    if (!w) return FALSE;
    // An ancestor that still has to erase over this window paints first
    // (and this window with it): afterwards it would wipe what is drawn now.
    for (Window* a = w; checkAncestors && (a->style & WS_CHILD);) {
      // The climb does not stop at the first match, so the outermost ancestor with something to
      // paint wins, and painting from there comes down to this window.
      a = FindLocked(a->parent);
      if (!a) break;
      if (!a->update.empty() && !(a->style & WS_CLIPCHILDREN) && IsVisibleLocked(a)) first = a->hwnd;
    }
    needs = !w->update.empty() && IsVisibleLocked(w);
    kids = w->children;
  }
  // Passing false keeps the second call from climbing again.
  if (first) return UpdateTree(first, false);
  PaintNonClientIfDirty(hwnd);
  if (needs) SendMessageW(hwnd, WM_PAINT, 0, 0);
  for (HWND k : kids)
    if (IsWindow(k)) UpdateTree(k, false);
  return TRUE;
}
}  // namespace

BOOL UpdateWindow(HWND hwnd) { return UpdateTree(hwnd, true); }

BOOL RedrawWindow(HWND hwnd, const RECT* rect, void*, UINT flags) {
  // Flags are handled in a fixed order: invalidate, then validate, then paint, so RDW_UPDATENOW
  // already paints what this same call invalidated.
  if (flags & RDW_INVALIDATE) InvalidateRect(hwnd, rect, (flags & RDW_ERASE) ? TRUE : FALSE);
  if ((flags & RDW_INVALIDATE) && (flags & RDW_FRAME)) {
    std::lock_guard<std::mutex> lock(S().mu);
    InvalidateNonClientLocked(FindLocked(hwnd));
  }
  if (flags & RDW_VALIDATE) ValidateRect(hwnd, rect);
  if (flags & RDW_UPDATENOW) UpdateWindow(hwnd);
  return TRUE;
}

// No pixels are copied. Children are shifted if asked, and the window shows the scrolled content
// by repainting its whole client area, so callers should pass SW_INVALIDATE.
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT*, const RECT*, void*, RECT* update, UINT flags) {
  std::vector<HWND> kids;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    Window* w = Checked(hwnd);
    if (!w) return 0;
    if (flags & SW_SCROLLCHILDREN) kids = w->children;
  }
  for (HWND k : kids) {
    RECT r;
    {
      std::lock_guard<std::mutex> lock(S().mu);
      Window* kw = FindLocked(k);
      if (!kw) continue;
      // Read afresh for each child, because the messages sent while moving an earlier one may have
      // moved or destroyed this one.
      r = kw->rect;
    }
    SetWindowPos(k, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  RECT client{};
  GetClientRect(hwnd, &client);
  // Reports the whole client area, in line with what SW_INVALIDATE marks below.
  if (update) *update = client;
  if (flags & SW_INVALIDATE) InvalidateRect(hwnd, nullptr, (flags & SW_ERASE) ? TRUE : FALSE);
  return 2;  // the platform's COMPLEXREGION: the exposed area is not computed
}

// ---- Destruction helpers ----

namespace win {

// Takes activation, focus and capture away from a window about to go. For a visible one ShowWindow
// moves the first two on; for a hidden one, where SW_HIDE returns at once, the same is done by
// hand.
void HideForDestroy(HWND hwnd) {
  bool visible;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    Window* w = FindLocked(hwnd);
    visible = w && (w->style & WS_VISIBLE);
  }
  if (visible) {
    ShowWindow(hwnd, SW_HIDE);
  } else {
    // A hidden window can still be active or hold the focus.
    auto q = CurrentQueue();
    HWND active, focus;
    bool focusInside = false;
    {
      std::lock_guard<std::mutex> lock(S().mu);
      active = q->active;
      focus = q->focus;
      for (HWND f = focus; f;) {
        if (f == hwnd) focusInside = true;
        Window* fw = FindLocked(f);
        f = fw && (fw->style & WS_CHILD) ? fw->parent : nullptr;
      }
    }
    if (active == hwnd) {
      HWND next;
      {
        std::lock_guard<std::mutex> lock(S().mu);
        next = NextActivatableLocked(q.get(), hwnd);
      }
      SetActiveWindow(next);
    }
    // If the focus has moved since it was read, its new place is left alone.
    if (focusInside && GetFocus() == focus) SetFocus(nullptr);
  }
  // Done last, because handlers run by the steps above could have taken the capture again.
  std::lock_guard<std::mutex> lock(S().mu);
  if (S().capture == hwnd) S().capture = nullptr;
}

void RemoveQueuedForLocked(HWND hwnd) {
  // The queues are held by weak pointers, so one whose thread has ended yields null and is
  // skipped. The caller holds S().mu, and only posted messages are removed.
  for (auto& [tid, weak] : S().queues) {
    auto q = weak.lock();
    if (!q) continue;
    std::erase_if(q->posted, [&](const QueuedMessage& m) { return m.msg.hwnd == hwnd; });
  }
}

}  // namespace win

// ---- Default procedure ----

// Defined in Controls.cc: the control plumbing's default answers.
namespace win {
LRESULT DefCtlColor(UINT msg, WPARAM dc);
LRESULT DefSetRedraw(HWND hwnd, bool redraw);
}  // namespace win

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // A zero answer would make window creation fail.
    case WM_NCCREATE: return TRUE;
    case WM_SETTEXT: {
      const char16_t* text = reinterpret_cast<const char16_t*>(lParam);
      bool top = false;
      {
        std::lock_guard<std::mutex> lock(S().mu);
        Window* w = FindLocked(hwnd);
        if (!w) return FALSE;
        // A null pointer sets an empty text.
        w->text = text ? text : u"";
        top = !(w->style & WS_CHILD) && !w->messageOnly;
      }
      if (top) SessionWindowChanged(hwnd);
      if (top) NotifyShell(hwnd);
      {
        std::lock_guard<std::mutex> lock(S().mu);
        // Looked up again, because the lock was released for the calls above. Both caption bits
        // are needed: only a window with a caption shows its text in the frame.
        if (Window* w = FindLocked(hwnd); w && (w->style & WS_CAPTION) == WS_CAPTION) InvalidateNonClientLocked(w);
      }
      return TRUE;
    }
    case WM_GETTEXT: {
      char16_t* buffer = reinterpret_cast<char16_t*>(lParam);
      int capacity = static_cast<int>(wParam);
      if (!buffer || capacity <= 0) return 0;
      std::lock_guard<std::mutex> lock(S().mu);
      Window* w = FindLocked(hwnd);
      if (!w) return 0;
      // The capacity includes the terminator: "hello" with room for 4 copies "hel", adds the zero
      // and returns 3.
      int n = std::min<int>(static_cast<int>(w->text.size()), capacity - 1);
      std::copy(w->text.begin(), w->text.begin() + n, buffer);
      buffer[n] = 0;
      return n;
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard<std::mutex> lock(S().mu);
      Window* w = FindLocked(hwnd);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Nothing is drawn, but the pair uses up the invalid region. Without it the window would
      // stay due for painting and be asked again and again.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return EraseBackground(hwnd, reinterpret_cast<HDC>(wParam));
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_ACTIVATE:
      // The high word is the minimised state that SetActiveWindow packs in. A window that is out
      // of sight does not take the focus.
      if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) SetFocus(hwnd);
      return 0;
    case WM_WINDOWPOSCHANGED: {
      const WINDOWPOS* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!wp) return 0;
      RECT client{};
      POINT origin{};
      {
        std::lock_guard<std::mutex> lock(S().mu);
        Window* w = FindLocked(hwnd);
        if (!w) return 0;
        client = ClientRectLocked(w);
        origin = ClientOriginLocked(w);
        if (w->style & WS_CHILD)
          if (Window* p = FindLocked(w->parent)) {
            POINT po = ClientOriginLocked(p);
            // WM_MOVE reports the client area's origin, not the frame's: relative to the parent's
            // client area for a child, in screen coordinates otherwise.
            origin.x -= po.x;
            origin.y -= po.y;
          }
      }
      // The cast to WORD keeps a negative coordinate's low 16 bits: -5 travels as 0xFFFB, and
      // GET_X_LPARAM turns it back into -5.
      if (!(wp->flags & SWP_NOMOVE))
        SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(origin.x), static_cast<WORD>(origin.y)));
      if (!(wp->flags & SWP_NOSIZE))
        SendMessageW(hwnd, WM_SIZE, IsIconic(hwnd) ? SIZE_MINIMIZED : SIZE_RESTORED,
                     MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
      return 0;
    }
    case WM_MOUSEACTIVATE: return MA_ACTIVATE;
    case WM_SETREDRAW: return DefSetRedraw(hwnd, wParam != 0);
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: return DefCtlColor(msg, wParam);
    case WM_CANCELMODE:
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_CONTEXTMENU: {
      // Children pass the request up to their parent.
      HWND parent = nullptr;
      {
        std::lock_guard<std::mutex> lock(S().mu);
        Window* w = FindLocked(hwnd);
        if (w && (w->style & WS_CHILD)) parent = w->parent;
      }
      if (parent) return SendMessageW(parent, WM_CONTEXTMENU, wParam, lParam);
      return 0;
    }
    default: {
      // Starts at zero, which is the answer for a message that DefNonClientProc leaves without a
      // result.
      LRESULT r = 0;
      DefNonClientProc(hwnd, msg, wParam, lParam, &r);
      return r;
    }
  }
}

}  // namespace plat
