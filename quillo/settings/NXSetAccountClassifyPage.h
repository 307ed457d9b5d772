// The classification rules of one account: the list of rule names, the
// selected rule's view, and new, edit, delete, delete all, up and down. The
// page lists the rules it is given and copies them once the list first
// changes; when its window goes it writes the list, in the order the user
// left it, into m_rules (TakeRules; the caller keeps it only after OK). UI
// thread only.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/ListBoxCtrls.h"
#include "quillo/core/DataLayer.h"
#include "quillo/foundation/NXComButton.h"
#include "quillo/foundation/NXScrollPage.h"

namespace plat {
class CWnd;
}
class NXClassifyItemView;

class NXSetAccountClassifyPage : public NXScrollPage {
 public:
  static constexpr plat::UINT kPortraitTemplateId = 111;
  static constexpr plat::UINT kLandscapeTemplateId = 112;
  static constexpr int kListId = 1076;
  static constexpr int kNewId = 1009;
  static constexpr int kEditId = 1018;
  static constexpr int kDeleteId = 1013;
  static constexpr int kDeleteAllId = 1014;
  static constexpr int kUpId = 1024;
  static constexpr int kDownId = 1017;
  static constexpr int kViewId = 9999;

  NXSetAccountClassifyPage();
  ~NXSetAccountClassifyPage() override;

  // Item data: the page's copy of the item's rule (in m_listed or m_added),
  // set once the list first changes; item i is m_givenRules[i] until then.
  plat::CListBox m_list;
  NXComButton m_newButton;
  NXComButton m_editButton;
  NXComButton m_deleteButton;
  NXComButton m_deleteAllButton;
  NXComButton m_upButton;
  NXComButton m_downButton;
  NXClassifyItemView* m_view = nullptr;

  // In: set by the caller before the page starts; the page never changes them.
  std::shared_ptr<const std::vector<NXClassifyRule>> m_givenRules;
  std::vector<NXClassifyRule> m_rules;  // out: when the page goes, if the list changed
  std::u16string m_accountName;

  plat::BOOL OnInitDialog() override;
  // After the page went: the list in the order the user left it (the given
  // rules when it never changed).
  std::vector<NXClassifyRule> TakeRules();

  // Tests: listing the rule at this index (and those after it) fails as if
  // memory ran out; -1 none.
  static void FailRuleListingFromForTest(int index);

 protected:
  void DoDataExchange(plat::CDataExchange* pDX) override;
  void OnNew();
  void OnEdit();
  void OnDelete();
  void OnDeleteAll();
  void OnUp();
  void OnDown();
  void OnSelChange();
  void OnSize(plat::UINT type, int cx, int cy);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  // The item's rule; ItemRule once the items are tied to the page's copies.
  // Item data is read and set by the list's own procedure: no message map
  // handles it, and the page does it once per rule at a time.
  const NXClassifyRule* RuleAt(int index);
  NXClassifyRule* ItemRule(int index);
  const std::vector<NXClassifyRule>& GivenRules() const;
  std::vector<std::u16string> ItemNames(int except);
  // Runs the rule page on `rule`; true after OK.
  bool RunRulePage(NXClassifyRule* rule, const std::vector<std::u16string>& otherNames);
  void FillList(plat::HWND list);
  // False when the list could not take it.
  bool InsertRule(plat::HWND list, int index, NXClassifyRule* rule);
  void SelectIndex(int index);
  void UpdateButtons();
  void ShowSelectedRule();
  static plat::RECT ViewRect();  // for the screen's orientation
  void PlaceView();
  // A rule no item holds any more.
  void DropRule(NXClassifyRule* rule);
  // Before the list first changes: the given rules are copied and each item
  // takes its copy as item data.
  void TieItemsToRules();

  // The page's copies of the given rules, made when the list first
  // changes. The given ones from m_listedCount on are ones the list could
  // not take (memory ran out while filling): they are written back after
  // the listed ones so that they are not lost.
  std::vector<NXClassifyRule> m_listed;
  size_t m_listedCount = 0;
  std::vector<std::unique_ptr<NXClassifyRule>> m_added;  // made by New
  bool m_listChanged = false;  // else the items are the given rules, in order
  // The template whose places the controls stand at; 0 when unknown.
  plat::UINT m_placedTemplate = kPortraitTemplateId;
  // The folder last named under the rule and its name (false: none found):
  // no folder changes while the sheet is open, save through the rule page,
  // which forgets it.
  uint32_t m_namedFolderId = 0;
  bool m_folderNamed = false;
  bool m_folderFound = false;
  std::u16string m_folderName;
};

// The rules of `accountName` (the current account) in a one-page sheet
// titled "<20156>：<name>"; after OK they are written as the current
// account's rules, which the data layer then keeps as written (true when
// written).
bool RunClassifyRulesSheet(plat::CWnd* parent, const std::u16string& accountName);
// The main window's command: the account its selector shows; unless the
// program is closing, that account is then selected again, which reloads
// its rules.
void RunClassifyRulesSheet(plat::CWnd* parent);
