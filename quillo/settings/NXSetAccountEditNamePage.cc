/*
 * Decides whether a typed account name may leave its sheet. OnKillActive takes the text into
 * m_name and runs its checks in turn; the first one to fail warns, puts the focus back in the
 * field and holds the page. The page stores nothing itself: the caller reads m_name after the
 * sheet has ended with OK and does the creating or renaming.
 */
#include "quillo/settings/NXSetAccountEditNamePage.h"

#include <string>
#include <vector>

#include "corvane/store/NXAccountInfoInterface.h"
#include "platform/framework/WinApp.h"
#include "quillo/core/DataLayer.h"
#include "quillo/foundation/MenuFunctions.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/settings/SettingsMessages.h"

using namespace plat;

NXSetAccountEditNamePage::NXSetAccountEditNamePage(int mode) : NXScrollPage(kTemplateId), m_mode(mode) {}

void NXSetAccountEditNamePage::DoDataExchange(CDataExchange* pDX) {
  NXScrollPage::DoDataExchange(pDX);
  DDX_Control(pDX, kNameId, m_nameEdit);
  DDX_Text(pDX, kNameId, m_name);
}

BOOL NXSetAccountEditNamePage::OnInitDialog() {
  NXScrollPage::OnInitDialog();
  if (CPropertySheet* sheet = GetSheet())
    CreateDialogMenuBar(sheet->m_hWnd, AfxGetResourceHandle(),
                        m_mode == kModeRename ? kSettingsMenuBar : kNewNameMenuBar);
  m_nameEdit.SetLimitText(kMaxAccountNameChars);
  return TRUE;
}

BOOL NXSetAccountEditNamePage::Refuse(const std::u16string& text) {
  ShowWarningText(m_hWnd, text);
  GotoDlgCtrl(&m_nameEdit);
  return FALSE;
}

BOOL NXSetAccountEditNamePage::CancelSheet() {
  if (CPropertySheet* sheet = GetSheet()) sheet->EndDialog(IDCANCEL);
  return FALSE;
}

BOOL NXSetAccountEditNamePage::OnKillActive() {
  if (!UpdateData(TRUE)) return FALSE;
  // Tested before the trim: an untouched empty field cancels a rename, while a field of blanks
  // goes on to the blank-name warning.
  if (m_name.IsEmpty()) {
    if (m_mode == kModeRename) return CancelSheet();
    return Refuse(FormatResourceText(LoadResourceText(kMsgRequiredField), u"アカウント名"));
  }
  m_name.Trim();
  m_nameEdit.SetWindowText(m_name);
  if (m_name.IsEmpty()) return Refuse(LoadResourceText(kMsgBlankName));
  // The edit control's limit covers typing only, not text set by the program. A 12-character name
  // is cut to 10 and still refused, so the user sees the short form before accepting it.
  if (m_name.GetLength() > kMaxAccountNameChars) {
    m_name = m_name.Left(kMaxAccountNameChars);
    m_nameEdit.SetWindowText(m_name);
    return Refuse(FormatResourceText(LoadResourceText(kMsgNameTooLong), std::u16string(u"10")));
  }
  if (!NXAccountInfoInterface::CheckValidChar(m_name.str())) return Refuse(LoadResourceText(kMsgInvalidNameChar));
  std::vector<std::u16string> names;
  LoadAccountNames(&names);
  // No entry is skipped for a rename, so a name changed only in letter case counts as a duplicate.
  for (const std::u16string& existing : names)
    if (m_name.CompareNoCase(existing.c_str()) == 0) return Refuse(LoadResourceText(kMsgDuplicateAccount));
  // Answering No abandons the rename instead of returning to the field.
  if (m_mode == kModeRename && !AskYesNo(m_hWnd, kMsgConfirmRename, false)) return CancelSheet();
  return NXScrollPage::OnKillActive();
}

void NXSetAccountEditNamePage::OnCancel() {
  if (CPropertySheet* sheet = GetSheet()) sheet->EndDialog(IDCANCEL);
}
