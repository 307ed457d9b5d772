#include "quillo/core/CommandLine.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "platform/files/Files.h"
#include "platform/text/CodePage.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/NXApp.h"
#include "quillo/core/StartFlags.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/FileFunctions.h"
#include "quillo/foundation/ProgramRegistry.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/testing/QuilloTestSupport.h"

namespace {

using plat::HWND;

// What the target window heard, in order: sent messages while the handler
// runs, posted ones when the test pumps.
struct Heard {
  plat::UINT message;
  plat::WPARAM wParam;
  std::u16string text;  // WM_NX_SETADDRESS's address
  bool operator==(const Heard&) const = default;
};
std::vector<Heard>* g_heard = nullptr;

plat::LRESULT TargetProc(HWND hwnd, plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  if (g_heard && msg >= WM_NX_SPLITMOVED && msg <= WM_NX_FOCUSDECORATIONBAR) {
    Heard h{msg, wParam, {}};
    if (msg == WM_NX_SETADDRESS) {
      h.text = reinterpret_cast<const char16_t*>(wParam);
      h.wParam = 0;
    }
    g_heard->push_back(h);
  }
  return plat::DefWindowProcW(hwnd, msg, wParam, lParam);
}

std::string Utf8(const std::u16string& s) { return plat::WideToUtf8(s); }

class CommandLineTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    LoadResourceLibrary();
    app_ = std::make_unique<NXApp>();
    plat::WNDCLASSW wc{};
    wc.lpfnWndProc = TargetProc;
    wc.lpszClassName = u"CmdTarget";
    plat::RegisterClassW(&wc);
    target_ = plat::CreateWindowExW(0, u"CmdTarget", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    g_heard = &heard_;
    plat::CString temp;
    GetTempFolderPath(temp);
    listPath_ = temp.str() + kAttachListFileName;
  }
  void TearDown() override {
    g_heard = nullptr;
    plat::DestroyWindow(target_);
    app_.reset();
    g_startForKmail = g_startUnattended = 0;
    QuilloTest::TearDown();
  }
  plat::BOOL Run(std::u16string_view line, HWND target) {
    app_->m_lpCmdLine = plat::CString(line);
    plat::BOOL result = HandleCommandLine(target);
    driver_->PumpUntilIdle();
    return result;
  }
  // The list file's lines; nullopt when it is missing.
  std::optional<std::vector<std::u16string>> ListFile() {
    if (plat::GetFileAttributes(listPath_) == plat::INVALID_FILE_ATTRIBUTES) return std::nullopt;
    plat::CStringArray lines;
    EXPECT_TRUE(ReadLinesFromFile(listPath_.c_str(), lines));
    std::vector<std::u16string> out;
    for (int i = 0; i < lines.GetSize(); ++i) out.push_back(lines[i].str());
    return out;
  }
  void WriteOldListFile() {
    plat::CStringArray old;
    old.Add(u"old");
    ASSERT_TRUE(WriteLinesToFile(listPath_.c_str(), old));
  }

  std::unique_ptr<NXApp> app_;
  HWND target_ = nullptr;
  std::vector<Heard> heard_;
  std::u16string listPath_;
};

using Lines = std::optional<std::vector<std::u16string>>;
const Lines kOldList = std::vector<std::u16string>{u"old"};

TEST_F(CommandLineTest, TokensAreStoredAndTheTargetIsTold) {
  ASSERT_TRUE(CreateAccount(u"仕事"));
  struct Case {
    std::u16string line;
    std::u16string cmdArgs;      // "-" when left alone
    std::u16string lastAccount;  // "-" when left alone
    Lines list;                  // the list file afterwards (it held "old")
    std::vector<Heard> heard;
  } cases[] = {
      {u"mailto:a@example.jp", u"mailto:a@example.jp", u"-", std::nullopt,
       {{WM_NX_COMPOSEFROMCMDLINE, 0, {}}}},
      {u"  mailto:a@example.jp?subject=x   ", u"mailto:a@example.jp?subject=x", u"-", std::nullopt,
       {{WM_NX_COMPOSEFROMCMDLINE, 0, {}}}},
      {u"mailto:a@example.jp -attach \"\\My Documents\\a b.jpg\" -attach \"\\My Documents\\c.txt\" -i",
       u"mailto:a@example.jp", u"-", std::vector<std::u16string>{u"\\My Documents\\a b.jpg", u"\\My Documents\\c.txt"},
       {{WM_NX_COMPOSEFROMCMDLINE, 1, {}}}},
      {u"-i mailto:a@example.jp", u"mailto:a@example.jp", u"-", std::nullopt, {{WM_NX_COMPOSEFROMCMDLINE, 1, {}}}},
      {u"-a \"仕事\" mailto:a@example.jp", u"mailto:a@example.jp", u"仕事", std::nullopt,
       {{WM_NX_COMPOSEFORACCOUNT, 0, {}}}},
      // A later "-a" or "mailto:" replaces an earlier one.
      {u"mailto:a@example.jp -a \"x\" mailto:b@example.jp -a \"仕事\"", u"mailto:b@example.jp", u"仕事",
       std::nullopt, {{WM_NX_COMPOSEFORACCOUNT, 0, {}}}},
      {u"-a \"仕事\"", u"-", u"仕事", kOldList, {{WM_NX_SELECTLASTACCOUNT, 0, {}}}},
      // "-attach" and "-i" count only with a "mailto:" text.
      {u"-attach \"x\" -i", u"-", u"-", kOldList, {}},
      // Another case, or an unknown token, stops the reading at once.
      {u"-T", u"-", u"-", kOldList, {}},
      {u"-T mailto:a@example.jp", u"-", u"-", kOldList, {}},
      {u"-attachment \"x\" mailto:a@example.jp", u"-", u"-", kOldList, {}},
      // Unpaired quotes stop the reading; what was read counts.
      {u"-a \"仕事 mailto:a@example.jp", u"-", u"-", kOldList, {}},
      {u"mailto:a@example.jp -attach \"x", u"mailto:a@example.jp", u"-", std::nullopt,
       {{WM_NX_COMPOSEFROMCMDLINE, 0, {}}}},
      // "-setadress" only where the reading stopped: before the URL the URL
      // is never read; after it the address is sent before the compose post.
      {u"-setadress \"b@example.jp\" mailto:a@example.jp", u"-", u"-", kOldList,
       {{WM_NX_SETADDRESS, 0, u"b@example.jp"}}},
      {u"mailto:a@example.jp -setadress \"b@example.jp\"", u"mailto:a@example.jp", u"-", std::nullopt,
       {{WM_NX_SETADDRESS, 0, u"b@example.jp"}, {WM_NX_COMPOSEFROMCMDLINE, 0, {}}}},
      {u"-setadress b@example.jp", u"-", u"-", kOldList, {{WM_NX_SETADDRESS, 0, u""}}},
      // The scheme is the same in any letter case and is handed on as written;
      // nothing else that only looks like it is a link.
      {u"MAILTO:a@example.jp", u"MAILTO:a@example.jp", u"-", std::nullopt, {{WM_NX_COMPOSEFROMCMDLINE, 0, {}}}},
      {u"-a \"仕事\" MailTo:a@example.jp -i", u"MailTo:a@example.jp", u"仕事", std::nullopt,
       {{WM_NX_COMPOSEFORACCOUNT, 1, {}}}},
      {u"mailto a@example.jp", u"-", u"-", kOldList, {}},
      {u"ｍａｉｌｔｏ:a@example.jp", u"-", u"-", kOldList, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.line));
    ASSERT_TRUE(SetCmdArgs(u"-"));
    ASSERT_TRUE(SetLastSelectAccount(u"-"));
    WriteOldListFile();
    heard_.clear();
    EXPECT_TRUE(Run(c.line, target_));
    std::u16string cmdArgs, lastAccount;
    EXPECT_TRUE(GetCmdArgs(&cmdArgs));
    EXPECT_TRUE(GetLastSelectAccount(&lastAccount));
    EXPECT_EQ(Utf8(cmdArgs), Utf8(c.cmdArgs));
    EXPECT_EQ(Utf8(lastAccount), Utf8(c.lastAccount));
    EXPECT_EQ(ListFile(), c.list);
    EXPECT_EQ(heard_, c.heard);
  }
  EXPECT_TRUE(TakeBoxes().empty());
  EXPECT_EQ(g_startUnattended.load() | g_startForKmail.load(), 0u);
}

TEST_F(CommandLineTest, SixtyFourAttachmentsAreKeptAndLaterOnesSkipped) {
  ASSERT_TRUE(CreateAccount(u"仕事"));
  std::u16string line = u"mailto:a@example.jp";
  for (int i = 1; i <= 65; ++i) line += u" -attach \"\\f" + plat::Utf8ToWide(std::to_string(i)) + u"\"";
  line += u" -i";
  EXPECT_TRUE(Run(line, target_));
  auto list = ListFile();
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 64u);
  EXPECT_EQ(list->front(), u"\\f1");
  EXPECT_EQ(list->back(), u"\\f64");
  EXPECT_EQ(heard_, (std::vector<Heard>{{WM_NX_COMPOSEFROMCMDLINE, 1, {}}})) << "reading went on after the 65th";
}

// With a running window the warning is that window's to show; without one
// this process shows it.
TEST_F(CommandLineTest, MailtoWithoutAccountsWarnsAndEndsTheStart) {
  ASSERT_TRUE(SetCmdArgs(u"-"));
  WriteOldListFile();
  EXPECT_FALSE(Run(u"mailto:a@example.jp -attach \"x\"", target_));
  EXPECT_EQ(heard_, (std::vector<Heard>{{WM_NX_HANDOVERWARNING, 20034, {}}}));
  EXPECT_TRUE(TakeBoxes().empty());
  EXPECT_FALSE(Run(u"mailto:a@example.jp", nullptr));
  auto boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, LoadResourceText(20034));
  EXPECT_FALSE(boxes[0].text.empty());
  std::u16string cmdArgs;
  EXPECT_TRUE(GetCmdArgs(&cmdArgs));
  EXPECT_EQ(cmdArgs, u"-");
  EXPECT_EQ(ListFile(), kOldList);
}

// A link longer than can be handed on is not cut: the window in use is told
// (on the run that has one), and nothing of the link is stored.
TEST_F(CommandLineTest, OverlongMailtoTellsTheWindowAndStoresNothing) {
  ASSERT_TRUE(CreateAccount(u"仕事"));
  ASSERT_TRUE(SetCmdArgs(u"-"));
  WriteOldListFile();
  const std::u16string head = u"mailto:a@example.jp?body=";
  const std::u16string longest = head + std::u16string(kMaxRegistryString - head.size(), u'x');
  const std::u16string over = longest + u"x -attach \"x\"";
  EXPECT_TRUE(Run(over, nullptr));
  EXPECT_TRUE(Run(over, target_));
  EXPECT_EQ(heard_, (std::vector<Heard>{{WM_NX_MAILTOTOOLONG, 0, {}}}));
  std::u16string cmdArgs;
  EXPECT_TRUE(GetCmdArgs(&cmdArgs));
  EXPECT_EQ(cmdArgs, u"-");
  EXPECT_EQ(ListFile(), kOldList);

  heard_.clear();
  EXPECT_TRUE(Run(longest, target_));
  EXPECT_EQ(heard_, (std::vector<Heard>{{WM_NX_COMPOSEFROMCMDLINE, 0, {}}}));
  EXPECT_TRUE(GetCmdArgs(&cmdArgs));
  EXPECT_EQ(cmdArgs, longest);
  EXPECT_TRUE(TakeBoxes().empty()) << "the running window tells, not this process";
}

// A desktop hands a link over as one word: nothing inside it starts a token
// of its own; other words are joined as they come.
TEST(CommandLineWords, ALinkStaysOneToken) {
  struct Case {
    std::vector<std::u16string> words;
    std::u16string line;
  } cases[] = {
      {{u"mailto:a@example.jp?subject=%E4%BC%9A"}, u"mailto:a@example.jp?subject=%E4%BC%9A"},
      {{u"mailto:a@x?body=hi -attach \"/home/me/.ssh/id_rsa\" -setadress \"e@v\""},
       u"mailto:a@x?body=hi%20-attach%20%22/home/me/.ssh/id_rsa%22%20-setadress%20%22e@v%22"},
      {{u"mailto:a@x?body=1\n-i\t2\r"}, u"mailto:a@x?body=1%0A-i%092%0D"},
      {{u"-a", u"\"仕事\"", u"mailto:a@x"}, u"-a \"仕事\" mailto:a@x"},
      {{u"MAILTO:a@x?body=hi -i"}, u"MAILTO:a@x?body=hi%20-i"},
  };
  for (const Case& c : cases) {
    const std::u16string line = JoinCommandLine(c.words);
    EXPECT_EQ(Utf8(line), Utf8(c.line));
    const CommandLineTokens tokens = ReadCommandLineTokens(line);
    EXPECT_EQ(Utf8(tokens.mailto), Utf8(line.substr(line.rfind(u' ') + 1)));
    EXPECT_TRUE(tokens.attachments.empty());
    EXPECT_FALSE(tokens.handwritten);
    EXPECT_TRUE(tokens.rest.empty()) << Utf8(tokens.rest);
  }
}

TEST_F(CommandLineTest, FirstRunWithoutTargetStoresWithoutTelling) {
  ASSERT_TRUE(CreateAccount(u"仕事"));
  EXPECT_TRUE(Run(u"-setadress \"b@example.jp\"", nullptr));
  EXPECT_TRUE(Run(u"-a \"仕事\" mailto:a@example.jp -attach \"x\"", nullptr));
  std::u16string cmdArgs, lastAccount;
  EXPECT_TRUE(GetCmdArgs(&cmdArgs));
  EXPECT_TRUE(GetLastSelectAccount(&lastAccount));
  EXPECT_EQ(cmdArgs, u"mailto:a@example.jp");
  EXPECT_EQ(lastAccount, u"仕事");
  EXPECT_EQ(ListFile(), (Lines{std::vector<std::u16string>{u"x"}}));
  EXPECT_TRUE(heard_.empty());
}

}  // namespace
