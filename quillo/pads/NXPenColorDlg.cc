#include "quillo/pads/NXPenColorDlg.h"

using namespace plat;

const PenColorButton kPenColorButtons[kPenColorButtonCount] = {};

BEGIN_MESSAGE_MAP(NXPenColorDlg, NXUnFullScreenDlg)
  ON_COMMAND_RANGE(1166, 1189, OnColorButton)
  ON_WM_SIZE()
END_MESSAGE_MAP()

NXPenColorDlg::NXPenColorDlg(CWnd* parent) : NXUnFullScreenDlg(kPenColorTemplate, parent) { SetSize(282, 240); }
BOOL NXPenColorDlg::OnInitDialog() { return NXUnFullScreenDlg::OnInitDialog(); }
BOOL NXPenColorDlg::PreTranslateMessage(MSG* msg) { return NXUnFullScreenDlg::PreTranslateMessage(msg); }
void NXPenColorDlg::OnOK() {
  m_chosen = false;
  EndDialog(IDOK);
}
void NXPenColorDlg::OnColorButton(UINT) {}
void NXPenColorDlg::OnSize(UINT, int, int) {}
