/*
 * Shows a fixed table of colours as a grid of bitmap buttons and hands the picked one back to the
 * caller. kHtmlPalette drives it all: m_buttons runs parallel to it by index, and its ids, columns
 * and rows serve set-up, layout, clicks and arrow keys. The title and the current colour must be
 * set before DoModal, because OnInitDialog reads them. A colour button and the OK key both end the
 * dialog with IDOK, so m_chosen tells them apart.
 */
#include "quillo/message/NXColorPaletteDlg.h"

#include "platform/framework/WinApp.h"
#include "platform/windows/Controls.h"
#include "platform/windows/Input.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/foundation/MenuFunctions.h"
#include "quillo/foundation/ResourceText.h"

using namespace plat;

// Colours are COLORREF values, 0x00BBGGRR: 0x0000FF is red and 0xFF0000 blue. The first sixteen
// entries fill columns 0 to 3 row by row, the last eight columns 4 and 5 from top to bottom.
// Colours and cells must stay unique, since the look-ups return the first match.
const std::array<NXPaletteColor, 24> kHtmlPalette = {{
    {1166, 0x000000, 0, 0, 361, 361, 362, 361},
    {1167, 0x003366, 1, 0, 443, 443, 444, 443},
    {1168, 0x0A50FF, 2, 0, 373, 373, 374, 373},
    {1169, 0x003100, 3, 0, 451, 451, 452, 451},
    {1170, 0x555555, 0, 1, 383, 383, 384, 383},
    {1171, 0x0000FF, 1, 1, 367, 367, 368, 367},
    {1172, 0x00A5FF, 2, 1, 385, 385, 380, 385},
    {1173, 0x336600, 3, 1, 453, 453, 454, 453},
    {1174, 0xBEBEBE, 0, 2, 389, 389, 390, 389},
    {1175, 0xFF00FF, 1, 2, 393, 393, 394, 393},
    {1176, 0x00FFFF, 2, 2, 447, 447, 448, 447},
    {1177, 0x009900, 3, 2, 455, 455, 456, 455},
    {1178, 0xFFFFFF, 0, 3, 369, 369, 358, 369},
    {1179, 0xFFCCFF, 1, 3, 445, 445, 446, 445},
    {1180, 0xCCFFFF, 2, 3, 449, 449, 450, 449},
    {1181, 0xCCFFCC, 3, 3, 457, 457, 458, 457},
    {1182, 0x7B0000, 4, 0, 459, 459, 460, 459},
    {1183, 0xFF0000, 4, 1, 363, 363, 364, 363},
    {1184, 0xFFC800, 4, 2, 387, 387, 388, 387},
    {1185, 0xFFFFCC, 4, 3, 461, 461, 462, 461},
    {1186, 0x663300, 5, 0, 463, 463, 464, 463},
    {1187, 0x990066, 5, 1, 465, 381, 466, 465},
    {1188, 0xCC0099, 5, 2, 467, 467, 468, 467},
    {1189, 0xFFCCCC, 5, 3, 469, 469, 396, 405},
}};

// Only an exact match counts. The pointer leads into the constant table, so it stays valid after
// the call.
const NXPaletteColor* FindHtmlPaletteColor(COLORREF color) {
  for (const NXPaletteColor& c : kHtmlPalette)
    if (c.color == color) return &c;
  return nullptr;
}

namespace {

constexpr UINT kSoftKeys = 152;

const NXPaletteColor* AtCell(int column, int row) {
  for (const NXPaletteColor& c : kHtmlPalette)
    if (c.column == column && c.row == row) return &c;
  return nullptr;
}

}  // namespace

BEGIN_MESSAGE_MAP(NXColorPaletteDlg, NXUnFullScreenDlg)
  ON_WM_SIZE()
END_MESSAGE_MAP()

NXColorPaletteDlg::NXColorPaletteDlg(CWnd* parent)
    : NXUnFullScreenDlg(kColorPaletteTemplate, parent), m_buttons(new CBitmapButton[kHtmlPalette.size()]) {
  SetSize(kColorPaletteWidth, kColorPaletteHeight);
}

NXColorPaletteDlg::~NXColorPaletteDlg() = default;

BOOL NXColorPaletteDlg::OnInitDialog() {
  NXUnFullScreenDlg::OnInitDialog();
  SetWindowText(m_title.c_str());
  // OK and キャンセル: both leave the colour as it was.
  CreateDialogMenuBar(m_hWnd, AfxGetResourceHandle(), kSoftKeys);
  CWnd* focus = nullptr;
  for (size_t i = 0; i < kHtmlPalette.size(); ++i) {
    const NXPaletteColor& c = kHtmlPalette[i];
    CBitmapButton& button = m_buttons[i];
    // A button whose control is not in the dialog stays without a window; OnSize and MoveFocus
    // test for that and pass over it.
    if (!button.SubclassDlgItem(static_cast<UINT>(c.id), this)) continue;
    // CBitmapButton paints its pictures only as an owner-drawn button.
    button.SetButtonStyle(BS_OWNERDRAW, TRUE);
    button.LoadBitmaps(c.normal, c.selected, c.focused, c.disabled);
    if (c.color == m_color) focus = &button;
  }
  RECT client{};
  GetClientRect(&client);
  // A WM_SIZE that came before the buttons were attached moved none of them, so the grid is laid
  // out here.
  OnSize(0, client.right, client.bottom);
  if (focus) {
    GotoDlgCtrl(focus);
    // FALSE tells the dialog manager that the focus is already set; TRUE would let it move to the
    // first control.
    return FALSE;
  }
  // No button of this colour: none is focused.
  ::plat::SetFocus(m_hWnd);
  return FALSE;
}

void NXColorPaletteDlg::OnOK() {
  m_chosen = false;
  EndDialog(IDOK);
}

BOOL NXColorPaletteDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  // BN_CLICKED is 0, which menu commands carry as well, so the id decides. IDOK matches no entry
  // and goes on to the base class.
  if (HIWORD(wParam) == BN_CLICKED) {
    for (const NXPaletteColor& c : kHtmlPalette) {
      if (c.id != LOWORD(wParam)) continue;
      m_color = c.color;
      m_chosen = true;
      EndDialog(IDOK);
      return TRUE;
    }
  }
  return NXUnFullScreenDlg::OnCommand(wParam, lParam);
}

BOOL NXColorPaletteDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && MoveFocus(static_cast<UINT>(msg->wParam))) return TRUE;
  return NXUnFullScreenDlg::PreTranslateMessage(msg);
}

void NXColorPaletteDlg::OnSize(UINT, int, int) {
  for (size_t i = 0; i < kHtmlPalette.size(); ++i) {
    if (!m_buttons[i].GetSafeHwnd()) continue;
    const NXPaletteColor& c = kHtmlPalette[i];
    // Cells touch, with a margin of 7 pixels: column 4, row 1 has its left at 7 + 176 = 183 and
    // its top at 51.
    m_buttons[i].MoveWindow(7 + 44 * c.column, 7 + 44 * c.row, 44, 44, TRUE);
  }
}

bool NXColorPaletteDlg::MoveFocus(UINT vk) {
  const HWND focus = ::plat::GetFocus();
  const NXPaletteColor* from = nullptr;
  // The null test matters because a button without a window has a null handle too, which would
  // equal a missing focus.
  for (size_t i = 0; i < kHtmlPalette.size(); ++i)
    if (focus && m_buttons[i].GetSafeHwnd() == focus) from = &kHtmlPalette[i];
  if (!from) return false;
  int column = from->column, row = from->row;
  switch (vk) {
    // Adding kPaletteRows - 1 steps up without going negative: row 0 gives 3 % 4 = 3, while -1 % 4
    // would stay -1.
    case VK_UP: row = (row + kPaletteRows - 1) % kPaletteRows; break;
    case VK_DOWN: row = (row + 1) % kPaletteRows; break;
    case VK_LEFT:
      if (column != 0) return false;  // the dialog's own order
      column = kPaletteColumns - 1;
      break;
    // Only the step over the edge is handled here: from column 5 the focus goes to column 0 of the
    // same row.
    case VK_RIGHT:
      if (column != kPaletteColumns - 1) return false;
      column = 0;
      break;
    default: return false;
  }
  const NXPaletteColor* to = AtCell(column, row);
  if (!to) return false;
  if (CWnd* button = GetDlgItem(to->id)) GotoDlgCtrl(button);
  return true;
}

bool ChooseHtmlColor(CWnd* parent, UINT titleId, COLORREF* color) {
  NXColorPaletteDlg dialog(parent);
  dialog.SetTitle(LoadResourceText(titleId));
  dialog.SetColor(*color);
  // Both tests come before the write, so the caller's colour survives a cancel and the OK key
  // alike.
  if (dialog.DoModal() != IDOK || !dialog.IsChosen()) return false;
  *color = dialog.GetColor();
  return true;
}
