// The body of the text view and text compose pages: a mail rich edit that
// paints its own text. Pictograms are drawn as glyphs ("〓" without the glyph
// set); in the read-only view every link is underlined in the link colours,
// the current link is framed by a dotted rectangle while the control has the
// focus, Up and Down walk the links, a tap on a link asks the page for the
// link's menu and Left and Right ask for the neighbouring message.
// UI thread only.
#pragma once
#include <string>
#include <vector>

#include "platform/framework/GdiObjects.h"
#include "quillo/foundation/NXLinkScanner.h"
#include "quillo/foundation/NXMailRichEditCtrl.h"

class NXRichClickableView : public NXMailRichEditCtrl {
 public:
  NXRichClickableView();
  ~NXRichClickableView() override;

  // Finds the links of the current text and makes the one at the caret
  // current; the page calls it after setting a new body.
  void ScanLinks();
  // The link at the caret (or the nearest on screen), -1 for none.
  int LinkAtCaret();
  // The kind of the link under a client point and its text; 0 and an empty
  // text when there is none.
  int LinkAtPoint(plat::POINT pt, std::u16string* text);
  // Follows a changed selection: the current link moves with the caret and
  // the old and new link are repainted.
  void Synchronise();

  int CurrentLink() const { return m_currentLink; }
  const NXLinkScanner& Links() const { return m_links; }

  bool GetCaretScreenRect(plat::RECT* rect) override;
  int GetLinkKind() override;
  void GetLinkText(std::u16string* text) override;
  void MoveCaretToFirstVisibleLine() override;
  void KeepCaretInView() override;
  bool HasNoLink() override { return HasNoLink(m_currentLink); }
  bool HasNoLink(int index);
  void GetLinkRange(long* first, long* last) override;
  void GetLinkRange(plat::RECT* rect);
  bool IsEndVisible() override;
  bool SelectLastLink() override;
  bool ResetDocument() override { return true; }

  void End() override;
  bool Advance() override;

  plat::BOOL PreTranslateMessage(plat::MSG* msg) override;

 protected:
  void PreSubclassWindow() override;
  plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;

  int OnCreate(plat::CREATESTRUCTW* cs);
  void OnPaint();
  plat::BOOL OnEraseBkgnd(plat::CDC* dc);
  void OnLButtonDown(plat::UINT flags, plat::POINT pt);
  void OnLButtonUp(plat::UINT flags, plat::POINT pt);
  void OnMouseMove(plat::UINT flags, plat::POINT pt);
  void OnKeyDown(plat::UINT vk, plat::UINT repeat, plat::UINT flags);
  void OnSize(plat::UINT type, int cx, int cy);
  plat::UINT OnGetDlgCode();
  plat::HBRUSH CtlColor(plat::CDC* dc, plat::UINT code);
  plat::BOOL OnReflectSetFocus();
  plat::BOOL OnReflectKillFocus();
  plat::BOOL OnReflectChange();
  plat::BOOL OnReflectUpdate();
  DECLARE_MESSAGE_MAP()

 private:
  bool HasFocus() const;
  bool ViewMode() const { return IsReadOnly() && !IsActive(); }
  bool LinkOnScreen(int index);
  void VisibleRange(long* first, long* last);
  plat::POINT PosFromChar(long index) const;
  int LineFromChar(long index) const;
  long LineIndex(int line) const;
  void RepaintLink(int index);
  void PaintRange(plat::CDC* dc, long first, long last);
  void InvalidatePictogramCells(long first, long last);
  bool IsPictogramAt(long index) const;
  // The edit's row pitch, which can be taller than the line height.
  int RowHeight() const;
  // Brings the text copy, its pictograms and its links up to the window's
  // text, working on the changed span only.
  void SyncText();
  void EnsureText() {
    if (m_textStale) SyncText();
  }
  // Before a message that may change the text: the copy goes stale; when it
  // was current and the change is one whose end the caret marks (typing,
  // deleting, pasting), the selection before it is kept.
  void BeforeTextChange(bool caretMarksEnd);
  // Takes in a change of that kind from the selection before and after it
  // and the new length, reading only the changed span; false when they do
  // not make a change (the whole text is read then).
  bool SyncChangedSpan();
  void ApplyChange(long from, long removed, long inserted);
  void ScrollBackBlankRows();
  void ReadOrientation();
  void SetCaretShown(bool shown);

  std::u16string m_tappedLink;
  plat::COLORREF m_textColor = 0x000000;
  plat::COLORREF m_backColor = 0xFFFFFF;
  plat::CBrush m_backBrush;
  plat::COLORREF m_linkTextColor = 0xFF0000;
  plat::COLORREF m_linkBackColor = 0xFFFFFF;
  // The text as last seen (LF line ends, as positions count) and the
  // sorted positions of its pictograms.
  std::u16string m_lastText;
  std::vector<long> m_pictograms;
  std::u16string m_readBuffer;
  bool m_textStale = true;
  bool m_spanKnown = false;  // m_spanSel holds the selection before the one change since the copy
  plat::CHARRANGE m_spanSel{0, 0};
  int m_updatesHeard = 0;
  bool m_holdPaint = false;
  long m_selStart = -1;
  long m_selEnd = -1;
  int m_currentLink = -1;
  bool m_composing = false;
  plat::MSG m_lastComposition{};
  bool m_glyphCellsPending = false;
  NXLinkScanner m_links;
  bool m_paintedOnce = false;
  bool m_orientationChanged = false;
  int m_orientation = 1;
  bool m_caretHidden = false;
  bool m_hasFocus = false;
};
