// The strip under (portrait) or beside (landscape) the HTML compose body that
// shows the decoration at the caret as bitmaps: text colour, size, blink and
// alignment. It reads a format state it does not own and redraws only when
// one of those four changed. UI thread only.
#pragma once
#include "platform/drawing/GdiTypes.h"
#include "platform/framework/ButtonCtrls.h"

class NXFormatState;

class CStateDisplayDecorationBar : public plat::CStatic {
  DECLARE_DYNAMIC(CStateDisplayDecorationBar)
 public:
  static constexpr plat::UINT kPortraitBackground = 610;
  static constexpr plat::UINT kLandscapeBackground = 612;
  static constexpr plat::UINT kBlinkIcon = 603;

  CStateDisplayDecorationBar();
  ~CStateDisplayDecorationBar() override;

  // REQUIRES: `state` outlives the bar (or is reset to null first).
  void SetFormatState(const NXFormatState* state) { m_state = state; }
  // Reads the state; when colour, size, blink or alignment changed, picks
  // the icons and draws. True when it drew.
  bool Update();

  plat::UINT ColorIcon() const { return m_colorIcon; }
  plat::UINT SizeIcon() const { return m_sizeIcon; }
  plat::UINT AlignmentIcon() const { return m_alignmentIcon; }
  bool BlinkShown() const { return m_lastBlink != 0; }

  // The colour's icon; `previous` for a colour outside the palette.
  static plat::UINT IconForColor(plat::COLORREF color, plat::UINT previous);
  static plat::UINT IconForSize(int size);
  static plat::UINT IconForAlignment(int alignment);

 protected:
  void PreSubclassWindow() override;
  void Draw(plat::HDC dc);

  void OnPaint();
  void OnSetFocus(plat::CWnd* old);
  void OnKillFocus(plat::CWnd* next);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

  const NXFormatState* m_state = nullptr;
  plat::HDC m_dc = nullptr;  // of the window, taken when attached
  plat::UINT m_colorIcon = 613;
  plat::UINT m_sizeIcon = 600;
  plat::UINT m_blinkIcon = kBlinkIcon;
  plat::UINT m_alignmentIcon = 604;
  plat::COLORREF m_lastColor = 0;
  int m_lastSize = 3;
  int m_lastBlink = 0;
  int m_lastAlignment = 1;
};
