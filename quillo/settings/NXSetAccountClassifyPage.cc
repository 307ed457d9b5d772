/*
 * Lets the user view, add, edit, delete and reorder an account's classification rules, and hands
 * back the result for writing. The page starts on a shared, read-only vector in which list
 * position equals rule index. Before the first change TieItemsToRules copies that vector, and from
 * then on each item carries a pointer to its rule, so the list's order is the rules' order.
 * OnDestroy gathers the rules through those pointers while the list still exists, and TakeRules
 * hands them over once the sheet has closed.
 */
#include "quillo/settings/NXSetAccountClassifyPage.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

#include "platform/drawing/SystemColors.h"
#include "platform/framework/Relayout.h"
#include "platform/framework/WinApp.h"
#include "platform/windows/DialogTemplate.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/NXMainFrame.h"
#include "quillo/foundation/CloseDialogs.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/foundation/MenuFunctions.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/foundation/NXSinglePropertySheet.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/settings/NXClassifyItemView.h"
#include "quillo/settings/RuleMessages.h"

using namespace plat;

namespace {
constexpr char16_t kFolderGone[] = u"削除されました";
int g_failListingFrom = -1;

// Type 3 covers both received and sent mail; a value outside 1 to 3 leaves the target blank.
std::u16string TargetText(uint32_t target) {
  switch (target) {
    case 1: return u"受信";
    case 2: return u"送信済み";
    case 3: return u"受信・送信済み";
    default: return {};
  }
}

bool Portrait() { return GetSystemMetrics(SM_CXSCREEN) < GetSystemMetrics(SM_CYSCREEN); }
}  // namespace

void NXSetAccountClassifyPage::FailRuleListingFromForTest(int index) { g_failListingFrom = index; }

BEGIN_MESSAGE_MAP(NXSetAccountClassifyPage, NXScrollPage)
  ON_COMMAND(kNewId, OnNew)
  ON_COMMAND(kEditId, OnEdit)
  ON_COMMAND(kDeleteId, OnDelete)
  ON_COMMAND(kDeleteAllId, OnDeleteAll)
  ON_COMMAND(kUpId, OnUp)
  ON_COMMAND(kDownId, OnDown)
  ON_LBN_SELCHANGE(kListId, OnSelChange)
  ON_WM_SIZE()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

NXSetAccountClassifyPage::NXSetAccountClassifyPage() : NXScrollPage(kPortraitTemplateId) { m_fitToWidth = false; }

NXSetAccountClassifyPage::~NXSetAccountClassifyPage() { delete m_view; }

void NXSetAccountClassifyPage::DoDataExchange(CDataExchange* pDX) {
  NXScrollPage::DoDataExchange(pDX);
  DDX_Control(pDX, kListId, m_list);
  DDX_Control(pDX, kNewId, m_newButton);
  DDX_Control(pDX, kEditId, m_editButton);
  DDX_Control(pDX, kDeleteId, m_deleteButton);
  DDX_Control(pDX, kDeleteAllId, m_deleteAllButton);
  DDX_Control(pDX, kUpId, m_upButton);
  DDX_Control(pDX, kDownId, m_downButton);
}

BOOL NXSetAccountClassifyPage::OnInitDialog() {
  // The rules go in before the framework ties m_list to the control: their
  // two messages each then reach it without passing the message maps. A
  // page whose view fails still lists them, so they are written back.
  FillList(plat::GetDlgItem(m_hWnd, kListId));
  NXScrollPage::OnInitDialog();
  CreateDialogMenuBar(m_hWnd, AfxGetResourceHandle(), kRuleMenuBar);
  m_view = new (std::nothrow) NXClassifyItemView;
  if (!m_view) {
    ShowLibraryError(kErrorRuleViewMemory, m_hWnd);
    return FALSE;
  }
  // Made where the page's layout puts it, rather than made elsewhere and
  // moved (and laid out twice) before it is ever shown.
  if (!m_view->Create(WS_CHILD | WS_VISIBLE | WS_BORDER, ViewRect(), this, kViewId)) {
    delete m_view;
    m_view = nullptr;
    ShowLibraryError(kErrorNoRuleView, m_hWnd);
    return FALSE;
  }
  if (m_list.GetCount() > 0)
    SelectIndex(0);
  else
    ShowSelectedRule();  // the empty view, laid out
  UpdateButtons();
  return TRUE;
}

void NXSetAccountClassifyPage::FillList(HWND list) {
  // The list shows the given rules as they are: item i is given rule i
  // until the list first changes (TieItemsToRules).
  const std::vector<NXClassifyRule>& given = GivenRules();
  m_listedCount = 0;
  m_listChanged = false;
  plat::SendMessageW(list, WM_SETREDRAW, FALSE, 0);  // the bar and the rows are drawn once, after the last rule
  for (size_t i = 0; i < given.size(); ++i) {
    const bool failing = g_failListingFrom >= 0 && static_cast<int>(i) >= g_failListingFrom;
    const auto name = reinterpret_cast<LPARAM>(given[i].name.c_str());
    // Filling stops at the first failure, so the listed rules are an unbroken run from the start.
    // If the insert at index 2 of five rules fails, m_listedCount stays 2 and rules 2 to 4 are
    // kept aside for OnDestroy.
    if (failing || plat::SendMessageW(list, LB_INSERTSTRING, i, name) < 0) {  // LB_ERR, LB_ERRSPACE
      ShowLibraryError(kErrorRuleMemory, m_hWnd);
      break;
    }
    m_listedCount = i + 1;
  }
  plat::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
}

const std::vector<NXClassifyRule>& NXSetAccountClassifyPage::GivenRules() const {
  static const std::vector<NXClassifyRule> none;
  return m_givenRules ? *m_givenRules : none;
}

void NXSetAccountClassifyPage::TieItemsToRules() {
  if (m_listChanged) return;
  m_listChanged = true;
  // Copies the unlisted rules too. Items point straight into this vector, so it must not grow or
  // shrink while they exist. The loop relies on item i still being rule i, which is why callers
  // tie the items before they touch the list.
  m_listed = GivenRules();
  for (size_t i = 0; i < m_listedCount; ++i)
    m_list.DefWindowProc(LB_SETITEMDATA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&m_listed[i]));
}

const NXClassifyRule* NXSetAccountClassifyPage::RuleAt(int index) {
  if (m_listChanged) return ItemRule(index);
  const auto i = static_cast<size_t>(index);
  return index >= 0 && i < m_listedCount ? &GivenRules()[i] : nullptr;
}

NXClassifyRule* NXSetAccountClassifyPage::ItemRule(int index) {
  const LRESULT data = m_list.DefWindowProc(LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  return data == LB_ERR ? nullptr : reinterpret_cast<NXClassifyRule*>(data);
}

bool NXSetAccountClassifyPage::InsertRule(HWND list, int index, NXClassifyRule* rule) {
  const LRESULT at = plat::SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rule->name.c_str()));
  if (at < 0) return false;  // LB_ERR, LB_ERRSPACE
  plat::SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(rule));
  return true;
}

// Works before and after the items are tied, since RuleAt handles both states. An `except` of -1
// matches no index and so gives every name.
std::vector<std::u16string> NXSetAccountClassifyPage::ItemNames(int except) {
  std::vector<std::u16string> names;
  for (int i = 0; i < m_list.GetCount(); ++i)
    if (i != except) names.push_back(RuleAt(i)->name);
  return names;
}

// A selection set by code sends no LBN_SELCHANGE, so the buttons and the view are refreshed by
// hand. An index of -1 clears the selection.
void NXSetAccountClassifyPage::SelectIndex(int index) {
  m_list.SetCurSel(index);
  UpdateButtons();
  ShowSelectedRule();
}

void NXSetAccountClassifyPage::UpdateButtons() {
  const int s = m_list.GetCurSel();
  const int n = m_list.GetCount();
  const bool selected = s >= 0;
  // With three rules and the last selected (s = 2), Up is on and Down is off; with a single rule
  // both are off. With a rule selected, New goes off once n reaches kMaxRules.
  const std::pair<CButton*, bool> states[] = {
      {&m_newButton, !selected || n < kMaxRules},
      {&m_editButton, selected},
      {&m_deleteButton, selected},
      {&m_deleteAllButton, selected},
      {&m_upButton, selected && s != 0 && n != 1},
      {&m_downButton, selected && s != n - 1 && n != 1},
  };
  const HWND focus = plat::GetFocus();
  for (const auto& [button, enabled] : states) {
    // Noted before disabling: a disabled button that kept the focus would leave the keyboard dead,
    // so the focus goes to the list. WM_NEXTDLGCTL, unlike a plain SetFocus, also keeps the
    // dialog's default button right.
    const bool hadFocus = focus && focus == button->m_hWnd;
    button->EnableWindow(enabled);
    if (!enabled && hadFocus) SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(m_list.m_hWnd), TRUE);
  }
}

void NXSetAccountClassifyPage::ShowSelectedRule() {
  if (!m_view) return;
  const int s = m_list.GetCurSel();
  if (s < 0) {
    m_view->SetItem({}, {}, {}, {});
    m_view->SetFolderGrey(false);
    return;
  }
  const NXClassifyRule& rule = *RuleAt(s);
  // The name is looked up only when the folder id changes, since each resize comes through here.
  // m_folderNamed tells "not looked up yet" from a real id of 0.
  if (!m_folderNamed || m_namedFolderId != rule.folderId) {
    m_folderFound = GetFolderDisplayName(rule.folderId, &m_folderName);
    m_namedFolderId = rule.folderId;
    m_folderNamed = true;
  }
  const std::u16string folder = m_folderFound ? m_folderName : std::u16string(kFolderGone);
  m_view->SetItem(TargetText(rule.type), folder, rule.headerField, rule.keyword);
  m_view->SetFolderGrey(folder == kFolderGone);
}

// Portrait gives a view 425 wide and 150 high, its right edge at 450 and its bottom at 445;
// PlaceView turns the edges back into width and height.
RECT NXSetAccountClassifyPage::ViewRect() {
  return Portrait() ? RECT{25, 295, 25 + 425, 295 + 150} : RECT{210, 48, 210 + 390, 48 + 155};
}

void NXSetAccountClassifyPage::PlaceView() {
  if (!m_view || !m_view->m_hWnd) return;
  const RECT r = ViewRect();
  m_view->MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void NXSetAccountClassifyPage::OnSize(UINT type, int cx, int cy) {
  NXScrollPage::OnSize(type, cx, cy);
  // A size message can arrive before the data exchange has tied the controls.
  if (!m_list.m_hWnd) return;
  // The page is made from the portrait template: until it turns, or moves
  // its controls by scrolling, they already stand where it puts them.
  const UINT wanted = Portrait() ? kPortraitTemplateId : kLandscapeTemplateId;
  if (wanted != m_placedTemplate || scrollOffset() != 0) {
    DRA::RelayoutDialog(AfxGetResourceHandle(), m_hWnd, MAKEINTRESOURCEW(wanted));
    // Places set while scrolled are shifted, so 0 is stored. It equals neither template id and
    // forces a new layout at the next size, even if the page is back at the top by then.
    m_placedTemplate = scrollOffset() == 0 ? wanted : 0;
  }
  ShowSelectedRule();
  PlaceView();
}

void NXSetAccountClassifyPage::OnSelChange() {
  UpdateButtons();
  ShowSelectedRule();
}

bool NXSetAccountClassifyPage::RunRulePage(NXClassifyRule* rule, const std::vector<std::u16string>& otherNames) {
  m_folderNamed = false;  // the rule page may make a folder
  NXSinglePropertySheet sheet(u"振り分け条件設定", this);
  if (!sheet.AddClassifyRulePage(rule, nullptr, &otherNames)) return false;
  return sheet.DoModal() == IDOK;
}

void NXSetAccountClassifyPage::OnNew() {
  const std::vector<std::u16string> names = ItemNames(-1);
  std::unique_ptr<NXClassifyRule> rule(new (std::nothrow) NXClassifyRule);
  if (!rule) {
    ShowLibraryError(kErrorRuleMemory, m_hWnd);
    return;
  }
  if (!RunRulePage(rule.get(), names)) return;
  // After the copy is tied, adding an item can no longer upset the match of position and rule. A
  // cancelled rule page returns before this and leaves the list untouched.
  TieItemsToRules();
  const int at = m_list.AddString(rule->name.c_str());
  if (at < 0) return;
  m_list.SetItemDataPtr(at, rule.get());
  // Moving the unique_ptr leaves the rule at the same address, so the pointer just stored in the
  // item stays valid, also when m_added grows.
  m_added.push_back(std::move(rule));
  SelectIndex(at);
}

void NXSetAccountClassifyPage::OnEdit() {
  const int s = m_list.GetCurSel();
  if (s < 0) return;
  const std::vector<std::u16string> others = ItemNames(s);
  TieItemsToRules();  // the rule page edits the page's copy
  NXClassifyRule* rule = ItemRule(s);
  RunRulePage(rule, others);
  // A list box cannot change an item's text in place, so the item is removed and inserted again at
  // the same position, whatever the rule page returned.
  m_list.DeleteString(static_cast<UINT>(s));
  InsertRule(m_list.m_hWnd, s, rule);
  SelectIndex(s);
}

void NXSetAccountClassifyPage::OnDelete() {
  const int s = m_list.GetCurSel();
  if (s < 0) return;
  if (!AskYesNoText(m_hWnd, FormatResourceText(LoadResourceText(kMsgDeleteRule), RuleAt(s)->name), false)) return;
  TieItemsToRules();
  // Fetched before DeleteString, because the item data goes with the item.
  NXClassifyRule* rule = ItemRule(s);
  m_list.DeleteString(static_cast<UINT>(s));
  DropRule(rule);
  const int n = m_list.GetCount();
  // The selection stays at the same position, now the next rule, or steps back at the end:
  // deleting index 2 of three leaves n = 2 and selects 1. An emptied list selects nothing.
  SelectIndex(n == 0 ? -1 : (s >= n ? s - 1 : s));
}

void NXSetAccountClassifyPage::OnDeleteAll() {
  if (m_list.GetCount() <= 0) return;
  if (!AskYesNo(m_hWnd, kMsgDeleteAllRules, false)) return;
  TieItemsToRules();  // those the list could not take stay
  m_list.ResetContent();
  m_added.clear();
  SelectIndex(-1);
}

void NXSetAccountClassifyPage::OnUp() {
  const int s = m_list.GetCurSel();
  if (s < 0) return;
  if (s >= 1) {
    TieItemsToRules();
    NXClassifyRule* above = ItemRule(s - 1);
    // The neighbour moves, not the selected item. For A, B, C with C selected (s = 2), B is
    // removed from 1 and inserted at 2, giving A, C, B with C now at 1.
    m_list.DeleteString(static_cast<UINT>(s - 1));
    InsertRule(m_list.m_hWnd, s, above);
    SelectIndex(s - 1);
  } else {
    SelectIndex(s);
  }
}

void NXSetAccountClassifyPage::OnDown() {
  const int s = m_list.GetCurSel();
  if (s < 0 || s >= m_list.GetCount() - 1) return;
  TieItemsToRules();
  NXClassifyRule* rule = ItemRule(s);
  m_list.DeleteString(static_cast<UINT>(s));
  // The index counts after the removal: A at 0 in A, B, C goes back in at 1, giving B, A, C.
  InsertRule(m_list.m_hWnd, s + 1, rule);
  SelectIndex(s + 1);
}

void NXSetAccountClassifyPage::DropRule(NXClassifyRule* rule) {
  // One the page was given stays in m_listed, unlisted, until the page goes.
  std::erase_if(m_added, [rule](const std::unique_ptr<NXClassifyRule>& added) { return added.get() == rule; });
}

void NXSetAccountClassifyPage::OnDestroy() {
  if (!m_listChanged) {  // TakeRules gives the given rules
    NXScrollPage::OnDestroy();
    return;
  }
  // The list's window goes after the page's.
  const int count = std::max(0, m_list.GetCount());
  std::vector<NXClassifyRule> rules;
  // Room for the items plus the rules never listed: five given, two listed and one added make 3 +
  // 3 = 6. Given rules the user deleted lie below m_listedCount with no item, so neither loop
  // picks them up.
  rules.reserve(static_cast<size_t>(count) + (m_listed.size() - m_listedCount));
  // The texts move rather than copy, in list order; then those never listed.
  for (int i = 0; i < count; ++i)
    if (NXClassifyRule* rule = ItemRule(i)) rules.push_back(std::move(*rule));
  for (size_t i = m_listedCount; i < m_listed.size(); ++i) rules.push_back(std::move(m_listed[i]));
  m_list.ResetContent();  // no item points at a rule that went
  m_listed.clear();
  m_listedCount = 0;
  m_added.clear();
  m_rules = std::move(rules);
  NXScrollPage::OnDestroy();
}

std::vector<NXClassifyRule> NXSetAccountClassifyPage::TakeRules() {
  // Call once, after the window has gone: before that m_rules is not filled yet, and a changed
  // list is moved out, not copied.
  return m_listChanged ? std::move(m_rules) : GivenRules();
}

bool RunClassifyRulesSheet(CWnd* parent, const std::u16string& accountName) {
  if (accountName.empty()) return false;
  const std::u16string title = LoadResourceText(kMsgRulesCaption) + u"：" + accountName;
  NXSetAccountClassifyPage page;  // outlives the sheet, which lets go of it when destroyed
  NXSinglePropertySheet sheet(title.c_str(), parent);
  sheet.AddPageWithTitle(CString(title.c_str()), &page);
  page.m_givenRules = SharedClassifyRules();
  // A cancelled sheet writes nothing, since the write is only tried after IDOK; true means both
  // succeeded.
  page.m_accountName = accountName;
  // The write also leaves the data layer's copy, which the rule pages and
  // the classifier read, as the file now holds it.
  return sheet.DoModal() == IDOK && WriteClassifyRules(page.TakeRules());
}

void RunClassifyRulesSheet(CWnd* parent) {
  // The cast gives null when the parent is not the main frame, and the current account is used
  // instead.
  auto* frame = dynamic_cast<NXMainFrame*>(parent);
  const std::u16string name = frame ? frame->AccountSelector().SelectedName() : GetCurrentAccountName();
  if (name.empty()) return;
  RunClassifyRulesSheet(parent, name);
  if (!g_closingDialogs) SelectAccount(name);
}
