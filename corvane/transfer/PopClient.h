// The POP3 client: one session per newConnection() against the account's
// server (USER/PASS or APOP, UIDL, STAT or LIST, RETR or TOP, DELE, QUIT),
// deciding which messages are new from the last stored UID and the UID list,
// handing each fetched message to its listener and leaving the updated UID
// list for the caller.
//
// Thread-safety: one thread drives a client (setAccount, newConnection and
// the getters, which the listener may call during its events); cancel() and
// abort() may be called from any other thread.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corvane/store/CorvaneApi.h"

struct MailAccount;

class CORVANE_API PopClient {
 public:
  // Session modes (setPopMode).
  static constexpr int kModeNormal = 0;
  static constexpr int kModePartial = 1;    // first lines only (TOP)
  static constexpr int kModeSelected = 2;   // the messages of the download list
  static constexpr int kModeClear = 4;      // delete the held messages on the server

  // Listener events (code, wParam, lParam).
  static constexpr int kEventMessage = 0;        // a whole message; getMail during the call
  static constexpr int kEventPartial = 1;        // first lines only
  static constexpr int kEventHeaderOnly = 2;     // header of an oversize message
  // (code, 0); the session has ended, except for 0x2002030 (a message too
  // large to take was left on the server) and 0x2002035 (one the server
  // would not give was left there), after which it goes on.
  static constexpr int kEventError = 3;
  static constexpr int kEventEnd = 4;            // (messages handed over, 0)
  static constexpr int kEventStopped = 5;        // the listener said stop (count, 0)
  static constexpr int kEventCancelled = 6;
  static constexpr int kEventMeasured = 7;       // (new count, total bytes); false stops
  static constexpr int kEventProgress = 8;       // (bytes so far, 0)
  static constexpr int kEventNext = 10;          // (1, 0); false stops
  // Before QUIT once a message handed over was deleted, the QUIT after an
  // error included: what was handed over must be durable now; false ends the
  // session without QUIT (every message stays on the server).
  static constexpr int kEventBeforeQuit = 11;
  // The UID listing read: (new messages, 0), before their sizes are asked.
  static constexpr int kEventListed = 12;

  // Registered by the layer above; the client never deletes it.
  class NotifyPop {
   public:
    // The result counts for events 0, 1, 2, 7 and 10: false ends the session.
    virtual bool OnEvent(int code, long wParam, long lParam) = 0;

   protected:
    ~NotifyPop() = default;
  };

  PopClient();
  ~PopClient();
  PopClient(const PopClient&) = delete;
  PopClient& operator=(const PopClient&) = delete;

  // Copies the record (narrowed to code page 932) and keeps the data
  // connection handle, whose status is polled while replies are awaited.
  // Port 995 means TLS from the start; the record's SSL tick asks for STLS
  // on any other port (a server without it ends the session before the
  // login with 0x200200A). The registry value "UseUidlListAlways" = 1 under
  // the program key drops the last UID, so new mail is found by the UID list.
  void setAccount(const MailAccount* account, void* connection);
  // Mode of the next session; a session that ends with QUIT resets it to 0.
  void setPopMode(int mode);
  // UIDs to fetch in the selected mode.
  void setDownloadList(const std::vector<std::string>& uids);
  void setDeleteList(const std::vector<std::string>& uids);
  // One listener at a time: a second one is refused, null clears.
  bool registerNotifyPop(NotifyPop* listener);

  // Runs one session to its end on the calling thread.
  void newConnection();

  // The current message's text (CR LF lines, ending with one CR LF) and UID;
  // meaningful only during events 0, 1 and 2. False outside them.
  bool getMail(std::string* text, std::string* uid) const;
  // The same, moving the text out instead of copying it: the listener that
  // keeps the message takes it once (after that the text is empty). What
  // `text` held before is kept as the buffer the next message is read into,
  // so a spent text passed back saves making and zeroing a new one.
  bool takeMail(std::string* text, std::string* uid);
  // Appends the UIDs the account holds that are still on the server after
  // the session, then those of messages whose body was not taken (too large
  // to take, header only, first lines), each with a tab in front (a unique
  // id never begins with one); setAccount reads such entries back as not to
  // be deleted, nor fetched again unless selected.
  void getUidlList(std::vector<std::u16string>* uids) const;
  static constexpr char kKeptOnServerMark = '\t';
  // True when the last session got as far as classifying the UIDL listing,
  // so that getUidlList reflects the server; false after a session that
  // failed, was cancelled before it, or had no UIDL.
  bool hasUidlList() const;
  // True when the last session ended with QUIT and its end event.
  bool endedNormally() const;
  // The unique id the server gave for the last message fetched.
  std::string getLastRecvUid() const;
  // The server's words on the first message of the last session it would
  // not give (told as 0x2002035), without the status; empty when none.
  std::string serverRefusal() const;

  // Ends the session at once: the connection is shut down and closed
  // without QUIT (so nothing is deleted on the server), and a message being
  // read is dropped. A cancel made while no session runs cancels the next
  // one.
  void cancel();
  // Ends the session at once: the socket is shut down.
  void abort();
  // Quits the running session normally.
  void quit();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
