/*
 * Carries out, in the running main window, the requests that reach it as window messages: compose
 * a mail, select the stored account, take an address or show a warning. IsHandoverMessage tells
 * the window's code which messages belong here, and HandleHandoverMessage performs them. Composing
 * itself is left to two functions registered through SetHandoverComposeFunctions. A compose
 * request passes checks on the foreground window and the account list before any state changes.
 */
#include "quillo/core/Handover.h"

#include "platform/windows/Controls.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXMainFrame.h"
#include "quillo/core/ReceiveThreads.h"
#include "quillo/core/StartFlags.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/CloseDialogs.h"
#include "quillo/foundation/ContactNames.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/foundation/ProgramRegistry.h"

namespace {

constexpr int kAccountSelectorId = 1025;
constexpr char16_t kDetailPopupTitle[] = u"詳細";
constexpr uint32_t kWindowInUseMessage = 20033;
constexpr uint32_t kNoAccountMessage = 20034;
constexpr char16_t kMailtoTooLong[] = u"メールのリンクが長すぎるため、メールを作成できません。";

// Both stay null until SetHandoverComposeFunctions is called; a request that needs a null one is
// dropped silently.
ComposeFromCommandLineFunction g_composeFromCommandLine = nullptr;
ComposeTegakiMessageFunction g_composeTegakiMessage = nullptr;

plat::HWND ForegroundOr(plat::HWND frame) {
  const plat::HWND foreground = plat::GetForegroundWindow();
  return foreground ? foreground : frame;
}

plat::HWND Selector(plat::HWND frame) { return plat::GetDlgItem(frame, kAccountSelectorId); }

// A missing selector and the negative error result of CB_GETCOUNT both count as no accounts.
int SelectorAccountCount(plat::HWND frame) {
  plat::HWND selector = Selector(frame);
  if (!selector) return 0;
  const plat::LRESULT count = plat::SendMessageW(selector, plat::CB_GETCOUNT, 0, 0);
  return count > 0 ? static_cast<int>(count) : 0;
}

// True when the frame itself is in front, when its own 詳細 popup is, or when a view window is open
// without a compose window. View and compose both open gives false, so a mail being written is not
// disturbed.
bool TakesComposeRequest(plat::HWND frame) {
  const plat::HWND foreground = plat::GetForegroundWindow();
  if (foreground && foreground == frame) return true;
  if (foreground && plat::GetParent(foreground) == frame && plat::GetClassNameString(foreground) == u"Static" &&
      plat::GetWindowTextString(foreground) == kDetailPopupTitle)
    return true;
  const auto flags = static_cast<uint32_t>(plat::SendMessageW(frame, WM_NX_GETWINDOWFLAGS, 0, 0));
  return (flags & kViewWindowOpen) && !(flags & kComposeWindowOpen);
}

plat::LRESULT ComposeFromCmdArgs(plat::HWND frame, bool handwritten) {
  if (!TakesComposeRequest(frame)) {
    // With accounts present the refusal means the window is busy; with none, the missing account
    // is the more useful thing to report.
    ShowWarning(plat::GetForegroundWindow(), CountAccounts() > 0 ? kWindowInUseMessage : kNoAccountMessage);
    return 0;
  }
  if (SelectorAccountCount(frame) < 1) {
    ShowWarning(frame, kNoAccountMessage);
    return -1;
  }
  std::u16string mailto;
  // Without stored arguments nothing happens, and the pending close and the start flags below keep
  // their values.
  if (!GetCmdArgs(&mailto)) return 0;
  // The user wants this window: a pending close, and the close after a
  // background receive that still runs, no longer hold.
  if (g_closingDialogs) g_closeCancelled = true;
  if (IsKmailReceiveRunning()) g_startForKmail = 0;
  if (IsTimedReceiveRunning()) g_startUnattended = 0;
  if (g_composeFromCommandLine) g_composeFromCommandLine(frame, mailto, handwritten);
  return 0;
}

// Selects LastSelectAccount as a tap in the selector would, once the frame
// is in front; false when it did not come forward.
bool SelectStoredAccount(plat::HWND frame) {
  // Setting the low bit of the handle is the Windows Mobile idiom for bringing a window forward
  // together with the windows it owns. The comparison below uses the plain handle, so a dialog
  // left in front gives false.
  plat::SetForegroundWindow(reinterpret_cast<plat::HWND>(reinterpret_cast<uintptr_t>(frame) | 1));
  if (plat::GetForegroundWindow() != frame) return false;
  // Already in front, the frame is not activated again: what a timed
  // receive kept is told for the start all the same.
  plat::PostMessageW(frame, WM_NX_TIMEDFAILURES, kTimedFailuresIfInFront, 0);
  std::u16string name;
  plat::HWND selector = Selector(frame);
  // From here on the result is true even if nothing gets selected: with no selector, no stored
  // name or a name not in the list, the current account stays.
  if (!selector || !GetLastSelectAccount(&name)) return true;
  const plat::LRESULT index =
      plat::SendMessageW(selector, plat::CB_FINDSTRINGEXACT, static_cast<plat::WPARAM>(-1),
                         reinterpret_cast<plat::LPARAM>(name.c_str()));
  if (index < 0) return true;
  plat::SendMessageW(selector, plat::CB_SETCURSEL, static_cast<plat::WPARAM>(index), 0);
  // CB_SETCURSEL does not notify the parent, so the notification that a tap would cause is sent by
  // hand; without it the frame would not hear of the change.
  plat::SendMessageW(frame, plat::WM_COMMAND, plat::MAKEWPARAM(kAccountSelectorId, plat::CBN_SELENDOK),
                     reinterpret_cast<plat::LPARAM>(selector));
  return true;
}

}  // namespace

// Must list the same messages as the switch below: one missing here would not be recognised as a
// handover message.
bool IsHandoverMessage(plat::UINT message) {
  return message == WM_NX_COMPOSEFROMCMDLINE || message == WM_NX_COMPOSEFORACCOUNT ||
         message == WM_NX_SELECTLASTACCOUNT || message == WM_NX_SETADDRESS || message == WM_NX_CMDLINERECEIVED ||
         message == WM_NX_MAILTOTOOLONG || message == WM_NX_HANDOVERWARNING;
}

// The meaning of wParam depends on the message: the handwritten flag for the compose requests, a
// text pointer for the address, a resource id for the warning.
plat::LRESULT HandleHandoverMessage(plat::HWND frame, plat::UINT message, plat::WPARAM wParam, plat::LPARAM) {
  switch (message) {
    case WM_NX_COMPOSEFROMCMDLINE:
      return ComposeFromCmdArgs(frame, wParam != 0);
    case WM_NX_COMPOSEFORACCOUNT:
      // The account is selected first so that the compose request runs with it; if the frame does
      // not come forward, nothing is composed.
      if (!SelectStoredAccount(frame)) {
        ShowWarning(plat::GetForegroundWindow(), kWindowInUseMessage);
        return 0;
      }
      return ComposeFromCmdArgs(frame, wParam != 0);
    case WM_NX_SELECTLASTACCOUNT:
      SelectStoredAccount(frame);
      return 0;
    case WM_NX_SETADDRESS: {
      // The text is valid only during this call.
      const auto* address = reinterpret_cast<const char16_t*>(wParam);
      // A null address is passed on as empty text.
      if (g_composeTegakiMessage) g_composeTegakiMessage(frame, address ? address : u"");
      return 0;
    }
    case WM_NX_CMDLINERECEIVED:
      // Drops the cached names, so later lookups start afresh.
      ResetContactNameCaches();
      // A second start brings the program forward, which activates nothing
      // when it is in front already: what a timed receive kept is told.
      plat::PostMessageW(frame, WM_NX_TIMEDFAILURES, kTimedFailuresIfInFront, 0);
      return 0;
    case WM_NX_MAILTOTOOLONG:
      ShowWarningText(ForegroundOr(frame), kMailtoTooLong);
      return 0;
    case WM_NX_HANDOVERWARNING:
      ShowWarning(ForegroundOr(frame), static_cast<uint32_t>(wParam));
      return 0;
    default:
      return 0;
  }
}

void SetHandoverComposeFunctions(ComposeFromCommandLineFunction fromCommandLine,
                                 ComposeTegakiMessageFunction tegaki) {
  g_composeFromCommandLine = fromCommandLine;
  g_composeTegakiMessage = tegaki;
}
