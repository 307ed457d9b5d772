// The system message box: a captioned dialog with an icon, the text word-
// wrapped beside it and a row of buttons sized to their labels, run on the
// dialog manager (Enter, Escape and Tab work as in any dialog).
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/drawing/SystemColors.h"
#include "platform/windows/Controls.h"
#include "platform/windows/Dialog.h"
#include "platform/windows/DialogManager.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Metrics.h"
#include "platform/windows/Modal.h"
#include "platform/windows/Paint.h"
#include "platform/windows/Windows.h"
#include "platform/windows/WindowSystem_private.h"

namespace plat {
namespace {

// Builds a message box as an ordinary modal dialog. MessageBoxW turns the MB_ bits into a template
// of buttons and passes a MessageBoxData through lParam; MessageBoxProc keeps that pointer in
// DWL_USER from WM_INITDIALOG on. LayOut then replaces the template's sizes with pixel geometry,
// and PaintBox draws from the rectangles LayOut stored. A button reports its click to the box as
// WM_COMMAND, and the box ends the dialog with that id. Creation, layout, default button and
// closing answer all take their buttons from ButtonsOf, so they agree.
std::atomic<win::MessageBoxKeysMaker> g_keysMaker{nullptr};

// These are pixels, not dialog units, because LayOut moves everything after the dialog manager has
// created it.
constexpr int kMargin = 16;
constexpr int kIconSize = 64;
constexpr int kButtonHeight = 48;
constexpr int kButtonPadding = 16;  // each side of a label
constexpr int kButtonMinWidth = 112;
constexpr int kButtonGap = 12;

const char16_t kMsgBoxButtonClass[] = u"MsgBoxButton";

// Lives on MessageBoxW's stack while the modal loop runs; the dialog holds a plain pointer to it.
// The text and type are set before creation, the rectangles (client pixels) by LayOut.
struct MessageBoxData {
  std::u16string text;
  UINT type = 0;
  RECT textRect{};
  RECT iconRect{};
};

// The order is the left-to-right order, the Tab order and the index that MB_DEFMASK counts. The
// list is never empty, which CloseAnswer, DefaultButton and LayOut rely on; an unknown type gives
// OK alone.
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

// What closing without a button means: Cancel if there is one, else No, else the first button.
// MB_YESNOCANCEL gives IDCANCEL, MB_YESNO gives IDNO, MB_ABORTRETRYIGNORE gives IDABORT and MB_OK
// gives IDOK.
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

int DefaultButton(UINT type) {
  auto buttons = ButtonsOf(type);
  // The shift turns MB_DEFBUTTON2 (0x100) into index 1, so MB_YESNO with it defaults to No. An
  // index past the end is held to the last button: MB_DEFBUTTON3 on two buttons gives 1, not 2.
  size_t index = std::min<size_t>((type & MB_DEFMASK) >> 8, buttons.size() - 1);
  return buttons[index];
}

// DT_CALCRECT draws nothing and resizes r instead. With DT_WORDBREAK the width limits the lines
// and the height is the result; with DT_SINGLELINE the width grows to the text, so callers may
// pass 0. The font must stay the one the paint code selects, or text will not fit its rectangle.
SIZE MeasureText(const std::u16string& text, int width, unsigned format) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  RECT r{0, 0, width, 0};
  DrawText(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_CALCRECT);
  SelectObject(dc, old);
  DeleteDC(dc);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// ---- The box's push button: label, frame, a second frame when default ----

void PaintButton(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  RECT r{};
  GetClientRect(hwnd, &r);
  // Set by WM_LBUTTONDOWN and cleared by WM_LBUTTONUP in ButtonProc.
  const bool pressed = GetWindowLongW(hwnd, GWL_USERDATA) != 0;
  const bool isDefault = (GetWindowLongW(hwnd, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
  FillRect(dc, &r, GetSysColorBrush(pressed ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
  HBRUSH frame = GetSysColorBrush(COLOR_WINDOWFRAME);
  FrameRect(dc, &r, frame);
  if (isDefault) {
    RECT inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    FrameRect(dc, &inner, frame);
  }
  if (GetFocus() == hwnd) {
    RECT focus{r.left + 4, r.top + 4, r.right - 4, r.bottom - 4};
    DrawFocusRect(dc, &focus);
  }
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(pressed ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT));
  std::u16string label = GetWindowTextString(hwnd);
  DrawText(dc, label.c_str(), static_cast<int>(label.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, oldFont);
  EndPaint(hwnd, &ps);
}

// Mouse, Space and BM_CLICK all end here. The message is sent, not posted, so the box has handled
// the command when this returns.
void Clicked(HWND hwnd) {
  SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(hwnd)), BN_CLICKED),
               reinterpret_cast<LPARAM>(hwnd));
}

// Keeps its state in the window itself: the default look in the style's type bits, the pressed
// state in GWL_USERDATA. Nothing has to be allocated or freed per button.
LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // Read from the current style each time, because the dialog manager moves the default look
    // between buttons and asks again.
    case WM_GETDLGCODE:
      return DLGC_BUTTON | ((GetWindowLongW(hwnd, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON
                                                                                                 : DLGC_UNDEFPUSHBUTTON);
    case BM_SETSTYLE: {
      LONG_PTR style = GetWindowLongW(hwnd, GWL_STYLE);
      // Replaces the type bits alone; WS_VISIBLE, WS_TABSTOP and the rest must survive the change.
      SetWindowLongW(hwnd, GWL_STYLE, (style & ~static_cast<LONG_PTR>(BS_TYPEMASK)) | static_cast<LONG_PTR>(wParam & BS_TYPEMASK));
      if (lParam) InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case BM_CLICK: Clicked(hwnd); return 0;
    case WM_PAINT: PaintButton(hwnd); return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: InvalidateRect(hwnd, nullptr, FALSE); return 0;
    case WM_LBUTTONDOWN:
      // With the capture the release arrives here even when the pointer has left the button;
      // otherwise the button could stay drawn as pressed.
      SetCapture(hwnd);
      SetWindowLongW(hwnd, GWL_USERDATA, 1);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_LBUTTONUP: {
      bool wasPressed = GetWindowLongW(hwnd, GWL_USERDATA) != 0;
      SetWindowLongW(hwnd, GWL_USERDATA, 0);
      if (GetCapture() == hwnd) ReleaseCapture();
      InvalidateRect(hwnd, nullptr, FALSE);
      RECT r{};
      GetClientRect(hwnd, &r);
      int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
      // Counts as a click when the press began here and the release is inside. Right and bottom
      // are exclusive, so a button 112 wide takes x from 0 to 111; dragging off before releasing
      // cancels.
      if (wasPressed && x >= r.left && x < r.right && y >= r.top && y < r.bottom) Clicked(hwnd);
      return 0;
    }
    case WM_KEYUP:
      // Enter needs no case, as the dialog manager turns it into a click on the default button.
      if (wParam == VK_SPACE) Clicked(hwnd);
      return 0;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

void RegisterButtonClass() {
  // The static initialiser runs once, even when two threads open their first box together.
  static const bool once = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ButtonProc;
    wc.lpszClassName = kMsgBoxButtonClass;
    RegisterClassW(&wc);
    return true;
  }();
  (void)once;
}

void PaintBox(HWND hwnd, const MessageBoxData& data) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  if (data.type & MB_ICONMASK) DrawMessageBoxIcon(dc, data.iconRect, data.type & MB_ICONMASK);
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  RECT text = data.textRect;
  DrawText(dc, data.text.c_str(), static_cast<int>(data.text.size()), &text, DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, oldFont);
  EndPaint(hwnd, &ps);
}

// Sizes the box to its text and buttons and centres it on the screen, above
// the input panel when that is shown.
void LayOut(HWND hwnd, MessageBoxData* data) {
  const SIZE screen = GetScreenSize();
  // On a screen 480 wide this is min(464, 464) = 464; on one 320 wide it is 304, leaving 8 pixels
  // at each side before the frame is added.
  const int clientWidth = std::min(static_cast<int>(screen.cx) - 2 * 8, 464);
  const bool icon = (data->type & MB_ICONMASK) != 0;
  // With an icon the text starts at 16 + 64 + 16 = 96 and a 464-pixel client area leaves it 352;
  // without one it starts at 16 and has 432.
  const int textLeft = kMargin + (icon ? kIconSize + kMargin : 0);
  const int textWidth = clientWidth - textLeft - kMargin;
  SIZE text = MeasureText(data->text, textWidth, DT_WORDBREAK | DT_NOPREFIX);
  // The taller of text and icon sets the height. A 24-pixel text beside the icon gives block 64
  // and a text top of 16 + (64 - 24) / 2 = 36.
  const int block = std::max(static_cast<int>(text.cy), icon ? kIconSize : 0);
  data->iconRect = RECT{kMargin, kMargin, kMargin + kIconSize, kMargin + kIconSize};
  // Text centred against the icon when it is shorter.
  const int textTop = kMargin + (block - text.cy) / 2;
  data->textRect = RECT{textLeft, textTop, textLeft + textWidth, textTop + text.cy};

  std::vector<int> buttons = ButtonsOf(data->type);
  std::vector<int> widths;
  int row = 0;
  for (int id : buttons) {
    // A label 40 wide needs 72 with its padding and is raised to 112; one 100 wide gets 132.
    int w = std::max(kButtonMinWidth, static_cast<int>(MeasureText(ButtonLabel(id), 0, DT_SINGLELINE).cx) + 2 * kButtonPadding);
    widths.push_back(w);
    row += w;
  }
  row += kButtonGap * static_cast<int>(buttons.size() - 1);
  const int buttonTop = kMargin + block + kMargin + 4;
  // Three buttons of minimum width take 3 * 112 + 2 * 12 = 360, so in 464 pixels the row starts at
  // 52.
  int x = (clientWidth - row) / 2;
  for (size_t i = 0; i < buttons.size(); ++i) {
    MoveWindow(GetDlgItem(hwnd, buttons[i]), x, buttonTop, widths[i], kButtonHeight, TRUE);
    x += widths[i] + kButtonGap;
  }
  const int clientHeight = buttonTop + kButtonHeight + kMargin;

  RECT r{0, 0, clientWidth, clientHeight};
  // Grows the client rectangle by caption and frame, which can make left and top negative; just
  // the differences are used below.
  AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)));
  const int width = r.right - r.left, height = r.bottom - r.top;
  const int left = (screen.cx - width) / 2, top = std::max(0, static_cast<int>(screen.cy - height) / 2);
  const RECT placed = KeepInVisibleDesktop(RECT{left, top, left + width, top + height});
  MoveWindow(hwnd, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top, TRUE);
}

INT_PTR MessageBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* data = reinterpret_cast<MessageBoxData*>(GetWindowLongW(hwnd, DWL_USER));
  if (msg == WM_INITDIALOG) {
    data = reinterpret_cast<MessageBoxData*>(lParam);
    // Stored before LayOut, whose MoveWindow calls can send messages back into this procedure.
    SetWindowLongW(hwnd, DWL_USER, lParam);
    LayOut(hwnd, data);
    const int def = DefaultButton(data->type);
    SendMessageW(hwnd, DM_SETDEFID, static_cast<WPARAM>(def), 0);
    // TRUE says that wParam is a window, not a direction.
    SendMessageW(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(hwnd, def)), TRUE);
    // On the phone the box is answered with the soft keys as well.
    if (win::MessageBoxKeysMaker keys = g_keysMaker.load()) keys(hwnd);
    return FALSE;  // the focus is set
  }
  // Messages that come during creation, before WM_INITDIALOG, find no data yet.
  if (!data) return FALSE;
  switch (msg) {
    case WM_COMMAND: {
      auto buttons = ButtonsOf(data->type);
      int id = LOWORD(wParam);
      // Escape arrives as IDCANCEL even when no such button exists: in an MB_YESNO box it misses
      // this list and ends the box with IDNO below. Other unknown ids are ignored.
      if (std::find(buttons.begin(), buttons.end(), id) != buttons.end())
        EndDialog(hwnd, id);
      else if (id == IDCANCEL)
        EndDialog(hwnd, CloseAnswer(data->type));  // Escape in a box without Cancel
      return TRUE;
    }
    case WM_CLOSE: EndDialog(hwnd, CloseAnswer(data->type)); return TRUE;
    case WM_PAINT: PaintBox(hwnd, *data); return TRUE;
    // Measures and places everything again, since the screen size or the visible area may have
    // changed.
    case WM_SETTINGCHANGE: LayOut(hwnd, data); return FALSE;
    default: return FALSE;
  }
}

}  // namespace

int MessageBoxW(HWND owner, const char16_t* text, const char16_t* caption, UINT type) {
  if (owner && !IsWindow(owner)) owner = nullptr;
  // A caller may pass a child control; the window to be disabled is the top-level one around it.
  if (owner) owner = GetTopLevelWindow(owner);
  RegisterButtonClass();
  MessageBoxData data;
  data.text = text ? text : u"";
  data.type = type;

  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION;
  t.exStyle = WS_EX_DLGMODALFRAME | ((type & MB_TOPMOST) ? WS_EX_TOPMOST : 0);
  t.caption = caption ? caption : u"Error";
  t.cx = 100;
  t.cy = 50;  // laid out in pixels at WM_INITDIALOG
  for (int id : ButtonsOf(type))
    t.items.push_back({WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 10, 10, id, kMsgBoxButtonClass, ButtonLabel(id)});
  INT_PTR result = DialogBoxIndirectParamW(nullptr, &t, owner, MessageBoxProc, reinterpret_cast<LPARAM>(&data));
  // -1 means the dialog could not be run, so the caller gets the same answer as if the box had
  // been closed.
  if (result == -1) result = CloseAnswer(type);
  return static_cast<int>(result);
}

namespace win {
// Affects boxes opened afterwards; null turns it off. The atomic lets one thread set it while
// another opens a box.
void SetMessageBoxKeysMaker(MessageBoxKeysMaker maker) { g_keysMaker = maker; }
}  // namespace win

bool GetMessageBoxText(HWND box, std::u16string* text) {
  // Must come before DWL_USER is read: in a dialog with another procedure that slot may hold
  // anything, not a MessageBoxData.
  if (GetWindowLongW(box, DWL_DLGPROC) != reinterpret_cast<LONG_PTR>(&MessageBoxProc)) return false;
  auto* data = reinterpret_cast<MessageBoxData*>(GetWindowLongW(box, DWL_USER));
  if (!data) return false;
  if (text) *text = data->text;
  return true;
}

// Empty means that the window is no message box, or one not yet initialised, since ButtonsOf never
// returns an empty list.
std::vector<int> GetMessageBoxButtons(HWND box) {
  if (GetWindowLongW(box, DWL_DLGPROC) != reinterpret_cast<LONG_PTR>(&MessageBoxProc)) return {};
  auto* data = reinterpret_cast<MessageBoxData*>(GetWindowLongW(box, DWL_USER));
  return data ? ButtonsOf(data->type) : std::vector<int>{};
}

// ---- Icons, drawn: stop, question, warning, information ----

void DrawMessageBoxIcon(HDC dc, const RECT& r, UINT icon) {
  COLORREF fill, ink = RGB(255, 255, 255);
  const char16_t* glyph;
  switch (icon) {
    case MB_ICONHAND: fill = RGB(204, 32, 32); glyph = u"×"; break;
    case MB_ICONQUESTION: fill = RGB(32, 96, 200); glyph = u"?"; break;
    case MB_ICONEXCLAMATION: fill = RGB(240, 192, 0); ink = RGB(0, 0, 0); glyph = u"!"; break;
    default: fill = RGB(32, 96, 200); glyph = u"i"; break;
  }
  HBRUSH brush = CreateSolidBrush(fill);
  // The pen has the fill's colour, so the shape shows no outline.
  HPEN pen = CreatePen(0, 1, fill);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  if (icon == MB_ICONEXCLAMATION) {
    POINT tri[] = {{(r.left + r.right) / 2, r.top + 2}, {r.right - 2, r.bottom - 4}, {r.left + 2, r.bottom - 4}};
    Polygon(dc, tri, 3);
  } else {
    Ellipse(dc, r.left, r.top, r.right, r.bottom);
  }
  // The old objects go back first, because a brush or pen still selected into a DC cannot be
  // deleted.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
  // A negative height asks for characters 40 pixels tall, not a 40-pixel line cell.
  HFONT font = CreateFont(-40, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Tahoma");
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ink);
  RECT text = r;
  // A triangle is widest at its foot; with vertical centring, 8 pixels off the top moves the mark
  // down by 4.
  if (icon == MB_ICONEXCLAMATION) text.top += 8;
  DrawText(dc, glyph, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, oldFont);
  DeleteObject(font);
}

}  // namespace plat
