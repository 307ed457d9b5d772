// The pictogram and web pictogram pads: a whole glyph set as a grid with a
// cursor cell, moved by arrow keys, taps and the scroll bar. The current
// pictogram is sent to the target window (WM_NX_PADINPUT, wParam 1) by the
// select key, by Enter (which keeps the pad open) and by a second tap on
// the current cell. OK closes the pad as cancelled. UI thread only.
#pragma once
#include <cstdint>

#include "quillo/pads/CBasicPad.h"
#include "quillo/pads/NXPictureCharSet.h"

inline constexpr plat::UINT kPictureCharPadTemplate = 128;

class CPictCharPadBase : public CBasicPad {
  DECLARE_DYNAMIC(CPictCharPadBase)
 public:
  void SetTarget(plat::CWnd* target) { m_target = target; }
  // The code of the current cell; 0 when it holds no glyph.
  uint16_t GetCurrentCode() const;
  // Moves the cursor; a new first visible row scrolls the grid.
  void MoveSelection(int row, int column, int first);

  int currentRow() const { return m_row; }
  int currentColumn() const { return m_column; }
  int firstVisibleRow() const { return m_first; }
  int visibleRows() const { return m_visibleRows; }

  plat::BOOL OnInitDialog() override;
  void PlacePad(plat::RECT* placed) override;
  plat::BOOL PreTranslateMessage(plat::MSG* msg) override;
  // Stays open after an Enter that sent the pictogram; otherwise cancels.
  void OnOK() override;

 protected:
  // `lastColumn`: the column of the set's last glyph in the grid.
  CPictCharPadBase(NXPictureCharSet::Kind kind, int lastColumn, plat::CWnd* parent);

  void OnPaint();
  void OnKeyDown(plat::UINT key, plat::UINT repeat, plat::UINT flags);
  void OnLButtonDown(plat::UINT flags, plat::POINT pt);
  void OnVScroll(plat::UINT code, plat::UINT pos, plat::CWnd* scrollBar);
  void OnPadSelect();

  DECLARE_MESSAGE_MAP()

 private:
  void SendCurrent();
  plat::RECT CellRect(int row, int column) const;
  void DrawCell(plat::HDC dc, int row, int column, bool current);

  NXPictureCharSet m_set;
  const int m_lastColumn;
  int m_row = 0;
  int m_column = 0;
  int m_first = 0;
  int m_visibleRows = 0;
  plat::CWnd* m_target = nullptr;
  bool m_enter = false;
};

class CPictureCharPad : public CPictCharPadBase {
  DECLARE_DYNAMIC(CPictureCharPad)
 public:
  explicit CPictureCharPad(plat::CWnd* parent = nullptr);
};

class CWebPictCharPad : public CPictCharPadBase {
  DECLARE_DYNAMIC(CWebPictCharPad)
 public:
  explicit CWebPictCharPad(plat::CWnd* parent = nullptr);
};
