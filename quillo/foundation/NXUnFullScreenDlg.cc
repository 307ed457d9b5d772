#include "quillo/foundation/NXUnFullScreenDlg.h"

#include "platform/windows/Windows.h"
#include "quillo/foundation/ScrollFunctions.h"

using namespace plat;

BEGIN_MESSAGE_MAP(NXUnFullScreenDlg, CDialog)
  ON_WM_WINDOWPOSCHANGED()
  ON_WM_SETTINGCHANGE()
END_MESSAGE_MAP()

NXUnFullScreenDlg::NXUnFullScreenDlg(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {
  m_bFullScreen = FALSE;
}

void NXUnFullScreenDlg::SetSize(int width, int height) {
  m_width = width;
  m_height = height;
}

BOOL NXUnFullScreenDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  ModifyStyleEx(0, WS_EX_CAPTIONOKBTN | WS_EX_NODRAG);
  if (m_caption) {
    ModifyStyle(0, WS_CAPTION);
    ModifyStyleEx(0, WS_EX_DLGMODALFRAME);
  }
  CenterWindowOnScreen(m_hWnd, m_width, m_height);
  return TRUE;
}

void NXUnFullScreenDlg::OnWindowPosChanged(WINDOWPOS* wp) {
  CDialog::OnWindowPosChanged(wp);
  if ((wp->flags & SWP_NOSIZE) && (wp->flags & SWP_NOMOVE)) return;
  if (m_width == 0 && m_height == 0) return;  // no size set yet
  // The set size, or what of it fits above the input panel.
  const RECT wanted = CenteredOnScreen(m_width, m_height);
  RECT r;
  GetWindowRect(&r);
  if (r.right - r.left != wanted.right - wanted.left || r.bottom - r.top != wanted.bottom - wanted.top)
    CenterWindowOnScreen(m_hWnd, m_width, m_height);
}

// A turn of the screen, or the input panel coming or going: placed again.
void NXUnFullScreenDlg::OnSettingChange(UINT flags, const char16_t* section) {
  CDialog::OnSettingChange(flags, section);
  if (m_width != 0 || m_height != 0) CenterWindowOnScreen(m_hWnd, m_width, m_height);
}
