/*
 * Decides whether an address or a device file may be opened by the host, and answers requests to
 * start and list programs. ShellExecuteEx checks the verb, then the scheme or the file, records
 * the verdict and only then passes an accepted target to xdg-open. CreateProcessW starts nothing:
 * it records the request and gives out tokens, which CloseHandle frees. A process snapshot is read
 * from /proc in one go and then walked entry by entry until it is closed. One mutex guards the
 * records, tokens and snapshots, and a handle counts as valid only while it is in its set.
 */
#include "platform/shell/ShellExecute.h"

#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/shell/ShellTestHooks.h"
#include "platform/text/CodePage.h"

extern char** environ;

namespace plat {
namespace {

// Not recursive: Record and the public calls lock it themselves, while Records, Tokens, Snapshots,
// Valid and Give expect the caller to hold it.
std::mutex g_exec_mu;
std::vector<test::ShellRecord>& Records() {
  // Never freed, so it can still be used while other statics are destroyed at exit.
  static auto* records = new std::vector<test::ShellRecord>;
  return *records;
}
// A program that runs for long keeps only the newest requests.
constexpr size_t kMaxRecords = 1000;
void Record(test::ShellRecord record) {
  std::lock_guard<std::mutex> lock(g_exec_mu);
  auto& records = Records();
  // At 1000 entries the oldest goes before the new one is added, so the list never grows past the
  // limit.
  if (records.size() >= kMaxRecords) records.erase(records.begin());
  records.push_back(std::move(record));
}

// ASCII letters only ('A' 65 becomes 'a' 97); full-width and accented letters stay as they are.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }
bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return Lower(x) == Lower(y); });
}

// The scheme of "scheme:rest" (at least two letters, so "C:" is none), lower case.
std::u16string SchemeOf(std::u16string_view target) {
  size_t colon = target.find(u':');
  if (colon == std::u16string_view::npos || colon < 2) return {};
  std::u16string scheme;
  for (size_t i = 0; i < colon; ++i) {
    char16_t c = Lower(target[i]);
    bool ok = (c >= u'a' && c <= u'z') || (i > 0 && ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.'));
    if (!ok) return {};
    scheme += c;
  }
  return scheme;
}

// Names the phone or the host would run, not show.
constexpr std::u16string_view kRunnable[] = {
    u".exe", u".dll", u".com", u".bat", u".cmd", u".sh",  u".bash", u".py",  u".pl",     u".rb",  u".js",
    u".jse", u".vbs", u".vbe", u".wsf", u".wsh", u".ps1", u".msi",  u".cab", u".lnk",    u".scr", u".pif",
    u".hta", u".jar", u".cpl", u".reg", u".inf", u".app", u".run",  u".bin", u".desktop"};

bool HasRunnableExtension(std::u16string_view path) {
  // The extension comes without trailing dots and blanks, so "a.EXE. " is still found as ".exe".
  std::u16string_view ext = OpeningExtension(path);
  return std::any_of(std::begin(kRunnable), std::end(kRunnable), [&](std::u16string_view r) { return EqualNoCase(ext, r); });
}

// A host file that is a program whatever its name: executable bits, or the
// start of a native program or a script.
bool IsHostProgram(const std::string& host) {
  struct stat st{};
  // A file that can't be examined, or is no regular file, counts as a program and is refused.
  if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return true;
  char head[4] = {};
  std::ifstream in(host, std::ios::binary);
  in.read(head, sizeof(head));
  // Only the bytes really read are compared, so a file shorter than four bytes is handled too.
  std::string_view h(head, static_cast<size_t>(in.gcount()));
  return h.starts_with("\x7f" "ELF") || h.starts_with("#!") || h.starts_with("MZ");
}

// True when the real host path lies below the real device root (a link
// inside the root must not lead out of it).
bool BelowDeviceRoot(const std::string& host) {
  char realRoot[PATH_MAX], realFile[PATH_MAX];
  // Both paths are resolved, since the root itself may be reached through a link. If either can't
  // be resolved the answer is no.
  if (!::realpath(DeviceRoot().c_str(), realRoot) || !::realpath(host.c_str(), realFile)) return false;
  std::string_view root(realRoot), file(realFile);
  // The slash after the root matters: with the root "/data/dev", "/data/device/x" begins with the
  // same text but lies outside. The size check comes first so that the index exists.
  return file.size() > root.size() && file.starts_with(root) && file[root.size()] == '/';
}

bool FindOnPath(const char* program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string_view rest(path);
  while (!rest.empty()) {
    size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    // An empty entry, as in "/usr/bin::/bin", would mean the current directory and is skipped.
    if (dir.empty()) continue;
    if (::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

void HandToHost(const std::vector<std::string>& argv) {
  // Without the variable set to exactly "1", or without the program on PATH, nothing is started;
  // the caller is not told and still reports success.
  const char* want = std::getenv("CORVANE_OPEN_ON_HOST");
  if (!want || std::strcmp(want, "1") != 0 || !FindOnPath(argv[0].c_str())) return;
  // The pointers refer to the strings in argv, which outlive the spawn call. The target is an
  // argument of its own and passes through no command shell.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0) {
    // Collects the child when it ends so that it doesn't stay a zombie, without making the caller
    // wait.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  }
}

// Reports a refusal both ways a caller may look for it, in hInstApp and as the last error; returns
// FALSE so that it can end the call.
BOOL Fail(SHELLEXECUTEINFO* info, uint32_t error, uintptr_t seError) {
  info->hInstApp = reinterpret_cast<HINSTANCE>(seError);
  SetLastError(error);
  return FALSE;
}

std::u16string OrEmpty(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

}  // namespace

// "notes.txt. " gives ".txt" and "a.tar.gz" gives ".gz", while in "dir.x\file" the dot belongs to
// the folder and the result is empty. The result points into the caller's text and must not
// outlive it.
std::u16string_view OpeningExtension(std::u16string_view path) {
  size_t end = path.size();
  while (end > 0 && (path[end - 1] == u'.' || path[end - 1] == u' ' || path[end - 1] == u'\t' ||
                     path[end - 1] == u'\u3000'))
    --end;
  path = path.substr(0, end);
  size_t dot = path.rfind(u'.');
  size_t slash = path.find_last_of(u"\\/");
  if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && dot < slash)) return {};
  return path.substr(dot);
}

BOOL ShellExecuteEx(SHELLEXECUTEINFO* info) {
  if (!info || info->cbSize != sizeof(SHELLEXECUTEINFO) || !info->lpFile || !*info->lpFile) {
    if (info) info->hInstApp = nullptr;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->hProcess = nullptr;
  // Filled before the checks, so that refused requests are recorded as well, with accepted false
  // and no host command.
  test::ShellRecord record{test::ShellRecord::kExecute, OrEmpty(info->lpVerb), info->lpFile,
                           OrEmpty(info->lpParameters), false, {}};
  std::u16string_view target(info->lpFile);
  uint32_t error = ERROR_SUCCESS;
  uintptr_t seError = 0;
  // A null or empty verb counts as "open"; other verbs are refused before the target is looked at.
  if (info->lpVerb && *info->lpVerb && !EqualNoCase(info->lpVerb, u"open")) {
    error = ERROR_NO_ASSOCIATION, seError = SE_ERR_NOASSOC;
  } else if (std::u16string scheme = SchemeOf(target); !scheme.empty()) {
    bool known = scheme == u"http" || scheme == u"https" || scheme == u"mailto";
    // Control characters make an address unacceptable even when its scheme is known.
    bool clean = std::none_of(target.begin(), target.end(), [](char16_t c) { return c < 0x20 || c == 0x7F; });
    if (known && clean) {
      record.hostArgv = {"xdg-open", WideToUtf8(target)};
    } else {
      error = ERROR_NO_ASSOCIATION, seError = SE_ERR_NOASSOC;
    }
  } else {
    // Existence is settled first, so a missing "x.exe" is reported as not found and an existing
    // one as access denied. A folder, a runnable name, a path outside the root or a host program
    // is enough to refuse.
    DWORD attrs = GetFileAttributes(target);
    std::string host = attrs == INVALID_FILE_ATTRIBUTES ? std::string() : HostPath(target);
    if (host.empty()) {
      error = ERROR_FILE_NOT_FOUND, seError = SE_ERR_FNF;
    } else if ((attrs & FILE_ATTRIBUTE_DIRECTORY) || HasRunnableExtension(target) || !BelowDeviceRoot(host) ||
               IsHostProgram(host)) {
      error = ERROR_ACCESS_DENIED, seError = SE_ERR_ACCESSDENIED;
    } else {
      record.hostArgv = {"xdg-open", host};
    }
  }
  record.accepted = error == ERROR_SUCCESS;
  // Copied because the record is moved away on the next line and the command is still needed after
  // it.
  std::vector<std::string> argv = record.hostArgv;
  Record(std::move(record));
  if (error != ERROR_SUCCESS) return Fail(info, error, seError);
  HandToHost(argv);
  // By the ShellExecute convention a value above 32 means success.
  info->hInstApp = reinterpret_cast<HINSTANCE>(uintptr_t{42});
  return TRUE;
}

// ---- Programs ----
namespace {
// A handle is the address of one of these; membership in Tokens is what makes it valid.
struct ProcessToken {
  DWORD id;
};
std::set<void*>& Tokens() {
  static auto* tokens = new std::set<void*>;
  return *tokens;
}
// Processes and threads share the counter: the first start gets 0x1000 and 0x1001, the next 0x1002
// and 0x1003. Changed under g_exec_mu.
DWORD g_nextProcessId = 0x1000;
}  // namespace

BOOL CreateProcessW(const char16_t* application, const char16_t* commandLine, void*, void*, BOOL, DWORD, void*,
                    const char16_t*, void*, PROCESS_INFORMATION* info) {
  if (!application || !*application) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Record locks the mutex itself, so it has to run before the lock below is taken.
  Record({test::ShellRecord::kCreateProcess, u"", application, OrEmpty(commandLine), true, {}});
  if (info) {
    std::lock_guard<std::mutex> lock(g_exec_mu);
    // The process and the thread are separate handles, and the caller closes both.
    auto* process = new ProcessToken{g_nextProcessId++};
    auto* thread = new ProcessToken{g_nextProcessId++};
    Tokens().insert(process);
    Tokens().insert(thread);
    *info = {process, thread, process->id, thread->id};
  }
  return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
  std::lock_guard<std::mutex> lock(g_exec_mu);
  // The pointer is looked up before it is used, so an unknown handle or a second close fails
  // without touching freed memory.
  if (!Tokens().erase(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete static_cast<ProcessToken*>(handle);
  return TRUE;
}

// ---- Process snapshots ----
namespace {
// The entries don't change once the snapshot is handed out; only the position of the next one to
// give moves.
struct Snapshot {
  std::vector<PROCESSENTRY32W> entries;
  size_t next = 0;
};
std::set<Snapshot*>& Snapshots() {
  static auto* snapshots = new std::set<Snapshot*>;
  return *snapshots;
}

std::string ReadSmall(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Files in /proc don't report a useful size, so up to 4096 bytes are read and the text is cut to
  // what came. A file that can't be opened gives an empty string.
  std::string text(4096, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

// The program's name: the kernel's short name, or the first argument's file
// name when the short name is its cut beginning (the kernel keeps 15 bytes).
std::string ProcessName(const std::string& dir) {
  std::string comm = ReadSmall(dir + "/comm");
  if (!comm.empty() && comm.back() == '\n') comm.pop_back();
  std::string cmd = ReadSmall(dir + "/cmdline");
  std::string arg0 = cmd.substr(0, cmd.find('\0'));
  size_t slash = arg0.find_last_of('/');
  if (slash != std::string::npos) arg0 = arg0.substr(slash + 1);
  // For "/usr/libexec/gnome-terminal-server" the kernel keeps "gnome-terminal-", 15 bytes; the
  // file name is longer and begins with it, so the full name is used. With an empty command line
  // the short name stands.
  if (!comm.empty() && arg0.size() > comm.size() && arg0.starts_with(comm)) return arg0;
  return comm;
}

DWORD StatusField(const std::string& status, std::string_view name) {
  size_t at = status.find(name);
  // strtoul skips the blanks after the label, so "PPid:" followed by a tab and 812 gives 812. A
  // missing label gives 0.
  return at == std::string::npos ? 0 : static_cast<DWORD>(std::strtoul(status.c_str() + at + name.size(), nullptr, 10));
}

bool Valid(HANDLE snapshot, PROCESSENTRY32W* entry) {
  // The caller must set dwSize beforehand. The handle is only compared with the known ones here,
  // not followed, so a closed one is refused.
  if (!entry || entry->dwSize != sizeof(PROCESSENTRY32W) || !Snapshots().count(static_cast<Snapshot*>(snapshot))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

BOOL Give(Snapshot* s, PROCESSENTRY32W* entry) {
  // At the end the position stays put, so further calls keep answering ERROR_NO_MORE_FILES.
  if (s->next >= s->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *entry = s->entries[s->next++];
  return TRUE;
}
}  // namespace

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD) {
  if (!(flags & TH32CS_SNAPPROCESS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // Built without the lock, as nobody else can reach it until it is inserted; reading /proc thus
  // holds up no other call.
  auto* s = new Snapshot;
  if (DIR* d = ::opendir("/proc")) {
    while (dirent* e = ::readdir(d)) {
      // Folders named by digits alone are processes; the other names in /proc are passed over.
      if (!std::all_of(e->d_name, e->d_name + std::strlen(e->d_name), [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      std::string dir = std::string("/proc/") + e->d_name;
      std::string name = ProcessName(dir);
      if (name.empty()) continue;  // gone meanwhile
      std::string status = ReadSmall(dir + "/status");
      PROCESSENTRY32W entry{};
      entry.dwSize = sizeof(entry);
      entry.th32ProcessID = static_cast<DWORD>(std::strtoul(e->d_name, nullptr, 10));
      entry.th32ParentProcessID = StatusField(status, "PPid:");
      entry.cntThreads = StatusField(status, "Threads:");
      std::u16string wide = Utf8ToWide(name);
      // One unit is left free, and as the entry starts zeroed the cut name is still terminated.
      size_t n = std::min(wide.size(), std::size(entry.szExeFile) - 1);
      std::copy_n(wide.data(), n, entry.szExeFile);
      s->entries.push_back(entry);
    }
    ::closedir(d);
  }
  std::lock_guard<std::mutex> lock(g_exec_mu);
  Snapshots().insert(s);
  return s;
}

BOOL Process32FirstW(HANDLE snapshot, PROCESSENTRY32W* entry) {
  std::lock_guard<std::mutex> lock(g_exec_mu);
  if (!Valid(snapshot, entry)) return FALSE;
  auto* s = static_cast<Snapshot*>(snapshot);
  // Back to the start, so the same snapshot can be walked more than once.
  s->next = 0;
  return Give(s, entry);
}

BOOL Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry) {
  std::lock_guard<std::mutex> lock(g_exec_mu);
  if (!Valid(snapshot, entry)) return FALSE;
  return Give(static_cast<Snapshot*>(snapshot), entry);
}

BOOL CloseToolhelp32Snapshot(HANDLE snapshot) {
  std::lock_guard<std::mutex> lock(g_exec_mu);
  auto* s = static_cast<Snapshot*>(snapshot);
  if (!Snapshots().erase(s)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete s;
  return TRUE;
}

namespace test {
std::vector<ShellRecord> TakeShellRecords() {
  std::lock_guard<std::mutex> lock(g_exec_mu);
  std::vector<ShellRecord> out;
  // Hands over the records and empties the list under one lock, so no record is lost or returned
  // twice.
  out.swap(Records());
  return out;
}
}  // namespace test

}  // namespace plat
