/*
 * Extends the stored-message page for text mail: links are scanned after the base has loaded the
 * body, removal of attachments is confirmed first, and a new mail can start from an address or
 * link in the shown one.
 */
#include "quillo/message/NXTextViewPage.h"

#include "quillo/core/NXComposeData.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/message/NXMessageSheet.h"
#include "quillo/message/NXToolPage.h"

using namespace plat;

BEGIN_MESSAGE_MAP(NXTextViewPage, NXViewMessagePage)
  ON_COMMAND(ID_NX_EDITASNEW, OnEditAsNew)
END_MESSAGE_MAP()

NXTextViewPage::NXTextViewPage(NXComposeData* data) : NXViewMessagePage(data, &m_bodyView, kTextPageTemplate) {
  m_bodyLimit = kViewTextBodyLimit;
  m_menuBarId = kTextViewMenu;
}

// The windows go while every member they report to is still there.
NXTextViewPage::~NXTextViewPage() {
  if (m_hWnd) DestroyWindow();
}

void NXTextViewPage::LoadBody(BOOL first) {
  NXViewMessagePage::LoadBody(first);
  m_bodyView.SetSel(0, 0);
  m_bodyView.ScanLinks();
}

void NXTextViewPage::RemoveAttachments() {
  if (AskRemoveAllAttachments(m_data->attachments.size())) NXViewMessagePage::RemoveAttachments();
}

void NXTextViewPage::OnEditAsNew() {
  std::u16string address;
  // A focused address field wins even when its selection is empty; the body's link text is used
  // when no such field has the focus.
  if (NXAddressView* field = GetFocusedAddressField()) {
    CString selected;
    NXAddressView::GetSelectedText(field, selected);
    address.assign(selected.GetString(), static_cast<size_t>(selected.GetLength()));
  } else {
    m_bodyView.GetLinkText(&address);
  }
  ComposeTextMessage(this, address);
}
