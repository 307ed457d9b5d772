// Where the accounts meet the message store: making an account's empty store,
// opening it, creating its standard folders, checking and deleting it. The
// store layer installs its operations here; until it does, the defaults below
// leave the store folder empty and refuse to open it.
// Thread-safe (the operations are swapped under a lock).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class NXStorageInterface;

struct NXAccountStorageOps {
  // Makes an empty message store (its directories and root folder) in the
  // existing folder `path`. False with the error word set.
  bool (*create)(const std::u16string& path);
  // True while the store of `path` is open in this process.
  bool (*isOpen)(const std::u16string& path);
  // Deletes everything below `path` (the folder itself stays).
  bool (*deleteTree)(const std::u16string& path);
  // A new handle on the store of `path`, or null with the error word set.
  NXStorageInterface* (*open)(const std::u16string& path);
  // Creates the named folders, in order, as children of folder `parentId`
  // (0: the root folder) of the store of `path`, delivering their ids. Stops
  // at the first failure (error word set).
  bool (*createFolders)(const std::u16string& path, uint32_t parentId, const std::vector<std::u16string>& names,
                        std::vector<uint32_t>* ids);
};

// The operations in use; the defaults when none were installed.
NXAccountStorageOps NXAccountStorage();
// Installs the store layer's operations (null members keep the default).
void NXSetAccountStorage(const NXAccountStorageOps& ops);
// Back to the defaults.
void NXResetAccountStorage();
