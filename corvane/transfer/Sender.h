// Empties an account's outbox: reads its SMTP settings, makes sure the sent
// tray and the account's message limit leave room, obtains the data
// connection from the caller's controller and sends the outbox mails one
// after another in one SMTP session. Each accepted mail is filed in the sent
// tray, handed to the account's classification rules and removed from the
// outbox; a mail that failed stays in the outbox as it was. A mail the server
// refuses for good (a 5xx, or over its SIZE) stays and the next is sent in
// the same session; a temporary refusal or any other failure ends the run.
//
// Progress and errors reach the registered listener on the caller's thread:
// kind 0 with an SMTP error code (0x2002118 when cancelled); kind 1 with 0
// for each mail sent, filed and removed; kind 2 with a sender error code and
// a detail word; kind 3 when the session is being closed; kind 4 with 1
// (connecting) and 2 (connected).
//
// Thread-safety: SendMultiMail runs on one worker thread; Cancel may come
// from another thread at any time.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corvane/mime/RawEmail_S.h"
#include "corvane/store/CorvaneApi.h"
#include "corvane/transfer/ListenerSlot.h"
#include "corvane/transfer/MailAccount.h"
#include "corvane/transfer/SmtpClient.h"

class NXAccountInfoInterface;
class NXClassifier;
class NXRASController;
struct Email;

class CORVANE_API Sender {
 public:
  // The main program's listener; owned by whoever registers it.
  class Notify {
   public:
    virtual void OnEvent(int kind, long code, long extra) = 0;

   protected:
    ~Notify() = default;
  };

  Sender();
  virtual ~Sender();
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;

  // One listener at a time: another non-null one is refused, null clears.
  bool RegisterNotify(Notify* listener);

  // Sends the whole outbox of `account` over a connection from
  // `controller` (kept open for the caller). An empty password means the
  // stored one. 1 on success, 0 on failure.
  int SendMultiMail(NXAccountInfoInterface* account, NXRASController* controller, std::u16string password);
  // Any thread: the run stops at the next step; a transfer in progress is
  // aborted. Returns 1.
  int Cancel();
  // Ends the SMTP session and the run. Returns 1.
  int Quit();

  // Single mails in a session of their own, after a SendMultiMail on this
  // object has obtained a connection (which these release at the end).
  // Composing from a record is not offered: it reports 0x2002111 and fails.
  int SendOneMail(Email* email);
  int SendOneMail(RawEmail_S* mail);

  // A fixed sample message (for trying a server by hand).
  static std::string dummyencode();

  // The mails of the last run the server refused, in order: the SMTP code
  // (0x200210E address refused, 0x200211C over the size, 0x200211D a
  // recipient refused for now, 0x200211E the mail refused, 0x200211F the
  // server's policy, 0x2002121 a full mailbox), the mail's subject, the
  // recipient the server named, the server's size limit and its own words.
  struct Refusal {
    uint32_t code = 0;
    std::u16string subject;
    std::string recipient;
    uint64_t sizeLimit = 0;
    std::string serverText;
  };
  const std::vector<Refusal>& Refusals() const { return refusals_; }
  // The server's words in the reply behind the last SMTP error, or empty.
  const std::string& ServerText() const { return serverText_; }
  // A refusal as it is kept with the mail left in the outbox (the message's
  // send note, without the subject), and read back: false for no note.
  static std::string RefusalNote(const Refusal& refusal);
  static bool ReadRefusalNote(const std::string& note, Refusal* refusal);

 private:
  class SmtpAdaptor final : public SmtpClient::NotifySmtp {
   public:
    explicit SmtpAdaptor(Sender* sender) : sender_(sender) {}
    void OnEvent(int kind, long code, long extra) override;

   private:
    Sender* sender_;
  };

  void OnReceiveMessage(int kind, long code);
  // Notes the refusal of the current mail; true when it stays behind and the
  // run goes on with the next.
  bool NoteRefusal(uint32_t code);
  void Report(int kind, long code, long extra = 0);
  bool SetMailAccountinfo(const std::u16string& password);
  // Reads the first outbox mail into mail_; 0 or the sender code.
  uint32_t Makemaildata();
  bool CheckMakemaildata(uint32_t code);
  void SendMail();
  bool Savesentmaildata();
  bool FileSentMail();
  void KeepRefusalWithMail(const Refusal& refusal);
  void SendNG();
  void FreeMail();
  int Finish();

  std::unique_ptr<SmtpClient> smtp_;
  SmtpAdaptor adaptor_{this};
  std::unique_ptr<NXClassifier> classifier_;
  ListenerSlot<Notify> listener_;
  bool connected_ = false;
  bool oneSent_ = false;
  bool stop_ = false;
  bool removeOld_ = false;
  bool skip_ = false;
  std::atomic<bool> cancelled_{false};
  bool sentTrayShort_ = false;
  std::atomic<bool> smtpStarted_{false};
  std::atomic<bool> closing_{false};  // the session's QUIT is under way
  bool quitNeeded_ = false;
  uint32_t error_ = 0;
  bool outboxMode_ = false;
  MailAccount record_;
  RawEmail_S mail_;
  std::string text_;  // mail_'s raw text
  NXAccountInfoInterface* account_ = nullptr;
  uint32_t remaining_ = 0;
  NXRASController* controller_ = nullptr;
  void* connection_ = nullptr;
  uint32_t outboxId_ = 0;
  uint32_t sentTrayId_ = 0;
  std::vector<uint32_t> messageIds_;
  uint32_t currentId_ = 0;             // the outbox entry being sent
  std::vector<uint32_t> heldIds_;      // outbox entries refused for good in this run
  std::vector<Refusal> refusals_;
  std::string serverText_;
};
