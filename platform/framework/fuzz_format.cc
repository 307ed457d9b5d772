// Fuzzes CString formatting: the input is the format, read as UTF-16, with
// arguments of every kind, too few of them for long formats.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/framework/String.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string format(size / 2, u'\0');
  for (size_t i = 0; i < format.size(); ++i)
    format[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  const plat::CString text(u"テキスト");
  const plat::FormatArg args[] = {plat::FormatArg(-1), plat::FormatArg(uint64_t{~0ull}), plat::FormatArg(2.5),
                                  plat::FormatArg(text), plat::FormatArg(static_cast<const char16_t*>(nullptr)),
                                  plat::FormatArg(&format), plat::FormatArg(u'あ')};
  plat::FormatString(format, args, sizeof(args) / sizeof(args[0]));
  plat::CString out;
  out.Format(format.c_str(), 1, text);
  return 0;
}
