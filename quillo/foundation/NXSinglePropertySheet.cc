#include "quillo/foundation/NXSinglePropertySheet.h"

#include <algorithm>

using namespace plat;

namespace {

// The sheet whose window is being made: its callback runs before the window
// is attached to the object. Nested runs restore the outer one.
thread_local NXTitledPropertySheet* t_titledSheet = nullptr;

}  // namespace

INT_PTR NXTitledPropertySheet::DoModal() {
  NXTitledPropertySheet* outer = t_titledSheet;
  t_titledSheet = this;
  INT_PTR result = CPropertySheet::DoModal();
  t_titledSheet = outer;
  return result;
}

void NXTitledPropertySheet::InstallTitleHook(std::u16string title) {
  m_titleLine = std::move(title);
  if (m_psh.pfnCallback == &TitleHook) return;
  m_replacedCallback = m_psh.pfnCallback;
  m_psh.pfnCallback = &TitleHook;
}

int NXTitledPropertySheet::TitleHook(HWND hwnd, UINT message, LPARAM lParam) {
  auto* sheet = dynamic_cast<NXTitledPropertySheet*>(CWnd::FromHandlePermanent(hwnd));
  if (!sheet) sheet = t_titledSheet;
  if (!sheet) return 0;
  if (message == PSCB_GETTITLE && !sheet->m_titleLine.empty() && lParam) {
    auto* buffer = reinterpret_cast<char16_t*>(lParam);
    const size_t n = std::min(sheet->m_titleLine.size(), static_cast<size_t>(kSheetTitleCapacity - 1));
    std::copy_n(sheet->m_titleLine.begin(), n, buffer);
    buffer[n] = u'\0';
  }
  return sheet->m_replacedCallback ? sheet->m_replacedCallback(hwnd, message, lParam) : 0;
}

NXSinglePropertySheet::NXSinglePropertySheet(const char16_t* caption, CWnd* parent, UINT firstPage)
    : NXTitledPropertySheet(caption, parent, firstPage) {}

NXSinglePropertySheet::~NXSinglePropertySheet() {
  // Out of the sheet's list first: the base class lets go of its pages
  // after this.
  if (m_ownedPage) RemovePage(m_ownedPage);
  delete m_ownedPage;
}

void NXSinglePropertySheet::ReplaceOwnedPage(CPropertyPage* page) {
  if (m_ownedPage) {
    RemovePage(m_ownedPage);
    delete m_ownedPage;
  }
  m_ownedPage = page;
  AddPage(page);
}

void NXSinglePropertySheet::AddPageWithTitle(const CString& title, CPropertyPage* page) {
  InstallTitleHook(title.str());
  if (page) AddPage(page);
}

void NXSinglePropertySheet::SetNameSheetTitle(int mode) {
  InstallTitleHook(mode == 1 ? u"アカウント名変更" : u"アカウント設定");
}
