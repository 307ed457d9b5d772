#include "quillo/message/NXSetImageRotationDlg.h"

using namespace plat;

IMPLEMENT_DYNAMIC(NXSetImageRotationDlg, CDialog)

BEGIN_MESSAGE_MAP(NXSetImageRotationDlg, NXUnFullScreenDlg)
  ON_COMMAND(kRotationConfirmId, OnConfirm)
END_MESSAGE_MAP()

NXSetImageRotationDlg::NXSetImageRotationDlg(CWnd* parent) : NXUnFullScreenDlg(kImageRotationTemplate, parent) {
  SetSize(250, 310);
}
BOOL NXSetImageRotationDlg::OnInitDialog() { return NXUnFullScreenDlg::OnInitDialog(); }
void NXSetImageRotationDlg::DoDataExchange(CDataExchange* pDX) { DDX_Control(pDX, kRotationPromptId, m_prompt); }
void NXSetImageRotationDlg::OnConfirm() { EndDialog(1); }
void NXSetImageRotationDlg::Layout() {}
