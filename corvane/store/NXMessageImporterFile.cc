// Reading and checking one imported mail file. Thread-safe.
#include <cstdio>
#include <cstring>
#include <new>

#include "corvane/mime/Email.h"
#include "corvane/mime/EmlCompose.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXMessageImporter_private.h"
#include "corvane/store/ServiceErrorCodes.h"
#include "platform/errors/LastError.h"
#include "platform/files/Files.h"

uint32_t NXReadMailFile(const std::u16string& path, std::string* text) {
  std::FILE* file = plat::WFopen(path, u"rb");
  if (!file)
    return plat::GetLastError() == plat::ERROR_DISK_FULL ? CRVN_ERR_IMP_DISK_FULL : CRVN_ERR_IMP_FILE_OPEN;
  uint32_t code = CRVN_SUCCESS;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
    code = CRVN_ERR_IMP_FILE_READ;
  } else if (size == 0) {
    code = CRVN_ERR_IMP_EMPTY_FILE;
  } else {
    try {
      text->assign(static_cast<size_t>(size), '\0');
    } catch (const std::bad_alloc&) {
      code = CRVN_ERR_IMP_NO_MEMORY;
    }
    if (code == CRVN_SUCCESS) {
      if (std::fread(text->data(), 1, text->size(), file) != text->size()) {
        code = CRVN_ERR_IMP_FILE_READ;
      } else if (const void* zero = std::memchr(text->data(), 0, text->size())) {
        text->resize(static_cast<const char*>(zero) - text->data());
      }
    }
  }
  std::fclose(file);
  if (code != CRVN_SUCCESS) text->clear();
  return code;
}

bool NXDecodeImportedMail(const std::string& text, Email* email) {
  EmlCompose codec;
  if (!codec.Decode(email, &text)) return false;
  if (email->from.empty() || email->date.wYear == 0) {
    SetCorvaneError(CRVN_ERR_IMP_NOT_A_MAIL);
    return false;
  }
  return true;
}
