/*
 * Makes the replacement of several files recoverable through a mark file that lists a stamp and a
 * path for each. The constructor takes a named mutex and the destructor releases it; in between
 * the caller uses Mark, syncs, renames the files itself and ends with Unmark. Recover takes the
 * same mutex, compares the stamps with the files on disk, and either completes the renames or just
 * deletes the mark.
 */
#include "corvane/store/NXAccountCommit.h"

#include <zlib.h>

#include <cstdio>
#include <string_view>

#include "corvane/store/NXCommitSync.h"
#include "corvane/store/NXFileUtil.h"
#include "platform/files/Files.h"
#include "platform/sync/NamedMutex.h"
#include "platform/text/CodePage.h"

namespace {

constexpr char16_t kMarkName[] = u"\\AccountInfo.ini_commit";
constexpr char16_t kEnd[] = u"end";
constexpr char16_t kLockName[] = u"NXAccountCommit Mutex";

bool Exists(std::u16string_view path) { return plat::GetFileAttributes(path) != plat::INVALID_FILE_ATTRIBUTES; }

// "crc size" of a file's content; empty when it cannot be read.
std::u16string Stamp(std::u16string_view path) {
  std::string bytes;
  if (!plat::ReadWholeFile(path, &bytes)) return {};
  // An empty file that reads well gives "0 0", so an empty result can only mean a failed read.
  const auto crc = crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
  return plat::Utf8ToWide(std::to_string(crc) + " " + std::to_string(bytes.size()));
}

struct Entry {
  std::u16string stamp;
  std::u16string file;
};

// The entries of a complete mark; false for a missing or torn one.
bool ReadMark(std::u16string_view mark, std::vector<Entry>* entries) {
  std::string bytes;
  if (!plat::ReadWholeFile(mark, &bytes) || bytes.size() % 2 != 0) return false;
  const std::u16string text = NXGU_Utf16LeUnits(bytes);
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find(u'\n', at);
    if (end == std::u16string::npos) return false;
    const std::u16string line = text.substr(at, end - at);
    at = end + 1;
    // Nothing may follow the end line, and a text that runs out without it is refused too, so a
    // partly written mark does not pass.
    if (line == kEnd) return at == text.size();
    // Only the first two spaces split the line, so the path may hold spaces: "123 45 \a b.txt"
    // gives the stamp "123 45" and the file "\a b.txt". With no space at all, first + 1 wraps to 0
    // and the second search fails as well.
    const size_t first = line.find(u' '), second = line.find(u' ', first + 1);
    if (second == std::u16string::npos) return false;
    entries->push_back({line.substr(0, second), line.substr(second + 1)});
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

bool NXAccountCommit::Mark(const std::vector<std::u16string>& files, NXCommitSync& sync) {
  std::u16string text;
  for (const std::u16string& file : files) {
    const std::u16string stamp = Stamp(file + u"_tmp");
    if (stamp.empty()) return false;
    text += stamp + u' ' + file + u'\n';
  }
  text += std::u16string(kEnd) + u'\n';
  const std::string bytes = NXGU_Utf16LeBytes(text);
  std::FILE* f = plat::WFopen(mark_, u"wb");
  if (!f) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !written) {
    plat::DeleteFile(mark_);
    return false;
  }
  marked_ = true;
  sync.AddFile(mark_);
  sync.AddFolder(folder_);
  return true;
}

void NXAccountCommit::Unmark() {
  if (!marked_) return;
  if (plat::DeleteFile(mark_)) plat::SyncDirectory(folder_);
  marked_ = false;
}

void NXAccountCommit::Recover(const std::u16string& accountFolder) {
  const std::u16string mark = accountFolder + kMarkName;
  if (!Exists(mark)) return;
  plat::NamedMutex mutex(kLockName);
  plat::NamedMutexLock lock(mutex);
  // The holder of the mutex may have finished its commit and removed the mark during the wait.
  if (!Exists(mark)) return;
  std::vector<Entry> entries;
  if (ReadMark(mark, &entries)) {
    // Every file in its new content, waiting beside it or in place: else
    // the commit did not happen.
    std::vector<const Entry*> waiting;
    bool whole = true;
    for (const Entry& e : entries) {
      if (Stamp(e.file + u"_tmp") == e.stamp)
        waiting.push_back(&e);
      else if (Stamp(e.file) != e.stamp)
        whole = false;
    }
    if (whole) {
      NXCommitSync folders;
      // Files already renamed are not in the waiting list, so a recovery cut short halfway can run
      // again for the rest.
      for (const Entry* e : waiting)
        if (!plat::MoveFileReplace(e->file + u"_tmp", e->file)) return;  // tried again at the next opening
      for (const Entry& e : entries) {
        // The old content a swap kept aside is no longer needed.
        const std::u16string bak = e.file + u"_bak";
        if (Exists(bak)) plat::DeleteFile(bak);
        folders.AddFolder(e.file.substr(0, e.file.rfind(u'\\')));
      }
      // The renames must be durable before the mark goes; on failure it stays and the next call
      // repeats the work.
      if (!folders.Run()) return;
    }
  }
  if (plat::DeleteFile(mark)) plat::SyncDirectory(accountFolder);
}
