/*
 * Runs the two-page sheet for timed and round receiving. Both pages share the account list of
 * their base class, which ticks the accounts that carry a receive flag and later hands back the
 * ticked names. The timed page also keeps accounts without a saved password unticked as the user
 * switches timed receiving on or ticks them, and its OK stores the settings before it sets the
 * timer. The round page tells the main window about the preview only when its check has changed.
 */
#include "quillo/settings/NXSetRegularRecvSheet.h"

#include <algorithm>

#include "platform/controls/ListView.h"
#include "platform/framework/WinApp.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/DataLayerTransfers.h"
#include "quillo/core/NXMainFrame.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/MenuFunctions.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/foundation/ProgramRegistry.h"
#include "quillo/settings/RuleMessages.h"

using namespace plat;

namespace {
// The state image index sits in these bits: 0x1000 is an unticked box, 0x2000 a ticked one.
constexpr UINT kCheckStateBits = 0xF000;
constexpr DWORD kFullRowSelect = 0x10000000;
constexpr int kMinInterval = 10;
constexpr int kMaxInterval = 99;

// The minutes typed (blanks round them allowed); -1 when they are no number.
int ParseInterval(const std::u16string& text) {
  const size_t first = text.find_first_not_of(u" \t");
  if (first == std::u16string::npos) return -1;
  const size_t last = text.find_last_not_of(u" \t");
  int value = 0;
  for (size_t i = first; i <= last; ++i) {
    // The bound is tested before each further digit, so value cannot overflow: "100011" fails at
    // its last digit, when value is 10001. The largest result is 100009, which the range check
    // then refuses.
    if (text[i] < u'0' || text[i] > u'9' || value > 10000) return -1;
    value = value * 10 + (text[i] - u'0');
  }
  return value;
}
}  // namespace

// ---- The account list ----

NXSetTargetAccountPage::NXSetTargetAccountPage(UINT templateId) : NXScrollPage(templateId) {}

void NXSetTargetAccountPage::FillAccountChecks(const std::vector<std::u16string>& ticked) {
  m_accountList.SetExtendedStyle(LVS_EX_CHECKBOXES | kFullRowSelect);
  m_accountList.InsertColumn(0, u"");
  std::vector<std::u16string> names;
  LoadAccountNames(&names);
  for (size_t i = 0; i < names.size(); ++i) {
    const int index = m_accountList.InsertItem(static_cast<int>(i), names[i].c_str());
    const bool on = std::find(ticked.begin(), ticked.end(), names[i]) != ticked.end();
    m_accountList.SetCheck(index, on);
  }
  m_accountList.SetColumnWidth(0, LVSCW_AUTOSIZE);
}

std::vector<std::u16string> NXSetTargetAccountPage::TickedAccounts() {
  std::vector<std::u16string> names;
  for (int i = 0; i < m_accountList.GetItemCount(); ++i)
    if (m_accountList.GetCheck(i)) names.push_back(m_accountList.GetItemText(i, 0).str());
  return names;
}

// While the list has the focus, the place to keep in view is the selected row, given in screen
// coordinates. Without a selected row there is no target.
bool NXSetTargetAccountPage::GetScrollTargetRect(RECT* out) {
  if (plat::GetFocus() != m_accountList.m_hWnd) return NXScrollPage::GetScrollTargetRect(out);
  const int selected = m_accountList.GetNextItem(-1, LVNI_SELECTED);
  if (selected < 0 || !m_accountList.GetItemRect(selected, out, LVIR_BOUNDS)) return false;
  m_accountList.ClientToScreen(out);
  return true;
}

// ---- Timed receiving ----

BEGIN_MESSAGE_MAP(NXSetRegularRecvPage, NXSetTargetAccountPage)
  ON_BN_CLICKED(kPeriodicId, OnPeriodicClicked)
  ON_NOTIFY(LVN_ITEMCHANGED, kListId, OnItemChanged)
END_MESSAGE_MAP()

NXSetRegularRecvPage::NXSetRegularRecvPage() : NXSetTargetAccountPage(kTemplateId) {}

void NXSetRegularRecvPage::DoDataExchange(CDataExchange* pDX) {
  NXSetTargetAccountPage::DoDataExchange(pDX);
  DDX_Control(pDX, kListId, m_accountList);
  DDX_Control(pDX, kPeriodicId, m_periodicCheck);
  DDX_Control(pDX, kIntervalId, m_intervalEdit);
  if (!pDX->m_bSaveAndValidate) {
    DDX_Text(pDX, kIntervalId, m_interval);
  } else if (m_intervalEdit.IsWindowEnabled()) {
    // Checked here rather than by the framework's number and range checks:
    // anything but a number in range, an empty field too, gets the one
    // range warning.
    pDX->PrepareEditCtrl(kIntervalId);
    CString text;
    m_intervalEdit.GetWindowText(text);
    // An empty field gives -1 and "9" gives 9, both under 10; "100" is over 99. All three get the
    // same warning.
    const int minutes = ParseInterval(std::u16string(text.GetString()));
    if (minutes < kMinInterval || minutes > kMaxInterval) {
      CString warning;
      warning.Format(u"%d から %d までの整数を入力してください。", kMinInterval, kMaxInterval);
      ShowWarningText(m_hWnd, warning.GetString());
      // Fail puts the focus back on the control named by PrepareEditCtrl and ends the exchange, so
      // a refused number never reaches m_interval.
      pDX->Fail();
    }
    m_interval = minutes;
  } else if (m_intervalEdit.GetWindowTextLength() > 0) {
    // Not in use: kept as typed; OK repairs a value out of range.
    DDX_Text(pDX, kIntervalId, m_interval);
  } else {
    // An empty field is no number for DDX_Text, so a disabled empty one takes the default instead
    // of blocking OK.
    m_interval = kDefaultInterval;
  }
  DDX_Check(pDX, kPeriodicId, m_periodic);
}

BOOL NXSetRegularRecvPage::OnInitDialog() {
  uint32_t enabled = 0, minutes = kDefaultInterval;
  GetPeriodicRetrievalSetting(&enabled, &minutes);
  // The members are set before the base call because its exchange copies them to the controls. The
  // same exchange attaches m_intervalEdit, which can be enabled only after it.
  m_periodic = enabled ? 1 : 0;
  m_interval = static_cast<int>(minutes);
  NXSetTargetAccountPage::OnInitDialog();
  CreateDialogMenuBar(m_hWnd, AfxGetResourceHandle(), kRuleMenuBar);
  m_intervalEdit.EnableWindow(m_periodic);
  std::vector<std::u16string> ticked;
  ListAccountsByReceiveFlag(&ticked, kReceiveFlagTimed);
  FillAccountChecks(ticked);
  // Loaded after the ticks are set: the item changes raised by FillAccountChecks still find an
  // empty list, so no warning box appears while the page starts.
  ListAccountsWithoutSavedPassword(&m_withoutPassword);
  return TRUE;
}

bool NXSetRegularRecvPage::HasNoSavedPassword(const std::u16string& name) const {
  return std::find(m_withoutPassword.begin(), m_withoutPassword.end(), name) != m_withoutPassword.end();
}

void NXSetRegularRecvPage::OnPeriodicClicked() {
  const bool on = m_periodicCheck.GetCheck() == BST_CHECKED;
  m_intervalEdit.EnableWindow(on);
  if (!on) return;
  bool warned = false;
  for (int i = 0; i < m_accountList.GetItemCount(); ++i) {
    if (!m_accountList.GetCheck(i) || !HasNoSavedPassword(m_accountList.GetItemText(i, 0).str())) continue;
    if (!warned) {
      ShowWarning(m_hWnd, kMsgUntickedNoPassword);
      warned = true;
    }
    // This raises OnItemChanged again, which returns at its GetCheck test because the row is now
    // unticked.
    m_accountList.SetCheck(i, FALSE);
  }
}

void NXSetRegularRecvPage::OnItemChanged(NMHDR* header, LRESULT* result) {
  *result = 0;
  if (m_periodicCheck.GetCheck() != BST_CHECKED) return;
  const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
  if (change->iItem < 0 || !(change->uChanged & LVIF_STATE)) return;
  // Selection and focus changes arrive here too; only a change of the tick box goes on.
  if (((change->uNewState ^ change->uOldState) & kCheckStateBits) == 0) return;
  if (!m_accountList.GetCheck(change->iItem)) return;
  if (!HasNoSavedPassword(m_accountList.GetItemText(change->iItem, 0).str())) return;
  ShowWarning(m_hWnd, kMsgNoSavedPassword);
  m_accountList.SetCheck(change->iItem, FALSE);
}

void NXSetRegularRecvPage::OnOK() {
  // A disabled field may have kept a typed 5; it is stored as 15.
  if (m_interval < kMinInterval || m_interval > kMaxInterval) m_interval = kDefaultInterval;
  SetPeriodicRetrievalSetting(m_periodic ? 1 : 0, static_cast<uint32_t>(m_interval));
  const std::vector<std::u16string> ticked = TickedAccounts();
  m_someTicked = ticked.empty() ? 0 : 1;
  SetAccountsReceiveFlag(ticked, kReceiveFlagTimed);
  // The timer needs both the switch and a ticked account. The flags are stored either way, so the
  // ticks survive while the switch is off.
  SetReceiveTimer(m_periodic && m_someTicked, static_cast<uint32_t>(m_interval));
  NXSetTargetAccountPage::OnOK();
}

// ---- Round receiving ----

NXSetSysRoundRecvPage::NXSetSysRoundRecvPage() : NXSetTargetAccountPage(kTemplateId) {}

void NXSetSysRoundRecvPage::DoDataExchange(CDataExchange* pDX) {
  NXSetTargetAccountPage::DoDataExchange(pDX);
  DDX_Control(pDX, kListId, m_accountList);
  DDX_Control(pDX, kPreviewId, m_previewCheck);
}

BOOL NXSetSysRoundRecvPage::OnInitDialog() {
  NXSetTargetAccountPage::OnInitDialog();
  CreateDialogMenuBar(m_hWnd, AfxGetResourceHandle(), kRuleMenuBar);
  std::vector<std::u16string> ticked;
  ListAccountsByReceiveFlag(&ticked, kReceiveFlagRound);
  FillAccountChecks(ticked);
  uint32_t shown = 1;
  // Set again because a failed read may have changed the value; the popup then counts as shown.
  if (!GetPreviewShown(&shown)) shown = 1;
  m_previewAtStart = shown ? 1 : 0;
  m_previewCheck.SetCheck(m_previewAtStart ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

void NXSetSysRoundRecvPage::OnOK() {
  SetAccountsReceiveFlag(TickedAccounts(), kReceiveFlagRound);
  const int now = m_previewCheck.GetCheck() == BST_CHECKED ? 1 : 0;
  if (now != m_previewAtStart) {
    SetPreviewShown(static_cast<uint32_t>(now));
    SendToMainWindow(WM_NX_SHOWDETAILPOPUP, static_cast<WPARAM>(now), 0);
  }
  NXSetTargetAccountPage::OnOK();
}

// ---- The sheet ----

NXSetRegularRecvSheet::NXSetRegularRecvSheet(CWnd* parent) : CPropertySheet(u"", parent) {
  // The order gives the page indexes: timed receiving is 0 and opens first, round receiving is 1.
  AddPage(&m_timedPage);
  AddPage(&m_roundPage);
}

void RunRegularRecvSheet(CWnd* parent) {
  NXSetRegularRecvSheet sheet(parent);
  sheet.DoModal();
}
