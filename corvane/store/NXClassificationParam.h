// The rule list of one classification folder and the process-wide set that
// shares one list object per folder path. Internal to the library.
//
// Thread-safety: every read and write of any Rule.cls holds the cross-process
// mutex "NXClassificationParam Mutex"; the set's table and counts are guarded
// by "NXClassificationParamSet Mutex" (which also locks across threads).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corvane/store/NXClassificationParamInterface.h"

namespace plat {
class NamedMutex;
}

class NXClassificationParam {
 public:
  using Rule = NXClassificationParamInterface::Attributes;

  explicit NXClassificationParam(std::u16string folder);
  ~NXClassificationParam();
  NXClassificationParam(const NXClassificationParam&) = delete;
  NXClassificationParam& operator=(const NXClassificationParam&) = delete;

  bool Read(std::vector<Rule>* rules);
  bool Write(const std::vector<Rule>& rules);
  const std::u16string& folder() const { return folder_; }

 private:
  std::u16string folder_;
  std::unique_ptr<plat::NamedMutex> mutex_;
};

class NXClassificationParamSet {
 public:
  static NXClassificationParamSet& Instance();

  // The shared list of the folder, counted once more; null on failure.
  NXClassificationParam* Acquire(const std::u16string& folder);
  // False with 0x2004503 when the set does not hold the object.
  bool Release(NXClassificationParam* param);
  bool IsOpen(const std::u16string& folder);

  // An empty Rule.cls in the folder (0x2000009 on failure).
  static bool CreateRuleFile(const std::u16string& folder);
  // Removes everything inside the folder; the folder stays.
  static bool DeleteRuleFiles(const std::u16string& folder);
  // Turns the folder's older Data.ini into Rule.cls and deletes it.
  static bool ConvertDataIni(const std::u16string& folder);

 private:
  NXClassificationParamSet();
  ~NXClassificationParamSet();

  struct Entry {
    uint32_t count = 0;
    std::unique_ptr<NXClassificationParam> param;
  };
  std::map<std::u16string, Entry> map_;
  std::unique_ptr<plat::NamedMutex> mutex_;
};
