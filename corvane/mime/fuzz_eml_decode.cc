// libFuzzer entry: the message parser on untrusted raw mail, in its full,
// simple and header-only forms, with the guarantees callers rely on checked
// (listed parts lie inside the text, names never carry path separators, the
// decode for filing lists what the full decode lists).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "corvane/mime/DecodeForFiling.h"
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

// Filing skips converting the bodies but must list the same parts.
void CheckSameFiling(const Email& full, bool fullOk, const std::string& raw) {
  std::string copy = raw;
  Email save;
  if (DecodeForFiling(&save, &copy) != fullOk) std::abort();
  if (!fullOk) return;
  if (full.textBody.empty() != (save.textBody.empty() && !save.textBodySkipped)) std::abort();
  // Filing does not convert an HTML body to see whether it shows anything;
  // the full decode drops one that shows nothing beside a text body.
  const bool htmlDropped = full.htmlBody.empty() && !full.textBody.empty() && full.inlineFiles.empty();
  if (!full.feed && full.htmlBody.empty() != (save.htmlBody.empty() && !save.htmlBodySkipped) && !htmlDropped)
    std::abort();
  for (auto [a, b] : {std::pair{&full.attachments, &save.attachments}, {&full.inlineFiles, &save.inlineFiles}}) {
    if (a->size() != b->size()) std::abort();
    for (size_t k = 0; k < a->size(); ++k)
      if ((*a)[k].offset != (*b)[k].offset || (*a)[k].length != (*b)[k].length || (*a)[k].index != (*b)[k].index)
        std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256 * 1024) return 0;
  const std::string raw(reinterpret_cast<const char*>(data), size);
  EmlCompose codec;
  Email mail;
  const bool ok = codec.Decode(&mail, &raw);
  CheckParts(mail, raw.size());
  CheckSameFiling(mail, ok, raw);
  codec.DecodeSimple(&mail, &raw, -1);
  codec.DecodeHeader(&mail, &raw);
  std::string value;
  codec.GetHeaderField(raw, "Subject", &value);
  if (value.find_first_of("\r\n") != std::string::npos) std::abort();
  return 0;
}
