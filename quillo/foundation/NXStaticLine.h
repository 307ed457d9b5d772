// A separator line with an optional right-aligned caption. Colours of the
// background and text are colour words: a system colour index with the
// flag 0x40000000, or a plain colour. UI thread only.
#pragma once
#include "platform/framework/ButtonCtrls.h"

inline constexpr plat::DWORD kSysColorFlag = 0x40000000;

class NXStaticLine : public plat::CStatic {
 public:
  NXStaticLine();

  void SetLineColor(plat::COLORREF color);
  void SetBackColor(plat::DWORD colorWord);
  void SetTextColor(plat::DWORD colorWord);
  void SetPenStyle(int style) { m_penStyle = style; }  // 5: no line
  void SetTextFormat(plat::UINT format) { m_textFormat = format; }

  void CalcWindowRect(plat::RECT* clientRect, plat::UINT adjustType = adjustBorder) override;

 protected:
  int m_lineWidth = 1;
  int m_penStyle = 1;  // dashed
  plat::DWORD m_backColor;
  plat::DWORD m_textColor;
  plat::COLORREF m_lineColor = 0x00008080;
  plat::UINT m_textFormat = 0x826;  // right, centred vertically, one line, no prefix

  void OnPaint();
  void OnLButtonDown(plat::UINT flags, plat::POINT pt);
  DECLARE_MESSAGE_MAP()
};
