// The old-mail trimmer: counts the inbox and sent trees of an account and
// removes the oldest read, unprotected messages beyond the account's limit.
// Runs on the caller's thread; the store locks itself.
#include "corvane/store/NXOldMailTrimmer.h"

#include <memory>
#include <vector>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/NXOldMailTrimmer_private.h"
#include "corvane/store/NXStorageInterface.h"
#include "corvane/store/ServiceErrorCodes.h"

namespace {

using FolderPtr = std::unique_ptr<NXFolderInterface>;

// Messages of the folder and of every folder below it.
bool CountTree(NXFolderInterface* folder, uint64_t* total) {
  std::vector<uint32_t> ids;
  if (!folder->GetFolderIds(&ids)) return false;
  for (uint32_t id : ids) {
    FolderPtr child(folder->OpenFolder(id));
    if (!child || !CountTree(child.get(), total)) return false;
  }
  if (!folder->GetMessageIds(&ids)) return false;
  *total += ids.size();
  return true;
}

// Read, unprotected messages: child folders first (depth first), then the
// folder's own messages in list order.
bool CollectTree(NXFolderInterface* folder, std::vector<NXTrimCandidate>* out) {
  std::vector<uint32_t> ids;
  if (!folder->GetFolderIds(&ids)) return false;
  for (uint32_t id : ids) {
    FolderPtr child(folder->OpenFolder(id));
    if (!child || !CollectTree(child.get(), out)) return false;
  }
  if (!folder->GetMessageIds(&ids)) return false;
  for (uint32_t id : ids) {
    std::unique_ptr<NXMessageInterface> message(folder->OpenMessage(id));
    if (!message) return false;
    NXMessageInterface::Attributes a;
    a.mask = NXMessageInterface::kUnread | NXMessageInterface::kProtect | NXMessageInterface::kDate;
    // An older file still gives these three fields.
    if (!message->GetAttributes(&a) && GetCorvaneError() != CRVN_INT_OLD_HEADER_FORMAT) return false;
    if (a.unread == 0 && a.protect == 0) out->push_back({NXTrimSortKey(a.date), id});
  }
  return true;
}

}  // namespace

NXOldMailTrimmer::NXOldMailTrimmer(NXStorageInterface* storage, NXAccountInfoInterface* account)
    : storage_(storage), account_(account) {}

NXOldMailTrimmer::~NXOldMailTrimmer() = default;

bool NXOldMailTrimmer::MakeRoom(uint32_t n, uint32_t* count) {
  if (!count || !storage_ || !account_) {
    SetCorvaneError(CRVN_ERR_TRM_NULL_ARGUMENT);
    return false;
  }
  *count = 0;

  NXAccountInfoInterface::Attributes settings;
  settings.mask0 = 0x51000000;  // ulRemoveOldMessageCnt, ulJusinTrayID, ulSousinZumiTrayID
  if (!account_->GetAccountInfoAttributes(&settings)) return false;
  const uint64_t limit = settings.ulRemoveOldMessageCnt;

  FolderPtr root(storage_->OpenRootFolder());
  if (!root) return false;
  FolderPtr inbox(root->OpenFolder(settings.ulJusinTrayID));
  if (!inbox) return false;
  FolderPtr sent(root->OpenFolder(settings.ulSousinZumiTrayID));
  if (!sent) return false;

  uint64_t held = 0;
  if (!CountTree(inbox.get(), &held) || !CountTree(sent.get(), &held)) return false;
  if (held + n <= limit) return true;
  const uint32_t k = static_cast<uint32_t>(held + n - limit);

  std::vector<NXTrimCandidate> candidates;
  if (!CollectTree(inbox.get(), &candidates) || !CollectTree(sent.get(), &candidates)) return false;
  NXOrderOldest(&candidates);
  const uint32_t removed =
      NXRemoveOldest(candidates, k, [this](uint32_t id) { return storage_->RemoveMessage(id); });
  if (removed == k) {
    *count = k;
    return true;
  }
  *count = k - removed;
  return false;
}
