// The message body: a rich edit in the mail font with the area-selection
// mode (started by the page; Enter stays a line break), Up and Down that
// leave the body at its first and last line, and the page's context menu on
// tap-and-hold. The virtual operations let the pages treat the plain body,
// the clickable view and the HTML body alike; here most do nothing.
// UI thread only.
#pragma once
#include <string>

#include "quillo/foundation/MailFont.h"
#include "quillo/foundation/NXAreaSelector.h"
#include "quillo/foundation/NXRichEditCtrl.h"

class NXMailRichEditCtrl : public NXRichEditCtrl, public NXAreaSelector {
 public:
  NXMailRichEditCtrl() = default;

  // The caret as a rectangle the size of "A" in the body font, in screen
  // coordinates; false when the caret cannot be read.
  virtual bool GetCaretScreenRect(plat::RECT* rect);
  virtual MailFont* GetFont() { return &m_bodyFont; }
  virtual int GetLinkKind() { return 0; }
  virtual void GetLinkText(std::u16string* text) { (void)text; }
  virtual void MoveCaretToFirstVisibleLine();
  virtual void MoveCaretToEnd();
  virtual void KeepCaretInView() {}
  virtual bool HasNoLink() { return false; }
  virtual void GetLinkRange(long* first, long* last) { (void)first, (void)last; }
  virtual bool IsEndVisible() { return false; }
  virtual bool SelectLastLink() { return false; }
  virtual bool ResetDocument() { return true; }
  virtual void StartMarking() {}
  virtual void GetCaretPoint(plat::POINT* pt);
  // The page scrolls the body in rows of `rowHeight` pixels: a plain body's
  // rows are its lines; a body whose lines differ in height (pictures)
  // counts rows of its pixels. Rows of the whole text, rows scrolled off the
  // top (a part row counts), and a scroll by rows (> 0 towards the end).
  virtual int ScrollRowCount(int rowHeight);
  virtual int FirstScrollRow(int rowHeight);
  virtual void ScrollRows(int rows, int rowHeight);

  // Enter is the body's line break, never a step of the mode.
  bool Advance() override { return false; }

  void SetUpFocusWnd(plat::HWND wnd) { m_upFocus = wnd; }
  bool IsReadOnly() const;
  int GetLineCount() const;
  // The body font at the system size and its underlined twin for links;
  // the window takes the body font, the selection stays.
  void UpdateFonts();
  int LineHeight() const { return m_lineHeight; }

  // The text with LF line ends, as the control counts positions.
  void GetTextLF(std::u16string* text);
  int GetTextLengthLF();
  // The selection with CR LF line ends; empty without a selection.
  void GetSelectedText(std::u16string* text);
  // The client area as tall as the text wants, top 0.
  void GetContentRect(plat::RECT* rect);
  // The characters inside a client rectangle (clipped to the formatting
  // rectangle), starting one before the top-left one.
  void GetCharRangeInRect(long* first, long* last, const plat::RECT& rect) const;
  // The focus to the tool page's tabs.
  void FocusToolButtons();

 protected:
  void PreSubclassWindow() override;

  void OnKeyDown(plat::UINT vk, plat::UINT repeat, plat::UINT flags);
  void OnChar(plat::UINT ch, plat::UINT repeat, plat::UINT flags);
  void OnLButtonDown(plat::UINT flags, plat::POINT pt);
  plat::UINT OnGetDlgCode();
  plat::BOOL OnReflectKillFocus();
  plat::BOOL OnReflectChange();
  DECLARE_MESSAGE_MAP()

  plat::HWND m_upFocus = nullptr;
  std::u16string m_textLF;
  int m_lineHeight = 0;
  MailFont m_bodyFont;
  MailFont m_smallFont;
  MailFont m_linkFont;
};
