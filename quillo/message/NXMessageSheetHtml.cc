// The message sheet's side of the HTML view page.
#include "quillo/message/NXMessageSheet.h"

#include "platform/htmledit/HtmlEditMessages.h"
#include "quillo/core/DataLayer.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/message/NXMessagePage.h"
#include "quillo/message/NXToolPage.h"

using namespace plat;

namespace {
constexpr int kHtmlBodyControl = 1070;
}  // namespace

void NXMessageSheet::ResetHtmlDocument() {
  // The control keeps the shown message's files open until told.
  if (m_mode != kModeHtmlView) return;
  auto* tool = dynamic_cast<NXMessageToolPage*>(m_third);
  NXMessagePage* page = tool ? tool->HostedPage() : nullptr;
  HWND body = page && page->GetSafeHwnd() ? ::plat::GetDlgItem(page->GetSafeHwnd(), kHtmlBodyControl) : nullptr;
  if (body) ::plat::SendMessageW(body, HCM_RESETDOCUMENT, 0, 0);
}

void NXMessageSheet::MarkReadWhenPartsWritten(uint32_t folderId) {
  m_readPending = true;
  m_readFolder = folderId;
}

bool NXMessageSheet::MarkPendingRead() {
  if (!m_readPending) return true;
  m_readPending = false;
  return SetMessageUnread(m_data.messageId, false, m_readFolder);
}
