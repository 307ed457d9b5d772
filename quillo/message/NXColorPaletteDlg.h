// The colour palette of HTML mail: 24 fixed colours on bitmap buttons in a
// grid of six columns and four rows, for the text or the background colour.
// Opens on the current colour (its button has the focus); a colour button
// ends it with that colour, the OK soft key ends it with nothing chosen.
// Dialog 138, which the pen colour dialog of the canvas shares with a table
// of its own. UI thread only; modal.
#pragma once
#include <array>
#include <memory>
#include <string>

#include "platform/drawing/GdiTypes.h"
#include "platform/framework/ButtonCtrls.h"
#include "quillo/foundation/NXUnFullScreenDlg.h"

inline constexpr plat::UINT kColorPaletteTemplate = 138;
inline constexpr int kColorPaletteWidth = 282;
// The grid and its margins: nothing empty under the last row.
inline constexpr int kColorPaletteHeight = 194;
// Message texts of the two titles.
inline constexpr plat::UINT kTextColorTitle = 20205;
inline constexpr plat::UINT kBackColorTitle = 20206;

struct NXPaletteColor {
  int id;  // the button
  plat::COLORREF color;
  int column, row;
  plat::UINT normal, selected, focused, disabled;  // bitmaps
};
inline constexpr int kPaletteColumns = 6;
inline constexpr int kPaletteRows = 4;
extern const std::array<NXPaletteColor, 24> kHtmlPalette;

// The palette entry of a colour, or null.
const NXPaletteColor* FindHtmlPaletteColor(plat::COLORREF color);

class NXColorPaletteDlg : public NXUnFullScreenDlg {
 public:
  explicit NXColorPaletteDlg(plat::CWnd* parent);
  ~NXColorPaletteDlg() override;

  void SetTitle(std::u16string title) { m_title = std::move(title); }
  // In: the current colour; out, when chosen: the colour picked.
  void SetColor(plat::COLORREF color) { m_color = color; }
  plat::COLORREF GetColor() const { return m_color; }
  bool IsChosen() const { return m_chosen; }

  plat::BOOL OnInitDialog() override;
  // The OK soft key: nothing chosen.
  void OnOK() override;
  plat::BOOL OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;
  plat::BOOL PreTranslateMessage(plat::MSG* msg) override;

 protected:
  void OnSize(plat::UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()

  // Arrow keys among the buttons; true when the key was taken.
  bool MoveFocus(plat::UINT vk);

  std::u16string m_title;
  plat::COLORREF m_color = 0;
  bool m_chosen = false;
  std::unique_ptr<plat::CBitmapButton[]> m_buttons;
};

// Runs the palette over `parent` with the title of message `titleId`, opening
// on *color. True when a colour was chosen; *color is then that colour.
bool ChooseHtmlColor(plat::CWnd* parent, plat::UINT titleId, plat::COLORREF* color);
