/*
 * Reads and writes string lists as UTF-8 lines, empties folders recursively and filters picture
 * characters out of strings. The list functions work through a C stream, converting a line at a
 * time, while the folder functions carry one result code up through the recursion. Array filtering
 * rests on the single-string version.
 */
#include "quillo/foundation/FileFunctions.h"

#include <cstdio>
#include <string>

#include "platform/files/Files.h"
#include "platform/text/CodePage.h"
#include "quillo/foundation/NXLinkScanner.h"

using plat::CString;
using plat::CStringArray;

namespace {

// The line reader's buffer: 261 characters and the terminator.
constexpr size_t kLinePiece = 261;

}  // namespace

bool WriteLinesToFile(const char16_t* path, const CStringArray& lines) {
  std::FILE* f = path ? plat::WFopen(path, u"w") : nullptr;
  if (!f) return false;
  bool ok = true;
  for (int i = 0; i < lines.GetSize() && ok; ++i) {
    std::string line = plat::WideToUtf8(std::u16string_view(lines[i], lines[i].GetLength()));
    line += '\n';
    ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
  }
  // Closing comes first in the expression so that it happens even after a failed write. It also
  // flushes the buffer, so a write error may show up only here.
  return (std::fclose(f) == 0) && ok;
}

bool ReadLinesFromFile(const char16_t* path, CStringArray& lines) {
  lines.RemoveAll();
  std::FILE* f = path ? plat::WFopen(path, u"r") : nullptr;
  if (!f) return false;
  std::string bytes;
  int c;
  // Bytes are decoded a whole line at a time, so a character of several bytes is never split
  // between two conversions.
  auto flush = [&] {
    std::u16string line = plat::Utf8ToWide(bytes);
    bytes.clear();
    // Pieces as a 262-character line reader gives them; only the piece
    // that holds the line feed loses it.
    for (size_t at = 0; at < line.size(); at += kLinePiece) {
      // A line of 300 characters and its line feed is 301 long: the first piece takes 261, the
      // second 40, which becomes 39 without the line feed.
      std::u16string piece = line.substr(at, kLinePiece);
      if (!piece.empty() && piece.back() == u'\n') piece.pop_back();
      lines.Add(CString(piece.c_str()));
    }
  };
  while ((c = std::fgetc(f)) != EOF) {
    bytes.push_back(static_cast<char>(c));
    if (c == '\n') flush();
  }
  // The error flag must be read while the stream is still open.
  const bool ok = !std::ferror(f);
  if (!bytes.empty()) flush();  // a last line without its line feed stays whole
  std::fclose(f);
  return ok;
}

void GetTempFolderPath(CString& path) { path = plat::GetTempPath().c_str(); }

uint32_t DeleteFolderContents(const char16_t* folder, const std::atomic<bool>* stop) {
  const std::u16string prefix = std::u16string(folder ? folder : u"") + u"\\";
  plat::FindData data;
  plat::FindHandle* find = plat::FindFirstFile(prefix + u"*.*", &data);
  if (!find) return kDeleteOk;
  uint32_t result = kDeleteOk;
  do {
    // Going into these two would recurse into the same folder or its parent. In a do-while loop,
    // continue still runs the condition, so the search moves on.
    if (data.cFileName == u"." || data.cFileName == u"..") continue;
    if (stop && stop->load(std::memory_order_relaxed)) {
      result = kDeleteFileFailed;
      break;
    }
    const std::u16string path = prefix + data.cFileName;
    uint32_t code = kDeleteOk;
    if (data.dwFileAttributes & plat::FILE_ATTRIBUTE_DIRECTORY) {
      // A subfolder is removed only once its contents are gone; otherwise its own first failure
      // becomes the code for this entry.
      code = DeleteFolderContents(path.c_str(), stop);
      if (code == kDeleteOk && !plat::RemoveDirectory(path)) code = kDeleteFolderFailed;
    } else if (!plat::DeleteFile(path)) {
      code = kDeleteFileFailed;
    }
    // Keeps the first failure; later ones do not replace it and the loop goes on.
    if (result == kDeleteOk) result = code;
  } while (plat::FindNextFile(find, &data));
  plat::FindClose(find);
  return result;
}

bool DeleteFolderTree(const char16_t* folder, const std::atomic<bool>* stop) {
  return DeleteFolderContents(folder, stop) == kDeleteOk && plat::RemoveDirectory(folder ? folder : u"");
}

bool RemovePictograms(CString* text) {
  if (!text) return false;
  CString kept;
  bool removed = false;
  for (int i = 0; i < text->GetLength(); ++i) {
    const char16_t c = text->GetAt(i);
    if (IsPictureChar(c)) {
      removed = true;
    } else {
      kept += c;
    }
  }
  if (removed) *text = kept;
  return removed;
}

bool RemovePictogramsFromArray(CStringArray& texts) {
  bool changed = false;
  // The |= operator does not short-circuit, so entries after the first changed one are still
  // processed.
  for (int i = 0; i < texts.GetSize(); ++i) changed |= RemovePictograms(&texts.ElementAt(i));
  return changed;
}
