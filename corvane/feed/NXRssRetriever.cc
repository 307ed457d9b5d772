// The feed retriever: the feed client's events become stored messages of the
// feed account. Runs on the caller's thread; only the cancel flag is touched
// from another one (atomic).
#include "corvane/feed/NXRssRetriever.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "corvane/feed/FeedErrorCodes.h"
#include "corvane/feed/RssClient.h"
#include "corvane/mime/Email.h"
#include "corvane/mime/EmlCompose.h"
#include "corvane/mime/JapaneseCharset.h"
#include "corvane/store/AccountErrorCodes.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXClassifier.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/NXStorageInterface.h"
#include "corvane/store/PhoneStatus.h"
#include "corvane/transfer/ListenerSlot.h"
#include "corvane/transfer/MailAccount.h"
#include "corvane/transfer/NXRASController.h"
#include "corvane/transfer/RetrievalBatch.h"
#include "corvane/transfer/TransferErrorCodes.h"
#include "platform/debug/DebugOutput.h"

namespace {

// The item number SetIndicator and the disk-full branches pass to SetPhoneStatus. The values
// written with it here are 1 after a failure, 2 when the store is full and 4 when no connection
// could be made.
constexpr unsigned kItemRecvEmail = 13;  // the phone's mail indicator
// RetrieveSelectedMessages lets this error word pass when it reads a message's unique id; any
// other code ends the call.
constexpr uint32_t kMissingAttribute = 0x2004721;

// Listener events.
enum : unsigned { kEvStored = 0, kEvPartStored = 1, kEvError = 2, kEvConnection = 6 };

// Together with kFeedAccount this lets DeleteOldData open the feed account on its own, independent
// of the account object the caller passed in.
constexpr char16_t kFeedKey[] = u"Software\\Varken\\Tidewire";
constexpr char16_t kFeedAccount[] = u"Server";

void Trace(const char* text) { plat::OutputDebugStringA(text); }

// Takes ownership of a pointer returned by an Open call, so the object is deleted on every return
// path. A null pointer stays null and is tested by the caller.
template <typename T>
std::unique_ptr<T> Own(T* p) {
  return std::unique_ptr<T>(p);
}

// Both ends count: CRVN_ERR_FEED_FILE_SHORT (0x2000201) is the lowest code that passes, while
// CRVN_ERR_FEED_FILE_OPEN (0x2000002) lies below the range and is treated as an ordinary failure.
bool IsDiskFull(uint32_t code) { return code >= 0x2000201 && code <= 0x20003FE; }

}  // namespace

struct NXRssRetriever::Impl {
  // The feed client's events go to OnReceiveMessage.
  struct RssAdaptor final : RssClient::NotifyRss {
    explicit RssAdaptor(Impl* owner) : owner(owner) {}
    bool OnEvent(int code, long wParam, long lParam) override { return owner->OnReceiveMessage(code, wParam, lParam); }
    Impl* owner;
  };
  // The controller's switch notices become connection events.
  struct RasAdaptor final : NXRASController::NotifyRas {
    explicit RasAdaptor(Impl* owner) : owner(owner) {}
    void OnEvent(int kind, long state, long extra) override { owner->OnRASReceiveMessage(kind, state, extra); }
    Impl* owner;
  };

  RssClient client;
  RssAdaptor rssAdaptor{this};
  RasAdaptor rasAdaptor{this};
  std::unique_ptr<NXClassifier> classifier;
  // The account's lock and store batch for the run in progress.
  std::unique_ptr<RetrievalBatch> run;
  ListenerSlot<Notify> listener;
  // Maps an item's id to the stored message it came from. Only RetrieveSelectedMessages fills it,
  // and OnItem takes an id found here as a replacement, not a new item.
  std::map<std::string, stMsgID_Partial> selected;
  // Handed to the client by address in Prepare, so it lives here beside the client and not on the
  // stack of a run.
  MailAccount record;
  NXAccountInfoInterface* account = nullptr;
  // Set to true at the start of each run; after that, failures only ever turn it to false, so one
  // failed item makes the whole run return false.
  bool result = true;
  // The mode of the current run: the caller's value in RetrieveMessages, 2 for a selected
  // retrieval, 4 for clearing. OnItem checks for 2 to leave the last item id alone.
  uint32_t kind = 0;
  bool kAccountMode = false;
  NXAccountInfoInterface::Attributes settings;
  uint32_t saved = 0;
  int32_t allowed = 0;     // the message limit does not apply to feeds
  uint32_t shortfall = 0;
  // Set once the indicator shows 2 for a full store, so the general failure value 1 does not
  // overwrite it. Each new save or replacement starts by clearing it.
  bool diskFull = false;
  bool clearing = false;
  // Starts as the list loaded with the account; SaveUidList appends the client's ids and writes
  // the result back.
  std::vector<std::u16string> uidList;
  bool periodic = false;
  // The listener's last QueryActive answer. It keeps its old value when a query writes nothing.
  bool mainActive = false;
  int32_t received = 0;
  bool withinLimit = true;
  std::atomic<bool> cancelled{false};
  // Set only by the client's error event. A failed store goes through StoreFailed, which clears
  // result but leaves this flag alone.
  bool errorSeen = false;
  bool partialSeen = false;
  uint32_t lastError = 0;

  Impl() {
    // A refused registration is only traced. The adaptor is already constructed here, because
    // members are initialised before the constructor body runs.
    if (!client.registerNotifyRss(&rssAdaptor)) Trace("Fail to register to RssClient at constructor of NXRetriever.\r\n");
  }

  // --- listener ------------------------------------------------------------

  void Send(unsigned event, long wParam, long lParam = 0) {
    if (listener) listener.get()->OnEvent(event, wParam, lParam);
  }

  // Codes that go to the listener and stay in the error word as well.
  void Report(uint32_t code) {
    SetCorvaneError(code);
    Send(kEvError, static_cast<long>(code));
  }

  // Codes that go to the listener, or into the error word when none listens.
  void ReportOrSet(uint32_t code) {
    if (listener)
      Send(kEvError, static_cast<long>(code));
    else
      SetCorvaneError(code);
  }

  // Outside periodic mode, or without a listener, it answers true without asking, and mainActive
  // stays as it was.
  bool ActiveQuilloNow() {
    if (!periodic || !listener) return true;
    return listener.get()->QueryActive(&mainActive);
  }

  // Decides whether the phone's indicator may be changed. Account mode always allows it; otherwise
  // the run must be periodic, have a listener, and the main program must not be in front. With
  // periodic set and QueryActive writing true, for example, the answer is false and the indicator
  // is left alone.
  bool Background() {
    if (kAccountMode) return true;
    if (!periodic) return false;
    ActiveQuilloNow();
    return listener && !mainActive;
  }

  void SetIndicator(unsigned value) {
    if (Background()) SetPhoneStatus(kItemRecvEmail, value);
  }

  // Translates the controller's state numbers into the listener's, which are ordered differently:
  // 1 stays 1 (connecting), 2 becomes 3 (about to disconnect) and 3 becomes 2 (connected). Other
  // states, and any kind but 0, are traced and then dropped.
  void OnRASReceiveMessage(int kind, long state, long) {
    char line[48];
    std::snprintf(line, sizeof line, "***Retriever::SendMessage(%ld)\r\n", state);
    Trace(line);
    if (kind != 0) return;
    if (state == 1) Send(kEvConnection, 1);
    if (state == 2) Send(kEvConnection, 3);
    if (state == 3) Send(kEvConnection, 2);
  }

  // --- run frame -----------------------------------------------------------

  bool CheckAccount(NXAccountInfoInterface* a) {
    if (a) return true;
    ReportOrSet(CRVN_ERR_RETR_NO_ACCOUNT);
    return false;
  }

  // Uses the account member, so the caller must set it first. On failure there is nothing to
  // release, so callers only reset their own state.
  bool Connect(NXRASController* controller, void** connection) {
    long rc = 0;
    *connection = controller->EstablishConnection(&rc, account);
    if (*connection) return true;
    Trace("=== NXRssRetriever::RetrieveMessages - Fail to establish RAS. SetPhoneStatus(4)\r\n");
    SetIndicator(4);
    ReportOrSet(CRVN_ERR_RETR_NO_CONNECTION);
    return false;
  }

  void Release(NXRASController* controller) {
    long rc = 0;
    if (!controller->ReleaseConnection(&rc)) ReportOrSet(CRVN_ERR_RETR_RELEASE);
  }

  // The listener hears of the disconnect before the connection is released, as event value 3
  // promises.
  void Disconnect(NXRASController* controller) {
    Send(kEvConnection, 3);
    Release(controller);
  }

  // An 8-bit password: empty, or not convertible, means the stored one.
  static std::u16string WidePassword(const std::string& password) {
    std::u16string wide;
    if (password.empty()) return wide;
    if (ConvertStringToWide(password, wide) <= 0) {
      // The run goes on with the stored password; only the error word records the failed
      // conversion. Clearing the output drops whatever a partial conversion may have left in it.
      SetCorvaneError(CRVN_ERR_ACC_UID_CONVERT);
      wide.clear();
    }
    return wide;
  }

  bool SetMailAccount(const std::u16string& password) {
    // Starts from empty attributes so that no value of a previously loaded account survives in
    // fields this request does not fill.
    settings = NXAccountInfoInterface::Attributes{};
    settings.mask0 = 0xBCDF7E;
    settings.mask1 = 2;
    if (!LoadRetrievalAccount(account, password, &settings, &record)) return false;
    kAccountMode = settings.bKaccount;
    uidList = record.uidList;
    return true;
  }

  // Commits the batch before any id is written, so the list never names items whose storing
  // failed; after a failed commit the old list stays. Otherwise the client's ids are appended to
  // the loaded ones: a loaded list {a, b} and a client list {c} are saved as {a, b, c}. Duplicates
  // are not removed here.
  void SaveUidList() {
    if (run && !run->Commit()) {
      StoreFailed(GetCorvaneError());
      return;
    }
    std::vector<std::u16string> fromClient;
    client.getUidlList(fromClient);
    uidList.insert(uidList.end(), fromClient.begin(), fromClient.end());
    account->SaveUIDL(uidList);
  }

  // Returns the per-run state to its start and drops the batch, and with it the account's lock.
  // The fields result, kind, lastError and selected are not touched, so the operations set or
  // clear those themselves.
  void ResetRun() {
    received = 0;
    withinLimit = true;
    cancelled = false;
    diskFull = false;
    saved = 0;
    allowed = 0;
    shortfall = 0;
    errorSeen = false;
    partialSeen = false;
    run.reset();
  }

  // --- storing ---------------------------------------------------------------

  bool SaveMessage(std::string& raw, const std::string& id, bool partial) {
    diskFull = false;
    // RetrieveMessages makes a classifier beforehand; the other operations rely on this one being
    // made with the first item. The nothrow form turns lack of memory into a null pointer that is
    // handled below.
    if (!classifier) classifier.reset(new (std::nothrow) NXClassifier);
    bool ok = classifier && classifier->SaveToFolder(raw, id, partial, account);
    // Must come before the error word is read below; otherwise a leftover code from an earlier
    // call could be taken for a full store.
    if (!classifier) SetCorvaneError(CRVN_ERR_RETR_NO_CLASSIFIER);
    if (!ok) {
      if (IsDiskFull(GetCorvaneError()) && Background()) {
        SetPhoneStatus(kItemRecvEmail, 2);
        Trace("NXRssRetriever::SaveMessages() --- Disk Full Err\r\n");
        diskFull = true;
      }
      Trace("NXRssRetriever::SaveMessage() --- result is Fail.\r\n");
    }
    return ok;
  }

  // Overwrites the stored message in place, so it keeps its message id and folder. The new text is
  // decoded only to learn whether it has attachments. Attributes are written after the text, so a
  // failed write leaves the old ones standing.
  bool ReplaceMessage(NXStorageInterface& store, const std::string& raw, const std::string& id) {
    diskFull = false;
    auto it = selected.find(id);
    if (it == selected.end()) {
      SetCorvaneError(CRVN_ERR_RETR_NOT_SELECTED);
      return false;
    }
    auto message = Own(store.OpenMessage(it->second.messageId));
    if (!message) return false;
    Email mail;
    EmlCompose().Decode(&mail, &raw);
    if (!message->Write(raw)) {
      if (IsDiskFull(GetCorvaneError()) && Background()) {
        SetPhoneStatus(kItemRecvEmail, 2);
        diskFull = true;
      }
      return false;
    }
    NXMessageInterface::Attributes attributes;
    attributes.mask = NXMessageInterface::kUnread | NXMessageInterface::kAttachment | NXMessageInterface::kPartial;
    // A replaced item counts as unread again and as complete. The attachment flag follows the new
    // text: 1 with at least one attachment, 0 with none.
    attributes.unread = 1;
    attributes.attachment = mail.attachments.empty() ? 0 : 1;
    attributes.partial = 0;
    return message->SetAttributes(attributes);
  }

  // A failed store of a delivered item.
  void StoreFailed(uint32_t code) {
    result = false;
    if (!diskFull) SetIndicator(1);
    lastError = code;
    Send(kEvError, static_cast<long>(code));
  }

  bool OnItem(NXStorageInterface& store, bool complete, long wParam, long lParam) {
    std::string raw, id;
    client.getData(raw, id);
    if (raw.empty() || id.empty()) {
      // The text is checked first, so an item lacking both text and id is reported as
      // CRVN_ERR_RETR_EMPTY_TEXT.
      const uint32_t code = raw.empty() ? CRVN_ERR_RETR_EMPTY_TEXT : CRVN_ERR_RETR_EMPTY_UID;
      SetCorvaneError(code);
      StoreFailed(code);
      return false;
    }
    const bool isSelected = selected.count(id) != 0;
    // A selected id rewrites its stored message; with kind 2 the test stops before SaveLastUID, so
    // the last id stays. Any other id goes through the classifier and then the batch, and a failed
    // CommitIfDue counts as a failed store even if the item itself was filed.
    if (complete) {
      // A new item's id is recorded with its batch; a replaced one's at once.
      const bool stored = isSelected ? ReplaceMessage(store, raw, id) && (kind == 2 || account->SaveLastUID(id))
                                     : SaveMessage(raw, id, false) && (!run || run->CommitIfDue());
      if (!stored) {
        StoreFailed(GetCorvaneError());
        return false;
      }
      ++saved;
      Send(kEvStored, wParam, lParam);
      return true;
    }
    partialSeen = true;
    if (isSelected) {
      // A selected item must come back whole; the stored one stays.
      result = false;
      if (!diskFull) SetIndicator(1);
      SetCorvaneError(CRVN_ERR_RETR_SELECTED_PARTIAL);
      lastError = CRVN_ERR_RETR_SELECTED_PARTIAL;
      Send(kEvError, static_cast<long>(CRVN_ERR_RETR_EMPTY_UID));
      return true;
    }
    if (!SaveMessage(raw, id, true) || (run && !run->CommitIfDue())) StoreFailed(GetCorvaneError());
    ++saved;
    Send(kEvPartStored, wParam, lParam);
    return true;
  }

  // Answers the client's request for the present text of a selected item. The client names the
  // item by id through getData, selected gives the message, and the text goes back through
  // setRawMailData before the event returns. An unknown id, or a message that cannot be opened or
  // read, gives false.
  bool StoredTextRequest(NXStorageInterface& store) {
    std::string raw, id;
    client.getData(raw, id);
    auto it = selected.find(id);
    if (it == selected.end()) {
      SetCorvaneError(CRVN_ERR_RETR_NOT_SELECTED);
      return false;
    }
    auto message = Own(store.OpenMessage(it->second.messageId));
    std::string text;
    if (!message || !message->Read(&text)) return false;
    client.setRawMailData(text);
    return true;
  }

  // Empties the child folders of the feed account's inbox ("News", "Adv")
  // before a parsed feed's items arrive; items in the inbox itself stay.
  static bool DeleteOldData() {
    auto feed = Own(NXAccountInfoInterface::OpenAccountInfo(kFeedAccount, kFeedKey));
    if (!feed) return false;
    auto store = Own(feed->OpenStorage());
    if (!store) return false;
    NXAccountInfoInterface::Attributes trays;
    // Asks for the folder ids; ulJusinTrayID, read below to open the inbox, is valid only after
    // this request succeeds.
    trays.mask0 = 0x10000000;
    if (!feed->GetAccountInfoAttributes(&trays)) return false;
    auto inbox = Own(store->OpenFolder(trays.ulJusinTrayID));
    if (!inbox) return false;
    std::vector<uint32_t> children;
    inbox->GetFolderIds(&children);
    // Takes each child folder the inbox lists, without comparing names. Without children the loop
    // does nothing and the call succeeds. A child that cannot be opened or read ends the pruning,
    // with the folders before it already emptied.
    for (uint32_t child : children) {
      auto folder = Own(inbox->OpenFolder(child));
      if (!folder) return false;
      std::vector<uint32_t> ids;
      if (!folder->GetMessageIds(&ids)) return false;
      // The ids are listed through the inbox's view of the folder, but removed through the same
      // folder opened from the store. If that second open fails, the folder is skipped.
      if (auto same = Own(store->OpenFolder(child))) same->RemoveMessage(ids);
    }
    return true;
  }

  bool OnReceiveMessage(int code, long wParam, long lParam) {
    // The account is set only while a run is in progress, and Finish clears it, so an event
    // arriving outside a run is refused.
    if (!account) return false;
    // The store is opened anew for each event and closed when the handler returns.
    auto store = Own(account->OpenStorage());
    if (!store) return false;
    switch (code) {
      case RssClient::MSG_RssParsed:
        // The pruning sees every item stored so far.
        if (run) run->Commit();
        // The result is ignored: a feed whose old items could not be pruned is still received.
        DeleteOldData();
        return true;
      case RssClient::MSG_RssNewMessage:
        return OnItem(*store, true, wParam, lParam);
      case RssClient::MSG_RssNewPartMessage:
        return OnItem(*store, false, wParam, lParam);
      case RssClient::MSG_RssStoredTextWanted:
        return StoredTextRequest(*store);
      case RssClient::MSG_RssErrorOccured: {
        const uint32_t error = static_cast<uint32_t>(wParam);
        errorSeen = true;
        result = false;
        lastError = error;
        // Code 0 leaves the indicator alone. CRVN_ERR_POP_DISK_FULL shows 2 and other codes show
        // 1, unless a failed save has already put 2 there.
        if (!diskFull && error != 0) SetIndicator(error == CRVN_ERR_POP_DISK_FULL ? 2 : 1);
        shortfall = 0;
        // Set before the event is sent, so a listener that reads the error word during the call
        // finds this code.
        SetCorvaneError(error);
        Send(kEvError, wParam, lParam);
        return true;
      }
      default:
        return true;
    }
  }

  // --- operations ------------------------------------------------------------

  // Connects and fills the record; false (already reported) when either fails.
  bool Prepare(NXRASController* controller, const std::u16string& password, void** connection) {
    // The connection comes first; if the account then fails to load, it is released again here, so
    // the callers have only their own state to reset.
    if (!Connect(controller, connection)) return false;
    if (!SetMailAccount(password)) {
      Disconnect(controller);
      return false;
    }
    client.setAccount(&record, *connection);
    return true;
  }

  // Common end of the three operations once the client has run. It disconnects only after a
  // failure and only when asked to; a successful run makes no release call and sends no event
  // value 3. Clearing the account at the end makes OnReceiveMessage refuse later events.
  bool Finish(NXRASController* controller, bool releaseOnFailure) {
    char line[64];
    std::snprintf(line, sizeof line, "=== Retrieve Messages, Finish (status:[%d] ===\r\n", result ? 1 : 0);
    Trace(line);
    if (!result && releaseOnFailure) Disconnect(controller);
    if (errorSeen) {
      result = false;
      std::snprintf(line, sizeof line, "  Error Occured Code:[%08x]\r\n", lastError);
      Trace(line);
    }
    const bool r = result;
    ResetRun();
    account = nullptr;
    return r;
  }
};

NXRssRetriever::NXRssRetriever() : impl_(std::make_unique<Impl>()) {}

NXRssRetriever::~NXRssRetriever() = default;

bool NXRssRetriever::registerNotify(Notify* listener) {
  if (impl_->listener.Register(listener)) return true;
  SetCorvaneError(CRVN_ERR_RETR_LISTENER);
  return false;
}

bool NXRssRetriever::RetrieveMessages(NXAccountInfoInterface* account, NXRASController* controller, int mode) {
  Impl& s = *impl_;
  Trace("********** Retrieve Messages, Start **********\r\n");
  if (!s.CheckAccount(account) || !controller) return false;
  // Must precede Prepare, since Connect and SetMailAccount work on this member and the client's
  // events are refused without it.
  s.account = account;
  s.run = std::make_unique<RetrievalBatch>(account);
  // Ids left from a selected retrieval would make OnItem replace old messages instead of filing
  // new items.
  s.selected.clear();
  controller->RegisterNotifyRas(&s.rasAdaptor);
  s.client.setRssMode(mode);
  s.kind = static_cast<uint32_t>(mode);
  s.result = true;
  s.Send(kEvConnection, 1);
  void* connection = nullptr;
  if (!s.Prepare(controller, u"", &connection)) {
    s.ResetRun();
    s.account = nullptr;
    return false;
  }
  s.Send(kEvConnection, 2);
  // Made before the fetch, so lack of memory ends the run before any item arrives.
  s.classifier.reset(new (std::nothrow) NXClassifier);
  if (!s.classifier) {
    SetCorvaneError(CRVN_ERR_RETR_NO_CLASSIFIER);
    s.Disconnect(controller);
    s.ResetRun();
    s.account = nullptr;
    return false;
  }
  s.client.GetRDF();
  // Has to run while the batch still exists, and before release is worked out, because a failed
  // commit clears result.
  s.SaveUidList();
  s.classifier.reset();
  // A client error such as CRVN_ERR_FEED_HTTP sets errorSeen and clears result, so release is true
  // and Finish disconnects. When result is still true, release is false and the connection stays
  // up.
  const bool release =
      !s.result && (s.received > 0 || !s.withinLimit || s.cancelled || s.diskFull || s.errorSeen);
  return s.Finish(controller, release);
}

bool NXRssRetriever::RetrieveSelectedMessages(const std::vector<uint32_t>& messageIds,
                                              NXAccountInfoInterface* account, NXRASController* controller,
                                              std::string password) {
  Impl& s = *impl_;
  Trace("=== Retrieve Messages(S), Start ===\r\n");
  if (!s.CheckAccount(account) || !controller) return false;
  s.account = account;
  controller->RegisterNotifyRas(&s.rasAdaptor);
  s.selected.clear();
  std::vector<std::string> downloads;
  {
    // This store lives only inside the block, so it is closed before the batch is made and the
    // connection opened.
    auto store = Own(account->OpenStorage());
    if (!store) return false;
    for (uint32_t id : messageIds) {
      auto message = Own(store->OpenMessage(id));
      if (!message) return false;
      NXMessageInterface::Attributes attributes;
      attributes.mask = NXMessageInterface::kUniqueId;
      if (!message->GetAttributes(&attributes) && GetCorvaneError() != kMissingAttribute) return false;
      // Each item id may stand for one message only, or a refetched item would have no clear
      // target. With messageIds {12, 12} the second emplace finds the id taken, and the call ends
      // before any connection is made.
      if (!s.selected.emplace(attributes.uniqueId, stMsgID_Partial{id, false}).second) {
        SetCorvaneError(CRVN_ERR_RETR_SELECTED_TWICE);
        s.selected.clear();
        return false;
      }
      downloads.push_back(attributes.uniqueId);
    }
  }
  s.run = std::make_unique<RetrievalBatch>(account);
  s.result = true;
  s.Send(kEvConnection, 1);
  void* connection = nullptr;
  if (!s.Prepare(controller, Impl::WidePassword(password), &connection)) {
    s.ResetRun();
    s.account = nullptr;
    return false;
  }
  s.Send(kEvConnection, 2);
  s.client.setRssMode(2);
  // Makes OnItem leave the last item id unchanged: refetched items are older ones, and saving
  // their ids could move it back.
  s.kind = 2;
  s.client.setDownloadList(downloads);
  s.client.ReGet();
  s.SaveUidList();
  // Cleared only after ReGet has returned, since OnItem and StoredTextRequest look items up here
  // during that call.
  s.selected.clear();
  return s.Finish(controller, true);
}

// Runs like RetrieveMessages in mode 4, but sends no connecting or connected event of its own and
// does not merge the client's ids into the saved list.
bool NXRssRetriever::ClearMessagesOnPopServer(NXAccountInfoInterface* account, NXRASController* controller,
                                              std::string password) {
  Impl& s = *impl_;
  if (!s.CheckAccount(account) || !controller) return false;
  s.account = account;
  s.selected.clear();
  controller->RegisterNotifyRas(&s.rasAdaptor);
  s.run = std::make_unique<RetrievalBatch>(account);
  s.clearing = true;
  s.result = true;
  void* connection = nullptr;
  if (!s.Prepare(controller, Impl::WidePassword(password), &connection)) {
    s.clearing = false;
    s.ResetRun();
    s.account = nullptr;
    return false;
  }
  // The fetched items are stored (through a classifier made at need).
  s.client.setRssMode(4);
  s.kind = 4;
  s.client.GetRDF();
  s.classifier.reset();
  // The id list is emptied only once the fetched items are committed; if the commit fails, the
  // saved list stays as it was.
  if (s.run->Commit()) s.account->SaveUIDL({});
  s.clearing = false;
  return s.Finish(controller, true);
}

// The flag here is cleared by ResetRun at the end of a run. The lasting part is the client's own
// cancel, which makes later runs report CRVN_ERR_FEED_CANCELLED.
void NXRssRetriever::CancelRetrieveMessages() {
  impl_->cancelled = true;
  impl_->client.cancel();
}

void NXRssRetriever::SetKAccountMode() { impl_->kAccountMode = true; }
void NXRssRetriever::CancelKAccountMode() { impl_->kAccountMode = false; }
// Background reads this plain bool at every indicator change, so switching it takes effect at the
// next one. Unlike the cancel flag it is not atomic and belongs to the thread that makes the runs.
void NXRssRetriever::StartPeriodicRetr() { impl_->periodic = true; }
void NXRssRetriever::FinishPeriodicRetr() { impl_->periodic = false; }
