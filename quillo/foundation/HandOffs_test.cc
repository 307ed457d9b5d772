/*
 * Tests the hand-offs on a simulated device, where the registry, the files, the message boxes and
 * the shell's start requests can be read back. A test usually sets the default browser or creates
 * folders first, makes the call, then compares file contents, box texts or shell records. Boxes
 * and records are taken as they are checked, so a later check sees just what came after the
 * previous one. Two tests need a live partner: a real host process that plays the running browser,
 * and a window that plays the running message program.
 */
#include "quillo/foundation/HandOffs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/Files.h"
#include "platform/registry/Registry.h"
#include "platform/shell/ShellTestHooks.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/text/CodePage.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/testing/QuilloTestSupport.h"

namespace {

using plat::HWND;

class HandOffsTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    LoadResourceLibrary();
    // Discards records left from before the test, so that the counts below start at zero.
    plat::test::TakeShellRecords();
  }
  // Writes the default value of ".htm", the one GetDefaultBrowserKind reads.
  void SetBrowser(const char16_t* value) {
    ASSERT_EQ(plat::RegCreateKey(plat::HKEY_CLASSES_ROOT, u".htm"), 0u);
    ASSERT_EQ(plat::RegSetString(plat::HKEY_CLASSES_ROOT, u".htm", u"", value), 0u);
  }
  std::string Read(const std::u16string& path) { return plat::test::ReadHostFile(plat::HostPath(path)); }
  std::vector<std::u16string> BoxTexts() {
    std::vector<std::u16string> texts;
    // Boxes without text are left out, so the counts in the tests cover only boxes that say
    // something.
    for (auto& box : TakeBoxes())
      if (!box.text.empty()) texts.push_back(box.text);
    return texts;
  }
};

TEST_F(HandOffsTest, UrlHostIsEverythingBetweenTheSlashesAndTheNextSlash) {
  struct Case {
    const char16_t* url;
    bool found;
    const char16_t* host;
  } cases[] = {
      {u"http://www.example.jp:8080/a/b?c", true, u"www.example.jp:8080"},
      {u"https://example.jp", true, u"example.jp"},
      {u"http://a\\..\\b/x", true, u"a\\..\\b"},
      {u"mailto:a@example.jp", false, u""},
  };
  for (const Case& c : cases) {
    // A fresh string for each case: the "mailto:" case expects it still empty, which shows that a
    // false return does not touch it.
    std::u16string host;
    EXPECT_EQ(GetUrlHost(c.url, &host), c.found) << plat::WideToUtf8(c.url);
    EXPECT_EQ(host, c.host) << plat::WideToUtf8(c.url);
  }
}

TEST_F(HandOffsTest, ShortcutIsNamedAfterTheHostStaysInTheFavouritesAndIsReplacedOnlyAfterYes) {
  SetBrowser(u"htmlfile");
  EXPECT_EQ(GetDefaultBrowserKind(), 1);
  ASSERT_TRUE(plat::CreateDirectory(u"\\Windows"));
  ASSERT_TRUE(plat::CreateDirectory(u"\\Windows\\お気に入り"));
  const std::u16string file = u"\\Windows\\お気に入り\\www.example.jp.url";

  AddBookmark(nullptr, u"http://www.example.jp/news");
  EXPECT_EQ(Read(file), "[InternetShortcut]\r\nURL=http://www.example.jp/news\r\n");
  EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{u"お気に入りに追加しました。"});

  // The answer is queued before the call, because AddBookmark does not return until its question
  // is answered.
  driver_->AnswerNextModal(plat::IDNO);
  AddBookmark(nullptr, u"http://www.example.jp/other");
  EXPECT_EQ(Read(file), "[InternetShortcut]\r\nURL=http://www.example.jp/news\r\n");
  EXPECT_EQ(BoxTexts().size(), 1u) << "only the question";

  // After Yes the file holds only the new URL, since it is opened for writing from scratch and not
  // for appending.
  driver_->AnswerNextModal(plat::IDYES);
  AddBookmark(nullptr, u"http://www.example.jp/x");
  EXPECT_EQ(Read(file), "[InternetShortcut]\r\nURL=http://www.example.jp/x\r\n");

  // A host from a mail that names other folders stays one file in the favourites.
  AddBookmark(nullptr, u"http://a\\..\\..\\b/p");
  EXPECT_EQ(Read(u"\\Windows\\お気に入り\\a_.._.._b.url"), "[InternetShortcut]\r\nURL=http://a\\..\\..\\b/p\r\n");
  // The host is "..", which holds no reserved character, so the special case for dot names has to
  // turn it into "_".
  AddBookmark(nullptr, u"http://../p");
  EXPECT_EQ(Read(u"\\Windows\\お気に入り\\_.url"), "[InternetShortcut]\r\nURL=http://../p\r\n");
  // Lists the parent folder: a name that had climbed out of the favourites would show up here as a
  // second entry.
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(plat::HostPath(u"\\Windows")))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"お気に入り"});
}

TEST_F(HandOffsTest, UnknownBrowserOrNoneIsAWarning) {
  // The empty string stands for "no key at all" and must come first, because the later rounds
  // create the key and it stays. "HTMLFILE" shows that the comparison with "htmlfile" is
  // case-sensitive.
  for (const char16_t* value : {u"", u"firefoxfile", u"HTMLFILE"}) {
    if (*value) SetBrowser(value);
    EXPECT_EQ(GetDefaultBrowserKind(), *value ? 3 : 0);
    AddBookmark(nullptr, u"http://example.jp/");
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{
                              u"既定のブラウザが分からないため、ブックマークに追加できません。"});
  }
}

TEST_F(HandOffsTest, OperaBookmarkIsAppendedWithoutLineBreaksAndNotWhileOperaRuns) {
  SetBrowser(u"_htmlfile_Opera");
  ASSERT_TRUE(plat::CreateDirectory(u"\\Application Data"));
  ASSERT_TRUE(plat::CreateDirectory(u"\\Application Data\\Opera"));
  const std::u16string file = u"\\Application Data\\Opera\\opera6.adr";
  // The CR and LF are dropped while the tab stays, so "#URL" and the second "URL==" end up inside
  // the lines of one entry and start no new one.
  AppendOperaBookmark(nullptr, u"日本\r\n#URL", u"http://example.jp/\n\tURL==http://evil/");
  // Without "//" the whole text is both name and URL, as the second entry below shows.
  AddBookmark(nullptr, u"example");
  EXPECT_EQ(Read(file), plat::WideToSjis(u"\n#URL\n\tID=\n\tNAME==日本#URL\n\tURL==http://example.jp/\tURL==http://evil/"
                                         u"\n\tCREATED=\n\n#URL\n\tID=\n\tNAME==example\n\tURL==example\n\tCREATED=\n"));
  // One notice for each of the two entries.
  EXPECT_EQ(BoxTexts().size(), 2u);

  // A host process of that exact file name counts as the browser running.
  const std::string dir = root_.host() + "/bin";
  std::filesystem::create_directories(dir);
  // The process list shows the file name of the program, so a copy of sleep under the browser's
  // name is enough.
  std::filesystem::copy_file("/bin/sleep", dir + "/OperaWM.exe");
  pid_t pid = fork();
  if (pid == 0) {
    execl((dir + "/OperaWM.exe").c_str(), "OperaWM.exe", "30", static_cast<char*>(nullptr));
    // Reached only if execl fails; _exit ends the child without running the parent's test cleanup
    // a second time.
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  bool running = false;
  // The child bears the expected name only after execl, so the list is polled up to 200 times at
  // 10 ms, about two seconds in all.
  for (int i = 0; i < 200 && !(running = IsOperaRunning()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(running);
  const std::string before = Read(file);
  AddBookmark(nullptr, u"http://example.jp/more");
  EXPECT_EQ(Read(file), before);
  EXPECT_EQ(BoxTexts(),
            std::vector<std::u16string>{u"ブックマークに追加できませんでした。\nブラウザを終了してから操作してください。"});
  // Ends the sleep before its 30 seconds are up; waitpid then collects the child so that no zombie
  // remains.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// A window procedure is a plain function and cannot capture the test's vector, so it reaches it
// through this pointer, which is null outside the test.
std::vector<plat::UINT>* g_posted = nullptr;
plat::LRESULT ShortMessageProc(HWND hwnd, plat::UINT msg, plat::WPARAM w, plat::LPARAM l) {
  if (msg == 0x1402 && g_posted) g_posted->push_back(static_cast<plat::UINT>(w));
  return plat::DefWindowProcW(hwnd, msg, w, l);
}

TEST_F(HandOffsTest, ShortMessageProgramIsStartedWithOneArgumentOrToldThroughTheRegistry) {
  SendToShortMessageApp(u"");
  // The empty address before this leaves no record, so the single record expected below belongs to
  // this call. Quotes and spaces must arrive unchanged.
  SendToShortMessageApp(u"\"a b\" <c@example.jp>");
  auto records = plat::test::TakeShellRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].kind, plat::test::ShellRecord::kCreateProcess);
  EXPECT_EQ(records[0].file, u"\\Windows\\brevinote.exe");
  EXPECT_EQ(records[0].parameters, u"-n \"a b\" <c@example.jp>");

  std::vector<plat::UINT> posted;
  g_posted = &posted;
  plat::WNDCLASSW wc{};
  wc.lpfnWndProc = ShortMessageProc;
  wc.lpszClassName = u"ShortMessageProbe";
  plat::RegisterClassW(&wc);
  // SendToShortMessageApp searches by title alone, so the title must match to the trailing space
  // while the class name is free.
  HWND window = plat::CreateWindowExW(0, u"ShortMessageProbe", u"ブレビノート ", plat::WS_VISIBLE, 0, 0, 10, 10,
                                      nullptr, nullptr, nullptr, nullptr);
  SendToShortMessageApp(u"090-1234-5678");
  // The message is posted, not sent, and reaches the procedure only when the queue is pumped.
  driver_->PumpUntilIdle();
  EXPECT_TRUE(plat::test::TakeShellRecords().empty()) << "not started again";
  EXPECT_EQ(posted, std::vector<plat::UINT>{0x1402});
  std::u16string value;
  EXPECT_EQ(plat::RegQueryString(plat::HKEY_CURRENT_USER, u"Software\\VARKEN\\PhoneApp", u"Brevinote", &value), 0u);
  EXPECT_EQ(value, u"090-1234-5678");
  plat::DestroyWindow(window);
  // Cleared before the vector goes out of scope, so the pointer never outlives it.
  g_posted = nullptr;
}

TEST_F(HandOffsTest, ShellOpensLinksAndFilesButNoProgram) {
  unsetenv("CORVANE_OPEN_ON_HOST");
  ASSERT_TRUE(plat::CreateDirectory(u"\\My Documents"));
  // Both files are created, so the .exe cannot be turned down merely for being absent.
  for (const char16_t* name : {u"\\My Documents\\a.txt", u"\\My Documents\\run.exe"}) {
    std::FILE* f = plat::WFopen(name, u"wb");
    ASSERT_TRUE(f);
    std::fclose(f);
  }
  EXPECT_TRUE(OpenWithShell(nullptr, u"http://example.jp/"));
  EXPECT_TRUE(OpenWithShell(nullptr, u"\\My Documents\\a.txt"));
  EXPECT_FALSE(OpenWithShell(nullptr, u"\\My Documents\\run.exe"));
  auto records = plat::test::TakeShellRecords();
  // The refused .exe is recorded too, hence three records for two successes.
  ASSERT_EQ(records.size(), 3u);
  for (const auto& r : records) EXPECT_EQ(r.verb, u"open");
}

TEST_F(HandOffsTest, DialingWritesThePrefixedNumberForThePhoneProgram) {
  // Mode 2 puts 186 in front of the number, which gives "tel:186" followed by "0312345678".
  EXPECT_TRUE(DialNumber(u"0312345678", 2));
  std::u16string value;
  EXPECT_EQ(plat::RegQueryString(plat::HKEY_CURRENT_USER, u"Software\\VARKEN\\VkPhoneLib", u"vkcprog_opt", &value), 0u);
  EXPECT_EQ(value, u"tel:1860312345678");
}

}  // namespace
