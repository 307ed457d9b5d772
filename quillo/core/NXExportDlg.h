// The export dialog: asks for the folder of the file system that the chosen
// messages are written to (starting in the last one used), refuses a path
// that is not an existing folder (warning 20140), remembers it and runs the
// export behind the progress dialog. UI thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "quillo/foundation/NXComEdit.h"
#include "quillo/foundation/NXScrollDlg.h"

inline constexpr plat::UINT kExportDialogTemplate = 105;
inline constexpr int kExportFolderFieldId = 1048;
inline constexpr int kExportLabelId = 1096;
inline constexpr int kExportBrowseCommand = 1072;

class NXExportDlg : public NXScrollDlg {
 public:
  NXExportDlg(plat::CWnd* parent, const std::vector<uint32_t>& messageIds);

  plat::BOOL OnInitDialog() override;
  void OnOK() override;

 protected:
  void DoDataExchange(plat::CDataExchange* pDX) override;
  void OnBrowse();
  DECLARE_MESSAGE_MAP()

  NXComEdit m_folderField;
  std::vector<uint32_t> m_messageIds;
};

// The main window's export command: the dialog over the chosen messages,
// modal. IDOK once the export ran (its own notice or error shown).
plat::INT_PTR RunExportDialog(plat::CWnd* parent, const std::vector<uint32_t>& messageIds);
