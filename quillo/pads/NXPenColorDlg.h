// The pen colour palette: 24 colour buttons, 6 columns of 4. A button ends
// the dialog with its colour chosen; OK ends it with nothing chosen. The
// arrow keys move in a column with wrap-around, and Left and Right wrap
// from the outer columns. UI thread only.
#pragma once
#include "platform/framework/ButtonCtrls.h"
#include "quillo/foundation/NXUnFullScreenDlg.h"
#include "quillo/pads/PenColors.h"

inline constexpr plat::UINT kPenColorTemplate = 138;
inline constexpr int kPenColorButtonCount = kPenColourCount;

class NXPenColorDlg : public NXUnFullScreenDlg {
 public:
  explicit NXPenColorDlg(plat::CWnd* parent = nullptr);

  // In: the current colour (its button gets the focus). Out: the chosen one.
  plat::COLORREF m_colour = 0;
  bool m_chosen = false;

  plat::BOOL OnInitDialog() override;
  plat::BOOL PreTranslateMessage(plat::MSG* msg) override;
  void OnOK() override;

 protected:
  void OnColorButton(plat::UINT id);
  void OnSize(plat::UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()

 private:
  void PlaceButtons();
  plat::CBitmapButton m_buttons[kPenColorButtonCount];
};
