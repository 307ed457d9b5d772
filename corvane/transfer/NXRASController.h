// Opens, keeps, switches and releases the phone's data connection through
// the Connection Manager, for the network destination an account names.
// The caller may keep one controller across several operations (send and
// receive, receive over several accounts): an account on the same destination
// reuses the open connection, one on another destination switches it, and
// the listener hears of a switch. Around dialling the phone's second-ring
// setting is turned off and back on through the maker's phone library,
// except for the feed account.
//
// Not thread-safe: one worker thread uses a controller at a time. The
// Connection Manager calls block (up to 30 s each, plus up to 300 s while
// Wi-Fi is changing state).
#pragma once
#include <string>

#include "corvane/store/CorvaneApi.h"
#include "corvane/store/NXAccountInfoInterface.h"

// The feed account's fixed sender address, by which the controller knows it.
inline constexpr char16_t kNXFeedAccountAddress[] = u"feed-account@corvane.invalid";

class CORVANE_API NXRASController {
 public:
  // Hears of a switch to another destination, always kind 0: state 2 before
  // the open connection is released, 1 after the release, 3 after the new
  // attempt whatever its outcome. Owned by whoever registers it.
  class NotifyRas {
   public:
    virtual void OnEvent(int kind, long state, long extra) = 0;

   protected:
    ~NotifyRas() = default;
  };

  NXRASController();
  // Keeps the account (not owned) for the one-argument EstablishConnection.
  explicit NXRASController(NXAccountInfoInterface* account);
  // Releases the open connection.
  ~NXRASController();
  NXRASController(const NXRASController&) = delete;
  NXRASController& operator=(const NXRASController&) = delete;

  // Always true: null clears, anything else replaces the registered listener.
  bool RegisterNotifyRas(NotifyRas* listener);

  // The connection for the account's destination, opening or switching it;
  // null on failure. *result gets 0 or the failure's code: -1 status unknown,
  // -2 connection failed, -3 connection disabled, -4 no path to the
  // destination, -5 any other status, -7 connected but status unreadable.
  void* EstablishConnection(long* result, NXAccountInfoInterface* account);
  // For the constructor's account: true when connected (at once when a
  // connection is already open).
  bool EstablishConnection(long* result);
  // Releases the open connection (true also when none is open); *result = 0.
  bool ReleaseConnection(long* result);

 private:
  friend struct NXRASControllerTestPeer;

  void* EstablishTo(long* result, const NXGuid& destination, const std::u16string& senderAddress);
  // Dials `destination`; with `waitForWifi` the Wi-Fi hand-over is waited for.
  bool Connect(long* result, const NXGuid& destination, bool waitForWifi);
  void Notify(long state);

  NotifyRas* listener_ = nullptr;
  NXAccountInfoInterface* account_ = nullptr;
  void* connection_ = nullptr;
  NXGuid destination_{};
  bool feedAccount_ = false;
};
