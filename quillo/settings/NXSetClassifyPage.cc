/*
 * Runs the form for one classification rule, either a given one or a new one prefilled from the
 * headers of a mail. OnInitDialog fills the controls, OnKillActive pulls them into the members and
 * refuses incomplete or duplicate input, and OnOK copies the members to the caller's rule. The
 * folder has no control that holds its value: it lives in m_folderId, where 0 means that none is
 * chosen. RunRuleFromMailSheet wraps the form and adds the finished rule.
 */
#include "quillo/settings/NXSetClassifyPage.h"

#include <algorithm>
#include <new>

#include "platform/framework/WinApp.h"
#include "platform/windows/Windows.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/foundation/MenuFunctions.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/foundation/NXSetTargetFolderPage.h"
#include "quillo/foundation/NXSinglePropertySheet.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/settings/RuleMessages.h"

using namespace plat;

namespace {
constexpr const char16_t* kHeaders[] = {u"From", u"To", u"Cc", u"件名", u"X-ML-name"};
// Which of the given header values each header shows (To, From, Cc,
// subject, X-ML-name order).
constexpr size_t kValueOfHeader[] = {1, 0, 2, 3, 4};
// A rule stores the data value as its type, not the position in the combo box.
constexpr struct {
  const char16_t* text;
  uint32_t data;
} kTargets[] = {{u"受信", 1}, {u"送信済み", 2}, {u"受信・送信済み", 3}};
constexpr UINT kFolderTextFormat = 0x8804;  // DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS
constexpr int kNoLine = 5;
}  // namespace

BEGIN_MESSAGE_MAP(NXSetClassifyPage, NXScrollPage)
  ON_CBN_CLOSEUP(kHeaderId, OnHeaderCloseUp)
  ON_COMMAND(kFolderButtonId, OnChooseFolder)
END_MESSAGE_MAP()

NXSetClassifyPage::NXSetClassifyPage(NXClassifyRule* rule, const std::vector<std::u16string>* headerValues,
                                     const std::vector<std::u16string>* otherNames)
    : NXScrollPage(kTemplateId),
      m_keywordFilling(headerValues ? 1 : 0),
      m_folderId(rule ? rule->folderId : 0),
      m_rule(rule),
      m_headerValues(headerValues),
      m_otherNames(otherNames) {}

void NXSetClassifyPage::DoDataExchange(CDataExchange* pDX) {
  NXScrollPage::DoDataExchange(pDX);
  DDX_Control(pDX, kNameId, m_nameEdit);
  DDX_Control(pDX, kHeaderId, m_headerCombo);
  DDX_Control(pDX, kKeywordId, m_keywordEdit);
  DDX_Control(pDX, kTargetId, m_targetCombo);
  DDX_Control(pDX, kFolderLineId, m_folderLine);
  if (!pDX->m_bSaveAndValidate) return;  // the start fills the fields itself
  DDX_Text(pDX, kNameId, m_name);
  DDV_MaxChars(pDX, m_name, kMaxNameChars);
  DDX_Text(pDX, kKeywordId, m_keyword);
  DDV_MaxChars(pDX, m_keyword, kMaxKeywordChars);
  DDX_CBString(pDX, kHeaderId, m_headerField);
}

BOOL NXSetClassifyPage::OnInitDialog() {
  NXScrollPage::OnInitDialog();
  CreateDialogMenuBar(m_hWnd, AfxGetResourceHandle(), kRuleMenuBar);
  m_folderLine.SetPenStyle(kNoLine);
  m_folderLine.SetTextFormat(kFolderTextFormat);

  m_headerCombo.SendMessage(WM_CLEAR);
  for (const char16_t* header : kHeaders) m_headerCombo.AddString(header);
  // A header text that matches none of the five leaves 0, so the form opens on From.
  int header = 0;
  if (m_rule) {
    for (int i = 0; i < 5; ++i)
      if (m_rule->headerField == kHeaders[i]) header = i;
  }
  m_headerCombo.SetCurSel(header);
  m_headerIndex = header;

  m_keywordEdit.SetLimitText(kMaxKeywordChars);
  if (m_rule && !m_rule->keyword.empty()) m_keywordEdit.SetWindowText(m_rule->keyword.c_str());
  // Runs after the rule's own keyword is set. With header values it replaces that keyword; without
  // them m_keywordFilling is 0 and the keyword stands.
  FillKeyword();

  if (m_rule && !m_rule->name.empty()) m_nameEdit.SetWindowText(m_rule->name.c_str());

  int target = 0;
  for (int i = 0; i < 3; ++i) {
    const int at = m_targetCombo.AddString(kTargets[i].text);
    // The data is attached at the index AddString returned, so text and value stay together even
    // if the box orders its items itself.
    m_targetCombo.SetItemData(at, kTargets[i].data);
    if (m_rule && m_rule->type == kTargets[i].data) target = at;
  }
  m_targetCombo.SetCurSel(target);

  ShowFolder();
  return TRUE;
}

// Text set by the program does not count as an edit here, so the keyword can be filled again on
// the next header change. Once the user has typed, the first call turns the filling off for the
// life of the page.
void NXSetClassifyPage::FillKeyword() {
  if (!m_keywordFilling) return;
  if (m_keywordEdit.GetModify()) {
    m_keywordFilling = 0;
    return;
  }
  // Index 0 is From, whose value is at place 1 of the To, From, Cc order; index 1 is To, at place
  // 0. A vector too short for the place gives an empty keyword.
  const size_t value = kValueOfHeader[std::clamp(m_headerIndex, 0, 4)];
  const std::u16string text = m_headerValues && value < m_headerValues->size() ? (*m_headerValues)[value] : u"";
  m_keywordEdit.SetWindowText(text.c_str());
}

void NXSetClassifyPage::OnHeaderCloseUp() {
  // With no selection GetCurSel gives -1, which is taken as From.
  m_headerIndex = std::max(0, m_headerCombo.GetCurSel());
  FillKeyword();
}

void NXSetClassifyPage::ShowFolder() {
  std::u16string name;
  if (!GetFolderDisplayName(m_folderId, &name)) {
    name = u"フォルダを選択してください。";
    // Without this OnKillActive would accept the id of a folder that has no name to show.
    m_folderId = 0;
  }
  m_folderLine.SetWindowText(name.c_str());
}

void NXSetClassifyPage::OnChooseFolder() {
  const std::u16string title = LoadResourceText(kMsgRulesCaption) + u"：" + GetCurrentAccountName();
  NXSetTargetFolderPage page;  // outlives the sheet, which lets go of it when destroyed
  NXSinglePropertySheet sheet(title.c_str(), this);
  page.m_existingCaption = u"既存のフォルダに振り分ける";
  page.m_newCaption = u"フォルダを新規作成して振り分ける";
  page.m_preselectedId = m_folderId;
  sheet.AddPageWithTitle(CString(title.c_str()), &page);
  if (sheet.DoModal() != IDOK) return;
  if (page.m_existing) {
    m_folderId = page.m_folderId;
  } else {
    uint32_t created = 0;
    // When the folder cannot be created, the earlier choice and its line stay as they were.
    if (!CreateUserFolder(page.m_parentId, page.m_newName.str(), &created)) return;
    m_folderId = created;
  }
  ShowFolder();
}

BOOL NXSetClassifyPage::OnKillActive() {
  // The checks below read m_name, m_keyword and m_headerField, which hold the typed values only
  // after this exchange.
  if (!UpdateData(TRUE)) return FALSE;
  // A null list is refused because duplicates could not be found; an empty list is fine.
  if (!m_otherNames) {
    ShowLibraryError(kErrorNoRuleNames, m_hWnd);
    return FALSE;
  }
  auto refuse = [&](uint32_t message, int control) {
    ShowWarning(m_hWnd, message);
    GotoDlgCtrl(GetDlgItem(control));
    return FALSE;
  };
  if (m_name.IsEmpty()) return refuse(kMsgRuleFieldMissing, kNameId);
  if (m_keyword.IsEmpty()) return refuse(kMsgRuleFieldMissing, kKeywordId);
  if (m_headerField.IsEmpty()) return refuse(kMsgRuleFieldMissing, kHeaderId);
  if (m_folderId == 0) return refuse(kMsgRuleFieldMissing, kFolderButtonId);
  const std::u16string name = m_name.str();
  // The comparison is exact, so "News" and "news" may both exist.
  if (std::find(m_otherNames->begin(), m_otherNames->end(), name) != m_otherNames->end())
    return refuse(kMsgDuplicateRule, kNameId);
  return NXScrollPage::OnKillActive();
}

void NXSetClassifyPage::OnOK() {
  if (m_rule) {
    m_rule->name = m_name.str();
    m_rule->keyword = m_keyword.str();
    m_rule->headerField = m_headerField.str();
    m_rule->folderId = m_folderId;
    const int target = m_targetCombo.GetCurSel();
    // With nothing selected the type becomes 0, which is none of the kTargets values.
    m_rule->type = target >= 0 ? static_cast<uint32_t>(m_targetCombo.GetItemData(target)) : 0;
  }
  NXScrollPage::OnOK();
}

void NXSetClassifyPage::OnCancel() {
  if (CPropertySheet* sheet = GetSheet()) sheet->EndDialog(IDCANCEL);
}

bool NXSinglePropertySheet::AddClassifyRulePage(NXClassifyRule* rule, const std::vector<std::u16string>* headerValues,
                                                const std::vector<std::u16string>* otherNames) {
  InstallTitleHook(u"振り分け設定：" + GetCurrentAccountName());
  auto* page = new (std::nothrow) NXSetClassifyPage(rule, headerValues, otherNames);
  if (!page) {
    ShowLibraryError(kErrorNoRulePage, m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : nullptr);
    return false;
  }
  ReplaceOwnedPage(page);
  return true;
}

bool RunRuleFromMailSheet(CWnd* parent, const std::vector<std::u16string>& headerValues) {
  NXClassifyRule rule;
  std::vector<std::u16string> names;
  // The rule is new, so the names of all stored rules count as the other names.
  GetClassifyRuleNames(&names);
  NXSinglePropertySheet sheet(u"振り分け設定", parent);
  if (!sheet.AddClassifyRulePage(&rule, &headerValues, &names)) return false;
  if (sheet.DoModal() != IDOK) return false;
  return AddClassifyRule(rule);
}
