// Header text readers, trimming, case and file names. Re-entrant.
#include "corvane/mime/HeaderText.h"

#include <algorithm>
#include <cstdio>

#include "corvane/mime/JapaneseCharset.h"
#include "corvane/store/CorvaneErrorCodes.h"
#include "platform/debug/DebugOutput.h"
#include "platform/memory/MemoryStatus.h"
#include "platform/text/CodePage.h"

namespace {

template <typename Char>
bool IsBlank(Char c) {
  return c == ' ' || c == '\t';
}

template <typename Char>
std::basic_string<Char> Trim(std::basic_string_view<Char> text) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  return std::basic_string<Char>(text.substr(b, e - b));
}

char16_t LowerW(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) ||
      (c >= 0x410 && c <= 0x42F))
    return static_cast<char16_t>(c + 0x20);
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 0x50);
  if (c >= 0xFF21 && c <= 0xFF3A) return static_cast<char16_t>(c + 0x20);
  return c;
}

char16_t UpperW(char16_t c) {
  if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) ||
      (c >= 0x430 && c <= 0x44F))
    return static_cast<char16_t>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<char16_t>(c - 0x20);
  return c;
}

}  // namespace

size_t SjisCharSize(std::string_view text, size_t i) {
  return plat::IsDBCSLeadByte(static_cast<uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

size_t QuotedStringEnd(std::string_view text, size_t open) {
  for (size_t i = open + 1; i < text.size(); i += SjisCharSize(text, i)) {
    if (text[i] == '"') return i;
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
  }
  return text.size();
}

std::string TrimBlanks(std::string_view text) { return Trim(text); }
std::u16string TrimBlanksW(std::u16string_view text) { return Trim(text); }

std::string TrimAndCollapseSpaces(std::string_view text) {
  const std::string t = Trim(text);
  std::string out;
  out.reserve(t.size());
  for (size_t i = 0; i < t.size(); ++i)
    if (!(t[i] == ' ' && i + 1 < t.size() && t[i + 1] == ' ')) out.push_back(t[i]);
  return out;
}

std::string ToLowerCopy(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  return out;
}

std::string ToUpperCopy(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  return out;
}

std::u16string ToLowerCopyW(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = LowerW(c);
  return out;
}

std::u16string ToUpperCopyW(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = UpperW(c);
  return out;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix, size_t offset) {
  if (offset > text.size() || text.size() - offset < prefix.size()) return prefix.empty();
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = prefix[i], b = text[offset + i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 0x20);
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + 0x20);
    if (a != b) return false;
  }
  return true;
}

void ReplaceAllW(std::u16string& text, std::u16string_view what, std::u16string_view with) {
  if (what.empty()) return;
  size_t pos = text.find(what);
  if (pos == std::u16string::npos) return;
  std::u16string out;
  out.reserve(text.size());
  size_t from = 0;
  for (; pos != std::u16string::npos; pos = text.find(what, from)) {
    out.append(text, from, pos - from);
    out.append(with);
    from = pos + what.size();
  }
  out.append(text, from, std::u16string::npos);
  text = std::move(out);
}

namespace {

// Where the line at pos ends (its LF, or the text's end).
size_t LineEnd(std::string_view text, size_t pos) {
  const size_t end = text.find('\n', pos);
  return end == std::string_view::npos ? text.size() : end;
}

// A line of blanks only (a CR left by a doubled line end counts as one).
bool BlankLine(std::string_view text, size_t pos) {
  for (; pos < text.size() && text[pos] != '\n'; ++pos)
    if (!IsBlank(text[pos]) && text[pos] != '\r') return false;
  return true;
}

bool NameChar(char c) { return c > ' ' && c < 0x7F && c != ':'; }

// "Name:" (blanks allowed before the colon, as old mailers wrote it); the
// "From " line that begins a mailbox file; a bare name followed by a field,
// as the marker lines of feed items and templates stand.
bool FieldLine(std::string_view text, size_t pos, bool markerAllowed = true) {
  if (text.substr(pos, 5) == "From ") return true;
  size_t i = pos;
  while (i < text.size() && NameChar(text[i])) ++i;
  if (i == pos) return false;
  const size_t nameEnd = i;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i < text.size() && text[i] == ':') return true;
  if (!markerAllowed) return false;
  i = nameEnd;
  if (i < text.size() && text[i] == '\r') ++i;
  return i < text.size() && text[i] == '\n' && FieldLine(text, i + 1, false);
}

// A blank line that holds a space or a tab: an empty line (a CR at most)
// always ends the header.
bool BlanksOnlyLine(std::string_view text, size_t pos) {
  bool blank = false;
  for (; pos < text.size() && text[pos] != '\n'; ++pos) {
    if (IsBlank(text[pos])) blank = true;
    else if (text[pos] != '\r') return false;
  }
  return blank;
}

}  // namespace

size_t SkipBlankLinesBeforeHeader(std::string_view text, size_t pos) {
  // Some senders begin the header with a line of blanks (255 of them); it
  // stands before the first field and ends nothing.
  while (pos < text.size() && BlanksOnlyLine(text, pos)) pos = std::min(text.size(), LineEnd(text, pos) + 1);
  return pos;
}

int ReadHeaderLine(std::string_view text, size_t& pos, std::string& out) {
  if (pos >= text.size()) return 0;
  // A line of blanks ends the header as an empty one does, and a line that
  // is no field (a sender that left out the empty line) begins the body.
  if (BlankLine(text, pos)) {
    pos = std::min(text.size(), LineEnd(text, pos) + 1);
    return 0;
  }
  if (!FieldLine(text, pos)) return 0;
  size_t end = pos;
  for (;;) {
    end = text.find('\n', end);
    if (end == std::string_view::npos || end + 1 >= text.size() || !IsBlank(text[end + 1])) break;
    // A line of blanks inside a folded field (obsolete folding, RFC 5322
    // 4.2) continues it when a folded line follows; else the header ends.
    if (BlankLine(text, end + 1)) {
      size_t after = end + 1;
      while (after < text.size() && BlanksOnlyLine(text, after)) after = LineEnd(text, after) + 1;
      if (after >= text.size() || !IsBlank(text[after])) break;
    }
    ++end;
  }
  if (end == std::string_view::npos) end = text.size();
  out = Trim(text.substr(pos, end - pos));
  pos = end + 1 > text.size() ? text.size() : end + 1;
  return 1;
}

void ReadRestValue(std::string_view text, size_t& pos, std::string& out) {
  out = pos < text.size() ? Trim(text.substr(pos)) : std::string();
  if (out.size() >= 2 && out.front() == '"' && out.find('"', 1) == out.size() - 1) out = out.substr(1, out.size() - 2);
  pos = text.size();
}

void ReadCommentFreeValue(std::string_view text, size_t pos, std::string& out) {
  const std::string rest = pos < text.size() ? Trim(text.substr(pos)) : std::string();
  if (rest.find('(') == std::string::npos) {
    out = rest;
    return;
  }
  std::string result;
  int depth = 0;
  for (size_t i = 0; i < rest.size();) {
    const char c = rest[i];
    if (c == '"') {
      i = std::min(rest.size(), QuotedStringEnd(rest, i) + 1);
    } else if (c == '(') {
      ++depth;
      ++i;
    } else if (c == ')' && depth > 0) {
      --depth;
      ++i;
    } else {
      if (depth == 0) result.push_back(c);
      ++i;
    }
  }
  out = std::move(result);
}

void ReadParameterValue(std::string_view text, size_t& pos, std::string& out) {
  std::string value;
  bool quotedSeen = false;
  int depth = 0;
  size_t i = pos;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (depth > 0) {
      if (c == '(') ++depth;
      else if (c == ')') --depth;
      continue;
    }
    if (c == ';') break;
    // "Invoice_(1).pdf" unquoted: a parenthesis inside a word is the word's,
    // only one after a blank or at the start opens a comment.
    if (c == '(' && !quotedSeen && !value.empty() && value.back() != ' ' && value.back() != '\t') {
      value.push_back(c);
    } else if (c == '(') {
      depth = 1;
    } else if (c == '"') {
      const size_t end = QuotedStringEnd(text, i);
      value.append(text.substr(i + 1, end - i - 1));  // escapes kept as written
      i = end;
      quotedSeen = true;
      if (i >= text.size()) break;
    } else if (!quotedSeen) {
      value.push_back(c);
    }
  }
  out = Trim(std::string_view(value));
  pos = i < text.size() ? i + 1 : text.size();
}

void ReadParameterValueLower(std::string_view text, size_t& pos, std::string& out) {
  ReadParameterValue(text, pos, out);
  out = ToLowerCopy(out);
}

int ReadParameter(std::string_view text, size_t& pos, std::string& name, std::string& value) {
  if (pos >= text.size()) return 0;
  const size_t eq = text.find('=', pos);
  if (eq == std::string_view::npos) return 0;
  // Empty parameters (";;") and ones without a value are passed over, and
  // comments round the name dropped.
  std::string_view head = text.substr(pos, eq - pos);
  const size_t semicolon = head.rfind(';');
  if (semicolon != std::string_view::npos) head.remove_prefix(semicolon + 1);
  ReadCommentFreeValue(head, 0, name);
  name = Trim(std::string_view(name));
  pos = eq + 1;
  ReadParameterValue(text, pos, value);
  return 1;
}

void CompactTimeField(std::string& text, size_t pos) {
  if (pos >= text.size()) return;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::string out = text.substr(0, pos + 1);
  int colons = 0;
  size_t i = pos + 1;
  while (i < text.size()) {
    const char c = text[i];
    if (digit(c)) {
      out.push_back(c);
      ++i;
      if (i < text.size() && digit(text[i])) out.push_back(text[i++]);
      if (colons == 2) break;  // the seconds end the time
    } else if (c == ':') {
      out.push_back(c);
      ++colons;
      ++i;
    } else if (IsBlank(c)) {
      ++i;
    } else {
      out.push_back(' ');
      break;
    }
  }
  out.append(text, i, std::string::npos);
  text = std::move(out);
}

uint32_t MakeSafeFileName(std::string_view name, std::u16string& out) {
  auto reserved = [](char16_t c) {
    return c < 0x20 || c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'<' ||
           c == u'>' || c == u'|' || c == u'"';
  };
  std::string kept;
  kept.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<uint8_t>(name[i]);
    if (plat::IsDBCSLeadByte(c) && i + 1 < name.size()) {
      kept.append(name.substr(i, 2));  // a pair is kept whole, trail 0x5C included
      ++i;
    } else if (!reserved(c)) {
      kept.push_back(static_cast<char>(c));
    }
  }
  std::u16string wide;
  ConvertStringToWide(kept, wide);
  // A broken pair (lead byte + '/') converts to a replacement and the bare
  // second byte: filter again on the wide text.
  out.clear();
  for (char16_t c : wide)
    if (!reserved(c) && out.size() < 200) out.push_back(c);
  if (out.empty() || out == u"." || out == u"..") out = u"NoName";
  return CRVN_SUCCESS;
}

void PrintMemoryInfo(int tag) {
  plat::MemoryStatus status{};
  plat::GlobalMemoryStatus(&status);
  char line[96];
  // Unsigned and whole: a signed print shows memory above 2 GiB as negative.
  std::snprintf(line, sizeof line, " (%d)  dwAvailPhys:[%llu]\r\n", tag,
                static_cast<unsigned long long>(status.availPhys));
  plat::OutputDebugStringA(" === Memory Info === ");
  plat::OutputDebugStringA(line);
}
