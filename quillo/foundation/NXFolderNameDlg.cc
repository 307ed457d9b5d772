/*
 * Asks for a folder name and closes with IDOK only once the name has passed its checks. The base
 * dialog moves the text between field and m_name; each derived OnOK reads it with UpdateData,
 * treats an empty name as a cancel, and on a refusal calls RefocusName and returns, which leaves
 * the dialog open for another try. The file-system dialog creates the folder as part of its check,
 * while the mail dialog only compares with a list of names gathered in OnInitDialog.
 */
#include "quillo/foundation/NXFolderNameDlg.h"

#include <algorithm>

#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/framework/WinApp.h"
#include "platform/windows/Controls.h"
#include "quillo/core/DataLayer.h"
#include "quillo/foundation/MenuFunctions.h"
#include "quillo/foundation/MessageBoxes.h"

using namespace plat;

namespace {

constexpr int kDialogWidth = 400;
constexpr int kDialogHeight = 160;
constexpr int kMaxFileSystemName = 256;
constexpr int kMaxMailFolderName = 10;
constexpr size_t kMaxFolderPath = 256;  // longer paths are refused

constexpr UINT kOkCancelMenuBar = 152;
// These message ids are also the results of CreateNamedFolder, where 0 means success, so none of
// them may be 0.
constexpr uint32_t kExistsMessage = 20048;
constexpr uint32_t kInvalidNameMessage = 20159;
constexpr uint32_t kTooLongMessage = 20160;
constexpr uint32_t kCreateFailedMessage = 20161;
constexpr uint32_t kFileNameTooLong = 206;

// Both slashes are in the set, so a name cannot reach into another folder.
constexpr std::u16string_view kForbidden = u"\\/:*?\"<>|";

}  // namespace

// The checks run in a fixed order, characters, then length, then creation, so a bad character is
// reported even if the parent is missing. The limit counts parent, separator and name: 13 + 1 +
// 242 = 256 passes, one character more does not.
uint32_t CreateNamedFolder(std::u16string_view parent, std::u16string_view name) {
  if (name.find_first_of(kForbidden) != std::u16string_view::npos) return kInvalidNameMessage;
  std::u16string path(parent);
  path += u'\\';
  path += name;
  if (path.size() > kMaxFolderPath) return kTooLongMessage;
  // Existence is not tested beforehand; the error of the failed creation tells which message fits.
  // A missing parent ends in the default case.
  if (plat::CreateDirectory(path)) return 0;
  switch (plat::GetLastError()) {
    case ERROR_INVALID_NAME: return kInvalidNameMessage;
    case ERROR_ALREADY_EXISTS: return kExistsMessage;
    case kFileNameTooLong: return kTooLongMessage;
    default: return kCreateFailedMessage;
  }
}

NXSetFolderNameDlg::NXSetFolderNameDlg(CWnd* parent) : NXUnFullScreenDlg(kFolderNameTemplate, parent) {
  SetSize(kDialogWidth, kDialogHeight);
  m_caption = true;
}

void NXSetFolderNameDlg::DoDataExchange(CDataExchange* pDX) {
  NXUnFullScreenDlg::DoDataExchange(pDX);
  DDX_Control(pDX, kFolderNameFieldId, m_nameField);
  DDX_Text(pDX, kFolderNameFieldId, m_name);
}

BOOL NXSetFolderNameDlg::OnInitDialog() {
  NXUnFullScreenDlg::OnInitDialog();
  if (!m_title.IsEmpty()) SetWindowText(m_title);
  // OK and キャンセル on the soft keys: the title bar's ok and Back.
  CreateDialogMenuBar(m_hWnd, AfxGetResourceHandle(), kOkCancelMenuBar);
  return TRUE;
}

void NXSetFolderNameDlg::RefocusName(uint32_t warningId) {
  // The modal box comes first because it takes the focus; the selection and focus set afterwards
  // are what the user returns to.
  ShowWarning(m_hWnd, warningId);
  m_nameField.SetSel(0, -1);
  m_nameField.SendMessage(EM_SCROLLCARET, 0, 0);
  m_nameField.SetFocus();
}

BOOL NXSetFileSystemFolderNameDlg::OnInitDialog() {
  NXSetFolderNameDlg::OnInitDialog();
  // This limits typing only. The length of the whole path is checked separately in
  // CreateNamedFolder.
  m_nameField.LimitText(kMaxFileSystemName);
  return TRUE;
}

void NXSetFileSystemFolderNameDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  // Trimming comes before the empty test, so a name of blanks alone cancels the dialog.
  m_name.Trim();
  if (m_name.IsEmpty()) {
    EndDialog(IDCANCEL);
    return;
  }
  if (uint32_t message = CreateNamedFolder(m_parentPath ? m_parentPath : u"", m_name.str())) {
    RefocusName(message);
    return;
  }
  EndDialog(IDOK);
}

void NXSetMessageFolderNameDlg::DoDataExchange(CDataExchange* pDX) {
  NXSetFolderNameDlg::DoDataExchange(pDX);
  // Has to follow the exchange of the same field. On an eleventh character it warns and aborts the
  // exchange, so UpdateData returns FALSE and OnOK leaves the dialog open.
  DDV_MaxChars(pDX, m_name, kMaxMailFolderName);
}

BOOL NXSetMessageFolderNameDlg::OnInitDialog() {
  NXSetFolderNameDlg::OnInitDialog();
  m_nameField.LimitText(kMaxMailFolderName);
  NXFolderInfo info;
  std::vector<NXFolderInfo> siblings;
  // If the folder cannot be read, or is of another kind such as drafts, the list stays empty and
  // no name is refused as a duplicate.
  if (GetFolderInfo(m_value, &info)) {
    // The special folders' own names are never in the list.
    if (info.kind == kFolderInbox || info.kind == kFolderUserInbox)
      ListUserFolders(0, &siblings);
    else if (info.kind == kFolderSent || info.kind == kFolderUserSent)
      ListUserFolders(1, &siblings);
  }
  m_siblingNames.clear();
  for (const NXFolderInfo& folder : siblings) m_siblingNames.push_back(folder.name);
  // Renaming: the folder's own name stays allowed.
  if (!m_name.IsEmpty()) {
    // m_name still holds the starting name here. With siblings A and B, renaming A leaves only B
    // in the list; when creating, m_name is empty and nothing is removed.
    auto own = std::find(m_siblingNames.begin(), m_siblingNames.end(), m_name.str());
    if (own != m_siblingNames.end()) m_siblingNames.erase(own);
  }
  return TRUE;
}

void NXSetMessageFolderNameDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  if (m_name.IsEmpty()) {
    EndDialog(IDCANCEL);
    return;
  }
  // An exact comparison of the untrimmed text: letter case and blanks make a different name.
  if (std::find(m_siblingNames.begin(), m_siblingNames.end(), m_name.str()) != m_siblingNames.end()) {
    RefocusName(kExistsMessage);
    return;
  }
  EndDialog(IDOK);
}
