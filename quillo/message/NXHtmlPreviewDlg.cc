#include "quillo/message/NXHtmlPreviewDlg.h"

using namespace plat;

IMPLEMENT_DYNAMIC(NXHtmlPreviewDlg, CDialog)

BEGIN_MESSAGE_MAP(NXHtmlPreviewDlg, CDialog)
  ON_WM_SIZE()
END_MESSAGE_MAP()

NXHtmlPreviewDlg::NXHtmlPreviewDlg(CWnd* parent) : CDialog(kHtmlPreviewTemplate, parent) {}
NXHtmlPreviewDlg::~NXHtmlPreviewDlg() = default;
BOOL NXHtmlPreviewDlg::OnInitDialog() { return CDialog::OnInitDialog(); }
BOOL NXHtmlPreviewDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return CDialog::OnNotify(wParam, lParam, result);
}
void NXHtmlPreviewDlg::OnSize(UINT, int, int) {}
