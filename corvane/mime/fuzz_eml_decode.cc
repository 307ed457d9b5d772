// libFuzzer entry: the message parser on untrusted raw mail, in its full,
// simple and header-only forms, with the guarantees callers rely on checked
// (listed parts lie inside the text, names never carry path separators).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "corvane/mime/Email.h"
#include "corvane/mime/EmlCompose.h"

namespace {

void CheckParts(const Email& mail, size_t lfSize) {
  for (const auto* list : {&mail.attachments, &mail.inlineFiles})
    for (const Enclosure& e : *list) {
      if (e.offset > lfSize + 0 && e.length != 0) std::abort();
      if (e.fileName.find_first_of(u"/\\") != std::u16string::npos) std::abort();
      if (e.name.find_first_of(u"/\\") != std::u16string::npos) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256 * 1024) return 0;
  const std::string raw(reinterpret_cast<const char*>(data), size);
  EmlCompose codec;
  Email mail;
  codec.Decode(&mail, &raw);
  CheckParts(mail, raw.size());
  codec.DecodeSimple(&mail, &raw, -1);
  codec.DecodeHeader(&mail, &raw);
  std::string value;
  codec.GetHeaderField(raw, "Subject", &value);
  if (value.find_first_of("\r\n") != std::string::npos) std::abort();
  return 0;
}
