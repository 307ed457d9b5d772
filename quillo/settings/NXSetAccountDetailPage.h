// The second page of an account's sheet: the two ports, APOP, SSL and the
// SMTP authentication group (POP before SMTP with its wait, SMTP AUTH and a
// separate SMTP user, entered on the send-server page). UI thread only.
#pragma once
#include <string>

#include "platform/framework/ButtonCtrls.h"
#include "quillo/foundation/NXComButton.h"
#include "quillo/foundation/NXComEdit.h"
#include "quillo/foundation/NXScrollPage.h"

class NXSetAccountDetailPage : public NXScrollPage {
 public:
  static constexpr plat::UINT kTemplateId = 113;
  static constexpr int kPopPortId = 1056;
  static constexpr int kSmtpPortId = 1066;
  static constexpr int kApopId = 1030;
  static constexpr int kSslId = 1043;
  static constexpr int kPopBeforeSmtpId = 1035;
  static constexpr int kWaitId = 1054;
  static constexpr int kSmtpAuthId = 1040;
  static constexpr int kSeparateUserId = 1042;
  static constexpr int kSendSettingsId = 1021;
  static constexpr int kServerAuthId = 1107;

  NXSetAccountDetailPage();

  NXComEdit m_popPortEdit;
  NXComEdit m_smtpPortEdit;
  plat::CButton m_apopCheck;
  plat::CButton m_sslCheck;
  plat::CButton m_popBeforeSmtpCheck;
  NXComEdit m_waitEdit;
  plat::CButton m_smtpAuthCheck;
  plat::CButton m_separateUserCheck;
  NXComButton m_sendSettingsButton;
  plat::CButton m_serverAuthCheck;

  plat::UINT m_popPort = 0;   // 0 to 65535
  plat::UINT m_smtpPort = 0;  // 0 to 65535
  int m_apop = 0;
  int m_ssl = 0;
  int m_popBeforeSmtp = 0;
  plat::UINT m_wait = 0;      // seconds, 0 to 60
  int m_smtpAuth = 0;
  int m_separateUser = 0;
  int m_carrierAccount = 0;
  std::u16string m_smtpUser;
  std::u16string m_smtpPassword;
  int m_saveSmtpPassword = 0;
  const std::u16string* m_accountName = nullptr;  // the settings record's, not owned
  int m_serverAuth = 0;

  plat::BOOL OnInitDialog() override;
  plat::BOOL OnKillActive() override;

 protected:
  void DoDataExchange(plat::CDataExchange* pDX) override;
  void OnServerAuth();
  void OnPopBeforeSmtp();
  void OnSmtpAuth();
  void OnSeparateUser();
  void OnSendSettings();
  void OnBackCommand();
  void OnNumericFieldFocus();
  DECLARE_MESSAGE_MAP()

 private:
  void UpdateGroup();
};
