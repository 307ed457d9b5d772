// libFuzzer target: feed documents as they come from the network, through
// both memory entry points. Every record made must be freed again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "corvane/feed/src/mfd_rssdocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int32_t m0 = MFD_GetMallocCount(), f0 = MFD_GetFreeCount();
  MFD_RssDocument* doc = nullptr;
  if (MFD_RssDocument_Create(&doc) != MFD_OK) return 0;
  MFD_RssDocument_ParseBytes(doc, data, size);
  // The terminated form, with two zero bytes so that any reading of it ends.
  std::vector<uint8_t> text(data, data + size);
  text.push_back(0);
  text.push_back(0);
  text.push_back(0);
  MFD_RssDocument_ParseMemory(doc, text.data());
  MFD_RssError* error = nullptr;
  while (MFD_RssDocument_PopError(doc, &error) == MFD_OK) {
  }
  MFD_RssError_Destroy(&error);
  MFD_RssDocument_Destroy(&doc);
  if (MFD_GetMallocCount() - m0 != MFD_GetFreeCount() - f0) std::abort();
  return 0;
}
