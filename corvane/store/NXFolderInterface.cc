// The exported folder handle: forwards to the shared folder object and keeps
// the bookkeeping of the one listener a handle may hold.
// Thread-safety: none of its own (see the header).
#include "corvane/store/NXFolderInterface.h"

#include <new>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/CorvaneErrorCodes.h"
#include "corvane/store/FolderErrorCodes.h"
#include "corvane/store/NXFolder.h"
#include "corvane/store/NXFolderSet.h"
#include "corvane/store/NXMessage.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/NXMessageSet.h"

NXFolderInterface::NXFolderInterface(NXFolder* folder) : folder_(folder) {}

// Each method below tests folder_ first, so a handle made with a null folder can be used and
// deleted without harm.
NXFolderInterface::~NXFolderInterface() {
  if (!folder_) return;
  // A listener that outlives its handle must hear nothing more.
  if (listener_) folder_->UnregisterNotify(listener_);
  // Last on purpose: giving back the final reference deletes the folder object, so folder_ must
  // not be used after this call.
  folder_->GetFolderSet()->ReleaseFolder(folder_);
}

NXFolderInterface* NXFolderInterface::OpenFolder(uint32_t folderId) {
  if (!folder_) return nullptr;
  NXFolder* child = folder_->OpenFolder(folderId);
  if (!child) return nullptr;
  auto* handle = new (std::nothrow) NXFolderInterface(child);
  if (!handle) {
    // The reference that came with the child would have passed to the handle. With no handle to
    // own it, it has to go back here, or the child would stay in the folder set's table.
    child->GetFolderSet()->ReleaseFolder(child);
    SetCorvaneError(CRVN_ERR_STG_NOT_ENOUGH_MEMORY);
  }
  return handle;
}

bool NXFolderInterface::CreateFolder(const std::u16string& name, uint32_t* folderId) {
  return folder_ && folder_->CreateFolder(name, folderId);
}

bool NXFolderInterface::RemoveFolder(uint32_t folderId) { return folder_ && folder_->RemoveFolder(folderId); }

bool NXFolderInterface::MoveFolder(uint32_t folderId, NXFolderInterface* destination) {
  if (!folder_) return false;
  // A destination handle without a folder counts as a missing argument too, so the folder below is
  // given a real folder object.
  if (!destination || !destination->folder_) {
    SetCorvaneError(CRVN_INT_MISSING_ARGUMENT);
    return false;
  }
  return folder_->MoveFolder(folderId, destination->folder_);
}

uint32_t NXFolderInterface::GetUnreadCount() { return folder_ ? folder_->GetUnreadCount() : 0; }

bool NXFolderInterface::GetFolderIds(std::vector<uint32_t>* ids) {
  if (!folder_ || !folder_->GetFolderIds(ids)) return false;
  // The trays are not children in the root's index; only this handle adds them. A root with
  // children 3 and 7 gives 3, 7, 0x00010001, 0x00010002. NXFolderSet's own tree walk asks the
  // folder object and so gets the list without them.
  if (folder_->GetFolderId() == kRootFolderId) {
    ids->push_back(kPartialTrayId);
    ids->push_back(kUnreadTrayId);
  }
  return true;
}

bool NXFolderInterface::ReadFolderAttributes(uint32_t folderId, FolderAttributes* attributes) {
  return folder_ && folder_->ReadFolderAttributes(folderId, attributes);
}

bool NXFolderInterface::WriteFolderAttributes(uint32_t folderId, const FolderAttributes& attributes) {
  return folder_ && folder_->WriteFolderAttributes(folderId, attributes);
}

bool NXFolderInterface::GetMessageIds(std::vector<uint32_t>* ids) { return folder_ && folder_->GetMessageIds(ids); }

NXMessageInterface* NXFolderInterface::OpenMessage(uint32_t messageId) {
  if (!folder_) return nullptr;
  NXMessage* message = folder_->OpenMessage(messageId);
  if (!message) return nullptr;
  auto* handle = new (std::nothrow) NXMessageInterface(message);
  if (!handle) {
    // As in OpenFolder, the reference goes back when no handle can take it over, here to the
    // message set.
    folder_->GetMessageSet()->ReleaseMessage(message);
    SetCorvaneError(CRVN_ERR_STG_NOT_ENOUGH_MEMORY);
  }
  return handle;
}

bool NXFolderInterface::CreateMessage(uint32_t* messageId) { return folder_ && folder_->CreateMessage(messageId); }

bool NXFolderInterface::StoreEmail(const Email* email, uint32_t* messageId) {
  if (!folder_) return false;
  if (!email) {
    SetCorvaneError(CRVN_INT_MISSING_ARGUMENT);
    return false;
  }
  std::string raw;
  NXMessageInterface::Attributes a;
  // The record is encoded completely into `raw` and `a` before anything is stored, so an encoding
  // that fails leaves no message behind.
  return NXMessage::EncodeEmail(*email, folder_->GetMessageSet()->dataPath(), &raw, &a) &&
         folder_->StoreMessage(a, raw, messageId);
}

bool NXFolderInterface::StoreMessage(const NXMessageInterface::Attributes& attributes, const std::string& text,
                                     uint32_t* messageId) {
  return folder_ && folder_->StoreMessage(attributes, text, messageId);
}

bool NXFolderInterface::CreateMessage(uint32_t* messageId, uint32_t size) {
  return folder_ && folder_->CreateMessage(messageId, size);
}

bool NXFolderInterface::RemoveMessage(const std::vector<uint32_t>& ids) {
  return folder_ && folder_->RemoveMessage(ids);
}

// The list form on purpose: removing one id through a handle fires no event.
bool NXFolderInterface::RemoveMessage(uint32_t messageId) {
  return RemoveMessage(std::vector<uint32_t>{messageId});
}

bool NXFolderInterface::MoveMessage(const std::vector<uint32_t>& ids, NXFolderInterface* destination) {
  if (!folder_) return false;
  if (!destination || !destination->folder_) {
    SetCorvaneError(CRVN_INT_MISSING_ARGUMENT);
    return false;
  }
  return folder_->MoveMessage(ids, destination->folder_);
}

bool NXFolderInterface::MoveMessage(uint32_t messageId, NXFolderInterface* destination) {
  // The check of the destination is left to the list form.
  return MoveMessage(std::vector<uint32_t>{messageId}, destination);
}

bool NXFolderInterface::RemoveAttachments(const std::vector<uint32_t>& ids, std::vector<uint32_t>* failed) {
  return folder_ && folder_->RemoveAttachments(ids, failed);
}

bool NXFolderInterface::SetMessagesAttributes(const std::vector<uint32_t>& ids,
                                              const NXMessageInterface::Attributes& attributes) {
  return folder_ && folder_->SetMessagesAttributes(ids, attributes);
}

uint32_t NXFolderInterface::GetRemainMessageCount() { return folder_ ? folder_->GetRemainMessageCount() : 0; }

bool NXFolderInterface::LoadMessageHeader(FolderMsgHeader* records, uint32_t capacity) {
  return folder_ && folder_->LoadMessageHeader(records, capacity);
}

bool NXFolderInterface::FlushMessageHeader() { return true; }

bool NXFolderInterface::RegisterNotify(Notify* listener) {
  if (!folder_) return false;
  if (!listener) {
    SetCorvaneError(CRVN_INT_MISSING_ARGUMENT);
    return false;
  }
  // Refuses the listener already held as well, so registering the same one twice fails and one
  // UnregisterNotify is enough to end the events.
  if (listener_) {
    SetCorvaneError(CRVN_INT_LISTENER_HELD);
    return false;
  }
  if (!folder_->RegisterNotify(listener)) {
    // Replaces whatever code the folder may have set, so the caller sees one code for a refusal.
    SetCorvaneError(CRVN_INT_LISTENER_REFUSED);
    return false;
  }
  // Set only after the folder accepted the listener; the destructor and UnregisterNotify take a
  // non-null value to mean that the folder knows it.
  listener_ = listener;
  return true;
}

bool NXFolderInterface::UnregisterNotify(Notify* listener) {
  if (!folder_) return false;
  if (!listener) {
    SetCorvaneError(CRVN_INT_MISSING_ARGUMENT);
    return false;
  }
  // Covers the handle that holds none as well: listener_ is then null and cannot equal the
  // non-null argument.
  if (listener != listener_) {
    SetCorvaneError(CRVN_INT_LISTENER_NOT_HELD);
    return false;
  }
  // Cleared before the folder answers, so the handle is free for another listener even when the
  // folder returns false, and the destructor does not unregister this one again.
  listener_ = nullptr;
  return folder_->UnregisterNotify(listener);
}

// A handle without a folder reports success here even after its methods returned false, because
// those early returns set no error code.
uint32_t NXFolderInterface::GetErrorInfo() { return folder_ ? folder_->GetErrorInfo() : CRVN_SUCCESS; }
