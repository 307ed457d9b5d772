// The temporary folders of the message windows: the parts of one message
// written out of its raw text, one numbered folder per part, so that the
// windows can show, open and re-attach them by path; the view's folders
// outlive its close, emptied, for the next message it shows, and so do the
// spare files its parts are written into, blanked. UI thread
// only; the folders and files of WriteMessagePartsLater alone are made on a
// worker thread as well, one kept waiting between messages, which also
// keeps the inline parts it wrote for the window's body to take.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <dirent.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "corvane/mime/EmlCompose.h"
#include "corvane/mime/Email.h"
#include "corvane/store/CorvaneError.h"
#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/DataLayer_private.h"
#include "quillo/core/NXComposeData.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/foundation/FileFunctions.h"
#include "quillo/foundation/ProgramRegistry.h"

namespace {

constexpr uint32_t kFileExists = 0x02000208;
constexpr uint32_t kStorageShort = 0x02000201;
// A view part that is not written as a name of a spare file: it is made the
// ordinary way, which tells any failure.
constexpr uint32_t kNoSpare = ~0u;
// Spare files kept for the view's parts, at most.
constexpr size_t kMaxSpares = 64;
// The codec cuts longer paths, which would leave the listed path empty.
constexpr size_t kMaxPartPath = 256;
// An inline part up to this long in the message is kept by the worker that
// wrote it, for the window's body to take without reading the file.
constexpr size_t kMaxHandedPart = 1u << 20;

std::u16string& CurrentSuffix() {
  static std::u16string suffix;
  return suffix;
}

std::u16string Widen(const char* text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

std::u16string LowerAscii(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return text;
}

// The name a part is saved under: the mail names it, so it may hold a path
// or characters the file system refuses; only its last component is kept,
// with those characters replaced.
std::u16string SavedPartName(const Enclosure& part, const std::u16string& folder) {
  const size_t room = kMaxPartPath - std::min(folder.size(), kMaxPartPath - 1);
  // The Content-Disposition file name is the file's name (RFC 2183); the
  // Content-Type name only stands in for it.
  std::u16string name = part.fileName.empty() ? part.name : part.fileName;
  const size_t slash = name.find_last_of(u"\\/");
  if (slash != std::u16string::npos) name.erase(0, slash + 1);
  for (char16_t& c : name)
    if (c < 0x20 || c == 0x7F || std::u16string_view(u":*?\"<>|").find(c) != std::u16string_view::npos) c = u'_';
  if (name.empty() || name == u"." || name == u"..") name = u"noname";
  if (name.size() > room) {
    // Keep a short extension so the file still opens with its program.
    const size_t dot = name.rfind(u'.');
    const size_t ext = dot == std::u16string::npos || name.size() - dot > 16 ? 0 : name.size() - dot;
    name = ext < room ? name.substr(0, room - ext) + name.substr(name.size() - ext) : name.substr(0, room);
  }
  return name;
}

std::u16string Reference(const Enclosure& part) {
  return LowerAscii(part.contentLocation.empty() ? u"cid:" + part.contentId : part.contentLocation);
}

// The parts listed as entries of an HTML file list, each as the part to
// write with its folder and saved name.
void ListFiles(const std::vector<Enclosure>& parts, const std::vector<std::u16string>& folders, size_t first,
               NXHtmlFileList* list, std::vector<Enclosure>* files) {
  for (size_t i = 0; i < parts.size(); ++i) {
    Enclosure file = parts[i];
    file.folder = folders[first + i];
    file.name = SavedPartName(parts[i], file.folder);
    list->push_back(Reference(parts[i]), parts[i].fileName, file.name, file.folder + file.name);
    files->push_back(std::move(file));
  }
}

// 0 when written; a file already there counts as written.
uint32_t WritePart(const std::string& raw, const Enclosure& file, EmlCompose::EnclosureRun* run) {
  EmlCompose codec;
  if (codec.GetEnclosure(raw, file, run)) return 0;
  // The shared word may hold the other thread's code by now.
  const uint32_t code = GetThreadCorvaneError();
  return code == kFileExists ? 0 : code;
}

// One thread's pass over a message's parts.
struct PartRun {
  EmlCompose::EnclosureRun codec;
  // Free storage, looked up once, as the codec does for the files it makes.
  bool freeLooked = false;
  bool freeKnown = false;
  uint64_t freeBytes = 0;
};

// A spare file of the view's: each part it shows is written as a second name
// of one, so that no file is made for a message nor freed at its close (on
// an ext4 volume without a journal, making a file searches past the files
// freed in the last half minute). The close blanks it once nobody else has
// the part open; otherwise it goes with the part.
struct Spare {
  std::u16string path;
  std::unique_ptr<plat::FileWriter> writer;
  bool linked = false;  // a part's name is on it
  uint64_t size = 0;    // its length: a part's bytes while linked, else zeros
};

// A spare up to this long is blanked by writing zeros over its bytes, which
// keeps its blocks for the next part (freeing them at the close and taking
// them again at the next open costs the volume more); a longer one is cut.
constexpr uint64_t kMaxZeroedSpare = 64 * 1024;

bool BlankSpare(Spare* spare) {
  static const std::string zeros(kMaxZeroedSpare, '\0');
  if (spare->size <= kMaxZeroedSpare &&
      spare->writer->WriteAt(0, std::string_view(zeros).substr(0, static_cast<size_t>(spare->size))))
    return true;
  if (!spare->writer->SetSize(0)) return false;
  spare->size = 0;
  return true;
}

std::u16string SpareFolder(const std::u16string& base) { return base + u"\\_Spare"; }

// Empties the spares whose parts were deleted; a spare someone else still
// has open goes instead, its bytes left to them. False when the volume
// cannot tell whether anyone has one open.
bool EmptySpares(std::vector<Spare>* spares) {
  bool told = true;
  for (Spare& spare : *spares) {
    if (!spare.linked) continue;
    spare.linked = false;
    if (spare.writer->OpenOnlyHere() && BlankSpare(&spare)) continue;
    told &= plat::GetLastError() == plat::ERROR_SHARING_VIOLATION;
    spare.writer.reset();
    plat::DeleteFile(spare.path);
  }
  return told;
}

// Drops the spares that still hold a part, for a folder not tidied at a
// close: the part's name then keeps the only copy, deleted with it.
void DropLinkedSpares(std::vector<Spare>* spares) {
  for (Spare& spare : *spares) {
    if (!spare.linked) continue;
    spare.linked = false;
    spare.writer.reset();
    plat::DeleteFile(spare.path);
  }
}

// One message's part folders and files, each part made by whichever thread
// takes it first: a worker while the window is built, and the UI thread
// once it needs them all, so that it never waits on a worker that got no
// processor. A worker may be given them before they are listed: it empties
// the folder meanwhile and waits for the list.
struct PendingParts {
  std::mutex listMu;
  std::condition_variable listCv;
  std::atomic<bool> listed{true};  // set under listMu
  const std::string* raw = nullptr;
  std::string ownRaw;
  std::u16string base;
  std::vector<std::u16string> folders;
  std::vector<Enclosure> files;
  std::vector<uint32_t> codes;
  std::unique_ptr<std::atomic<bool>[]> made;  // per part, once its file is closed
  size_t firstInline = 0;
  std::vector<std::vector<uint8_t>> handed;  // inline parts kept as written, until taken
  // Per part, once the body took its bytes decoded on the UI thread: a
  // writer no longer keeps them. `decoded` holds those bytes for the writer,
  // once `decodedReady`, so that no part is decoded twice.
  std::unique_ptr<std::atomic<bool>[]> shown;
  std::vector<std::string> decoded;
  std::unique_ptr<std::atomic<bool>[]> decodedReady;
  std::once_flag emptied;
  // The view's part folders left empty by its last message, sorted, taken
  // again instead of removed and made again; emptied when the folder could
  // not be tidied. `there`: per part, whether its folder is there by now.
  std::vector<std::u16string> kept;
  bool hasKept = false;  // the folder was left tidy, with `kept` in it
  bool keeps = false;    // this message's folders are kept in their turn
  std::vector<std::u16string> leftFiles;
  std::unique_ptr<std::atomic<bool>[]> there;
  std::atomic<size_t> next{0};
  // The UI thread's pass over the raw text, from one part it makes to the
  // next: free storage and memory looked up once; and its pass over the
  // parts it decodes for the body without their files.
  PartRun uiRun;
  EmlCompose::EnclosureRun bytesRun;
  std::atomic<bool> stop{false};
  std::atomic<bool> foldersMade{true};
  // The view's spares, by part index (sized before the list is published;
  // each taken by the thread that takes its part). Lost when the folder
  // had to be made again.
  std::vector<Spare> spares;
  std::atomic<bool> sparesLost{false};
  // The volume gives no second names, or cannot tell who has a file open:
  // parts are made the ordinary way.
  bool noSpares = false;
  std::atomic<bool> sparesRefused{false};
};

void MakeParts(PendingParts* parts, bool readBack, PartRun* run);
void MakePartsWhenListed(PendingParts* parts);
void PublishList(PendingParts* parts);

// The worker that makes a message's parts while its window is built. It is
// made once and waits between messages: a thread made for each message was
// often not run before the window needed the parts, a millisecond later.
class PartsWriter {
 public:
  ~PartsWriter() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // False when no thread could be had.
  bool Start(PendingParts* parts) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread(&PartsWriter::Run, this);
      } catch (const std::system_error&) {
        return false;
      }
    }
    job_ = parts;
    wake_.notify_all();
    return true;
  }

  // Returns once the worker no longer touches `parts`; when it has not
  // taken them yet (they are all made by now) it never will.
  void Finish(const PendingParts* parts) {
    std::unique_lock<std::mutex> lock(mu_);
    if (job_ == parts) job_ = nullptr;
    done_.wait(lock, [&] { return !busy_; });
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      wake_.wait(lock, [&] { return job_ != nullptr || quit_; });
      if (!job_) return;
      PendingParts* parts = std::exchange(job_, nullptr);
      busy_ = true;
      lock.unlock();
      MakePartsWhenListed(parts);
      lock.lock();
      busy_ = false;
      done_.notify_all();
    }
  }

  std::mutex mu_;
  std::condition_variable wake_, done_;
  PendingParts* job_ = nullptr;  // not taken yet
  bool busy_ = false;
  bool quit_ = false;
  std::thread thread_;
};

struct PartsState {
  ~PartsState() {
    if (pending) PublishList(pending.get());
  }
  std::unique_ptr<PendingParts> pending;
  // Goes first when the program ends, finishing the parts it makes.
  PartsWriter writer;
};

PartsState& Parts() {
  static PartsState state;
  return state;
}

// The part folders of the view's last message, by temporary-files folder
// (UI thread only): making and removing twenty folders cost more than the
// files in them, so a closed view leaves them empty for the next message,
// and the program's end removes them.
struct KeptFolders {
  std::vector<std::u16string> folders;  // sorted, each with its trailing backslash
  std::vector<std::u16string> files;    // the parts written into them
  std::vector<Spare> spares;
  bool noSpares = false;
};

std::map<std::u16string, KeptFolders>& Kept() {
  static std::map<std::u16string, KeptFolders> kept;
  return kept;
}

bool IsKept(const std::vector<std::u16string>& kept, const std::u16string& folder) {
  return std::binary_search(kept.begin(), kept.end(), folder);
}

// Whether `base` holds the kept folders and nothing else, by its names
// alone: as the view leaves it, mostly, and then no entry needs a look.
bool HoldsOnlyKept(const std::u16string& base, const std::vector<std::u16string>& kept) {
  const std::string host = plat::HostPath(base);
  DIR* dir = host.empty() ? nullptr : ::opendir(host.c_str());
  if (!dir) return false;
  bool only = true;
  std::u16string path;
  while (const dirent* e = only ? ::readdir(dir) : nullptr) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    // Part folders are named in ASCII; any other name is a stranger.
    path.assign(base).push_back(u'\\');
    path.append(name.begin(), name.end()).push_back(u'\\');
    only = e->d_type == DT_DIR && IsKept(kept, path);
  }
  ::closedir(dir);
  return only;
}

// Removes everything in `base` but the kept folders; false when the folder
// could not be listed or something stayed.
bool SweepBesideKept(const std::u16string& base, const std::vector<std::u16string>& kept) {
  if (HoldsOnlyKept(base, kept)) return true;
  plat::FindData data;
  plat::FindHandle* find = plat::FindFirstFile(base + u"\\*.*", &data);
  if (!find) {
    // Nothing listed: tidy when it is an empty folder.
    const uint32_t attributes = plat::GetFileAttributes(base);
    return kept.empty() && attributes != plat::INVALID_FILE_ATTRIBUTES &&
           (attributes & plat::FILE_ATTRIBUTE_DIRECTORY) != 0;
  }
  bool ok = true;
  do {
    const std::u16string path = base + u"\\" + data.cFileName;
    const bool folder = (data.dwFileAttributes & plat::FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (folder && IsKept(kept, path + u"\\")) continue;
    ok &= folder ? DeleteFolderTree(path.c_str()) : plat::DeleteFile(path);
  } while (plat::FindNextFile(find, &data));
  plat::FindClose(find);
  return ok;
}

// Removes the files of a kept message; false when one stayed.
bool RemoveFiles(const std::vector<std::u16string>& files) {
  bool ok = true;
  for (const std::u16string& file : files)
    ok &= plat::DeleteFile(file) || plat::GetFileAttributes(file) == plat::INVALID_FILE_ATTRIBUTES;
  return ok;
}

// The first thread here empties the temporary-files folder; the kept
// folders stay, empty.
void EmptyFolder(PendingParts* parts) {
  std::call_once(parts->emptied, [parts] {
    if (parts->hasKept && (!RemoveFiles(parts->leftFiles) || !SweepBesideKept(parts->base, parts->kept))) {
      parts->hasKept = false;
      parts->kept.clear();
      parts->sparesLost = true;
    }
    if (!parts->hasKept) {
      DeleteFolderTree(parts->base.c_str());
      plat::CreateDirectory(parts->base);
    }
  });
}

// The spare for part i, made when it has none yet; null when the part is
// to be made the ordinary way.
Spare* SpareFor(PendingParts* parts, size_t i) {
  if (i >= parts->spares.size() || parts->sparesLost || parts->sparesRefused) return nullptr;
  Spare& spare = parts->spares[i];
  if (spare.writer) return &spare;
  const std::u16string folder = SpareFolder(parts->base);
  spare.path = folder + u"\\" + Widen(std::to_string(i).c_str());
  bool opened = false;
  // The other thread may make the folder meanwhile.
  if (!plat::OverwriteFile(spare.path, {}, &opened) &&
      (opened || (plat::CreateDirectory(folder), !plat::OverwriteFile(spare.path, {}, &opened))))
    return nullptr;
  spare.size = 0;
  spare.writer = plat::OpenFileWriter(spare.path);
  return spare.writer ? &spare : nullptr;
}

// Writes part i as a second name of its spare: `bytes` are its bytes when
// known, else they are decoded into `own` and pointed to. kNoSpare when the
// part is to be made the ordinary way; kFileExists when its name is taken.
uint32_t WriteBySpare(PendingParts* parts, size_t i, Spare* spare, PartRun* run, const std::string** bytes,
                      std::string* own) {
  const Enclosure& file = parts->files[i];
  if (!run->freeLooked) {
    uint64_t total = 0, totalFree = 0;
    run->freeKnown = plat::GetDiskFreeSpaceEx(file.folder, &run->freeBytes, &total, &totalFree);
    run->freeLooked = true;
  }
  if (run->freeKnown && run->freeBytes < file.length) return kStorageShort;
  if (!*bytes) {
    EmlCompose codec;
    if (!codec.GetEnclosureBytes(*parts->raw, file, &run->codec, own)) return kNoSpare;
    *bytes = own;
  }
  const std::u16string path = file.folder + file.name;
  if (!plat::CreateHardLink(path, spare->path)) {
    const uint32_t error = plat::GetLastError();
    if (error == plat::ERROR_ALREADY_EXISTS) return kFileExists;
    // A name that went (the spare's, made again for the next message) or is
    // busy; anything else is the volume's refusal.
    if (error != plat::ERROR_FILE_NOT_FOUND && error != plat::ERROR_PATH_NOT_FOUND &&
        error != plat::ERROR_SHARING_VIOLATION)
      parts->sparesRefused = true;
    spare->writer.reset();
    return kNoSpare;
  }
  spare->linked = true;
  const uint64_t length = (*bytes)->size();
  // A longer part's zeros left past the end are cut.
  if (!spare->writer->WriteAt(0, **bytes) || (spare->size > length && !spare->writer->SetSize(length))) {
    plat::DeleteFile(path);
    spare->linked = !spare->writer->SetSize(0);
    spare->size = 0;
    return kStorageShort;
  }
  spare->size = length;
  if (run->freeKnown) run->freeBytes -= std::min<uint64_t>(run->freeBytes, (*bytes)->size());
  return 0;
}

// Takes the next part, makes its folder and writes its file; false when
// none was left or the parts stopped at a failure. A file already there
// counts as written. With `readBack` an inline part's bytes are kept for
// the window's body.
bool MakeNextPart(PendingParts* parts, PartRun* run, bool readBack) {
  size_t i;
  if (parts->stop || (i = parts->next++) >= parts->files.size()) return false;
  const Enclosure& file = parts->files[i];
  const std::u16string& folder = parts->folders[i];
  const std::u16string_view folderPath = std::u16string_view(folder).substr(0, folder.size() - 1);
  const bool kept = IsKept(parts->kept, folder);
  if (!kept && !plat::CreateDirectory(folderPath)) {
    parts->foldersMade = false;
    parts->stop = true;
  } else {
    parts->there[i].store(true, std::memory_order_relaxed);
    // An inline part's bytes are kept as they are written, for the body.
    const bool hand = readBack && i >= parts->firstInline && file.length <= kMaxHandedPart &&
                      !parts->shown[i].load(std::memory_order_relaxed);
    const std::string* bytes =
        parts->decodedReady[i].load(std::memory_order_acquire) ? &parts->decoded[i] : nullptr;
    std::string own;
    Spare* spare = SpareFor(parts, i);
    uint32_t code = spare ? WriteBySpare(parts, i, spare, run, &bytes, &own) : kNoSpare;
    if (code == kFileExists) {
      code = 0;
    } else if (code == 0) {
      // One block copy: taken from chars, the bytes went over one at a time.
      if (hand)
        parts->handed[i].assign(reinterpret_cast<const uint8_t*>(bytes->data()),
                                reinterpret_cast<const uint8_t*>(bytes->data()) + bytes->size());
    } else if (code == kNoSpare) {
      std::string written;
      run->codec.written = hand ? &written : nullptr;
      run->codec.decoded = bytes;
      code = WritePart(*parts->raw, file, &run->codec);
      // A kept folder that went meanwhile is made again.
      if (code != 0 && kept && plat::GetFileAttributes(folderPath) == plat::INVALID_FILE_ATTRIBUTES)
        code = plat::CreateDirectory(folderPath) ? WritePart(*parts->raw, file, &run->codec) : code;
      run->codec.written = nullptr;
      run->codec.decoded = nullptr;
      if (code == 0 && hand)
        parts->handed[i].assign(reinterpret_cast<const uint8_t*>(written.data()),
                                reinterpret_cast<const uint8_t*>(written.data()) + written.size());
    }
    parts->codes[i] = code;
    if (code != 0) parts->stop = true;
  }
  parts->made[i].store(true, std::memory_order_release);
  return true;
}

// Parts are taken in order until none are left or one failed.
// REQUIRES: the parts are listed.
void MakeParts(PendingParts* parts, bool readBack, PartRun* run) {
  EmptyFolder(parts);
  while (MakeNextPart(parts, run, readBack)) {
  }
}

void MakePartsWhenListed(PendingParts* parts) {
  EmptyFolder(parts);
  {
    std::unique_lock<std::mutex> lock(parts->listMu);
    parts->listCv.wait(lock, [parts] { return parts->listed.load(); });
  }
  PartRun run;
  MakeParts(parts, true, &run);
}

// Gives the worker the parts once they are all listed.
void PublishList(PendingParts* parts) {
  {
    std::lock_guard<std::mutex> lock(parts->listMu);
    parts->listed = true;
  }
  parts->listCv.notify_all();
}

// With `report` the first part that could not be written, in part order, is
// shown and gives false. Folders that could not be made give false without
// a box.
bool PartsMade(const PendingParts& parts, bool report) {
  if (!parts.foldersMade) return false;
  for (uint32_t code : parts.codes)
    if (code != 0) {
      if (report) ShowLibraryError(code, GetMainActiveWindow());
      return false;
    }
  return true;
}

// Notes a view message's folders and files once they are all made, for the
// close to empty the folders and the next message to take them again.
void KeepFolders(PendingParts& parts) {
  if (!parts.keeps) return;
  // Folders of earlier mail that this one did not take go at the close.
  KeptFolders kept;
  kept.noSpares = parts.noSpares || parts.sparesRefused;
  if (!parts.sparesLost && !kept.noSpares) {
    kept.spares = std::move(parts.spares);
    if (std::any_of(kept.spares.begin(), kept.spares.end(), [](const Spare& s) { return s.writer != nullptr; }))
      kept.folders.push_back(SpareFolder(parts.base) + u"\\");
  }
  for (size_t i = 0; i < parts.files.size(); ++i) {
    if (!parts.there[i].load(std::memory_order_relaxed)) continue;
    kept.folders.push_back(parts.folders[i]);
    if (parts.codes[i] == 0 && parts.next > i) kept.files.push_back(parts.files[i].folder + parts.files[i].name);
  }
  std::sort(kept.folders.begin(), kept.folders.end());
  kept.folders.erase(std::unique(kept.folders.begin(), kept.folders.end()), kept.folders.end());
  // A few hundred at most, as the window shows no more parts.
  if (kept.folders.size() <= 512) Kept()[parts.base] = std::move(kept);
}

// Makes what the worker has not of the pending parts and waits for the rest.
bool WaitForParts(bool report) {
  std::unique_ptr<PendingParts> pending = std::move(Parts().pending);
  if (!pending) return true;
  // A load that stopped before its parts were listed leaves none.
  PublishList(pending.get());
  MakeParts(pending.get(), false, &pending->uiRun);
  Parts().writer.Finish(pending.get());
  KeepFolders(*pending);
  return PartsMade(*pending, report);
}

// The part folders of a message below `base`, each with its trailing
// backslash; nothing is made yet.
std::vector<std::u16string> PartFolderNames(const std::u16string& base, uint32_t messageId, size_t count) {
  std::vector<std::u16string> folders;
  folders.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    char tail[32];
    std::snprintf(tail, sizeof tail, "\\%08X_%d\\", messageId, static_cast<int>(i));
    folders.push_back(base + Widen(tail));
  }
  return folders;
}

}  // namespace

void SetTempFolderSuffix(const char16_t* suffix) { CurrentSuffix() = suffix ? suffix : u""; }

bool GetTempFilesFolder(std::u16string* path, const char16_t* suffix) {
  std::u16string base;
  if (GetDataPath(&base) && !base.empty()) {
    if (base.back() == u'\\') base.pop_back();
    const size_t cut = base.rfind(u'\\');
    base.resize(cut == std::u16string::npos ? 0 : cut);
  } else {
    base = u"\\Application Data\\Pelagon";
  }
  if (!base.empty() && base.back() == u'\\') base.pop_back();
  *path = base + u"\\_TempFiles" + (suffix ? std::u16string(suffix) : CurrentSuffix());
  return true;
}

bool DeleteTempFilesFolder(const char16_t* suffix) {
  WaitForParts(false);
  std::u16string folder;
  GetTempFilesFolder(&folder, suffix);
  const auto it = Kept().find(folder);
  if (it == Kept().end()) return DeleteFolderTree(folder.c_str());
  // The parts go; their folders stay, empty, for the next message.
  KeptFolders kept = std::move(it->second);
  Kept().erase(it);
  if (!RemoveFiles(kept.files) || !SweepBesideKept(folder, kept.folders)) return DeleteFolderTree(folder.c_str());
  kept.files.clear();
  if (!EmptySpares(&kept.spares)) {
    kept.noSpares = true;
    DropLinkedSpares(&kept.spares);
  }
  Kept()[folder] = std::move(kept);
  return true;
}

void DropKeptTempFolders() {
  WaitForParts(false);
  for (const auto& [folder, kept] : Kept()) DeleteFolderTree(folder.c_str());
  Kept().clear();
}

// ---- what an earlier run left ----

namespace {

// A run that was killed leaves its temporary folders behind, with as many
// files as its last message had parts. Deleting them is the next start's
// job, but not on the UI thread: they are renamed aside at once (one step
// however full they are), so no window finds them, and deleted on a thread
// of their own, which the end of the program stops (the rest goes at the
// next start).
constexpr char16_t kTempFolderName[] = u"_TempFiles";
constexpr char16_t kAsideMark = u'~';

struct TempSweep {
  // A program that ends without its shutdown stops the thread here; a
  // forked child has no such thread and leaves it.
  ~TempSweep() {
    if (!thread.joinable()) return;
    if (getpid() != owner) {
      new (&thread) std::thread();  // the parent's handle, not to be joined here
      return;
    }
    stop = true;
    released.notify_all();
    thread.join();
  }
  std::thread thread;
  pid_t owner = 0;
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable released;
  bool held = false;
};

TempSweep& Sweep() {
  static TempSweep sweep;
  return sweep;
}

// The folder that holds the temporary folders, without its backslash.
std::u16string TempFoldersParent() {
  std::u16string folder;
  GetTempFilesFolder(&folder, u"");
  return folder.substr(0, folder.size() - std::char_traits<char16_t>::length(kTempFolderName) - 1);
}

// The names of the temporary folders there, aside or not.
std::vector<std::u16string> TempFolderNames(const std::u16string& parent) {
  std::vector<std::u16string> names;
  plat::FindData data;
  plat::FindHandle* find = plat::FindFirstFile(parent + u"\\" + kTempFolderName + u"*", &data);
  if (!find) return names;
  do {
    if (data.dwFileAttributes & plat::FILE_ATTRIBUTE_DIRECTORY) names.push_back(data.cFileName);
  } while (plat::FindNextFile(find, &data));
  plat::FindClose(find);
  return names;
}

bool IsAside(const std::u16string& name) {
  const size_t length = std::char_traits<char16_t>::length(kTempFolderName);
  return name.size() > length && name[length] == kAsideMark;
}

void DeleteAside(const std::u16string& parent) {
  TempSweep& sweep = Sweep();
  {
    std::unique_lock<std::mutex> lock(sweep.mutex);
    sweep.released.wait(lock, [&] { return !sweep.held || sweep.stop; });
  }
  for (const std::u16string& name : TempFolderNames(parent))
    if (IsAside(name) && !DeleteFolderTree((parent + u"\\" + name).c_str(), &sweep.stop) && sweep.stop) return;
}

}  // namespace

void SweepLeftoverTempFolders() {
  EndTempSweep(false);
  const std::u16string parent = TempFoldersParent();
  int next = 1;
  for (const std::u16string& name : TempFolderNames(parent)) {
    if (IsAside(name)) continue;
    // The first number no folder aside has yet (a move never replaces).
    for (; next < 100000; ++next) {
      if (plat::MoveFile(parent + u"\\" + name, parent + u"\\" + kTempFolderName + kAsideMark +
                                                   Widen(std::to_string(next).c_str())))
        break;
      const uint32_t error = plat::GetLastError();
      if (error != plat::ERROR_ALREADY_EXISTS && error != plat::ERROR_FILE_EXISTS) break;
    }
  }
  Kept().clear();  // anything kept was below the folders now aside
  TempSweep& sweep = Sweep();
  sweep.stop = false;
  sweep.owner = getpid();
  sweep.thread = std::thread(DeleteAside, parent);
}

void EndTempSweep(bool finish) {
  TempSweep& sweep = Sweep();
  if (!sweep.thread.joinable()) return;
  if (!finish) {
    std::lock_guard<std::mutex> lock(sweep.mutex);
    sweep.stop = true;
  }
  sweep.released.notify_all();
  sweep.thread.join();
}

void HoldTempSweep(bool hold) {
  TempSweep& sweep = Sweep();
  {
    std::lock_guard<std::mutex> lock(sweep.mutex);
    sweep.held = hold;
  }
  sweep.released.notify_all();
}

namespace {

// A message's parts below the temporary-files folder of the suffix, not
// listed yet.
std::unique_ptr<PendingParts> NewParts(const char16_t* suffix) {
  // Only one message's parts exist per suffix: an earlier writer finishes
  // before its folder goes.
  WaitForParts(false);
  auto parts = std::make_unique<PendingParts>();
  GetTempFilesFolder(&parts->base, suffix);
  // Only the view's folders are kept: nothing else writes into them.
  parts->keeps = suffix && std::u16string_view(suffix) == kTempSuffixView;
  if (const auto it = Kept().find(parts->base); it != Kept().end()) {
    parts->hasKept = true;
    parts->kept = std::move(it->second.folders);
    parts->leftFiles = std::move(it->second.files);
    parts->spares = std::move(it->second.spares);
    parts->noSpares = it->second.noSpares;
    if (parts->noSpares) parts->spares.clear();
    // Parts left from a view not closed go with their names alone.
    DropLinkedSpares(&parts->spares);
    Kept().erase(it);
  }
  return parts;
}

// Lists the parts in their folders, which are named but not made yet.
void ListParts(PendingParts* parts, const Email& email, uint32_t messageId, NXHtmlFileList* attachmentFiles,
               NXHtmlFileList* inlineFiles) {
  const size_t attachmentCount = email.attachments.size();
  const size_t count = attachmentCount + email.inlineFiles.size();
  parts->folders = PartFolderNames(parts->base, messageId, count);
  parts->files.reserve(count);
  // The attachments listed once more, so that an HTML body can refer to them too.
  ListFiles(email.attachments, parts->folders, 0, attachmentFiles, &parts->files);
  ListFiles(email.inlineFiles, parts->folders, attachmentCount, inlineFiles, &parts->files);
  parts->codes.assign(count, 0);
  parts->made.reset(new std::atomic<bool>[count]());
  parts->there.reset(new std::atomic<bool>[count]());
  parts->shown.reset(new std::atomic<bool>[count]());
  parts->decoded.resize(count);
  parts->decodedReady.reset(new std::atomic<bool>[count]());
  parts->firstInline = attachmentCount;
  parts->handed.resize(count);
  if (parts->keeps && !parts->noSpares && parts->spares.size() < std::min(count, kMaxSpares))
    parts->spares.resize(std::min(count, kMaxSpares));
}

// With `bodies` the message's text and HTML bodies are moved to the record.
void FillRecord(NXComposeData* record, const Email& email, NXHtmlFileList* attachmentFiles,
                NXHtmlFileList* inlineFiles, Email* bodies = nullptr) {
  std::vector<std::u16string> paths;
  paths.reserve(attachmentFiles->size());
  for (const NXHtmlFile& file : *attachmentFiles) paths.push_back(file.GetPath());
  record->inlineFiles = std::move(*inlineFiles);
  record->attachmentFiles = std::move(*attachmentFiles);
  if (bodies) {
    std::u16string text = std::exchange(bodies->textBody, {}), html = std::exchange(bodies->htmlBody, {});
    CopyEmailToCompose(email, record);
    record->textBody = std::move(text);
    record->htmlBody = std::move(html);
  } else {
    CopyEmailToCompose(email, record);
  }
  record->attachments = std::move(paths);
}

}  // namespace

bool WriteMessagePartsToTempFiles(NXComposeData* record, const Email& email, const std::string& raw,
                                  uint32_t messageId, bool isTemplate) {
  NXHtmlFileList attachmentFiles, inlineFiles;
  std::unique_ptr<PendingParts> parts = NewParts(isTemplate ? kTempSuffixTemplate : CurrentSuffix().c_str());
  ListParts(parts.get(), email, messageId, &attachmentFiles, &inlineFiles);
  parts->raw = &raw;
  MakeParts(parts.get(), false, &parts->uiRun);
  KeepFolders(*parts);
  if (!PartsMade(*parts, true)) return false;
  FillRecord(record, email, &attachmentFiles, &inlineFiles);
  return true;
}

namespace {

// One processor for this process: a worker would only take turns with the
// UI thread, each hand-over costing more than the parts it writes.
bool OneProcessor() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) == 1;
}

// Gives the worker parts that are not listed yet: it empties the folder
// while the message is decoded, then sleeps until they are listed. Woken
// this early it is running again by then, where one woken only at the list
// often came after the window had needed the parts.
PendingParts* BeginUnlisted(std::unique_ptr<PendingParts> parts) {
  parts->listed = false;
  // Without a thread the UI thread makes them all when it waits.
  if (!OneProcessor()) Parts().writer.Start(parts.get());
  Parts().pending = std::move(parts);
  return Parts().pending.get();
}

}  // namespace

void BeginMessagePartsLater(uint32_t) { BeginUnlisted(NewParts(CurrentSuffix().c_str())); }

bool WriteMessagePartsLater(NXComposeData* record, Email* email, std::string raw, uint32_t messageId) {
  PendingParts* parts = Parts().pending.get();
  if (!parts || parts->listed) parts = BeginUnlisted(NewParts(CurrentSuffix().c_str()));
  NXHtmlFileList attachmentFiles, inlineFiles;
  ListParts(parts, *email, messageId, &attachmentFiles, &inlineFiles);
  parts->ownRaw = std::move(raw);
  parts->raw = &parts->ownRaw;
  PublishList(parts);
  FillRecord(record, *email, &attachmentFiles, &inlineFiles, email);
  return true;
}

void DropMessagePartsLater() { WaitForParts(false); }

bool FinishMessageParts() { return WaitForParts(true); }

bool WaitForMessagePart(std::u16string_view path, std::vector<uint8_t>* bytes) {
  PendingParts* parts = Parts().pending.get();
  if (!parts || !parts->listed) return false;
  auto written = [path](const Enclosure& f) {
    return path.size() == f.folder.size() + f.name.size() && path.starts_with(f.folder) && path.ends_with(f.name);
  };
  const auto it = std::find_if(parts->files.begin(), parts->files.end(), written);
  if (it == parts->files.end()) return false;
  const size_t i = static_cast<size_t>(it - parts->files.begin());
  if (i >= parts->firstInline && it->length <= kMaxHandedPart) {
    if (parts->made[i].load(std::memory_order_acquire) && !parts->handed[i].empty()) {
      *bytes = std::move(parts->handed[i]);
      parts->handed[i].clear();
      return true;
    }
    const auto give = [bytes](const std::string& from) {
      bytes->assign(reinterpret_cast<const uint8_t*>(from.data()),
                    reinterpret_cast<const uint8_t*>(from.data()) + from.size());
    };
    // Asked again: never decoded twice, nor changed once a writer may read it.
    if (parts->decodedReady[i].load(std::memory_order_acquire)) {
      give(parts->decoded[i]);
      return true;
    }
    // Not written yet (or its bytes not kept): decoded here for the body
    // alone, its file left to the writers, so that the layout never waits
    // on a file being made.
    parts->shown[i].store(true, std::memory_order_relaxed);
    std::string decoded;
    EmlCompose codec;
    if (codec.GetEnclosureBytes(*parts->raw, *it, &parts->bytesRun, &decoded) && !decoded.empty()) {
      give(decoded);
      parts->decoded[i] = std::move(decoded);
      parts->decodedReady[i].store(true, std::memory_order_release);
      return true;
    }
  }
  // Otherwise the parts up to it that no worker has taken yet are made
  // here, their bytes kept as well; one that a worker writes is waited for.
  EmptyFolder(parts);
  while (!parts->made[i].load(std::memory_order_acquire)) {
    if (MakeNextPart(parts, &parts->uiRun, true)) continue;
    if (parts->stop && parts->next <= i) return false;  // stopped before it was taken
    std::this_thread::yield();
  }
  if (parts->handed[i].empty()) return false;
  *bytes = std::move(parts->handed[i]);
  parts->handed[i].clear();
  return true;
}
