// The separate SMTP user of an account: user name, password and whether the
// password is saved, written back to the caller's values only when the page
// is left with OK. UI thread only.
#pragma once
#include <string>

#include "platform/framework/ButtonCtrls.h"
#include "platform/framework/EditCtrls.h"
#include "quillo/foundation/NXComEdit.h"
#include "quillo/foundation/NXScrollPage.h"

class NXSetAccountSendServerPage : public NXScrollPage {
 public:
  static constexpr plat::UINT kTemplateId = 117;
  static constexpr int kUserId = 1068;
  static constexpr int kPasswordId = 1065;
  static constexpr int kSavePasswordId = 1041;

  // The three values are the caller's; the page works on copies.
  NXSetAccountSendServerPage(std::u16string* user, std::u16string* password, int* savePassword);

  NXComEdit m_userEdit;
  plat::CEdit m_passwordEdit;
  plat::CButton m_savePasswordCheck;

  plat::CString m_user;      // at most 256
  plat::CString m_password;  // at most 256
  int m_savePassword = 0;

  plat::BOOL OnInitDialog() override;
  plat::BOOL OnKillActive() override;
  void OnCancel() override;

 protected:
  void DoDataExchange(plat::CDataExchange* pDX) override;
  void OnTextFieldFocus();
  DECLARE_MESSAGE_MAP()

 private:
  std::u16string* m_callerUser;
  std::u16string* m_callerPassword;
  int* m_callerSave;
};
