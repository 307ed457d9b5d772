// Messages of the current account: ids with repair, attributes and flags,
// marking, deleting, moving, classifying, decoding, and the message-list
// rows with their header cache.
#include "corvane/mime/EmlCompose.h"
#include "corvane/mime/Email.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXClassifier.h"
#include "platform/framework/WaitCursor.h"
#include "platform/text/CodePage.h"
#include "quillo/core/DataLayer_private.h"
#include "quillo/core/HeaderCache.h"
#include "quillo/foundation/ContactNames.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/foundation/ProgramRegistry.h"

namespace {

using FolderPtr = std::unique_ptr<NXFolderInterface>;
using MessagePtr = std::unique_ptr<NXMessageInterface>;

// These three codes choose the way out of GetMessageAttributesWithRepair: the first two lead to a
// repair of the folder's list, the third to storing the fields that the file's header lacks.
constexpr uint32_t kShortFile = 0x02000047;
constexpr uint32_t kUnknownFormat = 0x0200008C;
constexpr uint32_t kOldHeader = 0x02004721;
// GetMessageStateFlags asks with this mask and StateFlags reads six fields from the answer, so a
// field added there has to be covered here too.
constexpr uint32_t kStateMask = 0x180F;

// Built on the first call and shared by all rows. Rows are found by message id alone, so a row
// cached while listing one folder also serves another.
HeaderCache& Cache() {
  static HeaderCache cache(kHeaderCacheCapacity);
  return cache;
}

// Imported mail counts as received: its rows show the sender, and SetMessagesUnread accepts it.
bool IsReceivedKind(uint32_t kind) {
  return kind == NXMessageInterface::kOriginReceived || kind == NXMessageInterface::kOriginImported;
}

void StoreUnreadCount() {
  int unread = GetCurrentAccountUnreadCount();
  // A negative count means that counting failed; the number stored earlier is then kept instead of
  // being overwritten with a huge unsigned value.
  if (unread >= 0) SetAccountNoRead(GetCurrentAccountName(), static_cast<uint32_t>(unread));
}

// A message by id: the handle the open view holds when it is that message
// (an open and a release of another would each take the set's lock across
// processes), else one of its own.
class MessageRef {
 public:
  // HeldCurrentMessage answers only on the thread that opened the view's message and only for the
  // same id. In every other case a handle is opened here, and OpenStoreMessage shows the error if
  // the store refuses.
  explicit MessageRef(uint32_t messageId) : message_(HeldCurrentMessage(messageId)) {
    if (message_) return;
    owned_.reset(OpenStoreMessage(messageId));
    message_ = owned_.get();
  }
  // The pointer is borrowed: it must not be deleted, nor used after this object is gone or, for
  // the view's handle, after CloseCurrentMessage.
  NXMessageInterface* get() const { return message_; }
  NXMessageInterface* operator->() const { return message_; }
  explicit operator bool() const { return message_ != nullptr; }

 private:
  // Stays empty when the view's handle is used, so the destructor frees only a handle that was
  // opened here.
  MessagePtr owned_;
  NXMessageInterface* message_;
};

// Reads the attributes of one message, with repair.
bool ReadMessageAttributes(const MessageRef& message, uint32_t folderId, uint32_t mask,
                           NXMessageInterface::Attributes* attributes) {
  // An empty reference needs no report here, as the failed open has already shown the store's
  // error.
  if (!message) return false;
  attributes->mask = mask;
  return GetMessageAttributesWithRepair(message.get(), attributes, folderId);
}
bool ReadMessageAttributes(uint32_t messageId, uint32_t folderId, uint32_t mask,
                           NXMessageInterface::Attributes* attributes) {
  // The temporary lives until the full expression ends, so the handle stays open during the whole
  // read, including an upgrade of the header.
  return ReadMessageAttributes(MessageRef(messageId), folderId, mask, attributes);
}

bool WriteMessageAttributes(NXMessageInterface* message, const NXMessageInterface::Attributes& attributes) {
  const bool ok = message->SetAttributes(attributes);
  // Counted before the result is looked at, so flags read before a failed write are not taken as
  // current either.
  NoteMessageStatesChanged();
  if (ok) return true;
  ReportError(message->GetErrorInfo());
  return false;
}

// Writes the same header fields into many messages of a folder, made
// durable together; when that fails, one at a time (each failure shown, the
// rest go on), which also upgrades older headers.
bool WriteManyAttributes(const std::vector<uint32_t>& ids, uint32_t folderId,
                         const NXMessageInterface::Attributes& attributes) {
  // Nothing to write is a success, and the folder is not opened for it.
  if (ids.empty()) return true;
  {
    FolderPtr folder(OpenStoreFolder(folderId));
    // An error of the joint write is not shown, because the loop below tries each message again
    // and shows what still fails. The inner block closes the folder before that loop opens
    // messages.
    const bool written = folder && folder->SetMessagesAttributes(ids, attributes);
    NoteMessageStatesChanged();
    if (written) return true;
  }
  bool ok = true;
  for (uint32_t id : ids) {
    MessagePtr message(OpenStoreMessage(id));
    if (!message) {
      ok = false;
      continue;
    }
    // The compound assignment runs the write for each message even when ok is already false; a
    // short-circuit "ok && ..." would stop after the first failure.
    ok &= WriteMessageAttributes(message.get(), attributes);
  }
  return ok;
}

// The list's name for a message: the contact name of the address, else the
// name it carries when not empty, else the address.
std::u16string DisplayName(const std::u16string& address, const std::u16string& name) {
  std::u16string contact;
  if (FindContactDisplayName(address, &contact)) return contact;
  return name.empty() ? address : name;
}

bool ReadRaw(uint32_t messageId, std::string* raw) {
  const MessageRef message(messageId);
  if (!message) return false;
  // The handle may be the one the view holds, left wherever an earlier read ended, so reading
  // starts from the head.
  if (message->SeekToHead() && message->Read(raw)) return true;
  ReportError(message->GetErrorInfo());
  return false;
}

// LoadMessageHeader fills an array owned by the caller, so the vector gets its full size first.
// The count has to be that of the folder's list, which is why LoadMessageListRows passes the
// number of all ids and not just of the uncached ones.
bool LoadHeaders(NXFolderInterface* folder, size_t count, std::vector<NXFolderInterface::FolderMsgHeader>* headers) {
  headers->assign(count, NXFolderInterface::FolderMsgHeader{});
  return folder->LoadMessageHeader(headers->data(), static_cast<uint32_t>(count));
}

}  // namespace

// ---- Ids and attributes ----

bool GetMessageIdsWithRepair(uint32_t folderId, std::vector<uint32_t>* ids) {
  FolderPtr folder(OpenStoreFolder(folderId));
  if (!folder) return false;
  ids->clear();
  // RecoverFolderEntry refuses codes that do not call for a repair, and the first error is then
  // shown. After a repair the same handle reads again, into a cleared vector so that ids from the
  // failed read cannot remain, and a second failure replaces the code.
  if (folder->GetMessageIds(ids)) return true;
  uint32_t code = folder->GetErrorInfo();
  if (RecoverFolderEntry(folderId, code)) {
    PostFolderChanged(folderId);
    ids->clear();
    if (folder->GetMessageIds(ids)) return true;
    code = folder->GetErrorInfo();
  }
  ReportError(code);
  return false;
}

int CountOutboxMessages() {
  std::vector<uint32_t> ids;
  // An unreadable outbox gives -1, which a caller must keep apart from 0 for an empty one.
  if (!GetMessageIdsWithRepair(State().outboxId, &ids)) return -1;
  return static_cast<int>(ids.size());
}

// Gives the origin to store for a message whose older header lacks one: mail in a user folder
// under the inbox becomes received, mail in the outbox becomes written.
uint32_t MessageKindForFolderKind(uint32_t folderKind) {
  switch (folderKind) {
    case kFolderInbox:
    case kFolderPartial:
    case kFolderUserInbox:
      return NXMessageInterface::kOriginReceived;
    case kFolderSent:
    case kFolderUserSent:
      return NXMessageInterface::kOriginOutgoing;
    case kFolderDrafts:
    case kFolderOutbox:
      return NXMessageInterface::kOriginWritten;
    default:
      return NXMessageInterface::kOriginUnknown;
  }
}

// Reads the fields named in the mask. A damaged file leads to a repair of the folder and still to
// false; an older header has its missing fields stored and gives true; any other error is shown
// and gives false. The folder id must be that of the message's own folder, since both the repair
// and the stored kind depend on it.
bool GetMessageAttributesWithRepair(NXMessageInterface* message, NXMessageInterface::Attributes* attributes,
                                    uint32_t folderId) {
  if (message->GetAttributes(attributes)) return true;
  uint32_t code = GetCorvaneError();
  if (code == kShortFile || code == kUnknownFormat) {
    // No repair is started while automatic retrieval runs, as both would write the store. Even a
    // successful repair ends in false, because the attributes were not read.
    if (!IsCarrierAutoRetrievalRunning() && RecoverFolderEntry(folderId, code)) {
      // A file that is not a stored message at all was overwritten, not cut
      // short: the person is told, once, since recovery took it off the list
      // (its fatal row would close the program at every start). The box
      // comes before the change is posted: its message loop must not refill
      // the list whose fill called here.
      if (code == kUnknownFormat)
        ShowWarningText(GetMainWindowHandle(),
                        u"読み込めないメールがあったため、一覧から外しました。\n"
                        u"メールのファイルは削除せずに残してあります。");
      PostFolderChangedWithParent(folderId);
    }
    return false;
  }
  if (code != kOldHeader) {
    ReportError(code);
    return false;
  }
  // An older file header: store the fields it lacks, the kind from the folder.
  uint32_t folderKind = 0;
  // The kind is looked up only when the header lacks it, since for a user folder GetFolderKind has
  // to read the child lists of the inbox and perhaps the sent folder.
  if ((attributes->missing & NXMessageInterface::kOriginKind) && GetFolderKind(folderId, &folderKind))
    attributes->originKind = MessageKindForFolderKind(folderKind);
  // The mask is narrowed to the missing fields for the write, so fields the header already has are
  // not written again, and then put back because the caller's structure is used for both.
  const uint32_t callerMask = attributes->mask;
  attributes->mask = attributes->missing;
  bool ok = message->SetAttributes(*attributes);
  NoteMessageStatesChanged();
  attributes->mask = callerMask;
  if (ok) {
    attributes->missing = 0;
    return true;
  }
  code = message->GetErrorInfo();
  if (code == kOldHeader) return true;  // nothing more can be stored
  ReportError(code);
  return false;
}

namespace {
// Packs the states into one word for the list: an unread message with an attachment gives 1 + 2 =
// 3, a protected partial one 4 + 8 = 12. The origin kind goes into the second word unchanged.
void StateFlags(const NXMessageInterface::Attributes& a, uint32_t flags[2]) {
  flags[0] = (a.unread ? 1u : 0u) | (a.attachment ? 2u : 0u) | (a.protect ? 4u : 0u) | (a.partial ? 8u : 0u) |
             (a.attachmentsRemoved ? 16u : 0u);
  flags[1] = a.originKind;
}
}  // namespace

// A reader keeps the number from MessageStatesGeneration and treats its states as old once it
// differs. Release here and acquire there make changes written before the increment visible to a
// thread that sees the new number.
void NoteMessageStatesChanged() { State().messageStates.fetch_add(1, std::memory_order_acq_rel); }
uint32_t MessageStatesGeneration() { return State().messageStates.load(std::memory_order_acquire); }

bool GetMessageStateFlags(uint32_t messageId, uint32_t folderId, uint32_t flags[2]) {
  NXMessageInterface::Attributes a;
  // On failure the flags are left unset, so the caller must not read them.
  if (!ReadMessageAttributes(messageId, folderId, kStateMask, &a)) return false;
  StateFlags(a, flags);
  return true;
}

// ---- Flags ----

bool ToggleMessageProtection(uint32_t messageId, uint32_t folderId) {
  NXMessageInterface::Attributes a;
  // One reference serves both the read and the write, so the message is opened at most once.
  const MessageRef message(messageId);
  if (!ReadMessageAttributes(message, folderId, NXMessageInterface::kProtect, &a)) return false;
  a.mask = NXMessageInterface::kProtect;
  a.protect = a.protect ? 0 : 1;
  return WriteMessageAttributes(message.get(), a);
}

bool SetMessagesProtection(const std::vector<uint32_t>& ids, bool on, uint32_t folderId) {
  bool ok = true;
  std::vector<uint32_t> differing;
  for (uint32_t id : ids) {
    NXMessageInterface::Attributes a;
    if (!ReadMessageAttributes(id, folderId, NXMessageInterface::kProtect, &a)) {
      ok = false;
      continue;
    }
    // Only messages in the other state are written. With protection going on for 5, 6 and 7, and 6
    // already protected, the list is 5 and 7.
    if ((a.protect != 0) != on) differing.push_back(id);
  }
  NXMessageInterface::Attributes a;
  a.mask = NXMessageInterface::kProtect;
  a.protect = on ? 1 : 0;
  // The write stands before "&& ok" on purpose: in the other order one unreadable message would
  // keep all the others from being written.
  return WriteManyAttributes(differing, folderId, a) && ok;
}

bool SetMessageUnread(uint32_t messageId, bool unread, uint32_t folderId) {
  NXMessageInterface::Attributes a;
  const MessageRef message(messageId);
  if (!ReadMessageAttributes(message, folderId, NXMessageInterface::kUnread, &a)) return false;
  // A message already in the wanted state is a success without a write, a posted change or a new
  // count.
  if ((a.unread != 0) == unread) return true;
  a.mask = NXMessageInterface::kUnread;
  a.unread = unread ? 1 : 0;
  if (!WriteMessageAttributes(message.get(), a)) return false;
  PostSpecialFoldersChanged();
  StoreUnreadCount();
  return true;
}

bool SetMessagesUnread(const std::vector<uint32_t>& ids, bool unread, uint32_t folderId) {
  bool ok = true;
  std::vector<uint32_t> differing;
  for (uint32_t id : ids) {
    NXMessageInterface::Attributes a;
    if (!ReadMessageAttributes(id, folderId, NXMessageInterface::kUnread | NXMessageInterface::kOriginKind, &a)) {
      ok = false;
      continue;
    }
    // Only received mail is read or unread.
    if (IsReceivedKind(a.originKind) && (a.unread != 0) != unread) differing.push_back(id);
  }
  NXMessageInterface::Attributes a;
  a.mask = NXMessageInterface::kUnread;
  a.unread = unread ? 1 : 0;
  // As with protection, the write comes first, so messages that could be read are still changed
  // when another could not.
  ok = WriteManyAttributes(differing, folderId, a) && ok;
  if (ok) {
    PostSpecialFoldersChanged();
    StoreUnreadCount();
  }
  return ok;
}

// ---- Deleting, moving, classifying ----

bool DeleteMessage(uint32_t messageId) {
  NXStorageInterface* storage = GetCurrentStorage();
  if (!storage) return false;
  if (!storage->RemoveMessage(messageId)) {
    ReportError(storage->GetErrorInfo());
    return false;
  }
  // The caller names no folder and the store removes by id alone, so all special folders and the
  // user folders below them are told.
  PostSpecialFoldersChanged();
  StoreUnreadCount();
  return true;
}

void DeleteMessages(uint32_t folderId, const std::vector<uint32_t>& ids) {
  FolderPtr folder(OpenStoreFolder(folderId));
  if (folder && !folder->RemoveMessage(ids)) ReportError(folder->GetErrorInfo());
  // Closed before the change is posted, since finding the parent opens folders of its own. The
  // posts and the new count follow a failed removal too, so the windows can catch up with whatever
  // the store now holds.
  folder.reset();
  PostFolderChangedWithParent(folderId);
  StoreUnreadCount();
}

bool MoveMessages(const std::vector<uint32_t>& ids, uint32_t sourceId, uint32_t targetId) {
  plat::CWaitCursor wait;
  if (ids.empty()) return false;
  FolderPtr source(OpenStoreFolder(sourceId));
  if (!source) return false;
  FolderPtr target(OpenStoreFolder(targetId));
  if (!target) return false;
  bool ok = source->MoveMessage(ids, target.get());
  // The error belongs to the source handle and must be read before that handle is closed below.
  if (!ok) ReportFolderError(source->GetErrorInfo(), kOperationMove, targetId);
  source.reset();
  target.reset();
  // Posted after a failure as well. A move from a user folder under the inbox to one under the
  // sent folder posts four changes: both folders and both parents.
  PostFolderChangedWithParent(sourceId);
  PostFolderChangedWithParent(targetId);
  return ok;
}

bool MoveBetweenDraftsAndOutbox(uint32_t messageId, bool toOutbox) {
  const uint32_t sourceId = toOutbox ? State().draftsId : State().outboxId;
  const uint32_t targetId = toOutbox ? State().outboxId : State().draftsId;
  FolderPtr source(OpenStoreFolder(sourceId));
  if (!source) return false;
  FolderPtr target(OpenStoreFolder(targetId));
  if (!target) return false;
  bool ok = source->MoveMessage(messageId, target.get());
  if (ok)
    source->FlushMessageHeader();
  else
    ReportFolderError(source->GetErrorInfo(), kOperationDraftsOutbox, targetId);
  // Neither drafts nor outbox is a user folder, so there is no parent to tell.
  PostFolderChanged(sourceId);
  PostFolderChanged(targetId);
  return ok;
}

bool ClassifyFolderAgain(uint32_t folderId) {
  uint32_t kind = 0;
  if (!GetFolderKind(folderId, &kind)) return false;
  if (kind != kFolderInbox && kind != kFolderSent && kind != kFolderUserInbox && kind != kFolderUserSent)
    return false;
  std::vector<uint32_t> ids;
  // The ids are copied before the first move, because classifying can take messages out of the
  // very folder being walked.
  if (!GetMessageIdsWithRepair(folderId, &ids)) return false;
  bool ok = true;
  NXClassifier classifier;
  for (uint32_t id : ids) {
    // The first failure ends the run, while messages classified before it stay where they were
    // put. The changes below are therefore posted in either case.
    if (!classifier.MoveToFolder(id, GetCurrentAccountInfo())) {
      ReportFolderError(GetCorvaneError(), kOperationClassify, classifier.TargetFolderId());
      ok = false;
      break;
    }
  }
  // A message may have gone to a user folder, so both trees are posted, not only the folder that
  // was classified.
  PostFolderTreeChanged(State().inboxId);
  PostFolderTreeChanged(State().sentId);
  PostFolderChanged(State().partialTrayId);
  return ok;
}

bool RemoveMessageAttachments(const std::vector<uint32_t>& ids, uint32_t folderId) {
  plat::CWaitCursor wait;
  if (ids.empty()) return false;
  FolderPtr folder(OpenStoreFolder(folderId));
  if (!folder) return false;
  std::vector<uint32_t> failed;
  const bool removed = folder->RemoveAttachments(ids, &failed);
  // Counted whatever the result, so states read before the call are not reused after it.
  NoteMessageStatesChanged();
  if (!removed) {
    ReportError(folder->GetErrorInfo());
    return false;
  }
  PostFolderChanged(folderId);
  return true;
}

// ---- Decoding ----

bool DecodeStoredMessage(uint32_t messageId, Email* email, std::string* raw, void (*read)(uint32_t)) {
  if (!ReadRaw(messageId, raw)) return false;
  // Called once the bytes are in memory and before they are decoded: it runs even if decoding then
  // fails, but not if the read failed.
  if (read) read(messageId);
  EmlCompose codec;
  if (codec.Decode(email, raw)) return true;
  ReportError(codec.GetErrorInfo());
  return false;
}

bool DecodeStoredMessage(uint32_t messageId, Email* email, std::string* raw) {
  return DecodeStoredMessage(messageId, email, raw, nullptr);
}

bool DecodeStoredMessageSimple(uint32_t messageId, Email* email, std::string* raw, int mode) {
  if (!ReadRaw(messageId, raw)) return false;
  EmlCompose codec;
  if (codec.DecodeSimple(email, raw, mode)) return true;
  ReportError(codec.GetErrorInfo());
  return false;
}

int CountMessageParts(uint32_t messageId) {
  Email email;
  std::string raw;
  if (!DecodeStoredMessage(messageId, &email, &raw)) return -1;
  // The whole message is read and decoded for this number. Two inline files and one attachment
  // give 3, or 2 when the mail is a picture mail.
  int parts = static_cast<int>(email.inlineFiles.size() + email.attachments.size());
  return email.pictureMail ? parts - 1 : parts;
}

bool GetMessageHeaderText(uint32_t messageId, std::u16string* text) {
  std::string raw, header;
  if (!ReadRaw(messageId, &raw)) return false;
  EmlCompose codec;
  // The header comes out as Shift-JIS bytes and is converted only after success, so the caller's
  // text stays as it was on failure.
  if (!codec.GetHeader(raw, &header)) {
    ReportError(codec.GetErrorInfo());
    return false;
  }
  *text = plat::SjisToWide(header);
  return true;
}

// ---- Rows ----

void DropCachedRow(uint32_t messageId) {
  // The row goes before the number moves: a thread that sees the new number and asks again does
  // not get the old row.
  Cache().Drop(messageId);
  NoteMessageStatesChanged();
}
void ClearHeaderCache() {
  Cache().Clear();
  NoteMessageStatesChanged();
}
size_t HeaderCacheSize() { return Cache().Size(); }

bool GetMessageListRow(uint32_t folderId, uint32_t messageId, NXListRow* row) {
  // A hit touches neither the store nor the folder id, so whatever changes a shown field has to
  // drop the row first.
  if (Cache().Find(messageId, row)) return true;
  uint32_t flags[2];
  // Comes before decoding, as it can repair the folder or upgrade the header, and it supplies the
  // kind that decides between sender and recipient.
  if (!GetMessageStateFlags(messageId, folderId, flags)) return false;
  Email email;
  std::string raw;
  if (!DecodeStoredMessage(messageId, &email, &raw)) return false;
  NXListRow entry;
  entry.messageId = messageId;
  if (IsReceivedKind(flags[1])) {
    entry.displayName = DisplayName(email.from, email.fromName);
  } else if (!email.to.empty()) {
    // Mail that was not received shows its first recipient only. An address that cannot be parsed
    // is reported, but the row is still built and cached with an empty name.
    std::u16string address, name;
    EmlCompose codec;
    if (codec.ParseAddress(email.to[0], &address, &name))
      entry.displayName = DisplayName(address, name);
    else
      ReportError(codec.GetErrorInfo());
  }
  entry.subject = email.subject;
  entry.date = email.date;
  // Reached only with a complete entry; the early returns above cache nothing, so a failed message
  // is tried again next time.
  Cache().Add(entry);
  *row = entry;
  return true;
}

bool LoadMessageListRows(uint32_t folderId, const std::vector<uint32_t>& ids, uint32_t folderKind,
                         std::vector<NXListRow>* rows) {
  // One contacts connection and its name caches for the whole fill.
  ContactSessionScope contacts;
  // Row i belongs to id i. resize keeps rows already in the vector, so a caller that wants
  // unfilled rows blank has to pass it empty.
  rows->resize(ids.size());
  if (folderKind == kFolderPartial) {
    bool ok = true;
    // Partial mail is built from the messages themselves, not from the folder's header records,
    // and one failure does not stop the rest.
    for (size_t i = 0; i < ids.size(); ++i) ok &= GetMessageListRow(folderId, ids[i], &(*rows)[i]);
    return ok;
  }
  std::vector<NXFolderInterface::FolderMsgHeader> headers;
  bool headersLoaded = false;
  for (size_t i = 0; i < ids.size(); ++i) {
    NXListRow& row = (*rows)[i];
    if (Cache().Find(ids[i], &row)) continue;
    // The headers are loaded at the first row missing from the cache, once for the whole fill; a
    // list that is fully cached never opens the folder.
    if (!headersLoaded) {
      FolderPtr folder(OpenStoreFolder(folderId));
      if (!folder) return false;
      if (!LoadHeaders(folder.get(), ids.size(), &headers)) {
        uint32_t code = folder->GetErrorInfo();
        // A list that another thread changed since the caller read it is no
        // damage: the caller reloads. Repairing then would rebuild the list
        // under that thread's writes.
        std::vector<uint32_t> now;
        if (folder->GetMessageIds(&now) && now.size() != ids.size()) {
          PostFolderChangedWithParent(folderId);
          return false;
        }
        if (!IsCarrierAutoRetrievalRunning() && RecoverFolderEntry(folderId, code)) {
          std::vector<uint32_t> fresh;
          // The load is tried again with the new number of ids, as the repair may have changed it.
          // Success still returns false because the caller's ids are out of date.
          if (folder->GetMessageIds(&fresh) && LoadHeaders(folder.get(), fresh.size(), &headers)) {
            // The list changed under the caller: it reloads.
            PostFolderChangedWithParent(folderId);
            return false;
          }
          code = folder->GetErrorInfo();
        }
        ReportError(code);
        return false;
      }
      headersLoaded = true;
    }
    // Matched by id, so the records need not be in the order of the ids. The search is linear:
    // 1000 uncached rows can take up to 1000 x 1000 comparisons.
    auto record = std::find_if(headers.begin(), headers.end(),
                               [&](const NXFolderInterface::FolderMsgHeader& h) { return h.messageId == ids[i]; });
    // A message without a record leaves its row unfilled, and the fill goes on.
    if (record == headers.end()) continue;
    uint32_t flags[2];
    // The rows from here on stay as they are; the list shows what it has.
    if (!GetMessageStateFlags(ids[i], folderId, flags)) return true;
    NXListRow entry;
    entry.messageId = ids[i];
    if (IsReceivedKind(flags[1])) {
      entry.displayName = DisplayName(NXRecordText(record->sender), NXRecordText(record->shortSender));
    } else {
      // The record's recipient serves directly as the address to look up, and is itself shown when
      // no contact matches.
      std::u16string recipient = NXRecordText(record->recipient);
      std::u16string contact;
      if (FindContactDisplayName(recipient, &contact))
        entry.displayName = contact;
      else
        entry.displayName = recipient;
    }
    // Taken from the record without decoding the message, whereas GetMessageListRow uses the
    // decoded subject. Both fill the same cache, so the one that comes first decides what is shown
    // until the row is dropped.
    entry.subject = NXRecordText(record->shortSubject);
    entry.date = record->date;
    Cache().Add(entry);
    row = entry;
  }
  return true;
}
