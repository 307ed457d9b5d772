// String utilities and the text-field helpers every record uses.
#include "corvane/feed/src/mfd_str.h"

#include <climits>
#include <cstring>

#include "corvane/feed/src/mfd_private.h"

#undef MFD_MODULE
#define MFD_MODULE ".\\src\\mfd_str"

// Counts UTF-16 units, not characters; null counts as empty, which many functions below rely on.
size_t MFD_StrLen(const MFD_WCHAR* text) {
  if (!text) return 0;
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

// Null compares equal to the empty string. The result is the difference of the first units that
// differ, so "a" against "c" gives -2.
int MFD_StrCmp(const MFD_WCHAR* a, const MFD_WCHAR* b) {
  static const MFD_WCHAR kEmpty[1] = {0};
  if (!a) a = kEmpty;
  if (!b) b = kEmpty;
  while (*a && *a == *b) ++a, ++b;
  return static_cast<int>(*a) - static_cast<int>(*b);
}

int MFD_StrNCmp(const MFD_WCHAR* a, const MFD_WCHAR* b, size_t n) {
  static const MFD_WCHAR kEmpty[1] = {0};
  if (!a) a = kEmpty;
  if (!b) b = kEmpty;
  for (; n > 0; --n, ++a, ++b) {
    // The test for the terminator ends the loop on equal strings shorter than n, where the
    // difference is 0.
    if (*a != *b || !*a) return static_cast<int>(*a) - static_cast<int>(*b);
  }
  return 0;
}

// A null source leaves dst as an empty string. The caller provides room for the text and its
// terminator.
MFD_WCHAR* MFD_StrCpy(MFD_WCHAR* dst, const MFD_WCHAR* src) {
  if (!dst) return dst;
  size_t n = MFD_StrLen(src);
  if (n) std::memcpy(dst, src, n * sizeof(MFD_WCHAR));
  dst[n] = 0;
  return dst;
}

// Writes no terminator: "ab" copied over "wxyz" with n = 5 leaves "abyz".
MFD_WCHAR* MFD_StrNCpy(MFD_WCHAR* dst, const MFD_WCHAR* src, size_t n) {
  if (!dst || !src) return dst;
  for (size_t i = 0; i < n && src[i]; ++i) dst[i] = src[i];
  return dst;
}

MFD_WCHAR* MFD_StrCat(MFD_WCHAR* dst, const MFD_WCHAR* src) {
  if (!dst || !src || !*src) return dst;
  MFD_StrCpy(dst + MFD_StrLen(dst), src);
  return dst;
}

int32_t MFD_StrIndexOf(const MFD_WCHAR* text, const MFD_WCHAR* pattern) {
  size_t n = MFD_StrLen(text), m = MFD_StrLen(pattern);
  if (n == 0 || m == 0 || m > n) return -1;
  for (size_t i = 0; i + m <= n; ++i) {
    if (std::memcmp(text + i, pattern, m * sizeof(MFD_WCHAR)) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t MFD_StrLastIndexOf(const MFD_WCHAR* text, const MFD_WCHAR* pattern) {
  size_t n = MFD_StrLen(text), m = MFD_StrLen(pattern);
  if (n == 0 || m == 0 || m > n) return -1;
  // Counts down with an unsigned index: for n = 5 and m = 2 it tries 3, 2, 1, 0 and stops without
  // wrapping.
  for (size_t i = n - m + 1; i-- > 0;) {
    if (std::memcmp(text + i, pattern, m * sizeof(MFD_WCHAR)) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

// Gives the length of the leading part free of units from set, which is the whole length if none
// occurs or set is null.
size_t MFD_StrCSpn(const MFD_WCHAR* text, const MFD_WCHAR* set) {
  size_t n = 0;
  if (!text) return 0;
  for (; text[n]; ++n) {
    if (set) {
      for (const MFD_WCHAR* s = set; *s; ++s) {
        if (*s == text[n]) return n;
      }
    }
  }
  return n;
}

MFD_WCHAR* MFD_StrSubstr(const MFD_WCHAR* text, size_t start, size_t count) {
  size_t n = MFD_StrLen(text);
  if (n == 0 || start >= n || count == 0) return nullptr;
  // Clamping comes before the size is computed, so a huge count cannot overflow it. "hello" from 3
  // with count 10 gives "lo".
  if (count > n - start) count = n - start;
  auto* out = static_cast<MFD_WCHAR*>(MFD_ALLOC((count + 1) * sizeof(MFD_WCHAR)));
  if (!out) return nullptr;
  std::memcpy(out, text + start, count * sizeof(MFD_WCHAR));
  out[count] = 0;
  return out;
}

// Works in place, so the buffer needs room for the longer result. For "abcdef", index 1, count 2
// and "XYZ", four units move from 3 to 4 and the text becomes "aXYZdef".
int MFD_StrReplace(MFD_WCHAR* text, size_t index, size_t count, const MFD_WCHAR* replacement) {
  size_t n = MFD_StrLen(text);
  if (!text || index > n || count > n - index) return -1;
  size_t r = MFD_StrLen(replacement);
  // Move the tail (with its terminator) into place, then write the replacement.
  std::memmove(text + index + r, text + index + count, (n - index - count + 1) * sizeof(MFD_WCHAR));
  if (r) std::memcpy(text + index, replacement, r * sizeof(MFD_WCHAR));
  return 0;
}

// Reads digits only, with no sign or leading blanks. "0x1F" in base 16 gives 31; if no digit is
// found, end stays at text, even after a "0x".
long MFD_StrToLong(const MFD_WCHAR* text, const MFD_WCHAR** end, int base) {
  if (end) *end = text;
  if (!text || (base != 10 && base != 16)) return 0;
  const MFD_WCHAR* p = text;
  if (base == 16 && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X')) p += 2;
  long value = 0;
  const MFD_WCHAR* digits = p;
  for (;; ++p) {
    int d;
    if (*p >= u'0' && *p <= u'9') d = *p - u'0';
    else if (base == 16 && *p >= u'a' && *p <= u'f') d = *p - u'a' + 10;
    else if (base == 16 && *p >= u'A' && *p <= u'F') d = *p - u'A' + 10;
    else break;
    // Tests before multiplying, so the value sticks at LONG_MAX instead of overflowing. The
    // remaining digits are still consumed and end lands behind them.
    value = value > (LONG_MAX - d) / base ? LONG_MAX : value * base + d;
  }
  if (end) *end = p == digits ? text : p;
  return value;
}

// Null means either a null argument or a failed allocation, so callers that must tell them apart
// check the argument first, as SetText does.
MFD_WCHAR* MFD_StrDup(const MFD_WCHAR* text) {
  if (!text) return nullptr;
  size_t n = MFD_StrLen(text);
  auto* out = static_cast<MFD_WCHAR*>(MFD_ALLOC((n + 1) * sizeof(MFD_WCHAR)));
  if (!out) return nullptr;
  std::memcpy(out, text, (n + 1) * sizeof(MFD_WCHAR));
  return out;
}

int32_t MFD_StrIndexOfA(const char* text, const char* pattern) {
  if (!text || !pattern || !*text || !*pattern) return -1;
  const char* hit = std::strstr(text, pattern);
  return hit ? static_cast<int32_t>(hit - text) : -1;
}

int32_t MFD_StrLastIndexOfA(const char* text, const char* pattern) {
  size_t n = text ? std::strlen(text) : 0, m = pattern ? std::strlen(pattern) : 0;
  if (n == 0 || m == 0 || m > n) return -1;
  for (size_t i = n - m + 1; i-- > 0;) {
    if (std::memcmp(text + i, pattern, m) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t MFD_StrLastOfSetA(const char* text, const char* set) {
  if (!text || !set || !*set) return -1;
  // Stays below the terminator, which matters because strchr would find a zero byte in any set.
  for (size_t i = std::strlen(text); i-- > 0;) {
    if (std::strchr(set, text[i])) return static_cast<int32_t>(i);
  }
  return -1;
}

namespace mfd_private {

// Copies before freeing, so a failed copy keeps the old value and text may even point into the
// field being replaced.
uint32_t SetText(MFD_WCHAR** field, const MFD_WCHAR* text) {
  MFD_WCHAR* copy = nullptr;
  if (text) {
    copy = MFD_StrDup(text);
    if (!copy) return MFD_ERR_NOMEMORY;
  }
  MFD_FREE(*field);
  *field = copy;
  return MFD_OK;
}

uint32_t GetText(const MFD_WCHAR* field, const MFD_WCHAR** out) {
  *out = field;
  return field ? MFD_OK : MFD_ERR_EMPTY;
}

// Nulling the field makes a second call do nothing.
void FreeText(MFD_WCHAR** field) {
  if (*field) MFD_FREE(*field);
  *field = nullptr;
}

}  // namespace mfd_private

namespace mfd_private {

// Overwrites *dst without freeing it, so it is meant for the null fields of a new record. An unset
// source is a success and leaves *dst alone.
bool CopyText(MFD_WCHAR** dst, const MFD_WCHAR* src) {
  if (!src) return true;
  *dst = MFD_StrDup(src);
  return *dst != nullptr;
}

}  // namespace mfd_private
