// A folder on disk: child index, message list and header cache joined with
// the store's message set, within the store's limits; see the header.
// Not thread-safe: each file class locks itself per call.
#include "corvane/store/NXStandardFolder.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_set>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/FolderErrorCodes.h"
#include "corvane/store/NXFileUtil.h"
#include "corvane/store/NXFolderSet.h"
#include "corvane/store/NXMessage.h"
#include "corvane/store/NXMessageSet.h"
#include "corvane/store/NXStoreBatch.h"
#include "corvane/store/NXStoreTestHooks.h"
#include "platform/files/Files.h"
#include "platform/sync/NamedMutex.h"

namespace {

constexpr uint32_t kPictureMailWithoutSecondPart = 0x2002401;

bool Fail(uint32_t code) {
  SetCorvaneError(code);
  return false;
}

bool IsTrayId(uint32_t id) { return id == NXFolderInterface::kPartialTrayId || id == NXFolderInterface::kUnreadTrayId; }

// The ids once each, in their first order.
std::vector<uint32_t> Unique(const std::vector<uint32_t>& ids) {
  std::vector<uint32_t> out;
  std::unordered_set<uint32_t> seen;
  for (uint32_t id : ids)
    if (seen.insert(id).second) out.push_back(id);
  return out;
}

}  // namespace

NXStandardFolder::NXStandardFolder(uint32_t id, NXFolderSet* folderSet, NXMessageSet* messageSet,
                                   const std::u16string& bucketDir)
    : NXFolder(id, folderSet, messageSet, bucketDir) {
  if (messageSet) messages_.SetGoneTest([messageSet](uint32_t message) { return messageSet->IsGone(message); });
}

NXStandardFolder::~NXStandardFolder() = default;

bool NXStandardFolder::HasRoom() {
  return NXGU_HasFreeSpace(GetTreeDir(), kFreeSpaceFloor) || Fail(CRVN_ERR_STG_DISK_FULL);
}

// A destination that can hold records: a folder on disk other than this one.
bool NXStandardFolder::CheckDestination(NXFolder* destination) {
  if (!destination) return Fail(CRVN_INT_MISSING_ARGUMENT);
  if (!NXFolderSet::IsFolderIdValid(destination->GetFolderId())) return Fail(CRVN_INT_NO_SUCH_FOLDER);
  return true;
}

uint32_t NXStandardFolder::Load(const std::u16string& fldPath, const std::u16string& msgPath,
                                const std::u16string& fdbPath) {
  uint32_t r = folders_.Load(fldPath);
  if (r == CRVN_SUCCESS) DropLostChildren();
  if (r == CRVN_SUCCESS) r = messages_.Load(msgPath);
  if (r == CRVN_SUCCESS) r = headers_.Load(fdbPath);
  return r;
}

// ---- child folders ----

// A folder is listed before its files are made and its files go only after
// it has left the list, so a record whose files are all gone is left over
// from a move cut between its two saves (the folder is listed under its new
// parent too, and was removed there). Such a record would stop every walk of
// the tree: it goes.
bool NXStandardFolder::IsLost(uint32_t folderId) {
  NXFolderSet* set = GetFolderSet();
  if (!set || !NXFolderSet::IsFolderIdValid(folderId)) return false;
  const std::u16string base = set->FolderBasePath(folderId);
  for (const char16_t* ext : {u".fld", u".fld_tmp", u".fld_bak", u".msg", u".fdb"})
    if (plat::GetFileAttributes(base + ext) != plat::INVALID_FILE_ATTRIBUTES) return false;
  return true;
}

void NXStandardFolder::DropLostChildren() {
  std::vector<uint32_t> lost;
  std::vector<FolderEntryRec> kept;
  for (const FolderEntryRec& rec : folders_.records()) {
    if (IsLost(rec.id)) lost.push_back(rec.id);
    else kept.push_back(rec);
  }
  if (lost.empty()) return;
  // Written back when possible; dropped from the list in memory either way.
  for (uint32_t id : lost) folders_.Remove(id);
  folders_.Restore(std::move(kept));
}

bool NXStandardFolder::GetFolderIds(std::vector<uint32_t>* ids) {
  if (!ids) return Fail(CRVN_INT_MISSING_ARGUMENT);
  return folders_.GetIds(ids);
}

NXFolder* NXStandardFolder::OpenFolder(uint32_t folderId) {
  if (!IsTrayId(folderId)) {
    if (!NXFolderSet::IsFolderIdValid(folderId)) {
      Fail(CRVN_INT_NO_SUCH_FOLDER);
      return nullptr;
    }
    if (!folders_.Exists(folderId)) {
      Fail(CRVN_INT_NOT_A_CHILD);
      return nullptr;
    }
  }
  return GetFolderSet()->OpenFolder(folderId);
}

bool NXStandardFolder::CreateFolder(const std::u16string& name, uint32_t* folderId) {
  if (!folderId) return Fail(CRVN_INT_MISSING_ARGUMENT);
  // A name the index cannot hold would make the whole index unloadable.
  if (!NXFolderEntry::IsStorableName(name)) return Fail(CRVN_INT_FOLDER_NAME_NOT_STORABLE);
  NXFolderSet* set = GetFolderSet();
  const NXFolderSet::TreeWork work(set);
  if (set->GetUserFolderCount() >= NXFolderSet::kMaxUserFolders) return Fail(CRVN_ERR_STG_TOO_MANY_USER_FOLDERS);
  if (!HasRoom()) return false;
  uint32_t id = 0;
  if (!set->CreateFolder(&id)) return false;
  std::vector<FolderEntryRec> before = folders_.records();
  uint32_t r = folders_.Add(FolderEntryRec{0, id, name});
  if (r != CRVN_SUCCESS) {
    folders_.Restore(std::move(before));
    set->RemoveFolderFiles(id);
    return Fail(r);
  }
  FireFolderChanged(id);
  *folderId = id;
  return true;
}

bool NXStandardFolder::CheckChildRemovable(uint32_t folderId) {
  if (!NXFolderSet::IsFolderIdValid(folderId)) return Fail(CRVN_INT_NO_SUCH_FOLDER);
  if (!folders_.Exists(folderId)) return Fail(CRVN_INT_NOT_A_CHILD);
  if (GetFolderSet()->IsFolderOpen(folderId)) return Fail(CRVN_INT_FOLDER_OPEN);
  return true;
}

// Nothing in the folder's subtree is open: no folder (a sub-folder held by a
// handle would outlive its files) and no message (its removal would fail
// half-way through the tree).
bool NXStandardFolder::CheckSubtreeIdle(uint32_t folderId) {
  NXFolderSet* set = GetFolderSet();
  NXFolder* child = set->OpenFolder(folderId);
  if (!child) return false;
  bool ok = true;
  std::vector<uint32_t> ids;
  if (child->GetMessageIds(&ids) || GetCorvaneError() == CRVN_INT_HDRCACHE_COUNT_MISMATCH) {
    for (uint32_t id : ids)
      if (GetMessageSet()->IsMessageOpen(id)) {
        ok = Fail(CRVN_INT_MESSAGE_OPEN);
        break;
      }
  } else {
    ok = false;
  }
  std::vector<uint32_t> below;
  if (ok) ok = child->GetFolderIds(&below);
  below = Unique(below);
  for (size_t i = 0; ok && i < below.size(); ++i) {
    if (!NXFolderSet::IsFolderIdValid(below[i]) || IsLost(below[i])) continue;
    // An open folder here is also what stops a damaged index that loops.
    if (set->IsFolderOpen(below[i])) ok = Fail(CRVN_INT_FOLDER_OPEN);
    else ok = CheckSubtreeIdle(below[i]);
  }
  set->ReleaseFolder(child);
  return ok;
}

bool NXStandardFolder::RemoveFolder(uint32_t folderId) {
  // No free-space floor for removals: they only free room, and the user
  // must be able to make room on a full store.
  const NXFolderSet::TreeWork work(GetFolderSet());
  if (!CheckChildRemovable(folderId)) return false;
  if (IsLost(folderId)) {
    // Only the record is left (see DropLostChildren).
    std::vector<FolderEntryRec> before = folders_.records();
    uint32_t r = folders_.Remove(folderId);
    if (r != CRVN_SUCCESS) {
      folders_.Restore(std::move(before));
      return Fail(r);
    }
    FireFolderChanged(folderId);
    return true;
  }
  if (!CheckSubtreeIdle(folderId)) return false;
  NXFolderSet* set = GetFolderSet();
  NXFolder* child = set->OpenFolder(folderId);
  if (!child) return false;
  // Depth first: each sub-folder goes with its messages and files, and
  // leaves its parent's index before its files go, so a cut leaves a tree
  // that still loads.
  std::vector<uint32_t> below;
  bool ok = child->GetFolderIds(&below);
  below = Unique(below);
  for (size_t i = 0; ok && i < below.size(); ++i)
    if (NXFolderSet::IsFolderIdValid(below[i])) ok = child->RemoveFolder(below[i]);
  std::vector<uint32_t> ids;
  if (ok) ok = child->GetMessageIds(&ids) || GetCorvaneError() == CRVN_INT_HDRCACHE_COUNT_MISMATCH;
  if (ok) ok = child->RemoveMessage(ids);
  set->ReleaseFolder(child);
  if (!ok) return false;

  std::vector<FolderEntryRec> before = folders_.records();
  uint32_t r = folders_.Remove(folderId);
  if (r != CRVN_SUCCESS) {
    folders_.Restore(std::move(before));
    return Fail(r);
  }
  set->RemoveFolderFiles(folderId);
  FireFolderChanged(folderId);
  return true;
}

bool NXStandardFolder::IsInSubtree(uint32_t top, uint32_t folderId, std::set<uint32_t>* seen) {
  if (top == folderId) return true;
  if (!seen->insert(top).second) return false;
  NXFolder* folder = GetFolderSet()->OpenFolder(top);
  if (!folder) return false;
  std::vector<uint32_t> below;
  bool found = false;
  if (folder->GetFolderIds(&below))
    for (size_t i = 0; !found && i < below.size(); ++i)
      found = NXFolderSet::IsFolderIdValid(below[i]) && IsInSubtree(below[i], folderId, seen);
  GetFolderSet()->ReleaseFolder(folder);
  return found;
}

bool NXStandardFolder::UnlistChild(uint32_t folderId) {
  std::vector<FolderEntryRec> before = folders_.records();
  if (folders_.Remove(folderId) == CRVN_SUCCESS) return true;
  folders_.Restore(std::move(before));
  return false;
}

bool NXStandardFolder::MoveFolder(uint32_t folderId, NXFolder* destination) {
  const NXFolderSet::TreeWork work(GetFolderSet());
  if (!CheckChildRemovable(folderId) || !CheckDestination(destination)) return false;
  if (destination == this) return true;  // already there
  // Into itself or below itself, the folder would leave the tree in a loop.
  std::set<uint32_t> seen;
  if (IsInSubtree(folderId, destination->GetFolderId(), &seen)) return Fail(CRVN_INT_FOLDER_MOVE_INTO_ITSELF);
  FolderEntryRec record;
  folders_.Get(folderId, &record);
  // The new parent lists it first: a cut between the two saves leaves the
  // folder listed twice rather than nowhere (and a later move of a folder
  // so left does not list it twice under one parent).
  std::vector<uint32_t> listed;
  destination->GetFolderIds(&listed);
  const bool already = std::find(listed.begin(), listed.end(), folderId) != listed.end();
  uint32_t r = already ? CRVN_SUCCESS : destination->AddFolderEntry(record);
  if (r != CRVN_SUCCESS) return Fail(r);
  std::vector<FolderEntryRec> before = folders_.records();
  r = folders_.Remove(folderId);
  if (r != CRVN_SUCCESS) {
    folders_.Restore(std::move(before));
    if (auto* target = dynamic_cast<NXStandardFolder*>(destination); target && !already) target->UnlistChild(folderId);
    return Fail(r);
  }
  FireFolderChanged(folderId);
  destination->FireFolderChanged(folderId);
  return true;
}

bool NXStandardFolder::ReadFolderAttributes(uint32_t folderId, FolderAttributes* attributes) {
  if (!attributes) return Fail(CRVN_INT_MISSING_ARGUMENT);
  FolderEntryRec record;
  if (folders_.Get(folderId, &record)) {
    attributes->name = record.name;
    return true;
  }
  if (folderId == NXFolderInterface::kPartialTrayId) {
    attributes->name = u"部分受信トレイ";
    return true;
  }
  if (folderId == NXFolderInterface::kUnreadTrayId) {
    attributes->name = u"未読メールトレイ";
    return true;
  }
  return Fail(CRVN_INT_NOT_A_CHILD);
}

bool NXStandardFolder::WriteFolderAttributes(uint32_t folderId, const FolderAttributes& attributes) {
  if (!(attributes.mask & NXFolderInterface::kName)) return true;
  if (!HasRoom()) return false;
  if (!folders_.Exists(folderId)) return Fail(CRVN_INT_NOT_A_CHILD);
  if (!NXFolderEntry::IsStorableName(attributes.name)) return Fail(CRVN_INT_FOLDER_NAME_NOT_STORABLE);
  std::vector<FolderEntryRec> before = folders_.records();
  uint32_t r = folders_.Update(folderId, FolderEntryRec{1, folderId, attributes.name});
  if (r != CRVN_SUCCESS) {
    folders_.Restore(std::move(before));
    return Fail(r);
  }
  return true;
}

uint32_t NXStandardFolder::AddFolderEntry(const FolderEntryRec& record) {
  std::vector<FolderEntryRec> before = folders_.records();
  uint32_t r = folders_.Add(record);
  if (r != CRVN_SUCCESS) folders_.Restore(std::move(before));
  return r;
}

// ---- messages ----

uint32_t NXStandardFolder::GetUnreadCount() { return messages_.CountUnread(); }

bool NXStandardFolder::GetPartialMessageIds(std::vector<uint32_t>* ids) {
  if (!ids) return Fail(CRVN_INT_MISSING_ARGUMENT);
  return messages_.GetPartialIds(ids);
}

bool NXStandardFolder::GetUnreadMessageIds(std::vector<uint32_t>* ids) {
  if (!ids) return Fail(CRVN_INT_MISSING_ARGUMENT);
  return messages_.GetUnreadIds(ids);
}

bool NXStandardFolder::GetMessageIds(std::vector<uint32_t>* ids) {
  if (!ids) return Fail(CRVN_INT_MISSING_ARGUMENT);
  messages_.GetIds(ids);
  if (uint32_t code = nxstore::hooks::TakeFolderReadFault(GetFolderId())) return Fail(code);
  return headers_.CheckCount(static_cast<uint32_t>(ids->size()));
}

NXMessage* NXStandardFolder::OpenMessage(uint32_t messageId) {
  if (!NXMessageSet::IsValidId(messageId)) {
    Fail(CRVN_INT_ID_BEYOND_MAX);
    return nullptr;
  }
  if (!messages_.Contains(messageId)) {
    Fail(CRVN_INT_NO_SUCH_MESSAGE);
    return nullptr;
  }
  return GetMessageSet()->OpenMessage(messageId);
}

bool NXStandardFolder::CreateMessage(uint32_t* messageId, uint32_t size) { return CreateMessageWith(messageId, &size); }
bool NXStandardFolder::CreateMessage(uint32_t* messageId) { return CreateMessageWith(messageId, nullptr); }

bool NXStandardFolder::CreateMessageWith(uint32_t* messageId, const uint32_t* size) {
  if (!messageId) return Fail(CRVN_INT_MISSING_ARGUMENT);
  if (messages_.Count() >= kMaxMessages) return Fail(CRVN_ERR_STG_FOLDER_TOO_MANY_MESSAGES);
  if (size && !headers_.CompactForNew(*size)) return false;
  uint32_t id = 0;
  {
    // Slot and list change together for recovery (NXMessageSet::table_lock).
    plat::NamedMutexLock table(GetMessageSet()->table_lock());
    if (!GetMessageSet()->CreateMessage(&id, GetFolderId())) return false;
    uint32_t r = messages_.Add(MessageEntryRec{0, id, 0, 0});
    if (r != CRVN_SUCCESS) {
      // A message that is in no list would come back empty at the next
      // recovery: it goes again.
      GetMessageSet()->RemoveMessage(id);
      return Fail(r);
    }
  }
  NXFolderMsgHeader record{};
  record.messageId = id;
  if (!headers_.AppendRecord(record)) {
    uint32_t code = GetCorvaneError();
    messages_.Remove(id);
    GetMessageSet()->RemoveMessage(id);
    return Fail(code);
  }
  // Told once the list and its cache agree, so a listener can list at once.
  FireMessageChanged(id);
  *messageId = id;
  return true;
}

bool NXStandardFolder::StoreMessage(const NXMessageInterface::Attributes& a, const std::string& text,
                                    uint32_t* messageId) {
  if (!messageId) return Fail(CRVN_INT_MISSING_ARGUMENT);
  NXMessageSet* set = GetMessageSet();
  std::lock_guard<std::recursive_mutex> guard(set->batch_mutex());
  NXStoreBatch* batch = set->batch();
  const bool own = batch && batch->IsOwnThread();
  const uint32_t size = static_cast<uint32_t>(text.size());
  if (own || !batch) {
    // Inside a batch neither the list nor the cache is read again per
    // message, and no lock is taken: a commit of the batch may hold them.
    // A single save commits at once. Either commit takes the locks and
    // checks the limits again against the files.
    const uint32_t listed = committing_ ? committing_listed_ : static_cast<uint32_t>(messages_.records().size());
    if (listed + messages_.PendingCount() >= kMaxMessages) return Fail(CRVN_ERR_STG_FOLDER_TOO_MANY_MESSAGES);
    const uint32_t live = committing_ ? committing_live_ : headers_.live();
    // A batch asks the file system for the free space about once per
    // commit; a single save asks each time.
    NXFreeSpaceBudget once;
    if (!headers_.HasRoomFor(uint64_t{live} + headers_.PendingCount() + 1, size, own ? set->batch_space() : once))
      return false;
  } else {
    if (messages_.Count() + messages_.PendingCount() >= kMaxMessages)
      return Fail(CRVN_ERR_STG_FOLDER_TOO_MANY_MESSAGES);
    if (!headers_.CompactForNew(size)) return false;
  }

  uint8_t header[NXMessage::kHeaderSize];
  plat::SYSTEMTIME now;
  plat::GetSystemTime(&now);
  NXMessage::MakeHeader(header, now);
  NXMessage::ApplyHeaderFields(header, a);
  uint32_t id = 0;
  if (!set->WriteNewMessage(header, text, GetFolderId(), &id, own)) return false;
  if (own) set->batch_space().Spent(NXGU_RoundUp8192(uint64_t{size} + NXMessage::kHeaderSize));

  NXFolderMsgHeader record{};
  record.messageId = id;
  NXMessage::ApplyHeaderCacheFields(&record, a);
  messages_.AddPending(MessageEntryRec{0, id, a.unread ? uint8_t{1} : uint8_t{0}, a.partial ? uint8_t{1} : uint8_t{0}});
  headers_.AddPending(record);
  std::optional<NXStoreBatch> single;
  if (!batch) {
    batch = &single.emplace(set, GetFolderSet());
    batch->SetSingle();
  }
  if (!batch->Note(this, id, (a.mask & NXMessageInterface::kUniqueId) ? a.uniqueId : std::string())) {
    const uint32_t code = GetCorvaneError();
    AbortPending();  // this folder was not in the batch yet
    set->AbortPending();
    return Fail(code);
  }
  if (!own && !batch->Commit()) return false;
  *messageId = id;
  return true;
}

NXStandardFolder::Taken NXStandardFolder::TakePending() {
  Taken taken{messages_.TakePending(), headers_.TakePending()};
  // Read while no commit runs: the batch takes records only between commits.
  committing_listed_ = static_cast<uint32_t>(messages_.records().size() + taken.list.size());
  committing_live_ = static_cast<uint32_t>(headers_.live() + taken.headers.size());
  committing_ = true;
  return taken;
}

void NXStandardFolder::AbortPending() {
  messages_.ClearPending();
  headers_.ClearPending();
}

uint32_t NXStandardFolder::PrepareCommit(const Taken& taken, NXCommitSync* sync) {
  uint32_t r = messages_.PrepareCommit(taken.list, sync);
  if (r == CRVN_SUCCESS && messages_.records().size() + taken.list.size() > kMaxMessages)
    r = CRVN_ERR_STG_FOLDER_TOO_MANY_MESSAGES;
  uint32_t h = headers_.PrepareCommit(taken.headers, sync);
  return r != CRVN_SUCCESS ? r : h;
}

uint32_t NXStandardFolder::FinishCommit(const Taken& taken) {
  uint32_t h = headers_.FinishCommit(taken.headers);
  uint32_t r = messages_.FinishCommit(taken.list);
  return r != CRVN_SUCCESS ? r : h;
}

void NXStandardFolder::AbortCommit() {
  headers_.AbortCommit();
  messages_.AbortCommit();
}

// The ids must all be this folder's and none of them open.
bool NXStandardFolder::CheckMessages(const std::vector<uint32_t>& ids, bool checkRange) {
  std::vector<uint32_t> held;
  messages_.GetIds(&held);
  std::unordered_set<uint32_t> mine(held.begin(), held.end());
  for (uint32_t id : ids) {
    if (checkRange && !NXMessageSet::IsValidId(id)) return Fail(CRVN_INT_ID_BEYOND_MAX);
    if (!mine.count(id)) return Fail(CRVN_INT_NO_SUCH_MESSAGE);
    if (GetMessageSet()->IsMessageOpen(id)) return Fail(CRVN_INT_MESSAGE_OPEN);
  }
  return true;
}

bool NXStandardFolder::RemoveMessage(const std::vector<uint32_t>& list) {
  // Allowed below the free-space floor: it only frees room.
  if (list.empty()) return true;
  // A repeated id would fail the message set half-way and skip its count.
  const std::vector<uint32_t> ids = Unique(list);
  {
    plat::NamedMutexLock table(GetMessageSet()->table_lock());  // list and slots together
    if (!CheckMessages(ids, false)) return false;
    GetMessageSet()->DeleteMessageFiles(ids);  // first: the list's rewrite may need their room
    // With the files gone the mails are gone, whether or not the list's
    // rewrite found room: their slots go too, and a list that still names
    // them leaves them out when read (see SetGoneTest); the next rewrite or
    // the next load's tidy-up drops them from the file.
    const uint32_t r = messages_.RemoveMany(ids);
    if (r == CRVN_INT_NO_SUCH_MESSAGE) return Fail(r);
    if (r != CRVN_SUCCESS) GetMessageSet()->NoteGone(ids);
    if (!GetMessageSet()->RemoveMessages(ids, &headers_)) return false;
  }
  headers_.Compact();
  return true;
}

bool NXStandardFolder::RemoveMessage(uint32_t messageId) {
  // Allowed below the free-space floor: it only frees room.
  MessageEntryRec record;
  if (!messages_.Find(messageId, &record)) return Fail(CRVN_INT_NO_SUCH_MESSAGE);
  if (GetMessageSet()->IsMessageOpen(messageId)) return Fail(CRVN_INT_MESSAGE_OPEN);
  bool ok;
  {
    plat::NamedMutexLock table(GetMessageSet()->table_lock());  // list and slot together
    uint32_t r = messages_.Remove(messageId);
    if (r != CRVN_SUCCESS) return Fail(r);
    headers_.DeleteRecord(messageId);
    ok = GetMessageSet()->RemoveMessage(messageId);
  }
  FireMessageChanged(messageId);
  if (record.partial) ok = NotifyPartialTray(messageId);
  if (record.unread) ok = NotifyUnreadTray(messageId);
  return ok;
}

bool NXStandardFolder::MoveMessage(const std::vector<uint32_t>& list, NXFolder* destination) {
  if (list.empty()) return true;
  if (!CheckDestination(destination)) return false;
  if (destination == this) return true;  // already there
  std::vector<uint32_t> taken = Unique(list);
  const uint32_t held = destination->GetMessageEntryCount();
  const uint32_t room = held >= kMaxMessages ? 0 : kMaxMessages - held;
  const bool cut = taken.size() > room;
  if (cut) taken.resize(room);
  if (!HasRoom()) return false;
  if (!CheckMessages(taken, true)) return false;
  if (taken.empty()) return Fail(CRVN_ERR_STG_FOLDER_TOO_MANY_MESSAGES);

  std::vector<MessageEntryRec> records;
  bool ok;
  {
    plat::NamedMutexLock table(GetMessageSet()->table_lock());  // lists and slots together
    messages_.GetEntries(taken, &records);
    uint32_t r = messages_.RemoveMany(taken);
    if (r != CRVN_SUCCESS) return Fail(r);
    r = destination->AddMessageEntries(records);
    if (r != CRVN_SUCCESS) {
      messages_.AddMany(records);  // back where they were listed
      return Fail(r);
    }
    // The entry table follows the lists; recovery trusts it, so a cut before
    // this point puts the messages back into this folder.
    ok = GetMessageSet()->MoveEntries(taken, destination->GetFolderId());
  }
  for (uint32_t id : taken) {
    NXFolderMsgHeader header{};
    header.messageId = id;
    if (!headers_.ReadRecord(&header) || !destination->AddMessageHeader(header)) return false;
  }
  for (uint32_t id : taken) headers_.DeleteRecord(id);
  headers_.Compact();
  if (cut) return Fail(CRVN_ERR_STG_FOLDER_TOO_MANY_MESSAGES);
  return ok;
}

bool NXStandardFolder::MoveMessage(uint32_t messageId, NXFolder* destination) {
  if (!CheckDestination(destination)) return false;
  if (destination == this) return true;  // already there
  if (!HasRoom()) return false;
  if (!CheckMessages({messageId}, true)) return false;
  if (destination->GetMessageEntryCount() >= kMaxMessages) return Fail(CRVN_ERR_STG_FOLDER_TOO_MANY_MESSAGES);
  MessageEntryRec record;
  messages_.Find(messageId, &record);
  // The header is read before anything changes: a cache without it stops
  // the move while the message is still listed here.
  NXFolderMsgHeader header{};
  header.messageId = messageId;
  if (!headers_.ReadRecord(&header)) return false;
  bool ok = false;
  uint32_t r;
  {
    plat::NamedMutexLock table(GetMessageSet()->table_lock());  // lists and slot together
    r = messages_.Remove(messageId);
    if (r != CRVN_SUCCESS) return Fail(r);
    headers_.DeleteRecord(messageId);
    r = destination->AddMessageEntry(record);
    if (r != CRVN_SUCCESS) {
      messages_.Add(record);  // back where it was listed
      headers_.AppendRecord(header);
    } else {
      ok = GetMessageSet()->MoveEntry(messageId, destination->GetFolderId());
    }
  }
  // Listeners hear it outside the table lock: they may read the store.
  FireMessageChanged(messageId);
  if (r != CRVN_SUCCESS) return Fail(r);
  ok = destination->AddMessageHeader(header) && ok;
  destination->FireMessageChanged(messageId);
  return ok;
}

bool NXStandardFolder::SetMessageFlags(uint32_t messageId, uint8_t unread, uint8_t partial) {
  MessageEntryRec record;
  if (!messages_.Find(messageId, &record)) return Fail(CRVN_INT_NO_SUCH_MESSAGE);
  const uint8_t u = unread ? 1 : 0, p = partial ? 1 : 0;
  const bool unreadChanged = record.unread != u, partialChanged = record.partial != p;
  uint32_t r = messages_.SetFlags(messageId, MessageEntryRec{3, messageId, u, p});
  if (r != CRVN_SUCCESS) return Fail(r);
  if (unreadChanged || partialChanged) FireMessageChanged(messageId);
  bool ok = true;
  if (partialChanged) ok = NotifyPartialTray(messageId);
  if (unreadChanged) ok = NotifyUnreadTray(messageId);
  return ok;
}

bool NXStandardFolder::SetMessagesAttributes(const std::vector<uint32_t>& list,
                                             const NXMessageInterface::Attributes& attributes) {
  const std::vector<uint32_t> ids = Unique(list);
  {
    std::vector<uint32_t> held;
    messages_.GetIds(&held);
    std::unordered_set<uint32_t> mine(held.begin(), held.end());
    for (uint32_t id : ids)
      if (!mine.count(id)) return Fail(CRVN_INT_NO_SUCH_MESSAGE);
  }
  NXMessageSet* set = GetMessageSet();
  std::vector<NXMessage*> open;
  open.reserve(ids.size());
  for (uint32_t id : ids) {
    NXMessage* message = set->OpenMessage(id);
    if (!message) {
      for (NXMessage* m : open) set->ReleaseMessage(m);
      return false;
    }
    open.push_back(message);
  }
  std::vector<NXMessage::ListFlags> changed;
  bool ok = NXMessage::SetHeaderFieldsMany(open, attributes, &changed);
  const uint32_t code = GetCorvaneError();
  for (NXMessage* m : open) set->ReleaseMessage(m);
  if (changed.empty()) return ok || Fail(code);
  // The list's flags of every changed message in one write, then the events.
  std::vector<MessageEntryRec> before;
  std::vector<uint32_t> changedIds;
  for (const auto& c : changed) changedIds.push_back(c.id);
  messages_.GetEntries(changedIds, &before);
  std::vector<MessageEntryRec> requests;
  for (const auto& c : changed) requests.push_back(MessageEntryRec{3, c.id, c.unread ? uint8_t{1} : uint8_t{0},
                                                                     c.partial ? uint8_t{1} : uint8_t{0}});
  uint32_t r = messages_.SetFlagsMany(requests);
  if (r != CRVN_SUCCESS) return Fail(r);
  for (const MessageEntryRec& old : before) {
    const auto it = std::find_if(requests.begin(), requests.end(), [&](const auto& q) { return q.id == old.id; });
    if (it == requests.end()) continue;
    const bool unreadChanged = it->unread != old.unread, partialChanged = it->partial != old.partial;
    if (unreadChanged || partialChanged) FireMessageChanged(old.id);
    if (partialChanged) ok &= NotifyPartialTray(old.id);
    if (unreadChanged) ok &= NotifyUnreadTray(old.id);
  }
  return ok || Fail(code);
}

bool NXStandardFolder::RemoveAttachments(const std::vector<uint32_t>& ids, std::vector<uint32_t>* failed) {
  if (ids.empty()) return true;
  if (!failed) return Fail(CRVN_INT_MISSING_ARGUMENT);
  if (!HasRoom()) return false;
  failed->clear();
  uint32_t stripped = 0;
  for (uint32_t id : ids) {
    if (!CheckMessages({id}, true)) return false;
    NXMessage* message = GetMessageSet()->OpenMessage(id);
    if (!message) return false;
    bool done = message->RemoveAttachments();
    uint32_t code = GetCorvaneError();
    GetMessageSet()->ReleaseMessage(message);
    if (done) {
      ++stripped;
    } else if (code == CRVN_INT_OLD_HEADER_FORMAT) {
      failed->push_back(id);
    } else if (code != CRVN_INT_NO_ATTACHMENTS && code != kPictureMailWithoutSecondPart) {
      return false;
    }
  }
  return stripped > 0 || Fail(CRVN_INT_NO_ATTACHMENTS);
}

uint32_t NXStandardFolder::GetRemainMessageCount() {
  uint32_t n = messages_.Count();
  return n >= kMaxMessages ? 0 : kMaxMessages - n;
}

uint32_t NXStandardFolder::AddMessageEntries(const std::vector<MessageEntryRec>& records) {
  return messages_.AddMany(records);
}
uint32_t NXStandardFolder::AddMessageEntry(const MessageEntryRec& record) { return messages_.Add(record); }
uint32_t NXStandardFolder::GetMessageEntryCount() { return messages_.Count(); }

uint32_t NXStandardFolder::ReplaceMessageEntries(const std::vector<MessageEntryRec>& records,
                                                 const std::function<bool(uint32_t id)>& owns) {
  if (messages_.Replace(records, owns)) return CRVN_SUCCESS;
  uint32_t code = GetCorvaneError();
  return code == CRVN_SUCCESS ? CRVN_ERR_GENERAL : code;
}

// ---- header cache ----

bool NXStandardFolder::WriteMessageHeader(const FolderMsgHeader& record) { return headers_.WriteRecord(record); }

bool NXStandardFolder::ReadMessageHeader(FolderMsgHeader* record) {
  if (!record) return Fail(CRVN_INT_MISSING_ARGUMENT);
  return headers_.ReadRecord(record);
}

bool NXStandardFolder::AddMessageHeader(const FolderMsgHeader& record) { return headers_.AppendRecord(record); }

bool NXStandardFolder::LoadMessageHeader(FolderMsgHeader* records, uint32_t capacity) {
  if (!records) return Fail(CRVN_INT_MISSING_ARGUMENT);
  if (uint32_t code = nxstore::hooks::TakeFolderReadFault(GetFolderId())) return Fail(code);
  return headers_.ReadAll(records, capacity);
}

bool NXStandardFolder::CompactMessageHeader() { return headers_.Compact(); }

bool NXStandardFolder::RebuildMessageHeader() {
  std::vector<uint32_t> ids;
  messages_.GetIds(&ids);
  return headers_.Rebuild(ids, this);
}

// ---- trays ----

bool NXStandardFolder::NotifyTray(uint32_t trayId, uint32_t messageId) {
  NXFolderSet* set = GetFolderSet();
  if (!set->IsFolderOpen(trayId)) return true;
  NXFolder* tray = set->OpenFolder(trayId);
  if (!tray) return false;
  tray->FireMessageChanged(messageId);
  set->ReleaseFolder(tray);
  return true;
}

bool NXStandardFolder::NotifyPartialTray(uint32_t messageId) {
  return NotifyTray(NXFolderInterface::kPartialTrayId, messageId);
}

bool NXStandardFolder::NotifyUnreadTray(uint32_t messageId) {
  return NotifyTray(NXFolderInterface::kUnreadTrayId, messageId);
}
