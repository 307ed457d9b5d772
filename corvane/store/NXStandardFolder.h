// A folder on disk: the root of a store, the four standard trays of an
// account and the user folders. It joins the folder's child index (.fld),
// message list (.msg) and header cache (.fdb) with the store's message set,
// within the limits: 1000 messages a folder, 20 user folders a store, and
// 512000 bytes free on the tree's volume before a change.
// Not thread-safe: each file class locks itself per call; callers serialise
// their use of a folder.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "corvane/store/NXFolder.h"
#include "corvane/store/NXFolderEntry.h"
#include "corvane/store/NXMessageEntry.h"
#include "corvane/store/NXMessageHeader.h"

class NXStandardFolder : public virtual NXFolder, private NXMessageHeader::MessageSource {
 public:
  static constexpr uint32_t kMaxMessages = 1000;
  static constexpr uint64_t kFreeSpaceFloor = 512000;

  NXStandardFolder(uint32_t id, NXFolderSet* folderSet, NXMessageSet* messageSet, const std::u16string& bucketDir);
  ~NXStandardFolder() override;

  uint32_t Load(const std::u16string& fldPath, const std::u16string& msgPath, const std::u16string& fdbPath) override;
  bool GetFolderIds(std::vector<uint32_t>* ids) override;
  NXFolder* OpenFolder(uint32_t folderId) override;
  bool CreateFolder(const std::u16string& name, uint32_t* folderId) override;
  bool RemoveFolder(uint32_t folderId) override;
  bool MoveFolder(uint32_t folderId, NXFolder* destination) override;
  uint32_t GetUnreadCount() override;
  bool GetPartialMessageIds(std::vector<uint32_t>* ids) override;
  bool GetUnreadMessageIds(std::vector<uint32_t>* ids) override;
  bool ReadFolderAttributes(uint32_t folderId, FolderAttributes* attributes) override;
  bool WriteFolderAttributes(uint32_t folderId, const FolderAttributes& attributes) override;
  bool GetMessageIds(std::vector<uint32_t>* ids) override;
  NXMessage* OpenMessage(uint32_t messageId) override;
  bool CreateMessage(uint32_t* messageId, uint32_t size) override;
  bool CreateMessage(uint32_t* messageId) override;
  bool RemoveMessage(const std::vector<uint32_t>& ids) override;
  bool RemoveMessage(uint32_t messageId) override;
  bool MoveMessage(const std::vector<uint32_t>& ids, NXFolder* destination) override;
  bool MoveMessage(uint32_t messageId, NXFolder* destination) override;
  bool SetMessageFlags(uint32_t messageId, uint8_t unread, uint8_t partial) override;
  bool SetMessagesAttributes(const std::vector<uint32_t>& ids, const NXMessageInterface::Attributes& attributes) override;
  bool RemoveAttachments(const std::vector<uint32_t>& ids, std::vector<uint32_t>* failed) override;
  uint32_t GetRemainMessageCount() override;
  bool WriteMessageHeader(const FolderMsgHeader& record) override;
  bool ReadMessageHeader(FolderMsgHeader* record) override;
  bool AddMessageHeader(const FolderMsgHeader& record) override;
  bool LoadMessageHeader(FolderMsgHeader* records, uint32_t capacity) override;
  bool CompactMessageHeader() override;
  bool RebuildMessageHeader() override;
  uint32_t ReplaceMessageEntries(const std::vector<MessageEntryRec>& records,
                                         const std::function<bool(uint32_t id)>& owns) override;
  uint32_t AddFolderEntry(const FolderEntryRec& record) override;
  uint32_t AddMessageEntries(const std::vector<MessageEntryRec>& records) override;
  uint32_t AddMessageEntry(const MessageEntryRec& record) override;
  uint32_t GetMessageEntryCount() override;

  bool StoreMessage(const NXMessageInterface::Attributes& attributes, const std::string& text,
                    uint32_t* messageId) override;
  // A store batch's work on this folder's list and cache (NXStoreBatch). The
  // storing side, under the message set's batch mutex: TakePending hands the
  // pending records to a commit and notes the counts they make, which the
  // checks of new messages use until EndCommit (the commit may change the
  // list in memory meanwhile); AbortPending drops what is pending. The
  // commit, on its own thread: after PrepareCommit, whatever its result,
  // FinishCommit or AbortCommit.
  struct Taken {
    std::vector<MessageEntryRec> list;
    std::vector<NXFolderMsgHeader> headers;
  };
  Taken TakePending();
  void EndCommit() { committing_ = false; }
  void AbortPending();
  // `sync` learns the files written and their folders.
  uint32_t PrepareCommit(const Taken& taken, NXCommitSync* sync);
  uint32_t FinishCommit(const Taken& taken);
  void AbortCommit();

  // Tell the tray of the kind, when it is open in the folder set.
  virtual bool NotifyPartialTray(uint32_t messageId);
  virtual bool NotifyUnreadTray(uint32_t messageId);

 private:
  bool HasRoom();  // the free-space floor, else CRVN_ERR_STG_DISK_FULL
  bool CheckDestination(NXFolder* destination);
  bool CheckChildRemovable(uint32_t folderId);
  bool CheckSubtreeIdle(uint32_t folderId);
  bool IsInSubtree(uint32_t top, uint32_t folderId, std::set<uint32_t>* seen);
  bool CreateMessageWith(uint32_t* messageId, const uint32_t* size);
  bool CheckMessages(const std::vector<uint32_t>& ids, bool checkRange);
  bool NotifyTray(uint32_t trayId, uint32_t messageId);
  bool UnlistChild(uint32_t folderId);  // undo of a move's first half
  bool IsLost(uint32_t folderId);  // listed, but none of its files left
  void DropLostChildren();

  // OpenMessage above also serves the header cache's rebuild (MessageSource).
  NXFolderEntry folders_;
  NXMessageEntry messages_;
  NXMessageHeader headers_;
  // While a commit of this folder's records runs (batch mutex): the listed
  // messages and live cache records it makes.
  bool committing_ = false;
  uint32_t committing_listed_ = 0;
  uint32_t committing_live_ = 0;
};
