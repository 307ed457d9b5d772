// The retriever's operations and its handling of the POP3 client's events.
// See NXRetriever.h for the thread contract.
#include "corvane/transfer/NXRetriever.h"

#include <atomic>
#include <map>

#include "corvane/feed/RssClient.h"
#include "corvane/mime/Email.h"
#include "corvane/mime/EmlCompose.h"
#include "corvane/mime/IncomingText.h"
#include "corvane/store/AccountErrorCodes.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXClassifier.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/NXOldMailTrimmer.h"
#include "corvane/store/NXStorageInterface.h"
#include "corvane/store/PhoneStatus.h"
#include "corvane/transfer/ListenerSlot.h"
#include "corvane/transfer/MailAccount.h"
#include "corvane/transfer/NXRASController.h"
#include "corvane/transfer/PopClient.h"
#include "corvane/transfer/RetrievalStorer.h"
#include "corvane/transfer/TransferErrorCodes.h"
#include "platform/debug/DebugOutput.h"
#include "platform/text/CodePage.h"

namespace {

// Phone status items the retriever drives.
constexpr unsigned kItemNewMail = 10;
// Each write of this item is guarded by Background(), whereas the new-mail item is set for any
// receive that brought messages.
constexpr unsigned kItemRecvEmail = 13;
// Values of item 13.
constexpr unsigned kRecvReceived = 0;
constexpr unsigned kRecvFailed = 1;
constexpr unsigned kRecvDiskFull = 2;
constexpr unsigned kRecvNoMail = 3;
constexpr unsigned kRecvNoConnection = 4;

// The settings the record is filled from (see setMailAccount).
constexpr uint32_t kSettingsMask0 = 0xBCDF7E;
constexpr uint32_t kSettingsMask1 = 0x202;  // carrier account, SSL

// Both ends are included: a failed save with an error code from 0x2000201 to 0x20003FE is treated
// as lack of store space.
constexpr uint32_t kStoreSpaceFirst = 0x2000201;
constexpr uint32_t kStoreSpaceLast = 0x20003FE;

constexpr char kOversizeLine[] = "X-Oversize-Quillo:\r\n";

// setMailAccount yields one of the first two; kKindSelected is set by RetrieveSelectedMessages
// alone.
enum Kind : uint32_t { kKindNormal = 0, kKindPartial = 1, kKindSelected = 2 };

}  // namespace

// State and steps of one retriever. An operation sets account and result, dials, loads record and
// then sits in pop.newConnection while the client's events come back through popAdaptor to
// OnReceiveMessage, which stores mail and turns failures into a false result. Afterwards the
// operation brings the UID list up to date, hangs up where needed and calls ResetRun. The
// operations share these fields, so only one may run at a time; the atomic flags are the ones set
// from outside a run.
struct NXRetriever::Impl {
  // Forwards the POP3 client's events to OnReceiveMessage.
  struct PopAdaptor final : PopClient::NotifyPop {
    // Points back at the Impl that contains the adaptor, so it stays valid as long as the adaptor
    // does.
    Impl* owner;
    explicit PopAdaptor(Impl* o) : owner(o) {}
    bool OnEvent(int code, long w, long l) override { return owner->OnReceiveMessage(code, w, l); }
  };
  // Forwards the connection controller's events to OnRASReceiveMessage.
  struct RasAdaptor final : NXRASController::NotifyRas {
    Impl* owner;
    explicit RasAdaptor(Impl* o) : owner(o) {}
    void OnEvent(int kind, long state, long extra) override {
      char line[48];
      std::snprintf(line, sizeof line, "***Retriever::SendMessage(%ld)\r\n", state);
      plat::OutputDebugStringA(line);
      owner->OnRASReceiveMessage(kind, state, extra);
    }
  };

  PopClient pop;
  PopAdaptor popAdaptor{this};
  std::unique_ptr<NXClassifier> classifier;
  RasAdaptor rasAdaptor{this};
  ListenerSlot<Notify> listener;
  // Maps the UID of each partly stored message the caller chose to its id in the store. It is
  // empty in the other operations, so there the event handler treats each message as new.
  std::map<std::string, stMsgID_Partial> selected;
  // Lent to the client by address, so it must stay in place and unchanged for the whole session.
  MailAccount record;
  // Not owned: the caller's account has to live until the operation returns.
  NXAccountInfoInterface* account = nullptr;
  // The operation's return value. It starts true for each run and the event handlers only ever
  // lower it.
  bool result = true;
  uint32_t kind = kKindNormal;
  std::atomic<bool> kAccountMode{false};
  NXAccountInfoInterface::Attributes settings;
  uint32_t savedCount = 0;
  // Zero means no limit. With 10 new messages and room missing for 3, this is 7 and shortfall is
  // 3.
  int32_t allowedCount = 0;
  uint32_t shortfall = 0;
  // Set along with the disk-full value of the phone status, so that the general failure reported
  // right after does not overwrite it.
  bool diskFull = false;
  // True during ClearMessagesOnPopServer, where a session that ends without new mail is not a
  // failure.
  bool clearing = false;
  std::vector<std::u16string> uidList;
  std::atomic<bool> periodic{false};
  // The listener's last answer about the main window; it keeps its value when there is nobody to
  // ask.
  bool mainActive = true;
  int32_t received = 0;
  bool withinLimit = true;
  std::atomic<bool> cancelled{false};
  bool errorSeen = false;
  // The account's store, open while a session's events arrive.
  std::unique_ptr<NXStorageInterface> storage;
  // The run's storing thread: the account's lock, the store batch, the UIDs.
  std::unique_ptr<RetrievalStorer> run;
  bool storeFailureReported = false;
  // New messages the session measured and those handed to the run so far:
  // once the last is in, its commit runs while the session quits.
  uint32_t measuredCount = 0, handedCount = 0;

  Impl() {
    if (!pop.registerNotifyPop(&popAdaptor))
      plat::OutputDebugStringA("Fail to register to PopClient at constructor of NXRetriever.\r\n");
  }

  // ---- plumbing ----

  void Report(unsigned event, long w, long l) {
    if (listener) listener.get()->OnEvent(event, w, l);
  }
  // Codes that the last error word also holds.
  void ReportAndRecord(uint32_t code, long detail = 0) {
    SetCorvaneError(code);
    Report(kEventError, static_cast<long>(code), detail);
  }
  // Codes that go to the listener, or to the error word without one.
  void ReportOrRecord(uint32_t code) {
    if (listener)
      Report(kEventError, static_cast<long>(code), 0);
    else
      SetCorvaneError(code);
  }

  // Asks the listener during a periodic receive only; otherwise it answers true and leaves
  // mainActive alone. The old value is passed in, so a listener that writes nothing keeps it.
  bool bActiveQuilloNow() {
    if (!periodic || !listener) return true;
    bool active = mainActive;
    bool answer = listener.get()->QueryActive(&active);
    mainActive = active;
    return answer;
  }
  // Only a receive the user is not watching drives the mail indicator.
  bool Background() {
    // Called to refresh mainActive for the line below; its return value is not needed.
    bActiveQuilloNow();
    return kAccountMode || (periodic && !mainActive);
  }
  void SetRecvStatus(unsigned value) {
    if (Background()) SetPhoneStatus(kItemRecvEmail, value);
  }
  void SetRecvStatusUnlessDiskFull(unsigned value) {
    if (!diskFull) SetRecvStatus(value);
  }

  bool CheckAccount(NXAccountInfoInterface* a) {
    if (a) return true;
    ReportOrRecord(CRVN_ERR_RETR_NO_ACCOUNT);
    return false;
  }

  void Release(NXRASController* ras) {
    long r = 0;
    if (!ras->ReleaseConnection(&r)) Report(kEventError, static_cast<long>(CRVN_ERR_RETR_RELEASE), 0);
  }

  // Establishes the connection; null after reporting the failure.
  void* Connect(NXRASController* ras, NXAccountInfoInterface* a) {
    long r = 0;
    // A null controller is handled like a failed dial.
    void* connection = ras ? ras->EstablishConnection(&r, a) : nullptr;
    if (!connection) {
      plat::OutputDebugStringA(
          "=== NXRetriever::RetrieveMessages - Fail to establish RAS. SetPhoneStatus(4)\r\n");
      SetRecvStatus(kRecvNoConnection);
      ReportOrRecord(CRVN_ERR_RETR_NO_CONNECTION);
    }
    return connection;
  }

  // Needs account to be set. Loads the settings afresh and fills record and kind from them; on
  // false the connection is still open, and the caller has to release it.
  bool setMailAccount(const std::u16string& password) {
    settings = NXAccountInfoInterface::Attributes{};
    settings.mask0 = kSettingsMask0;
    settings.mask1 = kSettingsMask1;
    if (!LoadRetrievalAccount(account, password, &settings, &record)) return false;
    // Only raises the flag. CancelKAccountMode is what lowers it.
    if (settings.bKaccount) kAccountMode = true;
    kind = settings.bPartialRetrievingEnabled ? kKindPartial : kKindNormal;
    return true;
  }

  // The UIDs the client leaves, saved only when this session classified the
  // server's listing: a session that ended before it knows nothing, and
  // saving its empty list would make every held message new again.
  void SaveUidList() {
    if (!pop.hasUidlList()) return;
    // After a failed store or commit the client counts messages as held that
    // the store does not have.
    if (run && run->Failed()) return;
    uidList.clear();
    pop.getUidlList(&uidList);
    // The run's flushes recorded its UIDs already: unless held mail left the
    // server meanwhile the list stands as it is, and a rewrite costs syncs.
    std::vector<std::u16string> stored;
    // The comparison covers order as well as content. An empty list skips it and is written in any
    // case.
    if (!uidList.empty() && account->GetUIDL(&stored) && stored == uidList) return;
    if (!account->SaveUIDL(uidList)) plat::OutputDebugStringA("NXRetriever::SaveUIDL() --- Fail.\r\n");
  }

  void ResetRun() {
    received = 0;
    withinLimit = true;
    // Cleared at the end of a run and not at its start, so a cancel made beforehand is still seen
    // by the run that follows.
    cancelled = false;
    diskFull = false;
    savedCount = 0;
    allowedCount = 0;
    shortfall = 0;
    errorSeen = false;
    storage.reset();
    run.reset();
    storeFailureReported = false;
    measuredCount = handedCount = 0;
  }

  // Takes the account's lock (through the storing thread) before anything
  // of the run touches the server.
  void StartRun() {
    run = std::make_unique<RetrievalStorer>(account);
  }

  // ---- storing ----

  bool SaveMessage(std::string& text, const std::string& uid, bool partial) {
    // The direct way into the store, which Hand uses when there is no storing thread. A failure
    // for lack of space is shown on the phone status only for a background receive.
    diskFull = false;
    if (!classifier) classifier = std::make_unique<NXClassifier>();
    bool ok = classifier->SaveToFolder(text, uid, partial, account);
    if (!ok) {
      uint32_t code = GetCorvaneError();
      if (code >= kStoreSpaceFirst && code <= kStoreSpaceLast && Background()) {
        SetPhoneStatus(kItemRecvEmail, kRecvDiskFull);
        plat::OutputDebugStringA("NXRetriever::SaveMessages() --- Disk Full Err\r\n");
        diskFull = true;
      }
      plat::OutputDebugStringA("NXRetriever::SaveMessage() --- result is Fail.\r\n");
    }
    return ok;
  }

  // Writes the whole text over the partial message already in the store, under the id it has.
  // Needs the store open and the UID among the selected ones, otherwise nothing is written.
  bool ReplaceMessage(const std::string& text, const std::string& uid) {
    diskFull = false;
    if (!storage) return false;
    auto it = selected.find(uid);
    if (it == selected.end()) {
      SetCorvaneError(CRVN_ERR_RETR_NOT_SELECTED);
      return false;
    }
    std::unique_ptr<NXMessageInterface> message(storage->OpenMessage(it->second.id));
    if (!message) return false;
    Email email;
    EmlCompose codec;
    // Decoded just to learn whether there are attachments; what gets stored is the text as it
    // came.
    codec.Decode(&email, &text);
    // Text and flags in one write: no moment where the whole text is stored
    // but still marked partial.
    NXMessageInterface::Attributes a;
    // Each attribute assigned below has its bit in this mask, so the two must be changed together.
    a.mask = NXMessageInterface::kUnread | NXMessageInterface::kAttachment | NXMessageInterface::kPartial |
             NXMessageInterface::kOriginKind | NXMessageInterface::kAttachmentsRemoved;
    a.unread = 1;
    a.attachment = email.attachments.empty() ? 0 : 1;
    a.partial = 0;
    a.originKind = NXMessageInterface::kOriginReceived;
    a.attachmentsRemoved = 0;
    if (!message->Write(text, a)) {
      uint32_t code = GetCorvaneError();
      if (code >= kStoreSpaceFirst && code <= kStoreSpaceLast && Background()) {
        SetPhoneStatus(kItemRecvEmail, kRecvDiskFull);
        diskFull = true;
      }
      return false;
    }
    return true;
  }

  // True once the storing thread failed; the failure is reported once.
  bool StoreFailedEarlier() {
    if (!run || !run->Failed()) return false;
    if (storeFailureReported) return true;
    storeFailureReported = true;
    const uint32_t code = run->FailureCode();
    SetCorvaneError(code);
    if (IsStoreSpaceCode(code) && Background()) {
      SetPhoneStatus(kItemRecvEmail, kRecvDiskFull);
      plat::OutputDebugStringA("NXRetriever::SaveMessages() --- Disk Full Err\r\n");
      // Must be set before StoreFailed, whose status call would otherwise replace the disk-full
      // value 2 with the general failure 1.
      diskFull = true;
    }
    StoreFailed(code, run->FailureFolder());
    return true;
  }

  // Everything handed over filed and committed; false after a failure.
  bool FlushRun() {
    // Without a storing thread nothing can be pending, so that counts as flushed.
    if (!run || run->Flush()) return true;
    StoreFailedEarlier();
    return false;
  }

  // Hands a new message to the storing thread; false (reported) when the
  // run can store nothing more.
  bool Hand(std::string& text, const std::string& uid, bool partial) {
    // Without a run the message is filed on this thread, and a failure is reported on the spot
    // instead of at a later event.
    if (!run) {
      if (SaveMessage(text, uid, partial)) return true;
      StoreFailed(GetCorvaneError(), classifier ? classifier->TargetFolderId() : 0);
      return false;
    }
    if (StoreFailedEarlier()) return false;
    // The text is given away here, so callers must not read it after Hand returns.
    if (run->Post(std::move(text), uid, partial)) {
      // With 3 messages measured, the third one accepted starts the commit early. The FlushRun
      // before QUIT then has less left to wait for.
      if (++handedCount == measuredCount) run->StartFlush();
      return true;
    }
    // The refusal is reported here, unless an earlier event has already done so.
    StoreFailedEarlier();
    return false;
  }

  static bool IsStoreSpaceCode(uint32_t code) { return code >= kStoreSpaceFirst && code <= kStoreSpaceLast; }

  // Text and UID of the message on offer; 0 or the code of what is missing.
  uint32_t TakeMail(std::string* text, std::string* uid) {
    // A text the storing thread is done with becomes the client's next
    // buffer.
    if (run) run->TakeSpare(text);
    pop.takeMail(text, uid);
    // Cleaned before the check, so a text that cleaning reduces to nothing counts as missing too.
    CleanIncomingText(text);
    if (text->empty()) return CRVN_ERR_RETR_EMPTY_TEXT;
    if (uid->empty()) return CRVN_ERR_RETR_EMPTY_UID;
    return 0;
  }

  // A full folder's failure names the folder by its id in the detail.
  void StoreFailed(uint32_t code, uint32_t folderId = 0) {
    result = false;
    SetRecvStatusUnlessDiskFull(kRecvFailed);
    const long detail = code == CRVN_ERR_STG_FOLDER_TOO_MANY_MESSAGES ? static_cast<long>(folderId) : 0;
    Report(kEventError, static_cast<long>(code), detail);
  }

  // Returns false so that an event handler can pass it straight back to the client. The cleared
  // withinLimit later makes RetrieveMessages hang up.
  bool LimitReached() {
    result = false;
    withinLimit = false;
    Report(kEventError, static_cast<long>(CRVN_ERR_RETR_LIMIT), static_cast<long>(shortfall));
    return false;
  }

  // ---- the POP3 client's events ----

  bool OnReceiveMessage(int code, long w, long l) {
    // Opened on the first event and kept until ResetRun. If it cannot be opened, no event is
    // handled, whatever its code.
    if (!storage) storage.reset(account ? account->OpenStorage() : nullptr);
    if (!storage) return false;
    switch (code) {
      case PopClient::kEventMessage: {
        std::string text, uid;
        if (uint32_t missing = TakeMail(&text, &uid)) {
          SetCorvaneError(missing);
          StoreFailed(missing);
          return false;
        }
        if (selected.count(uid)) {
          // ReplaceMessage writes on this thread and bypasses the storing thread, so what was
          // handed over earlier is committed first.
          if (!FlushRun()) return false;
          if (!ReplaceMessage(text, uid)) {
            StoreFailed(GetCorvaneError());
            return false;
          }
        } else if (!Hand(text, uid, false)) {
          return false;
        }
        // Counts towards allowedCount, which the progress and next events check.
        ++savedCount;
        Report(kEventMessage, w, l);
        return true;
      }
      case PopClient::kEventPartial: {
        std::string text, uid;
        if (uint32_t missing = TakeMail(&text, &uid)) {
          SetCorvaneError(missing);
          StoreFailed(missing);
          return false;
        }
        bool ok = true;
        if (selected.count(uid)) {
          result = false;
          SetRecvStatusUnlessDiskFull(kRecvFailed);
          SetCorvaneError(CRVN_ERR_RETR_SELECTED_PARTIAL);
          Report(kEventError, static_cast<long>(CRVN_ERR_RETR_EMPTY_UID), 0);
          return true;
        }
        if (!Hand(text, uid, true)) ok = false;
        ++savedCount;
        Report(kEventPartial, w, l);
        return ok;
      }
      case PopClient::kEventHeaderOnly: {
        std::string text, uid;
        if (uint32_t missing = TakeMail(&text, &uid)) {
          SetCorvaneError(missing);
          StoreFailed(missing);
          return false;
        }
        // The marker becomes the last header line.
        size_t at = text.size() >= 2 ? text.size() - 2 : 0;
        // Stepping back two characters puts the marker before the blank line that closes the
        // header. A text of 8 characters, "A: b" and two line breaks, gets it at offset 6, after
        // the first break, so the blank line still comes last.
        text.insert(at, kOversizeLine);
        // A new message's UID is recorded with its batch; a replaced one's
        // at once.
        bool ok;
        if (selected.count(uid)) {
          ok = FlushRun();
          // The UID is recorded only after the replacement succeeded; the other order could mark a
          // message as held whose text was never written.
          if (ok && !(ReplaceMessage(text, uid) && account->SaveLastUID(uid))) {
            StoreFailed(GetCorvaneError());
            ok = false;
          }
        } else {
          ok = Hand(text, uid, false);
        }
        Report(kEventHeaderOnly, w, l);
        return ok;
      }
      case PopClient::kEventError: {
        // Remembered so that the end event, when nothing was received, does not add a no-new-mail
        // report on top of the real error.
        errorSeen = true;
        result = false;
        // A zero w carries no error code and leaves the status alone.
        if (!diskFull && w != 0) SetRecvStatus(static_cast<uint32_t>(w) == CRVN_ERR_POP_DISK_FULL ? kRecvDiskFull : kRecvFailed);
        shortfall = 0;
        Report(kEventError, w, l);
        return true;
      }
      case PopClient::kEventEnd: {
        // Kept after the event because RetrieveMessages uses it to decide whether a failed run
        // hangs up.
        received = static_cast<int32_t>(w);
        // The end is told once what was received is in the store.
        if (!FlushRun()) return true;
        if (w > 0) {
          SetPhoneStatus(kItemNewMail, 1);
          SetRecvStatus(kRecvReceived);
          shortfall = 0;
          Report(kEventEnd, w, l);
        } else if (!clearing && !errorSeen) {  // a message left on the server was told
          result = false;
          SetRecvStatusUnlessDiskFull(kRecvNoMail);
          ReportAndRecord(CRVN_ERR_RETR_NO_NEW_MAIL);
        }
        return true;
      }
      case PopClient::kEventStopped:
        // Lowers the result without telling the listener anything.
        result = false;
        return true;
      case PopClient::kEventBeforeQuit:
        // The server deletes at QUIT: every message handed over is durable
        // first, or none is deleted.
        return FlushRun();
      case PopClient::kEventListed:
        Report(kEventListed, w, 0);
        return true;
      case PopClient::kEventMeasured:
        return OnMeasured(w, l);
      case PopClient::kEventProgress:
        // With allowedCount at 7, the first progress event after the seventh saved message ends
        // the run.
        if (allowedCount > 0 && savedCount >= static_cast<uint32_t>(allowedCount)) return LimitReached();
        Report(kEventProgress, w, l);
        return true;
      case PopClient::kEventNext:
        // Lets a failure on the storing thread stop the session between messages instead of only
        // at its end.
        if (StoreFailedEarlier()) return false;
        if (w == 1 && allowedCount > 0 && savedCount >= static_cast<uint32_t>(allowedCount)) {
          SetRecvStatus(kRecvFailed);
          return LimitReached();
        }
        Report(kEventNext, w, l);
        return true;
      default:
        return true;
    }
  }

  // Settles before any message is fetched whether there is new mail and how much of it fits. A
  // false answer comes with result already lowered.
  bool OnMeasured(long count, long total) {
    // Hand compares its own count with this one to know when the last message is in.
    measuredCount = static_cast<uint32_t>(count);
    if (count == 0) {
      result = false;
      SetRecvStatus(kRecvNoMail);
      ReportAndRecord(CRVN_ERR_RETR_NO_NEW_MAIL);
      return false;
    }
    // Room is made only for an account with the removal of old messages switched on, and not when
    // fetching selected messages, since those replace mail already in the store.
    if (settings.bRemoveOldMessageEnabled && (kind == kKindNormal || kind == kKindPartial)) {
      NXOldMailTrimmer trimmer(storage.get(), account);
      uint32_t missing = 0;
      if (!trimmer.MakeRoom(static_cast<uint32_t>(count), &missing)) {
        if (missing == 0) {
          // The trimmer itself failed: nothing is known about the room left.
          result = false;
          Report(kEventError, static_cast<long>(GetCorvaneError()), -1);
          return false;
        }
        shortfall = missing;
        // With 10 messages and 3 missing, 7 are allowed: the run goes on and the limit is reported
        // when it is reached. With 3 messages and 3 missing nothing fits, and the run ends here.
        allowedCount = static_cast<int32_t>(count - static_cast<long>(missing));
        if (allowedCount <= 0) {
          // Zero reads as no limit elsewhere, so this path has to end the session by returning
          // false.
          allowedCount = 0;
          SetCorvaneError(CRVN_ERR_RETR_LIMIT);
          result = false;
          withinLimit = false;
          Report(kEventError, static_cast<long>(CRVN_ERR_RETR_LIMIT), static_cast<long>(shortfall));
          SetRecvStatus(kRecvFailed);
          return false;
        }
      }
    }
    Report(kEventMeasured, count, total);
    return true;
  }

  // Renumbers the controller's states to the ones the operations report themselves: 1 while
  // connecting, 2 when connected, 3 when releasing. A switch that the controller tells as 2, 1, 3
  // is therefore heard as 3, 1, 2.
  void OnRASReceiveMessage(int kind, long state, long) {
    if (kind != 0) return;
    switch (state) {
      case 1: Report(kEventConnection, 1, 0); break;
      case 2: Report(kEventConnection, 3, 0); break;
      case 3: Report(kEventConnection, 2, 0); break;
      default: break;
    }
  }

  // ---- operations ----

  bool RetrieveMessages(NXAccountInfoInterface* a, NXRASController* ras, const std::string& password) {
    plat::OutputDebugStringA("=== Retrieve Messages, Start ===\r\n");
    if (!CheckAccount(a)) return false;
    account = a;
    StartRun();
    selected.clear();
    // Registered before dialling, so that a switch of destination inside Connect is heard.
    if (ras) ras->RegisterNotifyRas(&rasAdaptor);
    result = true;
    Report(kEventConnection, 1, 0);
    void* connection = Connect(ras, a);
    if (!connection) {
      ResetRun();
      return false;
    }
    if (!setMailAccount(plat::SjisToWide(password))) {
      Report(kEventConnection, 3, 0);
      Release(ras);
      ResetRun();
      return false;
    }
    pop.setAccount(&record, connection);
    Report(kEventConnection, 2, 0);
    classifier = std::make_unique<NXClassifier>();
    pop.setPopMode(kind == kKindPartial ? PopClient::kModePartial : PopClient::kModeNormal);
    // The whole session runs inside this call, with its events arriving at OnReceiveMessage before
    // it returns.
    pop.newConnection();
    // A session can end early without reaching an event that flushes. A late store failure still
    // lowers result before it is read below, and keeps SaveUidList from recording messages that
    // were not stored.
    FlushRun();
    SaveUidList();
    classifier.reset();
    // A failed run hangs up if it received something, hit the limit, was cancelled, filled the
    // disk or met an error. A run that merely found no new mail leaves the connection open, as a
    // successful one does, so the caller can use it for the next account.
    if (!result && (received > 0 || !withinLimit || cancelled || diskFull || errorSeen)) {
      Report(kEventConnection, 3, 0);
      Release(ras);
    }
    bool ok = result;
    ResetRun();
    return ok;
  }

  // Fetches the whole text of messages stored in part. The ids are resolved to UIDs before
  // dialling, so one that cannot be opened fails the call without any connection being made.
  bool RetrieveSelectedMessages(const std::vector<uint32_t>& ids, NXAccountInfoInterface* a, NXRASController* ras,
                                const std::string& password) {
    plat::OutputDebugStringA("=== Retrieve Messages(S), Start ===\r\n");
    if (!CheckAccount(a)) return false;
    account = a;
    StartRun();
    if (ras) ras->RegisterNotifyRas(&rasAdaptor);
    selected.clear();
    std::vector<std::string> downloads;
    {
      std::unique_ptr<NXStorageInterface> store(a->OpenStorage());
      if (!store) {
        run.reset();
        return false;
      }
      for (uint32_t id : ids) {
        std::unique_ptr<NXMessageInterface> message(store->OpenMessage(id));
        if (!message) {
          run.reset();
          return false;
        }
        NXMessageInterface::Attributes attributes;
        attributes.mask = NXMessageInterface::kUniqueId | NXMessageInterface::kPartial;
        if (!message->GetAttributes(&attributes) && GetCorvaneError() != 0x2004721) {
          run.reset();
          return false;
        }
        // The map holds one id per UID, so two messages with the same UID could not both be
        // replaced; the call is refused instead.
        if (!selected.emplace(attributes.uniqueId, stMsgID_Partial{id, false}).second) {
          SetCorvaneError(CRVN_ERR_RETR_SELECTED_TWICE);
          selected.clear();
          run.reset();
          return false;
        }
        // The same string goes into the client's list and serves as the key in selected, which is
        // how the event handler matches an arriving message to its stored one.
        downloads.push_back(attributes.uniqueId);
      }
    }
    result = true;
    Report(kEventConnection, 1, 0);
    void* connection = Connect(ras, a);
    if (!connection) {
      selected.clear();
      ResetRun();
      return false;
    }
    bool ok = false;
    if (!setMailAccount(plat::SjisToWide(password))) {
      Release(ras);
    } else {
      pop.setAccount(&record, connection);
      Report(kEventConnection, 2, 0);
      pop.setPopMode(PopClient::kModeSelected);
      // Has to follow setMailAccount, which would overwrite it with normal or partial.
      kind = kKindSelected;
      pop.setDownloadList(downloads);
      pop.newConnection();
      FlushRun();
      SaveUidList();
      classifier.reset();
      // Any failure hangs up here, while RetrieveMessages keeps the connection when there was just
      // no mail.
      if (!result) {
        Report(kEventConnection, 3, 0);
        Release(ras);
      }
      ok = result;
    }
    // Left in place, these entries would make a later run take matching messages for replacements.
    selected.clear();
    ResetRun();
    return ok;
  }

  // Follows the same course as a retrieval, with the client in its clearing mode. SaveUidList is
  // not used: after clearing, the saved list is cut down to the UIDs carrying the client's mark
  // for mail kept on the server.
  bool ClearMessagesOnPopServer(NXAccountInfoInterface* a, NXRASController* ras, const std::string& password) {
    if (!CheckAccount(a)) return false;
    account = a;
    StartRun();
    selected.clear();
    if (ras) ras->RegisterNotifyRas(&rasAdaptor);
    result = true;
    clearing = true;
    void* connection = Connect(ras, a);
    bool ok = false;
    if (connection && !setMailAccount(plat::SjisToWide(password))) {
      Release(ras);
    } else if (connection) {
      pop.setAccount(&record, connection);
      Report(kEventConnection, 2, 0);
      pop.setPopMode(PopClient::kModeClear);
      pop.newConnection();
      // The held messages are gone only when the session went through; those
      // whose body was never taken stay on the server, and in the list.
      if (pop.hasUidlList() && pop.endedNormally()) {
        std::vector<std::u16string> kept;
        pop.getUidlList(&kept);
        std::erase_if(kept, [](const std::u16string& uid) { return !uid.starts_with(PopClient::kKeptOnServerMark); });
        if (!account->SaveUIDL(kept)) plat::OutputDebugStringA("NXRetriever::SaveUIDL() --- Fail.\r\n");
      }
      if (!result) {
        Report(kEventConnection, 3, 0);
        Release(ras);
      }
      ok = result;
    }
    clearing = false;
    ResetRun();
    return ok;
  }

  int HttpReceive(NXAccountInfoInterface* a, std::u16string* url, std::u16string* file, bool binary) {
    if (!a || !url || !file) return static_cast<int>(CRVN_ERR_RETR_HTTP);
    account = a;
    // A controller of its own, so the connection lasts for this call only: the destructor releases
    // it on each way out.
    NXRASController ras;
    long r = 0;
    void* connection = ras.EstablishConnection(&r, a);
    if (!connection) {
      SetCorvaneError(CRVN_ERR_RETR_NO_CONNECTION);
      return static_cast<int>(CRVN_ERR_RETR_HTTP);
    }
    if (!setMailAccount(u"")) return static_cast<int>(CRVN_ERR_RETR_HTTP);
    RssClient client;
    client.setAccount(&record, connection);
    return client.HttpReceive(*url, *file, binary);
  }
};

NXRetriever::NXRetriever() : impl_(std::make_unique<Impl>()) {}

NXRetriever::~NXRetriever() = default;

bool NXRetriever::registerNotify(Notify* listener) {
  if (impl_->listener.Register(listener)) return true;
  SetCorvaneError(CRVN_ERR_RETR_LISTENER);
  return false;
}

bool NXRetriever::RetrieveMessages(NXAccountInfoInterface* account, NXRASController* ras, std::string password) {
  return impl_->RetrieveMessages(account, ras, password);
}

bool NXRetriever::RetrieveSelectedMessages(const std::vector<uint32_t>& messageIds, NXAccountInfoInterface* account,
                                           NXRASController* ras, std::string password) {
  return impl_->RetrieveSelectedMessages(messageIds, account, ras, password);
}

std::string NXRetriever::GetServerRefusal() const { return impl_->pop.serverRefusal(); }

bool NXRetriever::ClearMessagesOnPopServer(NXAccountInfoInterface* account, NXRASController* ras,
                                           std::string password) {
  return impl_->ClearMessagesOnPopServer(account, ras, password);
}

int NXRetriever::HttpReceive(NXAccountInfoInterface* account, std::u16string* url, std::u16string* file,
                             bool binary) {
  return impl_->HttpReceive(account, url, file, binary);
}

void NXRetriever::CancelRetrieveMessages() {
  // Set before the client is told, so a run that ends at once because of the cancel already finds
  // the flag when it decides whether to hang up.
  impl_->cancelled = true;
  impl_->pop.cancel();
}

// These flags are atomic because a run on another thread may be reading them. Background looks at
// them anew for each status it sets, so a change takes effect in the middle of a run.
void NXRetriever::SetKAccountMode() { impl_->kAccountMode = true; }
void NXRetriever::CancelKAccountMode() { impl_->kAccountMode = false; }
void NXRetriever::StartPeriodicRetr() { impl_->periodic = true; }
void NXRetriever::FinishPeriodicRetr() { impl_->periodic = false; }
