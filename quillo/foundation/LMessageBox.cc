/*
 * Runs a message box that computes its own size from its text. OnInitDialog calls Layout, which
 * turns the style into an icon and a kind (1 no buttons, 2 Yes/No, 3 Yes/No/Cancel), measures the
 * text in columns and lines, and from these sizes the window and places the text and buttons. The
 * steps share their results through members, so their order matters. A settings change runs Layout
 * again. Buttons and soft keys end the box through EndByButton, the time-out through OnOK.
 */
#include "quillo/foundation/LMessageBox.h"

#include <algorithm>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/SystemColors.h"
#include "platform/framework/GdiObjects.h"
#include "platform/shell/MenuBar.h"
#include "platform/windows/Menu.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Metrics.h"
#include "platform/windows/Modal.h"
#include "platform/windows/Windows.h"

using namespace plat;

namespace {

// The dialog template and its controls are found by these numbers, so they must agree with the
// resource.
constexpr UINT kTemplate = 192;
constexpr int kYesId = 1208;
constexpr int kNoId = 1206;
constexpr int kCancelId = 1205;
constexpr int kTextId = 1207;
constexpr UINT_PTR kTimeoutTimer = 1;

}  // namespace

BEGIN_MESSAGE_MAP(LMessageBox, CDialog)
  ON_WM_TIMER()
  ON_WM_SETTINGCHANGE()
  ON_WM_PAINT()
  ON_WM_CTLCOLOR()
  ON_COMMAND(kYesId, OnYes)
  ON_COMMAND(kNoId, OnNo)
  ON_COMMAND(kCancelId, OnCancelButton)
END_MESSAGE_MAP()

LMessageBox::LMessageBox(std::u16string caption, std::u16string text, UINT style, UINT timeout, CWnd* parent,
                         std::u16string yes, std::u16string no, std::u16string cancel)
    : CDialog(kTemplate, parent),
      m_caption(std::move(caption)),
      m_text(std::move(text)),
      m_style(style),
      m_timeout(timeout),
      m_yes(yes.empty() ? u"はい" : std::move(yes)),
      m_no(no.empty() ? u"いいえ" : std::move(no)),
      m_cancel(cancel.empty() ? u"キャンセル" : std::move(cancel)) {
  m_bFullScreen = FALSE;  // sized by its text
}

LMessageBox::Measure LMessageBox::MeasureText(const std::u16string& text, int kind) {
  // Columns start at 1, so a line of five wide characters measures 6. The 14th wide character
  // finds column 14 and wraps, but adds a line only if more text follows: 14 characters give one
  // line, 15 give two.
  const int limit = kind == 3 ? 18 : 14;
  int lines = 1;
  int widest = 1;
  int column = 1;
  int half = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t ch = text[i];
    if (ch >= 0x20 && ch <= 0x7E) ++half;
    // A line break that falls on a full line takes this branch too, and so adds one line and not
    // two.
    if (column >= limit) {
      widest = column;
      column = 1;
      if (i + 1 < text.size()) ++lines;
    } else if (ch == u'\n') {
      ++lines;
      widest = std::max(widest, column);
      column = 1;
    } else {
      ++column;
      // Takes back one column for every second ASCII character; the two need not be adjacent. So
      // 28 ASCII characters fill 14 columns.
      if (half > 1) {
        --column;
        half = 0;
      }
    }
  }
  // A single line is as wide as its character count, with ASCII not halved: 20 letters give 20.
  // SizeDialog narrows what does not fit.
  if (lines == 1) {
    widest = static_cast<int>(text.size());
  } else {
    widest = std::max(widest, column);
  }
  if (text.find(u"Opera Browser") != std::u16string::npos) --lines;
  return {lines, widest};
}

BOOL LMessageBox::OnInitDialog() {
  CDialog::OnInitDialog();
  if (HWND menu = FindWindowW(u"MNU", nullptr)) SendMessageW(menu, WM_CANCELMODE, 0, 0);
  // Layout comes first because the soft keys depend on m_kind and centring needs the final size.
  // Centring may move the box off the screen, so KeepOnScreen follows it.
  Layout();
  CreateAnswerKeys();
  CenterWindow();
  KeepOnScreen();
  // The time-out is in units of 100 ms: 30 becomes 3000 ms. Zero starts no timer.
  if (m_timeout != 0) SetTimer(kTimeoutTimer, m_timeout * 100);
  // FALSE keeps the dialog manager from setting the focus itself, so Cancel keeps the focus
  // PlaceButtons gave it.
  return FALSE;
}

void LMessageBox::OnOK() { CDialog::OnOK(); }

void LMessageBox::Layout() {
  SetWindowText(m_caption.c_str());
  switch (m_style & MB_ICONMASK) {
    case MB_ICONQUESTION:
    case MB_ICONEXCLAMATION:
      m_icon = m_style & MB_ICONMASK;
      break;
    default:
      m_icon = MB_ICONINFORMATION;
      break;
  }
  // The low four bits hold the button set: 3 is MB_YESNOCANCEL and 4 is MB_YESNO. Other sets fall
  // back to the box without buttons.
  switch (m_style & 0x0F) {
    case 3:
      m_kind = 3;
      break;
    case 4:
      m_kind = 2;
      break;
    default:
      m_kind = 1;
      break;
  }
  const Measure m = MeasureText(m_text, m_kind);
  m_lineCount = m.lines;
  m_widest = m.widest;
  SizeDialog();
  PlaceText();
  PlaceButtons();
}

void LMessageBox::SizeDialog() {
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  int x = SizeForColumns();
  // A one-line text counts every character as a column, so a long one would
  // push the box past the screen's left edge: fewer columns, and the text
  // wraps inside its control.
  while (m_kind != 3 && m_widest > 1 && (x < 0 || x + m_width > screenWidth)) {
    // Each column less moves x right by 18. On a screen 480 wide, 20 columns give x -88 and width
    // 508; the loop stops at 15 with x 2 and width 418.
    --m_widest;
    x = SizeForColumns();
  }
  int y = 150;
  if (m_lineCount > 2) {
    // Half of the extra height goes above the old top edge: five lines add 63, so y is 119 and a
    // height of 180 becomes 243.
    y = std::max(30, 150 - m_extraHeight / 2);
    m_height = std::min(500, m_height + m_extraHeight);
  }
  ::plat::SetWindowPos(m_hWnd, nullptr, x, y, m_width, m_height, SWP_NOZORDER | SWP_FRAMECHANGED);
  KeepOnScreen();
}

int LMessageBox::SizeForColumns() {
  // Each column below 14 moves the left edge 18 pixels right and takes 18 from the width, so the
  // right edge of kind 1 stays put. Kind 2 never gets narrower than 330.
  m_textShift = 18 * (14 - m_widest);
  m_extraHeight = m_lineCount > 2 ? 21 * (m_lineCount - 2) : 0;
  int x = m_textShift + 20;
  switch (m_kind) {
    case 1:
      m_width = 400 - m_textShift;
      m_height = 180;
      break;
    case 2:
      m_width = std::max(330, 400 - m_textShift);
      m_height = 230;
      break;
    default:
      m_width = 460;
      m_height = 230;
      x = 10;
      break;
  }
  if (GetSystemMetrics(SM_CXSCREEN) >= GetSystemMetrics(SM_CYSCREEN)) x += 80;
  return x;
}

void LMessageBox::KeepOnScreen() {
  RECT r{};
  GetWindowRect(&r);
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
  // The size is limited before the position, because std::clamp needs an upper bound that is not
  // below the lower one.
  const int width = std::min<int>(r.right - r.left, screenWidth), height = std::min<int>(r.bottom - r.top, screenHeight);
  const int x = std::clamp<int>(r.left, 0, screenWidth - width), y = std::clamp<int>(r.top, 0, screenHeight - height);
  // Above the input panel too, so its buttons stay within the stylus's reach.
  const RECT kept = KeepInVisibleDesktop(RECT{x, y, x + width, y + height});
  if (kept.left == r.left && kept.top == r.top && kept.right == r.right && kept.bottom == r.bottom) return;
  ::plat::SetWindowPos(m_hWnd, nullptr, kept.left, kept.top, kept.right - kept.left, kept.bottom - kept.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
}

void LMessageBox::PlaceText() {
  const int top = m_lineCount == 1 ? 40 : m_lineCount == 2 ? 30 : 25;
  // The text starts at x 100, clear of the icon, which ends at 84. Ten columns give a right edge
  // of 318.
  const int right = m_kind == 3 ? 450 : m_widest * 18 + 138;
  const int bottom = m_extraHeight + (m_lineCount == 1 ? 88 : 98);
  HWND text = ::plat::GetDlgItem(m_hWnd, kTextId);
  ::plat::MoveWindow(text, 100, top, right - 100, bottom - top, TRUE);
  SetWindowTextW(text, m_text.c_str());
}

void LMessageBox::PlaceButtons() {
  const int top = m_extraHeight + 105;
  HWND yes = ::plat::GetDlgItem(m_hWnd, kYesId);
  HWND no = ::plat::GetDlgItem(m_hWnd, kNoId);
  HWND cancel = ::plat::GetDlgItem(m_hWnd, kCancelId);
  SetWindowTextW(yes, m_yes.c_str());
  SetWindowTextW(no, m_no.c_str());
  SetWindowTextW(cancel, m_cancel.c_str());
  auto place = [top](HWND button, int x) {
    ::plat::MoveWindow(button, x, top, 120, 50, TRUE);
    ::plat::ShowWindow(button, SW_SHOW);
  };
  switch (m_kind) {
    case 1:
      for (HWND b : {yes, no, cancel}) ::plat::ShowWindow(b, SW_HIDE);
      ModifyStyleEx(0, WS_EX_CAPTIONOKBTN, SWP_FRAMECHANGED);
      break;
    case 2:
      // Two buttons of 120 with a gap of 30 take 270, centred in the width: at 330 they start at
      // 30 and 180.
      place(yes, (m_width - 270) / 2);
      place(no, (m_width - 270) / 2 + 150);
      ::plat::ShowWindow(cancel, SW_HIDE);
      break;
    default:
      place(yes, 30);
      place(no, 170);
      place(cancel, 310);
      ::plat::SetFocus(cancel);
      break;
  }
}

// The phone's soft keys answer as the box's first two buttons do.
void LMessageBox::CreateAnswerKeys() {
  HMENU menu = CreateMenu();
  if (m_kind == 1) {
    AppendMenuW(menu, MF_STRING, IDOK, u"OK");
  } else {
    // Cancel gets no soft key, so a box of kind 3 is cancelled with its own button.
    AppendMenuW(menu, MF_STRING, kYesId, m_yes.c_str());
    AppendMenuW(menu, MF_STRING, kNoId, m_no.c_str());
  }
  // The menu is destroyed here only if no bar was made; otherwise it must stay alive for the bar.
  if (!CreateSoftKeyBar(m_hWnd, menu)) DestroyMenu(menu);
}

// The icons and the text's background of the system's boxes, so that every
// box of the program looks alike.
void LMessageBox::DrawIcon(CDC& dc) { DrawMessageBoxIcon(dc, RECT{20, 20, 84, 84}, m_icon); }

HBRUSH LMessageBox::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  if (!wnd || wnd->GetDlgCtrlID() != kTextId) return CDialog::OnCtlColor(dc, wnd, ctlColor);
  dc->SetBkColor(GetSysColor(COLOR_WINDOW));
  dc->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
  // The system owns this brush, so it must not be deleted.
  return GetSysColorBrush(COLOR_WINDOW);
}

void LMessageBox::OnPaint() {
  CPaintDC dc(this);
  DrawIcon(dc);
}

void LMessageBox::OnTimer(UINT_PTR id) {
  if (id != kTimeoutTimer) {
    CDialog::OnTimer(id);
    return;
  }
  // A timer repeats until killed, so it is stopped before the box ends. OnOK is virtual, so a
  // derived class learns of the time-out.
  KillTimer(kTimeoutTimer);
  OnOK();
}

void LMessageBox::OnSettingChange(UINT, const char16_t*) { Layout(); }

void LMessageBox::EndByButton(int result) {
  // Stops a pending time-out, so that it cannot answer OK after a button has been pressed.
  if (m_timeout != 0) KillTimer(kTimeoutTimer);
  EndDialog(result);
}

// Turns the control's own id into the standard result that DoModal returns.
void LMessageBox::OnYes() { EndByButton(IDYES); }
void LMessageBox::OnNo() { EndByButton(IDNO); }
void LMessageBox::OnCancelButton() { EndByButton(IDCANCEL); }
