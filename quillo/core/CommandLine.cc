/*
 * Turns the application's command line into stored values and window messages. A whole-line
 * background switch is settled first; any other line goes through ReadCommandLineTokens, and the
 * tokens decide what is stored and which message the target gets. The URL, attachment list and
 * account are stored before the compose message is posted, since the receiver may act on it at
 * once. Without a target the storing still happens, but no message goes out.
 */
#include "quillo/core/CommandLine.h"

#include "platform/files/Files.h"
#include "platform/framework/Collections.h"
#include "platform/framework/WinApp.h"
#include "platform/windows/Messages.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/StartFlags.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/FileFunctions.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/foundation/ProgramRegistry.h"

std::atomic<uint32_t> g_startForKmail{0};
std::atomic<uint32_t> g_startUnattended{0};

namespace {

constexpr uint32_t kNoAccountMessage = 20034;

// With a target, the running window takes the job and FALSE ends this start; without one, the flag
// is left for this process and TRUE lets it go on.
plat::BOOL BackgroundStart(plat::HWND target, plat::UINT message, std::atomic<uint32_t>& flag) {
  if (target) {
    plat::PostMessageW(target, message, 0, 0);
    return plat::FALSE;
  }
  flag = 1;
  return plat::TRUE;
}

std::u16string AttachListPath() {
  plat::CString folder;
  GetTempFolderPath(folder);
  return folder.str() + kAttachListFileName;
}

}  // namespace

plat::BOOL HandleCommandLine(plat::HWND target) {
  plat::CWinApp* app = plat::AfxGetApp();
  if (!app) return plat::FALSE;
  const std::u16string& line = app->m_lpCmdLine.str();
  if (line.empty() && target) plat::PostMessageW(target, WM_NX_CMDLINERECEIVED, 0, 0);
  if (line == u"-receiveKmail") return BackgroundStart(target, WM_NX_RECEIVECARRIERMAIL, g_startForKmail);
  if (line == u"-t") return BackgroundStart(target, WM_NX_ENTERUNATTENDED, g_startUnattended);

  const CommandLineTokens tokens = ReadCommandLineTokens(line);
  // Only at the stop, so it comes after every other token; sent before the
  // compose request is posted, so its window opens first.
  if (target && tokens.rest.starts_with(u"-setadress ")) {
    std::u16string_view rest = tokens.rest;
    std::u16string address;
    TakeQuoted(&rest, &address);
    // Sent, not posted: the pointer is to a local string, which must live until the handler
    // returns. Without two quotes `address` stays empty and is still sent.
    plat::SendMessageW(target, WM_NX_SETADDRESS, reinterpret_cast<plat::WPARAM>(address.c_str()), 0);
  }

  if (!tokens.mailto.empty()) {
    if (CountAccounts() < 1) {
      // A second start has no screen: the running window shows the warning.
      if (target)
        plat::PostMessageW(target, WM_NX_HANDOVERWARNING, kNoAccountMessage, 0);
      else
        ShowWarning(nullptr, kNoAccountMessage);
      return plat::FALSE;
    }
    if (tokens.mailto.size() > kMaxRegistryString) {
      // Too long to hand over; the window the person uses says so.
      if (target) plat::PostMessageW(target, WM_NX_MAILTOTOOLONG, 0, 0);
      return plat::TRUE;
    }
    if (!SetCmdArgs(tokens.mailto)) return plat::TRUE;
    const std::u16string listPath = AttachListPath();
    // Deleted even when no attachments were named, so a list from an earlier line can't join this
    // mail.
    plat::DeleteFile(listPath);
    if (!tokens.attachments.empty()) {
      plat::CStringArray lines;
      for (const std::u16string& path : tokens.attachments) lines.Add(plat::CString(path));
      WriteLinesToFile(listPath.c_str(), lines);
    }
    plat::UINT message = WM_NX_COMPOSEFROMCMDLINE;
    // When storing the named account fails, 0 means nothing is posted, though the URL and list
    // stay stored.
    if (!tokens.account.empty()) message = SetLastSelectAccount(tokens.account) ? WM_NX_COMPOSEFORACCOUNT : 0;
    if (target && message) plat::PostMessageW(target, message, tokens.handwritten ? 1 : 0, 0);
  } else if (!tokens.account.empty()) {
    if (SetLastSelectAccount(tokens.account) && target) plat::PostMessageW(target, WM_NX_SELECTLASTACCOUNT, 0, 0);
  }
  return plat::TRUE;
}
