// The HTML editing control library's entry points. The program calls
// InitializeHtmlEditCtrl once at start-up, before it creates a dialog that
// holds the control, and TerminateHtmlEditCtrl at exit, after the last control
// is gone. Both are thread-safe.
#pragma once
#include "platform/htmledit/ScrivletApi.h"
#include "platform/windows/WinTypes.h"

// The control's window class, as the dialog templates name it.
inline constexpr char16_t kHtmlEditClassName[] = u"NXHtmlEditCtrl";

// Registers the control's window class (a global class, so dialogs of any
// module can create it) and answers TRUE. A second call is harmless and also
// answers TRUE; FALSE only when the class cannot be registered.
extern "C" SCRIVLET_API plat::BOOL InitializeHtmlEditCtrl(plat::HINSTANCE instance, plat::DWORD flags);

// Unregisters the class and frees the library's caches. FALSE (and the class
// stays) while a control still exists or when nothing was registered.
extern "C" SCRIVLET_API plat::BOOL TerminateHtmlEditCtrl();
