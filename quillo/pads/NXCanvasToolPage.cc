/*
 * Arranges a picture tab and hands menu commands and page operations on to the canvas page it
 * hosts. Size changes go to LayOut, which asks ToolsBelowPage where the tools belong and places
 * page, bar and buttons; OnPaint asks the same question, so the strip lies behind the buttons.
 * Nothing is placed until m_page has a window and m_created is set. While m_page is null, the
 * forwarding methods do nothing or report TRUE.
 */
#include "quillo/pads/NXCanvasToolPage.h"

#include <algorithm>

#include "platform/drawing/Metrics.h"
#include "platform/drawing/SystemColors.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/pads/NXBasePictureCanvasPage.h"

using namespace plat;

// Entry i belongs to m_buttons[i] and LayOut places by that index, so the order here is also the
// order on screen.
const std::array<NXCanvasToolPage::ButtonSpec, 5> NXCanvasToolPage::kButtons = {{
    {kPenButton, 310, 312, 310, 311},
    {kEraserButton, 313, 315, 313, 314},
    {kWidthButton, 306, 317, 306, 316},
    {kColourButton, 318, 320, 318, 319},
    {kLoadPictureButton, 321, 323, 321, 322},
}};

BEGIN_MESSAGE_MAP(NXCanvasToolPage, NXToolPage)
  ON_WM_SIZE()
  ON_WM_PAINT()
END_MESSAGE_MAP()

NXCanvasToolPage::NXCanvasToolPage() : NXToolPage(kCanvasToolPageTemplate) {}

NXCanvasToolPage::~NXCanvasToolPage() = default;

BOOL NXCanvasToolPage::OnInitDialog() {
  NXToolPage::OnInitDialog();
  for (size_t i = 0; i < kButtons.size(); ++i) {
    const ButtonSpec& b = kButtons[i];
    CBitmapButton& button = m_buttons[i];
    // A button that cannot be bound keeps no window; the loops in LayOut and EnableButtons
    // therefore test the handle first.
    if (!button.SubclassDlgItem(b.id, this)) continue;
    button.SetButtonStyle(BS_OWNERDRAW, TRUE);
    if (button.LoadBitmaps(b.up, b.down, b.focus, b.disabled)) button.SizeToContent();
  }
  m_bar.SubclassDlgItem(kPenStateBar, this);
  return TRUE;
}

bool NXCanvasToolPage::IsPortrait() const { return GetSystemMetrics(SM_CXSCREEN) < GetSystemMetrics(SM_CYSCREEN); }

namespace {

constexpr int kSideColumnWidth = 174;        // bar and buttons beside the page
constexpr int kSideColumnHeight = 265 + 61;  // down to the last button's bottom
constexpr int kRowWidth = 480;               // bar and buttons below the page

}  // namespace

bool NXCanvasToolPage::ToolsBelowPage() const {
  if (IsPortrait()) return true;
  // Beside the page they would leave it narrower than the canvas and its
  // scroll bar (the 640-pixel screen), and with the input panel up the lower
  // buttons would fall off the tab: below it, as in portrait, the canvas
  // stays whole and the page scrolls.
  RECT rc{};
  GetClientRect(&rc);
  const int X = rc.right - rc.left;
  const int Y = rc.bottom - rc.top;
  // On a tab 640 wide, 640 - 174 leaves 466, so a scroll bar wider than 12 pixels already cuts
  // into the 454 of the canvas.
  return X - kSideColumnWidth - GetSystemMetrics(SM_CXVSCROLL) < kCanvasSide || Y < kSideColumnHeight;
}

LRESULT NXCanvasToolPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A control's WM_COMMAND carries its window handle in lParam, while menus and accelerators send
  // 0. Commands whose id is found on this tab stay here for its buttons; the others go to the
  // page, together with activation and menu opening, and yield 0 if the page has no window.
  const bool ownControl = message == WM_COMMAND && lParam != 0 && GetDlgItem(LOWORD(wParam)) != nullptr;
  if ((message == WM_COMMAND && !ownControl) || message == WM_ACTIVATE || message == WM_INITMENUPOPUP) {
    HWND page = m_page ? m_page->GetSafeHwnd() : nullptr;
    return page ? ::plat::SendMessageW(page, message, wParam, lParam) : 0;
  }
  return NXToolPage::WindowProc(message, wParam, lParam);
}

bool NXCanvasToolPage::LayOut() {
  if (!HasClientSizeChanged()) return false;
  Default();
  if (!m_page || !m_created || !m_page->GetSafeHwnd()) return false;
  RECT rc{};
  GetClientRect(&rc);
  const int X = rc.right - rc.left;
  const int Y = rc.bottom - rc.top;
  constexpr int kW = 88, kH = 61;
  const bool below = ToolsBelowPage();
  m_bar.SetHorizontal(below);
  if (below) {
    // A wider screen (landscape) has the row in its middle. The page ends
    // where the bar begins: scrolled to its end it shows the canvas's foot.
    const int x0 = std::max(0, (X - kRowWidth) / 2);
    // From the bottom up, the buttons take 65 pixels, the bar 45 above them, and the page ends at
    // Y - 110. With X = 800, x0 is 160, the bar is 480 wide and the first button starts at 166.
    m_page->SetWindowPos(nullptr, 0, 4, X, Y - 114, SWP_NOZORDER | SWP_SHOWWINDOW);
    if (m_bar.GetSafeHwnd()) m_bar.SetWindowPos(nullptr, x0, Y - 110, X - 2 * x0, 45, SWP_NOZORDER | SWP_SHOWWINDOW);
    const int xs[5] = {6, 101, 196, 291, 386};
    for (size_t i = 0; i < m_buttons.size(); ++i)
      if (m_buttons[i].GetSafeHwnd()) m_buttons[i].MoveWindow(x0 + xs[i], Y - 65, kW, kH, TRUE);
  } else {
    m_page->SetWindowPos(nullptr, 0, 2, X - kSideColumnWidth, Y, SWP_NOZORDER | SWP_SHOWWINDOW);
    if (m_bar.GetSafeHwnd())
      m_bar.SetWindowPos(nullptr, X - kSideColumnWidth, 2, 74, Y, SWP_NOZORDER | SWP_SHOWWINDOW);
    for (size_t i = 0; i < m_buttons.size(); ++i) {
      // The tops are 9, 73, 137, 201 and 265, and the last button ends at 326, which is
      // kSideColumnHeight.
      const int y = i < 4 ? 9 + 64 * static_cast<int>(i) : 265;
      if (m_buttons[i].GetSafeHwnd()) m_buttons[i].MoveWindow(X - 100, y, kW, kH, TRUE);
    }
  }
  // The size is stored only after a full layout, so a call that came too early for the page does
  // not count as done.
  StoreClientSize();
  return true;
}

void NXCanvasToolPage::OnSize(UINT, int, int) { LayOut(); }

void NXCanvasToolPage::EnableButtons(bool enable) {
  for (CBitmapButton& b : m_buttons)
    if (b.GetSafeHwnd()) b.EnableWindow(enable);
}

void NXCanvasToolPage::OnPaint() {
  CPaintDC dc(this);
  RECT rc{};
  GetClientRect(&rc);
  const int X = rc.right - rc.left;
  const int Y = rc.bottom - rc.top;
  // True also on a landscape screen whose tools lie below the page; the strip has to follow the
  // layout, not the screen.
  const bool portrait = ToolsBelowPage();
  CBitmap strip;
  if (!strip.LoadBitmap(portrait ? kButtonStripPortrait : kButtonStripLandscape)) return;
  CDC memory;
  if (!memory.CreateCompatibleDC(&dc)) return;
  CBitmap* old = memory.SelectObject(&strip);
  if (portrait)
    dc.StretchBlt(0, Y - 65, X, 65, &memory, 0, 0, 480, 65, SRCCOPY);
  else
    dc.StretchBlt(X - 100, 2, 100, 329, &memory, 0, 0, 100, 329, SRCCOPY);
  memory.SelectObject(old);
}

BOOL NXCanvasToolPage::DestroyPageMenuBar() { return m_page ? m_page->DestroyMenuBar() : TRUE; }

BOOL NXCanvasToolPage::CommitPage(BOOL active) { return m_page ? m_page->CommitPage(active, this) : TRUE; }

void NXCanvasToolPage::DeleteTempImage() {
  if (m_page) m_page->DeleteTempImage();
}

void NXCanvasToolPage::ReloadContent() {
  if (m_page) m_page->ReloadContent();
}

BOOL NXCanvasToolPage::StoreFields(BOOL check) { return m_page ? m_page->StoreFields(check) : TRUE; }

BOOL NXCanvasToolPage::SaveTegakiImage() { return m_page ? m_page->SaveTegakiImage() : TRUE; }

void NXCanvasToolPage::FocusFirstField(BOOL focus) {
  if (m_page) m_page->FocusFirstField(focus);
}

void NXCanvasToolPage::SetValidateOnExchange(BOOL validate) {
  if (m_page) m_page->SetValidateOnExchange(validate);
}
