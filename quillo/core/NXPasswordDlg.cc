/*
 * Asks for a password in a masked field and hands it back in m_password. The caller fills in
 * m_prompt and m_showSmtpNote before DoModal, because OnInitDialog puts them on the controls once.
 * OnOK pulls the field into m_password through DoDataExchange and ends with IDOK only for
 * printable ASCII. WM_NX_CLOSEDIALOGS ends the prompt as a cancel.
 */
#include "quillo/core/NXPasswordDlg.h"

#include "platform/framework/WinApp.h"
#include "platform/shell/ShellExecute.h"
#include "platform/windows/Controls.h"
#include "platform/windows/DialogManager.h"
#include "platform/windows/Ime.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/FieldFunctions.h"
#include "quillo/foundation/MenuFunctions.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/foundation/ResourceText.h"

using namespace plat;

namespace {

constexpr UINT kDialogId = 107;
constexpr UINT kMenuBarId = 152;
constexpr int kPasswordEdit = 1053;
constexpr int kPromptText = 1094;
constexpr int kSmtpNote = 1109;
constexpr int kMaxPassword = 256;
constexpr uint32_t kInvalidCharacters = 20070;

}  // namespace

BEGIN_MESSAGE_MAP(NXPasswordDlg, NXScrollDlg)
  ON_MESSAGE(WM_NX_CLOSEDIALOGS, OnCloseDialogs)
  ON_WM_HELPINFO()
  ON_WM_SIZE()
END_MESSAGE_MAP()

NXPasswordDlg::NXPasswordDlg(CWnd* parent) : NXScrollDlg(kDialogId, parent) {}

BOOL NXPasswordDlg::OnInitDialog() {
  NXScrollDlg::OnInitDialog();
  SetWindowTextW(m_hWnd, u"T-LUMA5メール ");
  CreateDialogMenuBar(m_hWnd, AfxGetResourceHandle(), kMenuBarId);
  HWND edit = ::plat::GetDlgItem(m_hWnd, kPasswordEdit);
  // The limit applies to what the user types; text set by the program is not cut by it.
  SendMessageW(edit, EM_LIMITTEXT, kMaxPassword, 0);
  ::plat::SetDlgItemTextW(m_hWnd, kPromptText, m_prompt.GetString());
  ImmAssociateContext(edit, nullptr);  // no conversion while typing a password
  SetPasswordMask(edit);
  CentreFieldText(edit);
  ::plat::ShowWindow(::plat::GetDlgItem(m_hWnd, kSmtpNote), m_showSmtpNote ? SW_SHOW : SW_HIDE);
  ::plat::SetFocus(edit);
  // FALSE tells the dialog manager that the focus is already set; TRUE would move it to the first
  // control in tab order.
  return FALSE;
}

void NXPasswordDlg::OnSize(UINT type, int cx, int cy) {
  NXScrollDlg::OnSize(type, cx, cy);
  CentreFieldText(::plat::GetDlgItem(m_hWnd, kPasswordEdit));
}

void NXPasswordDlg::DoDataExchange(CDataExchange* pDX) {
  NXScrollDlg::DoDataExchange(pDX);
  DDX_Text(pDX, kPasswordEdit, m_password);
}

void NXPasswordDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  // m_password already holds the typed text here, even when it is then refused, so a caller should
  // use it only after IDOK.
  if (IsPrintableAscii(m_password.GetString())) {
    EndDialog(IDOK);
    return;
  }
  ShowWarningText(m_hWnd, FormatResourceText(LoadResourceText(kInvalidCharacters), u"パスワード"));
  ::plat::SetFocus(::plat::GetDlgItem(m_hWnd, kPasswordEdit));
}

LRESULT NXPasswordDlg::OnCloseDialogs(WPARAM, LPARAM) {
  EndDialog(IDCANCEL);
  return 0;
}

BOOL NXPasswordDlg::OnHelpInfo(void* info) {
  PROCESS_INFORMATION process{};
  if (CreateProcessW(u"peghelp.exe", u"file:Quillo.htm#Main_Contents", nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                     nullptr, &process)) {
    // Both handles belong to the caller once the process starts; closing them does not end the
    // help program.
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  return NXScrollDlg::OnHelpInfo(info);
}
