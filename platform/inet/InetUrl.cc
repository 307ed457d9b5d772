// URL canonicalisation of the internet library: %XX decoding only. Stateless
// and thread-safe.
#include <cstring>
#include <string>

#include "platform/errors/LastError.h"
#include "platform/inet/Inet.h"
#include "platform/text/CodePage.h"

namespace plat {
namespace {

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The byte of an escape at text[i], or -1 when there is none (or it is %00,
// which would end the text early).
int EscapeAt(const std::u16string& text, size_t i) {
  if (i + 2 >= text.size() || text[i] != u'%') return -1;
  int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
  if (hi < 0 || lo < 0) return -1;
  int b = hi * 16 + lo;
  return b == 0 ? -1 : b;
}

// A run of escaped bytes as text: UTF-8 when it is valid UTF-8, else code
// page 932; empty when it is neither.
std::u16string DecodeRun(const std::string& bytes) {
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  uint32_t page = CP_UTF8;
  if (n <= 0) {
    page = CP_932;
    n = MultiByteToWideChar(CP_932, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  }
  if (n <= 0) return std::u16string();
  std::u16string out(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
  return out;
}

std::u16string Decode(const std::u16string& text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    if (EscapeAt(text, i) < 0) {
      out += text[i++];
      continue;
    }
    size_t start = i;
    std::string bytes;
    for (int b; (b = EscapeAt(text, i)) >= 0; i += 3) bytes += static_cast<char>(b);
    std::u16string decoded = DecodeRun(bytes);
    if (decoded.empty())
      out.append(text, start, i - start);
    else
      out += decoded;
  }
  return out;
}

}  // namespace

bool InternetCanonicalizeUrlW(const char16_t* url, char16_t* buffer, uint32_t* length, uint32_t flags) {
  if (!url || !length || (flags & ~(ICU_DECODE | ICU_NO_ENCODE)) != 0 || !(flags & ICU_NO_ENCODE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::u16string text(url);
  if (flags & ICU_DECODE) text = Decode(text);
  if (!buffer || *length < text.size() + 1) {
    *length = static_cast<uint32_t>(text.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  *length = static_cast<uint32_t>(text.size());
  return true;
}

}  // namespace plat
