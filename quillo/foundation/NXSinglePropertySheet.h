// The one-page sheet the settings windows and a few others run modally: a
// full-screen property sheet with a caption and, on its title line, the
// text its launcher set. A launcher keeps its title in its own hook, which
// answers the sheet's title request and passes every request on to the
// callback it replaced. A page the sheet made itself is deleted with the
// sheet; a page added with AddPageWithTitle stays its caller's. UI thread.
#pragma once
#include <string>

#include "platform/framework/PropertySheets.h"

class NXSinglePropertySheet : public plat::CPropertySheet {
 public:
  NXSinglePropertySheet(const char16_t* caption, plat::CWnd* parent = nullptr, plat::UINT firstPage = 0);
  ~NXSinglePropertySheet() override;

  // The title line shows `title`; the caller's page (when given) is added.
  void AddPageWithTitle(const plat::CString& title, plat::CPropertyPage* page);

 protected:
  // One launcher's title and the sheet callback its hook replaced.
  struct TitleHook {
    std::u16string title;
    plat::PFNPROPSHEETCALLBACK replaced = nullptr;
  };
  template <TitleHook& hook>
  static int HookCallback(plat::HWND hwnd, plat::UINT message, plat::LPARAM lParam);
  template <TitleHook& hook>
  void InstallTitleHook(std::u16string title) {
    hook.title = std::move(title);
    hook.replaced = m_psh.pfnCallback;
    m_psh.pfnCallback = &HookCallback<hook>;
  }
  static int AnswerTitle(const TitleHook& hook, plat::HWND hwnd, plat::UINT message, plat::LPARAM lParam);

  plat::CPropertyPage* m_ownedPage = nullptr;  // made by a launcher, deleted with the sheet

 private:
  static TitleHook s_callerTitle;  // AddPageWithTitle's
};

template <NXSinglePropertySheet::TitleHook& hook>
int NXSinglePropertySheet::HookCallback(plat::HWND hwnd, plat::UINT message, plat::LPARAM lParam) {
  return AnswerTitle(hook, hwnd, message, lParam);
}
