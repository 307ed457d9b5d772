// Reads and writes one settings file of name=value lines (AccountInfo.ini,
// CommonSetting.ini, ...). Every line but the first is scrambled with a key
// kept in the file itself; the scrambling only keeps values from being read
// at a glance and is NOT encryption (the key is in the file).
//
// Thread-safety: every read and write except CreateProfileFile holds the
// cross-process mutex shared by all settings files. Objects hold no open
// stream between calls; one object is used by one thread at a time.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corvane/store/CorvaneApi.h"

namespace plat {
class NamedMutex;
}

class NXCommitSync;

class CORVANE_API NXProfileManipulator {
 public:
  // One typed value of a batch. On input the value of its kind is the
  // default (read) or the value (write); a read stores the value found.
  struct ProfileItem {
    enum Kind : uint32_t { kText = 0, kNumber = 1, kFlag = 2 };
    std::u16string name;
    std::u16string text;
    uint32_t number = 0;
    uint8_t flag = 0;
    uint32_t kind = kText;
  };

  explicit NXProfileManipulator(std::u16string path);
  ~NXProfileManipulator();
  NXProfileManipulator(const NXProfileManipulator&) = delete;
  NXProfileManipulator& operator=(const NXProfileManipulator&) = delete;

  // The value of `name`, or `def` when it is absent or empty. False (error
  // word set) when the name holds "=" or the file cannot be read.
  bool GetPrivateProfileString(const std::u16string& name, const std::u16string& def,
                               std::u16string* value);
  // Replaces or appends one entry. The file must exist.
  bool WritePrivateProfileString(const std::u16string& name, const std::u16string& value);
  // Writes a new file holding only the first line and a fresh key line.
  // Takes no lock: callers create files under their own.
  bool CreateProfileFile();

  // "1"/"0" flags and unsigned decimal numbers; text that is not a valid
  // value gives the default. A failed read leaves *value unchanged.
  bool GetProfileBool(const std::u16string& name, bool def, bool* value);
  bool GetProfileUInt(const std::u16string& name, uint32_t def, uint32_t* value);
  bool WriteProfileBool(const std::u16string& name, uint8_t value);
  bool WriteProfileUInt(const std::u16string& name, uint32_t value);

  // Batch forms: one pass over the file. WriteItems rewrites the whole file
  // under a new key, keeping every entry it does not name.
  bool ReadItems(std::vector<ProfileItem>* items);
  bool WriteItems(const std::vector<ProfileItem>& items);
  // WriteItems around a sync of the caller's, so that several files become
  // durable together: PrepareItems writes the new file beside the old
  // ("_tmp") when a value changed and tells `sync` of it; once that sync has
  // run, PlaceItems renames it over the file (or DropItems deletes it). The
  // settings files' lock is held from PrepareItems to either. False with the
  // error word set.
  bool PrepareItems(const std::vector<ProfileItem>& items, NXCommitSync& sync);
  bool PlaceItems();
  void DropItems();

  const std::u16string& path() const { return path_; }
  // PrepareItems wrote a new file, which waits to be placed.
  bool Prepared() const { return placing_; }

 private:
  std::u16string path_;
  std::unique_ptr<plat::NamedMutex> mutex_;
  std::map<std::u16string, std::u16string> map_;
  std::u16string tmp_path_;
  uint32_t batch_mode_ = 0;
  bool held_ = false;     // the lock, from PrepareItems on
  bool placing_ = false;  // a prepared copy waits at tmp_path_

  bool WriteTemp(const std::vector<ProfileItem>& items, NXCommitSync& sync);
  void Release();
};
