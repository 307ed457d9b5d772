// File information by extension, shortcuts, special folders and the shell's
// string library.
#include "platform/shell/ShellFiles.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/SystemColors.h"
#include "platform/files/Files.h"
#include "platform/resources/Resources.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/testdriver/TestDriver.h"
#include "platform/text/CodePage.h"
#include "platform/windows/Paint.h"
#include "platform/windows/Windows.h"

namespace plat {
namespace {

class ShellFilesTest : public test::DeviceRootTest {
 protected:
  // Makes the parent folders as well, so a test may name a file in a folder that does not exist
  // yet.
  void Make(const std::string& devicePath, const std::string& bytes = "x") {
    std::filesystem::path host = root_.Host(devicePath);
    std::filesystem::create_directories(host.parent_path());
    test::WriteHostFile(host, bytes);
  }
  // A refused call yields "(failed)", which is no type name of the table, so a comparison fails
  // with a readable text.
  std::u16string TypeOf(const char16_t* path, DWORD attrs = 0, UINT flags = 0) {
    SHFILEINFO info{};
    if (!SHGetFileInfo(path, attrs, &info, sizeof(info), SHGFI_TYPENAME | flags)) return u"(failed)";
    return info.szTypeName;
  }
  // Measures the icon by its colour bitmap, or gives -1 when there is none. GetIconInfo hands out
  // two bitmaps that the caller owns, so both are deleted besides the icon, after the width has
  // been read.
  int IconSize(const char16_t* path, UINT flags) {
    SHFILEINFO info{};
    if (!SHGetFileInfo(path, 0, &info, sizeof(info), SHGFI_ICON | flags) || !info.hIcon) return -1;
    ICONINFO ii{};
    GetIconInfo(info.hIcon, &ii);
    BITMAP bm{};
    GetObject(ii.hbmColor, sizeof(bm), &bm);
    DeleteObject(ii.hbmColor);
    DeleteObject(ii.hbmMask);
    DestroyIcon(info.hIcon);
    return bm.bmWidth;
  }
};

TEST_F(ShellFilesTest, TypeNamesFollowTheExtensionTable) {
  ASSERT_TRUE(CreateDirectory(u"\\Docs"));
  struct Case {
    const char16_t* path;
    std::u16string type;
  } cases[] = {
      {u"\\Docs", u"ファイル フォルダ"},
      {u"\\Docs\\a.txt", u"テキスト文書"},
      {u"\\Docs\\b.JPEG", u"JPEG 画像"},
      {u"\\Docs\\c.eml", u"メール メッセージ"},
      {u"\\Docs\\d.xyz", u"XYZ ファイル"},
      {u"\\Docs\\noext", u"ファイル"},
      {u"\\Docs.d\\x", u"ファイル"},  // a dot in a folder name is no extension
  };
  Make("\\Docs\\a.txt"), Make("\\Docs\\b.JPEG"), Make("\\Docs\\c.eml"), Make("\\Docs\\d.xyz"), Make("\\Docs\\noext");
  ASSERT_TRUE(CreateDirectory(u"\\Docs.d"));
  Make("\\Docs.d\\x");
  for (const auto& c : cases) EXPECT_EQ(TypeOf(c.path), c.type) << WideToUtf8(c.path);
  // Without the file on disk only with the caller's attributes.
  EXPECT_EQ(TypeOf(u"\\gone.png"), u"(failed)");
  EXPECT_EQ(TypeOf(u"\\gone.png", FILE_ATTRIBUTE_ARCHIVE, SHGFI_USEFILEATTRIBUTES), u"PNG 画像");
  // Nothing called "\gone" exists; the directory attribute alone makes it a folder.
  EXPECT_EQ(TypeOf(u"\\gone", FILE_ATTRIBUTE_DIRECTORY, SHGFI_USEFILEATTRIBUTES), u"ファイル フォルダ");
}

TEST_F(ShellFilesTest, IconsComeInTheSystemSizesAndPerKind) {
  Make("\\a.jpg"), Make("\\b.jpg"), Make("\\c.txt");
  EXPECT_EQ(IconSize(u"\\a.jpg", SHGFI_SMALLICON), GetSystemMetrics(SM_CXSMICON));
  EXPECT_EQ(IconSize(u"\\a.jpg", SHGFI_LARGEICON), GetSystemMetrics(SM_CXICON));
  SHFILEINFO a{}, b{}, c{};
  // With no flags set there is no icon to destroy, yet iIcon is filled, and that is all this
  // comparison needs.
  SHGetFileInfo(u"\\a.jpg", 0, &a, sizeof(a), 0);
  SHGetFileInfo(u"\\b.jpg", 0, &b, sizeof(b), 0);
  SHGetFileInfo(u"\\c.txt", 0, &c, sizeof(c), 0);
  EXPECT_EQ(a.iIcon, b.iIcon);
  EXPECT_NE(a.iIcon, c.iIcon);
  SHFILEINFO bad{};
  // One byte short is enough to be refused, as the size must match exactly.
  EXPECT_EQ(SHGetFileInfo(u"\\a.jpg", 0, &bad, sizeof(bad) - 1, SHGFI_ICON), 0u);
}

// Every kind of the table, small and large, as the lists show them.
LRESULT IconsProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_PAINT) return DefWindowProcW(hwnd, msg, wParam, lParam);
  static const char16_t* const kNames[] = {u"dir", u"a.txt", u"a.eml", u"a.jpg", u"a.htm", u"a.wav",
                                           u"a.3gp", u"a.zip", u"a.exe", u"a.pdf", u"a.xyz", u"a.lnk"};
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  for (int i = 0; i < 12; ++i) {
    const char16_t* name = kNames[i];
    // Six columns of 76 and two rows of 108 pixels: i = 7 lands at x = 80, y = 108.
    const int x = 4 + (i % 6) * 76, y = (i / 6) * 108;
    // Among these names only "dir" starts with a "d"; a new name with that letter would be drawn
    // as a folder.
    DWORD attrs = name[0] == u'd' ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    for (UINT size : {SHGFI_SMALLICON, SHGFI_LARGEICON}) {
      SHFILEINFO info{};
      // The names have no files behind them, so "a.lnk" appears as a plain document with the
      // arrow.
      SHGetFileInfo(name, attrs, &info, sizeof(info), SHGFI_USEFILEATTRIBUTES | SHGFI_ICON | size);
      // Width and height 0 without DI_DEFAULTSIZE draw the icon at its own size, so the picture
      // shows both sizes unscaled.
      DrawIconEx(dc, x, y + (size == SHGFI_SMALLICON ? 4 : 40), info.hIcon, 0, 0, 0, nullptr, DI_NORMAL);
      DestroyIcon(info.hIcon);
    }
  }
  EndPaint(hwnd, &ps);
  return 0;
}

// Ties the drawing code to a stored picture: a changed shape or colour in PaintIcon, or another
// position in IconsProc, needs a new reference image.
TEST_F(ShellFilesTest, IconTableScreenshot) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = IconsProc;
  wc.lpszClassName = u"ShellIcons";
  wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
  RegisterClassW(&wc);
  // A popup without a border is all client area, so 480 by 216 holds exactly the two rows of 108.
  HWND w = CreateWindowExW(0, u"ShellIcons", u"", WS_POPUP | WS_VISIBLE, 0, 0, 480, 216, nullptr, nullptr, nullptr,
                           nullptr);
  test::TestDriver driver;
  // The window must have handled its paint message before it is captured.
  driver.PumpUntilIdle();
  std::string why;
  EXPECT_TRUE(test::TestDriver::MatchesReference(driver.Capture(w), std::string(SHELL_TESTDATA) + "/file_icons.png", &why))
      << why;
  DestroyWindow(w);
}

TEST_F(ShellFilesTest, ShortcutsShowTheirTargetsIcon) {
  ASSERT_TRUE(CreateDirectory(u"\\Target"));
  // The target is quoted because its path holds a blank; unquoted, TargetPath would stop after
  // "\My".
  Make("\\Windows\\pic.lnk", "19#\"\\My Documents\\a.jpg\"\r\n");
  Make("\\folder.lnk", "7#\\Target");
  Make("\\broken.lnk", "no shortcut");
  // Small on purpose: 8 units leave 7 for text, and the opening quote counts as one of them.
  char16_t target[8];
  ASSERT_TRUE(SHGetShortcutTarget(u"\\Windows\\pic.lnk", target, 8));
  EXPECT_EQ(std::u16string(target), u"\"\\My Do");  // cut and terminated
  EXPECT_FALSE(SHGetShortcutTarget(u"\\broken.lnk", target, 8));

  SHFILEINFO dir{}, lnk{}, pic{};
  SHGetFileInfo(u"\\Target", 0, &dir, sizeof(dir), 0);
  SHGetFileInfo(u"\\folder.lnk", 0, &lnk, sizeof(lnk), SHGFI_TYPENAME);
  // The target has no extension, so this icon can come only from the attributes of the existing
  // folder.
  EXPECT_EQ(lnk.iIcon, dir.iIcon);
  EXPECT_EQ(std::u16string(lnk.szTypeName), u"ショートカット");
  Make("\\My Documents\\a.jpg");
  SHGetFileInfo(u"\\Windows\\pic.lnk", 0, &pic, sizeof(pic), 0);
  SHFILEINFO jpg{};
  SHGetFileInfo(u"\\My Documents\\a.jpg", 0, &jpg, sizeof(jpg), 0);
  EXPECT_EQ(pic.iIcon, jpg.iIcon);
}

TEST_F(ShellFilesTest, SpecialFoldersAreMadeOnlyWhenAsked) {
  char16_t path[260];
  // Must come before the creating call, as it expects the folder to be absent from the fresh
  // device root.
  EXPECT_FALSE(SHGetSpecialFolderPath(nullptr, path, CSIDL_FAVORITES, FALSE));
  ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, path, CSIDL_FAVORITES, TRUE));
  EXPECT_EQ(std::u16string(path), u"\\Windows\\お気に入り");
  EXPECT_NE(GetFileAttributes(path) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  // Now that the folder exists, the same request succeeds without leave to create.
  EXPECT_TRUE(SHGetSpecialFolderPath(nullptr, path, CSIDL_FAVORITES, FALSE));
  // An unknown id fails even with create set, because the id is judged before any folder is
  // touched.
  EXPECT_FALSE(SHGetSpecialFolderPath(nullptr, path, 0x7777, TRUE));
}

TEST(ShellStringsTest, TheShellLibraryHoldsTheColumnTitlesAndDefaultFolder) {
  ::setenv("CORVANE_MODULE_PATH", SHELLRES_DIR, 1);
  // The module path has to be set before this call, since the library is looked for at load time.
  HMODULE module = LoadLibrary(u"shellres.dll");
  ASSERT_NE(module, nullptr);
  // LoadStringW returns the length copied, so a missing id yields 0 and an empty string, which
  // then differs from the expected title.
  auto text = [&](UINT id) {
    char16_t buf[64];
    return LoadStringW(reinterpret_cast<HINSTANCE>(module), id, buf, 64) ? std::u16string(buf) : u"";
  };
  EXPECT_EQ(text(8451), u"名前");
  EXPECT_EQ(text(8452), u"更新日時");
  EXPECT_EQ(text(8453), u"サイズ");
  EXPECT_EQ(text(8454), u"種類");
  EXPECT_EQ(text(8809), u"\\My Documents");
  FreeLibrary(module);
  ::unsetenv("CORVANE_MODULE_PATH");
}

}  // namespace
}  // namespace plat
