#include "quillo/core/NXExportDlg.h"

#include "platform/files/Files.h"
#include "platform/framework/WinApp.h"
#include "platform/windows/NonClient.h"
#include "platform/windows/Windows.h"
#include "quillo/core/TransferRuns.h"
#include "quillo/foundation/FileSelection.h"
#include "quillo/foundation/MenuFunctions.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/foundation/ProgramRegistry.h"

using namespace plat;

namespace {

constexpr UINT kMenuBarId = 152;
constexpr uint32_t kNotAFolderMessage = 20140;
constexpr char16_t kDefaultFolder[] = u"\\My Documents";

}  // namespace

BEGIN_MESSAGE_MAP(NXExportDlg, NXScrollDlg)
  ON_COMMAND(kExportBrowseCommand, OnBrowse)
END_MESSAGE_MAP()

NXExportDlg::NXExportDlg(CWnd* parent, const std::vector<uint32_t>& messageIds)
    : NXScrollDlg(kExportDialogTemplate, parent), m_messageIds(messageIds) {}

void NXExportDlg::DoDataExchange(CDataExchange* pDX) {
  NXScrollDlg::DoDataExchange(pDX);
  DDX_Control(pDX, kExportFolderFieldId, m_folderField);
}

BOOL NXExportDlg::OnInitDialog() {
  NXScrollDlg::OnInitDialog();
  CreateDialogMenuBar(m_hWnd, AfxGetResourceHandle(), kMenuBarId);
  std::u16string folder = kDefaultFolder;
  GetLastExportDir(&folder);
  m_folderField.SetWindowText(folder.c_str());
  return TRUE;
}

void NXExportDlg::OnBrowse() {
  CString start;
  m_folderField.GetWindowText(start);
  CString chosen;
  if (!SelectExportFolder(m_hWnd, start.GetString(), &chosen)) return;
  m_folderField.SetRedraw(FALSE);
  m_folderField.SetWindowText(chosen);
  m_folderField.SetRedraw(TRUE);
  // Redraw off hid the field: its frame is painted again with its text, and
  // it takes the focus so the caret shows where typing goes.
  m_folderField.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
  m_folderField.SetFocus();
  m_folderField.SetSel(-1, -1);
}

void NXExportDlg::OnOK() {
  CString folder;
  m_folderField.GetWindowText(folder);
  // An empty text names no folder (the host mapping would take the root).
  const uint32_t attributes = folder.IsEmpty() ? INVALID_FILE_ATTRIBUTES : plat::GetFileAttributes(folder.str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    ShowWarning(m_hWnd, kNotAFolderMessage);
    return;
  }
  SetLastExportDir(folder.str());
  std::vector<uint32_t> ids = m_messageIds;
  RunExportWithProgress(this, folder.str(), &ids);
  EndDialog(IDOK);
}

INT_PTR RunExportDialog(CWnd* parent, const std::vector<uint32_t>& messageIds) {
  NXExportDlg dialog(parent, messageIds);
  return dialog.DoModal();
}
