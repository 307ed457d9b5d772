/*
 * Runs each mail transfer to its end on the calling thread. A transfer makes its library object,
 * claims a slot in one shared record through a scope guard, fires it with a progress listener,
 * copies out the listener's error code and detail, and posts change messages for the folders.
 * Cancel functions and the busy state look only at that record, under its lock, so they may be
 * called from other threads. Passwords come from the account's own saved one, a one-entry cache or
 * a prompt answered on the owner window's thread. Where a connection holder is passed in, it must
 * outlive the call, and it is told the outcome after the library object's handle has been
 * withdrawn.
 */
#include "quillo/core/DataLayerTransfers.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <new>

#include "corvane/store/CertificateCheck.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXMessageExporter.h"
#include "corvane/store/NXMessageImporter.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/NXSystemInfoInterface.h"
#include "corvane/store/RecvTimer.h"
#include "corvane/transfer/NXAutoRetriever.h"
#include "corvane/transfer/NXRetriever.h"
#include "corvane/transfer/Sender.h"
#include "corvane/transfer/TransferErrorCodes.h"
#include "platform/framework/WaitCursor.h"
#include "platform/text/CodePage.h"
#include "platform/time/Time.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer_private.h"
#include "quillo/core/NXConnectionHolder.h"
#include "quillo/core/NXPasswordDlg.h"
#include "quillo/core/NXTransferThread.h"
#include "quillo/core/ReceiveThreads.h"
#include "quillo/core/TimedReceiveFailures.h"
#include "quillo/core/TransferAdaptors.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/foundation/ProgramRegistry.h"
#include "quillo/foundation/ResourceText.h"

namespace {

constexpr uint32_t kErrorCreateImporter = 20497;
constexpr uint32_t kErrorCreateExporter = 20498;
constexpr uint32_t kErrorCreateTransfer = 20499;
constexpr uint32_t kErrorCreateClearRetriever = 20501;
constexpr uint32_t kErrorCreateAutoRetriever = 20503;
constexpr uint32_t kErrorPasswordConversion = 20494;
constexpr uint32_t kAskClearServer = 20183;
constexpr uint32_t kNoticeServerCleared = 20130;

// The unsigned 1 keeps the shift defined up to n = 31; n must be 0 to 31. Bit(9) is 512.
constexpr uint32_t Bit(int n) { return uint32_t{1} << n; }

// The library objects of the running transfers. A cancel on the UI thread
// and the worker's deletion meet under one lock, so a cancel never reaches
// a deleted object.
struct Running {
  // Not recursive: nothing called while it is held may come back to IsRunning, GetRunningTransfer
  // or a cancel function on the same thread.
  std::mutex mu;
  NXAutoRetriever* autoRetriever = nullptr;
  NXRetriever* retriever = nullptr;
  Sender* sender = nullptr;
  NXMessageImporter* importer = nullptr;
  NXMessageExporter* exporter = nullptr;
  // Atomic because SendOutbox writes it without the lock, and its address goes to the progress
  // adaptor, while CancelSend reads it from another thread.
  std::atomic<bool> sendFinished{true};
};
Running& R() {
  // Built on first use, which the language makes safe when two threads arrive together.
  static Running r;
  return r;
}

// Publishes an object as running for its scope; declared after the object's
// owner, so the handle is withdrawn before the object goes.
template <class T>
class Published {
 public:
  // The slot is a pointer to member, so this one class serves all five handles. Callers must test
  // ok() before they start the transfer.
  Published(T* Running::*slot, T* object) : slot_(slot) {
    std::lock_guard<std::mutex> lock(R().mu);
    // Test and claim happen under one lock, which makes this the deciding check. A slot already
    // taken stays with its holder, and owned_ stays false so that the destructor does not clear
    // another transfer's handle.
    if (R().*slot_ || !object) return;
    R().*slot_ = object;
    owned_ = true;
  }
  ~Published() {
    if (!owned_) return;
    // Waits here while a cancel is inside the object, so the owner deletes it only after that call
    // has returned.
    std::lock_guard<std::mutex> lock(R().mu);
    R().*slot_ = nullptr;
  }
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;
  bool ok() const { return owned_; }

 private:
  T* Running::*slot_;
  bool owned_ = false;
};

// A snapshot only: another thread may claim the slot right after. Transfers use it to leave early,
// before costly steps or a prompt, and still rely on Published::ok().
template <class T>
bool IsRunning(T* Running::*slot) {
  std::lock_guard<std::mutex> lock(R().mu);
  return R().*slot != nullptr;
}

// Holds one typed POP password and no account name, so a kept one answers whichever account asks
// next, until ResetPasswordCache empties it. With mayKeep false, its starting value, nothing is
// kept.
struct PasswordCache {
  std::mutex mu;
  bool cached = false;
  std::u16string password;
  bool mayKeep = false;
};
PasswordCache& Cache() {
  static PasswordCache c;
  return c;
}

void SetOperation(uint32_t textId) { g_errorOperationTextId = textId; }

void StoreUnreadCount(std::u16string_view account) {
  int unread = GetAccountUnreadCount(account);
  // A negative count means none could be had, and the stored one is left alone. Cast to unsigned,
  // -1 would be stored as 4294967295.
  if (unread >= 0) SetAccountNoRead(account, static_cast<uint32_t>(unread));
}

// Up to three looks, 100 ms apart, for the progress dialog to be on screen.
void WaitProgressDialogVisible() {
  plat::HWND dialog = GetProgressDialog();
  if (!dialog) return;
  // Gives up after 3 x 100 = 300 ms and returns all the same, so a dialog that stays hidden delays
  // the prompt but does not prevent it.
  for (int i = 0; i < 3; ++i) {
    if (plat::IsWindowVisible(dialog)) return;
    plat::Sleep(100);
  }
}

// Shows the prompt on the owner's thread; IDOK with the typed password.
bool Prompt(plat::HWND owner, std::u16string_view name, bool smtpNote, std::u16string* password) {
  // Lives on this stack while the other thread fills it in. That works because SendMessageW
  // returns only after the owner has answered; a posted message would leave the owner with a dead
  // pointer.
  NXPasswordRequest request;
  request.prompt = name;
  request.smtpNote = smtpNote;
  plat::LRESULT answer;
  if (plat::GetWindowThreadProcessId(owner, nullptr) == plat::GetCurrentThreadId())
    answer = AnswerPasswordRequest(owner, reinterpret_cast<plat::LPARAM>(&request));
  else
    answer = plat::SendMessageW(owner, WM_NX_ASKPASSWORD, 0, reinterpret_cast<plat::LPARAM>(&request));
  // Anything but IDOK counts as cancelled, including the 0 that comes back when the window does
  // not handle the message. *password is then left untouched.
  if (answer != plat::IDOK) return false;
  *password = request.password;
  return true;
}

bool ReadAccountBits(NXAccountInfoInterface* account, uint32_t mask0, uint32_t mask1,
                     NXAccountInfoInterface::Attributes* a) {
  // Both masks are set on every call, 0 where that word asks for nothing. Bit(7) | Bit(13), for
  // example, is 128 + 8192 = 8320.
  a->mask0 = mask0;
  a->mask1 = mask1;
  return account->GetAccountInfoAttributes(a);
}

}  // namespace

// ---- Export and import ----

bool ExportMessages(const std::vector<uint32_t>& ids, const std::u16string& directory, plat::HWND owner,
                    uint32_t* errorCode) {
  // *errorCode is written only when Fire fails, so the caller has to set it to 0 first. An empty
  // list and an export already under way both return false without touching it.
  if (ids.empty() || IsRunning(&Running::exporter)) return false;
  std::unique_ptr<NXMessageExporter> exporter(new (std::nothrow) NXMessageExporter());
  if (!exporter) {
    ReportError(kErrorCreateExporter);
    return false;
  }
  Published<NXMessageExporter> running(&Running::exporter, exporter.get());
  if (!running.ok()) return false;
  // Every message is opened before the export starts, so one that cannot be opened ends the call
  // before Fire. This vector owns the messages and `sources` only borrows them, so it must live
  // until Fire returns.
  std::vector<std::unique_ptr<NXMessageInterface>> messages;
  std::vector<NXMessageInterface*> sources;
  for (uint32_t id : ids) {
    std::unique_ptr<NXMessageInterface> m(OpenStoreMessage(id));
    if (!m) return false;  // error code stays 0
    sources.push_back(m.get());
    messages.push_back(std::move(m));
  }
  NXExportProgress adaptor(owner);
  exporter->RegisterNotification(&adaptor);
  exporter->SetSource(sources);
  exporter->SetDestination(directory);
  bool ok = exporter->Fire();
  if (!ok) *errorCode = GetCorvaneError();
  return ok;
}

bool ImportMessages(uint32_t folderId, const std::vector<std::u16string>& paths, plat::HWND owner,
                    uint32_t* errorCode, std::vector<NXMessageImporter::Skipped>* skipped) {
  if (IsRunning(&Running::importer)) return false;
  std::unique_ptr<NXMessageImporter> importer(new (std::nothrow) NXMessageImporter());
  if (!importer) {
    ReportError(kErrorCreateImporter);
    return false;
  }
  bool ok = false;
  {
    // The inner block withdraws the handle before the folder message is posted, while the importer
    // itself lives on to the end of the function.
    Published<NXMessageImporter> running(&Running::importer, importer.get());
    if (!running.ok()) return false;
    SetOperation(kOperationImport);
    std::unique_ptr<NXFolderInterface> folder(OpenStoreFolder(folderId));
    NXImportProgress adaptor(owner);
    if (folder) {
      importer->SetDestination(folder.get());
      importer->SetSource(paths);
      importer->RegisterNotification(&adaptor);
      ok = importer->Fire();
      if (skipped) *skipped = importer->GetSkippedFiles();
    }
    // Covers both a folder that could not be opened and a failed Fire. In the first case `skipped`
    // is never written.
    if (!ok) *errorCode = GetCorvaneError();
  }
  // Posted after a failure too, since files ahead of the failing one may already be in the folder.
  PostFolderChangedWithParent(folderId);
  return ok;
}

// ---- Send ----

namespace {

// Why the server refused a mail, in the words of its kind, then the
// server's own.
std::u16string RefusalReason(const Sender::Refusal& r) {
  // The recipient is converted from Shift-JIS but the server's text further down from UTF-8.
  // Exchanging the two conversions would garble anything beyond ASCII.
  const std::u16string recipient = plat::SjisToWide(r.recipient);
  std::u16string text;
  switch (r.code) {
    case CRVN_ERR_SMTP_TOO_BIG:
      // The limit is in bytes and is shown divided by 1024, rounded down: 1536000 gives 1500,
      // 1000000 gives 976. A limit of 0 means none is known, and a text without a number is used.
      text = r.sizeLimit ? FormatResourceText(LoadResourceText(20272), plat::Utf8ToWide(std::to_string(r.sizeLimit / 1024)))
                         : LoadResourceText(20279);
      break;
    case CRVN_ERR_SMTP_RCPT_TEMPORARY:
      text = FormatResourceText(LoadResourceText(20274), recipient);
      break;
    case CRVN_ERR_SMTP_POLICY:
      text = LoadResourceText(20277);
      break;
    case CRVN_ERR_SMTP_MAILBOX_FULL:
      // This text names the recipient, so without one the case falls through to the general
      // refusal, which has a wording for an empty recipient.
      if (!recipient.empty()) {
        text = FormatResourceText(LoadResourceText(20278), recipient);
        break;
      }
      [[fallthrough]];
    default:
      text = recipient.empty() ? LoadResourceText(20275) : FormatResourceText(LoadResourceText(20273), recipient);
      break;
  }
  if (!r.serverText.empty())
    text += u"\n" + FormatResourceText(LoadResourceText(20280), plat::Utf8ToWide(r.serverText));
  return text;
}

// The mails the server refused, each with its subject and why, for the
// person: they stay in the outbox.
std::u16string RefusalText(const std::vector<Sender::Refusal>& refusals) {
  // The empty result is how the caller learns that nothing was refused.
  if (refusals.empty()) return {};
  NXFolderInfo outbox;
  std::u16string text =
      FormatResourceText(LoadResourceText(20271), GetSpecialFolderInfo(kFolderOutbox, &outbox) ? outbox.name : u"");
  for (const Sender::Refusal& r : refusals)
    text += u"\n" + FormatResourceText(LoadResourceText(20276), r.subject) + u"\n" + RefusalReason(r);
  return text;
}

}  // namespace

std::u16string OutboxMailRefusal(uint32_t messageId) {
  std::unique_ptr<NXMessageInterface> message(OpenStoreMessage(messageId));
  NXMessageInterface::Attributes a;
  a.mask = NXMessageInterface::kSendNote;
  Sender::Refusal r;
  // The order matters: the attributes need an open message, and the note can be read only once
  // they are filled. The note becomes the same Refusal record a send yields, so RefusalReason
  // words both alike.
  if (!message || !message->GetAttributes(&a) || !Sender::ReadRefusalNote(a.sendNote, &r)) return {};
  return LoadResourceText(20282) + u"\n" + RefusalReason(r);
}

bool SendOutbox(plat::HWND owner, uint32_t* errorCode, long* detail, NXConnectionHolder* holder,
                std::u16string* refused, std::u16string* serverText) {
  if (!holder || IsRunning(&Running::sender)) return false;
  NXRASController* controller = holder->GetController();
  SetOperation(kOperationSend);
  int count = CountOutboxMessages();
  // An empty outbox returns false with the error code and detail unwritten, so false alone does
  // not mean that a send failed.
  if (count <= 0) return false;
  NXAccountInfoInterface* account = GetCurrentAccountInfo();
  std::u16string password;
  int entered = 0;
  // Asked before the sender is published. While the prompt is open, CancelSend finds no sender and
  // GetRunningTransfer does not report a send.
  if (!GetSmtpPassword(account, GetCurrentAccountName(), &password, &entered)) return false;
  NXSendProgress* adaptorSeen = nullptr;
  uint32_t code = 0;
  {
    std::unique_ptr<Sender> sender(new (std::nothrow) Sender());
    if (!sender) {
      ReportError(kErrorCreateTransfer);
      return false;
    }
    // The adaptor gets the flag's address, so it can mark the send finished while SendMultiMail is
    // still running.
    NXSendProgress adaptor(&R().sendFinished, owner, static_cast<uint32_t>(count));
    adaptorSeen = &adaptor;
    {
      // This block covers only the send itself. The handle is gone before the holder ends the
      // transfer, but the sender stays alive because its refusals and server text are still to be
      // read.
      Published<Sender> running(&Running::sender, sender.get());
      if (!running.ok()) return false;
      sender->RegisterNotify(&adaptor);
      R().sendFinished = false;
      // Only a typed password is passed on; otherwise an empty one goes, which stands for the
      // stored password.
      sender->SendMultiMail(account, controller, entered ? password : std::u16string());
      R().sendFinished = true;
    }
    code = adaptor.errorCode();
    *errorCode = code;
    *detail = adaptor.detail();
    if (refused) *refused = RefusalText(sender->Refusals());
    if (serverText) *serverText = plat::Utf8ToWide(sender->ServerText());
    holder->SetHangUpNotice(std::make_unique<NXSendHangUpNotice>(adaptorSeen));
    // Success is judged by the code the listener recorded, here and in the return value; what
    // SendMultiMail returns is not looked at.
    holder->EndOfTransfer(code == 0);
    // The adaptor is declared after the sender and so is destroyed first; unregistering keeps the
    // sender from holding a dead listener.
    sender->RegisterNotify(nullptr);
  }
  PostSpecialFoldersChanged();
  return code == 0;
}

// ---- Receive ----

bool ReceiveAccountMail(std::u16string_view name, plat::HWND owner, uint32_t* errorCode, long* detail,
                        NXConnectionHolder* holder, std::u16string* serverText) {
  SetOperation(kOperationReceive);
  const bool current = name == GetCurrentAccountName();
  std::unique_ptr<NXAccountInfoInterface> other;
  // The current account is used through its already open object, which is not owned here. Any
  // other account is opened for this call and owned by `other`.
  NXAccountInfoInterface* account = GetCurrentAccountInfo();
  if (!current) {
    other.reset(OpenAccountByName(name));
    if (!other) return false;
    account = other.get();
  }
  bool ok = false;
  // The steps sit in a lambda so that its early returns still reach the lines after it, which
  // close the account and refresh its unread count even when no mail was fetched.
  [&] {
    if (!account || !holder || IsRunning(&Running::retriever)) return;
    NXRASController* controller = holder->GetController();
    std::string password;
    if (!GetPopPasswordAnsi(account, name, &password)) return;
    std::unique_ptr<NXRetriever> retriever(new (std::nothrow) NXRetriever());
    if (!retriever) {
      ReportError(kErrorCreateTransfer);
      return;
    }
    NXRetrieveProgress adaptor(owner);
    {
      Published<NXRetriever> running(&Running::retriever, retriever.get());
      if (!running.ok()) return;
      retriever->registerNotify(&adaptor);
      ok = retriever->RetrieveMessages(account, controller, password);
    }
    *errorCode = adaptor.errorCode();
    *detail = adaptor.detail();
    if (serverText) *serverText = plat::SjisToWide(retriever->GetServerRefusal());
    holder->SetHangUpNotice(std::make_unique<NXRetrieveHangUpNotice>(&adaptor));
    holder->EndOfTransfer(ok);
    // The adaptor is still registered, so the retriever is deleted here while its listener lives.
    // Left to scope order, the adaptor, declared later, would go first.
    retriever.reset();
    if (current) PostSpecialFoldersChanged();
  }();
  other.reset();
  StoreUnreadCount(name);
  return ok;
}

bool ReceiveSelectedMessages(const std::vector<uint32_t>& ids, plat::HWND owner, uint32_t* errorCode, long* detail,
                             NXConnectionHolder* holder) {
  NXAccountInfoInterface* account = GetCurrentAccountInfo();
  if (!account || !holder || IsRunning(&Running::retriever)) return false;
  std::unique_ptr<NXRetriever> retriever(new (std::nothrow) NXRetriever());
  if (!retriever) {
    ReportError(kErrorCreateTransfer);
    return false;
  }
  bool ok = false;
  {
    // Published before the password is asked for, unlike in ReceiveAccountMail, so the busy state
    // already reports a retrieval while the prompt is open. A cancelled prompt returns through the
    // destructor, which frees the slot.
    Published<NXRetriever> running(&Running::retriever, retriever.get());
    if (!running.ok()) return false;
    std::string password;
    if (!GetPopPasswordAnsi(account, GetCurrentAccountName(), &password)) return false;
    NXRetrieveProgress adaptor(owner);
    retriever->registerNotify(&adaptor);
    ok = retriever->RetrieveSelectedMessages(ids, account, holder->GetController(), password);
    retriever->registerNotify(nullptr);
    *errorCode = adaptor.errorCode();
    *detail = adaptor.detail();
    holder->SetHangUpNotice(std::make_unique<NXRetrieveHangUpNotice>(&adaptor));
    holder->EndOfTransfer(ok);
  }
  // Reached after a failed retrieval as well, so the folders are refreshed for whatever did
  // arrive. Only the early returns above skip it.
  uint32_t inbox = 0, sent = 0, partial = 0;
  GetSpecialFolderId(kFolderInbox, &inbox);
  GetSpecialFolderId(kFolderSent, &sent);
  GetSpecialFolderId(kFolderPartial, &partial);
  PostFolderTreeChanged(inbox);
  PostFolderTreeChanged(sent);
  PostFolderChanged(partial);
  return ok;
}

void ClearServerMail() {
  if (IsRunning(&Running::retriever)) return;
  NXAccountInfoInterface* account = GetCurrentAccountInfo();
  std::string password;
  // Also the guard for a missing current account: GetPopPassword returns false for null, so
  // `account` is valid from here on.
  if (!GetPopPasswordAnsi(account, GetCurrentAccountName(), &password)) return;
  plat::HWND owner = GetMainWindowHandle();
  if (!AskYesNo(owner, kAskClearServer, false)) return;
  plat::CWaitCursor wait;
  std::unique_ptr<NXRetriever> retriever(new (std::nothrow) NXRetriever());
  if (!retriever) {
    ReportError(kErrorCreateClearRetriever);
    return;
  }
  Published<NXRetriever> running(&Running::retriever, retriever.get());
  if (!running.ok()) return;
  NXConnectionHolder holder(0);
  if (retriever->ClearMessagesOnPopServer(account, holder.GetController(), password))
    ShowNotice(owner, kNoticeServerCleared);
  else
    ReportError(GetCorvaneError());
}

bool KmailAutoReceive() {
  // Checks every kind GetRunningTransfer counts, not just its own slot, so it will not start
  // beside a receive or a send.
  if (GetRunningTransfer() != 0) return false;
  std::unique_ptr<NXAutoRetriever> autoRetriever(new (std::nothrow) NXAutoRetriever());
  if (!autoRetriever) {
    ReportError(kErrorCreateAutoRetriever);
  } else {
    Published<NXAutoRetriever> running(&Running::autoRetriever, autoRetriever.get());
    if (running.ok()) {
      NXConnectionHolder holder(0);
      autoRetriever->StartWaiting(holder.GetController());
    }
  }
  autoRetriever.reset();
  std::unique_ptr<NXSystemInfoInterface> info(NXSystemInfoInterface::GetSystemInfo());
  if (!info) return false;
  std::u16string carrier;
  if (NXSystemInfoInterface::GetKAccount(carrier, u"") && !carrier.empty()) StoreUnreadCount(carrier);
  info.reset();
  if (!carrier.empty() && carrier == GetCurrentAccountName()) PostSpecialFoldersChanged();
  // Means the run was carried through, not that mail came: the result of StartWaiting is not used,
  // and a retriever that could not be made has already been reported above.
  return true;
}

bool TimedReceive(const std::function<bool()>& stopped) {
  if (GetRunningTransfer() != 0) return false;
  std::vector<std::u16string> names;
  if (!ListAccountsByReceiveFlag(&names, kReceiveFlagTimed)) return false;
  NXConnectionHolder holder(2);
  std::unique_ptr<NXRetriever> retriever(new (std::nothrow) NXRetriever());
  if (!retriever) return false;
  Published<NXRetriever> running(&Running::retriever, retriever.get());
  if (!running.ok()) return false;
  NXRASController* controller = holder.GetController();
  if (!controller) return false;
  NXRetrieveProgress adaptor(nullptr);
  // Nobody is there to answer a certificate question: it would hold the
  // receive (and the device awake) until someone came. Refuse instead; a Yes
  // given at a receive at the screen still counts.
  struct Unattended {
    Unattended() { NXSetCertificateUnattended(true); }
    ~Unattended() { NXSetCertificateUnattended(false); }
  } unattended;
  retriever->registerNotify(&adaptor);
  // Paired with FinishPeriodicRetr after both passes. The loops leave by break and the lambda's
  // return ends only the lambda; a return from the function added in between would miss the
  // closing call.
  retriever->StartPeriodicRetr();
  bool last = false;
  const std::u16string currentName = GetCurrentAccountName();
  auto receive = [&](const std::u16string& name, NXAccountInfoInterface* account) {
    // Tested before each account, so a retrieval already begun runs on. The loops still go through
    // the remaining names, but nothing is fetched and `last` keeps the result of the last one
    // begun.
    if (stopped && stopped()) return;
    // An adaptor of its own, so the reason is this account's.
    NXRetrieveProgress accountAdaptor(nullptr);
    retriever->registerNotify(nullptr);  // one listener at a time
    retriever->registerNotify(&accountAdaptor);
    // No password is asked for on this path: there is no window to prompt from and nobody to type.
    last = retriever->RetrieveMessages(account, controller, std::string());
    retriever->registerNotify(nullptr);
    retriever->registerNotify(&adaptor);
    if (!last) {
      // The listener's own code comes first; the library's last error is used only when the
      // listener recorded 0.
      const uint32_t code = accountAdaptor.errorCode() ? accountAdaptor.errorCode() : GetCorvaneError();
      const long detail = accountAdaptor.detail();
      // The full folder by name: its id means nothing once the account is closed.
      const std::u16string folder =
          code == kErrorFolderFull && detail > 0 ? AccountFolderName(account, static_cast<uint32_t>(detail)) : u"";
      RecordTimedReceiveFailure(name, code, detail, folder);
      // Told at once when the program is in front, else at its next activation.
      if (plat::HWND main = GetMainWindowHandle()) plat::PostMessageW(main, WM_NX_TIMEDFAILURES, kTimedFailuresIfInFront, 0);
    }
    if (name == currentName) PostSpecialFoldersChanged();
    StoreUnreadCount(name);
  };
  // SSL accounts wait for the second pass.
  std::vector<size_t> deferred;
  // With A (SSL), B, C (SSL), D, this pass receives B and D and leaves `deferred` at {0, 2}; the
  // second then takes A and C. Indexes are kept rather than open accounts, so each account is
  // closed after its turn and the deferred ones are opened again.
  for (size_t i = 0; i < names.size(); ++i) {
    std::unique_ptr<NXAccountInfoInterface> account(
        NXAccountInfoInterface::OpenAccountInfo(names[i], u""));
    NXAccountInfoInterface::Attributes a;
    if (!account || !ReadAccountBits(account.get(), 0, Bit(9), &a)) break;
    if (a.bSSLEnabled) {
      deferred.push_back(i);
      continue;
    }
    receive(names[i], account.get());
  }
  for (size_t i : deferred) {
    std::unique_ptr<NXAccountInfoInterface> account(
        NXAccountInfoInterface::OpenAccountInfo(names[i], u""));
    if (!account) break;
    receive(names[i], account.get());
  }
  retriever->FinishPeriodicRetr();
  retriever->registerNotify(nullptr);
  // Not a summary: if A fails and B succeeds the result is true, and A's failure is found only in
  // what was recorded for it. If no retrieval was begun it is false.
  return last;
}

// ---- Cancel and busy state ----

bool CancelExport() {
  // Held across Cancel as well as the test. Released in between, the worker could withdraw and
  // delete the exporter before the call reached it.
  std::lock_guard<std::mutex> lock(R().mu);
  return R().exporter && R().exporter->Cancel();
}

bool CancelImport() {
  std::lock_guard<std::mutex> lock(R().mu);
  return R().importer && R().importer->Cancel();
}

bool CancelSend() {
  std::lock_guard<std::mutex> lock(R().mu);
  if (!R().sender) return false;
  // Past QUIT the send is done and the cancel refused; the wait for the
  // server's goodbye still ends, as a server need never give it.
  if (R().sendFinished) {
    R().sender->Cancel();
    return false;
  }
  return R().sender->Cancel() != 0;
}

bool CancelReceive() {
  std::lock_guard<std::mutex> lock(R().mu);
  if (!R().retriever) return false;
  // Reaches timed and ordinary retrievals alike, as they share this slot; the carrier retrieval
  // has its own. True means a retriever was there and was told, not that it has stopped.
  R().retriever->CancelRetrieveMessages();
  return true;
}

bool StopAutoRetrieverWaiting() {
  std::lock_guard<std::mutex> lock(R().mu);
  return R().autoRetriever && R().autoRetriever->StopWaiting();
}

int GetRunningTransfer() {
  std::lock_guard<std::mutex> lock(R().mu);
  if (R().autoRetriever) return 1;
  // One slot serves both kinds, so the handle alone cannot tell them apart; the state of the timed
  // thread decides between 2 and 3.
  if (R().retriever) return IsTimedReceiveRunning() ? 2 : 3;
  if (R().sender) return 4;
  return 0;
}

void SetReceiveTimer(bool enabled, uint32_t minutes) {
  int result = SetRecvTimer(enabled, static_cast<int>(minutes));
  // A nonzero result doubles as the error number to show.
  if (result != 0) ReportError(static_cast<uint32_t>(result));
}

// ---- Passwords ----

bool GetPopPassword(NXAccountInfoInterface* account, std::u16string_view name, std::u16string* password,
                    int* entered) {
  if (!account) return false;
  int enteredLocal = 0;
  // Lets callers pass null when they do not care, and spares the rest of the function the test.
  if (!entered) entered = &enteredLocal;
  *entered = 0;
  password->clear();
  NXAccountInfoInterface::Attributes a;
  if (!ReadAccountBits(account, Bit(7), 0, &a)) return false;
  // Sources are tried in order: the saved password, the cached one, then the prompt. Here the
  // result is true with an empty password and *entered 0, so callers must not take empty for a
  // failure.
  if (a.bPopPasswdSavingEnabled) return true;
  {
    PasswordCache& c = Cache();
    // The inner block releases the lock before the prompt. Held on, it would block
    // ResetPasswordCache for as long as the dialog stays open.
    std::lock_guard<std::mutex> lock(c.mu);
    if (c.cached) {
      *password = c.password;
      *entered = 1;
      return true;
    }
  }
  plat::HWND owner = GetProgressDialog();
  if (!owner) owner = GetMainWindowHandle();
  if (!owner) return false;
  WaitProgressDialogVisible();
  if (!Prompt(owner, name, false, password)) return false;
  *entered = 1;
  PasswordCache& c = Cache();
  std::lock_guard<std::mutex> lock(c.mu);
  // Looked at only after the prompt, under a fresh lock, so a ResetPasswordCache made while the
  // dialog was open decides whether this password is kept.
  if (c.mayKeep) {
    c.password = *password;
    c.cached = true;
  }
  return true;
}

bool GetSmtpPassword(NXAccountInfoInterface* account, std::u16string_view name, std::u16string* password,
                     int* entered) {
  if (!account) return false;
  int enteredLocal = 0;
  if (!entered) entered = &enteredLocal;
  *entered = 0;
  password->clear();
  NXAccountInfoInterface::Attributes a;
  if (!ReadAccountBits(account, Bit(7) | Bit(13) | Bit(16) | Bit(19) | Bit(21), Bit(5), &a)) return false;
  // Without server authentication no password is needed: true, with an empty one.
  if (!a.bSmtpSvrAuthEnabled) return true;
  if (a.bSmtpAuthEnabled) {
    // A shared login follows the POP rules in full, cache included. A separate SMTP password is
    // either saved or typed anew for each send.
    if (a.bUseSameUserPass) return GetPopPassword(account, name, password, entered);
    if (a.bSmtpPasswdSavingEnabled) return true;
    plat::HWND owner = GetProgressDialog();
    // No fallback to the main window here, unlike GetPopPassword: without a progress dialog the
    // call fails.
    if (!owner) return false;
    WaitProgressDialogVisible();
    if (!Prompt(owner, name, true, password)) return false;
    *entered = 1;  // never cached
    return true;
  }
  // In this mode the POP login is what opens the way for sending, so the POP password is the one
  // to get.
  if (a.bPopBeforeSmtpEnabled) return GetPopPassword(account, name, password, entered);
  return true;
}

bool GetPopPasswordAnsi(NXAccountInfoInterface* account, std::u16string_view name, std::string* password) {
  std::u16string wide;
  if (!GetPopPassword(account, name, &wide, nullptr)) return false;
  password->clear();
  // Empty stands for the stored password and is no error. It must leave here because
  // WideCharToMultiByte fails on a length of 0, which would be reported as a failed conversion.
  if (wide.empty()) return true;
  // The first call only measures, the second writes. The length is passed explicitly, so no
  // terminator is counted: "abc" gives 3, and under code page 932 two kanji give 4.
  int size = plat::WideCharToMultiByte(plat::CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                       nullptr, nullptr);
  if (size > 0) {
    password->resize(static_cast<size_t>(size));
    size = plat::WideCharToMultiByte(plat::CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                     password->data(), size, nullptr, nullptr);
  }
  // Catches a failure of either call, since `size` is overwritten by the second. The buffer is
  // cleared so that no half-converted password is left behind.
  if (size <= 0) {
    password->clear();
    ReportError(kErrorPasswordConversion);
    return false;
  }
  return true;
}

void ResetPasswordCache(bool mayKeep) {
  PasswordCache& c = Cache();
  std::lock_guard<std::mutex> lock(c.mu);
  // Always forgets the typed password, whatever mayKeep says; the argument only rules what later
  // prompts may leave behind.
  c.cached = false;
  c.password.clear();
  c.mayKeep = mayKeep;
}

plat::LRESULT AnswerPasswordRequest(plat::HWND owner, plat::LPARAM lParam) {
  // The record belongs to the asking thread, which waits in Prompt until this returns, so it may
  // be written here without a lock. It must not be kept beyond the return.
  auto* request = reinterpret_cast<NXPasswordRequest*>(lParam);
  if (!request) return plat::IDCANCEL;
  NXPasswordDlg dialog(plat::CWnd::FromHandle(owner));
  dialog.m_prompt = request->prompt.c_str();
  dialog.m_showSmtpNote = request->smtpNote;
  if (dialog.DoModal() != plat::IDOK) return plat::IDCANCEL;
  // Written only on IDOK, so a cancelled dialog leaves the request's password as it was.
  request->password = std::u16string(dialog.m_password.GetString());
  return plat::IDOK;
}
