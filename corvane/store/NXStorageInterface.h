// The exported handle of one account's message store. It holds one reference
// of the shared store (closed when the handle is deleted) and opens folders
// and messages by id, removes and moves messages by id, and repairs a damaged
// folder list or header cache. A handle without a store returns false, null
// or 0 and stores nothing.
// Thread-safety: the store's own locks; a handle belongs to one thread at a time.
#pragma once
#include <cstdint>
#include <string>

#include "corvane/store/CorvaneApi.h"

class NXFolderInterface;
class NXMessageInterface;
class NXStorage;

class CORVANE_API NXStorageInterface {
 public:
  // Takes over one reference of an opened store.
  explicit NXStorageInterface(NXStorage* storage);
  ~NXStorageInterface();
  NXStorageInterface(const NXStorageInterface&) = delete;
  NXStorageInterface& operator=(const NXStorageInterface&) = delete;

  // Kept for callers of the old interface: stores are made and deleted with
  // their account. Both do nothing and return false.
  static bool CreateStorage(const std::u16string& path);
  static bool DestroyStorage(const std::u16string& path);

  NXFolderInterface* OpenRootFolder();
  NXFolderInterface* OpenFolder(uint32_t folderId);
  NXMessageInterface* OpenMessage(uint32_t messageId);
  bool RemoveMessage(uint32_t messageId);
  bool MoveMessage(uint32_t messageId, uint32_t destinationFolderId);
  uint32_t GetUserFolderCnt();

  bool RestoreFolderMessageHeader(uint32_t folderId);
  bool RecoverMessageEntry(uint32_t folderId);
  bool RecoverMessageEntryAll();
  // True for the codes that recovery repairs (damaged header cache, cache
  // and list out of step, malformed or overwritten message file).
  static bool CheckWantRecoverEntry(uint32_t code);
  // Damaged files that opening the store made again, as bits; each repair
  // is handed to one caller only, so it is told once.
  static constexpr uint32_t kFolderIndexRemade = 1;  // a folder index (folder names) was unreadable
  static constexpr uint32_t kEntryTableRemade = 2;   // the table of messages' folders was unreadable
  uint32_t TakeLoadRepairs();
  uint32_t GetErrorInfo();
  NXStorage* GetStorage() const { return storage_; }

 private:
  NXStorage* storage_;
};
