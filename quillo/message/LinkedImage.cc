/*
 * Resolves the link to a path in the view window's temporary folder, checks that a file is there,
 * asks for a target and copies it, reporting the outcome in a box.
 */
#include "quillo/message/LinkedImage.h"

#include <string>

#include "platform/files/Files.h"
#include "platform/framework/String.h"
#include "quillo/core/DataLayer.h"
#include "quillo/foundation/FileSelection.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/message/HtmlMailRules.h"

using namespace plat;

void SaveLinkedImage(HWND owner, std::u16string_view link) {
  std::u16string folder;
  GetTempFilesFolder(&folder, kTempSuffixView);
  if (!folder.empty() && folder.back() == u'\\') folder.pop_back();
  const std::u16string path = ImageLinkPath(link, folder);
  // An empty path gets the value of a failed lookup, so one test covers it, a missing file and a
  // directory.
  const uint32_t attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    ShowError(owner, kImageLinkMissing);
    return;
  }
  const size_t cut = path.find_last_of(u"/:\\");
  const std::u16string name = cut == std::u16string::npos ? path : path.substr(cut + 1);
  CString target;
  if (!SelectPictureSavePath(owner, &target, name.c_str())) return;
  // With false as the last argument, an existing target is overwritten.
  if (CopyFile(path, target.str(), false))
    ShowNotice(owner, kFileSaved);
  else
    ShowError(owner, kFileNotSaved);
}
