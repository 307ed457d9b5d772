/*
 * Hosts the picture view page inside the first tab: it creates the page as a child window, tells
 * it when the tab is entered or left, and gives the focus to the tab control when the page asks.
 * m_created keeps these calls from a page whose window could not be made.
 */
#include "quillo/message/NXPictureViewToolPage.h"

#include "platform/controls/PropertySheet.h"
#include "platform/windows/Windows.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/message/NXPictureViewPage.h"

using namespace plat;

BEGIN_MESSAGE_MAP(NXPictureViewToolPage, NXCanvasToolPage)
  ON_WM_SIZE()
  ON_MESSAGE(WM_NX_FOCUSTABS, OnFocusTabs)
END_MESSAGE_MAP()

NXPictureViewToolPage::NXPictureViewToolPage(NXComposeData* data) {
  m_page = std::make_unique<NXPictureViewPage>(data);
}

NXPictureViewToolPage::~NXPictureViewToolPage() { m_page.reset(); }

BOOL NXPictureViewToolPage::OnInitDialog() {
  NXCanvasToolPage::OnInitDialog();
  m_created = m_page->Create(kCanvasPageTemplate, this) != FALSE;
  return TRUE;
}

BOOL NXPictureViewToolPage::OnSetActive() {
  if (m_page && m_created) m_page->OnActivatePage();
  return NXCanvasToolPage::OnSetActive();
}

BOOL NXPictureViewToolPage::OnKillActive() {
  if (m_page && m_created) m_page->OnDeactivatePage();
  return NXCanvasToolPage::OnKillActive();
}

void NXPictureViewToolPage::OnSize(UINT, int, int) {
  LayOut();
  // A size message can come before the page's window exists; then only the layout is done.
  if (!m_page || !m_created || !m_page->GetSafeHwnd()) return;
  EnableButtons(false);
  if (m_bar.GetSafeHwnd()) {
    m_bar.SetDrawingMode(0);
    m_bar.Invalidate(FALSE);
  }
}

LRESULT NXPictureViewToolPage::OnFocusTabs(WPARAM, LPARAM) {
  if (CWnd* sheet = GetParent()) {
    // The sheet answers with the window handle of its tab control.
    auto tab = reinterpret_cast<HWND>(sheet->SendMessage(PSM_GETTABCONTROL));
    if (tab) ::plat::SetFocus(tab);
  }
  return 0;
}
