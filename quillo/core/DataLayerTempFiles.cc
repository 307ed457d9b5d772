// The temporary folders of the message windows: the parts of one message
// written out of its raw text, one numbered folder per part, so that the
// windows can show, open and re-attach them by path. UI thread only.
#include <algorithm>
#include <cstdio>

#include "corvane/mime/EmlCompose.h"
#include "corvane/mime/Email.h"
#include "platform/files/Files.h"
#include "quillo/core/DataLayer.h"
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

// False after a shown failure; a file already there counts as written.
bool WritePart(const std::string& raw, Enclosure part, const std::u16string& folder, const std::u16string& name) {
  part.folder = folder;
  part.name = name;
  EmlCompose codec;
  if (codec.GetEnclosure(raw, part)) return true;
  const uint32_t code = codec.GetErrorInfo();
  if (code == kFileExists) return true;
  ShowLibraryError(code, GetMainActiveWindow());
  return false;
}

std::u16string Reference(const Enclosure& part) {
  return LowerAscii(part.contentLocation.empty() ? u"cid:" + part.contentId : part.contentLocation);
}

// Writes the parts as entries of an HTML file list, each into its folder.
bool WriteFileList(const std::string& raw, const std::vector<Enclosure>& parts,
                   const std::vector<std::u16string>& folders, size_t first, NXHtmlFileList* list) {
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::u16string& folder = folders[first + i];
    const std::u16string name = SavedPartName(parts[i], folder);
    if (!WritePart(raw, parts[i], folder, name)) return false;
    list->push_back(Reference(parts[i]), parts[i].fileName, name, folder + name);
  }
  return true;
}

// The temporary-files folder emptied and made again with `count` part
// folders; the folders made, each with its trailing backslash.
std::vector<std::u16string> MakePartFolders(const char16_t* suffix, uint32_t messageId, size_t count) {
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
  std::u16string folder;
  GetTempFilesFolder(&folder, suffix);
  return DeleteFolderTree(folder.c_str());
}

bool WriteMessagePartsToTempFiles(NXComposeData* record, const Email& email, const std::string& raw,
                                  uint32_t messageId, bool isTemplate) {
  const size_t attachmentCount = email.attachments.size();
  const size_t count = attachmentCount + email.inlineFiles.size();
  const std::u16string suffix = isTemplate ? std::u16string(kTempSuffixTemplate) : CurrentSuffix();
  const std::vector<std::u16string> folders = MakePartFolders(suffix.c_str(), messageId, count);
  if (folders.size() != count) return false;

  std::vector<std::u16string> paths;
  // The attachments listed once more, so that an HTML body can refer to them too.
  NXHtmlFileList attachmentFiles;
  for (size_t i = 0; i < attachmentCount; ++i) {
    const Enclosure& part = email.attachments[i];
    const std::u16string name = SavedPartName(part, folders[i]);
    if (!WritePart(raw, part, folders[i], name)) return false;
    paths.push_back(folders[i] + name);
    attachmentFiles.push_back(Reference(part), part.fileName, name, paths.back());
  }
  NXHtmlFileList inlineFiles;
  if (!WriteFileList(raw, email.inlineFiles, folders, attachmentCount, &inlineFiles)) return false;
  record->inlineFiles = std::move(inlineFiles);
  record->attachmentFiles = std::move(attachmentFiles);

  CopyEmailToCompose(email, record);
  record->attachments = std::move(paths);
  return true;
}
