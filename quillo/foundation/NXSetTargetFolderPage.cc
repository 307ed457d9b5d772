/*
 * Lets the user pick an existing mail folder or name a new one. OnInitDialog fills the tree, the
 * parent combo box and the two lists of names in use. The folder combo box holds just the name on
 * show: its drop-down posts a message that opens or closes the tree, and closing either takes the
 * tree's selection or restores the remembered one. OnKillActive then moves the choice into the
 * public fields and tests a new name against the lists.
 */
#include "quillo/foundation/NXSetTargetFolderPage.h"

#include <algorithm>

#include "platform/framework/WinApp.h"
#include "platform/windows/Controls.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXMainFolderTreeCtrl.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/FieldFunctions.h"
#include "quillo/foundation/MenuFunctions.h"
#include "quillo/foundation/MessageBoxes.h"

using namespace plat;

namespace {

constexpr UINT kMenuBarId = 152;
constexpr int kMaxFolderName = 10;
constexpr int kMaxUserFolders = 20;
// Short enough for the choice's one line in both pages.
constexpr char16_t kAtLimitCaption[] = u"新規作成できません（フォルダは20個まで）";
constexpr uint32_t kExistsMessage = 20048;

// The callers pass 0 for the inbox family and 1 for the sent family, not a folder id. A failed
// listing gives an empty vector, so no name counts as taken.
std::vector<std::u16string> UserFolderNames(int parent) {
  std::vector<NXFolderInfo> folders;
  std::vector<std::u16string> names;
  if (ListUserFolders(parent, &folders))
    for (NXFolderInfo& folder : folders) names.push_back(std::move(folder.name));
  return names;
}

}  // namespace

BEGIN_MESSAGE_MAP(NXSetTargetFolderPage, NXScrollPage)
  ON_CBN_DROPDOWN(kTargetFolderComboId, OnFolderDropDown)
  ON_NOTIFY(NM_KILLFOCUS, kTargetFolderTreeId, OnTreeKillFocus)
  ON_BN_CLICKED(kTargetExistingChoiceId, OnChoiceClicked)
  ON_BN_CLICKED(kTargetNewChoiceId, OnChoiceClicked)
  ON_WM_LBUTTONDOWN()
  ON_MESSAGE(WM_NX_OPENDROPDOWN, OnOpenDropDown)
  ON_MESSAGE(WM_NX_CLOSEDROPDOWN, OnCloseDropDown)
  ON_WM_SIZE()
END_MESSAGE_MAP()

NXSetTargetFolderPage::NXSetTargetFolderPage() : NXScrollPage(kTargetFolderTemplate) {}

NXSetTargetFolderPage::~NXSetTargetFolderPage() = default;

void NXSetTargetFolderPage::DoDataExchange(CDataExchange* pDX) {
  NXScrollPage::DoDataExchange(pDX);
  DDX_Control(pDX, kTargetExistingChoiceId, m_existingChoice);
  DDX_Control(pDX, kTargetFolderComboId, m_folderCombo);
  DDX_Control(pDX, kTargetFolderTreeId, m_tree);
  DDX_Control(pDX, kTargetNewChoiceId, m_newChoice);
  DDX_Control(pDX, kTargetParentComboId, m_parentCombo);
  DDX_Control(pDX, kTargetNewNameId, m_nameField);
  // Only this button is exchanged; m_existing at 0 stands for the new-folder choice.
  DDX_Check(pDX, kTargetExistingChoiceId, m_existing);
  DDX_Text(pDX, kTargetNewNameId, m_newName);
  // Has to come right after the name's DDX_Text, since a failed check puts the focus on the
  // control exchanged last.
  DDV_MaxChars(pDX, m_newName, kMaxFolderName);
}

void NXSetTargetFolderPage::OnSize(UINT type, int cx, int cy) {
  NXScrollPage::OnSize(type, cx, cy);
  CentreFieldText(::plat::GetDlgItem(m_hWnd, kTargetNewNameId));
}

BOOL NXSetTargetFolderPage::OnInitDialog() {
  NXScrollPage::OnInitDialog();
  CentreFieldText(::plat::GetDlgItem(m_hWnd, kTargetNewNameId));
  CreateDialogMenuBar(m_hWnd, AfxGetResourceHandle(), kMenuBarId);

  NXFolderInfo inbox, sent;
  const bool haveInbox = GetSpecialFolderInfo(kFolderInbox, &inbox);
  const bool haveSent = GetSpecialFolderInfo(kFolderSent, &sent);
  m_inboxId = inbox.folderId;
  m_sentId = sent.folderId;
  m_existingChoice.SetWindowText(m_existingCaption);
  m_newChoice.SetWindowText(m_newCaption);
  m_existingChoice.SetCheck(BST_CHECKED);
  m_newChoice.SetCheck(BST_UNCHECKED);
  // Kept in step with the buttons set above, so a page object that is run again starts on the
  // existing-folder choice whatever the last run left.
  m_existing = 1;

  if (haveInbox) {
    HTREEITEM item = m_tree.InsertFolder(&inbox, TVI_ROOT);
    InsertUserFolders(&m_tree, 0, item);
    m_tree.Expand(item, TVE_EXPAND);
  }
  if (haveSent) {
    HTREEITEM item = m_tree.InsertFolder(&sent, TVI_ROOT);
    InsertUserFolders(&m_tree, 1, item);
    m_tree.Expand(item, TVE_EXPAND);
  }
  m_tree.SelectFolder(m_preselectedId);
  ShowSelectedName();

  // Each entry carries its folder id, because the index does not tell the family: without an inbox
  // the sent folder sits at index 0.
  if (haveInbox) m_parentCombo.SetItemData(m_parentCombo.AddString(inbox.name.c_str()), inbox.folderId);
  if (haveSent) m_parentCombo.SetItemData(m_parentCombo.AddString(sent.name.c_str()), sent.folderId);
  m_parentCombo.SetCurSel(0);

  const int userFolders = CountUserFolders();
  // A count of -1 also turns the choice off but keeps its caption, as the limit text would not be
  // the reason. With 19 folders the choice stays on, with 20 it is off.
  if (userFolders == -1 || userFolders >= kMaxUserFolders) {
    m_newChoice.EnableWindow(FALSE);
    // Greyed: the choice itself says why.
    if (userFolders >= kMaxUserFolders) m_newChoice.SetWindowText(kAtLimitCaption);
  }
  EnableForChoice();

  m_nameField.LimitText(kMaxFolderName);
  // Read once per run; OnKillActive compares a new name with these lists and does not ask the
  // store again.
  m_inboxFolderNames = UserFolderNames(0);
  m_sentFolderNames = UserFolderNames(1);
  return TRUE;
}

void NXSetTargetFolderPage::ShowSelectedName() {
  std::u16string name;
  m_tree.GetSelectedFolderName(&name);
  m_folderCombo.ResetContent();
  m_folderCombo.SetCurSel(m_folderCombo.AddString(name.c_str()));
}

void NXSetTargetFolderPage::EnableForChoice() {
  // Asks the button rather than m_existing, which changes only when data is exchanged.
  const bool existing = m_existingChoice.GetCheck() == BST_CHECKED;
  m_folderCombo.EnableWindow(existing);
  m_parentCombo.EnableWindow(!existing);
  m_nameField.EnableWindow(!existing);
}

void NXSetTargetFolderPage::OnChoiceClicked() { EnableForChoice(); }

// Posted rather than sent, so the tree and the focus change after the combo box has finished its
// own drop-down notification. The zero wParam makes a close take nothing.
void NXSetTargetFolderPage::OnFolderDropDown() {
  ::plat::PostMessageW(m_hWnd, m_tree.IsWindowVisible() ? WM_NX_CLOSEDROPDOWN : WM_NX_OPENDROPDOWN, 0, 0);
}

void NXSetTargetFolderPage::OnTreeKillFocus(NMHDR*, LRESULT* result) {
  // When the combo box takes the focus the tree stays up. Hidden here, it would look closed to
  // OnFolderDropDown, and the tap meant to close it would open it again.
  if (m_tree.focusTaker() != m_folderCombo.GetSafeHwnd()) m_tree.ShowWindow(SW_HIDE);
  *result = 0;
}

void NXSetTargetFolderPage::OnLButtonDown(UINT flags, POINT pt) {
  SendMessage(WM_NX_CLOSEDROPDOWN, 0, 0);
  NXScrollPage::OnLButtonDown(flags, pt);
}

LRESULT NXSetTargetFolderPage::OnOpenDropDown(WPARAM, LPARAM) {
  // Over the controls below the combo box.
  ::plat::SetWindowPos(m_tree.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  m_tree.EnsureSelectionVisible();
  // The focus has to be in the tree, since losing it is what lets OnTreeKillFocus hide the tree.
  m_tree.SetFocus();
  return 0;
}

// A nonzero take keeps the tree's selection, zero drops it. With the tree already hidden nothing
// happens, so a tap on the bare page may send this message at any time.
LRESULT NXSetTargetFolderPage::OnCloseDropDown(WPARAM take, LPARAM) {
  if (!m_tree.IsWindowVisible()) return 0;
  // The tree first takes the focus, so the combo box's own list closes
  // and the tree's kill-focus sees the combo box take it back.
  m_tree.SetFocus();
  m_folderCombo.ShowDropDown(FALSE);
  m_tree.ShowWindow(SW_HIDE);
  m_folderCombo.SetFocus();
  if (take) {
    // What was taken is what a later drop-down closed without taking goes
    // back to, also when the keys moved the selection there.
    uint32_t id = 0;
    if (m_tree.GetSelectedFolderId(&id)) m_tree.SelectFolder(id);
    ShowSelectedName();
  } else {
    // The combo box needs no new text here: it still shows the name last taken or preselected,
    // which is the one the selection returns to.
    m_tree.RestoreSelection();
  }
  return 0;
}

BOOL NXSetTargetFolderPage::OnKillActive() {
  // The checks below read m_existing and m_newName, so the exchange has to come before them.
  if (!UpdateData(TRUE)) return FALSE;
  if (m_existing) {
    m_tree.GetSelectedFolderId(&m_folderId);
    return NXScrollPage::OnKillActive();
  }
  if (m_newName.IsEmpty()) {
    if (CPropertySheet* sheet = GetSheet()) sheet->EndDialog(IDCANCEL);
    // FALSE stops the OK in progress from accepting a sheet that was just ended with IDCANCEL.
    return FALSE;
  }
  const int sel = m_parentCombo.GetCurSel();
  m_parentId = sel >= 0 ? static_cast<uint32_t>(m_parentCombo.GetItemData(sel)) : 0;
  const std::vector<std::u16string>* family = m_parentId == m_inboxId  ? &m_inboxFolderNames
                                               : m_parentId == m_sentId ? &m_sentFolderNames
                                                                        : nullptr;
  // The match is exact and within one family: "private" passes beside "Private", and a name used
  // under the inbox is free under the sent folder.
  if (family && std::find(family->begin(), family->end(), m_newName.str()) != family->end()) {
    ShowWarning(m_hWnd, kExistsMessage);
    // Selects the whole name, so typing replaces the refused one.
    m_nameField.SetSel(0, -1);
    m_nameField.SendMessage(EM_SCROLLCARET, 0, 0);
    m_nameField.SetFocus();
    return FALSE;
  }
  return NXScrollPage::OnKillActive();
}
