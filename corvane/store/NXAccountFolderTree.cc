/*
 * Empties a folder depth first: files are deleted as they are found, and each sub-folder is
 * cleared by a recursive call before it is removed. The caller's codes are passed down unchanged,
 * so a failure deep in the tree is still reported in the caller's own terms.
 */
#include "corvane/store/NXAccountFolderTree_private.h"

#include <string>

#include "corvane/store/CorvaneErrorCodes.h"
#include "platform/errors/LastError.h"
#include "platform/files/Files.h"

uint32_t NXClearFolder(std::u16string_view folder, const NXClearCodes& codes) {
  const std::u16string base(folder);
  plat::FindData data;
  plat::FindHandle* find = plat::FindFirstFile(base + u"\\*.*", &data);
  if (!find) {
    // An existing folder with nothing in it has nothing to clear.
    const bool empty = plat::GetLastError() == plat::ERROR_FILE_NOT_FOUND &&
                       plat::GetFileAttributes(base) == plat::FILE_ATTRIBUTE_DIRECTORY;
    return empty ? CRVN_SUCCESS : codes.list;
  }
  uint32_t result = CRVN_SUCCESS;
  auto keep_first = [&](uint32_t code) {
    if (result == CRVN_SUCCESS) result = code;
  };
  do {
    const std::u16string path = base + u"\\" + data.cFileName;
    if (data.dwFileAttributes == plat::FILE_ATTRIBUTE_DIRECTORY) {
      const uint32_t inner = NXClearFolder(path, codes);
      if (inner != CRVN_SUCCESS) keep_first(inner);
      // Tried even when the inner call failed; keep_first then leaves the deeper code in place.
      if (!plat::RemoveDirectory(path)) keep_first(codes.subdir);
    } else if (!plat::DeleteFile(path)) {
      keep_first(codes.file);
    }
  } while (plat::FindNextFile(find, &data));
  plat::FindClose(find);
  return result;
}
