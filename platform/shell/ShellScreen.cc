// The shell's bars, the full-screen calls and the UI metrics; see
// ShellScreen.h. The bars are windows of the thread that started the screen;
// the bookkeeping is guarded by one mutex and drives the bars through the
// thread-safe window calls.
#include "platform/shell/ShellScreen.h"

#include <mutex>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiFrames.h"
#include "platform/drawing/GdiText.h"
#include "platform/drawing/Metrics.h"
#include "platform/drawing/SystemColors.h"
#include "platform/notify/TimeNotificationRunner.h"
#include "platform/shell/MenuBar.h"
#include "platform/shell/Shell.h"
#include "platform/shell/ShellScreen_private.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Metrics.h"
#include "platform/windows/Paint.h"
#include "platform/windows/Windows.h"
#include "platform/windows/WindowSystem_private.h"

namespace plat {

namespace {

// Draws and places three bar windows, the title bar, soft-key bar and input panel, to match the
// foreground window. Shell events, dialog calls and full-screen calls all end in UpdateBars, which
// reads the foreground window afresh and shows, hides or raises each bar; the window procedures
// then paint from the same live state. The handles sit in one shared record whose mutex is
// released before any window call. StartShellScreen must store the handles before UpdateBars has
// an effect, and StopShellScreen unhooks the callbacks before destroying the windows.
constexpr char16_t kTitleBarClass[] = u"ShellTitleBar";
constexpr char16_t kSoftKeyBarClass[] = u"ShellSoftKeyBar";
constexpr char16_t kInputPanelClass[] = u"ShellInputPanel";
// Window property that carries the SHFS_ bits in the pointer value itself, so nothing is allocated
// or freed for it.
constexpr char16_t kFullScreenProp[] = u"ShellFullScreen";

struct Bars {
  std::mutex mu;
  HWND title = nullptr;
  HWND softKeys = nullptr;
  HWND panel = nullptr;
  // Id that SetTimer returned for a timer without a window; KillTimer needs it, and 0 means there
  // is none.
  UINT_PTR notificationTimer = 0;
};
// Allocated on first use and never freed, so the mutex stays usable even for calls made while
// static objects are being destroyed.
Bars& B() {
  static Bars* b = new Bars;
  return *b;
}

RECT TitleBarRect() {
  SIZE s = GetScreenSize();
  return RECT{0, 0, s.cx, metrics::kTitleBar};
}

// The window whose title and buttons the bars show: the foreground window
// of this process.
HWND Foreground() {
  HWND fg = GetForegroundWindow();
  return IsWindow(fg) ? fg : nullptr;
}

// WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so the test compares with the whole mask; a
// window with just one of them has no caption.
bool HasOwnCaption(HWND hwnd) {
  return (static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)) & WS_CAPTION) == WS_CAPTION;
}

bool WantsOkButton(HWND fg) {
  if (!fg) return false;
  DWORD ex = static_cast<DWORD>(GetWindowLongW(fg, GWL_EXSTYLE));
  return (ex & WS_EX_CAPTIONOKBTN) && !HasOwnCaption(fg);
}

// A window without a title (an input pad) or with a caption of its own (a
// message box) shows the title of the window it belongs to: the bar never
// repeats a caption drawn just below it. A box that belongs to no window (a
// library's question) shows its own caption rather than a blank bar.
std::u16string TitleShownFor(HWND fg) {
  std::u16string title;
  // Climbs the owner chain and stops at the first uncaptioned window with text: an untitled pad
  // owned by a compose window yields the compose window's title.
  for (HWND w = fg; w && title.empty(); w = GetWindow(w, GW_OWNER))
    if (!HasOwnCaption(w)) title = GetWindowTextString(w);
  // Reached with an empty title; an owned window skips this and leaves the bar blank rather than
  // repeating its own caption.
  if (title.empty() && fg && !GetWindow(fg, GW_OWNER)) title = GetWindowTextString(fg);
  return title;
}

RECT OkButtonRect(const RECT& bar) {
  // The button is kCaptionButton wide, ends 4 pixels before the bar's right edge and keeps 2
  // pixels free above and below. Painting, tapping and GetTitleOkButtonRect all use this one
  // calculation.
  return RECT{bar.right - metrics::kCaptionButton - 4, bar.top + 2, bar.right - 4, bar.bottom - 2};
}

void Place(HWND hwnd, const RECT& r) {
  SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT TitleBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // A tap must leave the program's window in front, because painting and the OK button both ask
    // for the foreground window.
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    // WM_PAINT covers the whole client area, so erasing first would just add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT c{};
      GetClientRect(hwnd, &c);
      FillGradient(dc, c, GetSysColor(COLOR_TRAYGRADLEFT), GetSysColor(COLOR_TRAYGRADRIGHT), false);
      HWND fg = Foreground();
      bool ok = WantsOkButton(fg);
      std::u16string title = TitleShownFor(fg);
      // The text ends 6 pixels before the OK button, or before the bar's edge without one, so a
      // long title gets its ellipsis instead of running under the button.
      RECT text{c.left + 8, c.top, (ok ? OkButtonRect(c).left : c.right) - 6, c.bottom};
      HFONT font = shell::CreateBarFont();
      HGDIOBJ old = SelectObject(dc, font);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, GetSysColor(COLOR_TRAYTEXT));
      DrawText(dc, title.c_str(), static_cast<int>(title.size()), &text,
               DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
      // The font has to be out of the device context before it is deleted.
      SelectObject(dc, old);
      DeleteObject(font);
      if (ok) {
        RECT b = OkButtonRect(c);
        DrawFrameControl(dc, &b, DFC_CAPTION, DFCS_CAPTIONOKBTN);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_LBUTTONUP: {
      RECT c{};
      GetClientRect(hwnd, &c);
      RECT b = OkButtonRect(c);
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      HWND fg = Foreground();
      // Sideways the tap must hit the button, but the full height of the bar counts, including the
      // 2-pixel margins. The foreground window gets the WM_COMMAND of a clicked IDOK button, with
      // no control handle in lParam.
      if (WantsOkButton(fg) && p.x >= b.left && p.x < b.right && p.y >= c.top && p.y < c.bottom)
        SendMessageW(fg, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDOK), BN_CLICKED), 0);
      return 0;
    }
    case WM_SETTINGCHANGE:
      if (wParam == SETTINGCHANGE_RESET) Place(hwnd, TitleBarRect());
      return 0;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

LRESULT SoftKeyBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT c{};
      GetClientRect(hwnd, &c);
      shell::PaintSoftKeyBackground(dc, c);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SETTINGCHANGE:
      if (wParam == SETTINGCHANGE_RESET) {
        Place(hwnd, shell::SoftKeyBarRect());
        // Menu bars lie over this bar, so they are placed again once it has its new rectangle.
        shell::PlaceMenuBars();
      }
      return 0;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

LRESULT InputPanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      // A plain keyboard face: rows of keys.
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT c{};
      GetClientRect(hwnd, &c);
      FillRect(dc, &c, GetSysColorBrush(COLOR_BTNSHADOW));
      constexpr int kRows = 4, kCols = 10;
      // Integer division leaves spare pixels at the right and bottom: a 480-pixel width gives (480
      // - 8) / 10 = 47 per key, so the keys end at 473.
      int kw = (c.right - 8) / kCols, kh = (c.bottom - 8) / kRows;
      for (int r = 0; r < kRows; ++r)
        for (int k = 0; k < kCols; ++k) {
          // Each key is inset by 1 pixel, which leaves a 2-pixel gap: with kw = 47 the first key
          // spans 5 to 50 and the second starts at 52.
          RECT key{4 + k * kw + 1, 4 + r * kh + 1, 4 + (k + 1) * kw - 1, 4 + (r + 1) * kh - 1};
          FillRect(dc, &key, GetSysColorBrush(COLOR_BTNFACE));
        }
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SETTINGCHANGE:
      if (wParam == SETTINGCHANGE_RESET) Place(hwnd, GetInputPanelRect());
      return 0;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

void RegisterBarClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = TitleBarProc;
    wc.lpszClassName = kTitleBarClass;
    RegisterClassW(&wc);
    wc.lpfnWndProc = SoftKeyBarProc;
    wc.lpszClassName = kSoftKeyBarClass;
    RegisterClassW(&wc);
    wc.lpfnWndProc = InputPanelProc;
    wc.lpszClassName = kInputPanelClass;
    RegisterClassW(&wc);
  });
}

HWND MakeBar(const char16_t* cls, const RECT& r, bool visible) {
  // The bars are popups without an owner, so destroying a program window does not take them along.
  return CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOPMOST, cls, u"", WS_POPUP | (visible ? WS_VISIBLE : 0), r.left,
                         r.top, r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
}

// Reorders without moving, resizing or activating; activation would make the bar itself the
// foreground window.
void Raise(HWND hwnd) { SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); }

void OnShellEvent(HWND) { shell::UpdateBars(); }

}  // namespace

namespace shell {

RECT SoftKeyBarRect() {
  SIZE s = GetScreenSize();
  return RECT{0, s.cy - metrics::kSoftKeyBar, s.cx, s.cy};
}

void PaintSoftKeyBackground(HDC dc, const RECT& r) {
  FillRect(dc, &r, GetSysColorBrush(COLOR_MENUBARGRAD));
  RECT line{r.left, r.top, r.right, r.top + 1};
  FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
}

HFONT CreateBarFont() {
  LOGFONT lf{};
  // A negative height asks for the character height rather than the cell height, here two thirds
  // of kCaption.
  lf.lfHeight = -(metrics::kCaption * 2 / 3);
  lf.lfWeight = 700;
  return CreateFontIndirect(&lf);
}

void UpdateBars() {
  HWND title, softKeys, panel;
  {
    // The handles are copied and the lock dropped before any window call. The mutex is not
    // recursive, so a call that came back here through the listener would otherwise block its own
    // thread.
    std::lock_guard<std::mutex> lock(B().mu);
    title = B().title;
    softKeys = B().softKeys;
    panel = B().panel;
  }
  // Without a started screen this does nothing, so SHInitDialog and SHFullScreen can call it at
  // any time.
  if (!title) return;
  HWND fg = Foreground();
  // The property is null for a window that never called SHFullScreen, which reads as no flags and
  // keeps the title bar shown.
  bool hideTitle = fg && (reinterpret_cast<uintptr_t>(GetPropW(fg, kFullScreenProp)) & SHFS_HIDETASKBAR);
  if (hideTitle) {
    ShowWindow(title, SW_HIDE);
  } else {
    ShowWindow(title, SW_SHOWNA);
    Raise(title);
    // The bar may have been visible already, so showing it need not repaint it; the title or OK
    // button may still have changed.
    InvalidateRect(title, nullptr, FALSE);
  }
  // The empty bar is raised before the menu bar is shown, so that the menu bar can lie over it.
  Raise(softKeys);
  ShowMenuBarOf(fg);
  if (panel) {
    if (IsInputPanelShown()) {
      Place(panel, GetInputPanelRect());
      ShowWindow(panel, SW_SHOWNA);
      Raise(panel);
    } else {
      ShowWindow(panel, SW_HIDE);
    }
  }
}

}  // namespace shell

namespace {
void RunTimeNotifications(HWND, UINT, UINT_PTR, DWORD) { RunDueTimeNotifications(); }
}  // namespace

void StartShellScreen() {
  RegisterBarClasses();
  {
    std::lock_guard<std::mutex> lock(B().mu);
    // IsWindow lets the bars be made again when the stored handle belongs to a window that is
    // already gone.
    if (B().title && IsWindow(B().title)) return;
  }
  HWND title = MakeBar(kTitleBarClass, TitleBarRect(), true);
  HWND softKeys = MakeBar(kSoftKeyBarClass, shell::SoftKeyBarRect(), true);
  HWND panel = MakeBar(kInputPanelClass, GetInputPanelRect(), false);
  // While a program shows the screen, the device's time notifications run.
  UINT_PTR timer = SetTimer(nullptr, 0, kTimeNotificationCheckMs, RunTimeNotifications);
  {
    std::lock_guard<std::mutex> lock(B().mu);
    B().title = title;
    B().softKeys = softKeys;
    B().panel = panel;
    B().notificationTimer = timer;
  }
  // The hooks go in after the handles are stored, so an event that arrives through them finds the
  // bars.
  win::SetShellListener(&OnShellEvent);
  win::SetSoftKeyBarFinder(&shell::FrontMenuBarOf);
  win::SetMessageBoxKeysMaker(&shell::MakeMessageBoxKeys);
  // The presenter's input panel key shows and hides the panel.
  InstallInputPanelKey();
  shell::UpdateBars();
}

void StopShellScreen() {
  // Unhooking comes first so that destroying the bars below cannot call back into UpdateBars.
  win::SetShellListener(nullptr);
  win::SetSoftKeyBarFinder(nullptr);
  win::SetMessageBoxKeysMaker(nullptr);
  HWND title, softKeys, panel;
  UINT_PTR timer;
  {
    std::lock_guard<std::mutex> lock(B().mu);
    title = B().title;
    softKeys = B().softKeys;
    panel = B().panel;
    timer = B().notificationTimer;
    // With the record cleared, a second StopShellScreen finds no timer and no windows and does
    // nothing.
    B().title = B().softKeys = B().panel = nullptr;
    B().notificationTimer = 0;
  }
  if (timer) KillTimer(nullptr, timer);
  for (HWND h : {panel, softKeys, title})
    if (IsWindow(h)) DestroyWindow(h);
}

HWND GetTitleBarWindow() {
  std::lock_guard<std::mutex> lock(B().mu);
  return B().title;
}

HWND GetSoftKeyBarWindow() {
  std::lock_guard<std::mutex> lock(B().mu);
  return B().softKeys;
}

BOOL GetTitleOkButtonRect(RECT* screenRect) {
  HWND title = GetTitleBarWindow();
  if (!title || !IsWindowVisible(title) || !WantsOkButton(Foreground())) return FALSE;
  RECT c{};
  // The button is computed in client coordinates, as when painting, and its two corners are then
  // mapped to the screen. A null screenRect merely asks whether the button shows.
  GetClientRect(title, &c);
  RECT b = OkButtonRect(c);
  POINT tl{b.left, b.top}, br{b.right, b.bottom};
  ClientToScreen(title, &tl);
  ClientToScreen(title, &br);
  if (screenRect) *screenRect = RECT{tl.x, tl.y, br.x, br.y};
  return TRUE;
}

BOOL SHInitDialog(SHINITDLGINFO* info) {
  if (!info || !(info->dwMask & SHIDIM_FLAGS) || !IsWindow(info->hDlg)) return FALSE;
  HWND dlg = info->hDlg;
  const DWORD flags = info->dwFlags;
  if (flags & SHIDIF_DONEBUTTON)
    SetWindowLongW(dlg, GWL_EXSTYLE, GetWindowLongW(dlg, GWL_EXSTYLE) | static_cast<LONG_PTR>(WS_EX_CAPTIONOKBTN));
  // The panel goes down before the sizing below asks whether it is shown, so SHIDIF_SIPDOWN with
  // SHIDIF_SIZEDLG gives the full work area.
  if (flags & SHIDIF_SIPDOWN) SipShowIM(SIPF_OFF);
  if (flags & (SHIDIF_SIZEDLG | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_FULLSCREENNOMENUBAR)) {
    RECT r = GetWorkArea();
    // When several size flags are set, SHIDIF_FULLSCREENNOMENUBAR wins, then
    // SHIDIF_SIZEDLGFULLSCREEN; the panel shortens the dialog just for a plain SHIDIF_SIZEDLG.
    if (flags & SHIDIF_FULLSCREENNOMENUBAR) r.bottom = GetScreenSize().cy;
    else if ((flags & SHIDIF_SIZEDLG) && !(flags & SHIDIF_SIZEDLGFULLSCREEN) && IsInputPanelShown())
      r.bottom = GetInputPanelRect().top;
    SetWindowPos(dlg, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  shell::UpdateBars();
  return TRUE;
}

BOOL SHFullScreen(HWND hwnd, DWORD state) {
  if (!IsWindow(hwnd)) return FALSE;
  uintptr_t flags = reinterpret_cast<uintptr_t>(GetPropW(hwnd, kFullScreenProp));
  if (state & SHFS_HIDETASKBAR) flags = (flags & ~uintptr_t{SHFS_SHOWTASKBAR}) | SHFS_HIDETASKBAR;
  // Handled after the hide flag, so a state with both bits ends with the title bar shown: 0
  // becomes 2, then 0 again.
  if (state & SHFS_SHOWTASKBAR) flags &= ~uintptr_t{SHFS_HIDETASKBAR};
  SetPropW(hwnd, kFullScreenProp, reinterpret_cast<void*>(flags));
  shell::UpdateBars();
  return TRUE;
}

HRESULT SHGetUIMetrics(SHUIMETRIC metric, void* buffer, DWORD size, DWORD* required) {
  DWORD value;
  switch (metric) {
    case SHUIM_FONTSIZE_POINT: value = kSystemFontPoints; break;
    // Multiplying first keeps the result exact: 9 * 192 / 72 = 24, whereas 192 / 72 would round
    // down to 2 and give 18.
    case SHUIM_FONTSIZE_PIXEL: value = kSystemFontPoints * 192 / 72; break;
    case SHUIM_FONTSIZE_PERCENTAGE: value = 100; break;
    default: return E_INVALIDARG;
  }
  // Filled in before the buffer is checked, so a caller can pass a null buffer to ask for the
  // size, and also learns it when the buffer is too small.
  if (required) *required = sizeof(DWORD);
  if (!buffer) return required ? S_OK : E_INVALIDARG;
  if (size < sizeof(DWORD)) return E_NOT_SUFFICIENT_BUFFER;
  *static_cast<DWORD*>(buffer) = value;
  return S_OK;
}

RECT GetInputPanelRect() {
  RECT bar = shell::SoftKeyBarRect();
  // Computed from the soft-key bar whether or not the panel is shown; callers that care ask
  // IsInputPanelShown first.
  return RECT{bar.left, bar.top - kInputPanelHeight, bar.right, bar.top};
}

BOOL SipGetInfo(SIPINFO* info) {
  if (!info) return FALSE;
  info->fdwFlags = IsInputPanelShown() ? SIPF_ON : 0;
  info->rcSipRect = GetInputPanelRect();
  info->rcVisibleDesktop = GetVisibleDesktop();
  info->dwImDataSize = 0;
  info->pvImData = nullptr;
  return TRUE;
}

}  // namespace plat
