#include "quillo/message/NXComposeToolPage.h"

#include "quillo/message/MessagePages.h"
#include "quillo/message/NXMessagePage.h"

using namespace plat;

namespace {
constexpr int kPageTop = 52;
}  // namespace

BEGIN_MESSAGE_MAP(NXComposeToolPage, NXMessageToolPage)
  ON_WM_SIZE()
END_MESSAGE_MAP()

NXComposeToolPage::NXComposeToolPage(NXComposeData* data, bool html) {
  m_html = html;
  const NXMessagePageMakers& makers = MessagePageMakers();
  auto make = html ? makers.htmlCompose : makers.textCompose;
  if (make) m_page.reset(make(data));
}

NXComposeToolPage::~NXComposeToolPage() { m_page.reset(); }

BOOL NXComposeToolPage::OnInitDialog() {
  NXMessageToolPage::OnInitDialog();
  if (m_page) m_created = m_page->Create(m_html ? kHtmlPageTemplate : kTextPageTemplate, this) != FALSE;
  return TRUE;
}

BOOL NXComposeToolPage::OnSetActive() {
  if (m_page) m_page->OnActivatePage();
  return NXMessageToolPage::OnSetActive();
}

BOOL NXComposeToolPage::OnKillActive() {
  if (m_checkOnLeave && m_page) {
    const bool first = !m_leftOnce;
    m_leftOnce = true;
    if (!m_page->OnDeactivatePage() && !first) return FALSE;
  }
  return NXMessageToolPage::OnKillActive();
}

void NXComposeToolPage::SelectMenuBar(BOOL textOnly) {
  if (m_html || !m_page) return;
  if (auto select = MessagePageMakers().selectTextMenuBar) select(m_page.get(), textOnly);
}

void NXComposeToolPage::OnSize(UINT /*type*/, int /*cx*/, int /*cy*/) {
  if (!m_page || !HasClientSizeChanged()) return;
  Default();
  // The HTML layout of buttons and bar comes with the HTML compose page.
  PlaceHostedPage(kPageTop, !m_html);
  StoreClientSize();
}
