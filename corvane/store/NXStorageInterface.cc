// The exported storage handle: one reference of a shared store, folders and
// messages opened by id, message removal and moves, and recovery.
// Thread-safety: the store's own locks.
#include "corvane/store/NXStorageInterface.h"

#include <new>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/CorvaneErrorCodes.h"
#include "corvane/store/NXFolder.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXFolderSet.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/NXMessageSet.h"
#include "corvane/store/NXStorage.h"
#include "corvane/store/NXStorageSet.h"

namespace {

// Takes over the reference that OpenFolder returned: it goes into the new handle, or back to the
// set when no handle can be made. A null folder passes through with the error word untouched, so a
// code set by the failed open stays readable.
NXFolderInterface* WrapFolder(NXFolderSet& set, NXFolder* folder) {
  if (!folder) return nullptr;
  auto* handle = new (std::nothrow) NXFolderInterface(folder);
  if (!handle) {
    // Without this release the folder would stay open with no handle to close it, and
    // NXStorage::IsIdle would keep reporting an open folder. The error code is set last so that
    // nothing done by the release can replace it.
    set.ReleaseFolder(folder);
    SetCorvaneError(CRVN_ERR_STG_NOT_ENOUGH_MEMORY);
  }
  return handle;
}

}  // namespace

NXStorageInterface::NXStorageInterface(NXStorage* storage) : storage_(storage) {}

// The store is shared, so the reference goes back through NXStorageSet and the store is not
// deleted here.
NXStorageInterface::~NXStorageInterface() {
  if (storage_) NXStorageSet::Instance().CloseStore(storage_);
}

bool NXStorageInterface::CreateStorage(const std::u16string&) { return false; }
bool NXStorageInterface::DestroyStorage(const std::u16string&) { return false; }

NXFolderInterface* NXStorageInterface::OpenRootFolder() {
  if (!storage_) return nullptr;
  NXFolderSet& set = storage_->folders();
  return WrapFolder(set, set.OpenFolder(NXFolderInterface::kRootFolderId));
}

NXFolderInterface* NXStorageInterface::OpenFolder(uint32_t folderId) {
  if (!storage_) return nullptr;
  // The two trays have ids past the stored range but open from here too.
  const bool tray = folderId == NXFolderInterface::kPartialTrayId || folderId == NXFolderInterface::kUnreadTrayId;
  // The trays must be excepted before the range check, which would refuse their ids with
  // CRVN_INT_NO_SUCH_FOLDER.
  if (!tray && !NXFolderSet::IsFolderIdValid(folderId)) {
    SetCorvaneError(CRVN_INT_NO_SUCH_FOLDER);
    return nullptr;
  }
  NXFolderSet& set = storage_->folders();
  return WrapFolder(set, set.OpenFolder(folderId));
}

NXMessageInterface* NXStorageInterface::OpenMessage(uint32_t messageId) {
  if (!storage_) return nullptr;
  if (!NXMessageSet::IsValidId(messageId)) {
    SetCorvaneError(CRVN_INT_ID_BEYOND_MAX);
    return nullptr;
  }
  NXMessageSet& set = storage_->messages();
  NXMessage* message = set.OpenMessage(messageId);
  if (!message) return nullptr;
  auto* handle = new (std::nothrow) NXMessageInterface(message);
  if (!handle) {
    // Same order as in WrapFolder: give the message back, then record the lack of memory.
    set.ReleaseMessage(message);
    SetCorvaneError(CRVN_ERR_STG_NOT_ENOUGH_MEMORY);
  }
  return handle;
}

bool NXStorageInterface::RemoveMessage(uint32_t messageId) { return storage_ && storage_->RemoveMessage(messageId); }

bool NXStorageInterface::MoveMessage(uint32_t messageId, uint32_t destinationFolderId) {
  return storage_ && storage_->MoveMessage(messageId, destinationFolderId);
}

uint32_t NXStorageInterface::GetUserFolderCnt() { return storage_ ? storage_->folders().GetUserFolderCount() : 0; }

// Rebuilds the header cache alone, whereas RecoverMessageEntry first rewrites the folder's message
// list and then the cache.
bool NXStorageInterface::RestoreFolderMessageHeader(uint32_t folderId) {
  if (!storage_) return false;
  const uint32_t r = storage_->folders().RecoverMessageHeader(folderId);
  if (r == CRVN_SUCCESS) return true;
  // A result of 0 is a failure whose code is already in the error word, so writing it would erase
  // the reason.
  if (r != 0) SetCorvaneError(r);
  return false;
}

bool NXStorageInterface::RecoverMessageEntry(uint32_t folderId) {
  return storage_ && storage_->RecoverMessageEntry(folderId);
}

// Stops at the first folder that fails; folders handled before it keep their recovered lists.
bool NXStorageInterface::RecoverMessageEntryAll() { return storage_ && storage_->RecoverMessageEntryAll(); }

bool NXStorageInterface::CheckWantRecoverEntry(uint32_t code) {
  switch (code) {
    case CRVN_ERR_STG_FILE_FMTILLGL_HDRCACHE:
    case CRVN_ERR_STG_FILE_FMTILLGL_EML:
    case CRVN_ERR_STG_FILE_UNKNOWN_FORMAT_EML:  // overwritten: set aside like a malformed one
    case CRVN_INT_HDRCACHE_TOO_MANY:
    case CRVN_INT_HDRCACHE_COUNT_MISMATCH:
    case CRVN_ERR_STG_REPLACE_NO_FILE_MSGLIST:  // the list is made again from the entry table
      return true;
    default:
      return false;
  }
}

uint32_t NXStorageInterface::TakeLoadRepairs() {
  // The store's bits are handed on unconverted, so both enumerations must agree: 3 means both
  // repairs happened. Reading clears them, and a second call returns 0.
  static_assert(kFolderIndexRemade == NXStorage::kFolderIndexRemade && kEntryTableRemade == NXStorage::kEntryTableRemade);
  return storage_ ? storage_->TakeLoadRepairs() : 0;
}

// A handle without a store reports CRVN_SUCCESS even after its calls returned false or null.
uint32_t NXStorageInterface::GetErrorInfo() { return storage_ ? GetCorvaneError() : CRVN_SUCCESS; }
