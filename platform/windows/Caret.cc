// The thread's caret; see Caret.h. State is thread-local: the caret, its
// blink timer and the painting that hides it all run on the owner's thread.
#include "platform/windows/Caret.h"

#include <atomic>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/SystemColors.h"
#include "platform/errors/LastError.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Paint.h"
#include "platform/windows/Windows.h"

namespace plat {
namespace {

// The blink timer's id on the owner window; far from the program's ids.
constexpr UINT_PTR kBlinkTimerId = 0x7CA3E700;

struct Caret {
  HWND owner = nullptr;
  RECT rect{};      // client coordinates of the owner
  int hidden = 1;   // ShowCaret calls still missing
  bool on = false;  // inverted on the screen now
  int painting = 0;
  bool restoreAfterPaint = false;
};

thread_local Caret t_caret;
std::atomic<UINT> g_blinkTime{500};

void Invert(const Caret& c) {
  if (HDC dc = GetDC(c.owner)) {
    InvertRect(dc, &c.rect);
    ReleaseDC(c.owner, dc);
  }
}

void SetOn(Caret& c, bool on) {
  if (c.on == on) return;
  c.on = on;
  Invert(c);
}

void BlinkProc(HWND, UINT, UINT_PTR, DWORD) {
  Caret& c = t_caret;
  if (!c.owner || c.hidden > 0 || c.painting) return;
  SetOn(c, !c.on);
}

// The thread's caret, dropped when its owner is gone.
Caret* Live() {
  Caret& c = t_caret;
  if (c.owner && !IsWindow(c.owner)) c = Caret{};
  return c.owner ? &c : nullptr;
}

bool Matches(const Caret* c, HWND hwnd) { return c && (!hwnd || hwnd == c->owner); }

void StopBlink(Caret& c) {
  KillTimer(c.owner, kBlinkTimerId);
  SetOn(c, false);
}

// Shown caret: on at once, then blinking from now.
void StartBlink(Caret& c) {
  SetOn(c, true);
  SetTimer(c.owner, kBlinkTimerId, g_blinkTime, BlinkProc);
}

}  // namespace

BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height) {
  if (!IsWindow(hwnd) || GetWindowThreadProcessId(hwnd, nullptr) != GetCurrentThreadId()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  DestroyCaret();
  if (bitmap && bitmap != reinterpret_cast<HBITMAP>(1)) {
    BITMAP info{};
    if (GetObject(bitmap, sizeof info, &info)) {
      width = info.bmWidth;
      height = info.bmHeight;
    }
  }
  if (width <= 0) width = GetSystemMetrics(SM_CXBORDER);
  if (height <= 0) height = GetSystemMetrics(SM_CYBORDER);
  t_caret = Caret{};
  t_caret.owner = hwnd;
  t_caret.rect = RECT{0, 0, width, height};
  return TRUE;
}

BOOL DestroyCaret() {
  Caret* c = Live();
  if (!c) return FALSE;
  StopBlink(*c);
  *c = Caret{};
  return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
  Caret* c = Live();
  if (!Matches(c, hwnd) || c->hidden == 0) return FALSE;
  if (--c->hidden == 0 && !c->painting) StartBlink(*c);
  return TRUE;
}

BOOL HideCaret(HWND hwnd) {
  Caret* c = Live();
  if (!Matches(c, hwnd)) return FALSE;
  if (c->hidden++ == 0) StopBlink(*c);
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  Caret* c = Live();
  if (!c) return FALSE;
  bool wasOn = c->on;
  SetOn(*c, false);
  c->rect = RECT{x, y, x + (c->rect.right - c->rect.left), y + (c->rect.bottom - c->rect.top)};
  // A moved caret shows at once and starts its period again.
  if (c->hidden == 0 && !c->painting) StartBlink(*c);
  else c->restoreAfterPaint = c->restoreAfterPaint || wasOn;
  return TRUE;
}

BOOL GetCaretPos(POINT* point) {
  Caret* c = Live();
  if (!c || !point) return FALSE;
  *point = POINT{c->rect.left, c->rect.top};
  return TRUE;
}

UINT GetCaretBlinkTime() { return g_blinkTime; }

BOOL SetCaretBlinkTime(UINT milliseconds) {
  if (milliseconds == 0) return FALSE;
  g_blinkTime = milliseconds;
  return TRUE;
}

namespace win {

// BeginPaint and EndPaint of any window of the thread: the caret leaves the
// screen while its pixels may be painted over, that is when they lie in the
// part painted (`screenBounds`, screen coordinates); a paint elsewhere leaves
// it standing, sparing two inversions of its rectangle.
void CaretBeginPaint(const RECT& screenBounds) {
  Caret* c = Live();
  if (!c) return;
  if (c->painting++ == 0) c->restoreAfterPaint = c->on;
  if (!c->on) return;
  POINT origin{0, 0};
  ClientToScreen(c->owner, &origin);
  RECT caret = c->rect, common{};
  OffsetRect(&caret, origin.x, origin.y);
  if (IntersectRect(&common, &caret, &screenBounds)) SetOn(*c, false);
}

void CaretEndPaint() {
  Caret* c = Live();
  if (!c || c->painting == 0 || --c->painting) return;
  if (c->restoreAfterPaint && c->hidden == 0) SetOn(*c, true);
  c->restoreAfterPaint = false;
}

}  // namespace win
}  // namespace plat
