// Makes a usable account: the account folder and its files, then the four
// standard folders of its store (inbox, outbox, sent, drafts, in that order),
// whose ids are stored in the account's settings. Thread-safe as the account
// operations it calls.
#pragma once
#include <string>

#include "corvane/store/CorvaneApi.h"

class CORVANE_API NXAccountCreator {
 public:
  NXAccountCreator() = default;
  ~NXAccountCreator() = default;

  // A new mail account under the program key. False when the name is taken
  // or anything fails (error word set, except for a taken name).
  bool CreateFolders(const std::u16string& name);
  // Whether the storage has room for one more account; false sets the error
  // word to CRVN_ERR_ACC_NO_SPACE (also when the free space is unknown).
  static bool HasRoomForAccount();
  // A new feed account, its folder named as the account, under `key`.
  bool CreateFeedFolders(const std::u16string& name, const std::u16string& key);
};
