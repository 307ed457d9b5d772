/*
 * Sends the Copy, Cut and Paste commands to the field as clipboard messages, enables them by
 * selection and clipboard contents, and opens the edit menu when the stylus is held down.
 */
#include "quillo/foundation/NXComEdit.h"

#include "platform/shell/Shell.h"
#include "platform/windows/Clipboard.h"
#include "quillo/foundation/FieldFunctions.h"
#include "quillo/foundation/MenuFunctions.h"
#include "quillo/foundation/NXClipboardGuard.h"

using namespace plat;

BEGIN_MESSAGE_MAP(NXComEdit, CEdit)
  ON_COMMAND(ID_EDIT_COPY, OnEditCopy)
  ON_COMMAND(ID_EDIT_CUT, OnEditCut)
  ON_COMMAND(ID_EDIT_PASTE, OnEditPaste)
  ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, OnUpdateNeedsSelection)
  ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, OnUpdateNeedsSelection)
  ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, OnUpdatePaste)
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

void NXComEdit::OnEditCopy() { SendMessage(WM_COPY); }
void NXComEdit::OnEditCut() { SendMessage(WM_CUT); }
void NXComEdit::OnEditPaste() { SendMessage(WM_PASTE); }

void NXComEdit::OnUpdateNeedsSelection(CCmdUI* ui) {
  int start = 0, end = 0;
  GetSel(start, end);
  ui->Enable(start != end);
}

void NXComEdit::OnUpdatePaste(CCmdUI* ui) {
  // Held until the command's state is set, then released by the destructor.
  NXClipboardGuard clipboard(m_hWnd);
  ui->Enable(clipboard.IsFormatAvailable(CF_UNICODETEXT));
}

void NXComEdit::OnLButtonDown(UINT flags, POINT pt) {
  SHRGINFO info{sizeof(SHRGINFO), m_hWnd, pt, SHRG_RETURNCMD};
  // Any other touch goes on to the edit control, which places the caret.
  if (SHRecognizeGesture(&info) != GN_CONTEXTMENU) return CEdit::OnLButtonDown(flags, pt);
  // The base handler does not run for a hold, so the focus is taken here before the menu opens.
  SetFocus();
  POINT screen = pt;
  ClientToScreen(&screen);
  TrackEditContextMenu(m_hWnd, kEditMenuId, screen, 0, (GetStyle() & ES_READONLY) != 0);
}
