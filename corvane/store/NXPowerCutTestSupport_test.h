// What the store's power-cut tests share.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXStorageInterface.h"
#include "corvane/store/NXStorageSet.h"
#include "platform/files/Files.h"

namespace store_test {

// Under the sanitizers each cut (a fork and a store walk) costs ten times
// as much and the cuts were most of CI's sanitizer tests, so CI cuts there
// before every sixth change; the normal build cuts before every one.
// CORVANE_POWERCUT_STRIDE=1 cuts everywhere.
inline uint64_t CutStride() {
  if (const char* s = std::getenv("CORVANE_POWERCUT_STRIDE")) return std::max(1ul, std::strtoul(s, nullptr, 10));
#if defined(__SANITIZE_ADDRESS__)
  return 6;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return 6;
#endif
#endif
  return 1;
}

// The cut points this process takes: `first`, `first + step`, ... until the
// work ends uncut. CORVANE_CUT_SHARD=k/K (set by CTest, which runs K entries
// side by side) takes every K-th point of the stride from the k-th; without
// it, every point of the stride.
struct CutPoints {
  uint64_t first = 1;
  uint64_t step = 1;
  uint64_t shards = 1;
};
inline CutPoints CutPointsOfThisRun() {
  CutPoints p;
  const uint64_t stride = CutStride();
  uint64_t k = 0, shards = 1;
  if (const char* s = std::getenv("CORVANE_CUT_SHARD")) {
    char* end = nullptr;
    k = std::strtoul(s, &end, 10);
    shards = *end == '/' ? std::max(1ul, std::strtoul(end + 1, nullptr, 10)) : 1;
    if (k >= shards) k = 0, shards = 1;
  }
  p.first = 1 + k * stride;
  p.step = shards * stride;
  p.shards = shards;
  return p;
}

// The subject of a message written by a test ("?" when it has none).
inline std::string SubjectOf(const std::string& text) {
  size_t end = text.find("\r\n");
  return text.rfind("Subject: ", 0) == 0 && end != std::string::npos ? text.substr(9, end - 9) : "?";
}

// The store at the device folder "\S", as the next start opens it.
inline std::unique_ptr<NXStorageInterface> OpenStore() {
  NXStorage* s = NXStorageSet::Instance().OpenStore(u"\\S");
  return s ? std::make_unique<NXStorageInterface>(s) : nullptr;
}

// A new store at "\\S" with four trays under its root, opened.
inline std::unique_ptr<NXStorageInterface> MakeStoreWithTrays() {
  if (!plat::CreateDirectory(u"\\S") || !NXStorageSet::CreateStore(u"\\S")) return nullptr;
  auto store = OpenStore();
  if (!store) return nullptr;
  std::unique_ptr<NXFolderInterface> root(store->OpenRootFolder());
  for (int i = 0; i < 4; ++i) {
    uint32_t id = 0;
    if (!root || !root->CreateFolder(u"tray", &id)) return nullptr;
  }
  return store;
}

}  // namespace store_test
