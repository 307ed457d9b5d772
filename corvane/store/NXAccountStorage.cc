/*
 * Holds one process-wide table of function pointers through which account code reaches the message
 * store. It starts with defaults that refuse to open a store, and installing or resetting
 * operations changes the table under the same mutex that guards reading it. Callers get a copy of
 * the table, so the lock is no longer held while an operation runs.
 */
#include "corvane/store/NXAccountStorage.h"

#include <mutex>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXAccountFolderTree_private.h"

namespace {

// Without a store layer an account's store folder stays empty and cannot be
// opened; deleting it still removes whatever it holds.
bool DefaultCreate(const std::u16string&) { return true; }
bool DefaultIsOpen(const std::u16string&) { return false; }
bool DefaultDeleteTree(const std::u16string& path) {
  const uint32_t code =
      NXClearFolder(path, {CRVN_ERR_STG_DELETE_LIST_DIR, CRVN_ERR_STG_DELETE_FILE, CRVN_ERR_STG_DELETE_SUBDIR});
  if (code != CRVN_SUCCESS) SetCorvaneError(code);
  return code == CRVN_SUCCESS;
}
NXStorageInterface* DefaultOpen(const std::u16string&) {
  SetCorvaneError(CRVN_INT_STORE_NOT_OPEN);
  return nullptr;
}
bool DefaultCreateFolders(const std::u16string&, uint32_t, const std::vector<std::u16string>&,
                          std::vector<uint32_t>*) {
  SetCorvaneError(CRVN_INT_STORE_NOT_OPEN);
  return false;
}

constexpr NXAccountStorageOps kDefaults{DefaultCreate, DefaultIsOpen, DefaultDeleteTree, DefaultOpen,
                                        DefaultCreateFolders};

std::mutex g_mutex;
NXAccountStorageOps g_ops = kDefaults;

}  // namespace

NXAccountStorageOps NXAccountStorage() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_ops;
}

void NXSetAccountStorage(const NXAccountStorageOps& ops) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // A null member selects the default, not the operation installed before, so each call replaces
  // the whole table and no pointer in it is ever null.
  g_ops.create = ops.create ? ops.create : kDefaults.create;
  g_ops.isOpen = ops.isOpen ? ops.isOpen : kDefaults.isOpen;
  g_ops.deleteTree = ops.deleteTree ? ops.deleteTree : kDefaults.deleteTree;
  g_ops.open = ops.open ? ops.open : kDefaults.open;
  g_ops.createFolders = ops.createFolders ? ops.createFolders : kDefaults.createFolders;
}

void NXResetAccountStorage() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_ops = kDefaults;
}
