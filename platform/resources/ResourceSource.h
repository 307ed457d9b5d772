// The resource source format: a UTF-8 text, one resource after another,
// read by the resource compiler at build time.
//
//   # a comment runs to the end of the line
//   string 20071 "保存領域が 1 MB を切りました。"
//   strings                     # several at once
//     20100 "%s を削除しますか?"
//   end
//   bitmap 301 "toolbar.png"    # PNG files, relative to the source file
//   icon 147 "quillo.png"
//   menu 162                    # menus and soft-key menu bars alike
//     item 57634 "コピー"
//     item 57635 "切り取り" grayed
//     separator
//     popup "表示" checked
//       item 40010 "大きく"
//     end
//   end
//   accelerators 200
//     key VK_RETURN 40001 ctrl  # a virtual key: VK_ name or number
//     key 0x41 40003 ctrl       # Ctrl+A: a letter's virtual key is its capital
//     key "a" 40002             # a character, without modifiers
//   end
//   dialog 1000 0 0 160 100     # x y cx cy in dialog units
//     style WS_POPUP | WS_CAPTION | DS_SETFONT
//     exstyle 0
//     caption "設定"
//     font 9 "Tahoma" weight 400 italic
//     control 1001 "Button" "OK" 10 80 50 14 style BS_DEFPUSHBUTTON | WS_TABSTOP
//   end
//
// Ids are 1 to 65535; a type and id pair is given once. Strings take the
// escapes \" \\ \n \r \t and \uXXXX. Style values are numbers or the names
// of window, dialog and control styles joined with '|'. Item flags: grayed,
// disabled (the same), checked. Accelerator modifiers (virtual keys only): shift,
// ctrl, alt.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/resources/ResourceModule_format.h"

namespace plat::res {

// Reads the bytes of a file the source names (a path relative to the
// source); false when it cannot.
using FileReader = std::function<bool(const std::string& path, std::vector<uint8_t>* out)>;

// Limits that keep a damaged source from taking the build machine down.
inline constexpr size_t kMaxSourceBytes = 16 << 20;
inline constexpr size_t kMaxFileBytes = 16 << 20;

// Parses the whole source. On failure `error` says "line N: what"; nothing
// is appended then.
bool ParseResourceSource(std::string_view text, const FileReader& readFile, std::vector<Resource>* out,
                         std::string* error);

}  // namespace plat::res
