// The one-page sheet's launchers for the account settings pages.
#include <new>

#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/foundation/NXSinglePropertySheet.h"
#include "quillo/settings/NXSetAccountMenuPage.h"
#include "quillo/settings/NXSetAccountSendServerPage.h"
#include "quillo/settings/SettingsMessages.h"

// Each launcher installs the sheet's title, creates its page and hands it over through
// ReplaceOwnedPage; they differ in how a failed allocation is reported.
void NXSinglePropertySheet::AddAccountMenuPage() {
  InstallTitleHook(u"アカウント設定");
  auto* page = new (std::nothrow) NXSetAccountMenuPage;
  if (!page) {
    // A sheet without a parent window passes a null handle here instead of dereferencing the
    // missing parent.
    ShowLibraryError(kErrorNoAccountListPage, m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : nullptr);
    return;
  }
  ReplaceOwnedPage(page);
}

bool NXSinglePropertySheet::AddSendServerPage(const std::u16string& accountName, std::u16string* smtpUser,
                                              std::u16string* smtpPassword, int* savePassword) {
  InstallTitleHook(u"送信サーバー設定：" + accountName);
  auto* page = new (std::nothrow) NXSetAccountSendServerPage(smtpUser, smtpPassword, savePassword);
  // Nothing is displayed here; false tells the caller that no page was added.
  if (!page) return false;
  ReplaceOwnedPage(page);
  return true;
}
