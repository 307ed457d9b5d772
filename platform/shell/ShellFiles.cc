/*
 * Answers what a shell shows about device files: their icon and type name, where a shortcut
 * points, and where the special folders lie. SHGetFileInfo takes the attributes from the caller or
 * the file system, finds a row of a constant table by upper-case extension, and paints the icon
 * afresh when one is asked for. For a shortcut it first reads the target through
 * SHGetShortcutTarget and then judges that target by its attributes and extension, one link deep.
 * The special folder lookup stands apart and can create missing folders. Nothing is kept between
 * calls.
 */
#include "platform/shell/ShellFiles.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/SystemColors.h"
#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/images/Image.h"
#include "platform/resources/Resources.h"
#include "platform/text/CodePage.h"

namespace plat {
namespace {

// Icon pictures, drawn rather than stored so that both sizes stay sharp.
enum class Icon { kFolder, kDocument, kText, kMail, kPicture, kWeb, kSound, kVideo, kArchive, kProgram };

struct TypeRow {
  std::u16string_view extensions;  // ".a.b." form, upper case
  std::u16string_view typeName;
  Icon icon;
};

// FindType searches these strings as they stand: each list needs its leading and trailing dot and
// upper-case letters, or its extensions are never found. The first matching row wins.
constexpr TypeRow kTypes[] = {
    {u".TXT.LOG.CSV.INI.", u"テキスト文書", Icon::kText},
    {u".EML.", u"メール メッセージ", Icon::kMail},
    {u".JPG.JPEG.", u"JPEG 画像", Icon::kPicture},
    {u".GIF.", u"GIF 画像", Icon::kPicture},
    {u".PNG.", u"PNG 画像", Icon::kPicture},
    {u".BMP.", u"ビットマップ画像", Icon::kPicture},
    {u".HTM.HTML.", u"HTML 文書", Icon::kWeb},
    {u".URL.", u"インターネット ショートカット", Icon::kWeb},
    {u".WAV.", u"サウンド", Icon::kSound},
    {u".MP3.WMA.MID.", u"オーディオ ファイル", Icon::kSound},
    {u".3GP.MP4.WMV.", u"ビデオ ファイル", Icon::kVideo},
    {u".ZIP.", u"ZIP 圧縮ファイル", Icon::kArchive},
    {u".CAB.", u"インストール ファイル", Icon::kArchive},
    {u".EXE.", u"アプリケーション", Icon::kProgram},
    {u".DLL.", u"アプリケーション拡張", Icon::kProgram},
    {u".PDF.", u"PDF 文書", Icon::kDocument},
    {u".DOC.", u"Word 文書", Icon::kDocument},
    {u".XLS.", u"Excel ワークシート", Icon::kDocument},
};
constexpr std::u16string_view kFolderType = u"ファイル フォルダ";
constexpr std::u16string_view kShortcutType = u"ショートカット";
constexpr std::u16string_view kFileType = u"ファイル";

// Folds ASCII letters only; full-width and other letters pass unchanged.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// Keeps the dot, so "b.JPEG" gives ".JPEG" and "a." gives a lone ".". A last dot that stands
// before the last slash belongs to a folder: in "\Docs.d\x" the dot is at 5 and the slash at 7, so
// the result is empty.
std::u16string UpperExtension(std::u16string_view name) {
  size_t slash = name.find_last_of(u"\\/");
  size_t dot = name.rfind(u'.');
  if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && dot < slash)) return {};
  std::u16string ext(name.substr(dot));
  for (auto& c : ext) c = Upper(c);
  return ext;
}

// Closing the key with a dot makes only whole extensions match: ".JPG" becomes ".JPG." and is
// found in ".JPG.JPEG.", while ".JP." is not. The size check is needed because an empty extension
// would become ".", which the first row contains.
const TypeRow* FindType(const std::u16string& ext) {
  if (ext.size() < 2) return nullptr;
  std::u16string key = ext + u".";
  for (const auto& row : kTypes)
    if (row.extensions.find(key) != std::u16string_view::npos) return &row;
  return nullptr;
}

// ---- Drawing ----
struct Painter {
  Image img;
  // Starts with white pixels of alpha 0. Fill sets alpha to 255, so alpha alone tells drawn pixels
  // from untouched ones.
  explicit Painter(int n) {
    img.width = img.height = n;
    img.bpp = 32;
    img.stride = n * 4;
    img.pixels.assign(static_cast<size_t>(img.stride) * static_cast<size_t>(n), 0);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) img.row(y)[x * 4 + 0] = img.row(y)[x * 4 + 1] = img.row(y)[x * 4 + 2] = 255;
  }
  // Right and bottom are exclusive. The colour is 0xRRGGBB but the bytes are stored blue first:
  // 0xF0C040 becomes 40, C0, F0 and then alpha FF.
  void Fill(int l, int t, int r, int b, uint32_t rgb) {
    // Clipping keeps writes inside the pixels when the icon is smaller than the 16-cell grid; with
    // n = 12 a unit is still 1 and shapes reach to 15 or 16.
    l = std::max(l, 0), t = std::max(t, 0), r = std::min(r, img.width), b = std::min(b, img.height);
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) {
        uint8_t* p = img.row(y) + x * 4;
        p[0] = static_cast<uint8_t>(rgb), p[1] = static_cast<uint8_t>(rgb >> 8), p[2] = static_cast<uint8_t>(rgb >> 16);
        p[3] = 255;
      }
  }
  // Four strips of width w laid inside the rectangle; they overlap at the corners, which is
  // harmless with one opaque colour.
  void Frame(int l, int t, int r, int b, int w, uint32_t rgb) {
    Fill(l, t, r, t + w, rgb), Fill(l, b - w, r, b, rgb), Fill(l, t, l + w, b, rgb), Fill(r - w, t, r, b, rgb);
  }
};

// Colours are 0xRRGGBB as Fill expects. Plain documents take the grey default; folders never get
// here because PaintIcon draws them with fixed colours.
uint32_t AccentOf(Icon icon) {
  switch (icon) {
    case Icon::kText: return 0x606060;
    case Icon::kMail: return 0x2060C0;
    case Icon::kPicture: return 0x20A040;
    case Icon::kWeb: return 0x2090D0;
    case Icon::kSound: return 0xC06020;
    case Icon::kVideo: return 0x8030B0;
    case Icon::kArchive: return 0xB09020;
    case Icon::kProgram: return 0xC02020;
    default: return 0x808080;
  }
}

// Later shapes cover earlier ones, so the order of the calls matters. The unit is rounded down: n
// = 32 gives 2 and the folder body spans (2,8) to (30,28), while n = 20 gives 1 and leaves the
// last 4 columns and rows empty.
Image PaintIcon(Icon icon, int n, bool shortcut) {
  Painter p(n);
  const int u = std::max(1, n / 16);  // one unit of a 16-cell grid
  if (icon == Icon::kFolder) {
    p.Fill(u, 3 * u, 7 * u, 5 * u, 0xD8A020);             // tab
    p.Fill(u, 4 * u, 15 * u, 14 * u, 0xF0C040);           // body
    p.Frame(u, 4 * u, 15 * u, 14 * u, std::max(1, u / 2), 0x906010);
  } else {
    p.Fill(3 * u, u, 13 * u, 15 * u, 0xFFFFFF);           // page
    p.Frame(3 * u, u, 13 * u, 15 * u, std::max(1, u / 2), 0x505050);
    p.Fill(10 * u, u, 13 * u, 4 * u, 0xC8C8C8);           // folded corner
    const uint32_t accent = AccentOf(icon);
    if (icon == Icon::kText || icon == Icon::kDocument) {
      // Four text lines, each one unit high, starting at rows 6, 8, 10 and 12.
      for (int line = 0; line < 4; ++line) p.Fill(5 * u, (6 + 2 * line) * u, 11 * u, (7 + 2 * line) * u, accent);
    } else {
      p.Fill(5 * u, 7 * u, 11 * u, 13 * u, accent);       // the type's colour
    }
  }
  if (shortcut) {
    // The badge takes the lower left 6 by 6 cells and is painted last, over the page or folder.
    p.Fill(0, 10 * u, 6 * u, 16 * u, 0xFFFFFF);
    p.Frame(0, 10 * u, 6 * u, 16 * u, std::max(1, u / 2), 0x000000);
    // An arrow to the upper right: head, then the shaft down to the left.
    p.Fill(3 * u, 11 * u, 5 * u, 12 * u, 0x000000);
    p.Fill(4 * u, 11 * u, 5 * u, 13 * u, 0x000000);
    // The cells are (1,14), (2,13) and (3,12), climbing to the head that starts at column 4.
    for (int k = 0; k < 3; ++k) p.Fill((1 + k) * u, (14 - k) * u, (2 + k) * u, (15 - k) * u, 0x000000);
  }
  // Everything outside the drawn shapes stays transparent.
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      uint8_t* px = p.img.row(y) + x * 4;
      if (px[3] != 255) px[3] = 0;
    }
  // A member is not moved implicitly on return; without std::move the pixels would be copied.
  return std::move(p.img);
}


// Capacity counts the terminator, so 8 leaves room for 7 units. With capacity 0 nothing is
// written, not even the terminator.
void CopyCut(std::u16string_view text, char16_t* out, size_t capacity) {
  if (capacity == 0) return;
  size_t n = std::min(text.size(), capacity - 1);
  std::copy_n(text.data(), n, out);
  out[n] = 0;
}

std::u16string_view FileName(std::u16string_view path) {
  size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

// The shortcut's target as a path: the text up to the first blank outside
// quotes, without its quotes.
std::u16string TargetPath(std::u16string_view target) {
  // The end index counts from the opening quote, so the length is end - 1: in "\a b.txt" with its
  // quotes the closing one is at 9 and 8 units are taken. Without a closing quote the whole rest
  // is the path.
  if (!target.empty() && target[0] == u'"') {
    size_t end = target.find(u'"', 1);
    return std::u16string(target.substr(1, end == std::u16string_view::npos ? std::u16string_view::npos : end - 1));
  }
  return std::u16string(target.substr(0, target.find(u' ')));
}

}  // namespace

uintptr_t SHGetFileInfo(const char16_t* path, DWORD attributes, SHFILEINFO* info, UINT size, UINT flags) {
  if (!path || !info || size != sizeof(SHFILEINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string_view p(path);
  DWORD attrs = attributes;
  if (!(flags & SHGFI_USEFILEATTRIBUTES)) {
    attrs = GetFileAttributes(p);
    if (attrs == INVALID_FILE_ATTRIBUTES) return 0;
  }
  const bool folder = attrs & FILE_ATTRIBUTE_DIRECTORY;
  // A folder has no extension here, so one named "x.lnk" or "x.txt" is still shown as a folder.
  std::u16string ext = folder ? std::u16string() : UpperExtension(p);
  bool shortcut = ext == u".LNK";
  // This default remains for unknown extensions and for shortcuts whose target cannot be read or
  // has no row.
  Icon icon = Icon::kDocument;
  std::u16string typeName;
  if (folder) {
    icon = Icon::kFolder;
    typeName = kFolderType;
  } else if (shortcut) {
    typeName = kShortcutType;
    char16_t target[260];
    // When only the caller's attributes count, the file is not opened, so the shortcut keeps the
    // document icon plus its arrow.
    if (!(flags & SHGFI_USEFILEATTRIBUTES) && SHGetShortcutTarget(path, target, 260)) {
      std::u16string t = TargetPath(target);
      DWORD ta = GetFileAttributes(t);
      if (ta != INVALID_FILE_ATTRIBUTES && (ta & FILE_ATTRIBUTE_DIRECTORY)) {
        // A missing target is still judged by its extension. A target that is itself a ".lnk" has
        // no row, so chains are not followed and cannot loop.
        icon = Icon::kFolder;
      } else if (const TypeRow* row = FindType(UpperExtension(t))) {
        icon = row->icon;
      }
    }
  } else if (const TypeRow* row = FindType(ext)) {
    icon = row->icon;
    typeName = row->typeName;
  } else if (ext.size() > 1) {
    // ".XYZ" loses its dot and becomes "XYZ ファイル".
    typeName = ext.substr(1) + u" " + std::u16string(kFileType);
  } else {
    typeName = kFileType;
  }
  // Cleared first so that a caller who did not ask for an icon, or whose icon could not be made,
  // finds null and not an old value.
  info->hIcon = nullptr;
  // Set whatever the flags are. The number is the position in Icon, so a kind inserted there
  // renumbers those after it.
  info->iIcon = static_cast<int>(icon);
  if (flags & SHGFI_ATTRIBUTES) info->dwAttributes = attrs;
  if (flags & SHGFI_DISPLAYNAME) CopyCut(FileName(p), info->szDisplayName, std::size(info->szDisplayName));
  if (flags & SHGFI_TYPENAME) CopyCut(typeName, info->szTypeName, std::size(info->szTypeName));
  if (flags & SHGFI_ICON) {
    // SHGFI_LARGEICON is 0 and cannot be tested; large simply means that the small bit is absent.
    int n = GetSystemMetrics((flags & SHGFI_SMALLICON) ? SM_CXSMICON : SM_CXICON);
    info->hIcon = CreateIconFromImage(PaintIcon(icon, n, shortcut));
    if (!info->hIcon) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
  }
  return 1;
}

BOOL SHGetShortcutTarget(const char16_t* shortcutPath, char16_t* target, int capacity) {
  if (!shortcutPath || !target || capacity <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::FILE* f = WFopen(shortcutPath, u"rb");
  if (!f) return FALSE;
  char buf[1024];  // a shortcut is one short line
  size_t n = std::fread(buf, 1, sizeof(buf), f);
  std::fclose(f);
  std::string_view text(buf, n);
  size_t hash = text.find('#');
  // Accepts one to four digits before the "#": "7#\Target" passes, "no shortcut" does not. The
  // number's value is not used; the target runs to the first line break or the end of what was
  // read.
  if (hash == 0 || hash == std::string_view::npos || hash > 4 ||
      !std::all_of(text.begin(), text.begin() + static_cast<ptrdiff_t>(hash), [](char c) { return c >= '0' && c <= '9'; })) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  std::string_view rest = text.substr(hash + 1);
  rest = rest.substr(0, rest.find_first_of("\r\n"));
  // Converted before it is cut, so the capacity counts UTF-16 units and not code page bytes.
  CopyCut(SjisToWide(rest), target, static_cast<size_t>(capacity));
  return TRUE;
}

BOOL SHGetSpecialFolderPath(HWND, char16_t* path, int folder, BOOL create) {
  std::u16string_view dir;
  switch (folder) {
    case CSIDL_PROGRAMS: dir = u"\\Windows\\スタート メニュー\\プログラム"; break;
    case CSIDL_PERSONAL: dir = u"\\My Documents"; break;
    case CSIDL_FAVORITES: dir = u"\\Windows\\お気に入り"; break;
    case CSIDL_STARTUP: dir = u"\\Windows\\スタートアップ"; break;
    case CSIDL_WINDOWS: dir = u"\\Windows"; break;
    case CSIDL_PROGRAM_FILES: dir = u"\\Program Files"; break;
    case CSIDL_MYPICTURES: dir = u"\\My Documents\\マイ ピクチャ"; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD attrs = GetFileAttributes(dir);
  if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
    if (!create) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return FALSE;
    }
    // Every level, as the phone makes the whole chain.
    for (size_t pos = dir.find(u'\\', 1);; pos = dir.find(u'\\', pos + 1)) {
      // The search starts at 1 to skip the leading backslash. For "\Windows\お気に入り" the parts are
      // "\Windows" and then, when no further backslash is found, the full path, after which the
      // loop ends. Levels made before a failure stay.
      std::u16string_view part = dir.substr(0, pos);
      if (GetFileAttributes(part) == INVALID_FILE_ATTRIBUTES && !CreateDirectory(part)) return FALSE;
      if (pos == std::u16string_view::npos) break;
    }
  }
  CopyCut(dir, path, 260);
  return TRUE;
}

}  // namespace plat
