// Receives the feed service's items into the feed account's mail store: opens
// the data connection through the caller's controller, runs the embedded
// feed client, files each item through the classifier (or replaces a stored
// one in a selected retrieval), keeps the last item id, drives the phone's
// mail indicator and reports to its listener. The counterpart of the POP3
// retriever for feed accounts.
//
// Everything runs on the caller's thread; events reach the listener during
// the call. CancelRetrieveMessages may come from another thread: it only sets
// flags. A cancelled retriever stays cancelled: every later run ends at once
// with event 2 carrying 0x2002310.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corvane/store/CorvaneApi.h"

class NXAccountInfoInterface;
class NXRASController;

class CORVANE_API NXRssRetriever {
 public:
  // Events: 0 an item was stored (or a stored one replaced); 1 an item
  // without its picture or contents was stored (also after a failed store,
  // following 2); 2 an error (wParam: the code); 6 the data connection
  // (wParam 1 connecting, 2 connected, 3 about to disconnect). lParam is 0.
  class Notify {
   public:
    virtual bool OnEvent(unsigned event, long wParam, long lParam) = 0;
    // Asked only in periodic mode: writes whether the main program is in
    // the foreground.
    virtual bool QueryActive(bool* active) = 0;

   protected:
    ~Notify() = default;
  };

  // A selected item: its stored message id.
  struct stMsgID_Partial {
    uint32_t messageId = 0;
    bool partial = false;
  };

  NXRssRetriever();
  ~NXRssRetriever();
  NXRssRetriever(const NXRssRetriever&) = delete;
  NXRssRetriever& operator=(const NXRssRetriever&) = delete;

  // One listener: a second is refused (false, 0x20000D8); null clears it.
  bool registerNotify(Notify* listener);

  // One feed run; mode 0 is a push fetch, any other a manual one. False when
  // the run failed; the listener heard why.
  bool RetrieveMessages(NXAccountInfoInterface* account, NXRASController* controller, int mode);
  // Fetches the pictures and contents of the listed stored items again and
  // replaces the items. The last item id does not change.
  bool RetrieveSelectedMessages(const std::vector<uint32_t>& messageIds, NXAccountInfoInterface* account,
                                NXRASController* controller, std::string password);
  // A manual feed run that stores the items, then an empty id list is saved.
  bool ClearMessagesOnPopServer(NXAccountInfoInterface* account, NXRASController* controller,
                                std::string password);
  void CancelRetrieveMessages();

  // Background modes: the phone's mail indicator is changed only in them.
  void SetKAccountMode();
  void CancelKAccountMode();
  void StartPeriodicRetr();
  void FinishPeriodicRetr();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
