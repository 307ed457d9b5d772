// Dialogs from templates of the resource handle, modal and modeless.
#include "platform/framework/Dialog.h"

#include <algorithm>
#include <vector>

#include "platform/framework/WinApp.h"
#include "platform/resources/Resources.h"
#include "platform/shell/ShellScreen.h"
#include "platform/windows/Dialog.h"
#include "platform/windows/DialogManager.h"
#include "platform/windows/DialogTemplate.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Modal.h"
#include "platform/windows/Windows.h"

namespace plat {

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog() = default;

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_lpszTemplateName(MAKEINTRESOURCEW(templateId)), m_nIDHelp(templateId), m_pParentWnd(parent) {}

CDialog::CDialog(const char16_t* templateName, CWnd* parent)
    : m_lpszTemplateName(templateName), m_pParentWnd(parent) {}

CDialog::~CDialog() {
  // A modeless dialog still open goes with its object.
  if (m_hWnd && IsWindow(m_hWnd)) ::plat::DestroyWindow(m_hWnd);
}

bool CDialog::LoadTemplate(DialogTemplate* out) const {
  return m_lpszTemplateName && LoadDialogTemplate(AfxGetResourceHandle(), m_lpszTemplateName, out);
}

HWND CDialog::OwnerHandle() const {
  if (m_pParentWnd) return m_pParentWnd->m_hWnd;
  CWnd* main = AfxGetMainWnd();
  if (!main) return nullptr;
  // Without a parent the dialog belongs to the window in front of the main
  // window (a pad over a compose window), not to the main window behind it.
  HWND active = ::plat::GetActiveWindow();
  for (HWND w = active; w; w = ::plat::GetWindow(w, GW_OWNER))
    if (w == main->m_hWnd) return active;
  return main->m_hWnd;
}

INT_PTR CDialog::DialogProc(HWND hwnd, UINT msg, WPARAM, LPARAM lParam) {
  if (msg != WM_INITDIALOG) return FALSE;
  auto* dialog = reinterpret_cast<CDialog*>(lParam);
  if (!dialog || dialog->m_hWnd) return TRUE;
  if (!dialog->SubclassWindow(hwnd)) return TRUE;
  return dialog->OnInitDialog();
}

BOOL CDialog::CreateFrom(const DialogTemplate& tmpl, CWnd* parent, bool modal) {
  if (m_hWnd) return FALSE;
  if (parent) m_pParentWnd = parent;
  DialogTemplate copy = tmpl;
  if (modal) copy.style &= ~WS_VISIBLE;  // the modal loop shows it
  HWND hwnd = CreateDialogIndirectParamW(AfxGetResourceHandle(), &copy, OwnerHandle(), &CDialog::DialogProc,
                                         reinterpret_cast<LPARAM>(this));
  if (!hwnd) {
    if (m_hWnd) Detach();
    return FALSE;
  }
  return m_hWnd == hwnd;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) { return Create(MAKEINTRESOURCEW(templateId), parent); }

BOOL CDialog::Create(const char16_t* templateName, CWnd* parent) {
  m_lpszTemplateName = templateName;
  if (IS_INTRESOURCE(templateName) && !m_nIDHelp)
    m_nIDHelp = static_cast<UINT>(reinterpret_cast<uintptr_t>(templateName));
  DialogTemplate tmpl;
  if (!LoadTemplate(&tmpl)) return FALSE;
  return CreateFrom(tmpl, parent, false);
}

BOOL CDialog::CreateIndirect(const DialogTemplate& tmpl, CWnd* parent) { return CreateFrom(tmpl, parent, false); }

INT_PTR CDialog::DoModal() {
  DialogTemplate tmpl;
  if (!LoadTemplate(&tmpl)) return -1;
  if (!CreateFrom(tmpl, nullptr, true)) return -1;
  HWND dialog = m_hWnd;
  // Soft keys show their state from the start and before each input.
  AfxUpdateSoftKeysUI(this, dialog, TRUE);
  INT_PTR result = RunModalLoop(dialog, [dialog](MSG* msg) {
    if ((msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) ||
        (msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST)) {
      if (CDialog* self = static_cast<CDialog*>(FromHandlePermanent(dialog))) AfxUpdateSoftKeysUI(self, dialog, TRUE);
    }
    return WalkPreTranslateTree(dialog, msg) != FALSE;
  });
  if (IsWindow(dialog)) ::plat::DestroyWindow(dialog);
  return result;
}

void CDialog::EndDialog(int result) {
  if (m_hWnd) ::plat::EndDialog(m_hWnd, result);
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  if (m_bFullScreen && !(GetStyle() & WS_CHILD)) {  // a page inside a sheet is not
    SHINITDLGINFO info{SHIDIM_FLAGS, m_hWnd, SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN};
    SHInitDialog(&info);
  }
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return FALSE;
  if (msg->hwnd != m_hWnd && !::plat::IsChild(m_hWnd, msg->hwnd)) return FALSE;
  return IsDialogMessageW(m_hWnd, msg);
}

BOOL CDialog::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  if ((nCode != CN_COMMAND && nCode != CN_UPDATE_COMMAND_UI) || nID >= 0xF000) return FALSE;
  // A child dialog (a page) leaves the rest to the window that routed to it;
  // a dialog of its own asks its owner, then the application. A route that
  // comes back to a dialog already asking upwards stops there.
  if (GetStyle() & WS_CHILD) return FALSE;
  thread_local std::vector<const CDialog*> routing;
  if (std::find(routing.begin(), routing.end(), this) != routing.end()) return FALSE;
  routing.push_back(this);
  BOOL handled = FALSE;
  if (CWnd* owner = FromHandlePermanent(::plat::GetParent(m_hWnd)))
    handled = owner->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
  if (!handled) {
    CWinApp* app = AfxGetApp();
    handled = app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
  }
  routing.pop_back();
  return handled;
}

void CDialog::NextDlgCtrl() const { SendMessageW(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
void CDialog::PrevDlgCtrl() const { SendMessageW(m_hWnd, WM_NEXTDLGCTL, 1, 0); }
void CDialog::GotoDlgCtrl(CWnd* control) {
  if (control) SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control->m_hWnd), TRUE);
}
void CDialog::SetDefID(UINT id) { SendMessageW(m_hWnd, DM_SETDEFID, id, 0); }
DWORD CDialog::GetDefID() const { return static_cast<DWORD>(SendMessageW(m_hWnd, DM_GETDEFID, 0, 0)); }

}  // namespace plat
