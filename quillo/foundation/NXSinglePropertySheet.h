// The program's settings sheets: modal full-screen property sheets with a
// caption and, on their title line, a text their launcher set.
//
// NXTitledPropertySheet keeps the title line and the sheet callback its
// title hook replaced in the sheet itself, not per kind of sheet: sheets
// nest (a rule list opens a rule page, which opens a folder choice), and an
// inner sheet must neither retitle the outer one nor leave it chaining to a
// callback of a sheet that is gone.
//
// NXSinglePropertySheet shows one page. A page a launcher made is deleted
// with the sheet; a page added with AddPageWithTitle stays its caller's.
// The launchers that make settings pages live with those pages
// (quillo/settings). UI thread only.
#pragma once
#include <string>
#include <vector>

#include "platform/framework/PropertySheets.h"

class NXSetAccountMenuPage;
struct NXClassifyRule;

class NXTitledPropertySheet : public plat::CPropertySheet {
 public:
  using plat::CPropertySheet::CPropertySheet;

  plat::INT_PTR DoModal() override;
  // The text the title hook answers (empty: none installed).
  const std::u16string& titleLine() const { return m_titleLine; }

 protected:
  // Puts the title hook in the sheet's callback; a second call only changes
  // the text.
  void InstallTitleHook(std::u16string title);

 private:
  static int TitleHook(plat::HWND hwnd, plat::UINT message, plat::LPARAM lParam);
  std::u16string m_titleLine;
  plat::PFNPROPSHEETCALLBACK m_replacedCallback = nullptr;
};

class NXSinglePropertySheet : public NXTitledPropertySheet {
 public:
  NXSinglePropertySheet(const char16_t* caption, plat::CWnd* parent = nullptr, plat::UINT firstPage = 0);
  ~NXSinglePropertySheet() override;

  // The title line shows `title`; the caller's page (when given) is added.
  void AddPageWithTitle(const plat::CString& title, plat::CPropertyPage* page);

  // ---- Launchers of the settings pages (quillo/settings) ----
  // The account list, titled "アカウント設定". Without memory: error 20486
  // and no page.
  void AddAccountMenuPage();
  // The separate SMTP user of an account, titled "送信サーバー設定：<name>";
  // the page writes the three values back only when it is left with OK.
  // False (nothing shown) when the page could not be made.
  bool AddSendServerPage(const std::u16string& accountName, std::u16string* smtpUser, std::u16string* smtpPassword,
                         int* savePassword);
  // The two signatures of an account, titled "署名：<name>"; `texts` and
  // `choice` change only when the sheet ends with OK. Without memory: error
  // 20487, false and no page.
  bool AddSignaturePage(const std::u16string& accountName, std::vector<std::u16string>* texts, int* choice);
  // One classification rule, titled "振り分け設定：<current account>".
  // `headerValues` (To, From, Cc, subject, X-ML-name) or null; `otherNames`
  // the names the rule may not take. The rule changes only on OK. Without
  // memory: error 20488, false and no page.
  bool AddClassifyRulePage(NXClassifyRule* rule, const std::vector<std::u16string>* headerValues,
                           const std::vector<std::u16string>* otherNames);
  // The account-name page's title: "アカウント名変更" for mode 1 (rename),
  // else "アカウント設定"; the caller adds the page.
  void SetNameSheetTitle(int mode);

  plat::CPropertyPage* ownedPage() const { return m_ownedPage; }

 protected:
  // The launcher's page becomes the sheet's own (a page it owned before is
  // removed and deleted).
  void ReplaceOwnedPage(plat::CPropertyPage* page);

  plat::CPropertyPage* m_ownedPage = nullptr;  // made by a launcher, deleted with the sheet
};
