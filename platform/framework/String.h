// CString: the framework's UTF-16 string, a value type over std::u16string.
// Format takes printf-style directives (%d %i %u %x %X %o %c %s %S %p %f %g
// %e %%, with flags, width, precision and the l/h/ll/I64 sizes) and checks
// each argument's type against its directive instead of trusting varargs:
// an argument of the wrong kind formats as nothing and a missing one as
// nothing. %s and %S take UTF-16 text (a CString, std::u16string or
// const char16_t*). LoadString reads through the current resource handle.
// Not thread-safe per object, as any value.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/windows/WinTypes.h"

namespace plat {

class CString;

// One Format argument, typed.
struct FormatArg {
  std::variant<int64_t, uint64_t, double, std::u16string_view, const void*, std::monostate> value;
  FormatArg(const CString& s);  // NOLINT(google-explicit-constructor)
  FormatArg(const std::u16string& s) : value(std::u16string_view(s)) {}  // NOLINT
  FormatArg(const char16_t* s) : value(s ? std::u16string_view(s) : std::u16string_view()) {}  // NOLINT
  FormatArg(char16_t* s) : FormatArg(static_cast<const char16_t*>(s)) {}  // NOLINT
  FormatArg(std::u16string_view s) : value(s) {}  // NOLINT
  FormatArg(double d) : value(d) {}  // NOLINT
  FormatArg(float d) : value(static_cast<double>(d)) {}  // NOLINT
  FormatArg(char16_t ch) : value(static_cast<uint64_t>(ch)) {}  // NOLINT
  FormatArg(std::nullptr_t) : value(static_cast<const void*>(nullptr)) {}  // NOLINT
  template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, char16_t>, int> = 0>
  FormatArg(T v) {  // NOLINT
    if constexpr (std::is_signed_v<T>)
      value = static_cast<int64_t>(v);
    else
      value = static_cast<uint64_t>(v);
  }
  template <typename T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
  FormatArg(T v) : FormatArg(static_cast<std::underlying_type_t<T>>(v)) {}  // NOLINT
  template <typename T>
  FormatArg(T* p) : value(static_cast<const void*>(p)) {}  // NOLINT
};

// printf-style formatting of UTF-16 text (the directives above).
std::u16string FormatString(std::u16string_view format, const FormatArg* args, size_t count);

class CString {
 public:
  CString() = default;
  CString(const char16_t* s) : s_(s ? s : u"") {}  // NOLINT(google-explicit-constructor)
  CString(const char16_t* s, int length) : s_(s ? std::u16string(s, length < 0 ? 0 : length) : std::u16string()) {}
  CString(std::u16string s) : s_(std::move(s)) {}  // NOLINT
  CString(std::u16string_view s) : s_(s) {}  // NOLINT
  CString(char16_t ch, int repeat = 1) : s_(repeat > 0 ? repeat : 0, ch) {}  // NOLINT

  // ---- Access ----
  int GetLength() const { return static_cast<int>(s_.size()); }
  bool IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  // Out of range: 0.
  char16_t GetAt(int index) const;
  char16_t operator[](int index) const { return GetAt(index); }
  void SetAt(int index, char16_t ch);
  operator const char16_t*() const { return s_.c_str(); }  // NOLINT(google-explicit-constructor)
  const char16_t* GetString() const { return s_.c_str(); }
  const std::u16string& str() const { return s_; }
  std::u16string& str() { return s_; }

  // ---- Building ----
  CString& operator=(const char16_t* s) {
    s_ = s ? s : u"";
    return *this;
  }
  CString& operator=(char16_t ch) {
    s_.assign(1, ch);
    return *this;
  }
  CString& operator+=(const CString& s) {
    s_ += s.s_;
    return *this;
  }
  CString& operator+=(const char16_t* s) {
    if (s) s_ += s;
    return *this;
  }
  CString& operator+=(char16_t ch) {
    s_ += ch;
    return *this;
  }
  friend CString operator+(const CString& a, const CString& b) { return CString(a.s_ + b.s_); }
  friend CString operator+(const CString& a, const char16_t* b) { return CString(a.s_ + (b ? b : u"")); }
  friend CString operator+(const char16_t* a, const CString& b) { return CString((a ? a : u"") + b.s_); }
  friend CString operator+(const CString& a, char16_t b) { return CString(a.s_ + b); }
  friend CString operator+(char16_t a, const CString& b) { return CString(a + b.s_); }

  // ---- Comparing ----
  int Compare(const char16_t* s) const;
  // Without case for ASCII and full-width Latin letters.
  int CompareNoCase(const char16_t* s) const;
  friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
  friend bool operator==(const CString& a, const char16_t* b) { return a.Compare(b) == 0; }
  friend bool operator<(const CString& a, const CString& b) { return a.s_ < b.s_; }

  // ---- Parts (indexes clamped to the text) ----
  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString Left(int count) const;
  CString Right(int count) const;
  CString SpanIncluding(const char16_t* set) const;
  CString SpanExcluding(const char16_t* set) const;
  // Next token after *start of characters not in `delims`; *start -1 at the end.
  CString Tokenize(const char16_t* delims, int& start) const;

  // ---- Searching: index or -1 ----
  int Find(char16_t ch, int start = 0) const;
  int Find(const char16_t* sub, int start = 0) const;
  int ReverseFind(char16_t ch) const;
  int FindOneOf(const char16_t* set) const;

  // ---- Changing ----
  int Replace(char16_t from, char16_t to);
  int Replace(const char16_t* from, const char16_t* to);
  int Remove(char16_t ch);
  int Insert(int index, char16_t ch);
  int Insert(int index, const char16_t* s);
  int Delete(int index, int count = 1);
  CString& MakeUpper();
  CString& MakeLower();
  CString& MakeReverse();
  // White space: blank, tab, CR, LF, form feed, vertical tab and U+3000.
  CString& TrimLeft();
  CString& TrimLeft(char16_t ch);
  CString& TrimLeft(const char16_t* set);
  CString& TrimRight();
  CString& TrimRight(char16_t ch);
  CString& TrimRight(const char16_t* set);
  CString& Trim() { return TrimRight().TrimLeft(); }

  // ---- Buffer access ----
  // A buffer of at least minLength units (plus the terminator) holding the
  // text; ReleaseBuffer(-1) takes the text up to the first NUL.
  char16_t* GetBuffer(int minLength = 0);
  char16_t* GetBufferSetLength(int length);
  void ReleaseBuffer(int newLength = -1);

  // ---- Formatting and resources ----
  template <typename... Args>
  void Format(const char16_t* format, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
      s_ = FormatString(format ? format : u"", nullptr, 0);
    } else {
      const FormatArg list[] = {FormatArg(args)...};
      s_ = FormatString(format ? format : u"", list, sizeof...(Args));
    }
  }
  // The format is the string resource `formatId`.
  template <typename... Args>
  void Format(UINT formatId, const Args&... args) {
    CString format;
    format.LoadString(formatId);
    Format(format.GetString(), args...);
  }
  template <typename... Args>
  void AppendFormat(const char16_t* format, const Args&... args) {
    CString more;
    more.Format(format, args...);
    s_ += more.s_;
  }
  // The string resource through the resource handle; FALSE (and empty)
  // when there is none.
  BOOL LoadString(UINT id);

 private:
  std::u16string s_;
};

}  // namespace plat
