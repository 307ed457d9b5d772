// One account folder: its settings file AccountInfo.ini, the POP bookkeeping
// files LastUID.ini and UID.list, and the way to its message store, rules and
// signatures. Internal to the library; shared by every handle on the folder
// through the account table. Every read goes to the files, except the
// sub-folder names an attribute read brought along, kept while the file's
// change count says it is as it was. AccountInfo.ini is locked by the
// profile store.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXProfileManipulator.h"
#include "corvane/store/NXSignatureInterface.h"

class NXCommitSync;
class NXSignature;
class NXClassificationParam;

// Where the installation puts the accounts.
inline constexpr char16_t kNXDefaultDataRoot[] = u"\\Application Data\\Pelagon\\Data\\";
// The data root of `key` (empty: the program key), ending with a backslash.
// Without the program key's value, the default data root when it is there;
// else false with the registry read's code.
bool NXAccountDataRoot(const std::u16string& key, std::u16string* root);

// GUID text form: Data1, Data2, Data3 in lower-case hex without leading
// zeros, then the 8 bytes of Data4 as hex with a "-" after the second byte.
std::u16string NXGuidToText(const NXGuid& guid);
// False (0x20000B1) for malformed text; *guid is then unchanged.
bool NXGuidFromText(const std::u16string& text, NXGuid* guid);

class NXAccountInfo {
 public:
  using Attributes = NXAccountInfoInterface::Attributes;

  // An empty path sets 0x20000A8.
  explicit NXAccountInfo(std::u16string folder);
  NXAccountInfo(const NXAccountInfo&) = delete;
  NXAccountInfo& operator=(const NXAccountInfo&) = delete;

  bool GetAccountInfoAttributes(Attributes* attributes);
  bool SetAccountInfoAttributes(Attributes& attributes);
  // The attributes and the signature's masked texts (of this account's
  // signature, or none when null) as one commit: with more than one file
  // changed, a power cut leaves all old or all new (NXAccountCommit). False
  // with the error word set: a settings failure leaves both files as they
  // were; a signature that cannot be placed after the settings is placed at
  // the account's next opening.
  bool SetAttributesAndSignature(Attributes& attributes, NXSignature* signature,
                                 const NXSignatureInterface::Attributes& texts);
  bool SaveLastUID(const std::string& uid);
  bool GetLastUID(std::u16string* uid);
  bool GetUIDL(std::vector<std::u16string>* uids);
  bool SaveUIDL(const std::vector<std::u16string>& uids);
  // Both UID files at once, around a sync of the caller's (a retrieval's
  // last commit): WriteUIDFiles writes each beside its file ("_tmp") without
  // a sync and tells `sync` of them; once that sync has made them durable,
  // PlaceUIDFiles moves each over its file and syncs the folder once, so the
  // files hold the new lists when it returns. False with the error word set;
  // a file not moved keeps its old content, and DropUIDFiles deletes the
  // temporary files left.
  bool WriteUIDFiles(const std::vector<std::u16string>& uids, const std::string& lastUid, NXCommitSync& sync);
  bool PlaceUIDFiles();
  void DropUIDFiles();

  // The folder of a sub-store: F + "\" + the value of its key in
  // AccountInfo.ini. False with `code` when the key is unreadable, empty, or
  // not a plain folder name.
  bool SubFolder(const char16_t* key, const char16_t* def, uint32_t code, std::u16string* path);
  bool StoragePath(std::u16string* path);
  NXSignature* OpenSignature();
  NXClassificationParam* OpenClassificationParam();

  // F without the data root: its last component.
  bool GetFolderName(std::u16string* name) const;
  // Whether AccountInfo.ini is there, or the copy an interrupted
  // replacement left that the next read puts back in its place.
  bool HasSettingsFile() const;
  const std::u16string& folder() const { return folder_; }
  NXProfileManipulator& profile() { return profile_; }

 private:
  // The write failed: its error word, unless the settings had no room.
  static bool Failed();
  std::u16string folder_;
  // The sub-folder names as the last attribute read found them (empty when
  // absent), and the file's change count before that read.
  struct SubFolderNames {
    bool known = false;
    uint64_t change = 0;
    std::u16string values[3];
  };

  bool RememberedSubFolder(const char16_t* key, std::u16string* value);

  NXProfileManipulator profile_;
  std::vector<NXProfileManipulator::ProfileItem> items_;
  std::mutex names_mutex_;
  SubFolderNames names_;
};
