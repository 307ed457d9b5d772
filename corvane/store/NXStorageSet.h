// The stores open in this process, keyed by directory path (compared exactly)
// and shared by reference count, so that every caller of one account's store
// works on the same objects and locks. Also makes a new store and deletes a
// store's files.
// Thread-safety: open and close hold the system-wide mutex
// "NXStorageSet Mutex".
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace plat {
class NamedMutex;
}
class NXStorage;

class NXStorageSet {
 public:
  // The process's set, made on first use.
  static NXStorageSet& Instance();

  // The shared store of `path` (counted), or null with the error word set.
  NXStorage* OpenStore(const std::u16string& path);
  // At the last close the store goes only when none of its folders and
  // messages is open; otherwise it stays (count 0) and the code is stored.
  bool CloseStore(NXStorage* storage);
  // TREE with its root folder and DATA in the existing directory `path`.
  static bool CreateStore(const std::u16string& path);
  // Deletes everything below `dir`; the directory itself stays.
  static bool DeleteTree(const std::u16string& dir);
  // True while the store of `path` is held here.
  bool IsOpen(const std::u16string& path);

  NXStorageSet();
  // Destroys every store still held, whatever its count.
  ~NXStorageSet();
  NXStorageSet(const NXStorageSet&) = delete;
  NXStorageSet& operator=(const NXStorageSet&) = delete;

 private:
  struct Holder {
    uint32_t count;
    NXStorage* storage;
  };
  std::map<std::u16string, Holder> stores_;
  std::unique_ptr<plat::NamedMutex> lock_;
};
