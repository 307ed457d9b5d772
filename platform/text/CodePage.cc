#include "platform/text/CodePage.h"

#include <iconv.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/errors/LastError.h"

namespace plat {
namespace {

constexpr char16_t kReplacement932 = u'\u30FB';
constexpr char16_t kReplacementUtf = u'\uFFFD';

// Tables read from glibc's CP932 converter once; conversion itself is a table
// lookup (iconv per character would be far slower than the phone's converter).
struct Cp932Tables {
  std::array<char16_t, 256> single{};        // 0 = not a single-byte character
  std::vector<char16_t> dbl;                 // (lead << 8 | trail) -> unit, 0 = unmapped
  std::vector<uint16_t> reverse;             // unit -> code (<0x100 single), 0 = unmapped
  Cp932Tables() : dbl(65536, 0), reverse(65536, 0) {
    iconv_t to_u = iconv_open("UTF-16LE", "CP932");
    iconv_t from_u = iconv_open("CP932", "UTF-16LE");
    auto decode = [&](const char* in, size_t n, char16_t* unit) {
      char out[8];
      char* ip = const_cast<char*>(in);
      char* op = out;
      size_t il = n, ol = sizeof out;
      iconv(to_u, nullptr, nullptr, nullptr, nullptr);
      if (iconv(to_u, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return false;
      if (op - out != 2) return false;  // only single-unit results
      std::memcpy(unit, out, 2);
      return true;
    };
    for (int b = 0; b < 256; ++b) {
      if (IsDBCSLeadByte(static_cast<uint8_t>(b))) continue;
      char c = static_cast<char>(b);
      char16_t u;
      if (decode(&c, 1, &u)) single[b] = u;
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      if (!IsDBCSLeadByte(static_cast<uint8_t>(lead))) continue;
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        if (trail == 0x7F) continue;
        char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        char16_t u;
        if (decode(pair, 2, &u)) dbl[lead << 8 | trail] = u;
      }
    }
    for (uint32_t u = 1; u < 0x10000; ++u) {
      if (u >= 0xD800 && u <= 0xDFFF) continue;
      char16_t unit = static_cast<char16_t>(u);
      char out[8];
      char* ip = reinterpret_cast<char*>(&unit);
      char* op = out;
      size_t il = 2, ol = sizeof out;
      iconv(from_u, nullptr, nullptr, nullptr, nullptr);
      if (iconv(from_u, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) continue;
      size_t n = static_cast<size_t>(op - out);
      if (n == 1) reverse[u] = static_cast<uint8_t>(out[0]);
      else if (n == 2) reverse[u] = static_cast<uint16_t>(static_cast<uint8_t>(out[0]) << 8 | static_cast<uint8_t>(out[1]));
    }
    iconv_close(to_u);
    iconv_close(from_u);
  }
};

const Cp932Tables& Tables() {
  static const Cp932Tables tables;
  return tables;
}

bool Is932(uint32_t cp) { return cp == CP_ACP || cp == CP_932; }

// Output sink shared by the converters: counts in size-query mode, else
// writes and reports overflow.
template <typename Unit>
struct Sink {
  Unit* dst;
  int cap;
  int n = 0;
  bool overflow = false;
  void Put(Unit u) {
    if (dst) {
      if (n >= cap) { overflow = true; return; }
      dst[n] = u;
    }
    ++n;
  }
};

// The sink when the room is known to suffice: no count, no checks.
template <typename Unit>
struct Room {
  Unit* dst;
  Unit* o = dst;
  static constexpr bool overflow = false;
  void Put(Unit u) { *o++ = u; }
};

template <typename Unit>
int Finish(const Sink<Unit>& sink) {
  if (sink.overflow) { SetLastError(ERROR_INSUFFICIENT_BUFFER); return 0; }
  return sink.n;
}

template <typename Unit>
int Finish(const Room<Unit>& room) {
  return static_cast<int>(room.o - room.dst);
}

// Decodes one UTF-8 sequence; returns its length, 0 for an invalid one.
int DecodeUtf8(const uint8_t* s, size_t n, uint32_t* cp) {
  uint8_t b = s[0];
  if (b < 0x80) { *cp = b; return 1; }
  int len;
  uint32_t min;
  if ((b & 0xE0) == 0xC0) { len = 2; *cp = b & 0x1F; min = 0x80; }
  else if ((b & 0xF0) == 0xE0) { len = 3; *cp = b & 0x0F; min = 0x800; }
  else if ((b & 0xF8) == 0xF0) { len = 4; *cp = b & 0x07; min = 0x10000; }
  else return 0;
  if (n < static_cast<size_t>(len)) return 0;
  for (int i = 1; i < len; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    *cp = *cp << 6 | (s[i] & 0x3F);
  }
  if (*cp < min || *cp > 0x10FFFF || (*cp >= 0xD800 && *cp <= 0xDFFF)) return 0;
  return len;
}

// Eight ASCII bytes at s: most mail text between Japanese runs is ASCII.
inline bool EightAscii(const uint8_t* s) {
  uint64_t word;
  std::memcpy(&word, s, sizeof word);
  return (word & 0x8080808080808080ull) == 0;
}

// The unit of the character at s[i] (0 when unmapped) and the bytes it takes.
// A trail byte outside the trail range is not swallowed.
inline char16_t Decode932(const Cp932Tables& t, const uint8_t* s, size_t n, size_t i, size_t* used) {
  const uint8_t b = s[i];
  *used = 1;
  if (!IsDBCSLeadByte(b)) return t.single[b];
  if (i + 1 >= n) return 0;
  const uint8_t trail = s[i + 1];
  if (trail >= 0x40 && trail != 0x7F && trail <= 0xFC) *used = 2;
  return t.dbl[b << 8 | trail];
}

// Widens the ASCII bytes from p up to the first other byte or end.
inline void WidenAscii(const uint8_t*& p, const uint8_t* end, char16_t*& o) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int high = _mm_movemask_epi8(v);
    if (high != 0) {
      // Only the units before the first other byte are written: the room
      // past the result stays the caller's.
      for (int k = __builtin_ctz(static_cast<unsigned>(high)); k > 0; --k) *o++ = *p++;
      return;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(v, zero));
    p += 16;
    o += 16;
  }
#endif
  while (p < end && *p < 0x80) *o++ = *p++;
}

// Code page 932 into a room known to hold a unit per byte. Returns the end of
// the units, nullptr (last error set) on invalid input in strict mode.
char16_t* Cp932ToRoom(const Cp932Tables& t, const uint8_t* s, size_t n, bool strict, char16_t* o) {
  const uint8_t* p = s;
  const uint8_t* const end = s + n;
  const char16_t* const dbl = t.dbl.data();
  while (p < end) {
    WidenAscii(p, end, o);
    // Mapped pairs, as long as they come: only a lead byte followed by a byte
    // in the trail range has an entry.
    while (end - p >= 2) {
      const char16_t pair = dbl[p[0] << 8 | p[1]];
      if (pair == 0) break;
      *o++ = pair;
      p += 2;
    }
    if (p == end || *p < 0x80) continue;
    size_t used;
    char16_t u = Decode932(t, s, n, static_cast<size_t>(p - s), &used);
    if (u == 0) {
      if (strict) { SetLastError(ERROR_NO_UNICODE_TRANSLATION); return nullptr; }
      u = kReplacement932;
    }
    *o++ = u;
    p += used;
  }
  return o;
}

// False (last error set) on invalid input in strict mode.
template <typename Out>
bool Utf8ToUnits(const uint8_t* s, size_t n, bool strict, Out& out) {
  for (size_t i = 0; i < n && !out.overflow;) {
    if (i + 8 <= n && EightAscii(s + i)) {
      for (int k = 0; k < 8; ++k) out.Put(s[i + k]);
      i += 8;
      continue;
    }
    uint32_t c;
    int len = DecodeUtf8(s + i, n - i, &c);
    if (len == 0) {
      if (strict) { SetLastError(ERROR_NO_UNICODE_TRANSLATION); return false; }
      out.Put(kReplacementUtf);
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      c -= 0x10000;
      out.Put(static_cast<char16_t>(0xD800 | (c >> 10)));
      out.Put(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
    } else {
      out.Put(static_cast<char16_t>(c));
    }
    i += static_cast<size_t>(len);
  }
  return true;
}

template <typename Out>
void UnitsToUtf8(const char16_t* src, size_t n, Out& out) {
  for (size_t i = 0; i < n && !out.overflow; ++i) {
    uint32_t c = src[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (src[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacementUtf;
    }
    if (c < 0x80) {
      out.Put(static_cast<char>(c));
    } else if (c < 0x800) {
      out.Put(static_cast<char>(0xC0 | c >> 6));
      out.Put(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.Put(static_cast<char>(0xE0 | c >> 12));
      out.Put(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      out.Put(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.Put(static_cast<char>(0xF0 | c >> 18));
      out.Put(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
      out.Put(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      out.Put(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

template <typename Out>
void UnitsTo932(const Cp932Tables& t, const char16_t* src, size_t n, const char* def, bool* usedDefaultChar,
                Out& out) {
  for (size_t i = 0; i < n && !out.overflow; ++i) {
    char16_t u = src[i];
    if (u < 0x80) {  // every ASCII unit is itself in code page 932
      out.Put(static_cast<char>(u));
      continue;
    }
    uint16_t code = t.reverse[u];
    if (code == 0) {
      if (usedDefaultChar) *usedDefaultChar = true;
      for (const char* d = def; *d; ++d) out.Put(*d);
      // A surrogate pair is one character, so it gets one replacement.
      if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) ++i;
    } else if (code < 0x100) {
      out.Put(static_cast<char>(code));
    } else {
      out.Put(static_cast<char>(code >> 8));
      out.Put(static_cast<char>(code & 0xFF));
    }
  }
}

}  // namespace

int MultiByteToWideChar(uint32_t cp, uint32_t flags, const char* src, int srcLen,
                        char16_t* dst, int dstLen) {
  if (!src || srcLen < -1 || dstLen < 0 || (dst == nullptr && dstLen != 0) ||
      (!Is932(cp) && cp != CP_UTF8)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = srcLen == -1 ? std::strlen(src) + 1 : static_cast<size_t>(srcLen);
  const auto* s = reinterpret_cast<const uint8_t*>(src);
  Sink<char16_t> out{dstLen ? dst : nullptr, dstLen};
  const bool strict = flags & MB_ERR_INVALID_CHARS;
  if (cp == CP_UTF8) {
    // No UTF-8 sequence gives more units than it has bytes.
    if (dst && static_cast<size_t>(dstLen) >= n) {
      Room<char16_t> room{dst};
      return Utf8ToUnits(s, n, strict, room) ? Finish(room) : 0;
    }
    return Utf8ToUnits(s, n, strict, out) ? Finish(out) : 0;
  }
  const Cp932Tables& t = Tables();
  if (dst && static_cast<size_t>(dstLen) >= n) {
    // Every unit consumes at least one byte, so the room is known to suffice:
    // convert without per-unit checks.
    char16_t* const o = Cp932ToRoom(t, s, n, strict, dst);
    return o ? static_cast<int>(o - dst) : 0;
  }
  for (size_t i = 0; i < n && !out.overflow;) {
    uint8_t b = s[i];
    if (b < 0x80) { out.Put(b); ++i; continue; }
    size_t used;
    char16_t u = Decode932(t, s, n, i, &used);
    if (u == 0) {
      if (strict) { SetLastError(ERROR_NO_UNICODE_TRANSLATION); return 0; }
      u = kReplacement932;
    }
    out.Put(u);
    i += used;
  }
  return Finish(out);
}

int WideCharToMultiByte(uint32_t cp, uint32_t flags, const char16_t* src, int srcLen,
                        char* dst, int dstLen, const char* defaultChar, bool* usedDefaultChar) {
  if (!src || srcLen < -1 || dstLen < 0 || (dst == nullptr && dstLen != 0) ||
      (!Is932(cp) && cp != CP_UTF8) || (cp == CP_UTF8 && (defaultChar || usedDefaultChar))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = srcLen == -1 ? std::char_traits<char16_t>::length(src) + 1 : static_cast<size_t>(srcLen);
  Sink<char> out{dstLen ? dst : nullptr, dstLen};
  if (usedDefaultChar) *usedDefaultChar = false;
  if (cp == CP_UTF8) {
    // At most three bytes per unit (a surrogate pair gives four for two).
    if (dst && static_cast<size_t>(dstLen) / 3 >= n) {
      Room<char> room{dst};
      UnitsToUtf8(src, n, room);
      return Finish(room);
    }
    UnitsToUtf8(src, n, out);
    return Finish(out);
  }
  const Cp932Tables& t = Tables();
  const char* def = defaultChar ? defaultChar : "?";
  const size_t widest = std::max<size_t>(2, std::strlen(def));
  if (dst && static_cast<size_t>(dstLen) / widest >= n) {
    Room<char> room{dst};
    UnitsTo932(t, src, n, def, usedDefaultChar, room);
    return Finish(room);
  }
  UnitsTo932(t, src, n, def, usedDefaultChar, out);
  return Finish(out);
}

namespace {
std::u16string ToWide(uint32_t cp, std::string_view s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(cp, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::u16string w(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(cp, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}
std::string FromWide(uint32_t cp, std::u16string_view w, const char* def) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, def, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), s.data(), n, def, nullptr);
  return s;
}
}  // namespace

namespace {

constexpr char16_t kGetaMark = u'\u3013';

// The transliteration of one character into code page 932, as glibc's
// converter gives it under the C.UTF-8 locale (the C locale knows only a few
// symbols, no accented letters); empty when there is none.
std::string Transliterate932(char32_t c) {
  static const locale_t utf8Locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  const locale_t before = utf8Locale ? uselocale(utf8Locale) : static_cast<locale_t>(nullptr);
  std::string out;
  iconv_t cd = iconv_open("CP932//TRANSLIT", "UTF-32LE");
  if (cd != reinterpret_cast<iconv_t>(-1)) {
    char buf[32];
    char* ip = reinterpret_cast<char*>(&c);
    char* op = buf;
    size_t il = sizeof c, ol = sizeof buf;
    if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0) out.assign(buf, op);
    iconv_close(cd);
  }
  if (utf8Locale) uselocale(before);
  // The locale's stand-in for "nothing fits" is a question mark.
  if (out == "?" && c != U'?') out.clear();
  return out;
}

// Transliterate932, remembered: mail repeats the few characters it uses.
std::string BestFit932(char32_t c) {
  static std::mutex lock;
  static std::unordered_map<char32_t, std::string> known;
  {
    std::lock_guard<std::mutex> hold(lock);
    if (auto it = known.find(c); it != known.end()) return it->second;
  }
  std::string fit = Transliterate932(c);
  std::lock_guard<std::mutex> hold(lock);
  if (known.size() < 4096) known.emplace(c, fit);
  return fit;
}

}  // namespace

bool CharsetToWide(std::string_view label, std::string_view bytes, std::u16string& out) {
  // A plain name only: no "//" option or file path reaches the converter.
  if (label.empty() || label.size() > 40) return false;
  for (char c : label)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_' ||
          c == '.' || c == ':'))
      return false;
  iconv_t cd = iconv_open("UTF-16LE", std::string(label).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::u16string result;
  result.reserve(bytes.size());
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char16_t buf[512];
  auto take = [&](char* end) { result.append(buf, static_cast<size_t>(end - reinterpret_cast<char*>(buf)) / 2); };
  while (inLeft > 0) {
    char* o = reinterpret_cast<char*>(buf);
    size_t oLeft = sizeof buf;
    const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    take(o);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      // A byte that does not decode (or a cut sequence at the end) counts
      // as one unknown character; the shift state is kept.
      result.push_back(kGetaMark);
      ++in;
      --inLeft;
    }
  }
  char* o = reinterpret_cast<char*>(buf);
  size_t oLeft = sizeof buf;
  iconv(cd, nullptr, nullptr, &o, &oLeft);
  take(o);
  iconv_close(cd);
  out = std::move(result);
  return true;
}

std::string WideToSjisBestFit(std::u16string_view wide, const char* defaultChar) {
  const Cp932Tables& t = Tables();
  const char* def = defaultChar ? defaultChar : "?";
  std::string out(wide.size() * 2, '\0');
  bool lacking = false;
  {
    // Most text has every character in the code page: the plain conversion.
    Room<char> room{out.data()};
    UnitsTo932(t, wide.data(), wide.size(), "?", &lacking, room);
    out.resize(static_cast<size_t>(Finish(room)));
  }
  if (!lacking) return out;
  out.clear();
  for (size_t i = 0; i < wide.size(); ++i) {
    const char16_t u = wide[i];
    const uint16_t code = u < 0x80 ? u : t.reverse[u];
    if (code != 0 || u == 0) {
      if (code >= 0x100) out.push_back(static_cast<char>(code >> 8));
      out.push_back(static_cast<char>(code & 0xFF));
      continue;
    }
    char32_t c = u;
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF)
      c = 0x10000 + ((u - 0xD800) << 10) + (wide[++i] - 0xDC00);
    const std::string fit = c >= 0xD800 && c <= 0xDFFF ? std::string() : BestFit932(c);
    out += fit.empty() ? def : fit;
  }
  return out;
}

std::u16string Utf8ToWide(std::string_view utf8) { return ToWide(CP_UTF8, utf8); }
std::string WideToUtf8(std::u16string_view wide) { return FromWide(CP_UTF8, wide, nullptr); }
std::u16string SjisToWide(std::string_view sjis) { return ToWide(CP_932, sjis); }
std::string WideToSjis(std::u16string_view wide, const char* def) { return FromWide(CP_932, wide, def); }

}  // namespace plat
