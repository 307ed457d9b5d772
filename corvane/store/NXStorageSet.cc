// The stores open in this process, shared by path with a reference count;
// making a new store and deleting a store's files.
// Thread-safety: open, close and the look-up hold "NXStorageSet Mutex".
#include "corvane/store/NXStorageSet.h"

#include <new>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/CorvaneErrorCodes.h"
#include "corvane/store/NXAccountFolderTree_private.h"
#include "corvane/store/NXFolderSet.h"
#include "corvane/store/NXMessageSet.h"
#include "corvane/store/NXStorage.h"
#include "platform/sync/NamedMutex.h"

namespace {

bool Fail(uint32_t code) {
  SetCorvaneError(code);
  return false;
}

}  // namespace

NXStorageSet& NXStorageSet::Instance() {
  static NXStorageSet set;
  return set;
}

NXStorageSet::NXStorageSet() : lock_(std::make_unique<plat::NamedMutex>(u"NXStorageSet Mutex")) {}

NXStorageSet::~NXStorageSet() {
  for (auto& [path, holder] : stores_) delete holder.storage;
  stores_.clear();
}

NXStorage* NXStorageSet::OpenStore(const std::u16string& path) {
  plat::NamedMutexLock hold(*lock_);
  auto it = stores_.find(path);
  if (it != stores_.end()) {
    ++it->second.count;
    return it->second.storage;
  }
  auto* storage = new (std::nothrow) NXStorage;
  if (!storage) {
    SetCorvaneError(CRVN_ERR_STG_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const uint32_t r = storage->Load(path);
  if (r != CRVN_SUCCESS) {
    delete storage;
    SetCorvaneError(r);
    return nullptr;
  }
  stores_.emplace(path, Holder{1, storage});
  return storage;
}

bool NXStorageSet::CloseStore(NXStorage* storage) {
  plat::NamedMutexLock hold(*lock_);
  auto it = stores_.begin();
  while (it != stores_.end() && it->second.storage != storage) ++it;
  if (!storage || it == stores_.end()) return Fail(CRVN_INT_STORE_NOT_OPEN);
  Holder& holder = it->second;
  // A store kept at count 0 by a busy close is only checked again.
  if (holder.count > 0) --holder.count;
  if (holder.count > 0) return true;
  const uint32_t idle = storage->IsIdle();
  if (idle != CRVN_SUCCESS) return Fail(idle);
  delete storage;
  stores_.erase(it);
  return true;
}

bool NXStorageSet::CreateStore(const std::u16string& path) {
  NXFolderSet tree;
  uint32_t r = tree.CreateTreeRoot(path);
  if (r == CRVN_SUCCESS) r = NXMessageSet::CreateData(path);
  if (r == CRVN_SUCCESS) r = tree.LoadTree(path, nullptr);
  if (r != CRVN_SUCCESS) return Fail(r);
  uint32_t root = 0;
  return tree.CreateFolder(&root);  // the first folder of a new tree: id 0
}

bool NXStorageSet::DeleteTree(const std::u16string& dir) {
  const uint32_t r =
      NXClearFolder(dir, {CRVN_ERR_STG_DELETE_LIST_DIR, CRVN_ERR_STG_DELETE_FILE, CRVN_ERR_STG_DELETE_SUBDIR});
  return r == CRVN_SUCCESS || Fail(r);
}

bool NXStorageSet::IsOpen(const std::u16string& path) {
  plat::NamedMutexLock hold(*lock_);
  return stores_.count(path) != 0;
}
