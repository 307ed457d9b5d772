// The exported handle of one folder of a store. It holds one reference of the
// shared folder object (released when the handle is deleted) and at most one
// registered listener; each method forwards to the folder. The root folder's
// child list also names the two trays (partial-receive, unread). Handles are
// made by the storage handle and by OpenFolder; the caller deletes them.
// A handle without a folder returns false, 0 or null and stores nothing.
// Thread-safety: a handle and its listener belong to one thread at a time;
// events arrive synchronously on the thread that changed the folder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "corvane/store/CorvaneApi.h"
#include "corvane/store/NXMessageHeaderRecord.h"
#include "corvane/store/NXMessageInterface.h"

class NXFolder;
struct Email;
class NXMessageInterface;

class CORVANE_API NXFolderInterface {
 public:
  static constexpr uint32_t kRootFolderId = 0;
  static constexpr uint32_t kPartialTrayId = 0x00010001;
  static constexpr uint32_t kUnreadTrayId = 0x00010002;

  // Told of changes to one folder's child folders and messages. Results are
  // ignored. A listener must not (un)register listeners of the same folder
  // from inside a call.
  struct Notify {
    virtual ~Notify() = default;
    virtual int OnFolderChanged(uint32_t folderId) = 0;
    virtual int OnMessageChanged(uint32_t messageId) = 0;
  };

  enum : uint32_t { kName = 0x1 };
  struct FolderAttributes {
    uint32_t mask = 0;  // kName: the name is given (write)
    std::u16string name;
  };

  // One record of the folder's header cache (what a list view shows).
  using FolderMsgHeader = NXFolderMsgHeader;

  // Takes over one folder-set reference of the folder.
  explicit NXFolderInterface(NXFolder* folder);
  // Unregisters a held listener, then releases the folder.
  ~NXFolderInterface();
  NXFolderInterface(const NXFolderInterface&) = delete;
  NXFolderInterface& operator=(const NXFolderInterface&) = delete;

  NXFolderInterface* OpenFolder(uint32_t folderId);
  bool CreateFolder(const std::u16string& name, uint32_t* folderId);
  bool RemoveFolder(uint32_t folderId);
  bool MoveFolder(uint32_t folderId, NXFolderInterface* destination);
  uint32_t GetUnreadCount();
  // The root folder lists the two trays after its real children.
  bool GetFolderIds(std::vector<uint32_t>* ids);
  bool ReadFolderAttributes(uint32_t folderId, FolderAttributes* attributes);
  bool WriteFolderAttributes(uint32_t folderId, const FolderAttributes& attributes);

  bool GetMessageIds(std::vector<uint32_t>* ids);
  NXMessageInterface* OpenMessage(uint32_t messageId);
  bool CreateMessage(uint32_t* messageId);
  // `size`: expected bytes of the message text, checked against free space.
  bool CreateMessage(uint32_t* messageId, uint32_t size);
  bool RemoveMessage(const std::vector<uint32_t>& ids);
  bool RemoveMessage(uint32_t messageId);
  bool MoveMessage(const std::vector<uint32_t>& ids, NXFolderInterface* destination);
  bool MoveMessage(uint32_t messageId, NXFolderInterface* destination);
  // `failed`: ids whose stored message could not give its attributes.
  bool RemoveAttachments(const std::vector<uint32_t>& ids, std::vector<uint32_t>* failed);
  // The header fields of `attributes` (unread, protect, ...; other bits are
  // ignored) written into each of these messages of the folder, made durable
  // together, and the list's flags of those whose flags changed in one write.
  // Older headers are not upgraded here (false, 0x2004721): a caller writes
  // such messages one at a time. On failure the messages written before it
  // keep their change.
  bool SetMessagesAttributes(const std::vector<uint32_t>& ids, const NXMessageInterface::Attributes& attributes);
  // Free places: 1000 minus the messages held.
  uint32_t GetRemainMessageCount();

  // `capacity` must equal the number of messages (GetMessageIds).
  bool LoadMessageHeader(FolderMsgHeader* records, uint32_t capacity);
  bool FlushMessageHeader();  // always true: records are written as they change

  bool RegisterNotify(Notify* listener);
  bool UnregisterNotify(Notify* listener);
  uint32_t GetErrorInfo();

  // A new message written once, header and text together, with the header
  // and header-cache fields of the attributes (mask 0x1FFF): the store's way
  // to save mail it received, imported or sent. Inside an NXStoreBatch of
  // this thread it waits for the batch's commit; else it commits at once.
  bool StoreMessage(const NXMessageInterface::Attributes& attributes, const std::string& text, uint32_t* messageId);
  // A composed record stored as a new message the same way, in one commit:
  // the text, header fields and header-cache record that creating a message
  // and writing the record into it give.
  bool StoreEmail(const Email* email, uint32_t* messageId);
  NXFolder* GetFolder() const { return folder_; }

 private:
  NXFolder* folder_;
  Notify* listener_ = nullptr;
};
