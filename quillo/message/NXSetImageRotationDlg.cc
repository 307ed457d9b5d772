/*
 * Turns the checked radio button of a dialog template into an angle. The kChoices table drives
 * both halves: OnInitDialog has Layout stack the radio buttons in table order, and OnConfirm walks
 * the same table to find the checked one, stores its angle in m_angle and ends the dialog.
 */
#include "quillo/message/NXSetImageRotationDlg.h"

#include "platform/drawing/GdiText.h"
#include "platform/windows/Windows.h"

using namespace plat;

IMPLEMENT_DYNAMIC(NXSetImageRotationDlg, CDialog)

BEGIN_MESSAGE_MAP(NXSetImageRotationDlg, NXUnFullScreenDlg)
  ON_COMMAND(kRotationConfirmId, OnConfirm)
END_MESSAGE_MAP()

namespace {

struct Choice {
  int id;
  float angle;
};
// Top to bottom.
constexpr Choice kChoices[] = {{kRotate90Id, 90.0f}, {kRotate270Id, 270.0f}, {kRotate180Id, 180.0f}, {kRotate0Id, 0.0f}};

constexpr int kMargin = 5;
constexpr int kRadioX = 30;
constexpr int kConfirmX = 90;
constexpr int kConfirmWidth = 75;
constexpr int kExtraHeight = 15;

}  // namespace

NXSetImageRotationDlg::NXSetImageRotationDlg(CWnd* parent) : NXUnFullScreenDlg(kImageRotationTemplate, parent) {
  SetSize(250, 310);
}

void NXSetImageRotationDlg::DoDataExchange(CDataExchange* pDX) {
  NXUnFullScreenDlg::DoDataExchange(pDX);
  DDX_Control(pDX, kRotationPromptId, m_prompt);
}

BOOL NXSetImageRotationDlg::OnInitDialog() {
  NXUnFullScreenDlg::OnInitDialog();
  ModifyStyle(WS_CHILD, WS_POPUP);
  Layout();
  CheckDlgButton(kRotate0Id, BST_CHECKED);
  return TRUE;
}

// Each control as high as its word-wrapped text needs, one below the other.
void NXSetImageRotationDlg::Layout() {
  RECT client;
  GetClientRect(&client);
  CClientDC dc(this);
  // DrawText measures with the font selected in the DC, so the dialog's own font goes in first;
  // with another font the heights would not match the text.
  CFont* old = dc.SelectObject(GetFont());
  auto place = [&](int id, int x, int width, int y) {
    CWnd* control = GetDlgItem(id);
    // A missing control takes no room: y comes back unchanged and the next control moves up.
    if (!control) return y;
    CString text;
    control->GetWindowText(text);
    // The width is fixed and DT_CALCRECT extends the bottom. Text 32 pixels high gives a control
    // of 32 + 15 = 47, and the next one starts at y + 47.
    RECT measured{0, 0, width, 0};
    dc.DrawText(text.GetString(), text.GetLength(), &measured,
                DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
    const int height = measured.bottom - measured.top + kExtraHeight;
    control->MoveWindow(x, y, width, height, TRUE);
    return y + height;
  };
  int y = place(kRotationPromptId, kMargin, client.right - kMargin, kMargin);
  for (const Choice& c : kChoices) y = place(c.id, kRadioX, client.right - kRadioX, y);
  place(kRotationConfirmId, kConfirmX, kConfirmWidth, y + kMargin);
  if (old) dc.SelectObject(old);
}

void NXSetImageRotationDlg::OnConfirm() {
  for (const Choice& c : kChoices) {
    if (IsDlgButtonChecked(c.id) == BST_CHECKED) {
      m_angle = c.angle;
      break;
    }
  }
  EndDialog(1);
}
