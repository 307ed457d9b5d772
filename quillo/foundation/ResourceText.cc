/*
 * Fetches numbered strings from the application's resources and fills in their placeholders in one
 * pass from left to right. The single-argument form wraps its argument in a list for the other
 * overload.
 */
#include "quillo/foundation/ResourceText.h"

#include "platform/framework/WinApp.h"
#include "platform/resources/Resources.h"

std::u16string LoadResourceText(uint32_t id) {
  const char16_t* text = nullptr;
  // With a buffer size of 0, LoadStringW stores a pointer to the resource's own characters instead
  // of copying them. They need not end in a zero, so the returned length bounds the copy below.
  int length = plat::LoadStringW(plat::AfxGetResourceHandle(), id, reinterpret_cast<char16_t*>(&text), 0);
  if (length <= 0 || !text) return {};
  return std::u16string(text, static_cast<size_t>(length));
}

std::u16string FormatResourceText(std::u16string_view format, std::u16string_view argument) {
  return FormatResourceText(format, std::initializer_list<std::u16string_view>{argument});
}

std::u16string FormatResourceText(std::u16string_view format, std::initializer_list<std::u16string_view> arguments) {
  std::u16string out;
  out.reserve(format.size());
  auto next = arguments.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == u'%' && i + 1 < format.size()) {
      if (format[i + 1] == u'%') {
        out.push_back(u'%');
        ++i;
        continue;
      }
      // A "%s" with no argument left stays in the text as it is. Inserted arguments are not
      // scanned again, so a "%" inside one is kept.
      if (format[i + 1] == u's' && next != arguments.end()) {
        out.append(*next++);
        ++i;
        continue;
      }
    }
    out.push_back(format[i]);
  }
  return out;
}
