/*
 * Closes the process's open dialogs on a request that travels as WM_NX_CLOSEDIALOGS. The request
 * is posted to the main window and recognised by IsCloseDialogsRequest, which sets
 * g_closingDialogs. RunCloseDialogsRequest then sends it to the frontmost window taking part and
 * closes the remaining dialogs directly. ForwardCloseDialogsRequest unmutes errors and posts the
 * request again for another round.
 */
#include "quillo/foundation/CloseDialogs.h"

#include <string>

#include "platform/framework/WinApp.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/ErrorDisplay.h"

using namespace plat;

std::atomic<bool> g_closingDialogs{false};

namespace {

constexpr char16_t kChainProperty[] = u"NXCloseChain";
constexpr int kNameLimit = 100;

// Cuts names at 100 characters and gives an empty text on failure.
std::u16string Read(int (*get)(HWND, char16_t*, int), HWND hwnd) {
  char16_t buffer[kNameLimit + 1] = {};
  int n = get(hwnd, buffer, kNameLimit + 1);
  return std::u16string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

std::u16string ClassOf(HWND hwnd) { return Read(&GetClassNameW, hwnd); }
std::u16string TitleOf(HWND hwnd) { return Read(&GetWindowTextW, hwnd); }

bool OfThisProcess(HWND hwnd) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  return pid == GetCurrentProcessId();
}

bool TakesPart(HWND hwnd) {
  if (GetPropW(hwnd, kChainProperty) != nullptr) return true;
  return ClassOf(hwnd) == u"Dialog" && TitleOf(hwnd) == kProgramDialogTitle;
}

// Returns TRUE throughout so that the enumeration reaches every window. The program's own dialogs
// are skipped because the chain handles them.
BOOL CloseOne(HWND hwnd, LPARAM) {
  if (!OfThisProcess(hwnd)) return TRUE;
  const std::u16string cls = ClassOf(hwnd);
  if (cls == u"Dialog") {
    const std::u16string title = TitleOf(hwnd);
    if (title == kProgramDialogTitle) return TRUE;
    if (title == u"連絡先") {
      SendMessageW(hwnd, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(hwnd));
    } else {
      PostMessageW(hwnd, WM_CLOSE, 0, 0);
    }
  } else if (cls == u"MSContactChooser") {
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
  }
  return TRUE;
}

struct FrontSearch {
  HWND main;
  HWND found;
};

// EnumWindows goes from the top of the Z order down, so stopping at the first match finds the
// frontmost.
BOOL FindFrontParticipant(HWND hwnd, LPARAM lParam) {
  auto* search = reinterpret_cast<FrontSearch*>(lParam);
  if (hwnd == search->main || !OfThisProcess(hwnd) || !IsWindowVisible(hwnd) || !TakesPart(hwnd)) return TRUE;
  search->found = hwnd;
  return FALSE;
}

}  // namespace

void PostCloseDialogsRequest() {
  if (CWnd* main = AfxGetMainWnd()) PostMessageW(main->m_hWnd, WM_NX_CLOSEDIALOGS, 0, 0);
}

bool IsCloseDialogsRequest(UINT message) {
  if (message != WM_NX_CLOSEDIALOGS) return false;
  g_closingDialogs = true;
  return true;
}

void CloseOtherDialogs() { EnumWindows(&CloseOne, 0); }

void ForwardCloseDialogsRequest() {
  g_errorsMuted = false;
  PostCloseDialogsRequest();
}

// The value 1 is just a non-null mark for TakesPart.
void JoinCloseDialogsChain(HWND hwnd) { SetPropW(hwnd, kChainProperty, reinterpret_cast<void*>(1)); }

void RunCloseDialogsRequest(HWND mainWindow) {
  FrontSearch search{mainWindow, nullptr};
  EnumWindows(&FindFrontParticipant, reinterpret_cast<LPARAM>(&search));
  // Sent, not posted: the participant has finished with it before the other dialogs close and
  // g_errorsMuted is read.
  if (search.found) SendMessageW(search.found, WM_NX_CLOSEDIALOGS, 0, 0);
  CloseOtherDialogs();
  if (!g_errorsMuted) PostMessageW(mainWindow, WM_NX_HOOK, 0, 0);
}
