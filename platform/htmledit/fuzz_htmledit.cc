// Fuzzes the HTML reader and writer: any text reads without a crash or a
// hang, and what the writer makes of it reads back to the same document and
// writes to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/htmledit/HtmlParser.h"
#include "platform/htmledit/HtmlWriter.h"
#include "platform/htmledit/NXHtmlFileList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Bytes pair into UTF-16 units, so markup and any unit can appear.
  std::u16string html(size / 2, u'\0');
  for (size_t i = 0; i < html.size(); ++i) html[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);

  NXHtmlFileList files;
  files.push_back(u"cid:a", u"a.jpg", u"a.jpg", u"\\Temp\\a.jpg");
  scrivlet::ParseOptions options;
  options.maxLength = 4096;
  options.messageFiles = {&files};
  options.resolvePicture = [&](std::u16string_view ref) -> std::u16string {
    auto it = files.find(ref);
    return it == files.end() ? std::u16string(ref) : it->GetPath();
  };
  scrivlet::ParseResult first = scrivlet::ParseHtml(html, options);
  std::u16string written = scrivlet::WriteHtml(first.document);
  scrivlet::ParseResult second = scrivlet::ParseHtml(written, options);
  if (!first.truncated && !second.document.SameAs(first.document)) std::abort();
  if (scrivlet::WriteHtml(second.document) != written) std::abort();
  return 0;
}
