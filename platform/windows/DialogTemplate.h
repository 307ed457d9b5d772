// The in-memory dialog template: what a dialog resource holds, the form in
// which dialogs are created (Dialog.h), and the dialog styles.
//
// Coordinates are dialog units: a quarter of the dialog font's average
// character width across, an eighth of its height down (MapDialogRect).
// Resource templates reach CreateDialogParamW / DialogBoxParamW through the
// template source that the resource loader installs.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/windows/WinTypes.h"

namespace plat {

// Dialog styles (the low word of a dialog's style).
inline constexpr DWORD DS_ABSALIGN = 0x0001;
inline constexpr DWORD DS_SYSMODAL = 0x0002;
inline constexpr DWORD DS_3DLOOK = 0x0004;
inline constexpr DWORD DS_FIXEDSYS = 0x0008;
inline constexpr DWORD DS_NOFAILCREATE = 0x0010;
inline constexpr DWORD DS_LOCALEDIT = 0x0020;
inline constexpr DWORD DS_SETFONT = 0x0040;
inline constexpr DWORD DS_MODALFRAME = 0x0080;
inline constexpr DWORD DS_NOIDLEMSG = 0x0100;
inline constexpr DWORD DS_SETFOREGROUND = 0x0200;
inline constexpr DWORD DS_CONTROL = 0x0400;
inline constexpr DWORD DS_CENTER = 0x0800;
inline constexpr DWORD DS_CENTERMOUSE = 0x1000;
inline constexpr DWORD DS_CONTEXTHELP = 0x2000;

// A resource named by a number instead of a string.
inline const char16_t* MAKEINTRESOURCEW(uintptr_t id) {
  return reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(static_cast<WORD>(id)));
}
inline bool IS_INTRESOURCE(const char16_t* name) { return (reinterpret_cast<uintptr_t>(name) >> 16) == 0; }

// One control: made as a child window of `className` ("Button", "Edit",
// "Static", "ListBox", "ComboBox", "ScrollBar" or any registered class) with
// WS_CHILD added to the style.
struct DialogItemTemplate {
  DWORD style = 0;
  DWORD exStyle = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  int id = 0;
  std::u16string className;
  std::u16string text;
};

struct DialogTemplate {
  DWORD style = 0;  // WS_ and DS_ styles
  DWORD exStyle = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  std::u16string caption;
  // With DS_SETFONT: the font of the dialog and its controls (pixels of the
  // phone's 192 dpi screen: pointSize * 192 / 72 tall); else the system font.
  WORD pointSize = 0;
  WORD weight = 0;
  bool italic = false;
  std::u16string faceName;
  std::vector<DialogItemTemplate> items;
};

// Finds a template by module and name (a string, or MAKEINTRESOURCEW(id));
// false when there is none. The resource loader installs one; none is
// installed at first. Thread-safe.
using DialogTemplateSource = std::function<bool(HINSTANCE module, const char16_t* name, DialogTemplate* out)>;
void SetDialogTemplateSource(DialogTemplateSource source);
bool FindDialogTemplate(HINSTANCE module, const char16_t* name, DialogTemplate* out);

}  // namespace plat
