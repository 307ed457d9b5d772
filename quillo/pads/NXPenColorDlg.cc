/*
 * Offers pen colours as a grid of bitmap buttons and closes as soon as one is pressed. A colour
 * button and OnOK both end the dialog with IDOK, so m_chosen is what tells a choice from none.
 * kPenColorButtons and m_buttons share one index, which runs down each column before moving to the
 * next; the arrow keys rely on that order.
 */
#include "quillo/pads/NXPenColorDlg.h"

#include "platform/framework/WinApp.h"
#include "platform/windows/Windows.h"
#include "quillo/foundation/MenuFunctions.h"

using namespace plat;

namespace {

constexpr int kRows = 4;
constexpr int kColumns = 6;
constexpr int kButtonSize = 44;
// The grid and its margins: nothing empty under the last row.
constexpr int kDialogWidth = 282;
constexpr int kDialogHeight = 194;
constexpr UINT kSoftKeys = 152;  // OK and キャンセル: both leave the colour as it was

int IndexOf(int id) {
  for (int i = 0; i < kPenColorButtonCount; ++i) {
    if (kPenColorButtons[i].id == id) return i;
  }
  return -1;
}

}  // namespace

// The range spans 24 ids, as many as the 4 by 6 grid has places.
BEGIN_MESSAGE_MAP(NXPenColorDlg, NXUnFullScreenDlg)
  ON_COMMAND_RANGE(1166, 1189, OnColorButton)
  ON_WM_SIZE()
END_MESSAGE_MAP()

NXPenColorDlg::NXPenColorDlg(CWnd* parent) : NXUnFullScreenDlg(kPenColorTemplate, parent) { SetSize(kDialogWidth, kDialogHeight); }

BOOL NXPenColorDlg::OnInitDialog() {
  NXUnFullScreenDlg::OnInitDialog();
  SetWindowText(u"ペンの色");
  CreateDialogMenuBar(m_hWnd, AfxGetResourceHandle(), kSoftKeys);
  for (int i = 0; i < kPenColorButtonCount; ++i) {
    const PenColorButton& b = kPenColorButtons[i];
    CBitmapButton& button = m_buttons[i];
    if (!button.SubclassDlgItem(static_cast<UINT>(b.id), this)) continue;
    button.SetButtonStyle(BS_OWNERDRAW, TRUE);
    button.LoadBitmaps(b.bitmap, b.bitmap, b.focusedBitmap, b.bitmap);
    button.SizeToContent();
  }
  // The dialog took its size before the buttons were bound.
  PlaceButtons();
  for (int i = 0; i < kPenColorButtonCount; ++i) {
    if (kPenColorButtons[i].colour == m_colour && m_buttons[i].m_hWnd) {
      GotoDlgCtrl(&m_buttons[i]);
      break;
    }
  }
  // FALSE keeps the focus just set on the current colour; TRUE would let the dialog manager choose
  // the control.
  return FALSE;
}

void NXPenColorDlg::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  PlaceButtons();
}

void NXPenColorDlg::PlaceButtons() {
  for (int i = 0; i < kPenColorButtonCount; ++i) {
    if (!m_buttons[i].m_hWnd) continue;
    const PenColorButton& b = kPenColorButtons[i];
    m_buttons[i].SetWindowPos(nullptr, b.x, b.y, kButtonSize, kButtonSize, SWP_NOZORDER | SWP_SHOWWINDOW);
  }
}

void NXPenColorDlg::OnColorButton(UINT id) {
  const int i = IndexOf(static_cast<int>(id));
  if (i < 0) return;
  m_colour = kPenColorButtons[i].colour;
  m_chosen = true;
  EndDialog(IDOK);
}

void NXPenColorDlg::OnOK() {
  m_chosen = false;
  EndDialog(IDOK);
}

BOOL NXPenColorDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN) {
    const int i = IndexOf(::plat::GetDlgCtrlID(msg->hwnd));
    // The parent test keeps out a control of another window that happens to have the same id.
    if (i >= 0 && ::plat::GetParent(msg->hwnd) == m_hWnd) {
      // Index 7 is column 1, row 3: Down wraps to 4, and Up from 4 returns to 7. Left and Right
      // are handled only at the outer columns, where 2 and 22 lead to each other; other moves are
      // left to the base class.
      const int column = i / kRows, row = i % kRows;
      int target = -1;
      switch (msg->wParam) {
        case VK_UP: target = column * kRows + (row + kRows - 1) % kRows; break;
        case VK_DOWN: target = column * kRows + (row + 1) % kRows; break;
        case VK_LEFT: if (column == 0) target = (kColumns - 1) * kRows + row; break;
        case VK_RIGHT: if (column == kColumns - 1) target = row; break;
        default: break;
      }
      if (target >= 0 && m_buttons[target].m_hWnd) {
        GotoDlgCtrl(&m_buttons[target]);
        return TRUE;
      }
    }
  }
  return NXUnFullScreenDlg::PreTranslateMessage(msg);
}
