/*
 * Runs RunRecvTimer against a device root prepared for the test and checks its two effects, the
 * pending time notification and the start of the mail program. SetUp puts a shell script where the
 * mail program belongs, and the script logs its starts to a file. A test stores the settings with
 * SetPeriodic, calls the program, then compares what Pending and Started read back.
 */
#include "quillo/recvtimer/RecvTimerProgram.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "corvane/store/NXCommonSettingInterface.h"
#include "corvane/store/RegistryValues.h"
#include "platform/notify/TimeNotifications.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/time/Time.h"

namespace {

using plat::test::ReadHostFile;

class RecvTimerTest : public plat::test::DeviceRootTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_.Host("\\System"));
    ASSERT_TRUE(SetRegistryValue(plat::HKEY_CURRENT_USER, kNXProgramKey, u"SystemInfoPath", u"\\System\\"));
    // The mail program notes each start: its argument count, first argument
    // and device root.
    std::filesystem::create_directories(root_.Host("\\Program Files\\Quillo"));
    const std::string quillo = root_.Host("\\Program Files\\Quillo\\Quillo.exe");
    // The script appends, so a second start would show as a second line. The argument count proves
    // that "-t" arrives as one argument.
    plat::test::WriteHostFile(quillo,
                              "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$#\" \"$1\" \"$CORVANE_DEVICE_ROOT\" >> "
                              "\"$CORVANE_DEVICE_ROOT/started.txt\"\n");
    ::chmod(quillo.c_str(), 0755);
  }
  static void SetPeriodic(bool on, uint32_t minutes) {
    NXCommonSettingInterface common(u"");
    NXCommonSettingInterface::Attributes a;
    // The same two bits RunRecvTimer asks for, the switch and the interval.
    a.mask0 = 0x3;
    a.bPeriodicRetrievingEnabledModule = on;
    a.uiPeriodicRetrievingMin = minutes;
    ASSERT_TRUE(common.SetCommonSettingAttributes(a));
  }
  // The pending notifications' programs, arguments and minutes from now.
  static std::vector<std::string> Pending() {
    std::vector<uint32_t> handles;
    plat::GetTimeNotificationHandles(&handles, 100);
    plat::SYSTEMTIME now{};
    plat::GetLocalTime(&now);
    plat::FILETIME a{}, b{};
    plat::SystemTimeToFileTime(&now, &a);
    std::vector<std::string> out;
    for (uint32_t h : handles) {
      plat::TimeNotification n;
      plat::GetTimeNotification(h, &n);
      plat::SystemTimeToFileTime(&n.start, &b);
      // Joins the two 32-bit halves into one count of 100 ns ticks, 10,000,000 to the second.
      const auto at = [](const plat::FILETIME& t) { return int64_t(uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime); };
      const int64_t seconds = (at(b) - at(a)) / 10000000;
      // Rounds to the nearest minute, as a little time passes between setting and reading: 1199
      // seconds gives 1229 / 60 = 20.
      out.push_back(std::string(n.application.begin(), n.application.end()) + " " +
                    std::string(n.arguments.begin(), n.arguments.end()) + " " + std::to_string((seconds + 30) / 60));
    }
    return out;
  }
  std::string Started() { return ReadHostFile(root_.Host("\\started.txt")); }
};

TEST_F(RecvTimerTest, OnItSetsTheNextReceiveThenStartsQuilloWithT) {
  const struct {
    uint32_t minutes, expected;
  } cases[] = {{20, 20}, {10, 10}, {99, 99}, {0, 15}, {100, 15}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.minutes);
    SetPeriodic(true, c.minutes);
    ASSERT_EQ(RunRecvTimer(u"-t"), 0);
    // Comparing the whole list also requires that no notification from an earlier round is left.
    EXPECT_EQ(Pending(), std::vector<std::string>{"\\Windows\\NXRecvTimer.exe -t " + std::to_string(c.expected)});
    EXPECT_EQ(Started(), "1|-t|" + root_.host() + "\n");
    // Without this the next round would read this round's line as well.
    std::filesystem::remove(root_.Host("\\started.txt"));
  }
}

TEST_F(RecvTimerTest, OffOrAnotherLineDoesNothing) {
  SetPeriodic(false, 20);
  EXPECT_EQ(RunRecvTimer(u"-t"), 0);
  // Switched on now, so only the command line can be what stops the program. The whole line is
  // compared, case included.
  SetPeriodic(true, 20);
  for (const char16_t* line : {u"", u"-T", u"-t -t"}) EXPECT_EQ(RunRecvTimer(line), 0);
  EXPECT_TRUE(Pending().empty());
  EXPECT_EQ(Started(), "");
}

TEST_F(RecvTimerTest, WithoutQuilloTheNextReceiveIsStillSet) {
  std::filesystem::remove(root_.Host("\\Program Files\\Quillo\\Quillo.exe"));
  SetPeriodic(true, 30);
  // The start fails and gives 1, but the notification was set before it, so timed receiving goes
  // on.
  EXPECT_EQ(RunRecvTimer(u"-t"), 1);
  EXPECT_EQ(Pending(), std::vector<std::string>{"\\Windows\\NXRecvTimer.exe -t 30"});
}

}  // namespace
