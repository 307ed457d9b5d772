// The close-dialogs chain: the main window closes the program in order.
// Every open dialog of this process is closed or asked to finish first; a
// window that needs time mutes the error display, finishes, and forwards the
// request, which starts the chain again. Everything goes through posted
// messages, so each window finishes its current message first. UI thread.
#pragma once
#include <atomic>

#include "platform/windows/WinTypes.h"

// On from the first close request until the main window's orderly close.
extern std::atomic<bool> g_closingDialogs;

// Title of the program's own dialogs (progress, password...), which finish
// through the chain instead of being closed.
inline constexpr char16_t kProgramDialogTitle[] = u"T-LUMA5メール ";

// Posts WM_NX_CLOSEDIALOGS to the application's main window.
void PostCloseDialogsRequest();
// True only for WM_NX_CLOSEDIALOGS, and then switches g_closingDialogs on.
bool IsCloseDialogsRequest(plat::UINT message);
// This process's top-level windows: "連絡先" gets IDOK, other dialogs
// (but the program's own) WM_CLOSE posted, the contact chooser WM_CLOSE sent.
void CloseOtherDialogs();
// Unmutes the error display and posts the request again.
void ForwardCloseDialogsRequest();

// A window that is no dialog of the program's title but finishes through
// the chain (a message sheet) marks itself.
void JoinCloseDialogsChain(plat::HWND hwnd);
// The main window's part: the request goes first to the frontmost window of
// this process that takes part (innermost first); then the other dialogs
// are closed, and unless that window muted the error display (it will
// forward the request when done) WM_NX_HOOK is posted to the main window.
void RunCloseDialogsRequest(plat::HWND mainWindow);
