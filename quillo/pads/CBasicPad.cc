/*
 * Places a modal pad on the screen and ends it. Opening the pad and a settings change both go
 * through the virtual PlacePad, so a derived pad's own placement serves both. The close key and an
 * activation with no other window both lead to OnCancel, while OnOK ends the dialog directly.
 */
#include "quillo/pads/CBasicPad.h"

#include <algorithm>

#include "platform/drawing/Screen.h"
#include "platform/drawing/SystemColors.h"
#include "platform/framework/WinApp.h"
#include "platform/shell/Shell.h"
#include "platform/shell/ShellScreen.h"
#include "platform/windows/Metrics.h"
#include "quillo/foundation/MenuFunctions.h"

using namespace plat;

IMPLEMENT_DYNAMIC(CBasicPad, CDialog)

BEGIN_MESSAGE_MAP(CBasicPad, CDialog)
  ON_WM_SETTINGCHANGE()
  ON_WM_ACTIVATE()
  ON_COMMAND(ID_NX_PADCLOSE, OnClosePad)
END_MESSAGE_MAP()

CBasicPad::CBasicPad(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {
  m_bFullScreen = FALSE;  // OnInitDialog asks the shell itself, then places the pad
}

BOOL CBasicPad::OnInitDialog() {
  CDialog::OnInitDialog();
  SHINITDLGINFO info{SHIDIM_FLAGS, m_hWnd, SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN};
  SHInitDialog(&info);
  RECT placed;
  PlacePad(&placed);
  CreateDialogMenuBar(m_hWnd, AfxGetResourceHandle(), kPadMenuBar);
  return TRUE;
}

void CBasicPad::OnOK() { EndDialog(IDOK); }

void CBasicPad::DisplayMetrics(int* width, int* height, int* caption) {
  DEVMODEW dm{};
  dm.dmSize = sizeof dm;
  EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &dm);
  *width = static_cast<int>(dm.dmPelsWidth);
  *height = static_cast<int>(dm.dmPelsHeight);
  *caption = GetSystemMetrics(SM_CYCAPTION);
}

void CBasicPad::KeepAboveInputPanel(RECT* r) { *r = KeepInVisibleDesktop(*r); }

void CBasicPad::PlacePad(RECT* placed) {
  int x, y, c;
  DisplayMetrics(&x, &y, &c);
  // With y = 320 and c = 24, t is 264 / 3 = 88 and the strip runs from 200 to 288.
  const int t = static_cast<int>(static_cast<unsigned>(y - 2 * (c + 4)) / 3u);
  RECT r{0, y - t - c - 8, x, y - c - 8};
  if (m_itemHeight != 0 && t % m_itemHeight != 0) {
    // Whole items plus 2 pixels: t = 88 with items of 15 gives 77, so the top moves down by 11.
    const int h = t / m_itemHeight * m_itemHeight + 2;
    r.top += t - h;  // the bottom edge stays
  }
  KeepAboveInputPanel(&r);
  MoveWindow(&r, TRUE);
  // Sized from r only after the input panel adjustment, so the child matches the final rectangle.
  if (CWnd* child = GetWindow(GW_CHILD)) child->MoveWindow(0, 0, r.right - r.left, r.bottom - r.top, TRUE);
  if (placed) *placed = r;
}

void CBasicPad::OnSettingChange(UINT flags, const char16_t* section) {
  CDialog::OnSettingChange(flags, section);
  RECT placed;
  PlacePad(&placed);
}

void CBasicPad::OnActivate(UINT state, CWnd* other, BOOL minimized) {
  CDialog::OnActivate(state, other, minimized);
  if (state == WA_ACTIVE && other == nullptr) OnCancel();
}

void CBasicPad::OnClosePad() { OnCancel(); }
