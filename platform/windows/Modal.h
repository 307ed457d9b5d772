// Modal loops, the built-in dialog class and the system message box.
//
// One general nested loop serves dialogs and message boxes: it disables the
// dialog's owner, shows and activates the dialog and pumps the thread's
// messages (so messages sent from workers are answered and posted ones keep
// flowing) until EndDialog; then it enables the owner again and hides the
// dialog, which gives the activation back to the owner. Loops nest; each
// ends only by its own dialog's EndDialog, by its dialog's destruction or
// by WM_QUIT (which is posted again for the outer loop).
//
// Windows of the built-in class "Dialog" call the dialog procedure stored at
// DWL_DLGPROC; when it answers FALSE the default handling applies, where
// WM_CLOSE posts WM_COMMAND IDCANCEL. Thread-safe as the window calls are.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/windows/WinTypes.h"

namespace plat {

// Runs the modal loop for a dialog window of the calling thread. `filter`
// sees each message first (a dialog's keyboard handling); true consumes it.
// Returns the EndDialog result; -1 when the dialog was destroyed or WM_QUIT
// ended the loop.
INT_PTR RunModalLoop(HWND dialog, const std::function<bool(MSG*)>& filter = nullptr);
// Ends the dialog's loop with the result (may be called before the loop
// starts, e.g. during its initialisation). FALSE for an invalid window.
BOOL EndDialog(HWND dialog, INT_PTR result);
// True while a modal loop runs for the window.
bool IsInModalLoop(HWND dialog);

// A "Dialog" window with a dialog procedure; WM_INITDIALOG is sent with
// initParam after creation (its answer TRUE lets the default focus go to
// the dialog). Not shown until the caller shows it or runs the modal loop.
HWND CreateDialogWindow(HWND owner, DLGPROC proc, LPARAM initParam, const char16_t* title, DWORD style,
                        const RECT& rect);

// The system message box: a "Dialog" window titled with the caption, modal
// to the owner (null: none), with the buttons of the type's MB_ button set.
// Returns the button's id. Enter chooses the default button, Escape and
// WM_CLOSE the Cancel button (a box without one: No, else OK).
int MessageBoxW(HWND owner, const char16_t* text, const char16_t* caption, UINT type);
// What a message box shows (for the test driver and the painting).
bool GetMessageBoxText(HWND box, std::u16string* text);
// The message box's icon of this MB_ICON* value, drawn into `r` (64 x 64),
// for boxes of a program's own that look as the system's.
void DrawMessageBoxIcon(HDC dc, const RECT& r, UINT icon);
std::vector<int> GetMessageBoxButtons(HWND box);

}  // namespace plat
