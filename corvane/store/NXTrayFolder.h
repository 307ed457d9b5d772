// The two virtual folders of a store: the partial-receive tray (0x00010001)
// and the unread tray (0x00010002). They hold no files and no list: each
// listing walks the whole folder tree for messages with the tray's flag
// (sub-folders before a folder's own messages). Removing through a tray
// removes from the message's own folder. Every other operation keeps the
// failing defaults of NXFolder.
// Not thread-safe beyond the folder set's own locking.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "corvane/store/NXFolder.h"

class NXTrayFolder : public virtual NXFolder {
 public:
  NXTrayFolder(uint32_t id, NXFolderSet* folderSet, NXMessageSet* messageSet, const std::u16string& bucketDir);
  ~NXTrayFolder() override;

  bool GetMessageIds(std::vector<uint32_t>* ids) override;
  NXMessage* OpenMessage(uint32_t messageId) override;
  bool RemoveMessage(const std::vector<uint32_t>& ids) override;
  bool RemoveMessage(uint32_t messageId) override;
  bool CompactMessageHeader() override;

  // Appends the tray's messages of `folder` and everything below it.
  virtual bool CollectMessageIds(NXFolder* folder, std::vector<uint32_t>* ids);

 private:
  // `seen`: folders already walked, so a damaged index cannot loop the walk.
  bool Collect(NXFolder* folder, std::vector<uint32_t>* ids, std::set<uint32_t>* seen);
};
