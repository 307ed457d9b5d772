// One commit over several files of an account (its settings file and its
// signature files, which lie in two folders): a power cut leaves all of them
// old or all new. Each new content is written beside its file ("_tmp"), and
// a mark beside the settings file names every file with the CRC-32 and size
// of its new content; the new files, their names and the mark are made
// durable together. Whoever opens the account first after a cut finishes a
// marked commit whose every file is there in its new content, waiting or
// already in place (Recover); a mark that finds one missing or torn is a
// commit that did not happen, and its waiting files are thrown away by each
// file's own reading. Only after every file is in place and synced does the
// mark go, durably: a stale mark must never meet a later write's files.
//   AccountInfo.ini_commit: UTF-16LE lines ending in LF, each the CRC-32 and
//   the size in decimal and the final file's full path, separated by
//   spaces; then the line "end".
#pragma once
#include <memory>
#include <string>
#include <vector>

class NXCommitSync;
namespace plat {
class NamedMutex;
}

class NXAccountCommit {
 public:
  // Under the commit lock for its whole life (Recover waits for it).
  explicit NXAccountCommit(std::u16string accountFolder);
  ~NXAccountCommit();
  NXAccountCommit(const NXAccountCommit&) = delete;
  NXAccountCommit& operator=(const NXAccountCommit&) = delete;

  // Writes the mark naming `files`, whose new contents are written beside
  // them, and tells `sync` of it and its folder. False when it could not be
  // written.
  bool Mark(const std::vector<std::u16string>& files, NXCommitSync& sync);
  // Once every file is in place and its folder synced, or when none was
  // placed: the mark goes, durably.
  void Unmark();

  // Finishes a marked commit, or forgets one that did not happen.
  static void Recover(const std::u16string& accountFolder);

 private:
  std::u16string folder_;
  std::u16string mark_;
  std::unique_ptr<plat::NamedMutex> lock_;
  bool marked_ = false;
};
