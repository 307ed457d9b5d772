// The data layer's folder listener: a message created, removed or moved in a
// watched folder drops its row from the header cache. The library calls it
// on the thread that changed the store.
#pragma once
#include "corvane/store/NXFolderInterface.h"

class NXFolderNotify final : public NXFolderInterface::Notify {
 public:
  int OnFolderChanged(uint32_t folderId) override;
  int OnMessageChanged(uint32_t messageId) override;
};
