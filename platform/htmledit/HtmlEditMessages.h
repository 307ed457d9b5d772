// The messages of the HTML editing control window (class NXHtmlEditCtrl):
// what the program sends it, the WM_NOTIFY records it sends its parent, and
// the plain notices it sends besides. The control also answers the edit and
// rich edit messages named in HtmlEditCtrl.h. Plain declarations.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/controls/Edit.h"  // CHARRANGE and the rich edit messages
#include "platform/windows/WinTypes.h"

namespace plat {

// The window text (WM_GETTEXT) has this character where a picture or a rule
// stands, so that its positions are the caret's.
inline constexpr char16_t kHtmlObjectChar = u'\uFFFC';

// ---- To the control ----
// wParam the mask (NXCharFormat's bits, kAllMask for every field), lParam an
// NXCharFormat*: the masked fields go to the selection, or to the typing
// format when the selection is empty.
inline constexpr UINT HCM_SETCHARFORMAT = 0x500;
// lParam the picture's path. Asks the parent first (WM_NOTIFY kHtmlNotifyInsert).
inline constexpr UINT HCM_INSERTIMAGE = 0x510;
inline constexpr UINT HCM_INSERTRULE = 0x530;
// wParam the NUL-terminated text, inserted at the caret.
inline constexpr UINT HCM_INSERTTEXT = 0x540;
// wParam -1: the selected paragraphs; lParam the attribute 1..5. wParam -2
// with lParam 1 (set only): every paragraph back to left.
inline constexpr UINT HCM_SETPARAATTR = 0x563;
inline constexpr UINT HCM_CLEARPARAATTR = 0x564;
// wParam the inline file list, lParam the attachment list (NXHtmlFileList*,
// either may be null). Kept until the next 0x569, HCM_RESETDOCUMENT or the
// window's end; the caller keeps them alive meanwhile.
inline constexpr UINT HCM_SETFILELISTS = 0x569;
// wParam the NUL-terminated HTML, lParam 0 compose, 1 view (read-only, links
// active).
inline constexpr UINT HCM_LOADDOCUMENT = 0x570;
inline constexpr UINT HCM_SETBKCOLOR = 0x580;
// The output snapshot: 0x587 makes it (wParam 1 mail, 0 preview; same
// markup) and answers its length; 0x585 answers its length in UTF-16 units;
// 0x586 copies it (wParam the capacity, at least length + 1; lParam the
// buffer) and answers the length. -1 without a snapshot or when it does not
// fit. 0x588 drops it.
inline constexpr UINT HCM_GETHTMLLENGTH = 0x585;
inline constexpr UINT HCM_GETHTML = 0x586;
inline constexpr UINT HCM_PREPAREHTML = 0x587;
inline constexpr UINT HCM_RELEASEHTML = 0x588;
// lParam a SIZE* / POINT* (client coordinates).
inline constexpr UINT HCM_GETCARETSIZE = 0x590;
inline constexpr UINT HCM_GETCARETPOS = 0x591;
// Area selection: (1, 0) begin, (1, 1) marking, (0, 0) end.
inline constexpr UINT HCM_AREASELECT = 0x592;
// Focus moves around the control: (0, 1) and (1, 0) hide the caret and the
// selection, (0, 0) shows them, and so does the focus coming to the control.
inline constexpr UINT HCM_FOCUSMOVE = 0x593;
// wParam lines (negative: up), lParam the visible RECT*; answers
// MAKELONG(first line whose top shows before, after).
inline constexpr UINT HCM_SCROLLLINES = 0x595;
// The view in document pixels, for a page that scrolls the body by its
// height (pictures make lines of their own height): the laid-out document's
// height; the view's top; wParam a new top, which the view clamps to what
// it can show, and answers. The control sends no EN_VSCROLL for it.
inline constexpr UINT HCM_GETDOCHEIGHT = 0x5BA;
inline constexpr UINT HCM_GETVIEWTOP = 0x5BB;
inline constexpr UINT HCM_SETVIEWTOP = 0x5BC;
// lParam a RECT* for the current link (client coordinates), or with wParam
// 1 for the link after it (the first when none is current); 0 and all -1
// when there is none.
inline constexpr UINT HCM_GETLINKRECT = 0x596;
// The current link's text: its length; a copy (wParam capacity, lParam
// buffer), -1 when it does not fit.
inline constexpr UINT HCM_GETLINKTEXTLENGTH = 0x597;
inline constexpr UINT HCM_GETLINKTEXT = 0x598;
// lParam a CHARRANGE* for the selection.
inline constexpr UINT HCM_GETSELRANGE = 0x599;
// lParam a uint64_t* for the bytes of the document's picture files; answers
// their number.
inline constexpr UINT HCM_GETPICTURESIZE = 0x5A0;
// Empties the document, the undo step, the snapshot and the file lists.
inline constexpr UINT HCM_RESETDOCUMENT = 0x5A5;
// Before a load: wParam 1 view, 0 compose or preview.
inline constexpr UINT HCM_SETVIEWMODE = 0x5B5;
inline constexpr UINT HCM_CANCOPY = 0x5B6;
// lParam a character index; answers its line.
inline constexpr UINT HCM_LINEFROMCHAR = 0x5B7;
// A document loaded while the redraw is off is laid out now, wParam (a
// PictureWait, or null) called with each picture file's path before the
// file is first read: true when it gave the file's bytes, which are then
// taken instead. The rest of the load (the notices) still waits for the
// redraw. Nothing without such a document.
inline constexpr UINT HCM_LAYOUTPENDING = 0x5B9;
using PictureWait = bool (*)(std::u16string_view path, std::vector<uint8_t>* bytes);

// ---- Plain notices to the parent (wParam the control's id) ----
inline constexpr UINT HCN_ERROR = 0x5B0;        // the control cannot go on
inline constexpr UINT HCN_NOTICE = 0x571;       // lParam 1: attachments shown inline
inline constexpr UINT HCN_ITEMCLEARED = 0x5B8;  // lParam the attachment's index

// ---- WM_NOTIFY codes ----
inline constexpr UINT kHtmlNotifyContentId = 1;  // path in, "cid:..." out
inline constexpr UINT kHtmlNotifyResolve = 2;    // reference in, path out
inline constexpr UINT kHtmlNotifyInsert = 3;     // path in; result 1 refuses
inline constexpr UINT kHtmlNotifyFormat = 4;     // NXHtmlFormatNotify

inline constexpr int kHtmlNotifyTextUnits = 260;

struct NXHtmlTextNotify {
  NMHDR hdr;
  char16_t text[kHtmlNotifyTextUnits];
};

struct NXHtmlFormatNotify {
  NMHDR hdr;
  uint32_t attribute;   // NXCharFormat's style bits
  uint32_t size;        // 1..7
  uint32_t color;       // text colour
  uint32_t paragraph;   // 1..5
  uint32_t background;  // the document's background
  uint32_t enable;      // commands usable now (bits of the format state)
};

// Bits of the enable mask.
inline constexpr uint32_t kEnableAll = 0x37F3BF;
inline constexpr uint32_t kEnableInsertPicture = 1u << 17;
inline constexpr uint32_t kEnableScrollingOff = 1u << 20;
inline constexpr uint32_t kEnableSwingingOff = 1u << 21;
inline constexpr int kMaxPictures = 20;

}  // namespace plat
