// Windows: classes and procedures, creation and destruction, the parent,
// owner and child tree, text, styles and data words, geometry, visibility,
// enabling, focus, activation and capture, and the invalid region.
//
// Messages to a window run on the thread that created it; calls that send a
// message (SetWindowText, MoveWindow, SetFocus, ...) block until that thread
// has handled it (Messages.h). Every call is thread-safe; handles of destroyed
// windows are refused (FALSE or null, last error ERROR_INVALID_WINDOW_HANDLE).
// Top-level windows are listed in the session directory, so FindWindowW and
// EnumWindows see the windows of every process of the session (Session.h).
#pragma once
#include <string>
#include <string_view>

#include "platform/windows/WinTypes.h"

namespace plat {

// ---- Classes ----
// Class names are compared without case. Registering an existing name fails
// with ERROR_CLASS_ALREADY_EXISTS. The built-in class "Dialog" (Modal.h)
// always exists.
ATOM RegisterClassW(const WNDCLASSW* wc);
BOOL UnregisterClassW(const char16_t* className, HINSTANCE instance);
BOOL GetClassInfoW(HINSTANCE instance, const char16_t* className, WNDCLASSW* out);
int GetClassNameW(HWND hwnd, char16_t* buffer, int capacity);

// ---- Creation and destruction ----
// Message order: WM_NCCREATE (FALSE aborts), WM_CREATE (-1 aborts, then
// WM_DESTROY and WM_NCDESTROY), WM_SIZE, WM_MOVE, a child's WM_PARENTNOTIFY
// to its parent, and with WS_VISIBLE the showing (WM_SHOWWINDOW,
// WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED) and, for a top-level window,
// activation. CW_USEDEFAULT places a top-level window over the work area
// (between the shell's title bar and soft-key bar; Metrics.h), as does
// WS_MAXIMIZE or SW_MAXIMIZE.
// A non-child's parent argument is its owner.
HWND CreateWindowExW(DWORD exStyle, const char16_t* className, const char16_t* title, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menuOrId, HINSTANCE instance,
                     void* createParam);
inline HWND CreateWindowW(const char16_t* className, const char16_t* title, DWORD style, int x, int y,
                          int width, int height, HWND parent, HMENU menuOrId, HINSTANCE instance,
                          void* createParam) {
  return CreateWindowExW(0, className, title, style, x, y, width, height, parent, menuOrId, instance,
                         createParam);
}
// Destroys the owned windows first, hides the window, moves activation and
// focus away, sends WM_DESTROY (parent before children) and WM_NCDESTROY
// (children before parent). Only the window's own thread may destroy it.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);

// ---- Procedures and data words ----
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// GWL_WNDPROC (subclassing: the old procedure is returned), GWL_STYLE
// (WM_STYLECHANGED follows), GWL_EXSTYLE, GWL_ID, GWL_USERDATA,
// GWL_HWNDPARENT (the owner), or a byte offset into the class's extra words.
LONG_PTR GetWindowLongW(HWND hwnd, int index);
LONG_PTR SetWindowLongW(HWND hwnd, int index, LONG_PTR value);
// Named window properties.
BOOL SetPropW(HWND hwnd, const char16_t* name, void* data);
void* GetPropW(HWND hwnd, const char16_t* name);
void* RemovePropW(HWND hwnd, const char16_t* name);

// ---- Text ----
// WM_SETTEXT / WM_GETTEXT through the window's procedure; for a window of
// another process the text known to the session directory.
BOOL SetWindowTextW(HWND hwnd, const char16_t* text);
int GetWindowTextW(HWND hwnd, char16_t* buffer, int capacity);
int GetWindowTextLengthW(HWND hwnd);
// Convenience for this layer's callers and tests.
std::u16string GetWindowTextString(HWND hwnd);
std::u16string GetClassNameString(HWND hwnd);

// ---- Relations ----
HWND GetParent(HWND hwnd);  // a child's parent, else the owner
HWND SetParent(HWND child, HWND newParent);
HWND GetWindow(HWND hwnd, UINT relation);
HWND GetDesktopWindow();
HWND GetTopLevelWindow(HWND hwnd);  // the root of a child chain
BOOL IsChild(HWND parent, HWND hwnd);
HWND GetDlgItem(HWND parent, int id);
int GetDlgCtrlID(HWND hwnd);
// Top-level windows of the session, front to back: this process's first.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam);
// All descendants, depth first.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);
// Top-level window by class and/or title (null matches any); exact title,
// class without case. Searches every process of the session.
HWND FindWindowW(const char16_t* className, const char16_t* title);
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

// ---- Geometry ----
// The window rectangle in screen coordinates; the client rectangle from
// (0, 0): the window less its frame (WM_NCCALCSIZE; by default the table of
// platform/windows/Metrics.h, with the scroll bars). AdjustWindowRectEx adds
// the frame of the table, scroll bars left out.
inline constexpr int kCaptionHeight = 26;  // SM_CYCAPTION
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL ClientToScreen(HWND hwnd, POINT* pt);
BOOL ScreenToClient(HWND hwnd, POINT* pt);
// Maps points from one window's client coordinates to another's (null: the
// screen). Returns the offset as MAKELONG(dx, dy).
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
// Position relative to the parent's client area (a top-level: the screen).
// WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, then WM_MOVE and WM_SIZE (from
// DefWindowProc's handling of WM_WINDOWPOSCHANGED) when they changed.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL BringWindowToTop(HWND hwnd);
// The deepest visible window under a screen point (disabled ones included).
HWND WindowFromPoint(POINT pt);
// The visible child of a parent under a client point, or the parent itself.
HWND ChildWindowFromPoint(HWND parent, POINT pt);
// The screen size: the screen surface's (platform/drawing/Screen.h). When
// the screen turns, top-level windows that covered the whole screen or the
// whole work area cover the new one, then every
// top-level window gets WM_SETTINGCHANGE with SETTINGCHANGE_RESET.
inline constexpr WPARAM SETTINGCHANGE_RESET = 0x3002;
SIZE GetScreenSize();
void SetScreenSize(int cx, int cy);

// ---- Visibility and state ----
BOOL ShowWindow(HWND hwnd, int command);  // the previous visibility
BOOL IsWindowVisible(HWND hwnd);  // the window and all its parents visible
BOOL IsIconic(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);  // TRUE when it was disabled before
BOOL IsWindowEnabled(HWND hwnd);

// ---- Focus, activation, capture ----
// Focus belongs to the calling thread: WM_KILLFOCUS to the old window, then
// WM_SETFOCUS to the new one; activates the new focus's top-level window.
HWND SetFocus(HWND hwnd);
HWND GetFocus();
// The calling thread's active top-level window: WM_ACTIVATE (WA_INACTIVE)
// to the old one, then WM_ACTIVATE (WA_ACTIVE) to the new, whose default
// handling gives it the focus. Activating a window makes it the session's
// foreground window.
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
// The session's one foreground window (any process). A handle with bit 0
// set brings the window's last active owned popup (a modal dialog over it)
// forward in its place. A window of another process is activated by that
// process's thread.
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();

// ---- Invalid region and painting ----
// Paint arrives as one WM_PAINT when the thread's queue has nothing else,
// however many invalidations came before; WM_PAINT's default handling
// validates. A null rectangle means the whole client area.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
// The bounding box of the invalid region; FALSE when it is empty.
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
// Sends WM_PAINT now when the window has an invalid region.
BOOL UpdateWindow(HWND hwnd);
BOOL RedrawWindow(HWND hwnd, const RECT* rect, void* region, UINT flags);
// Moves every child window by (dx, dy) (SW_SCROLLCHILDREN) and invalidates
// the client area (SW_INVALIDATE).
inline constexpr UINT SW_SCROLLCHILDREN = 0x0001;
inline constexpr UINT SW_INVALIDATE = 0x0002;
inline constexpr UINT SW_ERASE = 0x0004;
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, void* updateRegion,
                   RECT* update, UINT flags);

}  // namespace plat
