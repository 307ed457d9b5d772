// The base message page's side of the HTML body: inline pictures by
// Content-ID, the control's fatal error, and saving as an HTML template.
#include "quillo/message/NXBaseMessagePage.h"

using namespace plat;

void NXBaseMessagePage::OnResolveImageSource(NMHDR* /*nm*/, LRESULT* result) { *result = 0; }

void NXBaseMessagePage::OnGiveContentId(NMHDR* /*nm*/, LRESULT* result) { *result = 0; }

LRESULT NXBaseMessagePage::OnHtmlError(WPARAM, LPARAM) { return 0; }

void NXBaseMessagePage::TrimInlineFiles(size_t /*maximum*/, std::vector<std::u16string>* /*removed*/) {}

BOOL NXBaseMessagePage::SaveAsTemplate() { return FALSE; }
