// The dialog base of the input pads: a strip across the lower third of the
// screen above the soft keys, placed again when the screen settings change,
// closed as cancelled when it is activated without a window losing
// activation (another program came and went) or by its close key.
// UI thread only.
#pragma once
#include "platform/framework/Dialog.h"

// Soft keys of the pads.
inline constexpr plat::UINT ID_NX_PADCLOSE = 40144;
inline constexpr plat::UINT kPadMenuBar = 178;

class CBasicPad : public plat::CDialog {
  DECLARE_DYNAMIC(CBasicPad)
 public:
  explicit CBasicPad(plat::UINT templateId, plat::CWnd* parent = nullptr);

  plat::BOOL OnInitDialog() override;
  // Ends the dialog with IDOK, as the framework's does.
  void OnOK() override;

  // Computes the pad's screen rectangle, moves the pad there and stores the
  // rectangle in `placed`. The base: the lower third of the display (height
  // cut to whole items when an item height is set), full width, its first
  // child filling it.
  virtual void PlacePad(plat::RECT* placed);

 protected:
  int m_itemHeight = 0;

  void OnSettingChange(plat::UINT flags, const char16_t* section);
  void OnActivate(plat::UINT state, plat::CWnd* other, plat::BOOL minimized);
  void OnClosePad();

  // The display's width and height (current settings) and the caption height.
  static void DisplayMetrics(int* width, int* height, int* caption);
  // While the input panel is shown, moves the pad's rectangle up so that it
  // ends where the panel begins (never above the work area).
  static void KeepAboveInputPanel(plat::RECT* r);

  DECLARE_MESSAGE_MAP()
};
