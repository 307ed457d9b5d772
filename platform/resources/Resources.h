// Resources by id from a resource module (a library made with
// corvane_add_resources, loaded by name with LoadLibrary, which looks only
// in the module path and the device's \Windows folder) or, with a null
// module, from the program's own resources. Names are numeric ids
// (MAKEINTRESOURCEW); a string name finds nothing.
//
// Every load fails in its own call when the module is no resource module or
// holds no such id: null or 0 with the last error set
// (ERROR_RESOURCE_NAME_NOT_FOUND, ERROR_RESOURCE_DATA_NOT_FOUND for a module
// without resource data), never a crash. Thread-safe.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/images/Image.h"
#include "platform/modules/Modules.h"
#include "platform/windows/WinTypes.h"

namespace plat {

// Resource types.
inline const char16_t* const RT_BITMAP = reinterpret_cast<const char16_t*>(2);
inline const char16_t* const RT_MENU = reinterpret_cast<const char16_t*>(4);
inline const char16_t* const RT_DIALOG = reinterpret_cast<const char16_t*>(5);
inline const char16_t* const RT_STRING = reinterpret_cast<const char16_t*>(6);
inline const char16_t* const RT_ACCELERATOR = reinterpret_cast<const char16_t*>(9);
inline const char16_t* const RT_GROUP_ICON = reinterpret_cast<const char16_t*>(14);

// ---- Look-up ----
struct HRSRC__;
using HRSRC = HRSRC__*;
// The resource of that type and id, or null. LoadResource/LockResource give
// its bytes (in the format of ResourceModule_format.h), valid while the
// module stays loaded; SizeofResource their count.
HRSRC FindResourceW(HINSTANCE module, const char16_t* name, const char16_t* type);
const void* LoadResource(HINSTANCE module, HRSRC resource);
inline const void* LockResource(const void* loaded) { return loaded; }
DWORD SizeofResource(HINSTANCE module, HRSRC resource);

// ---- Strings ----
// Copies the string, cut at capacity - 1 units and terminated; returns the
// units copied. 0 (and an empty buffer) when there is no such string.
// capacity 0: *buffer is set to a read-only pointer to the string itself
// (not terminated) and its length is returned.
int LoadStringW(HINSTANCE module, UINT id, char16_t* buffer, int capacity);

// ---- Menus and dialogs ----
// A new menu bar (CreateMenu) with the resource's items, each popup a menu
// of its own (GetSubMenu); the caller destroys it with DestroyMenu. Menu
// bars of the soft keys are such menus.
HMENU LoadMenuW(HINSTANCE module, const char16_t* name);
// A dialog resource as the in-memory template. CreateDialogParamW and
// DialogBoxParamW find resource templates through this (installed as the
// dialog template source at start-up).
struct DialogTemplate;
bool LoadDialogTemplate(HINSTANCE module, const char16_t* name, DialogTemplate* out);

// ---- Pictures ----
// A picture turned into a 32-bit bitmap of the same size in one call
// (transparent pixels keep their colour, white); null for an empty picture.
HBITMAP CreateBitmapFromImage(const Image& image);
// A picture as an icon whose mask follows its transparency (alpha below
// 128); null for an empty picture. DestroyIcon frees it.
HICON CreateIconFromImage(const Image& image);
// A bitmap resource (a PNG) as a new bitmap; DeleteObject frees it.
HBITMAP LoadBitmapW(HINSTANCE module, const char16_t* name);
// An icon resource as an icon whose mask follows the PNG's transparency;
// DestroyIcon frees it.
HICON LoadIconW(HINSTANCE module, const char16_t* name);
inline constexpr UINT IMAGE_BITMAP = 0;
inline constexpr UINT IMAGE_ICON = 1;
inline constexpr UINT LR_DEFAULTCOLOR = 0x0000;
inline constexpr UINT LR_DEFAULTSIZE = 0x0040;
// A bitmap or icon resource, scaled to cx x cy when both are given (0: the
// picture's own size).
void* LoadImageW(HINSTANCE module, const char16_t* name, UINT type, int cx, int cy, UINT flags);

// ---- Accelerators ----
struct HACCEL__;
using HACCEL = HACCEL__*;
inline constexpr BYTE FVIRTKEY = 0x01;
inline constexpr BYTE FNOINVERT = 0x02;
inline constexpr BYTE FSHIFT = 0x04;
inline constexpr BYTE FCONTROL = 0x08;
inline constexpr BYTE FALT = 0x10;
struct ACCEL {
  BYTE fVirt;
  WORD key;
  WORD cmd;
};
HACCEL LoadAcceleratorsW(HINSTANCE module, const char16_t* name);
HACCEL CreateAcceleratorTableW(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
// A WM_KEYDOWN (virtual-key entries, with the Shift, Control and Alt state
// that the entry asks for and no other) or WM_CHAR (character entries) that
// matches an entry is sent to the window as WM_COMMAND with the entry's
// command and 1 in the high word; TRUE then, and the caller drops the message.
int TranslateAcceleratorW(HWND hwnd, HACCEL table, const MSG* msg);

namespace res {
// The program's own resources (the compiler's "program" output calls this
// at start-up); the data must stay valid for the whole process.
bool RegisterProgramResources(const unsigned char* data, unsigned size);
}  // namespace res

}  // namespace plat
