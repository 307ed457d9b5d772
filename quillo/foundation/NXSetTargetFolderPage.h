// The page where the user picks a target mail folder: an existing folder,
// from a tree that drops down under combo 1128, or a new user folder named
// here under the inbox or the sent folder. The caller sets the two choice
// texts (and may preselect a folder), runs the page in a one-page sheet and
// after OK reads m_existing, then m_folderId or m_parentId and m_newName.
// An empty new name ends the sheet as cancelled; a name another user folder
// of the chosen family has is refused (warning 20048). UI thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/framework/ButtonCtrls.h"
#include "platform/framework/ListBoxCtrls.h"
#include "platform/framework/String.h"
#include "quillo/foundation/NXComEdit.h"
#include "quillo/foundation/NXDropDownFolderTreeCtrl.h"
#include "quillo/foundation/NXScrollPage.h"

inline constexpr plat::UINT kTargetFolderTemplate = 131;
inline constexpr int kTargetExistingChoiceId = 1126;
inline constexpr int kTargetNewChoiceId = 1127;
inline constexpr int kTargetFolderComboId = 1128;
inline constexpr int kTargetParentComboId = 1129;
inline constexpr int kTargetFolderTreeId = 1130;
inline constexpr int kTargetNewNameId = 1124;

class NXSetTargetFolderPage : public NXScrollPage {
 public:
  NXSetTargetFolderPage();
  ~NXSetTargetFolderPage() override;

  // In: set before the sheet runs.
  plat::CString m_existingCaption;  // shown on 1126
  plat::CString m_newCaption;       // shown on 1127
  uint32_t m_preselectedId = 0;     // the folder the tree starts on (0: none)

  // Out, after OK.
  int m_existing = 1;        // 1: m_folderId, 0: a new folder m_newName under m_parentId
  uint32_t m_folderId = 0;
  uint32_t m_parentId = 0;   // the inbox's or the sent folder's id
  plat::CString m_newName;

  plat::BOOL OnInitDialog() override;
  plat::BOOL OnKillActive() override;

 protected:
  void DoDataExchange(plat::CDataExchange* pDX) override;
  void OnFolderDropDown();
  void OnTreeKillFocus(plat::NMHDR* header, plat::LRESULT* result);
  void OnChoiceClicked();
  void OnLButtonDown(plat::UINT flags, plat::POINT pt);
  plat::LRESULT OnOpenDropDown(plat::WPARAM wParam, plat::LPARAM lParam);
  plat::LRESULT OnCloseDropDown(plat::WPARAM wParam, plat::LPARAM lParam);
  void OnSize(plat::UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()

  // Enables the controls of the checked choice.
  void EnableForChoice();
  void ShowSelectedName();

  plat::CButton m_existingChoice;
  plat::CComboBox m_folderCombo;
  NXDropDownFolderTreeCtrl m_tree;
  plat::CButton m_newChoice;
  plat::CComboBox m_parentCombo;
  NXComEdit m_nameField;

  uint32_t m_inboxId = 0;
  uint32_t m_sentId = 0;
  std::vector<std::u16string> m_inboxFolderNames;
  std::vector<std::u16string> m_sentFolderNames;
};
