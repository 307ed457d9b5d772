// The partial-receive and unread trays: listings walk the whole tree, removal
// goes to the message's own folder; see the header. No lock of its own.
#include "corvane/store/NXTrayFolder.h"

#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXFileUtil.h"
#include "corvane/store/NXFolderSet.h"
#include "corvane/store/NXMessageSet.h"

namespace {

// Lets a caller record the code and fail in one return statement.
bool Fail(uint32_t code) {
  SetCorvaneError(code);
  return false;
}

}  // namespace

NXTrayFolder::NXTrayFolder(uint32_t id, NXFolderSet* folderSet, NXMessageSet* messageSet,
                           const std::u16string& bucketDir)
    : NXFolder(id, folderSet, messageSet, bucketDir) {}

NXTrayFolder::~NXTrayFolder() = default;

// The list is cleared only once the root is open, so a failure before that leaves the caller's ids
// as they were; a failure during the walk can leave a partial list.
bool NXTrayFolder::GetMessageIds(std::vector<uint32_t>* ids) {
  if (!ids) return Fail(CRVN_INT_MISSING_ARGUMENT);
  NXFolderSet* set = GetFolderSet();
  NXFolder* root = set->OpenFolder(NXFolderInterface::kRootFolderId);
  if (!root) return false;
  ids->clear();
  bool ok = CollectMessageIds(root, ids);
  set->ReleaseFolder(root);
  return ok;
}

// Appends without clearing, and starts a new `seen` set for each call.
bool NXTrayFolder::CollectMessageIds(NXFolder* folder, std::vector<uint32_t>* ids) {
  std::set<uint32_t> seen;
  return Collect(folder, ids, &seen);
}

bool NXTrayFolder::Collect(NXFolder* folder, std::vector<uint32_t>* ids, std::set<uint32_t>* seen) {
  // A folder met again counts as success and adds nothing: if A lists B and B lists A, the second
  // visit to A ends the loop.
  if (!seen->insert(folder->GetFolderId()).second) return true;
  std::vector<uint32_t> children;
  if (!folder->GetFolderIds(&children)) return false;
  NXFolderSet* set = GetFolderSet();
  for (uint32_t id : children) {
    // An invalid id is skipped, but a valid one that cannot be opened ends the whole walk with
    // false.
    if (!NXFolderSet::IsFolderIdValid(id)) continue;
    NXFolder* child = set->OpenFolder(id);
    if (!child) return false;
    bool ok = Collect(child, ids, seen);
    // Released before the result is tested, so a failed walk leaves no folder open.
    set->ReleaseFolder(child);
    if (!ok) return false;
  }
  // GetFolderId() is the tray's own id, not that of `folder`; it decides which flag is listed.
  return GetFolderId() == NXFolderInterface::kPartialTrayId ? folder->GetPartialMessageIds(ids)
                                                            : folder->GetUnreadMessageIds(ids);
}

NXMessage* NXTrayFolder::OpenMessage(uint32_t messageId) {
  if (!NXMessageSet::IsValidId(messageId)) {
    Fail(CRVN_INT_ID_BEYOND_MAX);
    return nullptr;
  }
  return GetMessageSet()->OpenMessage(messageId);
}

bool NXTrayFolder::RemoveMessage(const std::vector<uint32_t>& ids) {
  // Not all or nothing: ids ahead of the failing one stay removed.
  for (uint32_t id : ids)
    if (!RemoveMessage(id)) return false;
  return true;
}

bool NXTrayFolder::RemoveMessage(uint32_t messageId) {
  // Allowed below the free-space floor: it only frees room.
  uint32_t owner = 0;
  // The message set knows the folder that holds the message; a free slot means there is no
  // message.
  if (!GetMessageSet()->GetEntry(messageId, &owner)) return false;
  if (owner == NXMessageSet::kFreeSlot) return Fail(CRVN_INT_NO_SUCH_MESSAGE);
  NXFolderSet* set = GetFolderSet();
  NXFolder* folder = set->OpenFolder(owner);
  if (!folder) return false;
  bool ok = folder->RemoveMessage(messageId);
  // Compaction follows a successful removal only and does not alter the result.
  if (ok) folder->CompactMessageHeader();
  set->ReleaseFolder(folder);
  return ok;
}

// A tray has no message header of its own, so there is nothing to do and the call succeeds.
bool NXTrayFolder::CompactMessageHeader() { return true; }
