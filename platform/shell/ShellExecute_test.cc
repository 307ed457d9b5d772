// Opening is judged and recorded, never run; programs are only recorded; the
// process list shows real host processes by name.
#include "platform/shell/ShellExecute.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/shell/ShellTestHooks.h"
#include "platform/testing/TestDeviceRoot.h"

// POSIX leaves declaring environ to the program; the process list test passes it to posix_spawn so
// that the child gets this process's environment.
extern char** environ;

namespace plat {
namespace {

class ShellExecuteTest : public test::DeviceRootTest {
 protected:
  // Throws away records left by earlier tests, because the tests below rely on exact counts and on
  // record 0 being their own first request.
  void SetUp() override { test::TakeShellRecords(); }
  // The shell's answer: 0 on success, else the last error.
  uint32_t Open(const char16_t* file, const char16_t* verb = u"open", const char16_t* params = nullptr) {
    SHELLEXECUTEINFO info{};
    // A record with a zero cbSize is a bad one, so the size has to be set before the call.
    info.cbSize = sizeof(info);
    info.lpVerb = verb;
    info.lpFile = file;
    info.lpParameters = params;
    info.nShow = SW_SHOWNORMAL;
    if (ShellExecuteEx(&info)) {
      // The handle doubles as a status: above 32 means success, and an SE_ERR_ code such as 2, 5
      // or 31 stays at or below 32. Both branches check that it agrees with the returned BOOL.
      EXPECT_GT(reinterpret_cast<uintptr_t>(info.hInstApp), 32u);
      return 0;
    }
    EXPECT_LE(reinterpret_cast<uintptr_t>(info.hInstApp), 32u);
    return GetLastError();
  }
};

TEST_F(ShellExecuteTest, LinksAndPlainFilesAreAcceptedProgramsAndOtherSchemesRefused) {
  std::filesystem::create_directories(root_.Host("\\My Documents"));
  // The host path starts with the root's own text, so a check that compared bare prefixes without
  // a separator would take this file as lying inside the root.
  std::string outside = root_.host() + "-outside.txt";
  test::WriteHostFile(outside, "secret");
  test::WriteHostFile(root_.Host("\\My Documents\\memo.txt"), "hello");
  test::WriteHostFile(root_.Host("\\My Documents\\setup.exe"), "MZ");
  test::WriteHostFile(root_.Host("\\My Documents\\run.TXT.Bat"), "echo");
  test::WriteHostFile(root_.Host("\\My Documents\\run.desktop."), "[Desktop Entry]");
  test::WriteHostFile(root_.Host("\\My Documents\\run.desktop \u3000"), "[Desktop Entry]");
  // Here and in elf.jpg the extension is harmless and only the first bytes show a script or a
  // program, so a refusal must come from the content.
  test::WriteHostFile(root_.Host("\\My Documents\\script.txt"), "#!/bin/sh\nrm -rf /\n");
  // The literal is split because a hex escape takes every hex digit that follows; unsplit, the E
  // of ELF would become part of it.
  test::WriteHostFile(root_.Host("\\My Documents\\elf.jpg"), "\x7f" "ELF....");
  std::string marked = root_.Host("\\My Documents\\marked.txt");
  // Content and extension are both plain; the execute bits set next are the one thing that gets
  // this file refused.
  test::WriteHostFile(marked, "plain");
  ::chmod(marked.c_str(), 0755);
  // The link's own path is below the root but its target is not, so the path must be judged after
  // links are resolved.
  std::filesystem::create_symlink(outside, root_.Host("\\My Documents\\out.txt"));
  struct Case {
    const char16_t* file;
    const char16_t* verb;
    uint32_t error;
  } cases[] = {
      {u"http://example.com/a?b=1&c=2", u"open", 0},
      {u"HTTPS://example.com/", u"Open", 0},
      {u"mailto:someone@example.com", nullptr, 0},
      {u"\\My Documents\\memo.txt", u"Open", 0},
      {u"\\my documents\\MEMO.TXT", u"open", 0},
      {u"file:///etc/passwd", u"open", ERROR_NO_ASSOCIATION},
      {u"javascript:alert(1)", u"open", ERROR_NO_ASSOCIATION},
      {u"http://a/\nb", u"open", ERROR_NO_ASSOCIATION},
      {u"\\My Documents\\memo.txt", u"edit", ERROR_NO_ASSOCIATION},
      {u"\\My Documents\\setup.exe", u"open", ERROR_ACCESS_DENIED},
      {u"\\My Documents\\run.TXT.Bat", u"open", ERROR_ACCESS_DENIED},
      {u"\\My Documents\\run.desktop.", u"open", ERROR_ACCESS_DENIED},
      {u"\\My Documents\\run.desktop \u3000", u"open", ERROR_ACCESS_DENIED},
      {u"\\My Documents\\script.txt", u"open", ERROR_ACCESS_DENIED},
      {u"\\My Documents\\elf.jpg", u"open", ERROR_ACCESS_DENIED},
      {u"\\My Documents\\marked.txt", u"open", ERROR_ACCESS_DENIED},
      {u"\\My Documents\\out.txt", u"open", ERROR_ACCESS_DENIED},
      {u"\\My Documents", u"open", ERROR_ACCESS_DENIED},
      {u"\\My Documents\\none.txt", u"open", ERROR_FILE_NOT_FOUND},
      {u"\\..\\etc\\passwd", u"open", ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) EXPECT_EQ(Open(c.file, c.verb), c.error) << std::string(c.file, c.file + 20).c_str();
  auto records = test::TakeShellRecords();
  // Refused requests are recorded too, one for each call and in call order, which lets record i be
  // compared with case i.
  ASSERT_EQ(records.size(), std::size(cases));
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].file, cases[i].file);
    EXPECT_EQ(records[i].accepted, cases[i].error == 0);
    // Only an accepted request carries an argument vector; a refused one leaves it empty.
    EXPECT_EQ(records[i].hostArgv.empty(), cases[i].error != 0);
  }
  // A file goes to the host by its host path, a link as it is, never with parameters.
  EXPECT_EQ(records[3].hostArgv, (std::vector<std::string>{"xdg-open", root_.Host("\\My Documents\\memo.txt")}));
  // Indices 0 and 3 are rows of the table above, so a row inserted before them shifts both. The
  // "&" stays inside one argument since no shell splits the line.
  EXPECT_EQ(records[0].hostArgv, (std::vector<std::string>{"xdg-open", "http://example.com/a?b=1&c=2"}));
  // This file lies beside the device root, not in it, so the test removes it itself.
  std::filesystem::remove(outside);
}

TEST_F(ShellExecuteTest, ParametersAreRecordedButNeverPassedOn) {
  EXPECT_EQ(Open(u"http://example.com/", u"open", u"--evil; rm -rf ~"), 0u);
  auto records = test::TakeShellRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].parameters, u"--evil; rm -rf ~");
  // Two entries are xdg-open and the link; a third would mean that the parameters had leaked
  // through.
  EXPECT_EQ(records[0].hostArgv.size(), 2u);
  // The records were taken before this call, so the bad request cannot disturb the count above.
  SHELLEXECUTEINFO bad{};
  EXPECT_FALSE(ShellExecuteEx(&bad));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ShellExecuteTest, CreateProcessRecordsTheCommandLineAsOneArgument) {
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(u"\\Windows\\brevinote.exe", u"-n a@b.c -x \"evil\"", nullptr, nullptr, FALSE, 0,
                             nullptr, nullptr, nullptr, &pi));
  EXPECT_TRUE(CloseHandle(pi.hThread));
  EXPECT_TRUE(CloseHandle(pi.hProcess));
  // The first close ended the handle's life, so closing the same value again must fail.
  EXPECT_FALSE(CloseHandle(pi.hProcess));
  EXPECT_FALSE(CreateProcessW(nullptr, u"x", nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
  auto records = test::TakeShellRecords();
  // Two calls were made but one record is expected: a start refused for its null application is
  // not recorded.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].kind, test::ShellRecord::kCreateProcess);
  EXPECT_EQ(records[0].file, u"\\Windows\\brevinote.exe");
  EXPECT_EQ(records[0].parameters, u"-n a@b.c -x \"evil\"");
}

// Walks the whole snapshot even after a match, so that the loop always ends on a failing call and
// the last error can be checked. If several processes share the name, pid receives the last one.
bool Running(const std::u16string& name, DWORD* pid = nullptr) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  EXPECT_NE(snap, INVALID_HANDLE_VALUE);
  PROCESSENTRY32W entry{};
  // Process32FirstW refuses an entry whose dwSize is not set.
  entry.dwSize = sizeof(entry);
  bool found = false;
  for (BOOL ok = Process32FirstW(snap, &entry); ok; ok = Process32NextW(snap, &entry)) {
    if (name == entry.szExeFile) {
      found = true;
      if (pid) *pid = entry.th32ProcessID;
    }
  }
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(CloseToolhelp32Snapshot(snap));
  return found;
}

TEST_F(ShellExecuteTest, TheProcessListNamesRunningPrograms) {
  // A real process whose program file is called OperaWM.exe.
  std::string link = root_.host() + "/OperaWM.exe";
  // Starting sleep through a link gives the process the link's name, so no Windows program is
  // needed.
  std::filesystem::create_symlink("/bin/sleep", link);
  // posix_spawn takes pointers to non-const char, hence a writable array. The 30 seconds keep the
  // child alive well past the snapshot.
  char arg1[] = "30";
  char* argv[] = {link.data(), arg1, nullptr};
  pid_t child = 0;
  ASSERT_EQ(::posix_spawn(&child, link.c_str(), nullptr, nullptr, argv, environ), 0);
  DWORD pid = 0;
  bool seen = Running(u"OperaWM.exe", &pid);  // posix_spawn returns after the exec
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // Checked only after the child is killed and reaped, so a failed check leaves no process behind.
  // Reaping also matters for the next search, as a dead child that nobody waited for keeps its
  // place in the process table.
  EXPECT_TRUE(seen);
  EXPECT_EQ(pid, static_cast<DWORD>(child));
  EXPECT_FALSE(Running(u"OperaWM.exe"));
  EXPECT_EQ(CreateToolhelp32Snapshot(0, 0), INVALID_HANDLE_VALUE);
}

}  // namespace
}  // namespace plat
