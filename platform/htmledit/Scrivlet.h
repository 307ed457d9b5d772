// The HTML editing control library's entry points. The program calls
// InitializeHtmlEditCtrl once at start-up, before it creates a dialog that
// holds the control, and TerminateHtmlEditCtrl at exit, after the last control
// is gone. Both are thread-safe. ParseHtmlAhead lets a control's load start
// before its window exists.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/htmledit/ScrivletApi.h"
#include "platform/windows/WinTypes.h"

class NXHtmlFileList;

// The control's window class, as the dialog templates name it.
inline constexpr char16_t kHtmlEditClassName[] = u"NXHtmlEditCtrl";

// Registers the control's window class (a global class, so dialogs of any
// module can create it) and answers TRUE. A second call is harmless and also
// answers TRUE; FALSE only when the class cannot be registered.
extern "C" SCRIVLET_API plat::BOOL InitializeHtmlEditCtrl(plat::HINSTANCE instance, plat::DWORD flags);

// Unregisters the class and frees the library's caches. FALSE (and the class
// stays) while a control still exists or when nothing was registered.
extern "C" SCRIVLET_API plat::BOOL TerminateHtmlEditCtrl();

// What the page answers a picture look-up (WM_NOTIFY kHtmlNotifyResolve)
// with: the path it writes back for the reference, empty for none. Called on
// the library's worker thread: it may use only data it owns.
using HtmlPictureResolver = std::function<std::u16string(std::u16string_view reference)>;

// Parses ahead, on the library's worker thread, the document a control is
// about to be given by HCM_LOADDOCUMENT with this text, text limit, mode and
// file lists; everything is copied. That load adopts the result only when all
// of them (the lists by content) and the pictures the library knows are the
// same, and the page gives the look-ups, sent to it again in the parse's
// order, the answers `resolve` gave; otherwise it parses as it always does.
// One at a time: a new request, any load and HCM_RESETDOCUMENT drop the old.
// Without a worker thread (or memory) nothing is done ahead. UI thread.
SCRIVLET_API void ParseHtmlAhead(std::u16string_view html, size_t textLimit, bool view,
                                 const NXHtmlFileList* inlineFiles, const NXHtmlFileList* attachments,
                                 HtmlPictureResolver resolve);
