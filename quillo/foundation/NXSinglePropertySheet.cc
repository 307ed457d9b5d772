#include "quillo/foundation/NXSinglePropertySheet.h"

#include <algorithm>

using namespace plat;

// One caller-titled sheet is open at a time.
NXSinglePropertySheet::TitleHook NXSinglePropertySheet::s_callerTitle;

NXSinglePropertySheet::NXSinglePropertySheet(const char16_t* caption, CWnd* parent, UINT firstPage)
    : CPropertySheet(caption, parent, firstPage) {}

NXSinglePropertySheet::~NXSinglePropertySheet() { delete m_ownedPage; }

int NXSinglePropertySheet::AnswerTitle(const TitleHook& hook, HWND hwnd, UINT message, LPARAM lParam) {
  if (message == PSCB_GETTITLE && !hook.title.empty() && lParam) {
    auto* buffer = reinterpret_cast<char16_t*>(lParam);
    const size_t n = std::min(hook.title.size(), static_cast<size_t>(kSheetTitleCapacity - 1));
    std::copy_n(hook.title.begin(), n, buffer);
    buffer[n] = u'\0';
  }
  return hook.replaced ? hook.replaced(hwnd, message, lParam) : 0;
}

void NXSinglePropertySheet::AddPageWithTitle(const CString& title, CPropertyPage* page) {
  InstallTitleHook<s_callerTitle>(title.str());
  if (page) AddPage(page);
}
