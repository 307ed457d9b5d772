// What one commit of the store wrote, made durable together: the data of
// each file written and the entries of each folder whose names changed. A
// commit so waits for its own writes only, never for what other programs
// left unwritten on the same volume (as a volume sync would).
#pragma once
#include <set>
#include <string>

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

 private:
  std::set<std::u16string> files_;
  std::set<std::u16string> folders_;
};
