// Sends mail to an account's SMTP server: plain, over SSL (port 465) or with
// STARTTLS (port 587, or any port but 465 with the account's SSL tick; a
// server that offers none then ends the session with 0x2002114 before
// anything is sent). On any other port a server that offers STARTTLS gets it
// before the login and the mail: nothing but the greeting crosses in the
// clear then. Greets with EHLO (HELO when EHLO is refused) and the address
// literal of its own end, logs in with AUTH CRAM-MD5, AUTH LOGIN or a
// POP-before-SMTP login, and sends each mail with MAIL FROM (with SIZE when
// offered), RCPT TO and DATA. Every reply is read to its last line. After a
// mail the session stays open, so the next mail goes out with sendEmail()
// and quit() ends it.
//
// Results reach the registered listener on the caller's thread: kind 0 with
// code 0 when the server accepted the mail (its 2xx to the end of the data),
// kind 1 with an error code when the mail or the session failed. Where the
// server offers enhanced status codes they name a refusal: x.7.x its policy
// (0x200211F), x.2.2 a full mailbox (0x2002121), x.3.4 the size; a 421 at any
// point is a server busy or closing (0x2002120). A mail refused for good (a
// 5xx, or larger than the server's SIZE: 0x200211C) leaves the session open
// for the next mail (betweenMails()); a cancel after the end of the data,
// before its reply, is 0x200211B: the server may have the mail. Recipients
// beyond the server's limit per transaction (452, x.5.3) get the mail in a
// further transaction of the same session. Every call runs on the caller's thread (socket steps on
// short-lived workers); only cancel() may come from another thread.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "corvane/store/CorvaneApi.h"

struct MailAccount;
struct RawEmail_S;

class CORVANE_API SmtpClient {
 public:
  // The client's listener; owned by whoever registers it.
  class NotifySmtp {
   public:
    virtual void OnEvent(int kind, long code, long extra) = 0;

   protected:
    ~NotifySmtp() = default;
  };

  SmtpClient();
  ~SmtpClient();
  SmtpClient(const SmtpClient&) = delete;
  SmtpClient& operator=(const SmtpClient&) = delete;

  // One listener at a time: another non-null one is refused, null clears.
  bool registerNotifySmtp(NotifySmtp* listener);

  // Copies what the session needs from the record (narrowed), and keeps the
  // data connection whose status is watched while the session waits.
  void setAccount(MailAccount* account, void* connection);
  // Copies the envelope and a dot-stuffed copy of the text; the caller's
  // record and text are left as they are.
  void setMail(RawEmail_S* mail);
  // Opens a session (POP-before-SMTP login, connect, STARTTLS, greeting,
  // login) and sends the mail given to setMail. Nothing when a session is
  // already open.
  void newConnection();
  // Sends the mail given to setMail over the open session.
  void sendEmail();
  // Ends an open session with QUIT after an accepted or failed mail.
  void quit();
  // Any thread: aborts the running session (not between mails).
  void cancel();

  // A session is open and waits for the next mail (after an accepted mail or
  // one refused for good).
  bool betweenMails() const;
  // The recipient the server refused in the last mail, or empty.
  const std::string& refusedRecipient() const;
  // The server's own words in the reply that refused the last mail or ended
  // the session (printable ASCII), or empty.
  std::string serverReply() const;
  // The mail size the server takes (its SIZE), or 0 when it named none.
  uint64_t sizeLimit() const;

 private:
  friend struct SmtpClientTestPeer;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
