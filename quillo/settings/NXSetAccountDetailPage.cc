/*
 * Edits an account's server details: ports, sign-in options and the separate sending user.
 * Enabling follows a chain: server authentication opens the two SMTP choices, and those open the
 * wait time, the separate user box and the button for the send settings. The click handlers copy
 * ticks into the fields at once because UpdateGroup works from them, while the ports and the wait
 * time are read only in the data exchange. For a carrier account the controls handled here are all
 * disabled.
 */
#include "quillo/settings/NXSetAccountDetailPage.h"

#include "platform/framework/WinApp.h"
#include "platform/windows/Windows.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/MenuFunctions.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/foundation/NXSinglePropertySheet.h"
#include "quillo/settings/FieldFocus.h"
#include "quillo/settings/SettingsMessages.h"

using namespace plat;

namespace {

constexpr UINT kDefaultWait = 2;

}  // namespace

BEGIN_MESSAGE_MAP(NXSetAccountDetailPage, NXScrollPage)
  ON_BN_CLICKED(kServerAuthId, OnServerAuth)
  ON_BN_CLICKED(kPopBeforeSmtpId, OnPopBeforeSmtp)
  ON_BN_CLICKED(kSmtpAuthId, OnSmtpAuth)
  ON_BN_CLICKED(kSeparateUserId, OnSeparateUser)
  ON_BN_CLICKED(kSendSettingsId, OnSendSettings)
  ON_COMMAND(ID_NX_BACK, OnBackCommand)
  ON_EN_SETFOCUS(kPopPortId, OnNumericFieldFocus)
  ON_EN_SETFOCUS(kSmtpPortId, OnNumericFieldFocus)
  ON_EN_SETFOCUS(kWaitId, OnNumericFieldFocus)
END_MESSAGE_MAP()

NXSetAccountDetailPage::NXSetAccountDetailPage() : NXScrollPage(kTemplateId) {}

void NXSetAccountDetailPage::DoDataExchange(CDataExchange* pDX) {
  NXScrollPage::DoDataExchange(pDX);
  DDX_Control(pDX, kPopPortId, m_popPortEdit);
  DDX_Control(pDX, kSmtpPortId, m_smtpPortEdit);
  DDX_Control(pDX, kApopId, m_apopCheck);
  DDX_Control(pDX, kSslId, m_sslCheck);
  DDX_Control(pDX, kPopBeforeSmtpId, m_popBeforeSmtpCheck);
  DDX_Control(pDX, kWaitId, m_waitEdit);
  DDX_Control(pDX, kSmtpAuthId, m_smtpAuthCheck);
  DDX_Control(pDX, kSeparateUserId, m_separateUserCheck);
  DDX_Control(pDX, kSendSettingsId, m_sendSettingsButton);
  DDX_Control(pDX, kServerAuthId, m_serverAuthCheck);
  // Unlike the wait time below, the ports are read and range-checked even when their edits are
  // disabled.
  DDX_Text(pDX, kPopPortId, m_popPort);
  DDV_MinMaxUInt(pDX, m_popPort, 0, 65535);
  DDX_Text(pDX, kSmtpPortId, m_smtpPort);
  DDV_MinMaxUInt(pDX, m_smtpPort, 0, 65535);
  DDX_Check(pDX, kApopId, m_apop);
  DDX_Check(pDX, kSslId, m_ssl);
  DDX_Check(pDX, kPopBeforeSmtpId, m_popBeforeSmtp);
  if (!pDX->m_bSaveAndValidate || m_waitEdit.IsWindowEnabled()) {
    DDX_Text(pDX, kWaitId, m_wait);
    DDV_MinMaxUInt(pDX, m_wait, 0, 60);
  } else if (m_waitEdit.GetWindowTextLength() > 0) {
    // Not in use: kept as typed; the settings' range repair deals with it.
    DDX_Text(pDX, kWaitId, m_wait);
  } else {
    // An empty text holds no number and would fail the exchange, trapping the user on a box that
    // is off; the default lies within 0 to 60.
    m_wait = kDefaultWait;
  }
  DDX_Check(pDX, kSmtpAuthId, m_smtpAuth);
  DDX_Check(pDX, kSeparateUserId, m_separateUser);
  DDX_Check(pDX, kServerAuthId, m_serverAuth);
}

BOOL NXSetAccountDetailPage::OnInitDialog() {
  NXScrollPage::OnInitDialog();
  CreateDialogMenuBar(m_hWnd, AfxGetResourceHandle(), kSettingsMenuBar);
  if (m_carrierAccount) {
    for (CWnd* control : {static_cast<CWnd*>(&m_popPortEdit), static_cast<CWnd*>(&m_smtpPortEdit),
                          static_cast<CWnd*>(&m_apopCheck), static_cast<CWnd*>(&m_sslCheck),
                          static_cast<CWnd*>(&m_popBeforeSmtpCheck), static_cast<CWnd*>(&m_waitEdit),
                          static_cast<CWnd*>(&m_smtpAuthCheck), static_cast<CWnd*>(&m_separateUserCheck),
                          static_cast<CWnd*>(&m_sendSettingsButton), static_cast<CWnd*>(&m_serverAuthCheck)})
      control->EnableWindow(FALSE);
    // Returns before the enabling below, which would switch some of these controls on again
    // according to the stored settings.
    return TRUE;
  }
  m_popBeforeSmtpCheck.EnableWindow(m_serverAuth != 0);
  m_smtpAuthCheck.EnableWindow(m_serverAuth != 0);
  UpdateGroup();
  return TRUE;
}

// Returning FALSE after a failed check keeps the page active, so a port such as 70000 must be
// corrected first.
BOOL NXSetAccountDetailPage::OnKillActive() {
  if (!UpdateData(TRUE)) return FALSE;
  return NXScrollPage::OnKillActive();
}

// Reads two ticks from their boxes but takes m_serverAuth and m_separateUser from the fields, so
// the handlers must update those first. Disabling a box leaves its tick alone: with every box
// ticked, clearing server authentication turns the wait edit, the separate user box and the button
// off, and ticking it again brings all three back.
void NXSetAccountDetailPage::UpdateGroup() {
  m_popBeforeSmtp = m_popBeforeSmtpCheck.GetCheck() == BST_CHECKED;
  m_smtpAuth = m_smtpAuthCheck.GetCheck() == BST_CHECKED;
  m_waitEdit.EnableWindow(m_serverAuth && m_popBeforeSmtp);
  m_separateUserCheck.EnableWindow(m_serverAuth && m_smtpAuth);
  m_sendSettingsButton.EnableWindow(m_serverAuth && m_smtpAuth && m_separateUser);
}

void NXSetAccountDetailPage::OnServerAuth() {
  m_serverAuth = m_serverAuthCheck.GetCheck() == BST_CHECKED;
  m_popBeforeSmtpCheck.EnableWindow(m_serverAuth != 0);
  m_smtpAuthCheck.EnableWindow(m_serverAuth != 0);
  UpdateGroup();
}

void NXSetAccountDetailPage::OnPopBeforeSmtp() {
  m_popBeforeSmtp = m_popBeforeSmtpCheck.GetCheck() == BST_CHECKED;
  UpdateGroup();
}

void NXSetAccountDetailPage::OnSmtpAuth() {
  m_smtpAuth = m_smtpAuthCheck.GetCheck() == BST_CHECKED;
  UpdateGroup();
}

void NXSetAccountDetailPage::OnSeparateUser() {
  m_separateUser = m_separateUserCheck.GetCheck() == BST_CHECKED;
  // Only the button depends on this box, so the rest of the group needs no update.
  m_sendSettingsButton.EnableWindow(m_serverAuth && m_smtpAuth && m_separateUser);
}

void NXSetAccountDetailPage::OnSendSettings() {
  NXSinglePropertySheet sheet(u"送信設定", GetSheet());
  // The send page gets pointers to this page's own fields, so they must stay alive while the modal
  // sheet runs. Without an account name it is given an empty one.
  if (!sheet.AddSendServerPage(m_accountName ? *m_accountName : std::u16string(), &m_smtpUser, &m_smtpPassword,
                               &m_saveSmtpPassword))
    return;
  sheet.DoModal();
}

void NXSetAccountDetailPage::OnBackCommand() {
  // The box is asked first; on yes the whole sheet ends with IDCANCEL, not just this page.
  if (AskYesNo(m_hWnd, kMsgDiscardChanges, false))
    if (CPropertySheet* sheet = GetSheet()) sheet->EndDialog(IDCANCEL);
}

void NXSetAccountDetailPage::OnNumericFieldFocus() { NotifyNumericFieldFocus(); }
