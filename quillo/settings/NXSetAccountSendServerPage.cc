/*
 * Edits the separate SMTP login on copies of the caller's values. The constructor reads through
 * its three pointers and keeps them, so none may be null and all must outlive the page.
 * OnKillActive writes back through them once the checks have passed, while OnCancel ends the sheet
 * without writing.
 */
#include "quillo/settings/NXSetAccountSendServerPage.h"

#include "platform/framework/WinApp.h"
#include "platform/windows/Ime.h"
#include "quillo/foundation/FieldFunctions.h"
#include "quillo/foundation/MenuFunctions.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/settings/FieldFocus.h"
#include "quillo/settings/SettingsMessages.h"

using namespace plat;

BEGIN_MESSAGE_MAP(NXSetAccountSendServerPage, NXScrollPage)
  ON_EN_SETFOCUS(kUserId, OnTextFieldFocus)
  ON_EN_SETFOCUS(kPasswordId, OnTextFieldFocus)
END_MESSAGE_MAP()

NXSetAccountSendServerPage::NXSetAccountSendServerPage(std::u16string* user, std::u16string* password,
                                                       int* savePassword)
    : NXScrollPage(kTemplateId),
      m_user(*user),
      m_password(*password),
      m_savePassword(*savePassword),
      m_callerUser(user),
      m_callerPassword(password),
      m_callerSave(savePassword) {}

void NXSetAccountSendServerPage::DoDataExchange(CDataExchange* pDX) {
  NXScrollPage::DoDataExchange(pDX);
  DDX_Control(pDX, kUserId, m_userEdit);
  DDX_Control(pDX, kPasswordId, m_passwordEdit);
  DDX_Control(pDX, kSavePasswordId, m_savePasswordCheck);
  DDX_Text(pDX, kUserId, m_user);
  DDV_MaxChars(pDX, m_user, 256);
  DDX_Text(pDX, kPasswordId, m_password);
  DDV_MaxChars(pDX, m_password, 256);
  DDX_Check(pDX, kSavePasswordId, m_savePassword);
}

BOOL NXSetAccountSendServerPage::OnInitDialog() {
  NXScrollPage::OnInitDialog();
  CreateDialogMenuBar(m_hWnd, AfxGetResourceHandle(), kSendServerMenuBar);
  // Both fields must pass the ASCII check on leaving, so the input method is taken away from them.
  // This needs the window handles attached by the base call above.
  ImmAssociateContext(m_userEdit.m_hWnd, nullptr);
  ImmAssociateContext(m_passwordEdit.m_hWnd, nullptr);
  SetPasswordMask(m_passwordEdit.m_hWnd);
  return TRUE;
}

BOOL NXSetAccountSendServerPage::OnKillActive() {
  if (!UpdateData(TRUE)) return FALSE;
  auto refuse = [&](const char16_t* label, CWnd& field) {
    ShowWarningText(m_hWnd, FormatResourceText(LoadResourceText(kMsgInvalidCharacters), label));
    GotoDlgCtrl(&field);
    return FALSE;
  };
  // No field is required here, unlike on the main page. Both character checks come before the
  // first write, so a refused password does not leave the caller with a new user name and the old
  // password.
  if (!IsPrintableAscii(m_user.str())) return refuse(u"ユーザー名", m_userEdit);
  if (!IsPrintableAscii(m_password.str())) return refuse(u"パスワード", m_passwordEdit);
  *m_callerUser = m_user.str();
  *m_callerPassword = m_password.str();
  *m_callerSave = m_savePassword;
  return NXScrollPage::OnKillActive();
}

void NXSetAccountSendServerPage::OnCancel() {
  if (CPropertySheet* sheet = GetSheet()) sheet->EndDialog(IDCANCEL);
}

void NXSetAccountSendServerPage::OnTextFieldFocus() { NotifyTextFieldFocus(); }
