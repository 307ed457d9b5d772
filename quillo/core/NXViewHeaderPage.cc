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

BOOL NXVersionDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CreateDialogMenuBar(m_hWnd, AfxGetResourceHandle(), kOkMenuBar);
  return TRUE;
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
