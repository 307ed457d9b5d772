/*
 * Finds a mail address by scanning outward from the last at sign, and cuts an address field into
 * entries. ValidateMailAddress trims its text, lets FindMailAddress locate the address and then
 * judges what stands around it. SplitAddressList works apart from both and marks where entries lie
 * without checking them. Results are positions, so they make sense only against the text they were
 * counted in.
 */
#include "quillo/foundation/MailAddressText.h"

namespace {

bool IsAddressChar(char16_t c) {
  if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 0x20);
  if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) return true;
  // The at sign and the angle brackets are not in this set, so they stop the scans in
  // FindMailAddress.
  return std::u16string_view(u"#$%&'+-./=?_~!()*~:;[]^`'{|}").find(c) != std::u16string_view::npos;
}

bool IsListBlank(char16_t c) { return c == u' ' || c == u'\u3000'; }

// The framework's trim: white space at both ends.
bool IsWhiteSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r') || c == u'\u3000'; }

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && IsWhiteSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsWhiteSpace(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

bool IsMailAddressDelimiter(char16_t c) { return !IsAddressChar(c); }

void FindMailAddress(std::u16string_view text, int base, int start, NXAddressRange& range, bool limitLength) {
  // A start equal to the size is let through and finds nothing; beyond the size, substr would
  // throw.
  if (start < 0 || static_cast<size_t>(start) > text.size()) return;
  std::u16string_view s = text.substr(start);
  size_t atPos = s.rfind(u'@');
  if (atPos == std::u16string_view::npos) return;
  const int at = static_cast<int>(atPos), n = static_cast<int>(s.size());
  int local = at;
  while (local > 0 && IsAddressChar(s[local - 1])) --local;
  int end = at + 1;
  bool dot = false;
  while (end < n && IsAddressChar(s[end])) dot |= s[end++] == u'.';
  const int length = end - local;
  if (limitLength && length > kMaxValidAddressLength) return;
  if (!dot || local == at) return;
  range = {base + start + local, length, 1};
}

int ValidateMailAddress(std::u16string_view text, NXAddressRange& range) {
  std::u16string_view s = Trim(text);
  // Cleared first because a failed search leaves the range untouched.
  range = {};
  FindMailAddress(s, 0, 0, range, true);
  if (!range.found) return 1;
  const int n = static_cast<int>(s.size());
  if (range.length == n) return 0;
  // More text follows an address at index 0; leaving here also keeps start - 1 below from going
  // negative.
  if (range.start == 0) return 2;
  const int after = range.start + range.length;
  if (s[range.start - 1] != u'<' || after >= n || s[after] != u'>') return 2;
  for (int i = after + 1; i < n; ++i)
    if (s[i] != u' ') return 3;
  return 0;
}

void SplitAddressList(std::u16string_view text, std::vector<NXAddressRange>& entries) {
  const int n = static_cast<int>(text.size());
  int i = 0;
  while (i < n && IsListBlank(text[i])) ++i;
  if (i >= n) return;
  int entryStart = i;
  bool lastWasSeparator = false;
  auto append = [&](int end) {  // end: one past the entry's last character
    while (end > entryStart && IsListBlank(text[end - 1])) --end;
    entries.push_back({entryStart, end - entryStart, 0});
  };
  while (i < n) {
    const char16_t c = text[i];
    if (c == u'"') {
      // A backslash inside the quotes takes the next character with it, so
      // an escaped quote does not end them.
      int j = i + 1;
      while (j < n && text[j] != u'"') j += text[j] == u'\\' && j + 1 < n ? 2 : 1;
      // An unclosed quote runs to the end of the text, separators included.
      i = j < n ? j + 1 : n;
      lastWasSeparator = false;
    } else if (c == u'(') {
      size_t next = text.find(u')', i + 1);
      i = next == std::u16string_view::npos ? n : static_cast<int>(next) + 1;
      lastWasSeparator = false;
    } else if (c == u',' || c == u';') {
      append(i);
      ++i;
      while (i < n && IsListBlank(text[i])) ++i;
      entryStart = i;
      // "A, " ends with this set, so no empty entry follows; in "A,,B" the second comma appends
      // one of length 0.
      lastWasSeparator = true;
    } else {
      ++i;
      lastWasSeparator = false;
    }
  }
  if (!lastWasSeparator) append(n);
}
