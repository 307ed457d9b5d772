// The dialogs that ask for a folder name, shown centred at 400 x 160 pixels:
// a base with the name field and an optional caption, one that creates a
// folder on the file system (the file explorer's), and one that checks a
// mail folder's name against its siblings before the main window creates or
// renames it. DoModal answers IDOK when a name was taken (in m_name), IDCANCEL
// when cancelled or left empty. UI thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "quillo/foundation/NXComEdit.h"
#include "quillo/foundation/NXUnFullScreenDlg.h"

inline constexpr plat::UINT kFolderNameTemplate = 101;
inline constexpr int kFolderNameFieldId = 1052;

class NXSetFolderNameDlg : public NXUnFullScreenDlg {
 public:
  explicit NXSetFolderNameDlg(plat::CWnd* parent = nullptr);

  // Replaces the template's title when not empty.
  void SetCaption(const plat::CString& caption) { m_title = caption; }

  plat::CString m_name;   // in: shown first; out: the name taken
  uint32_t m_value = 0;   // for the derived dialogs

  plat::BOOL OnInitDialog() override;

 protected:
  void DoDataExchange(plat::CDataExchange* pDX) override;
  // After a refused name: the whole name selected and in view, the field focused.
  void RefocusName(uint32_t warningId);

  NXComEdit m_nameField;
  plat::CString m_title;
};

// Creates m_name in the caller's folder.
class NXSetFileSystemFolderNameDlg : public NXSetFolderNameDlg {
 public:
  using NXSetFolderNameDlg::NXSetFolderNameDlg;

  const char16_t* m_parentPath = nullptr;  // the caller's text, set before DoModal

  plat::BOOL OnInitDialog() override;
  void OnOK() override;
};

// m_value: the folder the main window had selected (the parent when
// creating, the folder itself when renaming). A name another user folder of
// the same family has is refused; the name it starts with is accepted.
class NXSetMessageFolderNameDlg : public NXSetFolderNameDlg {
 public:
  using NXSetFolderNameDlg::NXSetFolderNameDlg;

  plat::BOOL OnInitDialog() override;
  void OnOK() override;

 protected:
  void DoDataExchange(plat::CDataExchange* pDX) override;

  std::vector<std::u16string> m_siblingNames;
};

// The message for a folder name refused before or by the creation of
// "<parent>\<name>"; 0 when the folder was made.
uint32_t CreateNamedFolder(std::u16string_view parent, std::u16string_view name);
