// What one commit of the store wrote, made durable together: the data of
// each file written and the entries of each folder whose names changed. A
// commit so waits for its own writes only, never for what other programs
// left unwritten on the same volume (as a volume sync would).
//
// A commit that may go through the store's save log (SetLogging) is also told
// the content of every write it makes, as the log repeats it; a part that
// cannot tell it turns logging off, and the commit syncs its files instead.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "corvane/store/NXSaveLog.h"

class NXCommitSync {
 public:
  void AddFile(std::u16string path) { files_.insert(std::move(path)); }
  // A trailing backslash is dropped, so each folder is synced once.
  void AddFolder(std::u16string path);
  bool Empty() const { return files_.empty() && folders_.empty(); }
  // Every file and folder at once, on a few threads: the disk takes the
  // syncs together (one journal commit, flushes merged) instead of one after
  // another. No order among them is kept: a caller whose writes must follow
  // them writes those after Run. False with the platform last error set
  // when any failed.
  bool Run() const;
  // Sets up the threads' fork hook now: a hook set up after it runs before
  // it at a fork.
  static void StartHelpers();

  void SetLogging(bool on) { logging_ = on; }
  bool logging() const { return logging_; }
  // What the commit writes into a file: its whole content, or bytes at an
  // offset of a file that stays.
  void LogWhole(std::u16string path, std::string data) {
    if (logging_) writes_.push_back({std::move(path), true, 0, std::move(data)});
  }
  void LogRange(std::u16string path, uint64_t offset, std::string data) {
    if (logging_) writes_.push_back({std::move(path), false, offset, std::move(data)});
  }
  const std::vector<NXSaveLog::Write>& writes() const { return writes_; }

 private:
  bool logging_ = false;
  std::vector<NXSaveLog::Write> writes_;
  std::set<std::u16string> files_;
  std::set<std::u16string> folders_;
};
