#include "quillo/core/NXViewHeaderPage.h"

#include <string>

#include "platform/windows/Controls.h"
#include "platform/framework/WinApp.h"
#include "quillo/core/DataLayer.h"
#include "quillo/foundation/MenuFunctions.h"

using namespace plat;

namespace {

constexpr int kMargin = 20;

}  // namespace

BEGIN_MESSAGE_MAP(NXViewHeaderPage, NXScrollPage)
  ON_WM_SIZE()
  ON_WM_ACTIVATE()
END_MESSAGE_MAP()

NXViewHeaderPage::NXViewHeaderPage() : NXScrollPage(kViewHeaderTemplate) { m_fitToWidth = false; }

void NXViewHeaderPage::DoDataExchange(CDataExchange* pDX) {
  NXScrollPage::DoDataExchange(pDX);
  DDX_Control(pDX, kHeaderTextId, m_headerText);
}

BEGIN_MESSAGE_MAP(NXVersionDlg, CDialog)
  ON_WM_SIZE()
END_MESSAGE_MAP()

BOOL NXVersionDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CreateDialogMenuBar(m_hWnd, AfxGetResourceHandle(), kOkMenuBar);
  RECT c{};
  GetClientRect(&c);
  CentreChildren(c.right);
  return TRUE;
}

void NXVersionDlg::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  CentreChildren(cx);
}

// The template is laid out for the portrait width: every line and the OK
// button stand in the middle of whatever width the screen gives.
void NXVersionDlg::CentreChildren(int width) {
  for (HWND child = ::plat::GetWindow(m_hWnd, GW_CHILD); child; child = ::plat::GetWindow(child, GW_HWNDNEXT)) {
    RECT r{};
    ::plat::GetWindowRect(child, &r);
    ::plat::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    const int w = r.right - r.left;
    if (r.left != (width - w) / 2) ::plat::MoveWindow(child, (width - w) / 2, r.top, w, r.bottom - r.top, TRUE);
  }
}

BOOL NXViewHeaderPage::OnInitDialog() {
  NXScrollPage::OnInitDialog();
  std::u16string header;
  // A header that cannot be read leaves the field empty (the data layer
  // has said why).
  if (GetMessageHeaderText(m_messageId, &header)) m_headerText.SetWindowText(header.c_str());
  return TRUE;
}

void NXViewHeaderPage::OnSize(UINT type, int cx, int cy) {
  // Fitted first: the scrolling base would otherwise see the field of the
  // old orientation overflow the page and scroll it away.
  if (m_headerText.m_hWnd) m_headerText.MoveWindow(kMargin, kMargin, cx - 2 * kMargin, cy - 2 * kMargin);
  NXScrollPage::OnSize(type, cx, cy);
}

void NXViewHeaderPage::OnActivate(UINT state, CWnd* other, BOOL minimized) {
  NXScrollPage::OnActivate(state, other, minimized);
  if (state != WA_ACTIVE || !m_headerText.m_hWnd) return;
  m_headerText.SetSel(-1, 0);
  m_headerText.SendMessage(EM_SCROLLCARET, 0, 0);
}
