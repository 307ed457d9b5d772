// The session between processes: the second process finds the first's main
// window by class and title, posts to it, sends it text, and brings it to
// the foreground.
#include "platform/windows/Session.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>
#include <thread>

#include "platform/errors/LastError.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/text/CodePage.h"
#include "platform/windows/Clipboard.h"
#include "platform/windows/WindowTestHooks.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"

extern char** environ;

namespace plat {
namespace {

class SessionTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (peer_ > 0) {
      ::kill(peer_, SIGKILL);
      ::waitpid(peer_, nullptr, 0);
    }
  }
  void StartPeer() {
    notes_ = root_.host() + "/notes.txt";
    std::string module = "\\Program Files\\Quillo\\Quillo.exe";
    const char* args[] = {SESSION_PEER, root_.host().c_str(), module.c_str(), notes_.c_str(), nullptr};
    ASSERT_EQ(posix_spawn(&peer_, SESSION_PEER, nullptr, nullptr, const_cast<char**>(args), environ), 0);
  }
  HWND WaitForPeerWindow() {
    for (int i = 0; i < 400; ++i) {
      if (HWND h = FindWindowW(u"WCE_QuilloMainFrame", u"T-LUMA5メール ")) return h;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return nullptr;
  }
  // A top-level window of a class of its own that leaves every message to
  // the default procedure.
  static HWND PlainWindow(const char16_t* cls, const char16_t* title, DWORD style, int size) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = cls;
    RegisterClassW(&wc);
    return CreateWindowExW(0, cls, title, style, 0, 0, size, size, nullptr, nullptr, nullptr, nullptr);
  }
  test::TestDeviceRoot root_;
  pid_t peer_ = -1;
  std::string notes_;
};

TEST_F(SessionTest, SecondProcessHandsOverToTheFirst) {
  StartPeer();
  HWND peer = WaitForPeerWindow();
  ASSERT_TRUE(peer) << "the peer's main window did not appear";
  DWORD pid = 0;
  GetWindowThreadProcessId(peer, &pid);
  EXPECT_EQ(pid, static_cast<DWORD>(peer_));
  std::u16string module;
  ASSERT_TRUE(GetWindowModuleFileName(peer, &module));
  EXPECT_EQ(module, u"\\Program Files\\Quillo\\Quillo.exe");
  std::vector<HWND> all;
  EnumWindows(+[](HWND h, LPARAM l) -> BOOL {
    reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
    return TRUE;
  }, reinterpret_cast<LPARAM>(&all));
  EXPECT_NE(std::find(all.begin(), all.end(), peer), all.end());

  // The peer activates its window as it starts; our own window then takes
  // the foreground from it.
  for (int i = 0; i < 400 && GetForegroundWindow() != peer; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(GetForegroundWindow(), peer);
  HWND mine = PlainWindow(u"Second", u"second", WS_VISIBLE, 100);
  EXPECT_EQ(GetForegroundWindow(), mine);
  EXPECT_EQ(SendMessageW(peer, WM_USER + 8, 0, 0), 2);

  RegisterTextMessage(WM_USER + 7, TextParam::kWParam);
  EXPECT_TRUE(PostMessageW(peer, WM_USER + 6, 5, 0));
  const std::u16string address = u"山田 <yamada@example.jp>";
  EXPECT_EQ(SendMessageW(peer, WM_USER + 7, reinterpret_cast<WPARAM>(address.c_str()), 0), 42);
  EXPECT_FALSE(PostMessageW(peer, WM_USER + 7, reinterpret_cast<WPARAM>(address.c_str()), 0));
  EXPECT_EQ(GetLastError(), ERROR_MESSAGE_SYNC_ONLY);
  // The clipboard is the session's: the peer reads what this process put.
  ASSERT_TRUE(OpenClipboard(mine));
  EmptyClipboard();
  const std::u16string copied = u"コピーした文";
  SetClipboardData(CF_UNICODETEXT, const_cast<char16_t*>(copied.c_str()));
  EXPECT_EQ(SendMessageW(peer, WM_USER + 9, 0, 0), -1);  // still open here
  CloseClipboard();
  EXPECT_EQ(SendMessageW(peer, WM_USER + 9, 0, 0), 1);
  // However many messages go over, one connection to the peer carries them.
  for (int i = 0; i < 20; ++i) SendMessageW(peer, WM_USER + 8, 0, 0);
  EXPECT_EQ(test::SessionConnectionCount(), 1u);

  // The low bit asks for the window with its owned windows.
  ASSERT_TRUE(SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(peer) | 1)));
  EXPECT_EQ(GetForegroundWindow(), peer);
  EXPECT_EQ(SendMessageW(peer, WM_USER + 8, 0, 0), 1);
  for (int i = 0; i < 200 && GetActiveWindow(); ++i) {  // the deactivation is posted to us
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(GetActiveWindow(), nullptr);

  EXPECT_TRUE(PostMessageW(peer, WM_CLOSE, 0, 0));
  int status = 0;
  ASSERT_EQ(::waitpid(peer_, &status, 0), peer_);
  peer_ = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Sent messages are handled before posted ones, so either may come first.
  std::string notes = test::ReadHostFile(notes_);
  EXPECT_NE(notes.find("posted 5\n"), std::string::npos);
  EXPECT_NE(notes.find("text 山田 <yamada@example.jp>\n"), std::string::npos);
  EXPECT_NE(notes.find("clip コピーした文\n"), std::string::npos);
  EXPECT_EQ(notes.size(), std::string("posted 5\ntext 山田 <yamada@example.jp>\nclip コピーした文\n").size());
  // A process that ends takes its socket with it.
  EXPECT_FALSE(std::filesystem::exists(SessionFolder() + "/proc-" + std::to_string(pid) + ".sock"));
  EXPECT_FALSE(IsWindow(peer));
  EXPECT_EQ(FindWindowW(u"WCE_QuilloMainFrame", nullptr), nullptr);
  DestroyWindow(mine);
}

TEST_F(SessionTest, FolderIsPrivateAndDeadProcessesAreForgotten) {
  std::string folder = SessionFolder();
  ASSERT_FALSE(folder.empty());
  struct stat st;
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // An entry left by a process that is gone is neither found nor listed.
  test::WriteHostFile(folder + "/windows-2147483647", "x\n7fffffff00000004\tGhost\tghost\t1\n");
  EXPECT_EQ(FindWindowW(u"Ghost", nullptr), nullptr);
  EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(uintptr_t{0x7fffffff00000004})));
}

TEST_F(SessionTest, AWindowIsListedOnlyOnceItsLineIsWhole) {
  // A window of a live process (our parent) whose line is cut before its
  // line feed, as while the directory is written.
  const DWORD pid = static_cast<DWORD>(::getppid());
  char hex[32];
  std::snprintf(hex, sizeof hex, "%08x00000004", static_cast<unsigned>(pid));
  const HWND half = reinterpret_cast<HWND>(uintptr_t{std::strtoull(hex, nullptr, 16)});
  const std::string path = SessionFolder() + "/windows-" + std::to_string(pid);
  // Escaped as the directory keeps them: "\\" and a tab in the title.
  const std::string directory = std::string("\\\\Windows\\\\peer.exe\n") + hex + "\tHalf\thalf\\ttab\t1";
  test::WriteHostFile(path, directory);
  EXPECT_FALSE(IsWindow(half));
  EXPECT_EQ(FindWindowW(u"Half", nullptr), nullptr);
  test::WriteHostFile(path, directory + "\n");
  EXPECT_TRUE(IsWindow(half));
  EXPECT_EQ(FindWindowW(u"Half", u"half\ttab"), half);
  std::u16string module;
  EXPECT_TRUE(GetWindowModuleFileName(half, &module));
  EXPECT_EQ(module, u"\\Windows\\peer.exe");
  ::unlink(path.c_str());
}

// The directory is rewritten in place: after a change that shortens it,
// nothing of the longer text is left to read as a window. Changes are
// written when the process waits for messages.
TEST_F(SessionTest, DirectoryListsExactlyTheLiveWindowsAfterItShrinks) {
  HWND a = PlainWindow(u"Listed", u"a long title that makes a long line", 0, 10);
  HWND b = PlainWindow(u"Listed", u"b", 0, 10);
  const std::string path = SessionFolder() + "/windows-" + std::to_string(::getpid());
  auto windowLines = [&] {
    MsgWaitForMessages(1);
    const std::string text = test::ReadHostFile(path);
    int n = 0;
    for (size_t at = text.find("\tListed\t"); at != std::string::npos; at = text.find("\tListed\t", at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(windowLines(), 2);
  DestroyWindow(a);
  EXPECT_EQ(windowLines(), 1);
  SetWindowTextW(b, u"");
  MsgWaitForMessages(1);
  const std::string text = test::ReadHostFile(path);
  EXPECT_EQ(text.find("long"), std::string::npos);
  EXPECT_EQ(text.back(), '\n');
  // The last window takes the directory with it at once.
  DestroyWindow(b);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A window activated and destroyed before the process waits leaves the
// foreground to the process that holds it.
TEST_F(SessionTest, AnActivationWhoseWindowIsGoneIsNotWritten) {
  const std::string path = SessionFolder() + "/foreground";
  const std::string held = "0000123400000004";  // another process's window
  test::WriteHostFile(path, held);
  HWND passing = PlainWindow(u"Passing", u"p", WS_VISIBLE, 10);
  ASSERT_EQ(GetActiveWindow(), passing);
  DestroyWindow(passing);
  MsgWaitForMessages(1);
  EXPECT_EQ(test::ReadHostFile(path), held);
}

TEST_F(SessionTest, SocketsOfProcessesThatAreGoneAreRemoved) {
  // A process id that is surely gone: a child that has ended.
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  std::string folder = SessionFolder();
  std::string dead = folder + "/proc-" + std::to_string(child) + ".sock";
  std::string alive = folder + "/proc-" + std::to_string(::getppid()) + ".sock";
  test::WriteHostFile(dead, "");
  test::WriteHostFile(alive, "");
  HWND w = PlainWindow(u"Sweeper", u"", 0, 10);
  EXPECT_FALSE(std::filesystem::exists(dead));
  EXPECT_TRUE(std::filesystem::exists(alive));
  EXPECT_TRUE(std::filesystem::exists(folder + "/proc-" + std::to_string(::getpid()) + ".sock"));
  DestroyWindow(w);
}

}  // namespace
}  // namespace plat
