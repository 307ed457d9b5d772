// The process-wide table of open account objects, one per account folder
// path, with a reference count per object, and the making and removal of an
// account's folder tree. Internal to the library. The table is locked
// in-process.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class NXAccountInfo;

// Forgets the account-name map; the next lookup reads every folder again
// (for tests, which change the data root under one process).
void NXAccountForgetNames();

class NXAccountInfoSet {
 public:
  static NXAccountInfoSet& Instance();

  // The shared object of an existing account folder, counted once more.
  // Null with 0x20000BC (missing), 0x20000BD (not a folder).
  NXAccountInfo* Acquire(const std::u16string& path);
  bool Release(NXAccountInfo* account);

  // Makes the account folder P with AccountInfo.ini, the store, rule and
  // signature folders and the two UID files, and acquires it. What was made
  // before a failure stays.
  NXAccountInfo* CreateAccountFolder(const std::u16string& path);
  // False when the account's store, rules or signatures are open.
  bool CanDeleteAccountFolder(const std::u16string& path);
  // Removes the whole account folder; stops at the first failure.
  bool DeleteAccountFolder(const std::u16string& path);

 private:
  NXAccountInfoSet() = default;
  ~NXAccountInfoSet();

  struct Entry {
    std::unique_ptr<NXAccountInfo> account;
    uint32_t count = 0;
  };
  std::mutex mutex_;
  std::map<std::u16string, Entry> map_;
};
