/*
 * Keeps the account list on screen, the four buttons and the stored accounts in step. A row's
 * index is also its index in m_names, and m_selected follows the list control through
 * OnItemChanged. The button handlers change the store first and touch names and rows afterwards,
 * so a failed or cancelled action does not show as done. Keys pass through PreTranslateMessage,
 * where HandleDirectionKey swallows some before the dialog sees them.
 */
#include "quillo/settings/NXSetAccountMenuPage.h"

#include <algorithm>

#include "corvane/store/NXSystemInfoInterface.h"
#include "platform/controls/Button.h"
#include "platform/controls/ListView.h"
#include "platform/framework/WaitCursor.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/foundation/MenuFunctions.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/foundation/NXSinglePropertySheet.h"
#include "quillo/settings/AccountSettings.h"
#include "quillo/settings/NXSetAccountEditNamePage.h"
#include "quillo/settings/SettingsMessages.h"

using namespace plat;

namespace {

// Either command ends the sheet with its own id as the result. Each is mapped as a range of one,
// because a range handler is given the id.
constexpr UINT kEndCommandFirst = 40072;
constexpr UINT kEndCommandSecond = 40085;
constexpr DWORD kListExtendedStyle = 0x10000000;
// White areas of the bitmap are drawn transparent.
constexpr COLORREF kImageMask = 0xFFFFFF;
constexpr WPARAM kOtherButtonStyle = 0x800;

// Clears the busy flag however the edit ends.
struct BusyScope {
  // The flag is not counted, so scopes must not nest: the inner one's end would clear it for the
  // outer one.
  BusyScope() { NXSetAccountMenuPage::s_busy = true; }
  ~BusyScope() { NXSetAccountMenuPage::s_busy = false; }
};

}  // namespace

bool NXSetAccountMenuPage::s_busy = false;

BEGIN_MESSAGE_MAP(NXSetAccountMenuPage, NXScrollPage)
  ON_BN_CLICKED(kNewId, OnNew)
  ON_BN_CLICKED(kEditId, OnEdit)
  ON_BN_CLICKED(kRenameId, OnRename)
  ON_BN_CLICKED(kDeleteId, OnDelete)
  ON_COMMAND_RANGE(kEndCommandFirst, kEndCommandFirst, OnEndCommand)
  ON_COMMAND_RANGE(kEndCommandSecond, kEndCommandSecond, OnEndCommand)
  ON_NOTIFY(LVN_ITEMCHANGED, kListId, OnItemChanged)
  ON_NOTIFY(LVN_KEYDOWN, kListId, OnListKeyDown)
  ON_NOTIFY(NM_SETFOCUS, kListId, OnListSetFocus)
  ON_MESSAGE(WM_NX_NOACCOUNTNOTICE, OnNoAccountNotice)
END_MESSAGE_MAP()

NXSetAccountMenuPage::NXSetAccountMenuPage() : NXScrollPage(kTemplateId) {}

void NXSetAccountMenuPage::DoDataExchange(CDataExchange* pDX) {
  NXScrollPage::DoDataExchange(pDX);
  DDX_Control(pDX, kListId, m_list);
  DDX_Control(pDX, kNewId, m_newButton);
  DDX_Control(pDX, kEditId, m_editButton);
  DDX_Control(pDX, kRenameId, m_renameButton);
  DDX_Control(pDX, kDeleteId, m_deleteButton);
}

BOOL NXSetAccountMenuPage::OnInitDialog() {
  NXScrollPage::OnInitDialog();
  // Must be set before FillList, which compares each name with it to choose the image.
  m_currentName = GetCurrentAccountName();
  // A failed load is shown as an empty list.
  if (!LoadAccountNames(&m_names)) m_names.clear();
  m_list.InsertColumn(0, u"アカウント", LVCFMT_LEFT, 100);
  m_list.SetColumnWidth(0, 200);
  m_list.SetExtendedStyle(kListExtendedStyle);
  if (m_images.Create(kImagesBitmap, 32, 0, kImageMask)) m_list.SetImageList(&m_images, LVSIL_SMALL);
  // Without a current account FillList gives -1 and nothing is selected. The buttons are then set
  // explicitly, since no selection change arrives to do it.
  SelectItem(FillList());
  UpdateButtons();
  // OK on the left soft key, as the title bar's ok (Back closes it too).
  if (CPropertySheet* sheet = GetSheet())
    CreateDialogMenuBar(sheet->m_hWnd, AfxGetResourceHandle(), kAccountListMenuBar);
  // After the page is on screen.
  if (m_names.empty()) PostMessage(WM_NX_NOACCOUNTNOTICE, 0, 0);
  return TRUE;
}

bool NXSetAccountMenuPage::IsCurrent(int index) const {
  return index >= 0 && index < static_cast<int>(m_names.size()) && m_names[index] == m_currentName;
}

// Expects an empty control, so callers refilling it delete the rows first. Image 0 marks the
// current account and 1 the others: for three names with the second current, the images are 1, 0,
// 1 and the result is 1.
int NXSetAccountMenuPage::FillList() {
  m_count = static_cast<int>(m_names.size());
  int current = -1;
  for (int i = 0; i < m_count; ++i) {
    m_list.InsertItem(i, m_names[i].c_str(), IsCurrent(i) ? 0 : 1);
    if (IsCurrent(i)) current = i;
  }
  return current;
}

// Leaves m_selected alone: the state change makes the control send LVN_ITEMCHANGED, and
// OnItemChanged records the new row.
void NXSetAccountMenuPage::SelectItem(int index) {
  if (m_list.GetItemCount() == 0 || index < 0) return;
  m_list.SetItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

// New depends on the number of accounts, the other three on the selection. With three accounts and
// the current one selected, only Delete is off.
void NXSetAccountMenuPage::UpdateButtons() {
  const bool selected = m_count > 0 && m_selected >= 0;
  const std::pair<CButton*, bool> states[] = {
      {&m_newButton, m_count < kMaxAccounts},
      {&m_editButton, selected},
      {&m_renameButton, selected},
      {&m_deleteButton, selected && !IsCurrent(m_selected)},
  };
  const HWND focus = ::plat::GetFocus();
  for (const auto& [button, enabled] : states) {
    // Noted before the button is disabled, because a disabled window receives no keys; the focus
    // is moved to the list so the keyboard keeps working.
    const bool hadFocus = focus && focus == button->m_hWnd;
    button->EnableWindow(enabled);
    if (!enabled && hadFocus) GotoDlgCtrl(&m_list);
  }
}

// Works from the real focus, so it must be called after the focus has moved. With the focus in the
// list all four buttons get the plain look.
void NXSetAccountMenuPage::RenewDefaultLook() {
  const HWND focus = ::plat::GetFocus();
  for (CButton* button : {&m_newButton, &m_editButton, &m_renameButton, &m_deleteButton}) {
    const WPARAM style = focus == button->m_hWnd ? static_cast<WPARAM>(BS_DEFPUSHBUTTON) : kOtherButtonStyle;
    button->SendMessage(BM_SETSTYLE, style, TRUE);
  }
}

void NXSetAccountMenuPage::FocusList() {
  // With no row selected the focus stays where it is.
  if (m_list.GetNextItem(-1, LVNI_SELECTED) < 0) return;
  GotoDlgCtrl(&m_list);
  RenewDefaultLook();
}

// The buttons stand in a column to the right of the list (New on top); keys
// that would leave that layout, or wrap around it, are eaten.
bool NXSetAccountMenuPage::HandleDirectionKey(UINT key) {
  const HWND focus = ::plat::GetFocus();
  if (!focus) return false;
  // With several rows only the ends are blocked: of four rows, Up on row 0 and Down on row 3.
  // Right is let through so that the list reports it to OnListKeyDown.
  if (focus == m_list.m_hWnd) {
    const int items = m_list.GetItemCount();
    const int at = m_list.GetNextItem(-1, LVNI_FOCUSED);
    if (items == 1) return key == VK_LEFT || key == VK_UP || key == VK_DOWN;
    if (items > 1) return (key == VK_UP && at == 0) || (key == VK_DOWN && at == items - 1);
    return false;
  }
  const bool atLimit = m_count >= kMaxAccounts;
  const bool isNew = focus == m_newButton.m_hWnd, isEdit = focus == m_editButton.m_hWnd;
  const bool isRename = focus == m_renameButton.m_hWnd, isDelete = focus == m_deleteButton.m_hWnd;
  if (!isNew && !isEdit && !isRename && !isDelete) return false;
  // Eaten even if FocusList finds no selected row, so Left cannot move to a neighbouring button
  // instead.
  if (key == VK_LEFT) {
    FocusList();
    return true;
  }
  if (isNew) {
    if (key == VK_UP || key == VK_RIGHT) {
      RenewDefaultLook();
      return true;
    }
    // With nothing selected the buttons below are disabled, so Down stops here.
    return key == VK_DOWN && !m_editButton.IsWindowEnabled();
  }
  if (isEdit || isRename) {
    if (key == VK_UP) return atLimit;
    if (key == VK_RIGHT) return true;
    // Down passes only if the next button is enabled. For the current account Delete is off, so
    // the way down ends at Rename.
    if (key == VK_DOWN) return !(isEdit ? m_renameButton : m_deleteButton).IsWindowEnabled();
    return false;
  }
  // Delete.
  if (key == VK_RIGHT || key == VK_DOWN) {
    RenewDefaultLook();
    return true;
  }
  return false;
}

BOOL NXSetAccountMenuPage::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN) {
    const UINT key = static_cast<UINT>(msg->wParam);
    bool eaten = false;
    if (key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN) eaten = HandleDirectionKey(key);
    if (::plat::GetFocus() != m_editButton.m_hWnd) m_editButton.SendMessage(BM_SETSTYLE, kOtherButtonStyle, TRUE);
    // TRUE marks the message as handled, so neither the dialog nor the focused control gets the
    // key.
    if (eaten) return TRUE;
  }
  BOOL answer = NXScrollPage::PreTranslateMessage(msg);
  // By the time the key is released, the focus move caused by pressing it is done and the look can
  // follow it.
  if (msg->message == WM_KEYUP) RenewDefaultLook();
  return answer;
}

// With the focus in the list, the target is the selected row rather than the whole control. The
// row comes in list coordinates and leaves in screen ones: a row from (0,32) to (200,64) in a list
// at (10,50) gives (10,82) to (210,114).
bool NXSetAccountMenuPage::GetScrollTargetRect(RECT* out) {
  if (::plat::GetFocus() != m_list.m_hWnd) return NXScrollPage::GetScrollTargetRect(out);
  const int selected = m_list.GetNextItem(-1, LVNI_SELECTED);
  if (selected < 0 || !m_list.GetItemRect(selected, out, LVIR_BOUNDS)) return false;
  POINT tl{out->left, out->top}, br{out->right, out->bottom};
  ::plat::ClientToScreen(m_list.m_hWnd, &tl);
  ::plat::ClientToScreen(m_list.m_hWnd, &br);
  *out = RECT{tl.x, tl.y, br.x, br.y};
  return true;
}

BOOL NXSetAccountMenuPage::OnKillActive() {
  // Holds this page while EditAccount runs, since its caller goes on using the page's members
  // afterwards.
  if (s_busy) return FALSE;
  return NXScrollPage::OnKillActive();
}

void NXSetAccountMenuPage::OnItemChanged(NMHDR*, LRESULT*) {
  const int selected = m_list.GetNextItem(-1, LVNI_SELECTED);
  // The notification also comes for changes that leave the selection as it was, such as a moved
  // focus mark.
  if (selected == m_selected) return;
  m_selected = selected;
  UpdateButtons();
}

void NXSetAccountMenuPage::OnListKeyDown(NMHDR* header, LRESULT*) {
  if (reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey != VK_RIGHT) return;
  GotoDlgCtrl(&m_editButton);
  RenewDefaultLook();
}

void NXSetAccountMenuPage::OnListSetFocus(NMHDR*, LRESULT*) {
  // An empty list has no row to work on, so the focus is passed on to New.
  if (m_list.GetItemCount() == 0) {
    GotoDlgCtrl(&m_newButton);
    RenewDefaultLook();
    UpdateButtons();
    return;
  }
  RenewDefaultLook();
}

LRESULT NXSetAccountMenuPage::OnNoAccountNotice(WPARAM, LPARAM) {
  ShowNotice(m_hWnd, kMsgNoAccount);
  return 0;
}

void NXSetAccountMenuPage::OnEndCommand(UINT id) {
  if (CPropertySheet* sheet = GetSheet()) sheet->EndDialog(static_cast<int>(id));
}

void NXSetAccountMenuPage::OnNew() {
  if (m_count > kMaxAccounts - 1) return;
  // Said before anything is typed: the account is made only when the sheet
  // is saved.
  if (!CheckRoomForNewAccount()) {
    GotoDlgCtrl(&m_newButton);
    return;
  }
  NXSetAccountEditNamePage page(NXSetAccountEditNamePage::kModeNew);
  NXSinglePropertySheet sheet(u"アカウント名入力", GetSheet());
  sheet.SetNameSheetTitle(NXSetAccountEditNamePage::kModeNew);
  sheet.AddPage(&page);
  if (sheet.DoModal() != IDOK) {
    GotoDlgCtrl(&m_newButton);
    return;
  }
  // The page object outlives its window, so the name can still be read after DoModal.
  const std::u16string name = page.m_name.str();
  bool saved;
  {
    BusyScope busy;
    saved = EditAccount(name, false, kMainPageIndex);
  }
  if (!saved) {
    GotoDlgCtrl(&m_newButton);
    return;
  }
  // The name goes to the end to match its row: with three accounts m_count becomes 4 and the row
  // is inserted at 3. Image 1 shows it as not current.
  m_names.push_back(name);
  ++m_count;
  const int index = m_list.InsertItem(m_count - 1, name.c_str(), 1);
  if (index < 0) {
    ShowLibraryError(kErrorListItem, m_hWnd);
    return;
  }
  SelectItem(index);
  FocusList();
  UpdateButtons();
}

void NXSetAccountMenuPage::OnEdit() {
  if (m_selected < 0 || m_selected >= static_cast<int>(m_names.size())) return;
  {
    BusyScope busy;
    EditAccount(m_names[m_selected], true, kMainPageIndex);
  }
  GotoDlgCtrl(&m_editButton);
}

void NXSetAccountMenuPage::OnRename() {
  if (m_selected < 0 || m_selected >= static_cast<int>(m_names.size())) return;
  // A copy, because m_selected can change while the rows are rebuilt.
  const int index = m_selected;
  NXSetAccountEditNamePage page(NXSetAccountEditNamePage::kModeRename);
  page.m_name = CString(m_names[index]);  // the field starts with the name it renames
  NXSinglePropertySheet sheet(u"アカウント名変更", GetSheet());
  sheet.SetNameSheetTitle(NXSetAccountEditNamePage::kModeRename);
  sheet.AddPage(&page);
  if (sheet.DoModal() != IDOK) {
    GotoDlgCtrl(&m_renameButton);
    return;
  }
  const std::u16string oldName = m_names[index];
  const std::u16string newName = page.m_name.str();

  char16_t phone[NXSystemInfoInterface::kPhonenumChars] = {};
  GetOwnPhoneNumber(phone);
  char16_t carrierName[NXSystemInfoInterface::kPhonenumChars] = {};
  // Looked up before the rename, as the result is compared with the old name below. If no account
  // is found, the phone number itself is taken as the name.
  if (!FindAccountNameByPhoneNumber(phone, carrierName, NXSystemInfoInterface::kPhonenumChars))
    std::copy(std::begin(phone), std::end(phone), carrierName);

  NXAccountSettings settings;
  if (!ReadAccountSettings(oldName, &settings)) return;
  settings.accountName = newName;
  {
    CWaitCursor wait;
    // Written under the old name, since the folder is renamed only afterwards. Failing here leaves
    // the list unchanged.
    if (!WriteAccountSettings(oldName, &settings)) return;
  }
  if (!RenameAccount(oldName, newName)) {
    // The settings would name a folder that does not exist.
    settings.accountName = oldName;
    WriteAccountSettings(oldName, &settings);
    return;
  }
  // Has to precede FillList, or no row would be marked as current.
  if (m_currentName == oldName) m_currentName = newName;
  m_names[index] = newName;
  if (settings.carrierAccount && oldName == carrierName) SetKAccountName(newName);
  m_list.DeleteAllItems();
  FillList();
  SelectItem(index);
  FocusList();
  UpdateButtons();
}

void NXSetAccountMenuPage::OnDelete() {
  if (m_selected < 0 || m_selected >= static_cast<int>(m_names.size())) return;
  const int index = m_selected;
  if (!AskYesNo(m_hWnd, kMsgDeleteAccount, false)) return;
  if (DeleteAccount(m_names[index])) {
    m_names.erase(m_names.begin() + index);
  } else {
    // Part of it may be gone (its settings file with it): the list shows
    // what the store still holds, and the Inbox has it back.
    std::vector<std::u16string> names;
    LoadAccountNames(&names);
    // An empty answer is not taken over; the previous names stay.
    if (!names.empty()) m_names = std::move(names);
  }
  m_list.DeleteAllItems();
  FillList();
  // With no names left m_count is 0, so UpdateButtons turns off all but New whatever m_selected
  // holds.
  if (m_names.empty()) {
    GotoDlgCtrl(&m_newButton);
    RenewDefaultLook();
  } else {
    // Selects the row that moved up, or the new last one: deleting row 1 of four selects 1,
    // deleting row 3 selects 2.
    SelectItem(std::min(index, static_cast<int>(m_names.size()) - 1));
  }
  UpdateButtons();
}
