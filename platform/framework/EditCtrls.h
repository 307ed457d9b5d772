// The framework's wrappers of the edit and the rich edit (platform/controls/
// Edit.h): thin calls that send the control's messages.
#pragma once
#include "platform/controls/Edit.h"
#include "platform/framework/Wnd.h"

namespace plat {

class CEdit : public CWnd {
  DECLARE_DYNAMIC(CEdit)
 public:
  CEdit() = default;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  // ---- Selection and text ----
  DWORD GetSel() const;  // MAKELONG(start, end), each cut to 16 bits
  void GetSel(int& start, int& end) const;
  // A start of -1 removes the selection and leaves the caret.
  void SetSel(int start, int end, BOOL noScroll = FALSE);
  void SetSel(DWORD selection, BOOL noScroll = FALSE);
  void ReplaceSel(const char16_t* text, BOOL canUndo = FALSE);
  void Clear();
  void Copy();
  void Cut();
  void Paste();
  BOOL Undo();
  BOOL CanUndo() const;
  void EmptyUndoBuffer();
  BOOL GetModify() const;
  void SetModify(BOOL modified = TRUE);
  void LimitText(int chars = 0);
  void SetLimitText(UINT chars);
  UINT GetLimitText() const;
  BOOL SetReadOnly(BOOL readOnly = TRUE);
  void SetPasswordChar(char16_t ch);
  char16_t GetPasswordChar() const;

  // ---- Lines and positions ----
  int GetLineCount() const;
  int GetLine(int line, char16_t* buffer, int capacity) const;  // not terminated
  int LineIndex(int line = -1) const;
  int LineFromChar(int pos = -1) const;
  int LineLength(int pos = -1) const;
  void LineScroll(int lines, int chars = 0);
  int GetFirstVisibleLine() const;
  // Client coordinates of a character; (-1, -1) when there is none.
  POINT PosFromChar(UINT pos) const;
  // MAKELONG(character, line) of the boundary nearest to a client point.
  int CharFromPos(POINT pt) const;
  void GetRect(RECT* rect) const;
  void SetRect(const RECT* rect);
  void SetRectNP(const RECT* rect);
  void SetMargins(UINT left, UINT right);
  DWORD GetMargins() const;
};

class CRichEditCtrl : public CWnd {
  DECLARE_DYNAMIC(CRichEditCtrl)
 public:
  CRichEditCtrl() = default;
  // REQUIRES: riched20.dll is loaded (FALSE otherwise).
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  void GetSel(long& start, long& end) const;
  void GetSel(CHARRANGE& range) const;
  void SetSel(long start, long end);
  void SetSel(CHARRANGE& range);
  void ReplaceSel(const char16_t* text, BOOL canUndo = FALSE);
  void PasteSpecial(UINT format, DWORD aspect = 0, uintptr_t param = 0);
  BOOL SetReadOnly(BOOL readOnly = TRUE);
  DWORD SetEventMask(DWORD mask);
  DWORD GetEventMask() const;
  void LimitText(long chars = 0);
  long GetLimitText() const;
  long LineFromChar(long pos) const;
  int LineIndex(int line = -1) const;
  int LineLength(int line = -1) const;
  int GetLineCount() const;
  int GetFirstVisibleLine() const;
  void LineScroll(int lines, int chars = 0);
  // The position after the last character for one past the end.
  POINT PosFromChar(UINT pos) const;
  int CharFromPos(POINT pt) const;
  long GetTextLength() const;
  void GetRect(RECT* rect) const;
  void Clear();
  void Copy();
  void Cut();
  void Paste();
  BOOL Undo();
  BOOL CanUndo() const;
  void EmptyUndoBuffer();
  BOOL GetModify() const;
  void SetModify(BOOL modified = TRUE);
};

}  // namespace plat
