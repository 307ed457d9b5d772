/*
 * Formats UTF-16 text from typed arguments and implements the searching, cutting, editing and
 * resource loading of CString. FormatString walks the format once, takes arguments in order
 * through one running index, and appends each piece to a separate result, mostly by way of Pad.
 * The CString methods work on one std::u16string: they turn int positions into checked or clamped
 * offsets and npos into -1, an empty result or the end of the text. Lengths and positions count
 * UTF-16 units, so a surrogate pair counts as two.
 */
#include "platform/framework/String.h"

#include <algorithm>
#include <cstdio>

#include "platform/framework/WinApp.h"
#include "platform/resources/Resources.h"

namespace plat {

// Holds a view of the string's storage, not a copy, so the CString must stay alive and unchanged
// until formatting is done.
FormatArg::FormatArg(const CString& s) : value(std::u16string_view(s.str())) {}

namespace {

bool IsSpace(char16_t ch) {
  return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n' || ch == u'\f' || ch == u'\v' || ch == u'\u3000';
}

// Maps ASCII and the full-width letters U+FF41 to U+FF5A by a fixed offset and returns other
// characters unchanged. One unit gives one unit, so callers can convert in place.
char16_t Upper(char16_t ch) {
  if (ch >= u'a' && ch <= u'z') return static_cast<char16_t>(ch - u'a' + u'A');
  if (ch >= u'\uFF41' && ch <= u'\uFF5A') return static_cast<char16_t>(ch - 0xFF41 + 0xFF21);
  return ch;
}

char16_t Lower(char16_t ch) {
  if (ch >= u'A' && ch <= u'Z') return static_cast<char16_t>(ch - u'A' + u'a');
  if (ch >= u'\uFF21' && ch <= u'\uFF3A') return static_cast<char16_t>(ch - 0xFF21 + 0xFF41);
  return ch;
}

// Copies byte by byte without decoding, which is enough for the ASCII digits and signs the callers
// get from snprintf.
std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Appends body to out, filled up to width; a body already that long goes in whole, never cut. Left
// alignment fills with blanks whatever the fill character is.
void Pad(std::u16string* out, std::u16string body, int width, bool left, char16_t fill) {
  if (width > 0 && static_cast<int>(body.size()) < width) {
    std::u16string padding(static_cast<size_t>(width) - body.size(), fill);
    if (left) {
      body += std::u16string(padding.size(), u' ');
    } else if (fill == u'0' && !body.empty() && (body[0] == u'-' || body[0] == u'+' || body[0] == u' ')) {
      // Zeros go between the sign and the digits: "-42" at width 6 becomes "-00042".
      body.insert(1, padding);
    } else {
      body.insert(0, padding);
    }
  }
  *out += body;
}

}  // namespace

// Each directive is parsed into flags, width, precision and type, then the type decides which
// kinds of argument it accepts. A missing or unsuitable argument leaves the switch early and adds
// nothing, not even padding. The result is built apart from the arguments, so a string can be
// formatted into itself.
std::u16string FormatString(std::u16string_view format, const FormatArg* args, size_t count) {
  std::u16string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    char16_t ch = format[i];
    if (ch != u'%') {
      out += ch;
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == u'%') {
      out += u'%';
      ++i;
      continue;
    }
    // %[flags][width][.precision][size]type
    size_t j = i + 1;
    bool left = false, plus = false, space = false, alt = false, zero = false;
    for (; j < format.size(); ++j) {
      char16_t f = format[j];
      if (f == u'-') left = true;
      else if (f == u'+') plus = true;
      else if (f == u' ') space = true;
      else if (f == u'#') alt = true;
      else if (f == u'0') zero = true;
      else break;
    }
    // Reads a width or precision at j, either digits or a '*' that takes the next argument. A '*'
    // argument that is not an integer counts as 0 but is still used up. Both forms are held to
    // 4096, which bounds the padding and keeps the digit sum from overflowing int.
    auto number = [&](int* value) {
      if (j < format.size() && format[j] == u'*') {
        ++j;
        int64_t v = 0;
        if (next < count) {
          if (auto* p = std::get_if<int64_t>(&args[next].value)) v = *p;
          else if (auto* q = std::get_if<uint64_t>(&args[next].value)) v = static_cast<int64_t>(*q);
          ++next;
        }
        *value = static_cast<int>(std::clamp<int64_t>(v, -4096, 4096));
        return true;
      }
      bool any = false;
      *value = 0;
      while (j < format.size() && format[j] >= u'0' && format[j] <= u'9') {
        *value = std::min(*value * 10 + (format[j] - u'0'), 4096);
        ++j;
        any = true;
      }
      return any;
    };
    int width = 0, precision = -1;
    number(&width);
    // Only '*' can give a negative width, since a written minus is read as a flag. As in printf,
    // -8 then means width 8, left aligned.
    if (width < 0) {
      left = true;
      width = -width;
    }
    if (j < format.size() && format[j] == u'.') {
      ++j;
      // A point without digits leaves precision at 0, while a negative '*' value counts as no
      // precision at all.
      number(&precision);
      if (precision < 0) precision = -1;
    }
    // Sizes are accepted and carry no meaning here: arguments know their type.
    while (j < format.size() && (format[j] == u'l' || format[j] == u'h' || format[j] == u'L' || format[j] == u'z' ||
                                 format[j] == u'j' || format[j] == u't')) {
      ++j;
    }
    if (j + 2 < format.size() && format[j] == u'I' && format[j + 1] == u'6' && format[j + 2] == u'4') j += 3;
    // The format ended before a type character, so the unfinished directive is copied as text:
    // "50%" comes out as "50%".
    if (j >= format.size()) {
      out.append(format.substr(i));
      break;
    }
    const char16_t type = format[j];
    i = j;
    const FormatArg* arg = next < count ? &args[next] : nullptr;
    // Advances even when the argument is missing or turns out to be of the wrong kind, so later
    // directives keep their own arguments.
    ++next;
    const char16_t fill = (zero && !left) ? u'0' : u' ';
    switch (type) {
      case u'd':
      case u'i':
      case u'u':
      case u'x':
      case u'X':
      case u'o': {
        if (!arg) break;
        bool negative = false;
        uint64_t magnitude = 0;
        if (auto* s = std::get_if<int64_t>(&arg->value)) {
          if (type == u'd' || type == u'i') {
            negative = *s < 0;
            // Negating in unsigned arithmetic also works for INT64_MIN, whose positive value does
            // not fit in int64_t.
            magnitude = negative ? 0 - static_cast<uint64_t>(*s) : static_cast<uint64_t>(*s);
          } else {
            // Unsigned forms of a signed value show its 32-bit pattern, as %u of -1.
            magnitude = static_cast<uint64_t>(*s);
            // With %x, -1 gives ffffffff. Values below INT32_MIN keep all 64 bits, since cutting
            // them would lose digits.
            if (*s < 0 && *s >= INT32_MIN) magnitude &= 0xFFFFFFFFu;
          }
        } else if (auto* u = std::get_if<uint64_t>(&arg->value)) {
          magnitude = *u;
        } else {
          break;
        }
        char buffer[32];
        const char* spec = type == u'x' ? "%llx" : type == u'X' ? "%llX" : type == u'o' ? "%llo" : "%llu";
        std::snprintf(buffer, sizeof(buffer), spec, static_cast<unsigned long long>(magnitude));
        std::u16string digits = Widen(buffer);
        // Precision is a minimum number of digits, put in before the sign is added: "%.3d" of -7
        // gives "-007".
        if (precision >= 0 && static_cast<int>(digits.size()) < precision)
          digits.insert(0, static_cast<size_t>(precision) - digits.size(), u'0');
        // As in C, zero with precision 0 has no digits; a sign from the plus or space flag and the
        // padding still appear.
        if (precision == 0 && magnitude == 0) digits.clear();
        std::u16string body;
        if (negative) body = u"-";
        else if ((type == u'd' || type == u'i') && plus) body = u"+";
        else if ((type == u'd' || type == u'i') && space) body = u" ";
        if (alt && magnitude && (type == u'x' || type == u'X')) body += type == u'x' ? u"0x" : u"0X";
        body += digits;
        // An explicit precision switches off the zero flag, so "%05.2d" of 7 gives three blanks
        // and "07".
        Pad(&out, body, width, left, precision >= 0 ? u' ' : fill);
        break;
      }
      case u'c':
      case u'C': {
        if (!arg) break;
        uint64_t v = 0;
        if (auto* s = std::get_if<int64_t>(&arg->value)) v = static_cast<uint64_t>(*s);
        else if (auto* u = std::get_if<uint64_t>(&arg->value)) v = *u;
        else break;
        // Only the low 16 bits are kept, so one argument yields exactly one UTF-16 unit.
        Pad(&out, std::u16string(1, static_cast<char16_t>(v)), width, left, u' ');
        break;
      }
      case u's':
      case u'S': {
        if (!arg) break;
        std::u16string_view text;
        if (auto* s = std::get_if<std::u16string_view>(&arg->value)) text = *s;
        else if (!std::holds_alternative<const void*>(arg->value)) break;  // a null pointer: empty
        // Precision is the maximum length here, and the cut comes before padding: "%5.2s" of "abc"
        // gives three blanks and "ab".
        if (precision >= 0 && text.size() > static_cast<size_t>(precision)) text = text.substr(0, precision);
        Pad(&out, std::u16string(text), width, left, u' ');
        break;
      }
      case u'p': {
        if (!arg) break;
        uintptr_t v = 0;
        if (auto* p = std::get_if<const void*>(&arg->value)) v = reinterpret_cast<uintptr_t>(*p);
        else if (auto* u = std::get_if<uint64_t>(&arg->value)) v = static_cast<uintptr_t>(*u);
        else break;
        char buffer[32];
        // Always 16 upper-case hex digits without a prefix, whatever the size of a pointer.
        std::snprintf(buffer, sizeof(buffer), "%016llX", static_cast<unsigned long long>(v));
        Pad(&out, Widen(buffer), width, left, u' ');
        break;
      }
      case u'f':
      case u'F':
      case u'e':
      case u'E':
      case u'g':
      case u'G': {
        if (!arg) break;
        double v = 0;
        if (auto* d = std::get_if<double>(&arg->value)) v = *d;
        else if (auto* s = std::get_if<int64_t>(&arg->value)) v = static_cast<double>(*s);
        else if (auto* u = std::get_if<uint64_t>(&arg->value)) v = static_cast<double>(*u);
        else break;
        // The directive is rebuilt in narrow characters for snprintf. Width and precision are
        // written as plain numbers because any '*' has already been resolved, which leaves v as
        // the only argument.
        std::string spec = "%";
        if (left) spec += '-';
        if (plus) spec += '+';
        if (space) spec += ' ';
        if (alt) spec += '#';
        if (zero) spec += '0';
        spec += std::to_string(width);
        if (precision >= 0) spec += "." + std::to_string(precision);
        spec += static_cast<char>(type);
        char buffer[512];
        std::snprintf(buffer, sizeof(buffer), spec.c_str(), v);
        out += Widen(buffer);
        break;
      }
      default:
        // Unknown directive: kept as written, and no argument used.
        out.append(format.substr(j == i ? i : i, 1));
        // Takes back the advance made before the switch, so the argument stays for the next
        // directive.
        --next;
        break;
    }
  }
  return out;
}

// ---- CString ----

char16_t CString::GetAt(int index) const {
  return index >= 0 && index < GetLength() ? s_[static_cast<size_t>(index)] : u'\0';
}

void CString::SetAt(int index, char16_t ch) {
  if (index >= 0 && index < GetLength()) s_[static_cast<size_t>(index)] = ch;
}

// Compares by UTF-16 unit value, not by language rules, and treats null as empty text. The result
// is reduced to -1, 0 or 1.
int CString::Compare(const char16_t* s) const {
  int c = s_.compare(s ? s : u"");
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Both sides are lowered before comparing, so '_' (0x5F) sorts before 'Z', which counts as 'z'
// (0x7A). When one text is the start of the other, the shorter comes first.
int CString::CompareNoCase(const char16_t* s) const {
  std::u16string_view other = s ? s : u"";
  size_t n = std::min(s_.size(), other.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t a = Lower(s_[i]), b = Lower(other[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  return s_.size() == other.size() ? 0 : s_.size() < other.size() ? -1 : 1;
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

// first is clamped before count, because the room left depends on it. Mid(3, 10) of "hello"
// becomes first 3 and count 2, giving "lo"; a start past the end gives empty text.
CString CString::Mid(int first, int count) const {
  first = std::clamp(first, 0, GetLength());
  count = std::clamp(count, 0, GetLength() - first);
  return CString(s_.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Left(int count) const { return Mid(0, count); }

CString CString::Right(int count) const {
  // Clamping here keeps the start from going negative: Right(5) of "abc" starts at 0 and returns
  // the whole text.
  count = std::clamp(count, 0, GetLength());
  return Mid(GetLength() - count, count);
}

// When no character lies outside the set, npos passed to substr returns the whole text. An empty
// or null set returns empty text.
CString CString::SpanIncluding(const char16_t* set) const {
  size_t n = s_.find_first_not_of(set ? set : u"");
  return CString(s_.substr(0, n));
}

CString CString::SpanExcluding(const char16_t* set) const {
  size_t n = s_.find_first_of(set ? set : u"");
  return CString(s_.substr(0, n));
}

// Callers begin with start at 0 and repeat until it is -1, testing start and not the token. For
// "a,b" with "," the calls return "a" with start 2, "b" with start 3, then empty text with start
// -1.
CString CString::Tokenize(const char16_t* delims, int& start) const {
  const std::u16string_view d = delims ? delims : u"";
  if (start < 0 || start >= GetLength()) {
    start = -1;
    return CString();
  }
  // Skips leading delimiters, so runs of them yield no empty tokens: "a,,b" gives just "a" and
  // "b".
  size_t from = s_.find_first_not_of(d, static_cast<size_t>(start));
  if (from == std::u16string::npos) {
    start = -1;
    return CString();
  }
  size_t to = s_.find_first_of(d, from);
  if (to == std::u16string::npos) to = s_.size();
  // Steps past the one delimiter that ended the token. At the end of the text start stays at the
  // length, so the last token is still delivered and the following call reports the end.
  start = static_cast<int>(std::min(to + 1, s_.size()));
  return CString(s_.substr(from, to - from));
}

int CString::Find(char16_t ch, int start) const {
  // A start equal to the length is allowed and simply finds nothing.
  if (start < 0 || start > GetLength()) return -1;
  size_t at = s_.find(ch, static_cast<size_t>(start));
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(const char16_t* sub, int start) const {
  if (!sub || start < 0 || start > GetLength()) return -1;
  size_t at = s_.find(sub, static_cast<size_t>(start));
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char16_t ch) const {
  size_t at = s_.rfind(ch);
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CString::FindOneOf(const char16_t* set) const {
  size_t at = s_.find_first_of(set ? set : u"");
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CString::Replace(char16_t from, char16_t to) {
  int n = 0;
  for (auto& ch : s_) {
    if (ch == from) {
      ch = to;
      ++n;
    }
  }
  return n;
}

// Returns the number of replacements. Matches do not overlap and inserted text is not searched
// again: replacing "aa" by "a" in "aaa" gives "aa" and returns 1. s_ is untouched until the end,
// so from and to may point into this string.
int CString::Replace(const char16_t* from, const char16_t* to) {
  std::u16string_view f = from ? from : u"";
  std::u16string_view t = to ? to : u"";
  // An empty pattern would match at each position without moving forward, and the loop would not
  // end.
  if (f.empty()) return 0;
  int n = 0;
  std::u16string out;
  size_t pos = 0;
  for (size_t at; (at = s_.find(f, pos)) != std::u16string::npos; pos = at + f.size(), ++n) {
    out.append(s_, pos, at - pos);
    out.append(t);
  }
  if (n) {
    out.append(s_, pos);
    s_ = std::move(out);
  }
  return n;
}

int CString::Remove(char16_t ch) {
  size_t before = s_.size();
  std::erase(s_, ch);
  return static_cast<int>(before - s_.size());
}

int CString::Insert(int index, char16_t ch) {
  // A negative index inserts at the front, and one past the end appends.
  index = std::clamp(index, 0, GetLength());
  s_.insert(static_cast<size_t>(index), 1, ch);
  return GetLength();
}

int CString::Insert(int index, const char16_t* s) {
  index = std::clamp(index, 0, GetLength());
  if (s) s_.insert(static_cast<size_t>(index), s);
  return GetLength();
}

// An index outside the text or a count below 1 changes nothing, and count is cut to what remains.
// The new length is returned in either case.
int CString::Delete(int index, int count) {
  if (index >= 0 && index < GetLength() && count > 0)
    s_.erase(static_cast<size_t>(index), static_cast<size_t>(std::min(count, GetLength() - index)));
  return GetLength();
}

CString& CString::MakeUpper() {
  for (auto& ch : s_) ch = Upper(ch);
  return *this;
}

CString& CString::MakeLower() {
  for (auto& ch : s_) ch = Lower(ch);
  return *this;
}

CString& CString::MakeReverse() {
  std::reverse(s_.begin(), s_.end());
  return *this;
}

CString& CString::TrimLeft() {
  size_t n = 0;
  while (n < s_.size() && IsSpace(s_[n])) ++n;
  s_.erase(0, n);
  return *this;
}

CString& CString::TrimLeft(char16_t ch) {
  size_t n = s_.find_first_not_of(ch);
  // npos means the text holds nothing but ch, or is already empty, so all of it goes.
  s_.erase(0, n == std::u16string::npos ? s_.size() : n);
  return *this;
}

CString& CString::TrimLeft(const char16_t* set) {
  size_t n = s_.find_first_not_of(set ? set : u"");
  s_.erase(0, n == std::u16string::npos ? s_.size() : n);
  return *this;
}

CString& CString::TrimRight() {
  while (!s_.empty() && IsSpace(s_.back())) s_.pop_back();
  return *this;
}

CString& CString::TrimRight(char16_t ch) {
  while (!s_.empty() && s_.back() == ch) s_.pop_back();
  return *this;
}

CString& CString::TrimRight(const char16_t* set) {
  size_t n = s_.find_last_not_of(set ? set : u"");
  // n is the last character to keep, so erasing starts one after it. An empty set keeps the last
  // character and removes nothing.
  s_.erase(n == std::u16string::npos ? 0 : n + 1);
  return *this;
}

// Growing fills the new units with NUL, which lets ReleaseBuffer(-1) find where the written text
// ends. Until then GetLength counts the fill as well. The pointer is valid only until the string
// next changes its storage.
char16_t* CString::GetBuffer(int minLength) {
  if (minLength > GetLength()) s_.resize(static_cast<size_t>(minLength));
  return s_.data();
}

char16_t* CString::GetBufferSetLength(int length) {
  s_.resize(static_cast<size_t>(std::max(length, 0)));
  return s_.data();
}

// A negative length cuts at the first NUL, or keeps the text if there is none. A length above the
// current one is ignored, so this call never grows the string.
void CString::ReleaseBuffer(int newLength) {
  if (newLength < 0) {
    size_t end = s_.find(u'\0');
    if (end != std::u16string::npos) s_.resize(end);
  } else if (newLength <= GetLength()) {
    s_.resize(static_cast<size_t>(newLength));
  }
}

BOOL CString::LoadString(UINT id) {
  const char16_t* text = nullptr;
  // With a buffer size of 0, LoadStringW stores a pointer to the resource text itself and returns
  // its length. That text need not end in NUL, so it is later copied by length.
  int length = LoadStringW(AfxGetResourceHandle(), id, reinterpret_cast<char16_t*>(&text), 0);
  // With a null resource handle the second lookup would only repeat the first.
  if (length <= 0 && AfxGetResourceHandle()) {
    // The program keeps a few strings of its own (its title) beside the library.
    length = LoadStringW(nullptr, id, reinterpret_cast<char16_t*>(&text), 0);
  }
  if (length <= 0 || !text) {
    s_.clear();
    return FALSE;
  }
  s_.assign(text, static_cast<size_t>(length));
  return TRUE;
}

}  // namespace plat
