// The resource test module built by the compiler at build time, loaded by
// name and read through the loader; missing modules and ids; the
// compiler's parser on bad sources.
#include "platform/resources/Resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "platform/drawing/Gdi.h"
#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/resources/ResourceSource.h"
#include "platform/testdriver/TestDriver.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/windows/Dialog.h"
#include "platform/windows/DialogTemplate.h"
#include "platform/windows/Menu.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"

namespace plat {
namespace {

// Runs the loader against built test libraries and checks strings, pictures, accelerators, menus,
// dialogs, raw entries and failures. The fixture loads TestRes.dll into module_ before a test and
// frees it afterwards, while the loader's picture cache lives on across tests in the same process.
// Last errors are read before another load can change them. The closing test needs no module: it
// feeds short texts to the source parser and looks for the expected message.
const char16_t* Id(uintptr_t id) { return MAKEINTRESOURCEW(id); }

class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must be set before LoadLibrary, which finds the test libraries through it.
    setenv("CORVANE_MODULE_PATH", TEST_MODULE_DIR, 1);
    module_ = reinterpret_cast<HINSTANCE>(LoadLibrary(u"TestRes.dll"));
    // A failure here skips the test body, but TearDown still runs, hence its null check.
    ASSERT_TRUE(module_) << GetLastError();
  }
  void TearDown() override {
    if (module_) FreeLibrary(reinterpret_cast<HMODULE>(module_));
    unsetenv("CORVANE_MODULE_PATH");
  }
  // Built before SetUp and destroyed after TearDown, so it outlives the loaded module.
  test::TestDeviceRoot root_;
  HINSTANCE module_ = nullptr;
};

// A missing string and an empty one both come back empty; only the last error tells them apart.
// Text beyond 255 units would be cut.
std::u16string String(HINSTANCE m, UINT id) {
  char16_t buf[256];
  int n = LoadStringW(m, id, buf, 256);
  return std::u16string(buf, static_cast<size_t>(n));
}

TEST_F(ResourcesTest, StringsKeepTheirPlaceholders) {
  EXPECT_EQ(String(module_, 20071), u"保存領域が 1 MB を切りました。");
  EXPECT_EQ(String(module_, 20100), u"%s を削除しますか?");
  EXPECT_EQ(String(module_, 20101), u"%1!d! 件中 %2!d! 件目");
  EXPECT_EQ(String(module_, 20102), u"行1\n行2\t\"引用\" \\ é");
  // An empty string exists: 0 units, and the id is found.
  SetLastError(0);
  EXPECT_EQ(String(module_, 20103), u"");
  // The error was cleared beforehand, so a 0 here shows that the id was found and not merely
  // answered with an empty buffer.
  EXPECT_EQ(GetLastError(), 0u);
  // Cut at capacity - 1 and terminated; nothing written past the capacity.
  char16_t small[6];
  // The marks show where LoadStringW stops writing: with capacity 4 it may touch units 0 to 3, so
  // units 4 and 5 must still be '#'.
  std::fill(std::begin(small), std::end(small), u'#');
  EXPECT_EQ(LoadStringW(module_, 20100, small, 4), 3);
  // The length is given because the expected text has a terminator in its middle, at which a plain
  // literal would end.
  EXPECT_EQ(std::u16string(small, 6), std::u16string(u"%s \0##", 6));
  // Capacity 0: a pointer to the string in place.
  const char16_t* inPlace = nullptr;
  // With capacity 0 the function stores a pointer, so the address of the pointer variable is
  // passed in place of a text buffer.
  int n = LoadStringW(module_, 20100, reinterpret_cast<char16_t*>(&inPlace), 0);
  ASSERT_EQ(n, 11);
  // The string in place has no terminator, so its length has to come from n.
  EXPECT_EQ(std::u16string(inPlace, 11), u"%s を削除しますか?");
}

TEST_F(ResourcesTest, BitmapStripIconAndScaledImage) {
  HBITMAP strip = LoadBitmapW(module_, Id(301));
  ASSERT_TRUE(strip);
  BITMAP info{};
  ASSERT_TRUE(GetObject(strip, sizeof info, &info));
  EXPECT_EQ(info.bmWidth, 64);
  EXPECT_EQ(info.bmHeight, 16);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, strip);
  // Each 16-pixel cell holds its own colour; the corners stay white.
  EXPECT_EQ(GetPixel(dc, 8, 8), RGB(255, 0, 0));
  // The 64-pixel strip holds four cells of 16; x = 24 is 16 + 8, the middle of the second.
  EXPECT_EQ(GetPixel(dc, 24, 8), RGB(0, 160, 0));
  EXPECT_EQ(GetPixel(dc, 40, 8), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 56, 8), RGB(255, 200, 0));
  EXPECT_EQ(GetPixel(dc, 16, 0), RGB(255, 255, 255));
  // A bitmap must be out of the device context before it is deleted.
  SelectObject(dc, old);
  DeleteObject(strip);

  // Half the strip's size both ways. The plain load above has already put the picture in the
  // cache, so this scales the cached one.
  auto* scaled = static_cast<HBITMAP>(LoadImageW(module_, Id(301), IMAGE_BITMAP, 32, 8, LR_DEFAULTCOLOR));
  ASSERT_TRUE(scaled);
  ASSERT_TRUE(GetObject(scaled, sizeof info, &info));
  EXPECT_EQ(info.bmWidth, 32);
  EXPECT_EQ(info.bmHeight, 8);
  DeleteObject(scaled);

  HICON icon = LoadIconW(module_, Id(147));
  ASSERT_TRUE(icon);
  ICONINFO ii{};
  ASSERT_TRUE(GetIconInfo(icon, &ii));
  old = SelectObject(dc, ii.hbmMask);
  EXPECT_NE(GetPixel(dc, 0, 0), RGB(0, 0, 0));  // transparent corner: mask set
  EXPECT_EQ(GetPixel(dc, 8, 8), RGB(0, 0, 0));  // the disc: mask clear
  SelectObject(dc, old);
  // GetIconInfo hands out bitmaps of its own, which the caller deletes apart from the icon.
  DeleteObject(ii.hbmMask);
  DeleteObject(ii.hbmColor);
  DestroyIcon(icon);
  DeleteDC(dc);
}

// Loads after the first come from the decoded picture; each bitmap is still
// its own, so drawing on one leaves the next load untouched.
TEST_F(ResourcesTest, RepeatedBitmapLoadsAreIndependent) {
  HBITMAP first = LoadBitmapW(module_, Id(301));
  ASSERT_TRUE(first);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, first);
  RECT all{0, 0, 64, 16};
  // Painting the whole first bitmap black would show up in the second if the two shared pixels.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  SelectObject(dc, old);
  HBITMAP second = LoadBitmapW(module_, Id(301));
  ASSERT_TRUE(second);
  old = SelectObject(dc, second);
  EXPECT_EQ(GetPixel(dc, 8, 8), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 16, 0), RGB(255, 255, 255));
  SelectObject(dc, old);
  DeleteDC(dc);
  // The first bitmap lives until here, so the second cannot be the same object handed out again.
  DeleteObject(first);
  DeleteObject(second);
}

TEST_F(ResourcesTest, AcceleratorsBecomeCommands) {
  // Static because the window procedure is a lambda turned into a plain function pointer, which
  // can capture nothing. It is cleared for runs that repeat the test in one process.
  static std::vector<WPARAM> commands;
  commands.clear();
  WNDCLASSW wc{};
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_COMMAND) commands.push_back(w);
    return DefWindowProcW(h, m, w, l);
  };
  wc.lpszClassName = u"AccelTarget";
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(0, u"AccelTarget", u"", WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  test::TestDriver driver;
  HACCEL table = LoadAcceleratorsW(module_, Id(200));
  ASSERT_TRUE(table);
  MSG enter{w, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
  EXPECT_FALSE(TranslateAcceleratorW(w, table, &enter));  // needs Control
  // The driver changes the key state that GetKeyState reports; the message itself says nothing
  // about modifiers.
  driver.KeyDown(VK_CONTROL);
  EXPECT_TRUE(TranslateAcceleratorW(w, table, &enter));
  MSG f1{w, WM_KEYDOWN, VK_F1, 0, 0, {}};
  EXPECT_FALSE(TranslateAcceleratorW(w, table, &f1));  // needs Shift as well
  driver.KeyUp(VK_CONTROL);
  MSG q{w, WM_CHAR, u'q', 0, 0, {}};
  // Sent as a character, this matches the character entry, for which modifiers are not looked at.
  EXPECT_TRUE(TranslateAcceleratorW(w, table, &q));
  MSG qDown{w, WM_KEYDOWN, 'Q', 0, 0, {}};
  // The same key as a virtual-key message does not match, since a character entry answers WM_CHAR
  // only.
  EXPECT_FALSE(TranslateAcceleratorW(w, table, &qDown));
  // Two of the five calls matched. SendMessageW delivers at once, so the commands are there
  // without a message loop.
  EXPECT_EQ(commands, (std::vector<WPARAM>{MAKEWPARAM(40001, 1), MAKEWPARAM(40003, 1)}));
  EXPECT_TRUE(DestroyAcceleratorTable(table));
  // The handle has left the list, so destroying it again, or translating with it below, fails
  // without reading freed memory.
  EXPECT_FALSE(DestroyAcceleratorTable(table));
  EXPECT_FALSE(TranslateAcceleratorW(w, table, &q));
  DestroyWindow(w);
  UnregisterClassW(u"AccelTarget", nullptr);
}

TEST_F(ResourcesTest, MenusWithPopupsAndSoftKeyBars) {
  HMENU bar = LoadMenuW(module_, Id(162));
  ASSERT_TRUE(bar);
  HMENU edit = GetSubMenu(bar, 0);
  ASSERT_TRUE(edit);
  struct Item {
    UINT id;
    const char16_t* text;
    UINT state;
    bool separator;
  };
  const Item expected[] = {
      {57634, u"コピー", MFS_ENABLED, false},   {57635, u"切り取り", MFS_GRAYED, false},
      {0, u"", 0, true},                        {57637, u"貼り付け", MFS_CHECKED, false},
  };
  for (UINT pos = 0; pos < 4; ++pos) {
    char16_t text[32] = {};
    MENUITEMINFOW mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_ID | MIIM_STATE | MIIM_TYPE;
    // The text is copied into this buffer, which is cleared on each round so that no earlier
    // item's text can pass for this one's.
    mi.dwTypeData = text;
    mi.cch = 32;
    ASSERT_TRUE(GetMenuItemInfoW(edit, pos, TRUE, &mi)) << pos;
    EXPECT_EQ((mi.fType & MFT_SEPARATOR) != 0, expected[pos].separator) << pos;
    // Only the type of a separator is checked; its id, text and state are not compared.
    if (expected[pos].separator) continue;
    EXPECT_EQ(mi.wID, expected[pos].id);
    EXPECT_EQ(std::u16string(text), expected[pos].text);
    // MFS_ENABLED is 0, so a plain item is one with neither of these two bits.
    EXPECT_EQ(mi.fState & (MFS_GRAYED | MFS_CHECKED), expected[pos].state);
  }
  // Position 4 follows the four entries checked above and is a popup of its own.
  HMENU more = GetSubMenu(edit, 4);
  ASSERT_TRUE(more);
  MENUITEMINFOW mi{};
  mi.cbSize = sizeof mi;
  mi.fMask = MIIM_ID;
  ASSERT_TRUE(GetMenuItemInfoW(more, 0, TRUE, &mi));
  EXPECT_EQ(mi.wID, 40010u);
  EXPECT_FALSE(GetMenuItemInfoW(edit, 5, TRUE, &mi));  // past the end
  // Destroys the popups with the bar, so edit and more are not used after this.
  DestroyMenu(bar);
  // The soft-key bar: a command, then a popup.
  HMENU keys = LoadMenuW(module_, Id(167));
  ASSERT_TRUE(keys);
  ASSERT_TRUE(GetMenuItemInfoW(keys, 0, TRUE, &mi));
  EXPECT_EQ(mi.wID, 40001u);
  // A plain command has no submenu, which tells it from the popup beside it.
  EXPECT_EQ(GetSubMenu(keys, 0), nullptr);
  EXPECT_TRUE(GetSubMenu(keys, 1));
  DestroyMenu(keys);
  EXPECT_EQ(LoadMenuW(module_, Id(163)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

// TRUE for WM_INITDIALOG lets the dialog code choose the first focus; FALSE leaves other messages
// to its default handling.
INT_PTR FolderDialog(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) return TRUE;
  return FALSE;
}

TEST_F(ResourcesTest, DialogFromTheModuleByItsId) {
  DialogTemplate t;
  ASSERT_TRUE(LoadDialogTemplate(module_, Id(1000), &t));
  EXPECT_EQ(t.caption, u"フォルダ名");
  EXPECT_EQ(t.style, WS_POPUP | WS_CAPTION | DS_SETFONT | DS_MODALFRAME);
  EXPECT_EQ(t.pointSize, 9);
  EXPECT_EQ(t.weight, 700);
  EXPECT_EQ(t.faceName, u"ＭＳ Ｐゴシック");
  ASSERT_EQ(t.items.size(), 5u);
  EXPECT_EQ(t.items[1].id, 1002);
  EXPECT_EQ(t.items[1].className, u"Edit");
  EXPECT_EQ(t.items[1].style, WS_BORDER | WS_TABSTOP | 0x0080u);
  EXPECT_EQ(t.items[1].exStyle, WS_EX_CLIENTEDGE);
  EXPECT_EQ(t.items[3].text, u"キャンセル");
  // The id comes back signed, as -1 and not as 65535.
  EXPECT_EQ(t.items[4].id, -1);
  EXPECT_EQ(t.items[2].x, 30);
  EXPECT_EQ(t.items[2].cy, 14);

  // Made by the dialog code through the template source, as a program does
  // (stand-ins for the control classes, which this layer does not bring).
  for (const char16_t* cls : {u"Static", u"Edit", u"Button"}) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = cls;
    // The classes must exist before the dialog is made, as its controls are created by class name.
    RegisterClassW(&wc);
  }
  test::TestDriver driver;
  HWND dialog = CreateDialogParamW(module_, Id(1000), nullptr, FolderDialog, 0);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(GetWindowTextString(dialog), u"フォルダ名");
  EXPECT_EQ(GetClassNameString(driver.FindById(1002, dialog)), u"Edit");
  EXPECT_EQ(GetWindowTextString(driver.FindById(2, dialog)), u"キャンセル");
  DestroyWindow(dialog);
  // No dialog has this id. The two calls report that differently: null from CreateDialogParamW, -1
  // from DialogBoxParamW.
  EXPECT_EQ(CreateDialogParamW(module_, Id(1001), nullptr, FolderDialog, 0), nullptr);
  EXPECT_EQ(DialogBoxParamW(module_, Id(1001), nullptr, FolderDialog, 0), -1);
}

TEST_F(ResourcesTest, FindsRawResourcesByTypeAndId) {
  HRSRC r = FindResourceW(module_, Id(20100), RT_STRING);
  ASSERT_TRUE(r);
  // The size is in bytes: 11 units of 2 bytes each.
  EXPECT_EQ(SizeofResource(module_, r), 22u);
  const void* bytes = LockResource(LoadResource(module_, r));
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(bytes), 2), u"%s");
  // The same id under another type is another resource, so this finds nothing.
  EXPECT_EQ(FindResourceW(module_, Id(20100), RT_BITMAP), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_EQ(FindResourceW(module_, u"NAMED", RT_STRING), nullptr);
  // An empty resource has its own handle and size, though its bytes start
  // where the next resource's do.
  HRSRC empty = FindResourceW(module_, Id(20103), RT_STRING);
  HRSRC accel = FindResourceW(module_, Id(200), RT_ACCELERATOR);
  ASSERT_TRUE(empty && accel);
  EXPECT_EQ(SizeofResource(module_, empty), 0u);
  // Four bytes, then five for each of three entries: 19.
  EXPECT_EQ(SizeofResource(module_, accel), 4u + 3 * 5);
  // A made-up entry number beyond the table is refused with size 0.
  EXPECT_EQ(SizeofResource(module_, reinterpret_cast<HRSRC>(uintptr_t{5000})), 0u);
  EXPECT_EQ(LoadResource(module_, nullptr), nullptr);
}

TEST_F(ResourcesTest, MissingModuleOrIdFailsInItsOwnCall) {
  EXPECT_EQ(LoadLibrary(u"Missing.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  // A library without resource data: every load fails cleanly.
  auto empty = reinterpret_cast<HINSTANCE>(LoadLibrary(u"NoRes.dll"));
  ASSERT_TRUE(empty);
  // Filled beforehand, so the 0 found in buf[0] must have been written by the failing call.
  char16_t buf[8] = u"junk";
  EXPECT_EQ(LoadStringW(empty, 20100, buf, 8), 0);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);
  EXPECT_EQ(LoadBitmapW(empty, Id(301)), nullptr);
  EXPECT_EQ(LoadAcceleratorsW(empty, Id(200)), nullptr);
  FreeLibrary(reinterpret_cast<HMODULE>(empty));
  // Ids the module does not hold, or of the wrong kind.
  EXPECT_EQ(LoadStringW(module_, 29999, buf, 8), 0);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  // The low 16 bits are those of the existing id 20100, so this would succeed if the id were cut
  // to 16 bits.
  EXPECT_EQ(LoadStringW(module_, 0x10000 + 20100, buf, 8), 0);
  EXPECT_EQ(LoadBitmapW(module_, Id(147)), nullptr);  // an icon, not a bitmap
  EXPECT_EQ(LoadIconW(module_, Id(999)), nullptr);
  // 7 is neither a bitmap nor an icon type and is refused before any look-up.
  EXPECT_EQ(LoadImageW(module_, Id(301), 7, 0, 0, 0), nullptr);
  EXPECT_EQ(LoadAcceleratorsW(module_, Id(201)), nullptr);
  EXPECT_EQ(LoadBitmapW(module_, u"strip"), nullptr);  // names are ids
}

TEST_F(ResourcesTest, ModuleFoundInTheDeviceWindowsFolderAndProgramResources) {
  // Without the module path, only the copy in the device's \Windows folder can answer the load.
  unsetenv("CORVANE_MODULE_PATH");
  std::filesystem::create_directories(HostPath(u"\\Windows"));
  std::filesystem::copy_file(std::string(TEST_MODULE_DIR) + "/TestRes.dll", HostPath(u"\\Windows\\TestRes.dll"));
  auto fromDevice = reinterpret_cast<HINSTANCE>(LoadLibrary(u"TestRes.dll"));
  ASSERT_TRUE(fromDevice);
  EXPECT_EQ(String(fromDevice, 20100), u"%s を削除しますか?");
  FreeLibrary(reinterpret_cast<HMODULE>(fromDevice));
  // The program's own resources answer a null module.
  EXPECT_EQ(String(nullptr, 57344), u"T-LUMA5メール");
  // TestRes.dll holds this id and is loaded, yet a null module searches the program's own
  // resources only.
  EXPECT_EQ(String(nullptr, 20100), u"");
  HICON icon = LoadIconW(nullptr, Id(147));
  EXPECT_TRUE(icon);
  DestroyIcon(icon);
}

// Each module's data is found once and kept; a freed module's handle may
// come back for another load, which must not be answered from it.
TEST_F(ResourcesTest, AFreedModulesDataIsNotKept) {
  char16_t buf[8];
  // Several rounds give the library loader more chances to hand a freed module's handle to the
  // next one.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(String(module_, 20100), u"%s を削除しますか?");
    // module_ is cleared as the handle is freed, so TearDown does not free it again if a later
    // assertion ends the test.
    ASSERT_TRUE(FreeLibrary(reinterpret_cast<HMODULE>(std::exchange(module_, nullptr))));
    auto empty = reinterpret_cast<HINSTANCE>(LoadLibrary(u"NoRes.dll"));
    ASSERT_TRUE(empty);
    // A kept array from TestRes.dll would find this string; the right answer is that NoRes.dll has
    // no data.
    EXPECT_EQ(LoadStringW(empty, 20100, buf, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);
    ASSERT_TRUE(FreeLibrary(reinterpret_cast<HMODULE>(empty)));
    // Gives the next round, and in the end TearDown, a loaded module again.
    module_ = reinterpret_cast<HINSTANCE>(LoadLibrary(u"TestRes.dll"));
    ASSERT_TRUE(module_);
  }
}

TEST(ResourceSource, BadSourcesNameTheirLine) {
  struct Case {
    const char* source;
    const char* error;
  };
  const Case cases[] = {
      {"string 0 \"x\"", "line 1: number out of range"},
      {"string 70000 \"x\"", "line 1: number out of range"},
      {"string 5 \"a\"\nstring 5 \"b\"", "line 2: resource 5 given twice"},
      {"string 5 \"unterminated\n", "line 1: unterminated string"},
      {"\n\nstring 5 \"\\q\"", "line 3: unknown escape"},
      {"string 5 \"\xC3\x28\"", "line 1: invalid UTF-8"},
      {"string 5 \"\xE0\x80\x80\"", "line 1: invalid UTF-8"},
      {"menu 1\n item 2 \"a\"\n", "line 3: item, separator, popup or end expected"},
      {"menu 1 popup \"a\" popup \"b\" popup \"c\" popup \"d\" popup \"e\" popup \"f\" popup \"g\" popup \"h\" end end "
       "end end end end end end end",
       "menus nest too deep"},
      {"dialog 1 0 0 10 10\n style WS_POPUP | WS_NOSUCH\nend", "line 2: unknown name WS_NOSUCH"},
      {"dialog 1 0 0 10 10\n control 3 \"Button\" \"a\" 0 0 1 1\n control 3 \"Edit\" \"\" 0 0 1 1\nend",
       "line 3: control id 3 given twice"},
      {"bitmap 3 \"missing.png\"", "line 1: cannot read missing.png"},
      {"bitmap 3 \"notpng.png\"", "line 1: notpng.png is no PNG file"},
      {"accelerators 4\n key \"ab\" 5\nend", "line 2: one character expected"},
      {"accelerators 4\n key \"a\" 5 ctrl\nend", "line 2: shift, ctrl and alt go with a virtual key"},
      {"icons 3 \"a.png\"", "line 1: unknown resource kind icons"},
  };
  // No file on disk is touched: other names count as unreadable, while notpng.png reads well but
  // starts like a GIF, so it gets as far as the PNG check.
  res::FileReader reader = [](const std::string& path, std::vector<uint8_t>* out) {
    if (path != "notpng.png") return false;
    *out = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0};
    return true;
  };
  for (const Case& c : cases) {
    std::vector<res::Resource> out;
    std::string error;
    EXPECT_FALSE(res::ParseResourceSource(c.source, reader, &out, &error)) << c.source;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.source << " gave: " << error;
    // Nothing may be left behind on failure, even where a good resource came first, as in the case
    // that gives string 5 twice.
    EXPECT_TRUE(out.empty());
  }
}

}  // namespace
}  // namespace plat
