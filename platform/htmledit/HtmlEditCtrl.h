// The HTML editing control window (class NXHtmlEditCtrl): a rich-edit-like
// multi-line editor of decorated text with pictures, rules and links, and a
// read-only view mode with links to step through. Its own messages and
// notifications are in HtmlEditMessages.h. It also takes WM_SETTEXT and
// WM_GETTEXT (plain text, CR LF), WM_CUT/COPY/PASTE/CLEAR/UNDO, EM_SETSEL,
// EM_GETSEL, EM_EXSETSEL, EM_EXGETSEL, EM_LINEINDEX, EM_LINEFROMCHAR,
// EM_GETLINECOUNT, EM_GETFIRSTVISIBLELINE, EM_POSFROMCHAR and EM_CHARFROMPOS
// (in the edit's packed and the rich edit's point forms, as the plain edit
// tells them apart), EM_LIMITTEXT, EM_EXLIMITTEXT,
// EM_REPLACESEL, EM_SCROLLCARET, EM_SETREADONLY, EM_UNDO, EM_CANUNDO and
// ES_READONLY, and sends its parent EN_CHANGE after each change and
// EN_VSCROLL when it scrolled itself. A document loaded while WM_SETREDRAW
// is off is parsed at once and laid out (its picture files read, its
// notifications sent) when redraw is on again or a message needs the layout.
//
// UI thread only, as windows are.
#pragma once
#include "platform/windows/WinTypes.h"

namespace scrivlet {

// The class's window procedure.
plat::LRESULT HtmlEditProc(plat::HWND hwnd, plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam);
// Controls that exist now (the class may go only at 0).
int LiveControls();

}  // namespace scrivlet
