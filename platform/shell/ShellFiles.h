// What the shell tells about files: icons and type names by extension (a
// table of our own, icons drawn at the system's small or large icon size),
// shortcut targets, and the special folders. Thread-safe.
#pragma once
#include <cstdint>

#include "platform/drawing/GdiTypes.h"
#include "platform/windows/WinTypes.h"

namespace plat {

struct SHFILEINFO {
  HICON hIcon;                  // SHGFI_ICON: a new icon, DestroyIcon it
  int iIcon;                    // the icon's row in the shell's own table
  DWORD dwAttributes;           // SHGFI_ATTRIBUTES: the file's attributes
  char16_t szDisplayName[260];  // SHGFI_DISPLAYNAME: the name without folder
  char16_t szTypeName[80];      // SHGFI_TYPENAME: cut and terminated
};
inline constexpr UINT SHGFI_LARGEICON = 0x0000;
inline constexpr UINT SHGFI_SMALLICON = 0x0001;
inline constexpr UINT SHGFI_USEFILEATTRIBUTES = 0x0010;
inline constexpr UINT SHGFI_ICON = 0x0100;
inline constexpr UINT SHGFI_DISPLAYNAME = 0x0200;
inline constexpr UINT SHGFI_TYPENAME = 0x0400;
inline constexpr UINT SHGFI_ATTRIBUTES = 0x0800;

// Fills what the flags ask for about a device path. The file must exist
// unless SHGFI_USEFILEATTRIBUTES is given; then only the name and
// `attributes` count (FILE_ATTRIBUTE_DIRECTORY makes a folder). A shortcut
// (".lnk") takes its target's icon and the type name "ショートカット".
// Returns nonzero on success; 0 with the last error set (ERROR_FILE_NOT_FOUND,
// ERROR_INVALID_PARAMETER for a null path or info, a size other than
// sizeof(SHFILEINFO)).
uintptr_t SHGetFileInfo(const char16_t* path, DWORD attributes, SHFILEINFO* info, UINT size, UINT flags);

// The target of a shortcut file ("<length>#<target>", code page 932), as
// written (quotes and arguments stay). Cut at capacity - 1 and terminated.
// FALSE when the file cannot be read or is no shortcut.
BOOL SHGetShortcutTarget(const char16_t* shortcutPath, char16_t* target, int capacity);

// Special folders by id. FALSE when the id is unknown, or the folder does
// not exist and `create` is FALSE.
inline constexpr int CSIDL_PROGRAMS = 0x0002;
inline constexpr int CSIDL_PERSONAL = 0x0005;   // "\My Documents"
inline constexpr int CSIDL_FAVORITES = 0x0006;  // "\Windows\お気に入り"
inline constexpr int CSIDL_STARTUP = 0x0007;
inline constexpr int CSIDL_WINDOWS = 0x0024;
inline constexpr int CSIDL_PROGRAM_FILES = 0x0026;
inline constexpr int CSIDL_MYPICTURES = 0x0027;
BOOL SHGetSpecialFolderPath(HWND owner, char16_t* path, int folder, BOOL create);  // path: 260 units

}  // namespace plat
