// The retriever: receives an account's new mail over the caller's data
// connection (NXRASController), runs the embedded POP3 client, files every
// message through the classifier (or replaces a partially received one),
// keeps the account's last UID and UID list, keeps the account within its
// message limit through the old-mail trimmer, drives the phone's mail
// indicator and reports to the main program's listener.
//
// Thread-safety: every operation runs synchronously on the calling thread,
// which also hears every event; meanwhile a storing thread of the run files
// the new messages and commits them (RetrievalStorer.h).
// CancelRetrieveMessages may be called from another thread.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corvane/store/CorvaneApi.h"

class NXAccountInfoInterface;
class NXRASController;

class CORVANE_API NXRetriever {
 public:
  // Listener events (event, wParam, lParam).
  // Events 0-2 come when a message is handed to the storing thread; a store
  // that fails later is reported as an error and ends the run.
  static constexpr unsigned kEventMessage = 0;     // a whole message was received
  static constexpr unsigned kEventPartial = 1;     // a partial one
  static constexpr unsigned kEventHeaderOnly = 2;  // the header of an oversize one
  static constexpr unsigned kEventError = 3;       // (code, detail)
  static constexpr unsigned kEventEnd = 4;         // (messages received, 0)
  static constexpr unsigned kEventMeasured = 7;    // (new messages, total bytes)
  static constexpr unsigned kEventProgress = 8;    // (bytes so far, 0)
  static constexpr unsigned kEventNext = 10;       // (1, 0)
  static constexpr unsigned kEventConnection = 11; // (1 connecting, 2 connected, 3 disconnecting)
  static constexpr unsigned kEventListed = 12;     // (new messages, 0) once listed, before kEventMeasured

  // Implemented by the main program; the retriever never deletes it.
  class Notify {
   public:
    virtual bool OnEvent(unsigned event, long wParam, long lParam) = 0;
    // Asked during periodic retrieval only: writes whether the main program
    // is in the foreground.
    virtual bool QueryActive(bool* active) = 0;

   protected:
    ~Notify() = default;
  };

  struct stMsgID_Partial {
    uint32_t id = 0;
    bool partial = false;
  };

  NXRetriever();
  ~NXRetriever();
  NXRetriever(const NXRetriever&) = delete;
  NXRetriever& operator=(const NXRetriever&) = delete;

  // One listener at a time: a second one is refused (0x20000D8), null clears.
  bool registerNotify(Notify* listener);

  // New mail, whole or first lines as the account says. An empty password
  // (code page 932) means the stored one.
  bool RetrieveMessages(NXAccountInfoInterface* account, NXRASController* ras, std::string password);
  // Fetches the listed stored (partially received) messages whole and
  // replaces them.
  bool RetrieveSelectedMessages(const std::vector<uint32_t>& messageIds, NXAccountInfoInterface* account,
                                NXRASController* ras, std::string password);
  // Deletes on the server the messages the account already holds.
  bool ClearMessagesOnPopServer(NXAccountInfoInterface* account, NXRASController* ras, std::string password);
  // Runs the feed client's download over a connection of its own; its
  // result, or 0x2002311.
  int HttpReceive(NXAccountInfoInterface* account, std::u16string* url, std::u16string* file, bool binary);

  // The server's words on a message it would not give in the last
  // retrieval (told as 0x2002035), for the person; empty when none.
  std::string GetServerRefusal() const;

  // Any thread: ends the running retrieval at the next safe point.
  void CancelRetrieveMessages();

  void SetKAccountMode();
  void CancelKAccountMode();
  void StartPeriodicRetr();
  void FinishPeriodicRetr();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
