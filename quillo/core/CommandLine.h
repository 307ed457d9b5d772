// The command-line handler: reads the application's command line and tells
// the target main window (another process's, or this one's once it exists)
// with private messages. The two background starts ("-t", "-receiveKmail")
// are whole lines; without a target they set the start flags. Other lines
// are tokens; what a compose window will need is stored where the running
// instance finds it: the "mailto:" text in CmdArgs, the account name in
// LastSelectAccount, attachment paths in the list file. UI thread.
#pragma once
#include "platform/windows/WinTypes.h"
#include "quillo/core/CommandLineTokens.h"

// TRUE lets a starting instance go on (or, handed over, be brought forward);
// FALSE ends it without bringing the running instance forward.
plat::BOOL HandleCommandLine(plat::HWND target);
