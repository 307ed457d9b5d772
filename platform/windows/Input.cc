// Input injection and key state. Events are routed under the lock and
// queued to the owning thread as input messages. Thread-safe.
#include "platform/windows/Input.h"

#include <cstdlib>

#include "platform/windows/Messages.h"
#include "platform/windows/NonClient.h"
#include "platform/windows/Windows.h"
#include "platform/windows/WindowSystem_private.h"

namespace plat {
using namespace win;

namespace win {
HWND WindowFromPointLocked(POINT pt);
std::vector<MSG> ImeMessagesForText(HWND target, std::u16string_view text, bool* dropped);
}

namespace input {
namespace {

WPARAM MouseKeysLocked() {
  WPARAM k = 0;
  if (S().asyncKeys[VK_SHIFT] & 0x80) k |= MK_SHIFT;
  if (S().asyncKeys[VK_CONTROL] & 0x80) k |= MK_CONTROL;
  return k;
}

// `toFocus`: keys and text, which go to the focus of the moment the target's
// thread takes them (the target only names the thread and stands in when
// that thread has no focus left).
bool QueueInputLocked(HWND target, UINT message, WPARAM wParam, LPARAM lParam, bool toFocus = false) {
  Window* w = FindLocked(target);
  if (!w || !w->queue->alive) return false;
  POINT pt = S().lastStylus;
  PostLocked(w->queue.get(), MSG{target, message, wParam, lParam, Now(), pt}, true, toFocus);
  return true;
}

LPARAM ClientPointLocked(HWND target, POINT screen) {
  Window* w = FindLocked(target);
  POINT o = ClientOriginLocked(w);
  return MAKELPARAM(static_cast<WORD>(screen.x - o.x), static_cast<WORD>(screen.y - o.y));
}

// The thread keys and text go to: the one that owns the most recently
// activated window; its focus then, else that window, stands in until the
// thread takes them.
HWND KeyTargetLocked() {
  Window* top = FindLocked(S().lastActivated);
  if (!top) return nullptr;
  Queue* q = top->queue.get();
  if (FindLocked(q->focus)) return q->focus;
  if (FindLocked(q->active)) return q->active;
  return nullptr;
}

}  // namespace

bool InjectStylus(Stylus action, int x, int y) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  POINT pt{x, y};
  s.lastStylus = pt;
  uint32_t now = Now();
  if (action == Stylus::kDown) {
    HWND target = FindLocked(s.capture) ? s.capture : WindowFromPointLocked(pt);
    Window* w = FindLocked(target);
    if (!w) return false;
    // A disabled window (or one inside a disabled parent, such as the owner
    // of a modal dialog) takes no taps.
    for (Window* p = w; p; p = (p->style & WS_CHILD) ? FindLocked(p->parent) : nullptr)
      if (p->style & WS_DISABLED) return false;
    UINT message = WM_LBUTTONDOWN;
    if (target == s.lastDownWindow && (w->cls->style & CS_DBLCLKS) && static_cast<uint32_t>(now - s.lastDownTime) <= kDoubleTapMilliseconds &&
        std::abs(x - s.lastDownPoint.x) <= kDoubleTapDistance && std::abs(y - s.lastDownPoint.y) <= kDoubleTapDistance) {
      message = WM_LBUTTONDBLCLK;
      s.lastDownWindow = nullptr;
    } else {
      s.lastDownWindow = target;
      s.lastDownTime = now;
      s.lastDownPoint = pt;
    }
    s.stylusTarget = target;
    s.stylusDown = true;
    s.asyncKeys[VK_LBUTTON] |= 0x80;
    // Outside the client area (frame, caption, scroll bar) the stroke goes
    // as non-client messages with screen points.
    POINT o = ClientOriginLocked(w);
    RECT c = ClientRectLocked(w);
    s.stylusNonClient = FindLocked(s.capture) != w && (x < o.x || y < o.y || x >= o.x + c.right || y >= o.y + c.bottom);
    if (s.stylusNonClient)
      return QueueInputLocked(target, message == WM_LBUTTONDOWN ? WM_NCLBUTTONDOWN : WM_NCLBUTTONDBLCLK, kHitPending,
                              MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
    return QueueInputLocked(target, message, MK_LBUTTON | MouseKeysLocked(), ClientPointLocked(target, pt));
  }
  HWND target = FindLocked(s.capture) ? s.capture : (s.stylusDown ? s.stylusTarget : nullptr);
  const bool nonClient = s.stylusNonClient && s.stylusDown && target == s.stylusTarget;
  const LPARAM screenPoint = MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
  if (action == Stylus::kUp) {
    s.stylusDown = false;
    s.stylusTarget = nullptr;
    s.stylusNonClient = false;
    s.asyncKeys[VK_LBUTTON] &= static_cast<uint8_t>(~0x80);
    if (!FindLocked(target)) return false;
    if (nonClient) return QueueInputLocked(target, WM_NCLBUTTONUP, kHitPending, screenPoint);
    return QueueInputLocked(target, WM_LBUTTONUP, MouseKeysLocked(), ClientPointLocked(target, pt));
  }
  if (!FindLocked(target)) return false;  // no hover on a touch screen
  if (nonClient) return QueueInputLocked(target, WM_NCMOUSEMOVE, kHitPending, screenPoint);
  return QueueInputLocked(target, WM_MOUSEMOVE, (s.stylusDown ? MK_LBUTTON : 0) | MouseKeysLocked(),
                          ClientPointLocked(target, pt));
}

bool InjectKey(UINT vk, bool down) {
  State& s = S();
  // The soft keys belong to the bar of the window in front, as the phone's
  // shell takes them, not to the focus: a control would keep them.
  HWND softKeyBar = nullptr;
  if (vk == VK_F1 || vk == VK_F2) {
    HWND top;
    {
      std::lock_guard<std::mutex> lock(s.mu);
      top = FindLocked(s.lastActivated) ? s.lastActivated : nullptr;
    }
    softKeyBar = FindSoftKeyBar(top);
  }
  std::lock_guard<std::mutex> lock(s.mu);
  uint8_t& k = s.asyncKeys[vk & 0xFF];
  bool wasDown = (k & 0x80) != 0;
  if (down) {
    if (!wasDown) k ^= 0x01;
    k |= 0x80;
  } else {
    k &= static_cast<uint8_t>(~0x80);
  }
  const bool toBar = FindLocked(softKeyBar) != nullptr;
  HWND target = toBar ? softKeyBar : KeyTargetLocked();
  if (!target) return false;
  LPARAM l = 1;
  if (wasDown) l |= LPARAM{1} << 30;
  if (!down) l |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
  return QueueInputLocked(target, down ? WM_KEYDOWN : WM_KEYUP, vk, l, !toBar);
}

bool InjectText(std::u16string_view text) {
  HWND target;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    target = KeyTargetLocked();
  }
  if (!target) return false;
  // The input method decides what arrives (Ime.h); its lock comes first.
  bool dropped = false;
  std::vector<MSG> messages = ImeMessagesForText(target, text, &dropped);
  std::lock_guard<std::mutex> lock(S().mu);
  for (const MSG& m : messages)
    if (!QueueInputLocked(target, m.message, m.wParam, m.lParam, true)) return false;
  return !dropped;
}

POINT LastStylusPoint() {
  std::lock_guard<std::mutex> lock(S().mu);
  return S().lastStylus;
}

}  // namespace input

int16_t GetKeyState(int vk) {
  std::lock_guard<std::mutex> lock(S().mu);
  uint8_t k = S().syncKeys[vk & 0xFF];
  // The generic shift and control keys follow either side.
  if (vk == static_cast<int>(VK_SHIFT)) k |= S().syncKeys[VK_LSHIFT] | S().syncKeys[VK_RSHIFT];
  if (vk == static_cast<int>(VK_CONTROL)) k |= S().syncKeys[VK_LCONTROL] | S().syncKeys[VK_RCONTROL];
  return static_cast<int16_t>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

int16_t GetAsyncKeyState(int vk) {
  std::lock_guard<std::mutex> lock(S().mu);
  uint8_t k = S().asyncKeys[vk & 0xFF];
  return static_cast<int16_t>((k & 0x80) ? 0x8000 : 0);
}

void keybd_event(BYTE vk, BYTE, DWORD flags, uintptr_t) { input::InjectKey(vk, !(flags & KEYEVENTF_KEYUP)); }

UINT GetDoubleClickTime() { return kDoubleTapMilliseconds; }

}  // namespace plat
