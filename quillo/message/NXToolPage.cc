/*
 * Implements the tabs of the message sheet and the placing of the page that each message tab
 * hosts. Sizes are remembered so that a layout can be skipped or forced, while menu commands and
 * activation messages pass through the tab to its hosted page. Page operations are forwarded in
 * the same way, with a neutral answer when no page exists. HostedPageWidth and PlaceHostedPage
 * must agree on the width, so both go through PageWidthIn.
 */
#include "quillo/message/NXToolPage.h"

#include <algorithm>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/SystemColors.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/message/NXMessagePage.h"
#include "quillo/message/NXMessageSheet.h"

using namespace plat;

namespace {

// A hosted page is at most 480 wide in portrait and 800 otherwise (a square
// screen lays out as landscape).
int PageWidthIn(int room) {
  const int widest = GetSystemMetrics(SM_CYSCREEN) > GetSystemMetrics(SM_CXSCREEN) ? 480 : 800;
  // On a 480 by 800 screen a room of 600 gives 480; on an 800 by 480 screen it stays 600.
  return std::min(room, widest);
}

}  // namespace

LRESULT EraseAroundChildren(HWND parent, HDC dc, const std::vector<HWND>& children,
                            const std::function<LRESULT()>& erase) {
  if (!dc) return erase();
  // The exclusions below would otherwise stay in the caller's DC after the erase, so the clip
  // region is saved here and restored before returning.
  const int saved = SaveDC(dc);
  for (HWND child : children) {
    if (!child || !IsWindowVisible(child)) continue;
    RECT r{};
    GetWindowRect(child, &r);
    // A null source window means screen coordinates; passing the rectangle as two points moves
    // both corners into the parent's client space.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
  }
  const LRESULT result = erase();
  RestoreDC(dc, saved);
  return result;
}

IMPLEMENT_DYNAMIC(NXToolPage, CPropertyPage)

NXToolPage::NXToolPage(UINT templateId) : CPropertyPage(templateId) { m_psp.dwSize = 40; }

BOOL NXToolPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  return TRUE;
}

BOOL NXToolPage::HasClientSizeChanged() const {
  RECT rc{};
  GetClientRect(&rc);
  return rc.right - rc.left != m_clientWidth || rc.bottom - rc.top != m_clientHeight;
}

void NXToolPage::LayOutAgain() {
  if (!m_hWnd) return;
  // No client area measures -1, so HasClientSizeChanged answers TRUE while the WM_SIZE sent below
  // is handled, even if the size is the same.
  m_clientWidth = m_clientHeight = -1;
  RECT rc{};
  GetClientRect(&rc);
  SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right - rc.left, rc.bottom - rc.top));
}

void NXToolPage::StoreClientSize() {
  RECT rc{};
  GetClientRect(&rc);
  m_clientWidth = rc.right - rc.left;
  m_clientHeight = rc.bottom - rc.top;
}

// ---- NXMessageToolPage ----

const std::array<NXMessageToolPage::ButtonSpec, 12> NXMessageToolPage::kButtons = {{
    {1190, 486, 486, 487, 488},
    {1163, 492, 492, 493, 494},
    {1196, 474, 474, 475, 476},
    {1193, 471, 471, 473, 472},
    {1194, 498, 498, 499, 500},
    {1202, 495, 495, 496, 497},
    {1192, 477, 477, 478, 479},
    {1197, 480, 480, 481, 482},
    {1198, 483, 483, 484, 485},
    {1199, 501, 501, 502, 503},
    {1195, 504, 504, 505, 506},
    {1200, 489, 489, 490, 491},
}};

NXMessageToolPage::NXMessageToolPage()
    : NXToolPage(kMessageToolPageTemplate), m_buttons(new CBitmapButton[kButtons.size()]) {}

NXMessageToolPage::~NXMessageToolPage() = default;

BOOL NXMessageToolPage::OnInitDialog() {
  NXToolPage::OnInitDialog();
  for (size_t i = 0; i < kButtons.size(); ++i) {
    const ButtonSpec& b = kButtons[i];
    CBitmapButton& button = m_buttons[i];
    // A control missing from the template leaves its entry without a window, which is why
    // PlaceHostedPage tests each handle before hiding it.
    if (!button.SubclassDlgItem(b.id, this)) continue;
    button.SetButtonStyle(BS_OWNERDRAW, TRUE);
    // Pictures missing from the resources leave the button at its template size.
    if (ShowsButtons() && button.LoadBitmaps(b.up, b.down, b.focus, b.disabled)) button.SizeToContent();
    button.ModifyStyle(0, BS_NOTIFY);
  }
  m_stateBar.SubclassDlgItem(kStateBarId, this);
  return TRUE;
}

LRESULT NXMessageToolPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NX_FOCUSTABS) return OnFocusTabs(wParam, lParam);
  // A command whose id belongs to one of this tab's own controls stays here; other commands, such
  // as those from menus, go to the hosted page or are answered with 0 when it has no window.
  const bool ownControl = message == WM_COMMAND && GetDlgItem(LOWORD(wParam)) != nullptr;
  if ((message == WM_COMMAND && !ownControl) || message == WM_ACTIVATE || message == WM_INITMENUPOPUP) {
    HWND page = m_page ? m_page->GetSafeHwnd() : nullptr;
    return page ? ::plat::SendMessageW(page, message, wParam, lParam) : 0;
  }
  // The hosted page erases its own client area.
  if (message == WM_ERASEBKGND)
    return EraseAroundChildren(m_hWnd, reinterpret_cast<HDC>(wParam), {m_page ? m_page->GetSafeHwnd() : nullptr},
                               [&] { return NXToolPage::WindowProc(message, wParam, lParam); });
  return NXToolPage::WindowProc(message, wParam, lParam);
}

LRESULT NXMessageToolPage::OnFocusTabs(WPARAM, LPARAM) {
  if (!m_page) return 0;
  const LRESULT mode = m_page->SendToSheet(WM_NX_GETSHEETMODE);
  if (mode != kModeHandwrittenCompose && mode != kModePictureView) return 0;
  if (CWnd* sheet = GetParent()) {
    auto tab = reinterpret_cast<HWND>(sheet->SendMessage(PSM_GETTABCONTROL));
    if (tab) ::plat::SetFocus(tab);
  }
  return 0;
}

int NXMessageToolPage::HostedPageWidth() const {
  CWnd* sheet = GetParent();
  if (m_skipNextLayout || !sheet) return 0;
  RECT area{};
  sheet->GetClientRect(&area);
  POINT left{0, 0};
  sheet->ClientToScreen(&left);
  // Client width plus the sheet's left edge on screen is the room counted from screen x 0, where
  // PlaceHostedPage starts the page: a 400 wide sheet at x 10 gives 410.
  return PageWidthIn(area.right + left.x);
}

void NXMessageToolPage::PlaceHostedPage(int top, bool hideButtons) {
  if (!m_page || !m_created || !m_page->GetSafeHwnd()) return;
  if (hideButtons) {
    for (size_t i = 0; i < kButtons.size(); ++i)
      if (m_buttons[i].GetSafeHwnd()) m_buttons[i].ShowWindow(SW_HIDE);
    if (m_stateBar.GetSafeHwnd()) m_stateBar.ShowWindow(SW_HIDE);
  }
  // The skip holds for one placement and is used up here, after the hiding. A call that returned
  // early above leaves it pending.
  if (m_skipNextLayout) {
    m_skipNextLayout = FALSE;
    return;
  }
  // The page starts at the left edge of the screen, so origin.x is negative when the tab lies
  // further right, and the width grows by that amount.
  POINT origin{0, top};
  ScreenToClient(&origin);
  RECT rc{};
  GetClientRect(&rc);
  m_page->MoveWindow(origin.x, origin.y, PageWidthIn(rc.right - origin.x), rc.bottom - origin.y, TRUE);
  m_page->ShowWindow(SW_SHOW);
}

BOOL NXMessageToolPage::DestroyPageMenuBar() { return m_page ? m_page->DestroyMenuBar() : TRUE; }

BOOL NXMessageToolPage::CommitPage(BOOL active) { return m_page ? m_page->CommitPage(active, this) : TRUE; }

void NXMessageToolPage::ReloadContent() {
  if (m_page) m_page->ReloadContent();
}

BOOL NXMessageToolPage::StoreFields(BOOL check) { return m_page ? m_page->StoreFields(check) : TRUE; }

void NXMessageToolPage::FocusFirstField(BOOL focus) {
  if (m_page) m_page->FocusFirstField(focus);
}

void NXMessageToolPage::SetValidateOnExchange(BOOL validate) {
  if (m_page) m_page->SetValidateOnExchange(validate);
}
