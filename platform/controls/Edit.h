// The edit control (class "Edit") and the rich edit control in plain-text
// mode (class "RichEdit20W", usable once LoadLibrary("riched20.dll") has
// loaded its module). The edit style, message and notification numbers are in
// platform/windows/Controls.h; this header adds the rich edit's.
//
// Both lay their text out with LayoutText (DT_EDITCONTROL | DT_WORDBREAK for a
// multi-line control without ES_AUTOHSCROLL), so the text, the caret,
// EM_POSFROMCHAR and a DrawText of the same lines agree to the pixel.
// Pictogram codes (IsPictogram) are laid out and painted as U+3013 "〓", so
// the program's glyph painted over such a cell fits it exactly.
//
// Changes notify the parent with WM_COMMAND: EN_UPDATE once the new text is
// laid out, the repaint, then EN_CHANGE; once per change. EN_MAXTEXT when an
// insertion meets the limit; EN_VSCROLL when a scroll request (WM_VSCROLL,
// EM_SCROLL, EM_LINESCROLL) moves the first visible line, and in the rich edit
// whenever it moves; EN_SETFOCUS / EN_KILLFOCUS. One level of undo. EM_SETSEL with a start of -1
// removes the selection and leaves the caret where it is.
//
// The rich edit counts a line break as one position (CR LF in WM_SETTEXT,
// pastes and EM_REPLACESEL is kept as one CR; WM_GETTEXT gives CR LF back).
// Its EN_CHANGE, EN_UPDATE and EN_VSCROLL come only with the matching ENM_
// bits of EM_SETEVENTMASK. EM_POSFROMCHAR and EM_CHARFROMPOS take both the
// edit's packed form and the rich edit's POINTL form (a pointer in wParam or
// lParam respectively; told apart by value, pointers lying above 4 GiB).
#pragma once
#include <cstdint>

#include "platform/drawing/GdiText.h"
#include "platform/windows/Controls.h"
#include "platform/windows/WinTypes.h"

namespace plat {

inline constexpr char16_t kEditClass[] = u"Edit";
inline constexpr char16_t kRichEditClass[] = u"RichEdit20W";
// The module that makes kRichEditClass usable.
inline constexpr char16_t kRichEditModule[] = u"riched20.dll";

// The carrier's pictograms in UTF-16 private use: two sets.
constexpr bool IsPictogram(char16_t c) {
  return (c >= 0xE000 && c <= 0xE0CC) || (c >= 0xE63E && c <= 0xE757);
}
// What a pictogram occupies in an edit: the cell of this character.
inline constexpr char16_t kPictogramCell = u'\u3013';
// The program's glyph painter: after each line's text, called for every
// pictogram cell of it (the U+3013 cell, the line's height; `selected` inside
// the shown selection) with the edit's font selected. False leaves the
// U+3013. Null (the start): cells keep U+3013. Set on the UI thread.
using PictogramPainter = bool (*)(HDC dc, const RECT& cell, char16_t code, int pixelHeight, bool selected);
void SetPictogramPainter(PictogramPainter painter);
// The painter set, for the other text controls (null: none).
PictogramPainter GetPictogramPainter();
// A multi-line edit's own line breaking (LayoutText's rule; null: the
// usual one), laid out again at once: an address field keeps each address
// whole on its line.
void SetEditLineBreakRule(HWND edit, LineBreakRule rule);

// ---- Rich edit ----
struct CHARRANGE {
  LONG cpMin;
  LONG cpMax;
};
struct POINTL {
  LONG x;
  LONG y;
};
struct REPASTESPECIAL {
  DWORD dwAspect;
  uintptr_t dwParam;
};

struct TEXTRANGEW {
  CHARRANGE chrg;  // cpMax -1: to the end
  char16_t* lpstrText;  // room for the range and a terminating zero
};
struct GETTEXTLENGTHEX {
  DWORD flags;  // GTL_*
  UINT codepage;  // 1200: UTF-16
};
inline constexpr DWORD GTL_DEFAULT = 0;    // as WM_GETTEXTLENGTH: a line break counts CR LF
inline constexpr DWORD GTL_USECRLF = 1;
inline constexpr DWORD GTL_NUMCHARS = 8;   // without GTL_USECRLF: positions, a line break one

inline constexpr UINT EM_EXGETSEL = WM_USER + 52;       // lParam CHARRANGE*
inline constexpr UINT EM_EXLIMITTEXT = WM_USER + 53;    // lParam the limit, 0: 65536
inline constexpr UINT EM_EXLINEFROMCHAR = WM_USER + 54;  // lParam the position
inline constexpr UINT EM_EXSETSEL = WM_USER + 55;       // lParam CHARRANGE*; answers cpMax set
inline constexpr UINT EM_GETEVENTMASK = WM_USER + 59;
inline constexpr UINT EM_PASTESPECIAL = WM_USER + 64;  // wParam the format, lParam REPASTESPECIAL*
inline constexpr UINT EM_SETEVENTMASK = WM_USER + 69;  // lParam the mask; answers the old one
// lParam TEXTRANGEW*: the positions' text, a line break as CR; answers the
// units copied.
inline constexpr UINT EM_GETTEXTRANGE = WM_USER + 75;
inline constexpr UINT EM_GETTEXTLENGTHEX = WM_USER + 95;  // wParam GETTEXTLENGTHEX*

inline constexpr DWORD ENM_NONE = 0x0;
inline constexpr DWORD ENM_CHANGE = 0x1;
inline constexpr DWORD ENM_UPDATE = 0x2;
inline constexpr DWORD ENM_SCROLL = 0x4;

// The window procedures, for the system class table.
LRESULT EditControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT RichEditControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace plat
