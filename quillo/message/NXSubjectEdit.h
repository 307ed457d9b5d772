// The subject field of the message pages: a flexible edit that paints its
// own text so that pictograms show as glyphs ("〓" without the glyph set)
// and the selection is highlighted across them. A read-only subject hides
// its caret outside area selection, asks the page for the neighbouring
// message on Left and Right and hands Up and Down to the neighbour fields.
// UI thread only.
#pragma once
#include "quillo/foundation/NXFlexibleEdit.h"

class NXSubjectEdit : public NXFlexibleEdit {
 public:
  NXSubjectEdit() = default;

  void SetRedrawSelectionAlways(bool on) { m_redrawSelectionAlways = on; }
  void SetGlyphSize(int size) { m_glyphSize = size; }

  void Begin() override;
  void End() override;
  void MoveCaretToFirstVisibleLine() override;

 protected:
  plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;

  void OnPaint();
  void OnKeyDown(plat::UINT vk, plat::UINT repeat, plat::UINT flags);
  void OnMouseMove(plat::UINT flags, plat::POINT pt);
  void OnLButtonUp(plat::UINT flags, plat::POINT pt);
  plat::BOOL OnReflectSetFocus();
  plat::BOOL OnReflectKillFocus();
  plat::BOOL OnReflectChange();
  DECLARE_MESSAGE_MAP()

 private:
  bool HasFocus() const;
  // Characters [first, last] of the visible text for a client rectangle.
  void CharRange(const plat::RECT& rect, int* first, int* last) const;
  void InvalidatePictogramCells(int first, int last);
  void PaintRange(plat::CDC* dc, int first, int last);
  void PaintRange(int first, int last);
  // Repaints what changed in the drawn selection.
  void TrackSelection();

  int m_drawnStart = -1;
  int m_drawnEnd = -1;
  bool m_redrawSelectionAlways = false;
  bool m_firstPaintDone = false;
  bool m_composing = false;
  bool m_pendingFullPaint = false;
  int m_glyphSize = 0;
  int m_lineHeight = 0;
  plat::MSG m_lastComposition{};
  bool m_hasFocus = false;
};
