// The running instance's side of the command-line hand-over: what the main
// window does with the messages a command line sends it. The handlers reach
// the frame's parts through the window layer only: the account selector
// (child 1025, a combo box that switches accounts on CBN_SELENDOK), the
// detail popup (child "Static" "詳細") and the open-window flags
// (WM_NX_GETWINDOWFLAGS). UI thread.
#pragma once
#include <string>

#include "platform/windows/WinTypes.h"

// WM_NX_COMPOSEFROMCMDLINE, WM_NX_COMPOSEFORACCOUNT, WM_NX_SELECTLASTACCOUNT,
// WM_NX_SETADDRESS, WM_NX_CMDLINERECEIVED and WM_NX_MAILTOTOOLONG.
bool IsHandoverMessage(plat::UINT message);
plat::LRESULT HandleHandoverMessage(plat::HWND frame, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam);

// The message window's open functions, which the hand-over ends in. Until
// the message window sets them they do nothing.
using ComposeFromCommandLineFunction = void (*)(plat::HWND owner, const std::u16string& mailto, bool handwritten);
using ComposeTegakiMessageFunction = void (*)(plat::HWND owner, const std::u16string& address);
void SetHandoverComposeFunctions(ComposeFromCommandLineFunction fromCommandLine,
                                 ComposeTegakiMessageFunction tegaki);
