#include "quillo/message/NXColorPaletteDlg.h"

using namespace plat;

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

const NXPaletteColor* FindHtmlPaletteColor(COLORREF color) {
  for (const NXPaletteColor& c : kHtmlPalette)
    if (c.color == color) return &c;
  return nullptr;
}

BEGIN_MESSAGE_MAP(NXColorPaletteDlg, NXUnFullScreenDlg)
  ON_WM_SIZE()
END_MESSAGE_MAP()

NXColorPaletteDlg::NXColorPaletteDlg(CWnd* parent)
    : NXUnFullScreenDlg(kColorPaletteTemplate, parent), m_buttons(new CBitmapButton[kHtmlPalette.size()]) {
  SetSize(kColorPaletteWidth, kColorPaletteHeight);
}

NXColorPaletteDlg::~NXColorPaletteDlg() = default;

BOOL NXColorPaletteDlg::OnInitDialog() { return NXUnFullScreenDlg::OnInitDialog(); }

void NXColorPaletteDlg::OnOK() {
  m_chosen = false;
  EndDialog(IDOK);
}

BOOL NXColorPaletteDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  return NXUnFullScreenDlg::OnCommand(wParam, lParam);
}

BOOL NXColorPaletteDlg::PreTranslateMessage(MSG* msg) { return NXUnFullScreenDlg::PreTranslateMessage(msg); }

void NXColorPaletteDlg::OnSize(UINT, int, int) {}

bool NXColorPaletteDlg::MoveFocus(UINT) { return false; }

bool ChooseHtmlColor(CWnd* parent, UINT titleId, COLORREF* color) {
  (void)parent, (void)titleId, (void)color;
  return false;
}
