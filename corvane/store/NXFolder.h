// The common base of every folder object of a store: its identity (id, the
// folder set that owns it, the store's message set, the folder-tree
// directory), its listeners and their events, and the operation set that the
// standard folder and the tray folders implement. The defaults here fail
// without touching the error word (Load returns success).
// Not thread-safe: callers that share a folder serialise their calls; events
// are delivered synchronously on the calling thread.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/NXMessageEntry.h"

class NXFolderSet;
class NXMessage;
class NXMessageSet;
struct FolderEntryRec;

class NXFolder {
 public:
  using Notify = NXFolderInterface::Notify;
  using FolderAttributes = NXFolderInterface::FolderAttributes;
  using FolderMsgHeader = NXFolderInterface::FolderMsgHeader;

  // `bucketDir`: the folder's bucket directory under TREE; the tree directory
  // is that path up to and including its last backslash.
  NXFolder(uint32_t id, NXFolderSet* folderSet, NXMessageSet* messageSet, const std::u16string& bucketDir);
  // Drops the listener list without calling or deleting any listener.
  virtual ~NXFolder();
  NXFolder(const NXFolder&) = delete;
  NXFolder& operator=(const NXFolder&) = delete;

  // Paths of the folder's ".fld", ".msg" and ".fdb" files; returns a code.
  virtual uint32_t Load(const std::u16string& fldPath, const std::u16string& msgPath, const std::u16string& fdbPath);
  virtual bool GetFolderIds(std::vector<uint32_t>* ids);
  virtual NXFolder* OpenFolder(uint32_t folderId);
  virtual bool CreateFolder(const std::u16string& name, uint32_t* folderId);
  virtual bool RemoveFolder(uint32_t folderId);
  virtual bool MoveFolder(uint32_t folderId, NXFolder* destination);
  virtual uint32_t GetUnreadCount();
  virtual bool GetPartialMessageIds(std::vector<uint32_t>* ids);  // appended to
  virtual bool GetUnreadMessageIds(std::vector<uint32_t>* ids);   // appended to
  virtual bool ReadFolderAttributes(uint32_t folderId, FolderAttributes* attributes);
  virtual bool WriteFolderAttributes(uint32_t folderId, const FolderAttributes& attributes);
  virtual bool GetMessageIds(std::vector<uint32_t>* ids);
  virtual NXMessage* OpenMessage(uint32_t messageId);
  virtual bool CreateMessage(uint32_t* messageId, uint32_t size);
  virtual bool CreateMessage(uint32_t* messageId);
  // Stores a new message written once, header and text together (fields of
  // the header and the header cache from the attributes, mask 0x1FFF), into
  // the store's batch of this thread or as a batch of one.
  virtual bool StoreMessage(const NXMessageInterface::Attributes& attributes, const std::string& text,
                            uint32_t* messageId);
  virtual bool RemoveMessage(const std::vector<uint32_t>& ids);
  virtual bool RemoveMessage(uint32_t messageId);
  virtual bool MoveMessage(const std::vector<uint32_t>& ids, NXFolder* destination);
  virtual bool MoveMessage(uint32_t messageId, NXFolder* destination);
  virtual bool SetMessageFlags(uint32_t messageId, uint8_t unread, uint8_t partial);
  virtual bool SetMessagesAttributes(const std::vector<uint32_t>& ids, const NXMessageInterface::Attributes& attributes);
  virtual bool RemoveAttachments(const std::vector<uint32_t>& ids, std::vector<uint32_t>* failed);
  virtual uint32_t GetRemainMessageCount();
  virtual bool WriteMessageHeader(const FolderMsgHeader& record);
  virtual bool ReadMessageHeader(FolderMsgHeader* record);
  virtual bool AddMessageHeader(const FolderMsgHeader& record);
  virtual bool LoadMessageHeader(FolderMsgHeader* records, uint32_t capacity);
  virtual bool CompactMessageHeader();
  virtual bool RebuildMessageHeader();
  virtual uint32_t ReplaceMessageEntries(const std::vector<MessageEntryRec>& records,
                                         const std::function<bool(uint32_t id)>& owns);

  // Listeners, in registration order (the same pointer may be added twice).
  bool RegisterNotify(Notify* listener);
  // Removes the first entry equal to the pointer; false when absent.
  bool UnregisterNotify(Notify* listener);
  void FireFolderChanged(uint32_t folderId);
  void FireMessageChanged(uint32_t messageId);

  uint32_t GetFolderId() const { return id_; }
  NXFolderSet* GetFolderSet() const { return folder_set_; }
  NXMessageSet* GetMessageSet() const { return message_set_; }
  const std::u16string& GetTreeDir() const { return tree_dir_; }

  virtual uint32_t AddFolderEntry(const FolderEntryRec& record);
  virtual uint32_t AddMessageEntries(const std::vector<MessageEntryRec>& records);
  virtual uint32_t AddMessageEntry(const MessageEntryRec& record);
  virtual uint32_t GetMessageEntryCount();
  uint32_t GetErrorInfo() const;

 private:
  uint32_t id_;
  NXFolderSet* folder_set_;
  NXMessageSet* message_set_;
  std::vector<Notify*> listeners_;
  std::u16string tree_dir_;
};
