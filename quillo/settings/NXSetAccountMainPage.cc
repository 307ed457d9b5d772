/*
 * Shows an account's main settings and takes them back once they pass the checks. The public
 * members must be filled before the page starts, because OnInitDialog displays them and uses
 * m_carrierAccount to lock fields. OnKillActive reads the controls into the same members, so after
 * a refusal they already hold the rejected text. Signatures go a separate way, through a nested
 * sheet that works on this page's members.
 */
#include "quillo/settings/NXSetAccountMainPage.h"

#include "platform/framework/WinApp.h"
#include "platform/windows/Ime.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/FieldFunctions.h"
#include "quillo/foundation/MenuFunctions.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/foundation/NXSinglePropertySheet.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/settings/FieldFocus.h"
#include "quillo/settings/SettingsMessages.h"

using namespace plat;

BEGIN_MESSAGE_MAP(NXSetAccountMainPage, NXScrollPage)
  ON_COMMAND(ID_NX_BACK, OnBackCommand)
  ON_BN_CLICKED(kSignatureButtonId, OnSignatureButton)
  ON_EN_SETFOCUS(kAddressId, OnTextFieldFocus)
  ON_EN_SETFOCUS(kPopServerId, OnTextFieldFocus)
  ON_EN_SETFOCUS(kSmtpServerId, OnTextFieldFocus)
  ON_EN_SETFOCUS(kUserId, OnTextFieldFocus)
  ON_EN_SETFOCUS(kPasswordId, OnTextFieldFocus)
END_MESSAGE_MAP()

NXSetAccountMainPage::NXSetAccountMainPage() : NXScrollPage(kTemplateId) {}

void NXSetAccountMainPage::DoDataExchange(CDataExchange* pDX) {
  NXScrollPage::DoDataExchange(pDX);
  DDX_Control(pDX, kSenderNameId, m_senderNameEdit);
  DDX_Control(pDX, kAddressId, m_addressEdit);
  DDX_Control(pDX, kSignatureCheckId, m_signatureCheck);
  DDX_Control(pDX, kSignatureButtonId, m_signatureButton);
  DDX_Control(pDX, kPopServerId, m_popServerEdit);
  DDX_Control(pDX, kSmtpServerId, m_smtpServerEdit);
  DDX_Control(pDX, kUserId, m_userEdit);
  DDX_Control(pDX, kPasswordId, m_passwordEdit);
  DDX_Control(pDX, kSavePasswordId, m_savePasswordCheck);
  DDX_Text(pDX, kSenderNameId, m_senderName);
  // Each length check directly follows the exchange of its own field, since the framework returns
  // the focus to the edit exchanged last. A failed check makes UpdateData return FALSE.
  DDV_MaxChars(pDX, m_senderName, 128);
  DDX_Text(pDX, kAddressId, m_address);
  DDV_MaxChars(pDX, m_address, 128);
  DDX_Check(pDX, kSignatureCheckId, m_useSignature);
  DDX_Text(pDX, kPopServerId, m_popServer);
  DDV_MaxChars(pDX, m_popServer, 256);
  DDX_Text(pDX, kSmtpServerId, m_smtpServer);
  DDV_MaxChars(pDX, m_smtpServer, 256);
  DDX_Text(pDX, kUserId, m_user);
  DDV_MaxChars(pDX, m_user, 256);
  DDX_Text(pDX, kPasswordId, m_password);
  DDV_MaxChars(pDX, m_password, 256);
  DDX_Check(pDX, kSavePasswordId, m_savePassword);
}

BOOL NXSetAccountMainPage::OnInitDialog() {
  // The base call comes first because it attaches the control members; the code below needs their
  // window handles.
  NXScrollPage::OnInitDialog();
  CreateDialogMenuBar(m_hWnd, AfxGetResourceHandle(), kSettingsMenuBar);
  // This one list serves both the carrier lock and the removal of the input method, so a field
  // added here gets both. The sender name is left out and can still be typed in Japanese.
  CWnd* serverFields[] = {&m_addressEdit, &m_popServerEdit, &m_smtpServerEdit, &m_userEdit, &m_passwordEdit};
  if (m_carrierAccount) {
    // The carrier fixes these; the sender name and signature stay the user's.
    for (CWnd* field : serverFields) field->EnableWindow(FALSE);
    m_savePasswordCheck.EnableWindow(FALSE);
  }
  // Servers, user and password take plain characters only.
  for (CWnd* field : serverFields) ImmAssociateContext(field->m_hWnd, nullptr);
  SetPasswordMask(m_passwordEdit.m_hWnd);
  uint32_t enabled = 0, minutes = 0;
  // If the setting cannot be read, m_periodicOnDevice keeps the value it had.
  if (GetPeriodicRetrievalSetting(&enabled, &minutes)) m_periodicOnDevice = enabled ? 1 : 0;
  return TRUE;
}

BOOL NXSetAccountMainPage::OnKillActive() {
  if (!UpdateData(TRUE)) return FALSE;
  auto refuse = [&](uint32_t messageId, const char16_t* label, CWnd& field) {
    ShowWarningText(m_hWnd, FormatResourceText(LoadResourceText(messageId), label));
    GotoDlgCtrl(&field);
    return FALSE;
  };
  struct Field {
    const CString& text;
    const char16_t* label;
    CWnd& edit;
  };
  // The order decides which gap is reported first: with both address and user name empty, the
  // warning names the address. The password is not listed, so this check lets it be empty.
  const Field required[] = {
      {m_address, u"メールアドレス", m_addressEdit},
      {m_popServer, u"サーバー 受信(POP3)", m_popServerEdit},
      {m_smtpServer, u"サーバー 送信(SMTP)", m_smtpServerEdit},
      {m_user, u"ユーザー名", m_userEdit},
  };
  for (const Field& f : required)
    if (f.text.IsEmpty()) return refuse(kMsgRequiredField, f.label, f.edit);
  // Adds the password to the four fields above. The sender name is in neither list, so it is free
  // to hold other characters.
  const Field plain[] = {
      required[0], required[1], required[2], required[3], {m_password, u"パスワード", m_passwordEdit},
  };
  for (const Field& f : plain)
    if (!IsPrintableAscii(f.text.str())) return refuse(kMsgInvalidCharacters, f.label, f.edit);
  return NXScrollPage::OnKillActive();
}

// Asks whether or not anything was edited, as no comparison with the starting values is made. No
// leaves the sheet open.
void NXSetAccountMainPage::OnBackCommand() {
  if (AskYesNo(m_hWnd, kMsgDiscardChanges, false))
    if (CPropertySheet* sheet = GetSheet()) sheet->EndDialog(IDCANCEL);
}

void NXSetAccountMainPage::OnTextFieldFocus() { NotifyTextFieldFocus(); }

// The signature page edits this page's copies; the account sheet's OK
// stores them with the rest.
void NXSetAccountMainPage::OnSignatureButton() {
  NXSinglePropertySheet sheet(u"署名設定", GetSheet());
  // The signature page gets pointers to members, which stay valid because DoModal returns before
  // this page can go away.
  if (!sheet.AddSignaturePage(m_accountName ? *m_accountName : std::u16string(), &m_signatures, &m_signatureIndex))
    return;
  sheet.DoModal();
}
