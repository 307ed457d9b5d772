// The common folder base: identity, listeners and the failing defaults of the
// operation set; see the header. Not thread-safe (callers serialise).
#include "corvane/store/NXFolder.h"

#include <algorithm>

#include "corvane/store/CorvaneError.h"

// Stores the two set pointers as given and calls nothing through them here; the folder neither
// checks nor owns them, so they have to outlive every use made through the getters.
NXFolder::NXFolder(uint32_t id, NXFolderSet* folderSet, NXMessageSet* messageSet, const std::u16string& bucketDir)
    : id_(id), folder_set_(folderSet), message_set_(messageSet) {
  // The backslash stays on the result, so a file name can be appended directly: "S\TREE\01" has
  // its last backslash at 6 and gives "S\TREE\". A path with no backslash is kept whole, without
  // one added.
  size_t cut = bucketDir.rfind(u'\\');
  tree_dir_ = cut == std::u16string::npos ? bucketDir : bucketDir.substr(0, cut + 1);
}

NXFolder::~NXFolder() = default;

// Ignores the paths and succeeds, so a folder kind that keeps no list files needs no override.
uint32_t NXFolder::Load(const std::u16string&, const std::u16string&, const std::u16string&) { return CRVN_SUCCESS; }
// Like the other failing defaults with an output pointer, this leaves the target as it was;
// callers must look at the result before using it.
bool NXFolder::GetFolderIds(std::vector<uint32_t>*) { return false; }
NXFolder* NXFolder::OpenFolder(uint32_t) { return nullptr; }
bool NXFolder::CreateFolder(const std::u16string&, uint32_t*) { return false; }
bool NXFolder::RemoveFolder(uint32_t) { return false; }
bool NXFolder::MoveFolder(uint32_t, NXFolder*) { return false; }
// Zero is an ordinary count, so a caller cannot tell it from a folder with nothing unread.
uint32_t NXFolder::GetUnreadCount() { return 0; }
bool NXFolder::GetPartialMessageIds(std::vector<uint32_t>*) { return false; }
bool NXFolder::GetUnreadMessageIds(std::vector<uint32_t>*) { return false; }
bool NXFolder::ReadFolderAttributes(uint32_t, FolderAttributes*) { return false; }
bool NXFolder::WriteFolderAttributes(uint32_t, const FolderAttributes&) { return false; }
bool NXFolder::GetMessageIds(std::vector<uint32_t>*) { return false; }
NXMessage* NXFolder::OpenMessage(uint32_t) { return nullptr; }
// The overloads do not forward to each other, here or in the remove and move pairs: a folder kind
// must override each form it supports.
bool NXFolder::CreateMessage(uint32_t*, uint32_t) { return false; }
bool NXFolder::CreateMessage(uint32_t*) { return false; }
bool NXFolder::StoreMessage(const NXMessageInterface::Attributes&, const std::string&, uint32_t*) { return false; }
bool NXFolder::RemoveMessage(const std::vector<uint32_t>&) { return false; }
bool NXFolder::RemoveMessage(uint32_t) { return false; }
bool NXFolder::MoveMessage(const std::vector<uint32_t>&, NXFolder*) { return false; }
bool NXFolder::MoveMessage(uint32_t, NXFolder*) { return false; }
bool NXFolder::SetMessageFlags(uint32_t, uint8_t, uint8_t) { return false; }
bool NXFolder::SetMessagesAttributes(const std::vector<uint32_t>&, const NXMessageInterface::Attributes&) {
  return false;
}
bool NXFolder::RemoveAttachments(const std::vector<uint32_t>&, std::vector<uint32_t>*) { return false; }
uint32_t NXFolder::GetRemainMessageCount() { return 0; }
bool NXFolder::WriteMessageHeader(const FolderMsgHeader&) { return false; }
bool NXFolder::ReadMessageHeader(FolderMsgHeader*) { return false; }
bool NXFolder::AddMessageHeader(const FolderMsgHeader&) { return false; }
bool NXFolder::LoadMessageHeader(FolderMsgHeader*, uint32_t) { return false; }
bool NXFolder::CompactMessageHeader() { return false; }
bool NXFolder::RebuildMessageHeader() { return false; }
// Neither looks at the records nor calls the predicate.
uint32_t NXFolder::ReplaceMessageEntries(const std::vector<MessageEntryRec>&, const std::function<bool(uint32_t)>&) {
  return 0;
}

// A folder without lists cannot take records: answering success here would
// let a move drop what it took out of the source.
uint32_t NXFolder::AddFolderEntry(const FolderEntryRec&) { return CRVN_ERR_GENERAL; }
// Fails for an empty list too, since the records are not examined.
uint32_t NXFolder::AddMessageEntries(const std::vector<MessageEntryRec>&) { return CRVN_ERR_GENERAL; }
uint32_t NXFolder::AddMessageEntry(const MessageEntryRec&) { return CRVN_ERR_GENERAL; }
uint32_t NXFolder::GetMessageEntryCount() { return 0; }

// A null pointer is not refused here, yet the Fire methods call through every entry. The listener
// must stay alive until it is unregistered.
bool NXFolder::RegisterNotify(Notify* listener) {
  listeners_.push_back(listener);
  return true;
}

// A listener registered twice needs two calls before its events stop; the others keep their order.
bool NXFolder::UnregisterNotify(Notify* listener) {
  auto it = std::find(listeners_.begin(), listeners_.end(), listener);
  if (it == listeners_.end()) return false;
  listeners_.erase(it);
  return true;
}

// Walks the live list, so a callback must not register or unregister on this same folder: changing
// the vector would invalidate the loop's iterators.
void NXFolder::FireFolderChanged(uint32_t folderId) {
  for (Notify* listener : listeners_) listener->OnFolderChanged(folderId);
}

void NXFolder::FireMessageChanged(uint32_t messageId) {
  for (Notify* listener : listeners_) listener->OnMessageChanged(messageId);
}

// Nothing of this folder enters the answer. After one of the failing defaults above it still gives
// whatever was set earlier.
uint32_t NXFolder::GetErrorInfo() const { return GetCorvaneError(); }
