// What the message set needs of the folders of its store: a message's flag
// and header-cache changes are carried to the folder that holds it. The
// store's folder set implements it (opening the folder, calling it and
// releasing it). Calls set the error word on failure.
#pragma once
#include <cstdint>

#include "corvane/store/NXMessageHeaderRecord.h"

class NXMessageSetOwner {
 public:
  virtual ~NXMessageSetOwner() = default;
  // The folder's list flags of the message (message list, and its events).
  virtual bool SetMessageFlagsIn(uint32_t folderId, uint32_t messageId, uint8_t unread, uint8_t partial) = 0;
  // The folder's header-cache record of the message (its id inside).
  virtual bool WriteMessageHeaderIn(uint32_t folderId, const NXFolderMsgHeader& record) = 0;
  virtual bool ReadMessageHeaderIn(uint32_t folderId, NXFolderMsgHeader* record) = 0;
};
