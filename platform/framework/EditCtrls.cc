/*
 * Turns method calls on an edit or rich edit into window messages and converts the replies back to
 * C++ types. Text, selection, limits and undo state live in the control and are asked for on each
 * call, so a window must be created or attached first. The two classes differ mainly in how
 * positions travel: the plain edit often packs two values into 16-bit halves, while the rich edit
 * passes structures by address. The local pack and unpack helpers serve the plain edit's points.
 */
#include "platform/framework/EditCtrls.h"

#include "platform/controls/Edit.h"

namespace plat {

namespace {
// Splits a packed reply into signed coordinates. The casts to int16_t keep positions above or left
// of the client area negative: a half of 0xFFEC becomes -20, not 65516. A reply of -1 means there
// is no such character and gives (-1, -1).
POINT Unpack(LRESULT r) {
  if (r == -1) return {-1, -1};
  return {static_cast<int16_t>(LOWORD(uintptr_t(r))), static_cast<int16_t>(HIWORD(uintptr_t(r)))};
}
// Each coordinate is cut to 16 bits, with negative ones in two's complement: -5 travels as 0xFFFB.
LPARAM Pack(POINT pt) { return MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)); }
}  // namespace

// ---- CEdit ----
IMPLEMENT_DYNAMIC(CEdit, CWnd)

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(kEditClass, nullptr, style, rect, parent, id);
}

DWORD CEdit::GetSel() const { return static_cast<DWORD>(SendMessage(EM_GETSEL)); }
// The control writes both ends through the pointers as full 32-bit values, so positions above
// 65535 survive, unlike in the packed form.
void CEdit::GetSel(int& start, int& end) const {
  DWORD s = 0, e = 0;
  SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  start = int(s);
  end = int(e);
}
void CEdit::SetSel(int start, int end, BOOL noScroll) {
  // A start of -1 arrives with all bits set, which is how EM_SETSEL recognises it.
  SendMessage(EM_SETSEL, WPARAM(intptr_t(start)), end);
  // EM_SETSEL does not bring the caret into view by itself; this second message does.
  if (!noScroll) SendMessage(EM_SCROLLCARET);
}
// The halves are widened with their sign so that -1 keeps its special meaning: MAKELONG(0, -1)
// becomes SetSel(0, -1) and selects everything. Positions above 32767 need the overload with two
// ints.
void CEdit::SetSel(DWORD selection, BOOL noScroll) {
  SetSel(static_cast<int16_t>(LOWORD(selection)), static_cast<int16_t>(HIWORD(selection)), noScroll);
}
void CEdit::ReplaceSel(const char16_t* text, BOOL canUndo) {
  // A null text is sent as an empty one, which deletes the selection.
  SendMessage(EM_REPLACESEL, canUndo, reinterpret_cast<LPARAM>(text ? text : u""));
}
void CEdit::Clear() { SendMessage(WM_CLEAR); }
void CEdit::Copy() { SendMessage(WM_COPY); }
void CEdit::Cut() { SendMessage(WM_CUT); }
void CEdit::Paste() { SendMessage(WM_PASTE); }
BOOL CEdit::Undo() { return BOOL(SendMessage(EM_UNDO)); }
BOOL CEdit::CanUndo() const { return BOOL(SendMessage(EM_CANUNDO)); }
void CEdit::EmptyUndoBuffer() { SendMessage(EM_EMPTYUNDOBUFFER); }
BOOL CEdit::GetModify() const { return BOOL(SendMessage(EM_GETMODIFY)); }
void CEdit::SetModify(BOOL modified) { SendMessage(EM_SETMODIFY, modified); }
// Negative limits become 0, with which the control applies its own largest limit.
void CEdit::LimitText(int chars) { SendMessage(EM_LIMITTEXT, WPARAM(chars < 0 ? 0 : chars)); }
void CEdit::SetLimitText(UINT chars) { SendMessage(EM_SETLIMITTEXT, chars); }
UINT CEdit::GetLimitText() const { return UINT(SendMessage(EM_GETLIMITTEXT)); }
BOOL CEdit::SetReadOnly(BOOL readOnly) { return BOOL(SendMessage(EM_SETREADONLY, readOnly)); }
void CEdit::SetPasswordChar(char16_t ch) { SendMessage(EM_SETPASSWORDCHAR, ch); }
char16_t CEdit::GetPasswordChar() const { return static_cast<char16_t>(SendMessage(EM_GETPASSWORDCHAR)); }

int CEdit::GetLineCount() const { return int(SendMessage(EM_GETLINECOUNT)); }
int CEdit::GetLine(int line, char16_t* buffer, int capacity) const {
  if (!buffer || capacity <= 0) return 0;
  // EM_GETLINE reads the buffer's capacity from its first 16-bit element, so it must be stored
  // before the call. The cap matters there: 70000 cut to 16 bits would announce only 4464
  // characters. The returned count is the only mark of where the copied text ends.
  buffer[0] = static_cast<char16_t>(capacity > 0xFFFF ? 0xFFFF : capacity);
  return int(SendMessage(EM_GETLINE, WPARAM(line), reinterpret_cast<LPARAM>(buffer)));
}
// A line of -1 asks for the line that holds the caret.
int CEdit::LineIndex(int line) const { return int(SendMessage(EM_LINEINDEX, WPARAM(intptr_t(line)))); }
int CEdit::LineFromChar(int pos) const { return int(SendMessage(EM_LINEFROMCHAR, WPARAM(intptr_t(pos)))); }
int CEdit::LineLength(int pos) const { return int(SendMessage(EM_LINELENGTH, WPARAM(intptr_t(pos)))); }
// The message takes characters first and lines second, the reverse of the parameters here.
void CEdit::LineScroll(int lines, int chars) { SendMessage(EM_LINESCROLL, WPARAM(intptr_t(chars)), lines); }
int CEdit::GetFirstVisibleLine() const { return int(SendMessage(EM_GETFIRSTVISIBLELINE)); }
POINT CEdit::PosFromChar(UINT pos) const { return Unpack(SendMessage(EM_POSFROMCHAR, pos)); }
// The point is in client coordinates; the character is in the low word of the result and the line
// in the high word.
int CEdit::CharFromPos(POINT pt) const { return int(SendMessage(EM_CHARFROMPOS, 0, Pack(pt))); }
void CEdit::GetRect(RECT* rect) const { SendMessage(EM_GETRECT, 0, reinterpret_cast<LPARAM>(rect)); }
void CEdit::SetRect(const RECT* rect) { SendMessage(EM_SETRECT, 0, reinterpret_cast<LPARAM>(rect)); }
// Differs from SetRect in that the control does not redraw itself.
void CEdit::SetRectNP(const RECT* rect) { SendMessage(EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(rect)); }
void CEdit::SetMargins(UINT left, UINT right) {
  // Both margins change in one message, left in the low word and right in the high word, each cut
  // to 16 bits.
  SendMessage(EM_SETMARGINS, 3, MAKELPARAM(static_cast<WORD>(left), static_cast<WORD>(right)));
}
DWORD CEdit::GetMargins() const { return static_cast<DWORD>(SendMessage(EM_GETMARGINS)); }

// ---- CRichEditCtrl ----
IMPLEMENT_DYNAMIC(CRichEditCtrl, CWnd)

BOOL CRichEditCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(kRichEditClass, nullptr, style, rect, parent, id);
}

// Goes through the CHARRANGE overload; the range starts as zeros, so start and end are defined
// even if the control writes nothing.
void CRichEditCtrl::GetSel(long& start, long& end) const {
  CHARRANGE r{};
  GetSel(r);
  start = r.cpMin;
  end = r.cpMax;
}
void CRichEditCtrl::GetSel(CHARRANGE& range) const {
  SendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
}
// An end of -1 reaches to the end of the text; the values are not cut to 16 bits.
void CRichEditCtrl::SetSel(long start, long end) {
  CHARRANGE r{LONG(start), LONG(end)};
  SetSel(r);
}
void CRichEditCtrl::SetSel(CHARRANGE& range) { SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range)); }
void CRichEditCtrl::ReplaceSel(const char16_t* text, BOOL canUndo) {
  SendMessage(EM_REPLACESEL, canUndo, reinterpret_cast<LPARAM>(text ? text : u""));
}
void CRichEditCtrl::PasteSpecial(UINT format, DWORD aspect, uintptr_t param) {
  // The structure lives on the stack, which is enough because SendMessage returns only after the
  // control has handled it.
  REPASTESPECIAL rp{aspect, param};
  SendMessage(EM_PASTESPECIAL, format, reinterpret_cast<LPARAM>(&rp));
}
BOOL CRichEditCtrl::SetReadOnly(BOOL readOnly) { return BOOL(SendMessage(EM_SETREADONLY, readOnly)); }
// Returns the mask that was set before, so a caller can put it back later.
DWORD CRichEditCtrl::SetEventMask(DWORD mask) { return static_cast<DWORD>(SendMessage(EM_SETEVENTMASK, 0, mask)); }
DWORD CRichEditCtrl::GetEventMask() const { return static_cast<DWORD>(SendMessage(EM_GETEVENTMASK)); }
// The limit travels in the second parameter, as EM_EXLIMITTEXT expects, and is passed on without
// the clamp of CEdit::LimitText.
void CRichEditCtrl::LimitText(long chars) { SendMessage(EM_EXLIMITTEXT, 0, chars); }
long CRichEditCtrl::GetLimitText() const { return long(SendMessage(EM_GETLIMITTEXT)); }
long CRichEditCtrl::LineFromChar(long pos) const { return long(SendMessage(EM_EXLINEFROMCHAR, 0, pos)); }
int CRichEditCtrl::LineIndex(int line) const { return int(SendMessage(EM_LINEINDEX, WPARAM(intptr_t(line)))); }
int CRichEditCtrl::LineLength(int line) const { return int(SendMessage(EM_LINELENGTH, WPARAM(intptr_t(line)))); }
int CRichEditCtrl::GetLineCount() const { return int(SendMessage(EM_GETLINECOUNT)); }
int CRichEditCtrl::GetFirstVisibleLine() const { return int(SendMessage(EM_GETFIRSTVISIBLELINE)); }
void CRichEditCtrl::LineScroll(int lines, int chars) { SendMessage(EM_LINESCROLL, WPARAM(intptr_t(chars)), lines); }
// Here the control writes the point through the first parameter and takes the character index in
// the second, so there is no packed reply to split.
POINT CRichEditCtrl::PosFromChar(UINT pos) const {
  POINTL p{};
  SendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&p), LPARAM(pos));
  return {p.x, p.y};
}
// The point goes by address, and the result is the character position alone, without the line that
// CEdit::CharFromPos packs in.
int CRichEditCtrl::CharFromPos(POINT pt) const {
  POINTL p{pt.x, pt.y};
  return int(SendMessage(EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&p)));
}
long CRichEditCtrl::GetTextLength() const { return long(SendMessage(WM_GETTEXTLENGTH)); }
void CRichEditCtrl::GetRect(RECT* rect) const { SendMessage(EM_GETRECT, 0, reinterpret_cast<LPARAM>(rect)); }
void CRichEditCtrl::Clear() { SendMessage(WM_CLEAR); }
void CRichEditCtrl::Copy() { SendMessage(WM_COPY); }
void CRichEditCtrl::Cut() { SendMessage(WM_CUT); }
void CRichEditCtrl::Paste() { SendMessage(WM_PASTE); }
BOOL CRichEditCtrl::Undo() { return BOOL(SendMessage(EM_UNDO)); }
BOOL CRichEditCtrl::CanUndo() const { return BOOL(SendMessage(EM_CANUNDO)); }
void CRichEditCtrl::EmptyUndoBuffer() { SendMessage(EM_EMPTYUNDOBUFFER); }
BOOL CRichEditCtrl::GetModify() const { return BOOL(SendMessage(EM_GETMODIFY)); }
void CRichEditCtrl::SetModify(BOOL modified) { SendMessage(EM_SETMODIFY, modified); }

}  // namespace plat
