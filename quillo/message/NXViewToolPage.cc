/*
 * Picks the text or HTML page by one flag, creates its window when the tab is initialised, passes
 * activation and leaving on to it, and refits it on resize.
 */
#include "quillo/message/NXViewToolPage.h"

#include "quillo/message/MessagePages.h"
#include "quillo/message/NXMessagePage.h"

using namespace plat;

namespace {
constexpr int kPageTop = 54;  // below the title area
}  // namespace

BEGIN_MESSAGE_MAP(NXViewToolPage, NXMessageToolPage)
  ON_WM_SIZE()
END_MESSAGE_MAP()

NXViewToolPage::NXViewToolPage(NXComposeData* data, bool html) {
  m_html = html;
  const NXMessagePageMakers& makers = MessagePageMakers();
  auto make = html ? makers.htmlView : makers.textView;
  // Without a registered maker m_page stays empty, so the handlers below test it before each call.
  if (make) m_page.reset(make(data));
}

NXViewToolPage::~NXViewToolPage() { m_page.reset(); }

BOOL NXViewToolPage::OnInitDialog() {
  NXMessageToolPage::OnInitDialog();
  // The template has to match the page kind made in the constructor, hence the kept m_html.
  if (m_page) m_created = m_page->Create(m_html ? kHtmlPageTemplate : kTextPageTemplate, this) != FALSE;
  return TRUE;
}

BOOL NXViewToolPage::OnSetActive() {
  if (m_page) m_page->OnActivatePage();
  return NXMessageToolPage::OnSetActive();
}

BOOL NXViewToolPage::OnKillActive() {
  // A view page is always left.
  if (m_page) m_page->OnDeactivatePage();
  return NXMessageToolPage::OnKillActive();
}

void NXViewToolPage::OnSize(UINT /*type*/, int /*cx*/, int /*cy*/) {
  if (!HasClientSizeChanged()) return;
  Default();
  PlaceHostedPage(kPageTop, true);
  StoreClientSize();
}
