// The first page of an account's sheet: sender, servers, user name and
// password, the saved-password and signature switches. It refuses to be
// left with a required field empty or a character the servers cannot take.
// UI thread only.
#pragma once
#include <string>
#include <vector>

#include "platform/framework/ButtonCtrls.h"
#include "platform/framework/EditCtrls.h"
#include "quillo/foundation/NXComButton.h"
#include "quillo/foundation/NXComEdit.h"
#include "quillo/foundation/NXScrollPage.h"

class NXSetAccountMainPage : public NXScrollPage {
 public:
  static constexpr plat::UINT kTemplateId = 115;
  static constexpr int kSenderNameId = 1062;
  static constexpr int kAddressId = 1061;
  static constexpr int kSignatureCheckId = 1044;
  static constexpr int kSignatureButtonId = 1019;
  static constexpr int kPopServerId = 1057;
  static constexpr int kSmtpServerId = 1067;
  static constexpr int kUserId = 1058;
  static constexpr int kPasswordId = 1055;
  static constexpr int kSavePasswordId = 1036;

  NXSetAccountMainPage();

  NXComEdit m_senderNameEdit;
  NXComEdit m_addressEdit;
  plat::CButton m_signatureCheck;
  NXComButton m_signatureButton;
  NXComEdit m_popServerEdit;
  NXComEdit m_smtpServerEdit;
  NXComEdit m_userEdit;
  plat::CEdit m_passwordEdit;
  plat::CButton m_savePasswordCheck;

  plat::CString m_senderName;    // at most 128
  plat::CString m_address;       // at most 128
  int m_useSignature = 0;
  plat::CString m_popServer;     // at most 256
  plat::CString m_smtpServer;    // at most 256
  plat::CString m_user;          // at most 256
  plat::CString m_password;      // at most 256
  int m_savePassword = 0;
  int m_carrierAccount = 0;
  std::vector<std::u16string> m_signatures;  // kept for the signature page
  int m_signatureIndex = 0;                  // 0 the first text
  const std::u16string* m_accountName = nullptr;  // the settings record's, not owned
  int m_periodicOnDevice = 0;                // read when the page starts
  int m_periodicReceiving = 0;

  plat::BOOL OnInitDialog() override;
  plat::BOOL OnKillActive() override;

 protected:
  void DoDataExchange(plat::CDataExchange* pDX) override;
  void OnBackCommand();
  void OnSignatureButton();
  void OnTextFieldFocus();
  DECLARE_MESSAGE_MAP()
};
