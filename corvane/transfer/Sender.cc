// The outbox run of Sender: settings, room checks, the connection, one SMTP
// session for every mail, filing each accepted mail. See Sender.h.
#include "corvane/transfer/Sender.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "corvane/mime/Email.h"
#include "corvane/mime/EmlCompose.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXClassifier.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/NXOldMailTrimmer.h"
#include "corvane/store/NXStorageInterface.h"
#include "corvane/transfer/NXRASController.h"
#include "corvane/transfer/TransferErrorCodes.h"
#include "platform/debug/DebugOutput.h"
#include "platform/memory/MemoryStatus.h"

namespace {

// Settings the sender reads: sender address, POP server, port, user and
// password, APOP, SMTP server and port, same user flag, SMTP user and
// password, POP-before-SMTP and its wait, SMTP AUTH, old-mail removal, the
// outbox and sent tray ids; in the second word the server-login switch.
constexpr uint32_t kSettingsMask0 = 0x60B8F87E;
constexpr uint32_t kSettingsMask1 = 0x220;  // SMTP server authentication, SSL

// Events to the main program.
enum Kind : int { kSmtpError = 0, kSent = 1, kSenderError = 2, kClosing = 3, kConnection = 4 };

// Only the first recipient goes into the attributes. ParseAddress splits it into address and
// display name, and the name is dropped here. With no recipient the field keeps its default.
NXMessageInterface::Attributes SentAttributes(const Email& email) {
  NXMessageInterface::Attributes a;
  a.mask = NXMessageInterface::kAllFields;
  a.attachment = email.attachments.empty() ? 0 : 1;
  a.originKind = NXMessageInterface::kOriginOutgoing;
  if (!email.to.empty()) {
    std::u16string first = email.to.front(), name;
    EmlCompose().ParseAddress(first, &a.recipient, &name);
  }
  a.sender = email.from;
  a.shortSender = email.fromName;
  a.shortSubject = email.subject;
  a.date = NXMessageInterface::LocalTimeToSystemTime(email.date);
  // Both date fields get the same converted value, so the list date of a sent mail is the date in
  // its own header, not the time it was filed.
  a.listDate = a.date;
  return a;
}

void LogMemory() {
  plat::MemoryStatus status{};
  plat::GlobalMemoryStatus(&status);
  // The fixed text takes 39 characters, a 64-bit number at most 20, the line end 2 and the
  // terminator 1: 62 in all, so 96 leaves room.
  char line[96];
  std::snprintf(line, sizeof line, "----Sender:: available physical memory %llu\r\n",
                static_cast<unsigned long long>(status.availPhys));
  plat::OutputDebugStringA(line);
}

}  // namespace

// The client's events come in here and go to OnReceiveMessage, which files or notes the current
// mail and sets the flags that SendMultiMail's loop reads. The third argument is not passed on.
void Sender::SmtpAdaptor::OnEvent(int kind, long code, long) { sender_->OnReceiveMessage(kind, code); }

Sender::Sender() : smtp_(std::make_unique<SmtpClient>()) {
  // The client gets its raw text through this pointer, and the filing code reads text_ directly,
  // so both see the same bytes. FreeMail empties the string but leaves the pointer, which
  // therefore stays valid for the life of the object.
  mail_.text = &text_;
  smtp_->registerNotifySmtp(&adaptor_);
}

// Defined here because the header only forward-declares NXClassifier, and unique_ptr needs the
// complete type to delete it.
Sender::~Sender() = default;

bool Sender::RegisterNotify(Notify* listener) { return listener_.Register(listener); }

void Sender::Report(int kind, long code, long extra) {
  if (listener_) listener_.get()->OnEvent(kind, code, extra);
}

// Fills record_ for the SMTP client, the tray ids and the mail count. It must succeed before
// anything else in a run, since the later steps open the trays by these ids. Any setting read
// below has to be covered by the two masks.
bool Sender::SetMailAccountinfo(const std::u16string& password) {
  NXAccountInfoInterface::Attributes s;
  s.mask0 = kSettingsMask0;
  s.mask1 = kSettingsMask1;
  if (!account_ || !account_->GetAccountInfoAttributes(&s)) return false;
  // Starts from defaults, so user names, passwords and the authentication mode of an earlier run
  // do not survive when neither branch below applies.
  record_ = MailAccount{};
  record_.senderAddress = s.strSenderAddress;
  record_.popServerName = s.strPopServerName;
  record_.smtpServerName = s.strSmtpServerName;
  record_.popUserName = s.strPopUserName;
  record_.popServerPort = s.uiPopServerPort;
  record_.smtpServerPort = s.uiSmtpServerPort;
  record_.apopEnabled = s.bAPOPEnabled;
  record_.popBeforeSmtpWaitSec = s.ulPopBeforeSmtpLatencySec;
  record_.sslEnabled = s.bSSLEnabled;
  // bSmtpSvrAuthEnabled is the main switch: without it neither method is used, whatever the other
  // two flags say. When both methods are on, SMTP AUTH wins and POP-before-SMTP stays off.
  if (s.bSmtpSvrAuthEnabled && s.bSmtpAuthEnabled) {
    record_.smtpAuthMode = 2;
    record_.smtpUserName = s.bUseSameUserPass ? s.strPopUserName : s.strSmtpUserName;
    // A password given by the caller comes first, then the POP password if the account shares its
    // login, then the separate SMTP password.
    record_.smtpPassword = !password.empty()     ? password
                           : s.bUseSameUserPass ? s.strPopPasswd
                                                : s.strSmtpPasswd;
  } else if (s.bSmtpSvrAuthEnabled && s.bPopBeforeSmtpEnabled) {
    record_.smtpAuthMode = 1;
    record_.popBeforeSmtp = true;
    record_.popPassword = !password.empty() ? password : s.strPopPasswd;
  }
  outboxId_ = s.ulSousinTrayID;
  sentTrayId_ = s.ulSousinZumiTrayID;
  removeOld_ = s.bRemoveOldMessageEnabled;

  std::unique_ptr<NXStorageInterface> storage(account_->OpenStorage());
  if (!storage) return false;
  std::unique_ptr<NXFolderInterface> root(storage->OpenRootFolder());
  std::unique_ptr<NXFolderInterface> outbox(root ? root->OpenFolder(outboxId_) : nullptr);
  std::vector<uint32_t> ids;
  if (!outbox || !outbox->GetMessageIds(&ids)) return false;
  // One more than the number of mails. OnReceiveMessage takes one off per finished mail and the
  // loop ends at 1: three mails start at 4 and go 3, 2, 1. Code that needs the real count
  // subtracts 1.
  remaining_ = static_cast<uint32_t>(ids.size()) + 1;
  return true;
}

// Opens the store and lists the outbox anew for each mail. A sent mail has been removed by then,
// so the first entry not in heldIds_ is the next to send. CheckMakemaildata turns the returned
// code into a report.
uint32_t Sender::Makemaildata() {
  plat::OutputDebugStringA("----Sender::Makemaildata() TOP \r\n");
  FreeMail();
  std::unique_ptr<NXStorageInterface> storage(account_->OpenStorage());
  std::unique_ptr<NXFolderInterface> root(storage ? storage->OpenRootFolder() : nullptr);
  if (!root) {
    plat::OutputDebugStringA("----Sender::Makemaildata() Error OpenRootfolder()\r\n");
    return CRVN_ERR_SEND_STORE_OPEN;
  }
  std::unique_ptr<NXFolderInterface> outbox(root->OpenFolder(outboxId_));
  if (!outbox) {
    plat::OutputDebugStringA("----Sender::Makemaildata() Error OpenWaitfolder()\r\n");
    return CRVN_ERR_SEND_STORE_OPEN;
  }
  messageIds_.clear();
  currentId_ = 0;
  std::unique_ptr<NXMessageInterface> message;
  // The first mail not kept back in this run.
  if (outbox->GetMessageIds(&messageIds_))
    for (uint32_t id : messageIds_)
      if (std::find(heldIds_.begin(), heldIds_.end(), id) == heldIds_.end()) {
        // Set before the message is opened, because the refusal note, the held list and the
        // removal after sending all find the outbox entry by this id.
        currentId_ = id;
        message.reset(outbox->OpenMessage(id));
        break;
      }
  // Also reached when the list could not be read, when the outbox is empty and when every entry in
  // it is held back.
  if (!message) {
    plat::OutputDebugStringA("----Sender::Makemaildata() Error OpenMessage()\r\n");
    return CRVN_ERR_SEND_READ_MAIL;
  }
  std::string stored;
  message->Read(&stored);
  message.reset();
  outbox.reset();
  root.reset();
  if (stored.empty()) {
    plat::OutputDebugStringA("----Sender::Makemaildata() Error waitmaildata_str->empty()\r\n");
    LogMemory();
    return CRVN_ERR_SEND_READ_MAIL;
  }
  EmlCompose().EmlToRawEmailS(&stored, &mail_);
  if (mail_.recipients.empty()) return CRVN_ERR_SEND_NO_RECIPIENT;
  return 0;
}

// Returns true only for a mail that is ready to send; on false both callers end the run. The
// listener gets the missing recipient under its own code, while the open and read failures are
// both reported as CRVN_ERR_SEND_STORAGE and differ only in the debug output.
bool Sender::CheckMakemaildata(uint32_t code) {
  switch (code) {
    case 0:
      skip_ = false;
      return true;
    case CRVN_ERR_SEND_NO_RECIPIENT:
      Report(kSenderError, CRVN_ERR_SEND_NO_RECIPIENT);
      skip_ = true;
      return false;
    case CRVN_ERR_SEND_READ_MAIL:
      plat::OutputDebugStringA("----Sender::CheckMakemaildata() ERROR::SENDER_STRAGEGETDATA_ERROR\r\n");
      break;
    default:
      plat::OutputDebugStringA("----Sender::CheckMakemaildata() ERROR::SENDER_STORAGEOPEN_ERROR\r\n");
      break;
  }
  Report(kSenderError, CRVN_ERR_SEND_STORAGE);
  return false;
}

void Sender::SendMail() {
  if (!connected_) return;
  // Started for every mail, so that a cancel reaches a transfer in progress.
  smtpStarted_ = true;
  // The first mail opens the session with the account and connection. While the client stands
  // between two mails, later ones only replace the mail and reuse the session. The result comes
  // through OnReceiveMessage, and the loop reads its flags as soon as this method returns.
  if (!smtp_->betweenMails()) {
    smtp_->setAccount(&record_, connection_);
    smtp_->setMail(&mail_);
    smtp_->newConnection();
  } else {
    smtp_->setMail(&mail_);
    smtp_->sendEmail();
  }
}

bool Sender::Savesentmaildata() {
  std::unique_ptr<NXStorageInterface> storage(account_->OpenStorage());
  std::unique_ptr<NXFolderInterface> sent(storage ? storage->OpenFolder(sentTrayId_) : nullptr);
  if (!sent) return false;
  // Decoded first, then written once, header and text together: a failure
  // leaves no copy behind.
  Email email;
  uint32_t id = 0;
  if (!EmlCompose().Decode(&email, &text_) || !sent->StoreMessage(SentAttributes(email), text_, &id)) return false;
  // The text is released only now that the store has it; the decoding and storing above both read
  // text_.
  FreeMail();
  // The rules are applied after the mail is stored, because they work on its new id. In
  // SendOneMail there is no classifier, as SendMultiMail drops it at its end, so the mail stays in
  // the sent tray.
  if (classifier_) classifier_->MoveToFolder(id, account_);
  return true;
}

// Files the accepted mail and, in outbox mode, removes its outbox entry.
bool Sender::FileSentMail() {
  const uint32_t outboxEntry = currentId_;
  // The sent copy is written before the outbox entry is removed, so a mail that could not be filed
  // is still in the outbox.
  if (!Savesentmaildata()) return false;
  if (!outboxMode_) return true;
  std::unique_ptr<NXStorageInterface> storage(account_->OpenStorage());
  std::unique_ptr<NXFolderInterface> root(storage ? storage->OpenRootFolder() : nullptr);
  std::unique_ptr<NXFolderInterface> outbox(root ? root->OpenFolder(outboxId_) : nullptr);
  if (!outbox || !outbox->RemoveMessage(outboxEntry)) return false;
  outbox->FlushMessageHeader();
  return true;
}

void Sender::OnReceiveMessage(int kind, long code) {
  if (kind == 0) {
    smtpStarted_ = false;
    if (FileSentMail()) {
      oneSent_ = true;
      Report(kSent, 0);
    } else {
      // The server took the mail but it could not be filed. The run stops, and since the session
      // is still open, quitNeeded_ makes SendNG close it.
      error_ = CRVN_ERR_SEND_STORAGE;
      stop_ = true;
      quitNeeded_ = true;
      Report(kSenderError, CRVN_ERR_SEND_STORAGE);
    }
  } else if (kind == 1) {
    // After a cancel, whatever error the client gives is reported as the cancel, except
    // CRVN_ERR_SMTP_UNCONFIRMED, which keeps its own code.
    if (cancelled_ && code != static_cast<long>(CRVN_ERR_SMTP_UNCONFIRMED)) code = CRVN_ERR_SEND_CANCELLED;
    // Taken before Report, so the listener can already read ServerText(), and before NoteRefusal,
    // which copies it into the refusal.
    serverText_ = smtp_->serverReply();
    Report(kSmtpError, code);
    if (!NoteRefusal(static_cast<uint32_t>(code))) stop_ = true;
    if (code == static_cast<long>(CRVN_ERR_SMTP_REFUSED) || code == static_cast<long>(CRVN_ERR_SMTP_POLICY) ||
        code == static_cast<long>(CRVN_ERR_SMTP_MAILBOX_FULL))
      skip_ = true;
  } else {
    return;
  }
  // Sent and failed mails both count as done; other event kinds returned above. Without this step
  // the loop would not reach its end.
  if (remaining_ > 0) --remaining_;
}

bool Sender::NoteRefusal(uint32_t code) {
  const bool permanent = code == CRVN_ERR_SMTP_REFUSED || code == CRVN_ERR_SMTP_TOO_BIG ||
                         code == CRVN_ERR_SMTP_MAIL_REFUSED || code == CRVN_ERR_SMTP_POLICY ||
                         code == CRVN_ERR_SMTP_MAILBOX_FULL;
  // A temporary recipient refusal is recorded like a permanent one but still ends the run further
  // down. Other codes leave no record.
  if (!permanent && code != CRVN_ERR_SMTP_RCPT_TEMPORARY) return false;
  Refusal r;
  r.code = code;
  r.recipient = smtp_->refusedRecipient();
  r.sizeLimit = smtp_->sizeLimit();
  r.serverText = serverText_;
  Email email;
  // Needs text_ as it was sent, so FreeMail must not run earlier. If decoding fails, the refusal
  // is kept without a subject.
  if (EmlCompose().Decode(&email, &text_)) r.subject = email.subject;
  if (outboxMode_) KeepRefusalWithMail(r);
  refusals_.push_back(std::move(r));
  // Going on takes both a permanent refusal and a session that can accept another mail. If the
  // session ended with the refusal, the run stops here too.
  if (!permanent || !smtp_->betweenMails()) return false;
  // The refused mail stays in the outbox, so without this entry Makemaildata would pick it again.
  // With entries 7, 8 and 9 and 7 held, the next one is 8.
  heldIds_.push_back(currentId_);
  return true;
}

// The person sees why when opening the mail; a note that cannot be written
// costs only that.
void Sender::KeepRefusalWithMail(const Refusal& refusal) {
  std::unique_ptr<NXStorageInterface> storage(account_->OpenStorage());
  std::unique_ptr<NXFolderInterface> root(storage ? storage->OpenRootFolder() : nullptr);
  std::unique_ptr<NXFolderInterface> outbox(root ? root->OpenFolder(outboxId_) : nullptr);
  std::unique_ptr<NXMessageInterface> message(outbox ? outbox->OpenMessage(currentId_) : nullptr);
  if (!message) return;
  NXMessageInterface::Attributes a;
  // The mask names the note alone, as the other attributes in this object are only defaults.
  a.mask = NXMessageInterface::kSendNote;
  a.sendNote = RefusalNote(refusal);
  message->SetAttributes(a);
}

// "code<TAB>size limit<TAB>recipient<TAB>server's words", cut to the note's
// room; a recipient that would not fit whole is left out.
std::string Sender::RefusalNote(const Refusal& r) {
  constexpr size_t kRoom = 112;
  char head[40];
  // At most 8 hex digits, 20 decimal digits, two tabs and the terminator: 31 of the 40 bytes.
  std::snprintf(head, sizeof head, "%X\t%llu\t", r.code, static_cast<unsigned long long>(r.sizeLimit));
  std::string note = head;
  // The 1 is for the tab that follows. Code 200211C with limit 10485760 makes a head of 17
  // characters, which leaves 94 for the recipient. A tab inside the recipient would shift the
  // fields for ReadRefusalNote.
  if (note.size() + r.recipient.size() + 1 <= kRoom && r.recipient.find('\t') == std::string::npos)
    note += r.recipient;
  note += '\t';
  note += r.serverText;
  // The third tab lies within the room by now, so the cut can only shorten the server's words. The
  // minimum is needed because erase throws for a position beyond the end.
  note.erase(std::min(note.size(), kRoom));
  note.erase(std::remove(note.begin(), note.end(), '\0'), note.end());
  return note;
}

bool Sender::ReadRefusalNote(const std::string& note, Refusal* r) {
  // A search that fails passes npos on, so one test of the third tab covers all three. "200211C",
  // tab, "10485760", tab, tab, words gives 7, 16 and 17: an empty recipient, with the words
  // starting at 18.
  const size_t a = note.find('\t');
  const size_t b = a == std::string::npos ? a : note.find('\t', a + 1);
  const size_t c = b == std::string::npos ? b : note.find('\t', b + 1);
  if (c == std::string::npos) return false;
  char* end = nullptr;
  const unsigned long code = std::strtoul(note.c_str(), &end, 16);
  // The hex number must fill the whole first field and not be zero. `*r` is untouched on each
  // false return.
  if (end != note.c_str() + a || code == 0) return false;
  *r = Refusal{};
  r->code = static_cast<uint32_t>(code);
  r->sizeLimit = std::strtoull(note.c_str() + a + 1, nullptr, 10);
  r->recipient = note.substr(b + 1, c - b - 1);
  // Only the first three tabs separate fields; later ones belong to the server's words.
  r->serverText = note.substr(c + 1);
  return true;
}

void Sender::FreeMail() {
  text_.clear();
  // clear() alone keeps the buffer, which can be as large as the biggest mail so far.
  text_.shrink_to_fit();
  mail_.envelopeSender.clear();
  mail_.recipients.clear();
}

void Sender::SendNG() {
  if (quitNeeded_) smtp_->quit();
  FreeMail();
  classifier_.reset();
}

// The end of a run that was stopped.
int Sender::Finish() {
  SendNG();
  // A stopped run still counts as a success when it ended on a refusal that set skip_ and an
  // earlier mail had gone out. After other errors it is 0, even if mails were sent.
  return skip_ && oneSent_ ? 1 : 0;
}

int Sender::SendMultiMail(NXAccountInfoInterface* account, NXRASController* controller, std::u16string password) {
  outboxMode_ = true;
  account_ = account;
  controller_ = controller;
  connected_ = oneSent_ = stop_ = skip_ = sentTrayShort_ = quitNeeded_ = false;
  smtpStarted_ = false;
  heldIds_.clear();
  refusals_.clear();
  serverText_.clear();
  error_ = 0;
  if (!SetMailAccountinfo(password)) {
    error_ = CRVN_ERR_SEND_SETTINGS;
    Report(kSenderError, CRVN_ERR_SEND_SETTINGS);
    return 0;
  }

  std::unique_ptr<NXStorageInterface> storage(account_->OpenStorage());
  if (removeOld_) {
    if (!storage) {
      Report(kSenderError, CRVN_ERR_SEND_STORAGE);
      return 0;
    }
    uint32_t shortfall = 0;
    // Room is asked for the real number of mails, without the extra one in remaining_. What is
    // lacking goes to the listener as the detail word.
    if (!NXOldMailTrimmer(storage.get(), account_).MakeRoom(remaining_ - 1, &shortfall)) {
      Report(kSenderError, CRVN_ERR_SEND_NO_ROOM, static_cast<long>(shortfall));
      return 0;
    }
  }
  {
    std::unique_ptr<NXFolderInterface> sent(storage ? storage->OpenFolder(sentTrayId_) : nullptr);
    if (!sent) {
      Report(kSenderError, CRVN_ERR_SEND_STORAGE);
      return 0;
    }
    const uint32_t places = sent->GetRemainMessageCount();
    if (places == 0) {
      Report(kSenderError, CRVN_ERR_SEND_SENT_TRAY_FULL);
      return 0;
    }
    // With 5 mails and 3 places, remaining_ drops from 6 to 4, so the loop ends after three mails.
    // The flag makes the run report the full tray and return 0 once the session is closed.
    if (places < remaining_ - 1) {
      remaining_ = places + 1;
      sentTrayShort_ = true;
    }
  }
  storage.reset();

  Report(kConnection, 1);
  long result = 0;
  connection_ = controller_ ? controller_->EstablishConnection(&result, account_) : nullptr;
  if (!connection_) {
    Report(kSenderError, CRVN_ERR_SEND_NO_CONNECTION);
    return 0;
  }
  connected_ = true;
  Report(kConnection, 2);

  classifier_ = std::make_unique<NXClassifier>();
  if (!CheckMakemaildata(Makemaildata())) {
    SendNG();
    return 0;
  }
  // A cancel that came while connecting or reading the first mail ends the run before any SMTP
  // session is opened.
  if (cancelled_) {
    Report(kSenderError, CRVN_ERR_SEND_CANCELLED);
    SendNG();
    return 0;
  }
  for (;;) {
    if (!skip_) SendMail();
    // Tested before stop_, so a failure on the last mail leaves the loop here and is caught by the
    // same test after it.
    if (remaining_ <= 1) break;
    if (stop_) return Finish();
    if (!CheckMakemaildata(Makemaildata())) {
      // A mail has gone out, so the session may still be waiting for the next one and has to be
      // closed.
      if (oneSent_) quitNeeded_ = true;
      SendNG();
      return oneSent_ ? 1 : 0;
    }
    if (cancelled_) {
      if (oneSent_) quitNeeded_ = true;
      Report(kSenderError, CRVN_ERR_SEND_CANCELLED);
      SendNG();
      return 0;
    }
  }
  if (stop_) return Finish();
  // Set before quit() so that Cancel, coming from another thread, can reach the wait for the
  // server's reply.
  closing_ = true;
  Report(kClosing, 0);
  smtp_->quit();
  closing_ = false;
  classifier_.reset();
  if (sentTrayShort_) {
    Report(kSenderError, CRVN_ERR_SEND_SENT_TRAY_FULL);
    return 0;
  }
  // Refusals make the run fail only if no mail went out. With some sent and some refused it
  // returns 1, and the caller finds the rest in Refusals().
  if (!oneSent_ && (skip_ || !heldIds_.empty())) {
    FreeMail();
    return 0;
  }
  return 1;
}

int Sender::Cancel() {
  // Set before the client is cancelled, so the error event that follows already finds the flag and
  // is reported as a cancel.
  cancelled_ = true;
  // Also once the session is closing: the wait for the reply to QUIT ends
  // (the mail counts as sent all the same).
  if (smtpStarted_ || closing_) smtp_->cancel();
  return 1;
}

int Sender::Quit() {
  smtp_->quit();
  stop_ = true;
  return 1;
}

int Sender::SendOneMail(Email*) {
  Report(kSenderError, CRVN_ERR_SEND_NO_ROOM);
  return 0;
}

int Sender::SendOneMail(RawEmail_S* mail) {
  // connected_ is set only by SendMultiMail, which also leaves the controller and account used
  // here.
  if (!mail || !connected_ || !controller_ || !account_) return 0;
  outboxMode_ = false;
  long result = 0;
  connection_ = controller_->EstablishConnection(&result, account_);
  if (!connection_) {
    Report(kSenderError, CRVN_ERR_SEND_NO_CONNECTION);
    return 0;
  }
  // Copied because mail_ points at text_, and filing the sent mail reads it from there. The
  // caller's mail is not changed.
  text_ = mail->text ? *mail->text : std::string();
  mail_.envelopeSender = mail->envelopeSender;
  mail_.recipients = mail->recipients;
  // A session of its own: a client whose session has ended cannot start another.
  smtp_ = std::make_unique<SmtpClient>();
  smtp_->registerNotifySmtp(&adaptor_);
  oneSent_ = stop_ = false;
  // One mail plus the extra one, counted as in an outbox run.
  remaining_ = 2;
  SendMail();
  // True only if the mail was also filed in the sent tray, not merely accepted by the server.
  const bool sent = oneSent_;
  smtp_->quit();
  FreeMail();
  if (!controller_->ReleaseConnection(&result)) {
    Report(kSenderError, CRVN_ERR_SEND_RELEASE);
    return 0;
  }
  // The connection is given back, so another single mail needs a new SendMultiMail first.
  connected_ = false;
  return sent ? 1 : 0;
}

std::string Sender::dummyencode() {
  return "From: sample@example.jp\r\n"
         "To: sample@example.jp\r\n"
         "Subject: sample\r\n"
         "Mime-Version: 1.0\r\n"
         "Content-Type: text/plain; charset=\"iso-2022-jp\"\r\n"
         "Content-Transfer-Encoding: 7bit\r\n"
         "\r\n"
         "This is a sample message.\r\n";
}
