/*
 * Runs real shell scripts as device programs inside a test device root and checks what they were
 * given. The script appends a line per start to a file in that root, which the tests read back.
 * Starts with an exit code are waited for, so their line can be read at once; starts by the runner
 * go on in the background, so those tests poll for the line.
 */
#include "platform/notify/TimeNotificationRunner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug/DebugCapture.h"
#include "platform/errors/LastError.h"
#include "platform/notify/DeviceProgram.h"
#include "platform/notify/TimeNotifications.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/text/CodePage.h"
#include "platform/time/Time.h"

namespace {

using plat::test::ReadHostFile;
using plat::test::WriteHostFile;

// A device program that notes how many arguments it got, the first one and
// the device root it runs on, a line per start, in \started.txt.
constexpr char kRecorder[] =
    "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$#\" \"$1\" \"$CORVANE_DEVICE_ROOT\" >> \"$CORVANE_DEVICE_ROOT/started.txt\"\n";

// Each test gets a device root with the recorder installed as \Windows\Rec.exe, plus helpers to
// register notifications relative to the current time.
class DeviceProgramTest : public plat::test::DeviceRootTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_.Host("\\Windows"));
    Install("\\Windows\\Rec.exe", kRecorder, 0755);
  }
  // The mode is set after writing, because it decides whether the file counts as a program: 0755
  // can be started, 0644 is refused.
  void Install(const std::string& device, const std::string& text, mode_t mode) {
    WriteHostFile(root_.Host(device), text);
    ::chmod(root_.Host(device).c_str(), mode);
  }
  std::string Started() { return ReadHostFile(root_.Host("\\started.txt")); }
  // A program started in the background writes when it gets to it.
  std::string StartedOnceWritten(size_t lines) {
    // The limit keeps a program that never writes from hanging the test; the text read so far is
    // then returned and the caller's comparison fails.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string text = Started();
    while (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) < lines &&
           std::chrono::steady_clock::now() < until) {
      std::this_thread::yield();
      text = Started();
    }
    return text;
  }
  // Goes through FILETIME so that the shift carries over hours, days and years, which adding to
  // the minute field would not do.
  static plat::SYSTEMTIME MinutesFromNow(int minutes) {
    plat::SYSTEMTIME now{};
    plat::GetLocalTime(&now);
    plat::FILETIME t{};
    plat::SystemTimeToFileTime(&now, &t);
    // FILETIME counts 100 ns steps, so a minute is 600000000 of them. A negative count wraps when
    // converted to unsigned, and the sum still comes out as a subtraction: -1 gives one minute
    // earlier.
    uint64_t v = (uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime) + int64_t{minutes} * 600000000LL;
    t = {static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32)};
    plat::SYSTEMTIME out{};
    plat::FileTimeToSystemTime(&t, &out);
    return out;
  }
  // A negative number of minutes makes the notification due already, a positive one leaves it
  // waiting. Returns the handle.
  static uint32_t Notify(const char16_t* application, int minutes, uint32_t type = plat::kNotifyTriggerTime) {
    plat::TimeNotification n;
    n.type = type;
    n.application = application;
    n.arguments = u"-t";
    n.start = MinutesFromNow(minutes);
    return plat::SetTimeNotification(n);
  }
};

// The phone's one command line arrives as one argument, on this device root.
TEST_F(DeviceProgramTest, StartsTheProgramWithItsLineAsOneArgument) {
  // A value no exit code can have, so the 0 below must come from the program.
  int code = -5;
  ASSERT_TRUE(plat::StartDeviceProgram(u"\\Windows\\Rec.exe", u"-t and more", &code));
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(plat::StartDeviceProgram(u"\\windows\\rec.exe", u"", &code)) << "device paths ignore case";
  // An empty line gives no argument at all, hence the count 0 and the empty second field, not one
  // empty argument.
  EXPECT_EQ(Started(), "1|-t and more|" + root_.host() + "\n0||" + root_.host() + "\n");
}

// A path that resolves to no file gives "not found"; one that resolves, but outside the root or to
// something that cannot be run, gives "access denied".
TEST_F(DeviceProgramTest, NothingOutsideTheRootOrNotAProgramIsStarted) {
  std::filesystem::create_symlink("/bin/true", root_.Host("\\Windows\\Out.exe"));
  Install("\\Windows\\Plain.exe", kRecorder, 0644);
  std::filesystem::create_directories(root_.Host("\\Windows\\Dir.exe"));
  const struct {
    const char16_t* path;
    uint32_t error;
  } cases[] = {
      {u"\\Windows\\None.exe", plat::ERROR_FILE_NOT_FOUND},
      {u"", plat::ERROR_FILE_NOT_FOUND},
      {u"\\..\\..\\..\\bin\\true", plat::ERROR_FILE_NOT_FOUND},
      {u"\\Windows\\Out.exe", plat::ERROR_ACCESS_DENIED},   // a link leading out
      {u"\\Windows\\Plain.exe", plat::ERROR_ACCESS_DENIED}, // not executable
      {u"\\Windows\\Dir.exe", plat::ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(plat::WideToUtf8(c.path));
    int code = -5;
    EXPECT_FALSE(plat::StartDeviceProgram(c.path, u"-t", &code));
    EXPECT_EQ(plat::GetLastError(), c.error);
    // A failed start leaves the caller's exit code untouched.
    EXPECT_EQ(code, -5);
  }
  EXPECT_EQ(Started(), "");
}

// The list holds a past, a future and a past notification of another type; only the first may be
// taken.
TEST_F(DeviceProgramTest, ADueNotificationIsTakenAndStartedOnceALaterOneWaits) {
  Notify(u"\\Windows\\Rec.exe", -1);
  const uint32_t later = Notify(u"\\Windows\\Rec.exe", 10);
  const uint32_t other = Notify(u"\\Windows\\Rec.exe", -1, 1);  // not a time trigger
  EXPECT_EQ(plat::RunDueTimeNotifications(), 1);
  EXPECT_EQ(plat::RunDueTimeNotifications(), 0) << "taken: started once";
  // The runner does not wait for the program, so its line may not be there yet when the call
  // returns.
  EXPECT_EQ(StartedOnceWritten(1), "1|-t|" + root_.host() + "\n");
  std::vector<uint32_t> left;
  ASSERT_TRUE(plat::GetTimeNotificationHandles(&left, 100));
  // Equality also checks that the remaining entries keep their order and their handles.
  EXPECT_EQ(left, (std::vector<uint32_t>{later, other}));
}

// The notification is cleared before the start is tried, so a failed start is not tried again and
// the list ends up empty.
TEST_F(DeviceProgramTest, ADueProgramThatCannotStartIsDroppedWithADebugLine) {
  std::filesystem::create_symlink("/bin/true", root_.Host("\\Windows\\Out.exe"));
  Notify(u"\\Windows\\None.exe", -2);
  Notify(u"\\Windows\\Out.exe", -1);
  plat::DebugCapture debug;
  EXPECT_EQ(plat::RunDueTimeNotifications(), 0);
  // The entries come in the order of registration, one for the missing file and one for the link
  // that leads out of the root.
  EXPECT_EQ(debug.Entries(),
            (std::vector<std::string>{"*RunDueTimeNotifications() cannot start \\Windows\\None.exe (error 2)\r\n",
                                      "*RunDueTimeNotifications() cannot start \\Windows\\Out.exe (error 5)\r\n"}));
  std::vector<uint32_t> left;
  ASSERT_TRUE(plat::GetTimeNotificationHandles(&left, 100));
  EXPECT_TRUE(left.empty());
}

}  // namespace
