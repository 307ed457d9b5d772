// Hand-offs to other programs: links and files to the shell, bookmarks to
// the default browser, addresses to the short-message program and numbers
// to the phone program. The commands that call these belong to the message
// pages. UI thread; each call is complete when it returns.
#pragma once
#include <string>
#include <string_view>

#include "platform/windows/WinTypes.h"

// The shell's result of opening a file or URL with the verb "open".
bool OpenWithShell(plat::HWND owner, std::u16string_view fileOrUrl);

// True when a process whose file name is exactly "OperaWM.exe" runs.
bool IsOperaRunning();

// The text after the first "//" up to the next "/"; false without "//".
bool GetUrlHost(std::u16string_view url, std::u16string* host);

// From the default value of HKEY_CLASSES_ROOT ".htm": 1 "htmlfile", 2
// "_htmlfile_Opera", 3 anything else, 0 when the key cannot be opened.
int GetDefaultBrowserKind();

// The favourites folder, without a trailing backslash. Always true.
bool GetFavoritesFolder(std::u16string* folder);

// Appends an entry to the Opera bookmark file; notices 20031 / warning 20118.
void AppendOperaBookmark(plat::HWND owner, std::u16string_view name, std::u16string_view url);

// Writes `path` + ".url" (asking 20055 before replacing a file): 1 written,
// 0 declined or the text not converted, -1 the file not created.
int WriteInternetShortcut(plat::HWND owner, std::u16string_view path, std::u16string_view url);

// Bookmarks the URL, named after its host, in the default browser.
void AddBookmark(plat::HWND owner, std::u16string_view url);

// Hands the address to the short-message program, running or not.
void SendToShortMessageApp(std::u16string_view address);

// Asks the phone program to dial; mode 0-5 chooses the prefix.
bool DialNumber(std::u16string_view number, int mode);

// A bookmark name made one plain file name: path separators and the
// characters files cannot hold are replaced, "." and ".." become "_".
std::u16string MakeBookmarkFileName(std::u16string_view name);
