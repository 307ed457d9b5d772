// The page that names a new account (mode 0) or renames one (mode 1): at
// most ten characters, usable as a folder name, unlike every existing
// account's name in any letter case. UI thread only.
#pragma once
#include "quillo/foundation/NXComEdit.h"
#include "quillo/foundation/NXScrollPage.h"

class NXSetAccountEditNamePage : public NXScrollPage {
 public:
  static constexpr plat::UINT kTemplateId = 114;
  static constexpr int kNameId = 1052;
  static constexpr int kModeNew = 0;
  static constexpr int kModeRename = 1;

  explicit NXSetAccountEditNamePage(int mode = kModeNew);

  int m_mode;
  NXComEdit m_nameEdit;
  plat::CString m_name;  // read by the caller after OK

  plat::BOOL OnInitDialog() override;
  plat::BOOL OnKillActive() override;
  void OnCancel() override;

 protected:
  void DoDataExchange(plat::CDataExchange* pDX) override;

 private:
  plat::BOOL Refuse(const std::u16string& text);
  // Ends the sheet as cancelled; the page then keeps it from ending with OK.
  plat::BOOL CancelSheet();
};
