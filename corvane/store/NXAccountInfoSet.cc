/*
 * Shares one NXAccountInfo among the users of an account folder and handles that folder's life on
 * disk. Acquire and Release work on the counted table under the mutex. CreateAccountFolder builds
 * the tree step by step and ends in Acquire, so its caller owes a Release. For removal,
 * CanDeleteAccountFolder has to be asked first: DeleteAccountFolder does not check for open
 * sub-stores itself. Both find the sub-folders through ReadSubFolders. Failures return null or
 * false, in most places with a code that names the step.
 */
#include "corvane/store/NXAccountInfoSet.h"

#include <cstdio>

#include "corvane/store/AccountErrorCodes.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXAccountCreator.h"
#include "corvane/store/NXAccountInfo.h"
#include "corvane/store/NXClassificationParam.h"
#include "corvane/store/NXFileUtil.h"
#include "corvane/store/NXSignature.h"
#include "corvane/store/NXStorageSet.h"
#include "platform/files/Files.h"

namespace {

// Full paths, not bare names. Usable only after ReadSubFolders has returned true, since a failure
// part way leaves the later ones unset.
struct SubFolders {
  std::u16string storage, rules, signature;
};

// Builds its own account object instead of taking the shared one, so asking for the paths changes
// no reference count.
bool ReadSubFolders(const std::u16string& path, SubFolders* out) {
  NXAccountInfo account(path);
  // Without its settings file the account still has the sub-folders its
  // creation named, so it can be deleted rather than stay for good.
  if (!account.HasSettingsFile()) {
    out->storage = path + u"\\Storage";
    out->rules = path + u"\\Classification";
    out->signature = path + u"\\Signature";
    return true;
  }
  // Each call gives the settings key, the default name and the error code for a name that is
  // refused. The first refusal stops the chain.
  return account.SubFolder(u"strStorageDirName", u"Storage", CRVN_ERR_ACC_STORAGE_KEY, &out->storage) &&
         account.SubFolder(u"strClassificationDirName", u"Classification", CRVN_ERR_ACC_RULES_KEY, &out->rules) &&
         account.SubFolder(u"strSignatureDirName", u"Signature", CRVN_ERR_ACC_SIGNATURE_KEY, &out->signature);
}

// Opening with "wb" also cuts an existing file to nothing. The result of fclose counts, because a
// write error may only show on closing.
bool CreateEmpty(const std::u16string& path) {
  std::FILE* f = plat::WFopen(path, u"wb");
  return f && std::fclose(f) == 0;
}

// A file that is not there counts as deleted, so a deletion that was interrupted can be run again.
bool DeleteIfPresent(const std::u16string& path) {
  return plat::GetFileAttributes(path) == plat::INVALID_FILE_ATTRIBUTES || plat::DeleteFile(path);
}

}  // namespace

// The local static is built on first use, and the language makes that initialisation thread-safe.
NXAccountInfoSet& NXAccountInfoSet::Instance() {
  static NXAccountInfoSet set;
  return set;
}

// Defined here because the header only declares NXAccountInfo, and the unique_ptr in the table
// needs the complete type to destroy it.
NXAccountInfoSet::~NXAccountInfoSet() = default;

// The lock is held from lookup to insertion, so two threads asking for the same new path cannot
// make two objects. Paths are compared as exact strings: another spelling of the same folder would
// get its own entry.
NXAccountInfo* NXAccountInfoSet::Acquire(const std::u16string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = map_.find(path);
  if (it != map_.end()) {
    ++it->second.count;
    return it->second.account.get();
  }
  const uint32_t attributes = plat::GetFileAttributes(path);
  if (attributes == plat::INVALID_FILE_ATTRIBUTES) {
    SetCorvaneError(CRVN_ERR_ACC_FOLDER_MISSING);
    return nullptr;
  }
  if (!(attributes & plat::FILE_ATTRIBUTE_DIRECTORY)) {
    SetCorvaneError(CRVN_ERR_ACC_NOT_A_FOLDER);
    return nullptr;
  }
  // Inserted only after both checks have passed, so a failed call leaves no empty entry behind.
  Entry& entry = map_[path];
  entry.account = std::make_unique<NXAccountInfo>(path);
  entry.count = 1;
  return entry.account.get();
}

// Searches by pointer, as callers hold the object and not its path. An object that is not in the
// table gives false.
bool NXAccountInfoSet::Release(NXAccountInfo* account) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = map_.begin(); it != map_.end(); ++it) {
    if (it->second.account.get() != account) continue;
    // After two Acquire calls the count is 2; the first Release makes it 1, the second 0, and the
    // object is destroyed here. The pointer must not be used after that.
    if (--it->second.count == 0) map_.erase(it);
    return true;
  }
  return false;
}

NXAccountInfo* NXAccountInfoSet::CreateAccountFolder(const std::u16string& path) {
  if (!NXAccountCreator::HasRoomForAccount()) return nullptr;
  // The folder and everything in it are the user's alone (0700 / 0600):
  // AccountInfo.ini holds the passwords, only scrambled.
  if (!plat::CreateDirectory(path)) {
    SetCorvaneError(CRVN_ERR_ACC_CREATE_DIR);
    return nullptr;
  }
  NXProfileManipulator profile(path + u"\\AccountInfo.ini");
  if (!profile.CreateProfileFile()) return nullptr;

  // The name goes into the settings before the folder is made, here and for the two folders below,
  // so a sub-folder that exists is one the settings already name.
  if (!profile.WritePrivateProfileString(u"strStorageDirName", u"Storage")) return nullptr;
  if (!plat::CreateDirectory(path + u"\\Storage")) {
    SetCorvaneError(CRVN_ERR_ACC_CREATE_DIR);
    return nullptr;
  }
  if (!NXStorageSet::CreateStore(path + u"\\Storage")) return nullptr;

  if (!profile.WritePrivateProfileString(u"strClassificationDirName", u"Classification")) return nullptr;
  if (!plat::CreateDirectory(path + u"\\Classification")) {
    SetCorvaneError(CRVN_ERR_ACC_CREATE_DIR);
    return nullptr;
  }
  if (!NXClassificationParamSet::CreateRuleFile(path + u"\\Classification")) return nullptr;

  if (!profile.WritePrivateProfileString(u"strSignatureDirName", u"Signature")) return nullptr;
  if (!plat::CreateDirectory(path + u"\\Signature")) {
    SetCorvaneError(CRVN_ERR_ACC_CREATE_DIR);
    return nullptr;
  }
  if (!NXSignatureSet::CreateFiles(path + u"\\Signature")) return nullptr;

  if (!CreateEmpty(path + u"\\LastUID.ini")) {
    SetCorvaneError(CRVN_ERR_ACC_CREATE_LASTUID);
    return nullptr;
  }
  if (!CreateEmpty(path + u"\\UID.list")) {
    SetCorvaneError(CRVN_ERR_ACC_CREATE_UIDL);
    return nullptr;
  }
  // Reached only when the whole tree is in place, so a failed creation never enters the table.
  return Acquire(path);
}

// Asks the three sub-store tables, not the account table: an open account object does not prevent
// deletion. The first one found open decides the error code.
bool NXAccountInfoSet::CanDeleteAccountFolder(const std::u16string& path) {
  SubFolders sub;
  if (!ReadSubFolders(path, &sub)) return false;
  if (NXStorageSet::Instance().IsOpen(sub.storage)) {
    SetCorvaneError(CRVN_ERR_ACC_STORAGE_OPEN);
    return false;
  }
  if (NXClassificationParamSet::Instance().IsOpen(sub.rules)) {
    SetCorvaneError(CRVN_ERR_ACC_RULES_OPEN);
    return false;
  }
  if (!NXSignatureSet::Instance().IsFree(sub.signature)) {
    SetCorvaneError(CRVN_ERR_ACC_SIGNATURE_OPEN);
    return false;
  }
  return true;
}

// Sub-folders go first and the settings file after them, because the settings say what the
// sub-folders are called. If removing one fails, the next attempt can still read the names.
bool NXAccountInfoSet::DeleteAccountFolder(const std::u16string& path) {
  SubFolders sub;
  if (!ReadSubFolders(path, &sub)) return false;
  auto fail = [](uint32_t code) {
    SetCorvaneError(code);
    return false;
  };
  // A sub-folder that a delete stopped part way already removed is done:
  // else that account could never be deleted.
  auto gone = [](const std::u16string& dir) { return plat::GetFileAttributes(dir) == plat::INVALID_FILE_ATTRIBUTES; };
  if (!gone(sub.storage) && (!NXStorageSet::DeleteTree(sub.storage) || !plat::RemoveDirectory(sub.storage)))
    return fail(CRVN_ERR_ACC_REMOVE_STORAGE);
  if (!gone(sub.rules) && (!NXClassificationParamSet::DeleteRuleFiles(sub.rules) || !plat::RemoveDirectory(sub.rules)))
    return fail(CRVN_ERR_ACC_REMOVE_RULES);
  if (!gone(sub.signature) &&
      (!NXSignatureSet::ClearDirectory(sub.signature) || !plat::RemoveDirectory(sub.signature)))
    return fail(CRVN_ERR_ACC_REMOVE_SIGNATURE);
  // The copies a replacement leaves beside its file (an interrupted one's,
  // and the old content a retrieval's swap keeps) would keep the folder.
  auto deleteCopies = [](const std::u16string& file) {
    DeleteIfPresent(file + u"_tmp");
    DeleteIfPresent(file + u"_bak");
  };
  const std::u16string info = path + u"\\AccountInfo.ini";
  if (!DeleteIfPresent(info)) return fail(CRVN_ERR_ACC_REMOVE_INFO);
  deleteCopies(info);
  DeleteIfPresent(info + u"_commit");  // a commit mark whose placing failed
  const std::u16string lastUid = path + u"\\LastUID.ini";
  if (!DeleteIfPresent(lastUid)) return fail(CRVN_ERR_ACC_REMOVE_LASTUID);
  deleteCopies(lastUid);
  const std::u16string uidList = path + u"\\UID.list";
  if (!DeleteIfPresent(uidList)) return fail(CRVN_ERR_ACC_REMOVE_UIDL);
  deleteCopies(uidList);
  if (!plat::RemoveDirectory(path)) return fail(CRVN_ERR_ACC_REMOVE_DIR);
  return true;
}
