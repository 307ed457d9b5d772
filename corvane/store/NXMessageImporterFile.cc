// Reading and checking one imported mail file. Thread-safe.
#include "corvane/mime/DecodeForFiling.h"
#include "corvane/mime/Email.h"
#include "corvane/mime/IncomingText.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXMessageImporter_private.h"
#include "corvane/store/ServiceErrorCodes.h"
#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/time/Time.h"

// A failed read is split by `opened`: before the file is open the code is disk full or cannot
// open, after it no memory or a short read.
uint32_t NXReadMailFile(const std::u16string& path, std::string* text) {
  bool opened = false;
  if (!plat::ReadWholeFile(path, text, &opened)) {
    // Fetched first, before a later call can replace the last error.
    const uint32_t error = plat::GetLastError();
    // Bytes read before the failure must not reach the caller as mail text.
    text->clear();
    if (!opened) return error == plat::ERROR_DISK_FULL ? CRVN_ERR_IMP_DISK_FULL : CRVN_ERR_IMP_FILE_OPEN;
    return error == plat::ERROR_NOT_ENOUGH_MEMORY ? CRVN_ERR_IMP_NO_MEMORY : CRVN_ERR_IMP_FILE_READ;
  }
  if (text->empty()) return CRVN_ERR_IMP_EMPTY_FILE;
  CleanIncomingText(text);
  return CRVN_SUCCESS;
}

bool NXDecodeImportedMail(const std::string& text, Email* email) {
  // Filing reads only header fields and whether there are attachments.
  if (!DecodeWithoutBodies(email, text)) return false;
  // A mail with no Date line still passes, because the parser dates it itself.
  if (email->from.empty() || email->date.wYear == 0) {
    SetCorvaneError(CRVN_ERR_IMP_NOT_A_MAIL);
    return false;
  }
  return true;
}

bool NXFileLocalTime(const std::u16string& path, plat::SYSTEMTIME* time) {
  plat::FindData found{};
  plat::FindHandle* find = plat::FindFirstFile(path, &found);
  if (!find) return false;
  // The write time is already in `found`, so the handle is closed before either conversion can
  // fail and return.
  plat::FindClose(find);
  plat::FILETIME local{};
  return plat::FileTimeToLocalFileTime(&found.ftLastWriteTime, &local) && plat::FileTimeToSystemTime(&local, time);
}
