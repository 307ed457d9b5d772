// The temporary folders of the message windows: the parts of one message
// written out of its raw text, one numbered folder per part, so that the
// windows can show, open and re-attach them by path. UI thread only; the
// files of WriteMessagePartsLater alone are written on a worker thread.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "corvane/mime/EmlCompose.h"
#include "corvane/mime/Email.h"
#include "corvane/store/CorvaneError.h"
#include "platform/files/Files.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/DataLayer_private.h"
#include "quillo/core/NXComposeData.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/foundation/FileFunctions.h"
#include "quillo/foundation/ProgramRegistry.h"

namespace {

constexpr uint32_t kFileExists = 0x02000208;
// The codec cuts longer paths, which would leave the listed path empty.
constexpr size_t kMaxPartPath = 256;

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
  std::u16string name = part.name.empty() ? part.fileName : part.name;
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
uint32_t WritePart(const std::string& raw, const Enclosure& file) {
  EmlCompose codec;
  if (codec.GetEnclosure(raw, file)) return 0;
  // The shared word may hold the other thread's code by now.
  const uint32_t code = GetThreadCorvaneError();
  return code == kFileExists ? 0 : code;
}

// Part files being written on a worker thread while the window is built.
struct PendingParts {
  std::string raw;
  std::vector<Enclosure> files;
  std::vector<uint32_t> codes;
  std::thread worker;
};

std::unique_ptr<PendingParts>& Pending() {
  // A writer still running when the program ends is waited for.
  static struct Slot {
    std::unique_ptr<PendingParts> parts;
    ~Slot() {
      if (parts && parts->worker.joinable()) parts->worker.join();
    }
  } slot;
  return slot.parts;
}

// Waits for the pending part files; with `report` the first failure in
// part order is shown and gives false.
bool WaitForParts(bool report) {
  std::unique_ptr<PendingParts> pending = std::move(Pending());
  if (!pending) return true;
  if (pending->worker.joinable()) pending->worker.join();
  for (uint32_t code : pending->codes)
    if (code != 0) {
      if (report) ShowLibraryError(code, GetMainActiveWindow());
      return false;
    }
  return true;
}

// The temporary-files folder emptied and made again with `count` part
// folders; the folders made, each with its trailing backslash.
std::vector<std::u16string> MakePartFolders(const char16_t* suffix, uint32_t messageId, size_t count) {
  WaitForParts(false);
  std::u16string base;
  GetTempFilesFolder(&base, suffix);
  DeleteFolderTree(base.c_str());
  plat::CreateDirectory(base);
  std::vector<std::u16string> folders;
  for (size_t i = 0; i < count; ++i) {
    char tail[32];
    std::snprintf(tail, sizeof tail, "\\%08X_%d", messageId, static_cast<int>(i));
    const std::u16string folder = base + Widen(tail);
    if (plat::CreateDirectory(folder)) folders.push_back(folder + u'\\');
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
  return DeleteFolderTree(folder.c_str());
}

namespace {

// Makes the part folders and lists the parts in them; null when a folder
// could not be made.
std::unique_ptr<PendingParts> ListParts(const Email& email, uint32_t messageId, bool isTemplate,
                                        NXHtmlFileList* attachmentFiles, NXHtmlFileList* inlineFiles) {
  const size_t attachmentCount = email.attachments.size();
  const size_t count = attachmentCount + email.inlineFiles.size();
  const std::u16string suffix = isTemplate ? std::u16string(kTempSuffixTemplate) : CurrentSuffix();
  const std::vector<std::u16string> folders = MakePartFolders(suffix.c_str(), messageId, count);
  if (folders.size() != count) return nullptr;
  auto parts = std::make_unique<PendingParts>();
  parts->files.reserve(count);
  // The attachments listed once more, so that an HTML body can refer to them too.
  ListFiles(email.attachments, folders, 0, attachmentFiles, &parts->files);
  ListFiles(email.inlineFiles, folders, attachmentCount, inlineFiles, &parts->files);
  parts->codes.assign(count, 0);
  return parts;
}

void FillRecord(NXComposeData* record, const Email& email, NXHtmlFileList* attachmentFiles,
                NXHtmlFileList* inlineFiles) {
  std::vector<std::u16string> paths;
  paths.reserve(attachmentFiles->size());
  for (const NXHtmlFile& file : *attachmentFiles) paths.push_back(file.GetPath());
  record->inlineFiles = std::move(*inlineFiles);
  record->attachmentFiles = std::move(*attachmentFiles);
  CopyEmailToCompose(email, record);
  record->attachments = std::move(paths);
}

// Writes the files in order, stopping at the first failure.
void WriteAll(PendingParts* parts) {
  for (size_t i = 0; i < parts->files.size(); ++i)
    if ((parts->codes[i] = WritePart(parts->raw, parts->files[i])) != 0) return;
}

}  // namespace

bool WriteMessagePartsToTempFiles(NXComposeData* record, const Email& email, const std::string& raw,
                                  uint32_t messageId, bool isTemplate) {
  NXHtmlFileList attachmentFiles, inlineFiles;
  std::unique_ptr<PendingParts> parts = ListParts(email, messageId, isTemplate, &attachmentFiles, &inlineFiles);
  if (!parts) return false;
  for (const Enclosure& file : parts->files)
    if (uint32_t code = WritePart(raw, file); code != 0) {
      ShowLibraryError(code, GetMainActiveWindow());
      return false;
    }
  FillRecord(record, email, &attachmentFiles, &inlineFiles);
  return true;
}

bool WriteMessagePartsLater(NXComposeData* record, const Email& email, std::string raw, uint32_t messageId) {
  NXHtmlFileList attachmentFiles, inlineFiles;
  std::unique_ptr<PendingParts> parts = ListParts(email, messageId, false, &attachmentFiles, &inlineFiles);
  if (!parts) return false;
  if (!parts->files.empty()) {
    parts->raw = std::move(raw);
    try {
      parts->worker = std::thread(WriteAll, parts.get());
    } catch (const std::system_error&) {
      WriteAll(parts.get());  // no thread to be had: written here
    }
    Pending() = std::move(parts);
  }
  FillRecord(record, email, &attachmentFiles, &inlineFiles);
  return true;
}

bool FinishMessageParts() { return WaitForParts(true); }
