// Modal loops, the "Dialog" class procedure and the system message box.
// Loop state lives in a table under State::mu; thread-safe.
#include "platform/windows/Modal.h"

#include <algorithm>
#include <map>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/drawing/SystemColors.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Paint.h"
#include "platform/windows/WindowTestHooks.h"
#include "platform/windows/Windows.h"
#include "platform/windows/WindowSystem_private.h"

namespace plat {
using namespace win;

namespace {

struct LoopState {
  bool running = false;
  bool ended = false;
  INT_PTR result = 0;
};

std::map<HWND, LoopState>& Loops() {
  static auto* loops = new std::map<HWND, LoopState>;
  return *loops;
}

std::function<void(HWND)>& ModalHook() {
  static auto* hook = new std::function<void(HWND)>;
  return *hook;
}

struct MessageBoxData {
  std::u16string text;
  UINT type = 0;
};

std::vector<int> ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
  }
}

int CloseAnswer(UINT type) {
  auto b = ButtonsOf(type);
  if (std::find(b.begin(), b.end(), IDCANCEL) != b.end()) return IDCANCEL;
  if (std::find(b.begin(), b.end(), IDNO) != b.end()) return IDNO;
  return b.front();
}

const char16_t* ButtonLabel(int id) {
  switch (id) {
    case IDOK: return u"OK";
    case IDCANCEL: return u"キャンセル";
    case IDYES: return u"はい";
    case IDNO: return u"いいえ";
    case IDABORT: return u"中止";
    case IDRETRY: return u"再試行";
    case IDIGNORE: return u"無視";
    default: return u"";
  }
}

// Buttons side by side, centred along the bottom of the client area.
RECT ButtonRect(HWND hwnd, size_t index, size_t count) {
  RECT c{};
  GetClientRect(hwnd, &c);
  const int w = 100, h = 36, gap = 10;
  int total = static_cast<int>(count) * w + static_cast<int>(count - 1) * gap;
  int left = (c.right - total) / 2 + static_cast<int>(index) * (w + gap);
  return RECT{left, c.bottom - h - 8, left + w, c.bottom - 8};
}

void PaintBox(HWND hwnd, const MessageBoxData& data, const std::vector<int>& buttons) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (dc) {
    RECT c{};
    GetClientRect(hwnd, &c);
    FillRect(dc, &c, GetSysColorBrush(COLOR_WINDOW));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    RECT text{10, 10, c.right - 10, c.bottom - 56};
    DrawText(dc, data.text.c_str(), -1, &text, DT_WORDBREAK | DT_NOPREFIX);
    size_t def = (data.type & MB_DEFMASK) >> 8;
    for (size_t i = 0; i < buttons.size(); ++i) {
      RECT b = ButtonRect(hwnd, i, buttons.size());
      FillRect(dc, &b, GetSysColorBrush(COLOR_BTNFACE));
      FrameRect(dc, &b, GetSysColorBrush(COLOR_WINDOWTEXT));
      if (i == std::min(def, buttons.size() - 1)) {
        RECT inner{b.left + 1, b.top + 1, b.right - 1, b.bottom - 1};
        FrameRect(dc, &inner, GetSysColorBrush(COLOR_WINDOWTEXT));
      }
      DrawText(dc, ButtonLabel(buttons[i]), -1, &b, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
  }
  EndPaint(hwnd, &ps);
}

INT_PTR MessageBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* data = reinterpret_cast<MessageBoxData*>(GetWindowLongW(hwnd, DWL_USER));
  if (!data) return FALSE;
  auto buttons = ButtonsOf(data->type);
  switch (msg) {
    case WM_COMMAND: {
      int id = LOWORD(wParam);
      if (std::find(buttons.begin(), buttons.end(), id) != buttons.end()) EndDialog(hwnd, id);
      return TRUE;
    }
    case WM_CLOSE: EndDialog(hwnd, CloseAnswer(data->type)); return TRUE;
    case WM_PAINT: PaintBox(hwnd, *data, buttons); return TRUE;
    case WM_LBUTTONUP: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      for (size_t i = 0; i < buttons.size(); ++i) {
        RECT b = ButtonRect(hwnd, i, buttons.size());
        if (p.x >= b.left && p.x < b.right && p.y >= b.top && p.y < b.bottom) {
          EndDialog(hwnd, buttons[i]);
          break;
        }
      }
      return TRUE;
    }
    case WM_KEYDOWN:
      if (wParam == VK_RETURN) {
        size_t def = (data->type & MB_DEFMASK) >> 8;
        EndDialog(hwnd, buttons[std::min(def, buttons.size() - 1)]);
        return TRUE;
      }
      if (wParam == VK_ESCAPE) {
        EndDialog(hwnd, CloseAnswer(data->type));
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

}  // namespace

namespace win {

void NotifyModalStarted(HWND hwnd) {
  std::function<void(HWND)> hook;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    hook = ModalHook();
  }
  if (hook) hook(hwnd);
}

LRESULT DialogClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongW(hwnd, DWL_DLGPROC));
  if (proc) {
    SetWindowLongW(hwnd, DWL_MSGRESULT, 0);
    INT_PTR handled = proc(hwnd, msg, wParam, lParam);
    if (handled) {
      if (msg == WM_INITDIALOG || (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC)) return handled;
      return IsWindow(hwnd) ? GetWindowLongW(hwnd, DWL_MSGRESULT) : 0;
    }
  }
  switch (msg) {
    case WM_CLOSE: PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDCANCEL), BN_CLICKED), 0); return 0;
    case WM_INITDIALOG: return TRUE;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace win

namespace test {
void SetModalStartHook(std::function<void(HWND)> hook) {
  std::lock_guard<std::mutex> lock(S().mu);
  ModalHook() = std::move(hook);
}
}  // namespace test

INT_PTR RunModalLoop(HWND dialog, const std::function<bool(MSG*)>& filter) {
  if (!IsWindow(dialog)) return -1;
  HWND owner = GetWindow(dialog, GW_OWNER);
  bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  {
    std::lock_guard<std::mutex> lock(S().mu);
    LoopState& st = Loops()[dialog];
    st.running = true;
  }
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  auto endedOrGone = [&](INT_PTR* result) {
    std::lock_guard<std::mutex> lock(S().mu);
    if (!FindLocked(dialog)) {
      *result = -1;
      return true;
    }
    LoopState& st = Loops()[dialog];
    if (st.ended) {
      *result = st.result;
      return true;
    }
    return false;
  };
  INT_PTR result = -1;
  if (!endedOrGone(&result)) {
    ShowWindow(dialog, SW_SHOW);
    NotifyModalStarted(dialog);
    MSG msg;
    while (!endedOrGone(&result)) {
      if (!GetMessageW(&msg, nullptr, 0, 0)) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        result = -1;
        break;
      }
      if (filter && filter(&msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  {
    std::lock_guard<std::mutex> lock(S().mu);
    Loops().erase(dialog);
  }
  if (ownerWasEnabled && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (IsWindow(dialog)) ShowWindow(dialog, SW_HIDE);
  return result;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  std::shared_ptr<Queue> q;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    Window* w = FindLocked(dialog);
    if (!w) return FALSE;
    LoopState& st = Loops()[dialog];
    st.ended = true;
    st.result = result;
    q = w->queue;
    q->cv.notify_all();
  }
  PostMessageW(dialog, WM_NULL, 0, 0);  // wakes the loop
  return TRUE;
}

bool IsInModalLoop(HWND dialog) {
  std::lock_guard<std::mutex> lock(S().mu);
  auto it = Loops().find(dialog);
  return it != Loops().end() && it->second.running && !it->second.ended;
}

HWND CreateDialogWindow(HWND owner, DLGPROC proc, LPARAM initParam, const char16_t* title, DWORD style,
                        const RECT& rect) {
  HWND hwnd = CreateWindowExW(0, u"Dialog", title, style & ~WS_VISIBLE, rect.left, rect.top, rect.right - rect.left,
                              rect.bottom - rect.top, owner, nullptr, nullptr, nullptr);
  if (!hwnd) return nullptr;
  SetWindowLongW(hwnd, DWL_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  SendMessageW(hwnd, WM_INITDIALOG, 0, initParam);
  if (IsWindow(hwnd) && (style & WS_VISIBLE)) ShowWindow(hwnd, SW_SHOW);
  return IsWindow(hwnd) ? hwnd : nullptr;
}

int MessageBoxW(HWND owner, const char16_t* text, const char16_t* caption, UINT type) {
  if (owner && !IsWindow(owner)) owner = nullptr;
  if (owner) owner = GetTopLevelWindow(owner);
  SIZE screen = GetScreenSize();
  int width = std::max(100, screen.cx - 40), height = 200;
  RECT r{20, (screen.cy - height) / 2, 20 + width, (screen.cy - height) / 2 + height};
  auto data = std::make_unique<MessageBoxData>();
  data->text = text ? text : u"";
  data->type = type;
  HWND box = CreateWindowExW(WS_EX_DLGMODALFRAME, u"Dialog", caption ? caption : u"Error", WS_POPUP | WS_CAPTION,
                             r.left, r.top, width, height, owner, nullptr, nullptr, nullptr);
  if (!box) return 0;
  SetWindowLongW(box, DWL_USER, reinterpret_cast<LONG_PTR>(data.get()));
  SetWindowLongW(box, DWL_DLGPROC, reinterpret_cast<LONG_PTR>(&MessageBoxProc));
  INT_PTR result = RunModalLoop(box);
  if (IsWindow(box)) {
    SetWindowLongW(box, DWL_USER, 0);
    DestroyWindow(box);
  }
  if (result == -1) result = CloseAnswer(type);
  return static_cast<int>(result);
}

bool GetMessageBoxText(HWND box, std::u16string* text) {
  if (GetWindowLongW(box, DWL_DLGPROC) != reinterpret_cast<LONG_PTR>(&MessageBoxProc)) return false;
  auto* data = reinterpret_cast<MessageBoxData*>(GetWindowLongW(box, DWL_USER));
  if (!data) return false;
  if (text) *text = data->text;
  return true;
}

std::vector<int> GetMessageBoxButtons(HWND box) {
  if (GetWindowLongW(box, DWL_DLGPROC) != reinterpret_cast<LONG_PTR>(&MessageBoxProc)) return {};
  auto* data = reinterpret_cast<MessageBoxData*>(GetWindowLongW(box, DWL_USER));
  return data ? ButtonsOf(data->type) : std::vector<int>{};
}

}  // namespace plat
