#include "corvane/store/NXAccountCommit.h"

#include <cstdio>
#include <memory>

#include "corvane/store/NXCommitSync.h"
#include "platform/files/Files.h"
#include "platform/sync/NamedMutex.h"

namespace {

constexpr char16_t kMarkName[] = u"\\AccountInfo.ini_commit";
constexpr char16_t kEnd[] = u"end";
constexpr char16_t kLockName[] = u"NXAccountCommit Mutex";

bool Exists(std::u16string_view path) { return plat::GetFileAttributes(path) != plat::INVALID_FILE_ATTRIBUTES; }

std::u16string Parent(const std::u16string& path) { return path.substr(0, path.rfind(u'\\')); }

// The files of a complete mark; false for a missing or torn one.
bool ReadMark(const std::u16string& mark, std::vector<std::u16string>* files) {
  std::FILE* f = plat::WFopen(mark, u"rb");
  if (!f) return false;
  std::u16string text;
  char16_t c;
  while (std::fread(&c, sizeof c, 1, f) == 1) text.push_back(c);
  std::fclose(f);
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find(u'\n', at);
    if (end == std::u16string::npos) return false;
    std::u16string line = text.substr(at, end - at);
    at = end + 1;
    if (line == kEnd) return at == text.size();
    files->push_back(std::move(line));
  }
  return false;
}

}  // namespace

NXAccountCommit::NXAccountCommit(std::u16string accountFolder)
    : folder_(std::move(accountFolder)),
      mark_(folder_ + kMarkName),
      lock_(std::make_unique<plat::NamedMutex>(kLockName)) {
  lock_->Lock();
}

NXAccountCommit::~NXAccountCommit() {
  // A mark left by a failed placing stays for the next opening to finish.
  lock_->Unlock();
}

bool NXAccountCommit::Mark(const std::vector<std::u16string>& files) {
  std::u16string text;
  for (const std::u16string& file : files) text += file + u'\n';
  text += std::u16string(kEnd) + u'\n';
  std::FILE* f = plat::WFopen(mark_, u"wb");
  if (!f) return false;
  const bool written = std::fwrite(text.data(), sizeof(char16_t), text.size(), f) == text.size();
  if (std::fclose(f) != 0 || !written) {
    plat::DeleteFile(mark_);
    return false;
  }
  NXCommitSync sync;
  sync.AddFile(mark_);
  sync.AddFolder(folder_);
  if (!sync.Run()) {
    plat::DeleteFile(mark_);
    return false;
  }
  marked_ = true;
  return true;
}

void NXAccountCommit::Unmark() {
  if (!marked_) return;
  // Made durable at once: a mark that came back after a later cut would put
  // a later, unfinished write's files in place.
  if (plat::DeleteFile(mark_)) plat::SyncDirectory(folder_);
  marked_ = false;
}

void NXAccountCommit::Recover(const std::u16string& accountFolder) {
  const std::u16string mark = accountFolder + kMarkName;
  if (!Exists(mark)) return;
  plat::NamedMutex mutex(kLockName);
  plat::NamedMutexLock lock(mutex);
  std::vector<std::u16string> files;
  if (!Exists(mark)) return;
  NXCommitSync folders;
  folders.AddFolder(accountFolder);
  if (ReadMark(mark, &files)) {
    for (const std::u16string& file : files) {
      // Waiting beside it, or already in place; the old content a swap kept
      // aside is no longer needed.
      const std::u16string tmp = file + u"_tmp";
      if (Exists(tmp) && !plat::MoveFileReplace(tmp, file)) return;  // tried again at the next opening
      const std::u16string bak = file + u"_bak";
      if (Exists(bak)) plat::DeleteFile(bak);
      folders.AddFolder(Parent(file));
    }
    if (!folders.Run()) return;
  }
  if (plat::DeleteFile(mark)) plat::SyncDirectory(accountFolder);
}
