// The connection controller over the Connection Manager stand-in: reuse,
// switching with its events, the failing statuses, the Wi-Fi wait, the
// second-ring calls (through a stand-in phone library module).
#include "corvane/transfer/NXRASController.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "corvane/store/NXAccountTestSupport_test.h"
#include "corvane/transfer/NXRASController_private.h"
#include "corvane/transfer/TransferErrorCodes.h"
#include "platform/connmgr/ConnMgrTestHooks.h"
#include "platform/modules/Modules.h"
#include "platform/registry/Registry.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/time/Time.h"
#include "platform/time/TimeTestHooks.h"

struct NXRASControllerTestPeer {
  static void* Establish(NXRASController& c, long* result, const NXGuid& g, const std::u16string& sender) {
    return c.EstablishTo(result, g, sender);
  }
};

namespace {

using plat::test::EstablishOutcome;

constexpr char16_t kHardware[] = u"System\\State\\Hardware";

// Puts n at both ends of the GUID, so a check on the request can see that ToPlatform copies Data1
// and the Data4 bytes: Guid(7) must arrive with data1 and data4[7] both 7.
NXGuid Guid(uint32_t n) {
  NXGuid g;
  g.Data1 = n;
  g.Data4[7] = static_cast<uint8_t>(n);
  return g;
}

// Keeps the states in the order they arrive and fails the test if kind or extra is ever nonzero.
struct Recorder : NXRASController::NotifyRas {
  void OnEvent(int kind, long state, long extra) override {
    EXPECT_EQ(0, kind);
    EXPECT_EQ(0, extra);
    states.push_back(state);
  }
  std::vector<long> states;
};

class ControllerTest : public plat::test::DeviceRootTest {
 protected:
  void SetUp() override {
    plat::test::ResetConnMgr();
    setenv("CORVANE_MODULE_PATH", CORVANE_TRANSFER_TESTDATA, 1);
    // Held for the whole test, so the library's record survives the
    // controller's own loads and frees.
    phoneLib_ = plat::LoadLibrary(u"QuilloDynCall.dll");
    ASSERT_NE(nullptr, phoneLib_);
    using Fn = const std::vector<int>* (*)();
    // The record is a vector inside the loaded library, so ring_ is valid only while phoneLib_ is
    // held.
    ring_ = reinterpret_cast<Fn>(plat::GetProcAddress(phoneLib_, u"TestSecondRingCalls"))();
    // The const is cast away just to empty the record, so the expected values count this test's
    // calls alone.
    const_cast<std::vector<int>*>(ring_)->clear();
  }
  void TearDown() override {
    plat::FreeLibrary(phoneLib_);
    unsetenv("CORVANE_MODULE_PATH");
    plat::test::ResetConnMgr();
  }
  void* Establish(NXRASController& c, long* result, uint32_t guid, const std::u16string& sender = u"me@example.jp") {
    return NXRASControllerTestPeer::Establish(c, result, Guid(guid), sender);
  }
  void SetWifi(uint32_t word) { ASSERT_EQ(0u, plat::RegSetDword(plat::HKEY_LOCAL_MACHINE, kHardware, u"Wifi", word)); }

  plat::HMODULE phoneLib_ = nullptr;
  const std::vector<int>* ring_ = nullptr;
};

// The second request differs in its sender only. Reuse depends on the destination, so there is one
// dial, one second-ring call and the same handle twice.
TEST_F(ControllerTest, SameDestinationIsReusedWithoutEvents) {
  NXRASController c;
  Recorder r;
  c.RegisterNotifyRas(&r);
  // A value the controller does not produce, so the check for CRVN_RAS_OK proves that result was
  // written.
  long result = 99;
  void* first = Establish(c, &result, 7);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(CRVN_RAS_OK, result);
  EXPECT_EQ(first, Establish(c, &result, 7, u"other@example.jp"));
  EXPECT_EQ(1, plat::test::EstablishCount());
  EXPECT_TRUE(r.states.empty());
  EXPECT_EQ(std::vector<int>{0}, *ring_);

  plat::CONNMGR_CONNECTIONINFO req = plat::test::LastRequest();
  EXPECT_EQ(64u, req.size);
  EXPECT_EQ(plat::CONNMGR_PARAM_GUIDDESTNET, req.params);
  EXPECT_EQ(0u, req.flags);
  EXPECT_EQ(plat::CONNMGR_PRIORITY_HIPRIBKGND, req.priority);
  EXPECT_EQ(7u, req.destination.data1);
  EXPECT_EQ(7u, req.destination.data4[7]);
  EXPECT_EQ(30000u, plat::test::LastTimeoutMs());
}

TEST_F(ControllerTest, SwitchingDestinationReleasesThenConnectsWithEvents) {
  NXRASController c;
  Recorder r;
  c.RegisterNotifyRas(&r);
  long result = 0;
  void* first = Establish(c, &result, 1);
  void* second = Establish(c, &result, 2);
  ASSERT_NE(nullptr, second);
  EXPECT_NE(first, second);
  EXPECT_EQ((std::vector<long>{2, 1, 3}), r.states);
  EXPECT_EQ(1, plat::test::ReleaseCount());
  EXPECT_EQ(1, plat::test::OpenConnectionCount());
  // The first 0 belongs to the first dial, the 1 to the release in the middle of the switch and
  // the last 0 to the second dial.
  EXPECT_EQ((std::vector<int>{0, 1, 0}), *ring_);

  // A failed attempt on the new destination still ends with event 3.
  r.states.clear();
  // Destination 2 is open at this point, so asking for 3 starts another switch: its release
  // succeeds, then the dial fails and nothing is left open.
  plat::test::SetEstablishOutcomes({{false, plat::CONNMGR_STATUS_CONNECTIONFAILED}});
  EXPECT_EQ(nullptr, Establish(c, &result, 3));
  EXPECT_EQ(CRVN_RAS_CONNECTION_FAILED, result);
  EXPECT_EQ((std::vector<long>{2, 1, 3}), r.states);
  EXPECT_EQ(0, plat::test::OpenConnectionCount());

  // The destructor releases what is open.
  {
    NXRASController d;
    Establish(d, &result, 4);
    EXPECT_EQ(1, plat::test::OpenConnectionCount());
  }
  EXPECT_EQ(0, plat::test::OpenConnectionCount());
}

// Shows that EstablishTo gives up a switch at the release: the old handle is dropped and the new
// destination is not dialled in the same call.
TEST_F(ControllerTest, FailedReleaseWhileSwitchingGivesOnlyTheFirstEvent) {
  NXRASController c;
  Recorder r;
  c.RegisterNotifyRas(&r);
  long result = 0;
  ASSERT_NE(nullptr, Establish(c, &result, 1));
  plat::test::FailReleases(true);
  EXPECT_EQ(nullptr, Establish(c, &result, 2));
  EXPECT_EQ(std::vector<long>{2}, r.states);
  // Still the first dial alone.
  EXPECT_EQ(1, plat::test::EstablishCount());
  // Nothing is held any more: the next request dials afresh.
  plat::test::FailReleases(false);
  EXPECT_NE(nullptr, Establish(c, &result, 2));
  EXPECT_EQ(2, plat::test::EstablishCount());
}

// The rows cover both ways to fail. When the dial itself fails, its own status is mapped; when it
// succeeds, the status query that follows decides.
TEST_F(ControllerTest, EachFailingStatusMapsToItsResult) {
  struct Case {
    EstablishOutcome outcome;
    // Makes the query after a successful dial fail, which is the one path in FinishEstablish that
    // gives CRVN_RAS_STATUS_UNREADABLE.
    bool failStatusQuery;
    long result;
  } cases[] = {
      {{false, plat::CONNMGR_STATUS_UNKNOWN}, false, CRVN_RAS_STATUS_UNKNOWN},
      {{false, plat::CONNMGR_STATUS_CONNECTIONFAILED}, false, CRVN_RAS_CONNECTION_FAILED},
      {{false, plat::CONNMGR_STATUS_CONNECTIONDISABLED}, false, CRVN_RAS_CONNECTION_DISABLED},
      {{false, plat::CONNMGR_STATUS_NOPATHTODESTINATION}, false, CRVN_RAS_NO_PATH},
      {{false, plat::CONNMGR_STATUS_WAITINGCONNECTION}, false, CRVN_RAS_OTHER_STATUS},
      // Established, but not in the connected state: released at once.
      {{true, plat::CONNMGR_STATUS_DISCONNECTED}, false, CRVN_RAS_OTHER_STATUS},
      {{true, plat::CONNMGR_STATUS_CONNECTIONDISABLED}, false, CRVN_RAS_CONNECTION_DISABLED},
      {{true, plat::CONNMGR_STATUS_CONNECTED}, true, CRVN_RAS_STATUS_UNREADABLE},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.result);
    plat::test::ResetConnMgr();
    plat::test::SetEstablishOutcomes({k.outcome});
    plat::test::FailStatusQueries(k.failStatusQuery);
    // The fixture holds the library across all rows, so the record would otherwise carry over from
    // one row to the next.
    const_cast<std::vector<int>*>(ring_)->clear();
    NXRASController c;
    long result = 0;
    EXPECT_EQ(nullptr, Establish(c, &result, 1));
    EXPECT_EQ(k.result, result);
    // Matters for the rows whose dial succeeded: FinishEstablish must have released that handle.
    EXPECT_EQ(0, plat::test::OpenConnectionCount());
    EXPECT_EQ((std::vector<int>{0, 1}), *ring_) << "the second ring is restored";
  }
}

// Passes through a successful dial, a release and a failed dial, the places where another sender
// would cause a second-ring call.
TEST_F(ControllerTest, FeedAccountNeverTouchesTheSecondRing) {
  NXRASController c;
  long result = 0;
  ASSERT_NE(nullptr, Establish(c, &result, 1, kNXFeedAccountAddress));
  EXPECT_TRUE(c.ReleaseConnection(&result));
  plat::test::SetEstablishOutcomes({{false, plat::CONNMGR_STATUS_CONNECTIONFAILED}});
  EXPECT_EQ(nullptr, Establish(c, &result, 1, kNXFeedAccountAddress));
  EXPECT_TRUE(ring_->empty());
}

TEST_F(ControllerTest, WifiStateFromTheRegistryWord) {
  // Has to run before the key is created, since a missing key and a missing value give different
  // states.
  EXPECT_EQ(1, transfer::ReadWifiState()) << "no key";
  ASSERT_EQ(0u, plat::RegCreateKey(plat::HKEY_LOCAL_MACHINE, kHardware));
  EXPECT_EQ(0, transfer::ReadWifiState()) << "no value";
  // The rows pin the precedence of the bits: 0x2 gives 1 because bit 0 is clear, although bit 1 is
  // set, and 0x1B has both 0x8 and 0x10 and gives 3, the state of 0x8.
  struct Case {
    uint32_t word;
    int state;
  } cases[] = {{0x0, 1}, {0x2, 1}, {0x1, 2}, {0x3, 5}, {0xB, 3}, {0x13, 4}, {0x1B, 3}};
  for (const Case& k : cases) {
    SetWifi(k.word);
    EXPECT_EQ(k.state, transfer::ReadWifiState()) << k.word;
  }
}

// Three runs through the wait in Connect, each leaving it in a different way: ready, off, and out
// of polls.
TEST_F(ControllerTest, WifiChangingStateIsWaitedForThenOneMoreAttempt) {
  const EstablishOutcome failed{false, plat::CONNMGR_STATUS_CONNECTIONFAILED};
  // Ready after a while: exactly one more attempt, which succeeds. The clock
  // moves only by the flip's steps, so however late a busy host runs the
  // flip, the polls cannot run out before it.
  {
    plat::test::SetClockSpeed(0);
    // 0xB reads as state 3, so the failed first dial enters the wait instead of being reported at
    // once.
    SetWifi(0xB);
    plat::test::SetEstablishOutcomes({failed});
    uint32_t start = plat::GetTickCount();
    std::atomic<bool> returned{false};
    int attemptsBeforeReady = 0;
    // Waits for the first dial before moving the clock, so the hand-over cannot end before the
    // controller has tried. The returned flag ends the loop if the controller comes back without
    // dialling at all.
    std::thread flip([&] {
      while (plat::test::EstablishCount() < 1 && !returned) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      for (int second = 0; second < 20; ++second) {
        plat::test::AdvanceClock(1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      // Taken after 20 simulated seconds of changing state and before ready is set, so a count
      // above 1 would mean a premature attempt.
      attemptsBeforeReady = plat::test::EstablishCount();
      SetWifi(0x13);
      // Time has to keep moving here, or the poll in progress would not wake up to read the ready
      // state.
      while (!returned) {
        plat::test::AdvanceClock(1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    NXRASController c;
    long result = 0;
    EXPECT_NE(nullptr, Establish(c, &result, 1));
    // Must come before the join: the other thread loops until it sees this flag.
    returned = true;
    flip.join();
    EXPECT_EQ(1, attemptsBeforeReady) << "no attempt while Wi-Fi was changing";
    EXPECT_EQ(2, plat::test::EstablishCount());
    // The ready state was set only after 20 steps of 1000 ms, so at least 20000 ms must have
    // passed.
    EXPECT_GE(plat::GetTickCount() - start, 20000u);
  }
  // The remaining runs have no thread that steps the clock, so it must run by itself again.
  plat::test::SetClockSpeed(1000);
  // Off instead of ready: polling stops, no new attempt.
  {
    plat::test::ResetConnMgr();
    SetWifi(0xB);
    plat::test::SetEstablishOutcomes({failed}, failed);
    std::thread flip([&] {
      plat::Sleep(3000);
      // 0x0 reads as state 1, neither changing nor ready, so the loop ends and the first attempt's
      // failure is what comes back.
      SetWifi(0x0);
    });
    NXRASController c;
    long result = 0;
    EXPECT_EQ(nullptr, Establish(c, &result, 1));
    flip.join();
    EXPECT_EQ(1, plat::test::EstablishCount());
    EXPECT_EQ(CRVN_RAS_CONNECTION_FAILED, result);
  }
  // Changing for good: 300 polls of one second, then the failure.
  {
    plat::test::ResetConnMgr();
    SetWifi(0xB);
    plat::test::SetEstablishOutcomes({failed}, failed);
    uint32_t start = plat::GetTickCount();
    NXRASController c;
    long result = 0;
    EXPECT_EQ(nullptr, Establish(c, &result, 1));
    EXPECT_EQ(1, plat::test::EstablishCount());
    EXPECT_GE(plat::GetTickCount() - start, 300u * 1000u);
  }
}

// Through real accounts: the destination and sender come from their settings.
class ControllerAccountTest : public account_test::AccountTest {
 protected:
  void SetUp() override {
    account_test::AccountTest::SetUp();
    plat::test::ResetConnMgr();
  }
  // Creates a stored account with its sender and destination saved. The caller owns the result.
  NXAccountInfoInterface* Make(const std::u16string& name, uint32_t guid) {
    NXAccountInfoInterface* a = NXAccountInfoInterface::Create(name, u"");
    EXPECT_NE(nullptr, a);
    if (!a) return nullptr;
    NXAccountInfoInterface::Attributes attr;
    // The same mask that EstablishConnection asks for: sender address and network destination.
    attr.mask0 = 0x20002;
    attr.strSenderAddress = name + u"@example.jp";
    attr.guidNetworkSetting = Guid(guid);
    EXPECT_TRUE(a->SetAccountInfoAttributes(attr));
    return a;
  }
};

// The accounts alpha and beta have different senders but share destination 5, so the second reuses
// the handle; gamma's destination 6 forces the switch.
TEST_F(ControllerAccountTest, AccountsOnOneDestinationShareTheConnection) {
  std::unique_ptr<NXAccountInfoInterface> a(Make(u"alpha", 5)), b(Make(u"beta", 5)), c(Make(u"gamma", 6));
  ASSERT_TRUE(a && b && c);
  NXRASController controller;
  Recorder r;
  controller.RegisterNotifyRas(&r);
  long result = 0;
  void* h = controller.EstablishConnection(&result, a.get());
  ASSERT_NE(nullptr, h);
  EXPECT_EQ(h, controller.EstablishConnection(&result, b.get()));
  EXPECT_TRUE(r.states.empty());
  EXPECT_NE(nullptr, controller.EstablishConnection(&result, c.get()));
  EXPECT_EQ((std::vector<long>{2, 1, 3}), r.states);
  EXPECT_EQ(6u, plat::test::LastRequest().destination.data1);
  // A null account is refused before the open connection is looked at.
  EXPECT_EQ(nullptr, controller.EstablishConnection(&result, nullptr));

  // The one-argument form dials the constructor's account once.
  NXRASController own(a.get());
  EXPECT_TRUE(own.EstablishConnection(&result));
  EXPECT_EQ(5u, plat::test::LastRequest().destination.data1);
  // With the connection open, the second call must return true without raising this count.
  int before = plat::test::EstablishCount();
  EXPECT_TRUE(own.EstablishConnection(&result));
  EXPECT_EQ(before, plat::test::EstablishCount());
  plat::test::ResetConnMgr();
}

}  // namespace
