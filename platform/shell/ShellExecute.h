// Opening files and links, starting programs and listing processes.
//
// Nothing here runs a program of the device: every request is recorded
// (ShellTestHooks.h) and judged. ShellExecuteEx accepts only the verb "open"
// on an http, https or mailto link, or on an existing file below the device
// root that is no program or script; an accepted request is handed to the
// host's xdg-open (as an argument vector, never through a shell) when
// CORVANE_OPEN_ON_HOST is 1 and xdg-open is there, so that a person running
// the program sees it. Everything else fails as the shell fails.
// CreateProcessW records the program and its command line, kept whole as
// one argument, and starts nothing. Thread-safe.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/windows/WinTypes.h"

namespace plat {

using HANDLE = void*;

struct SHELLEXECUTEINFO {
  DWORD cbSize;
  DWORD fMask;
  HWND hwnd;
  const char16_t* lpVerb;        // null: "open"
  const char16_t* lpFile;        // a device path or a URL
  const char16_t* lpParameters;  // recorded; never passed on
  const char16_t* lpDirectory;
  int nShow;
  HINSTANCE hInstApp;  // out: > 32 on success, else an SE_ERR_ code
  void* lpIDList;
  const char16_t* lpClass;
  void* hkeyClass;
  DWORD dwHotKey;
  HANDLE hIcon;
  HANDLE hProcess;  // always null: no process of the device is started
};
inline constexpr DWORD SEE_MASK_NOCLOSEPROCESS = 0x00000040;
inline constexpr DWORD SEE_MASK_FLAG_NO_UI = 0x00000400;
inline constexpr uintptr_t SE_ERR_FNF = 2;
inline constexpr uintptr_t SE_ERR_ACCESSDENIED = 5;
inline constexpr uintptr_t SE_ERR_NOASSOC = 31;
inline constexpr uint32_t ERROR_NO_ASSOCIATION = 1155;

// TRUE when the request was accepted. FALSE with the last error and
// hInstApp: ERROR_FILE_NOT_FOUND / SE_ERR_FNF for a missing file,
// ERROR_ACCESS_DENIED / SE_ERR_ACCESSDENIED for a program, a script or a file
// outside the device root, ERROR_NO_ASSOCIATION / SE_ERR_NOASSOC for another
// scheme or verb, ERROR_INVALID_PARAMETER for a bad record.
BOOL ShellExecuteEx(SHELLEXECUTEINFO* info);

// The extension by which a file is opened, as the file system takes its
// name: from the last dot of the name once the dots and blanks at its end are
// dropped ("run.desktop. " is ".desktop"); empty when there is none.
std::u16string_view OpeningExtension(std::u16string_view path);

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
// Records the start of `application` with `commandLine` (null: empty) and
// answers TRUE with handles that CloseHandle takes; the other programs of
// the device (the help viewer, the short-message program) are not here.
// FALSE with ERROR_INVALID_PARAMETER for a null or empty application.
// The unused parameters keep the phone's order of arguments.
BOOL CreateProcessW(const char16_t* application, const char16_t* commandLine, void* processAttributes,
                    void* threadAttributes, BOOL inheritHandles, DWORD creationFlags, void* environment,
                    const char16_t* currentDirectory, void* startupInfo, PROCESS_INFORMATION* info);
// Closes a handle of CreateProcessW; FALSE with ERROR_INVALID_HANDLE for any other.
BOOL CloseHandle(HANDLE handle);

// ---- The running processes (a snapshot of the host's processes) ----
inline constexpr DWORD TH32CS_SNAPPROCESS = 0x00000002;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
struct PROCESSENTRY32W {
  DWORD dwSize;
  DWORD th32ProcessID;
  DWORD th32ParentProcessID;
  DWORD cntThreads;
  char16_t szExeFile[260];  // the program's file name without folder
};
// INVALID_HANDLE_VALUE with ERROR_INVALID_PARAMETER unless TH32CS_SNAPPROCESS
// is asked for.
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
// FALSE with ERROR_NO_MORE_FILES after the last process,
// ERROR_INVALID_PARAMETER for a bad handle or dwSize.
BOOL Process32FirstW(HANDLE snapshot, PROCESSENTRY32W* entry);
BOOL Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry);
BOOL CloseToolhelp32Snapshot(HANDLE snapshot);

}  // namespace plat
