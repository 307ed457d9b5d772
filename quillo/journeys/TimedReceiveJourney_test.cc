// Timed receiving as a person sets it up and then meets it: the receive
// settings ticked at the screen, and once the interval has passed the
// device's time notification starts the receive timer, which hands "-t" to
// the running program: the ticked account's mail arrives from the real POP3
// server without a window coming up, and the next receive is set.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/controls/ListView.h"
#include "platform/notify/TimeNotificationRunner.h"
#include "platform/notify/TimeNotifications.h"
#include "platform/sync/NamedMutex.h"
#include "platform/text/CodePage.h"
#include "platform/time/Time.h"
#include "platform/time/TimeTestHooks.h"
#include "quillo/core/ReceiveThreads.h"
#include "quillo/journeys/JourneySupport.h"

namespace quillo_test {
namespace {

using plat::HWND;

// The timed-receive page: 定期受信する, the interval, the accounts.
enum : int { kPeriodic = 1121, kInterval = 1123, kAccounts = 1125 };

uint64_t Ticks(const plat::FILETIME& t) { return uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime; }
constexpr uint64_t kTicksPerMinute = 600000000;

class TimedReceiveJourney : public JourneyTest {
 protected:
  // The device's programs as scripts/install-device.sh puts them: the
  // receive timer in \Windows, the program in \Program Files\Quillo.
  void InstallDevicePrograms() {
    const std::string build = std::filesystem::path(QUILLO_PROGRAM).parent_path().parent_path().string();
    const std::string install = "'" CORVANE_SOURCE_DIR "/scripts/install-device.sh' '" + root_.host() + "' '" +
                                build + "' >/dev/null";
    ASSERT_EQ(std::system(install.c_str()), 0);
  }
  static uint64_t Now() {
    plat::SYSTEMTIME now{};
    plat::GetLocalTime(&now);
    plat::FILETIME t{};
    plat::SystemTimeToFileTime(&now, &t);
    return Ticks(t);
  }
  // The pending notifications as "program arguments minutes-from-now".
  static std::vector<std::string> Pending() {
    std::vector<uint32_t> handles;
    plat::GetTimeNotificationHandles(&handles, 100);
    std::vector<std::string> out;
    for (uint32_t h : handles) {
      plat::TimeNotification n;
      plat::FILETIME start{};
      if (!plat::GetTimeNotification(h, &n) || !plat::SystemTimeToFileTime(&n.start, &start)) continue;
      const int64_t ahead = static_cast<int64_t>(Ticks(start) - Now());
      out.push_back(plat::WideToUtf8(n.application) + " " + plat::WideToUtf8(n.arguments) + " " +
                    std::to_string((ahead + static_cast<int64_t>(kTicksPerMinute / 2)) / static_cast<int64_t>(kTicksPerMinute)));
    }
    return out;
  }
  size_t InboxCount() {
    std::vector<uint32_t> ids;
    GetMessageIdsWithRepair(inbox_, &ids);
    return ids.size();
  }
};

TEST_F(TimedReceiveJourney, TheTickedAccountsMailArrivesOnceTheIntervalHasPassed) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ASSERT_TRUE(servers_.Start({corvane::test::ServerKind::Pop3}));
  servers_.AddPop3Message(MailText("a@example.jp", "testuser@localhost", "timed"));
  InstallDevicePrograms();
  ASSERT_NE(Start(), nullptr);
  // Held for the life of the program, as the live program's framework does.
  plat::NamedMutex instance(InstanceMutexName());
  ASSERT_EQ(InboxCount(), 0u);

  // メニュー → 設定 → 定期受信設定: 定期受信する ticked, the shortest
  // interval typed over the one shown, the account ticked, OK.
  bool shown = false;
  driver_->AnswerNextModalWith([&](HWND sheet) {
    driver_->PumpUntilIdle();
    shown = true;
    driver_->Tap(driver_->FindById(kPeriodic, sheet));
    driver_->Tap(driver_->FindById(kInterval, sheet));
    driver_->Key(plat::VK_END);
    driver_->Key(plat::VK_BACK);
    driver_->Key(plat::VK_BACK);
    driver_->Text(u"10");
    HWND accounts = driver_->FindById(kAccounts, sheet);
    plat::RECT row{plat::LVIR_LABEL, 0, 0, 0};
    ASSERT_TRUE(plat::SendMessageW(accounts, plat::LVM_GETITEMRECT, 0, reinterpret_cast<plat::LPARAM>(&row)));
    plat::POINT at{(row.left + row.right) / 2, (row.top + row.bottom) / 2};
    plat::ClientToScreen(accounts, &at);
    driver_->TapAt(at.x, at.y);
    driver_->Key(plat::VK_SPACE);
    EXPECT_TRUE(driver_->TapSoftKey(u"OK"));
  });
  SubMenuItem(u"メニュー", u"設定", u"定期受信設定");
  ASSERT_TRUE(shown);
  for (const auto& m : driver_->ModalsSeen()) EXPECT_TRUE(m.text.empty()) << plat::WideToUtf8(m.text);
  ASSERT_EQ(Pending(), std::vector<std::string>{"\\Windows\\NXRecvTimer.exe -t 10"});

  // Ten minutes on, the screen's next look finds the notification due.
  const uint64_t due = Now() + 10 * kTicksPerMinute + 10000000;
  plat::FILETIME local{static_cast<uint32_t>(due), static_cast<uint32_t>(due >> 32)}, utc{};
  plat::LocalFileTimeToFileTime(&local, &utc);
  plat::test::SetFixedSystemTime(utc);
  driver_->AdvanceClock(plat::kTimeNotificationCheckMs);
  plat::test::SetFixedSystemTime(std::nullopt);

  // The receive timer and the second start run as programs of their own:
  // the clock runs while this program takes the hand-over and receives.
  plat::test::SetClockSpeed(1);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool receivedHere = false;
  while ((InboxCount() == 0 || IsTimedReceiveRunning()) && std::chrono::steady_clock::now() < until) {
    receivedHere |= IsTimedReceiveRunning();
    driver_->PumpUntilIdle();
    plat::MsgWaitForMessages(0);
    std::this_thread::yield();
  }
  plat::test::SetClockSpeed(0);
  driver_->AdvanceClock(300);

  EXPECT_EQ(InboxCount(), 1u);
  EXPECT_TRUE(receivedHere) << "the running program took the hand-over";
  EXPECT_FALSE(IsTimedReceiveRunning());
  EXPECT_EQ(Frame()->MessageList().GetItemCount(), 1) << "the list shows what arrived";
  EXPECT_TRUE(plat::IsWindow(frameHwnd_)) << "a running program stays after the receive";
  EXPECT_TRUE(plat::IsWindowVisible(frameHwnd_));
  // The period goes on: the next receive is set from the receive's start.
  EXPECT_EQ(Pending(), std::vector<std::string>{"\\Windows\\NXRecvTimer.exe -t 10"});
  EXPECT_EQ(driver_->ModalsSeen().size(), 1u) << "the settings only: no box on the way";
}

}  // namespace
}  // namespace quillo_test
