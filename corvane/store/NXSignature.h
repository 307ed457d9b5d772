// One account's signature folder and the process-wide set that shares one
// object per folder path. Internal to the library. The set's table is locked
// in-process; the files themselves are not locked (one writer: the settings
// page).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "corvane/store/NXSignatureInterface.h"

class NXCommitSync;

class NXSignature {
 public:
  explicit NXSignature(std::u16string folder) : folder_(std::move(folder)) {}
  NXSignature(const NXSignature&) = delete;
  NXSignature& operator=(const NXSignature&) = delete;

  bool Read(NXSignatureInterface::Attributes& attributes);
  bool Write(const NXSignatureInterface::Attributes& attributes);
  // Write around a sync of the caller's, as one commit with other files:
  // Prepare writes each masked text beside its file and tells `sync` of it
  // and of the folder; once that sync has run, Place swaps each in (its old
  // content under "_bak" meanwhile), leaving the folder's sync to the
  // caller. Drop deletes what Prepare wrote. False with the error word set.
  bool Prepare(const NXSignatureInterface::Attributes& attributes, NXCommitSync& sync);
  bool Place(const NXSignatureInterface::Attributes& attributes);
  void Drop(const NXSignatureInterface::Attributes& attributes);
  const std::u16string& folder() const { return folder_; }
  // The files of the masked texts.
  std::vector<std::u16string> Files(const NXSignatureInterface::Attributes& attributes) const;

 private:
  std::u16string folder_;
};

class NXSignatureSet {
 public:
  static NXSignatureSet& Instance();

  // The shared object of the folder (exact path), counted once more.
  NXSignature* Open(const std::u16string& folder);
  // False when the set does not hold the object.
  bool Release(NXSignature* signature);
  // True when no open signature uses the folder.
  bool IsFree(const std::u16string& folder);

  // Both files, empty (0x2000029 / 0x200002A).
  static bool CreateFiles(const std::u16string& folder);
  // Deletes everything inside the folder; the folder stays.
  static bool ClearDirectory(const std::u16string& folder);

 private:
  NXSignatureSet() = default;
  struct Holder {
    uint32_t count = 0;
    std::unique_ptr<NXSignature> signature;
  };
  std::mutex mutex_;
  std::map<std::u16string, Holder> map_;
};
