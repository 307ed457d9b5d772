// One commit over several files of an account (its settings file and its
// signature files, which lie in two folders): a power cut leaves all of them
// old or all new. Each new content waits beside its file ("_tmp"), durable by
// data and name; then a mark beside the settings file names every file and
// is made durable: from then on the write has happened, and whoever opens
// the account first after a cut puts the waiting files in place (Recover).
// Without a complete mark the waiting files are an unfinished write, which
// each file's own reading throws away.
//   AccountInfo.ini_commit: UTF-16LE, each final file's full path, then the
//   line "end"; lines end with LF.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace plat {
class NamedMutex;
}

class NXCommitSync;

class NXAccountCommit {
 public:
  // Under the commit lock for its whole life (Recover waits for it).
  explicit NXAccountCommit(std::u16string accountFolder);
  ~NXAccountCommit();
  NXAccountCommit(const NXAccountCommit&) = delete;
  NXAccountCommit& operator=(const NXAccountCommit&) = delete;

  // Writes the mark naming `files`, whose new contents wait durable beside
  // them, and makes it durable. False when it could not be written (the
  // commit has not happened).
  bool Mark(const std::vector<std::u16string>& files);
  // Once every file is in place and its folder synced, or when none was
  // placed: the mark goes, durably.
  void Unmark();

  // Puts a marked commit's waiting files in place, then removes the mark.
  static void Recover(const std::u16string& accountFolder);

 private:
  std::u16string folder_;
  std::u16string mark_;
  std::unique_ptr<plat::NamedMutex> lock_;
  bool marked_ = false;
};
