// The account list: where accounts are created, edited, renamed and
// deleted. The current account is marked and cannot be deleted; at most ten
// accounts exist. The four buttons keep the default-button look on the one
// with the focus, and the direction keys move between the list and the
// buttons. UI thread only.
#pragma once
#include <string>
#include <vector>

#include "platform/framework/ButtonCtrls.h"
#include "platform/framework/ListCtrls.h"
#include "quillo/foundation/NXScrollPage.h"
#include "quillo/settings/NXSingleColumnListCtrl.h"

class NXSetAccountMenuPage : public NXScrollPage {
 public:
  static constexpr plat::UINT kTemplateId = 116;
  static constexpr int kListId = 1075;
  static constexpr int kNewId = 1009;
  static constexpr int kEditId = 1018;
  static constexpr int kRenameId = 1203;
  static constexpr int kDeleteId = 1013;
  static constexpr plat::UINT kImagesBitmap = 303;

  NXSetAccountMenuPage();

  std::vector<std::u16string> m_names;
  NXSingleColumnListCtrl m_list;
  plat::CImageList m_images;
  plat::CButton m_newButton;
  plat::CButton m_editButton;
  plat::CButton m_renameButton;
  plat::CButton m_deleteButton;
  std::u16string m_currentName;  // follows a rename of the current account
  int m_selected = -1;
  int m_count = 0;

  // True while an account's sheet opened from this page is open.
  static bool s_busy;

  plat::BOOL OnInitDialog() override;
  plat::BOOL OnKillActive() override;
  plat::BOOL PreTranslateMessage(plat::MSG* msg) override;
  bool GetScrollTargetRect(plat::RECT* out) override;

 protected:
  void DoDataExchange(plat::CDataExchange* pDX) override;
  void OnNew();
  void OnEdit();
  void OnRename();
  void OnDelete();
  void OnEndCommand(plat::UINT id);
  void OnItemChanged(plat::NMHDR* header, plat::LRESULT* result);
  void OnListKeyDown(plat::NMHDR* header, plat::LRESULT* result);
  void OnListSetFocus(plat::NMHDR* header, plat::LRESULT* result);
  plat::LRESULT OnNoAccountNotice(plat::WPARAM wParam, plat::LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  int FillList();  // the current account's index, -1 when absent
  void SelectItem(int index);
  void UpdateButtons();
  void RenewDefaultLook();
  void FocusList();
  bool HandleDirectionKey(plat::UINT key);
  bool IsCurrent(int index) const;
};
