/*
 * Passes URLs, bookmarks, mail addresses and phone numbers to other programs by way of the shell,
 * files, the registry, a window message or a new process. AddBookmark joins several of these
 * functions: it names the bookmark after the URL's host, reads the browser kind from the registry,
 * then either appends to Opera's bookmark file or writes a .url file into the favourites folder.
 * Outcomes are shown to the user as numbered notices, warnings and questions. The functions keep
 * no state between calls; what lasts is in files and the registry.
 */
#include "quillo/foundation/HandOffs.h"

#include <cstdio>
#include <string>

#include "corvane/store/Dialing.h"
#include "platform/debug/DebugOutput.h"
#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/registry/Registry.h"
#include "platform/shell/ShellExecute.h"
#include "platform/shell/ShellFiles.h"
#include "platform/text/CodePage.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/foundation/MessageBoxes.h"

namespace {

constexpr uint32_t kWarnUnknownBrowser = 20117;
constexpr uint32_t kOperaBusyOrUnwritable = 20118;
constexpr uint32_t kNoticeBookmarkAdded = 20031;
constexpr uint32_t kAskReplaceShortcut = 20055;
constexpr uint32_t kNoticeShortcutWritten = 20002;
constexpr uint32_t kErrorShortMessageApp = 20052;
constexpr uint32_t kCodeNoMemory = 0x5003;

constexpr plat::UINT WM_BREVINOTE_ADDRESS = 0x1402;
constexpr const char16_t* kShortMessageTitle = u"ブレビノート ";
constexpr const char16_t* kShortMessageKey = u"Software\\VARKEN\\PhoneApp";
constexpr const char16_t* kShortMessageProgram = u"\\Windows\\brevinote.exe";
constexpr const char16_t* kOperaBookmarks = u"\\Application Data\\Opera\\opera6.adr";
// Counted in bytes for the converted name line, tag included, and in UTF-16 units for the URL line
// before conversion.
constexpr size_t kBookmarkLineLimit = 299;
constexpr size_t kCommandLineLimit = 255;

// A CR or LF in a name or URL would start a forged entry of the file.
std::u16string WithoutLineBreaks(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text)
    if (c != u'\r' && c != u'\n') out += c;
  return out;
}

// Cuts narrow text to `limit` bytes without splitting a double-byte character.
std::string CutSjis(std::string text, size_t limit) {
  // Double-byte text must be walked from its start, because a trail byte can have the same value
  // as a lead byte or an ASCII character. With limit 4 and one ASCII character followed by two
  // double-byte ones (5 bytes), i goes 0, 1, 3; the next step would reach 5, so 3 bytes are kept.
  if (text.size() <= limit) return text;
  size_t i = 0;
  while (i < limit) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t width = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC) ? 2 : 1;
    if (i + width > limit) break;
    i += width;
  }
  text.resize(i);
  return text;
}

}  // namespace

bool OpenWithShell(plat::HWND owner, std::u16string_view fileOrUrl) {
  // The view need not end in a null character, so the copy supplies the terminated string; it must
  // live until ShellExecuteEx returns.
  std::u16string file(fileOrUrl);
  plat::SHELLEXECUTEINFO info{};
  info.cbSize = sizeof info;
  info.hwnd = owner;
  info.lpVerb = u"open";
  info.lpFile = file.c_str();
  info.nShow = plat::SW_SHOWNORMAL;
  return plat::ShellExecuteEx(&info) != 0;
}

bool IsOperaRunning() {
  plat::HANDLE snapshot = plat::CreateToolhelp32Snapshot(plat::TH32CS_SNAPPROCESS, 0);
  // A failed snapshot counts as "not running", so AddBookmark then goes on to write the file.
  if (snapshot == plat::INVALID_HANDLE_VALUE) return false;
  bool found = false;
  plat::PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the size is filled in beforehand.
  entry.dwSize = sizeof entry;
  if (plat::Process32FirstW(snapshot, &entry)) {
    do {
      std::u16string name(entry.szExeFile);
      plat::OutputDebugString(name + u"\r\n");
      // The comparison is case-sensitive; a match also ends the loop.
      if (name == u"OperaWM.exe") found = true;
    } while (!found && plat::Process32NextW(snapshot, &entry));
  } else if (plat::GetLastError() != plat::ERROR_NO_MORE_FILES) {
    char line[64];
    std::snprintf(line, sizeof line, "GetLastError() = 0x%.8X\r\n", plat::GetLastError());
    plat::OutputDebugStringA(line);
  }
  plat::CloseToolhelp32Snapshot(snapshot);
  return found;
}

bool GetUrlHost(std::u16string_view url, std::u16string* host) {
  const size_t slashes = url.find(u"//");
  if (slashes == std::u16string_view::npos) return false;
  std::u16string_view rest = url.substr(slashes + 2);
  *host = std::u16string(rest.substr(0, rest.find(u'/')));
  return true;
}

int GetDefaultBrowserKind() {
  std::u16string value;
  if (plat::RegOpenKey(plat::HKEY_CLASSES_ROOT, u".htm") != 0) return 0;
  // The key exists here, so a missing default value means an unknown browser (3) and not an absent
  // key (0).
  if (plat::RegQueryString(plat::HKEY_CLASSES_ROOT, u".htm", u"", &value) != 0) return 3;
  if (value.size() > 128) return 3;  // longer than the 256 bytes read
  if (value == u"htmlfile") return 1;
  if (value == u"_htmlfile_Opera") return 2;
  return 3;
}

bool GetFavoritesFolder(std::u16string* folder) {
  char16_t path[260] = {};
  // FALSE asks the shell not to create the folder. If the lookup fails, a fixed path takes its
  // place, which is why the function can always return true.
  if (plat::SHGetSpecialFolderPath(nullptr, path, plat::CSIDL_FAVORITES, plat::FALSE)) {
    *folder = path;
  } else {
    *folder = u"\\Windows\\お気に入り";
  }
  while (folder->size() > 1 && folder->back() == u'\\') folder->pop_back();
  return true;
}

void AppendOperaBookmark(plat::HWND owner, std::u16string_view name, std::u16string_view url) {
  std::FILE* file = plat::WFopen(kOperaBookmarks, u"a");
  if (!file) {
    ShowWarning(owner, kOperaBusyOrUnwritable);
    return;
  }
  // Cut after the conversion, since the limit counts bytes: the tag takes 7 of the 299, which
  // leaves 292 for the name.
  std::string nameLine = CutSjis("\tNAME==" + plat::WideToSjis(WithoutLineBreaks(name)), kBookmarkLineLimit);
  std::u16string wideUrl = WithoutLineBreaks(url);
  // The tag "\tURL==" takes 6 of the 299, so 293 units of the URL remain.
  if (wideUrl.size() > kBookmarkLineLimit - 6) wideUrl.resize(kBookmarkLineLimit - 6);
  // The leading line break leaves a blank line between this entry and the one before it, which
  // ended with its own line break.
  std::string text = "\n#URL\n\tID=\n" + nameLine + "\n\tURL==" + plat::WideToSjis(wideUrl) + "\n\tCREATED=\n";
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // Buffered data may reach the disk only on closing, so fclose can be the first to report a full
  // disk. Both results are taken before the test, so the file is closed even after a short write.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    ShowWarning(owner, kOperaBusyOrUnwritable);
    return;
  }
  ShowNotice(owner, kNoticeBookmarkAdded);
}

int WriteInternetShortcut(plat::HWND owner, std::u16string_view path, std::u16string_view url) {
  std::string content;
  // The text is built before the file is opened, so running out of memory leaves an existing
  // shortcut untouched.
  try {
    content = plat::WideToSjis(u"[InternetShortcut]\r\nURL=" + std::u16string(url) + u"\r\n");
  } catch (const std::bad_alloc&) {
    ShowLibraryError(kCodeNoMemory, owner);
    return 0;
  }
  const std::u16string file = std::u16string(path) + u".url";
  // The question appears only if the file exists, because && stops at the first false operand.
  if (plat::GetFileAttributes(file) != plat::INVALID_FILE_ATTRIBUTES && !AskYesNo(owner, kAskReplaceShortcut, true))
    return 0;
  std::FILE* out = plat::WFopen(file, u"wb");
  if (!out) return -1;
  const bool written = std::fwrite(content.data(), 1, content.size(), out) == content.size();
  // fclose stands first in the condition so that it runs even when the write was short.
  if (std::fclose(out) != 0 || !written) return -1;
  ShowNotice(owner, kNoticeShortcutWritten);
  return 1;
}

std::u16string MakeBookmarkFileName(std::u16string_view name) {
  std::u16string out;
  for (char16_t c : name) {
    // Replacing both separators keeps the name from leading into another folder: "a\..\b" becomes
    // "a_.._b", and the colon of a port becomes "_" as well.
    const bool reserved = c < 0x20 || c == 0x7F || std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos;
    out += reserved ? u'_' : c;
  }
  if (out.empty() || out == u"." || out == u"..") out = u"_";
  return out;
}

void AddBookmark(plat::HWND owner, std::u16string_view url) {
  std::u16string name;
  if (!GetUrlHost(url, &name)) name = std::u16string(url);
  switch (GetDefaultBrowserKind()) {
    case 2:
      // AppendOperaBookmark does not make this check itself, so a direct caller has to make it
      // first.
      if (IsOperaRunning()) {
        ShowNotice(owner, kOperaBusyOrUnwritable);
        return;
      }
      AppendOperaBookmark(owner, name, url);
      return;
    case 1: {
      // The host comes from a mail: one file name, inside the favourites.
      std::u16string folder;
      GetFavoritesFolder(&folder);
      WriteInternetShortcut(owner, folder + u"\\" + MakeBookmarkFileName(name), url);
      return;
    }
    // Reached for 0, no ".htm" key, and 3, a browser not recognised.
    default:
      ShowWarning(owner, kWarnUnknownBrowser);
  }
}

void SendToShortMessageApp(std::u16string_view address) {
  if (address.empty()) return;
  if (plat::HWND window = plat::FindWindowW(nullptr, kShortMessageTitle)) {
    if (plat::RegCreateKey(plat::HKEY_CURRENT_USER, kShortMessageKey) != 0) return;
    // The address travels in the registry and the message carries none, so the value must be
    // stored before the message is posted. If storing fails, nothing is posted.
    if (plat::RegSetString(plat::HKEY_CURRENT_USER, kShortMessageKey, u"Brevinote", address) != 0) return;
    plat::PostMessageW(window, WM_BREVINOTE_ADDRESS, WM_BREVINOTE_ADDRESS, 0);
    return;
  }
  std::u16string commandLine = u"-n " + std::u16string(address);
  // "-n " takes 3 of the 255 characters, so at most 252 of the address are passed on.
  if (commandLine.size() > kCommandLineLimit) commandLine.resize(kCommandLineLimit);
  plat::PROCESS_INFORMATION process{};
  if (!plat::CreateProcessW(kShortMessageProgram, commandLine.c_str(), nullptr, nullptr, plat::FALSE, 0, nullptr,
                            nullptr, nullptr, &process)) {
    ShowSystemError(nullptr, kErrorShortMessageApp, plat::GetLastError());
    return;
  }
  // Closing the handles does not end the new process; keeping them would leak two handles on each
  // call.
  plat::CloseHandle(process.hProcess);
  plat::CloseHandle(process.hThread);
}

bool DialNumber(std::u16string_view number, int mode) { return ExecDialing(mode, std::u16string(number)) == 0; }
