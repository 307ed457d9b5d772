// The decoding half of EmlCompose: raw mail (CR LF or LF) into Email
// records, header questions, saving one part to a file and stripping
// attachments. Every decode works on an LF copy of the text; part offsets
// refer to that copy. Re-entrant.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "corvane/mime/AddressText.h"
#include "corvane/mime/DateText.h"
#include "corvane/mime/DecodeForFiling.h"
#include "corvane/mime/Email.h"
#include "corvane/mime/EmlCompose.h"
#include "corvane/mime/EmlCompose_private.h"
#include "corvane/mime/EncodedWords.h"
#include "corvane/mime/FeedItemMail.h"
#include "corvane/mime/HeaderText.h"
#include "corvane/mime/HtmlCreater.h"
#include "corvane/mime/IncomingText.h"
#include "corvane/mime/JapaneseCharset.h"
#include "corvane/mime/PictogramTags.h"
#include "corvane/mime/TransferCodec.h"
#include "corvane/store/CorvaneError.h"
#include "platform/debug/DebugOutput.h"
#include "platform/files/Files.h"
#include "platform/memory/MemoryStatus.h"
#include "platform/text/CodePage.h"
#include "platform/time/Time.h"

using namespace emlcompose;

namespace emlcompose {

std::string PercentDecode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() + 0 && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace emlcompose

namespace {

// Nested multiparts and embedded messages deeper than this are kept as
// opaque parts, so hostile nesting cannot exhaust the stack; the record
// says so (Email::partsCut), for the reader to be told.
constexpr int kMaxDepth = 24;

// The mail itself stays on the server: a mail whose body was not taken is
// never deleted there.
constexpr char16_t kOversizeNotice[] =
    u"このメッセージは受信可能な容量を超えているため受信できません。"
    u"メッセージはサーバーに残してあります。\r\n\r\n注意：\r\n"
    u"サイズが3MBを超える(添付データを含む)メッセージは受信できません。";
constexpr char16_t kSeparator[] = u"\r\n\r\n----------------\r\n";

uint64_t AvailablePhys() {
  plat::MemoryStatus status{};
  if (!plat::GlobalMemoryStatus(&status)) return UINT64_MAX;  // unknown: do not refuse
  return status.availPhys;
}

uint32_t ConvertDecodeData(const std::string& in, std::string& out) {
  const uint64_t need = std::max<uint64_t>(2ull * in.size(), 1048576ull);
  if (AvailablePhys() <= need) return kNoMemory;
  return ToLf(in, out);
}

std::u16string Wide(std::string_view sjis) {
  std::u16string out;
  ConvertStringToWide(sjis, out);
  return out;
}

std::string Narrow(const std::u16string& wide) {
  std::string out;
  ConvertWideToSjis(wide, out);
  return out;
}

// A zero byte in received text (a "=00" a sender wrote) is shown as a blank:
// the text after it is the sender's too, and a narrow text would end there.
void NulsToBlanks(std::string& text) {
  for (size_t nul = text.find('\0'); nul != std::string::npos; nul = text.find('\0', nul + 1)) text[nul] = ' ';
}

// fallback: the charset the mail names for its other text (TextLabels).
void ToSjis(std::string& text, const std::u16string& charset, std::string_view fallback = {}) {
  ConvertIncomingText(text, Narrow(charset), false, fallback);
  NulsToBlanks(text);
}

// HTML reads a zero byte as U+FFFD and goes on, in text and attribute values
// alike; a narrow text would end there, so it holds the character's
// reference instead.
void ToSjisForHtml(std::string& text, const std::u16string& charset, std::string_view fallback = {}) {
  ConvertIncomingText(text, Narrow(charset), true, fallback);
  size_t nul = text.find('\0');
  if (nul == std::string::npos) return;
  std::string out(text, 0, nul);
  for (; nul < text.size(); ++nul)
    if (text[nul] == '\0') out += "&#xFFFD;";
    else out += text[nul];
  text = std::move(out);
}

std::u16string WideCrLf(const std::string& sjis) {
  std::u16string out;
  ConvertStringToWideCrLf(sjis, out);
  return out;
}

// WideCrLf(sjis).empty() without the conversion: it stops at the first NUL,
// and every byte before one gives a unit.
bool WideCrLfIsEmpty(std::string_view sjis) { return sjis.empty() || sjis[0] == '\0'; }

// Whether a body is present, converted or only noted (Email::skipBodies).
bool HasText(const Email& mail) { return !mail.textBody.empty() || mail.textBodySkipped; }
bool HasHtml(const Email& mail) { return !mail.htmlBody.empty() || mail.htmlBodySkipped; }

// --- header -----------------------------------------------------------------

std::string Value(const std::string& line, size_t nameLength, bool joinWithSpace, bool decode, bool unquote,
                  std::string_view named = {}) {
  std::string v = line.substr(std::min(nameLength, line.size()));
  UnfoldHeaderValue(v, joinWithSpace, decode, named);
  if (!unquote) return TrimBlanks(v);
  size_t pos = 0;
  std::string out;
  ReadRestValue(v, pos, out);
  return out;
}

// The first "<id>" of a value, or its address part.
std::string FirstId(const std::string& value) {
  const size_t lt = value.find('<');
  const size_t gt = lt == std::string::npos ? lt : value.find('>', lt);
  if (gt == std::string::npos) return ExtractAddress(value);
  return TrimBlanks(value.substr(lt + 1, gt - lt - 1));
}

std::vector<std::u16string> AddressListW(const std::string& value, std::string_view named) {
  std::vector<std::u16string> out;
  for (const std::string& a : ReadHeaderAddressList(value, named)) out.push_back(Wide(a));
  return out;
}

// 8-bit text that is not UTF-8: a header value that may read otherwise once
// the charset the mail names for its text is known.
bool HoldsUnlabelledText(std::string_view line) { return !IsAsciiText(line) && !IsUtf8Text(line); }

int MonthOf(const std::string& word) {
  if (word.size() < 3) return 0;
  const char a = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
  const char b = static_cast<char>(std::tolower(static_cast<unsigned char>(word[1])));
  const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(word[2])));
  switch (a) {
    case 'D': return 12;
    case 'N': return 11;
    case 'O': return 10;
    case 'S': return 9;
    case 'A': return b == 'p' ? 4 : 8;
    case 'J': return b == 'a' ? 1 : (c == 'l' ? 7 : 6);
    case 'M': return c == 'y' ? 5 : 3;
    case 'F': return 2;
    default: return 0;
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Day, month and year; returns where reading stopped.
size_t ParseDate(const std::string& text, plat::SYSTEMTIME& st) {
  size_t i = 0;
  if (text.empty() || !IsDigit(text[0])) {
    while (i < text.size() && text[i] != ' ' && text[i] != ',') ++i;
  }
  int day = 0, month = 0, year = 0;
  bool haveDay = false;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == ',' || text[i] == '\t')) ++i;
    size_t end = i;
    while (end < text.size() && text[end] != ' ' && text[end] != ',' && text[end] != '\t') ++end;
    if (end == i) break;
    const std::string word = text.substr(i, end - i);
    i = end;
    if (IsDigit(word[0])) {
      int n = 0;
      for (char c : word) {
        if (!IsDigit(c) || n > 100000) break;
        n = n * 10 + (c - '0');
      }
      if (!haveDay) {
        day = n;
        haveDay = true;
      } else {
        year = n;
        break;
      }
    } else if (int m = MonthOf(word)) {
      month = m;
    }
  }
  // Two-digit years as RFC 5322 reads them: 00-49 this century, the rest
  // (and three digits) the last.
  if (year < 50) year += 2000;
  else if (year < 1000) year += 1900;
  if (haveDay && month && year) {
    st.wYear = static_cast<uint16_t>(std::min(year, 65535));
    st.wMonth = static_cast<uint16_t>(month);
    st.wDay = static_cast<uint16_t>(std::min(day, 65535));
  }
  return i;
}

void ParseTime(const std::string& text, size_t from, plat::SYSTEMTIME& st) {
  size_t c = text.find(':', from);
  if (c == std::string::npos || c < 2 || c + 2 >= text.size()) return;
  auto two = [&](size_t at, int& out) {
    if (at + 1 >= text.size() || !IsDigit(text[at]) || !IsDigit(text[at + 1])) return false;
    out = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return true;
  };
  int h = 0, m = 0, s = 0;
  if (!two(c - 2, h) || !two(c + 1, m)) return;
  if (c + 3 < text.size() && text[c + 3] == ':' && !two(c + 4, s)) return;
  st.wHour = static_cast<uint16_t>(h);
  st.wMinute = static_cast<uint16_t>(m);
  st.wSecond = static_cast<uint16_t>(s);
}

std::string PadZone(const std::string& zone) {
  plat::OutputDebugStringA("-checkTimeZoneStr()\r\n");
  size_t len = zone.size();
  if (len && zone[len - 1] == ' ') --len;
  if (len <= 1) return "+0000";
  if (len >= 5) return zone;
  return zone.substr(0, 1) + std::string(5 - len, '0') + zone.substr(1);
}

std::string ParseTimezone(const std::string& text) {
  size_t colon = text.rfind(':');
  std::string zone = colon == std::string::npos || colon + 4 > text.size() ? "" : TrimBlanks(text.substr(colon + 4));
  if (zone.empty()) return "+0000";
  if (zone.back() == ')') {
    size_t open = zone.rfind('(');
    size_t at = open != std::string::npos && open >= 6 ? open - 6 : 0;
    if (zone[at] != '+' && zone[at] != '-') return "+0000";
    std::string head = TrimBlanks(zone.substr(at, (open == std::string::npos ? zone.size() : open) - at));
    return PadZone(head) + " " + zone.substr(open == std::string::npos ? zone.size() : open);
  }
  if (zone[0] == '+' || zone[0] == '-') return PadZone(zone);
  static const struct {
    const char* name;
    const char* zone;
  } kNames[] = {{"UT", "+0000"},  {"GMT", "+0000"}, {"EST", "-0500"}, {"EDT", "-0400"}, {"CST", "-0600"},
                {"CDT", "-0500"}, {"MST", "-0700"}, {"MDT", "-0600"}, {"PST", "-0800"}, {"PDT", "-0700"},
                {"JST", "+0900"}, {"UTC", "+0000"}};
  // Zone names are not case-sensitive ("cst").
  const std::string name = ToUpperCopy(zone);
  for (const auto& n : kNames)
    if (name == n.name) return n.zone;
  if (name == "Z" || name == "A" || name == "M" || name == "N" || name == "Y") return name;
  return "+0000";
}

bool ParseDateField(Email& mail, std::string value) {
  if (value.empty()) return false;
  mail.dateText = Wide(value);
  plat::SYSTEMTIME st{};
  const size_t stop = ParseDate(value, st);
  // An hour of one digit ("9:05:00", as some servers write it) is read as
  // two: the time is found by the two characters before its first colon.
  if (const size_t colon = value.find(':', stop); colon != std::string::npos) {
    size_t at = colon;
    while (at > stop && (value[at - 1] == ' ' || value[at - 1] == '\t')) --at;
    if (at > stop && IsDigit(value[at - 1]) && (at - 1 == stop || !IsDigit(value[at - 2])))
      value.insert(at - 1, 1, '0');
  }
  CompactTimeField(value, stop > 0 ? stop - 1 : 0);
  ParseTime(value, stop > 0 ? stop - 1 : 0, st);
  const std::string zone = ParseTimezone(value);
  mail.timeZone = Wide(zone);
  if (!st.wYear) return false;
  mail.date = ConvertZoneDate(st, zone);
  return IsValidDate(mail.date);
}

// named: the charset the mail names for its text, for raw 8-bit text that
// is not UTF-8; needsNamed, when given, is set when such text was met.
void ParseHeader(EmlCompose& self, Email& mail, const std::string& lf, size_t& pos, bool* oversize,
                 std::string_view named = {}, bool* needsNamed = nullptr) {
  std::string line;
  bool dated = false;
  pos = SkipBlankLinesBeforeHeader(lf, pos);
  bool fromRead = false;  // a second From is not the sender
  auto text = [&](size_t nameLength, bool joinWithSpace, bool decode, bool unquote) {
    if (needsNamed && !*needsNamed && HoldsUnlabelledText(line)) *needsNamed = true;
    return Value(line, nameLength, joinWithSpace, decode, unquote, named);
  };
  while (ReadHeaderLine(lf, pos, line)) {
    if (StartsWithNoCase(line, "from:")) {
      if (fromRead) continue;
      fromRead = true;
      std::string name;
      mail.from = Wide(ReadHeaderAddress(text(5, true, false, false), &name, named));
      mail.fromName = Wide(name);
    } else if (StartsWithNoCase(line, "subject:")) {
      std::string v = text(8, true, true, false);
      ReplaceInvalidSjis(v);
      mail.subject = Wide(v);
    } else if (StartsWithNoCase(line, "date:")) {
      std::string v = line.substr(5);
      UnfoldHeaderValue(v, true, false);
      std::string clean;
      ReadCommentFreeValue(v, 0, clean);
      if (ParseDateField(mail, clean)) dated = true;
    } else if (StartsWithNoCase(line, "to:")) {
      mail.to = AddressListW(text(3, false, false, false), named);
    } else if (StartsWithNoCase(line, "cc:")) {
      mail.cc = AddressListW(text(3, false, false, false), named);
    } else if (StartsWithNoCase(line, "bcc:")) {
      mail.bcc = AddressListW(text(4, false, false, false), named);
    } else if (StartsWithNoCase(line, "reply-to:")) {
      mail.replyTo = Wide(ReadHeaderAddress(text(9, false, false, false), nullptr, named));
    } else if (StartsWithNoCase(line, "x-mailer:")) {
      const std::string v = Value(line, 9, false, true, true);
      if (v.find("varken Quillo") != std::string::npos && v.find(" [PictureMail]") != std::string::npos)
        mail.pictureMail = true;
    } else if (StartsWithNoCase(line, "message-id:")) {
      mail.messageId = Wide(ExtractAddress(Value(line, 11, false, true, true)));
    } else if (StartsWithNoCase(line, "in-reply-to:")) {
      mail.inReplyTo = Wide(ExtractAddress(Value(line, 12, false, true, true)));
    } else if (StartsWithNoCase(line, "references:")) {
      mail.references = Wide(FirstId(Value(line, 11, false, true, true)));
    } else if (StartsWithNoCase(line, "x-ml-name:")) {
      mail.mlName = Wide(text(10, false, true, true));
    } else if (StartsWithNoCase(line, "X-Oversize-Quillo:")) {
      if (oversize) *oversize = true;
    } else if (StartsWithNoCase(line, "X-Quillo_PictureMail:")) {
      mail.pictureMail = true;
    } else if (StartsWithNoCase(line, "X-Vkn-Tidewire")) {
      mail.feed = true;
    } else if (StartsWithNoCase(line, "X-Feed-Download:")) {
      mail.feedDownloadValue = Wide(Value(line, 16, false, true, true));
      mail.feedDownload = true;
    }
  }
  // A second reading (with the named charset) keeps the date made up first.
  if (!dated && !mail.feed && mail.dateLine.empty()) {
    std::string field;
    self.makeDateField(field, &mail);
    mail.dateLine = field.substr(1) + "\r\n";
  }
}

// --- MIME tree --------------------------------------------------------------

// The charsets a message's text parts name, for text without a label of
// its own: its sibling alternative's, else the message's first text part's.
struct TextLabels {
  std::string first;
  std::string alternative;  // within the alternative being read
  std::string_view For(bool inAlternative) const {
    return inAlternative && !alternative.empty() ? alternative : first;
  }
};

struct Walk {
  EmlCompose& self;
  Email& mail;
  const std::string& lf;
  int depth;
  // "--" and the boundary of each multipart the walk is inside, innermost
  // last: a delimiter of any of them ends the part being read.
  std::vector<std::string>& boundaries;
  TextLabels& labels;
};

// Names of "name*" / "filename*" parameters (RFC 2231), sections joined.
std::string JoinExtendedParameter(const std::vector<std::pair<std::string, std::string>>& params, size_t& k,
                                  const std::string& base) {
  std::string out;
  std::string encoded;
  std::u16string charset;
  auto flush = [&] {
    if (encoded.empty()) return;
    std::string bytes = PercentDecode(encoded);
    ToSjis(bytes, charset);
    out += bytes;
    encoded.clear();
  };
  for (; k < params.size() && params[k].first.compare(0, base.size(), base) == 0; ++k) {
    const std::string& name = params[k].first;
    const std::string& value = params[k].second;
    if (name.back() != '*') {
      flush();
      out += value;
      continue;
    }
    // "filename*" has no section; "filename*0*" is section 0.
    const std::string number =
        name.size() > base.size() ? name.substr(base.size(), name.size() - base.size() - 1) : std::string();
    if (number.empty() || number == "0") {
      flush();
      const size_t a1 = value.find('\'');
      const size_t a2 = a1 == std::string::npos ? std::string::npos : value.find('\'', a1 + 1);
      charset = a1 == std::string::npos ? u"" : Wide(value.substr(0, a1));
      encoded = a2 == std::string::npos ? value : value.substr(a2 + 1);
    } else {
      encoded += value;
    }
  }
  flush();
  return out;
}

void CollectParameters(const std::string& v, size_t pos, std::vector<std::pair<std::string, std::string>>& out) {
  std::string name, value;
  while (ReadParameter(v, pos, name, value)) out.emplace_back(ToLowerCopy(name), value);
}

std::u16string SafeName(const std::string& name) {
  std::u16string out;
  MakeSafeFileName(name, out);
  return out;
}

// A name parameter as a file name. A name that is a path (a drive letter, a
// leading slash, backslash, "./" or "../", or backslashes: "C:\\docs\\a.pdf") names its
// last element; in any other name a slash is the sender's text ("12/17.txt")
// and, like the other characters a file name cannot hold, becomes '_'. A
// pair whose trail byte is a backslash stays whole.
std::u16string PartFileName(const std::string& value) {
  auto isAsciiLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  bool path = value.starts_with("/") || value.starts_with("\\") || value.starts_with("./") ||
              value.starts_with("../");
  if (value.size() >= 3 && isAsciiLetter(value[0]) && value[1] == ':' && (value[2] == '\\' || value[2] == '/'))
    path = true;
  size_t from = 0;
  std::string name;
  name.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<uint8_t>(value[i]);
    if (plat::IsDBCSLeadByte(c) && i + 1 < value.size()) {
      name.append(value, i++, 2);
      continue;
    }
    if (c == '\\') path = true;
    if (c == '/' || c == '\\') from = name.size() + 1;
    const bool reserved = c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '<' || c == '>' ||
                          c == '|' || c == '"';
    name.push_back(reserved ? '_' : static_cast<char>(c));
  }
  return SafeName(path ? name.substr(std::min(from, name.size())) : name);
}

// The leading token of a media type's half (RFC 2045), lower case.
std::u16string TypeToken(std::u16string_view text) {
  size_t n = 0;
  while (n < text.size() && text[n] > u' ' && text[n] < 0x7F &&
         std::u16string_view(u"()<>@,;:\\\"/[]?=").find(text[n]) == std::u16string_view::npos)
    ++n;
  return std::u16string(text.substr(0, n));
}

// The parts of a multipart/digest are messages unless they say otherwise.
Enclosure ParseMimeHeader(const std::string& lf, size_t& pos, bool inDigest) {
  Enclosure part;
  bool hasDisposition = false;
  bool hasType = false;
  std::string line;
  pos = SkipBlankLinesBeforeHeader(lf, pos);
  for (;;) {
    const size_t lineStart = pos;
    if (!ReadHeaderLine(lf, pos, line)) break;
    if (!part.boundary.empty() && Wide(line) == part.boundary) {
      pos = lineStart;
      break;
    }
    std::vector<std::pair<std::string, std::string>> params;
    if (StartsWithNoCase(line, "content-type:")) {
      hasType = true;
      std::string v = line.substr(13);
      UnfoldHeaderValue(v, true, true);
      size_t p = 0;
      std::string type;
      ReadParameterValueLower(v, p, type);
      type = TrimBlanks(type);
      const size_t slash = type.find('/');
      part.type = Wide(TrimBlanks(type.substr(0, slash)));
      part.subtype = slash == std::string::npos ? u"" : Wide(TrimBlanks(type.substr(slash + 1)));
      // A type that is no type ("<html>") leaves the default: text is not
      // dropped as a part of unknown kind. Junk after the subtype is cut.
      part.subtype = TypeToken(part.subtype);
      if (!type.empty() && (part.type.empty() || part.type != TypeToken(part.type) || part.subtype.empty())) {
        part.type = u"text";
        part.subtype = u"plain";
      }
      CollectParameters(v, p, params);
      for (size_t k = 0; k < params.size();) {
        const auto& [name, value] = params[k];
        if (name == "charset") {
          part.charset = value.empty() ? u"US-ASCII" : Wide(value);
        } else if (name == "name") {
          part.name = PartFileName(value);
        } else if (name.compare(0, 5, "name*") == 0) {
          part.name = PartFileName(JoinExtendedParameter(params, k, "name*"));
          continue;
        } else if (name == "boundary") {
          part.boundary = u"--" + Wide(value);
        } else if (name.compare(0, 9, "boundary*") == 0) {
          part.boundary = u"--" + Wide(JoinExtendedParameter(params, k, "boundary*"));
          continue;
        }
        ++k;
      }
    } else if (StartsWithNoCase(line, "content-transfer-encoding:")) {
      std::string v = line.substr(26);
      UnfoldHeaderValue(v, false, false);
      size_t p = 0;
      std::string enc;
      ReadParameterValueLower(v, p, enc);
      part.transferEncoding = Wide(TrimBlanks(enc));
    } else if (StartsWithNoCase(line, "content-disposition:")) {
      hasDisposition = true;
      std::string v = line.substr(20);
      UnfoldHeaderValue(v, false, true);
      size_t p = 0;
      std::string disp;
      ReadParameterValueLower(v, p, disp);
      part.disposition = Wide(TrimBlanks(disp));
      if (part.disposition == u"inline") part.isInline = true;
      CollectParameters(v, p, params);
      for (size_t k = 0; k < params.size();) {
        const auto& name = params[k].first;
        if (name == "filename") {
          part.fileName = PartFileName(params[k].second);
        } else if (name.compare(0, 9, "filename*") == 0) {
          part.fileName = PartFileName(JoinExtendedParameter(params, k, "filename*"));
          continue;
        }
        ++k;
      }
    } else if (StartsWithNoCase(line, "content-base:")) {
      part.contentBase = ToLowerCopyW(Wide(Value(line, 13, false, true, false)));
    } else if (StartsWithNoCase(line, "content-id:")) {
      std::string v = Value(line, 11, false, true, false);
      part.contentId = ToLowerCopyW(Wide(ExtractAddress(v)));
    } else if (StartsWithNoCase(line, "content-location:")) {
      std::string v = Value(line, 17, false, true, false);
      const size_t cid = v.find("cid: ");
      if (cid != std::string::npos) v = v.substr(cid + 5);
      v.erase(std::remove_if(v.begin(), v.end(), [](char c) { return c == '<' || c == '>'; }), v.end());
      part.contentLocation = ToLowerCopyW(Wide(TrimBlanks(v)));
    }
  }
  if (!hasType && inDigest) {
    part.type = u"message";
    part.subtype = u"rfc822";
  }
  if (part.type == u"text" && !hasDisposition) part.isInline = true;
  // A picture the HTML shows by its Content-ID alone gets a name, so that it
  // is kept as a file of its type.
  const char* madeExtension = part.subtype == u"jpeg" ? ".jpg" : part.subtype == u"gif" ? ".gif"
                              : part.subtype == u"png" ? ".png" : nullptr;
  if (!part.contentId.empty() && part.name.empty() && part.fileName.empty() && part.type == u"image" &&
      madeExtension) {
    plat::SYSTEMTIME now;
    plat::GetLocalTime(&now);
    char made[48];
    std::snprintf(made, sizeof made, "%02d%02d%02d%02d%02d%08x%s", now.wMonth, now.wDay, now.wHour, now.wMinute,
                  now.wSecond, plat::GetTickCount(), madeExtension);
    part.fileName = Wide(made);
  }
  return part;
}

// 1 when the part went to inlineFiles, 0 when to attachments.
int AddEnclosure(Email& mail, Enclosure part, uint32_t counter, bool wasMessage) {
  part.index = counter;
  part.displayName = part.fileName.empty() ? part.name : part.fileName;
  part.feedImage = false;
  const bool inlineFile = !part.contentId.empty() && HasHtml(mail);
  if (!(wasMessage && !inlineFile)) {
    const std::u16string type = MediaTypeOf(part.displayName.empty() ? u"." : part.displayName);
    const size_t slash = type.find(u'/');
    part.type = type.substr(0, slash);
    part.subtype = type.substr(slash + 1);
  }
  if (inlineFile) {
    mail.inlineFiles.push_back(std::move(part));
    return 1;
  }
  mail.attachments.push_back(std::move(part));
  return 0;
}

std::string PartBytes(const std::string& lf, const Enclosure& part) {
  if (part.offset >= lf.size()) return std::string();
  return lf.substr(part.offset, part.length);
}

std::string_view PartView(const std::string& lf, const Enclosure& part) {
  if (part.offset >= lf.size()) return std::string_view();
  return std::string_view(lf).substr(part.offset, part.length);
}

// Encoded parts are decoded straight from the message text: a copy of the
// encoded bytes first would be one more buffer of the part's size.
std::string DecodeTransfer(std::string_view bytes, const std::u16string& encoding) {
  const std::u16string enc = ToLowerCopyW(encoding);
  if (enc == u"quoted-printable") return DecodeQuotedPrintableText(bytes);
  if (enc == u"base64") return DecodeBase64Text(bytes);
  return std::string(bytes);
}

// The first `count` bytes of DecodeTransfer(bytes, encoding), and whether
// they are all of it; an encoded text is decoded from a head of it that
// gives enough. Such a head decodes to the whole text's head but for its
// last two bytes at most (an escape or group that the cut splits).
std::string DecodedHead(std::string_view bytes, const std::u16string& encoding, size_t count, bool* whole) {
  const std::u16string enc = ToLowerCopyW(encoding);
  std::string out;
  if (enc != u"quoted-printable" && enc != u"base64") {
    out.assign(bytes.substr(0, count));
    *whole = bytes.size() <= count;
    return out;
  }
  const size_t take = 4 * count + 256;
  if (bytes.size() > take) {
    out = DecodeTransfer(bytes.substr(0, take), enc);
    if (out.size() >= count + 3) {
      out.resize(count);
      *whole = false;
      return out;
    }
  }
  out = DecodeTransfer(bytes, enc);
  *whole = out.size() <= count;
  if (!*whole) out.resize(count);
  return out;
}

// ISO-2022-JP's shifts (escapes, SO, SI) are the only bytes that a
// conversion to Shift_JIS can drop from the start of a text.
bool IsShiftByte(char c) { return c == '\x1b' || c == '\x0e' || c == '\x0f'; }

// Whether an HTML part's bytes give no text (DecodeTransfer, ToSjisForHtml,
// a lone line end counting as none), mostly found from their first three
// bytes: ASCII other than NUL and the shifts stays in place whichever
// conversion runs, and three bytes are more than a line end.
bool HtmlIsEmpty(std::string_view bytes, const Enclosure& part) {
  bool whole = false;
  std::string data = DecodedHead(bytes, part.transferEncoding, 3, &whole);
  auto kept = [](char c) { return c > 0 && !IsShiftByte(c); };  // char is signed: 0x80 and up are below 0
  if (!whole && std::all_of(data.begin(), data.end(), kept) && IncomingCharset(Narrow(part.charset), "", true) != 0)
    return false;
  data = DecodeTransfer(bytes, part.transferEncoding);
  ToSjisForHtml(data, part.charset);
  return data.empty() || data == "\n" || data == "\r\n";
}

// Whether a text part's bytes give no text (DecodeTransfer, ToSjis, then
// WideCrLf), mostly found from their first bytes: only ISO-2022-JP can start
// with bytes that give none (its shifts); other text keeps its first byte
// (a NUL as a blank).
bool TextIsEmpty(std::string_view bytes, const Enclosure& part) {
  const std::string label = Narrow(part.charset);
  if (IncomingCharset(label, "") == 0) {
    // Another set: its first byte says little (UTF-16, a shift), so convert.
    std::string data = DecodeTransfer(bytes, part.transferEncoding);
    ToSjis(data, part.charset);
    return WideCrLfIsEmpty(data);
  }
  bool whole = false;
  const std::string first = DecodedHead(bytes, part.transferEncoding, 1, &whole);
  if (first.empty()) return true;
  if (!IsShiftByte(first[0])) return false;
  std::string decoded;
  const std::u16string enc = ToLowerCopyW(part.transferEncoding);
  if (enc == u"quoted-printable" || enc == u"base64") {
    decoded = DecodeTransfer(bytes, enc);
    bytes = decoded;
  }
  if (bytes.empty()) return true;
  if (IncomingCharset(label, bytes) != kCharsetJis) return false;
  // A converted head gives the whole text's first bytes, but for the at most
  // two that its last two bytes give (a cut escape or pair).
  constexpr size_t kHead = 64;
  std::string head(bytes.substr(0, kHead));
  ConvertJisToSjis(head);
  if (head.size() < 3 && bytes.size() > kHead) {
    head.assign(bytes);
    ConvertJisToSjis(head);
  }
  return head.empty();
}

// lastLineEndIsData: the data's last line end is not the one a delimiter
// line takes. fallback: as for ToSjis.
uint32_t DecodeEnclosure(std::string& data, const Enclosure& part, bool lastLineEndIsData = false,
                         std::string_view fallback = {}) {
  const std::u16string enc = ToLowerCopyW(part.transferEncoding);
  std::string out;
  if (enc == u"quoted-printable") {
    out = DecodeQuotedPrintableText(data);
    if (!lastLineEndIsData && !out.empty() && out.back() == '\n') out.pop_back();
    // Only text gets the line ends of text: a file's LF bytes stay single.
    if (part.type != u"text") {
      data.swap(out);
      return kSuccess;
    }
    return ToCrLf(out, data);
  }
  if (enc == u"base64") {
    data = DecodeBase64Text(data);
    return kSuccess;
  }
  // The labels other mail programs give uuencoded files.
  if (enc == u"x-uuencode" || enc == u"uuencode" || enc == u"x-uue" || enc == u"uue") {
    if (!DecodeUuencodedBlock(data, out)) return kBadData;
    data.swap(out);
    return kSuccess;
  }
  if (enc == u"7bit" && part.subtype != u"html") ToSjis(data, part.charset, fallback);
  out.swap(data);
  return ToCrLf(out, data);
}

uint32_t DecodeLfAt(EmlCompose& self, Email& mail, const std::string& lf, int depth);

bool IsEmbeddedMessage(const Enclosure& part) {
  return part.type == u"message" && (part.subtype == u"rfc822" || part.subtype == u"global");
}

// Lists a part under its own name or one made up from its type; the counter
// numbers the attachments.
void ListPart(Email& mail, Enclosure part, uint32_t& counter, bool wasMessage) {
  if (part.fileName.empty() && part.name.empty()) part.fileName = u"NoName." + ExtensionOf(part.type, part.subtype);
  if (AddEnclosure(mail, std::move(part), counter, wasMessage) == 0) ++counter;
}

uint32_t ParseContentMessage(Walk& w, Enclosure& part, uint32_t& counter) {
  std::string data = PartBytes(w.lf, part);
  if (IsEmbeddedMessage(part)) {
    if (w.depth >= kMaxDepth) {
      w.mail.partsCut = true;
      return kSuccess;
    }
    Email inner;
    ClearEmail(&inner);
    inner.nested = true;
    inner.nestedBodyKind = HasHtml(w.mail) ? u"html" : u"text";
    inner.skipBodies = w.mail.skipBodies;
    const uint32_t code = DecodeLfAt(w.self, inner, data, w.depth + 1);
    if (inner.partsCut) w.mail.partsCut = true;
    if (code != kSuccess) return code;
    if (!inner.textBody.empty()) {
      w.mail.textBody += kSeparator;
      w.mail.textBody += inner.textBody;
    }
    if (inner.textBodySkipped) w.mail.textBodySkipped = true;
    for (Enclosure& e : inner.attachments) {
      e.index = counter++;
      e.offset += part.offset;
      w.mail.attachments.push_back(std::move(e));
    }
    if (part.name.empty()) part.name = SafeName(Narrow(inner.subject)) + u".eml";
    return kSuccess;
  }
  data = DecodeTransfer(data, part.transferEncoding);
  ToSjis(data, part.charset, w.labels.first);
  if (w.mail.skipBodies) {
    if (!WideCrLfIsEmpty(data)) w.mail.textBodySkipped = true;
    return kSuccess;
  }
  if (!w.mail.textBody.empty()) w.mail.textBody += kSeparator;
  w.mail.textBody += WideCrLf(data);
  return kSuccess;
}

uint32_t ParseContentText(Walk& w, Enclosure part, uint32_t& counter, bool inAlternative) {
  if (uint32_t code = CheckAllocatable(part.length); code != kSuccess) return code;
  std::string_view bytes = PartView(w.lf, part);
  if (!bytes.empty() && bytes.back() == '\n') bytes.remove_suffix(1);
  const bool html = part.subtype == u"html";
  bool attach = false;
  Email& mail = w.mail;
  if (!html) {
    // An attached text file never replaces or clears the body already read.
    attach = part.disposition == u"attachment" || HasText(mail) || (mail.nested && mail.nestedBodyKind == u"html") ||
             (!inAlternative && HasHtml(mail));
    if (mail.skipBodies) {
      if (!attach) mail.textBodySkipped = !TextIsEmpty(bytes, part);
    } else {
      std::string data = DecodeTransfer(bytes, part.transferEncoding);
      ToSjis(data, part.charset, w.labels.For(inAlternative));
      ReplaceInvalidSjis(data);
      if (part.subtype == u"x-vornote") CollapsePictogramTags(data);
      std::u16string text = WideCrLf(data);
      if (uint32_t code = CheckAllocatable(2 * (text.size() + mail.textBody.size())); code != kSuccess) return code;
      if (!attach) mail.textBody = std::move(text);
    }
  } else {
    if (part.disposition.empty() || part.disposition == u"inline") {
      if (!inAlternative && HasText(mail)) {
        attach = true;
      } else {
        if (HasHtml(mail)) {
          attach = true;
        } else if (mail.skipBodies) {
          mail.htmlBodySkipped = !HtmlIsEmpty(bytes, part);
        } else {
          std::string data = DecodeTransfer(bytes, part.transferEncoding);
          ToSjisForHtml(data, part.charset, w.labels.For(inAlternative));
          std::u16string text = WideCrLf(data);
          if (text.size() >= 2 && text.compare(text.size() - 2, 2, u"\r\n") == 0) text.resize(text.size() - 2);
          mail.htmlBody = std::move(text);
        }
        if (mail.nested) attach = true;
      }
    } else {
      attach = true;
    }
  }
  if (attach) ListPart(mail, std::move(part), counter, false);
  return kSuccess;
}

bool ExtractBody(Walk& w, const Enclosure& part, bool inAlternative) {
  Email& mail = w.mail;
  if (HasText(mail) || HasHtml(mail) || !part.isInline || part.type != u"text" ||
      (part.subtype != u"plain" && part.subtype != u"x-vornote") || part.length == 0)
    return false;
  std::string data = PartBytes(w.lf, part);
  if (!data.empty()) data.pop_back();
  const std::u16string enc = ToLowerCopyW(part.transferEncoding);
  const std::string_view fallback = w.labels.For(inAlternative);
  if (uint32_t code = DecodeEnclosure(data, part, false, fallback); code != kSuccess) {
    SetCorvaneError(code);
    return false;
  }
  // Every text but a uuencoded file's; 7bit text was converted above.
  if (enc != u"7bit" && enc != u"x-uuencode") ToSjis(data, part.charset, fallback);
  if (!mail.skipBodies) ReplaceInvalidSjis(data);
  if (part.subtype == u"x-vornote") {
    if (CheckAllocatable(part.length) != kSuccess) {
      SetCorvaneError(kNoMemory);
      return false;
    }
    // Collapsing tags never empties a body.
    if (!mail.skipBodies) CollapsePictogramTags(data);
  }
  if (mail.skipBodies)
    mail.textBodySkipped = !WideCrLfIsEmpty(data);  // none before: see the first test
  else
    mail.textBody += WideCrLf(data);
  return true;
}

bool AtLineStart(const std::string& lf, size_t at) { return at == 0 || lf[at - 1] == '\n'; }

// A delimiter line: which boundary of the walk's (its index), whether it
// closes its multipart, and where the line starts.
struct Delimiter {
  size_t at = std::string::npos;
  size_t level = 0;
  bool close = false;
};

// The next delimiter line at or after from of any boundary the walk is
// inside. A delimiter is "--" and the boundary, then "--" for the closing
// one, then nothing but blanks to the line end: a text line that only
// begins with it is text (RFC 2046 5.1.1).
Delimiter FindDelimiter(const std::string& lf, const std::vector<std::string>& boundaries, size_t from) {
  for (size_t at = lf.find("--", from); at != std::string::npos; at = lf.find("--", at + 1)) {
    if (!AtLineStart(lf, at)) continue;
    for (size_t level = boundaries.size(); level-- > 0;) {
      const std::string& b = boundaries[level];
      if (lf.compare(at, b.size(), b) != 0) continue;
      size_t i = at + b.size();
      const bool close = lf.compare(i, 2, "--") == 0;
      if (close) i += 2;
      while (i < lf.size() && (lf[i] == ' ' || lf[i] == '\t' || lf[i] == '\r')) ++i;
      if (i == lf.size() || lf[i] == '\n') return Delimiter{at, level, close};
    }
  }
  return Delimiter{};
}

uint32_t ParseMime(Walk& w, size_t& pos, const Enclosure& parent, uint32_t& counter, bool inAlternative) {
  const std::string& lf = w.lf;
  const std::string b = Narrow(parent.boundary);
  const size_t own = w.boundaries.size();
  // An inner multipart whose boundary was lost (its parameter on a line of
  // its own, unfolded) holds no parts that can be found: it is read as text
  // up to the delimiter of one around it, whose parts go on.
  const bool lost = b.empty() && parent.type == u"multipart" && own > 0;
  if (!b.empty() || lost) {
    if (!lost) w.boundaries.push_back(b);
    const Delimiter first = FindDelimiter(lf, w.boundaries, pos);
    if (lost || first.at == std::string::npos || first.level != own || first.close) {
      if (!lost) w.boundaries.pop_back();
      if (!lost && first.at != std::string::npos && first.level == own) {
        const size_t lineEnd = lf.find('\n', first.at);
        pos = lineEnd == std::string::npos ? lf.size() : lineEnd + 1;
        return kSuccess;
      }
      // A multipart without a single delimiter of its own: what it holds,
      // up to the end or to the delimiter of one around it, is shown as
      // text rather than lost.
      Enclosure text;
      text.type = u"text";
      text.subtype = u"plain";
      text.isInline = true;
      text.offset = static_cast<uint32_t>(pos);
      text.length = static_cast<uint32_t>((first.at == std::string::npos ? lf.size() : first.at) - pos);
      pos = text.offset + text.length;
      return text.length > 0 ? ParseContentText(w, text, counter, inAlternative) : kSuccess;
    }
    const size_t lineEnd = lf.find('\n', first.at);
    pos = lineEnd == std::string::npos ? lf.size() : lineEnd + 1;
  }
  const bool digest = parent.type == u"multipart" && parent.subtype == u"digest";
  // An alternative's parts name charsets for each other only.
  struct AlternativeScope {
    TextLabels& labels;
    std::string outer;
    bool own;
    ~AlternativeScope() {
      if (own) labels.alternative = std::move(outer);
    }
  } scope{w.labels, {}, parent.type == u"multipart" && parent.subtype == u"alternative"};
  if (scope.own) scope.outer = std::exchange(w.labels.alternative, {});
  uint32_t code = kSuccess;
  bool last = false;
  while (pos < lf.size() && !last) {
    Enclosure part = ParseMimeHeader(lf, pos, digest);
    part.offset = static_cast<uint32_t>(pos);
    if ((part.type.empty() || part.type == u"text") && !part.charset.empty()) {
      const std::string label = Narrow(part.charset);
      if (NamesCharset(label)) {
        if (w.labels.first.empty()) w.labels.first = label;
        if (inAlternative) w.labels.alternative = label;
      }
    }
    const bool multipart = part.type == u"multipart";
    if (multipart) {
      if (w.depth < kMaxDepth) {
        Walk inner{w.self, w.mail, lf, w.depth + 1, w.boundaries, w.labels};
        // The parts of one alternative are that alternative's view of the
        // body: an HTML body with its pictures inside multipart/related, or
        // inside mixed, is still the HTML alternative.
        code = ParseMime(inner, pos, part, counter, inAlternative || part.subtype == u"alternative");
        if (code != kSuccess) break;
      } else {
        w.mail.partsCut = true;
      }
    }
    // Where the part ends: at the next delimiter of this multipart or of one
    // around it (which ends this one too), else at the end of the text.
    size_t end = lf.size();
    size_t next = lf.size();  // where the next part's header begins
    bool shorten = false;
    if (b.empty()) {
      last = true;
    } else {
      const Delimiter d = FindDelimiter(lf, w.boundaries, pos);
      if (d.at == std::string::npos) {
        last = true;
      } else {
        end = next = d.at;
        last = d.close || d.level != own;
        shorten = !(d.close && d.level == own);
        if (!last) {
          const size_t lineEnd = lf.find('\n', d.at);
          next = lineEnd == std::string::npos ? lf.size() : lineEnd + 1;
        }
      }
    }
    if (end < part.offset) end = part.offset;
    part.length = static_cast<uint32_t>(end - part.offset);

    const bool named = !part.fileName.empty() || !part.name.empty();
    // An inline HTML part is shown whatever its name (RFC 2183 2.1); one
    // inside multipart/alternative is a view of the body (RFC 2046 5.1.4).
    const bool shownHtml = part.type == u"text" && part.subtype == u"html" && part.isInline;
    if (multipart) {
      // Its parts were read above.
    } else if (named && !shownHtml) {
      if (!ExtractBody(w, part, inAlternative)) {
        const bool message = part.type == u"message";
        if (message) {
          Walk inner{w.self, w.mail, lf, w.depth, w.boundaries, w.labels};
          ParseContentMessage(inner, part, counter);
        }
        ListPart(w.mail, std::move(part), counter, message);
      }
    } else if (part.type == u"message") {
      Walk inner{w.self, w.mail, lf, w.depth, w.boundaries, w.labels};
      const uint32_t result = ParseContentMessage(inner, part, counter);
      if (IsEmbeddedMessage(part)) {
        ListPart(w.mail, part, counter, true);
      } else if (result != kSuccess) {
        code = result;
        break;
      }
    } else if (!part.type.empty() && part.type != u"text") {
      // Signatures, encrypted parts, scanned PDFs: a part without a name is
      // still a file of its type.
      ListPart(w.mail, part, counter, false);
    } else if (part.length >= 1) {
      Enclosure text = part;
      if (shorten) --text.length;
      code = ParseContentText(w, text, counter, inAlternative);
      if (w.mail.simpleDecode || code != kSuccess) break;
    }
    pos = std::max<size_t>(next, part.offset + part.length);
  }
  if (!b.empty()) w.boundaries.pop_back();
  return code;
}

bool IsHtmlBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == 0xA0 || c == 0x3000 ||
         (c >= 0x2000 && c <= 0x200D) || c == 0xFEFF;
}

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Whether an HTML body shows neither text nor a picture: only markup,
// comments, what style, script and title hold, blanks and the
// references of blanks. A bounce sends such an alternative beside the text
// that explains it.
bool HtmlShowsNothing(std::u16string_view html) {
  static constexpr std::u16string_view kBlankRefs[] = {u"nbsp;", u"#160;", u"#xa0;", u"ensp;", u"emsp;", u"thinsp;",
                                                       u"zwnj;", u"zwj;",  u"#8203;", u"#x200b;", u"#65279;"};
  static constexpr std::u16string_view kHidden[] = {u"style", u"script", u"title", u"template"};
  static constexpr std::u16string_view kShown[] = {u"img",    u"image",  u"svg",    u"object",   u"embed",
                                                   u"video",  u"canvas", u"input",  u"textarea", u"select",
                                                   u"button", u"iframe", u"picture"};
  size_t i = 0;
  while (i < html.size()) {
    const char16_t c = html[i];
    if (IsHtmlBlank(c)) {
      ++i;
    } else if (c == u'&') {
      const std::u16string lower = ToLowerCopyW(html.substr(i + 1, 8));
      size_t n = 0;
      for (std::u16string_view ref : kBlankRefs)
        if (std::u16string_view(lower).starts_with(ref)) n = ref.size();
      if (!n) return false;
      i += 1 + n;
    } else if (c != u'<') {
      return false;
    } else if (html.substr(i, 4) == u"<!--") {
      const size_t end = html.find(u"-->", i + 4);
      i = end == std::u16string_view::npos ? html.size() : end + 3;
    } else if (i + 1 < html.size() && (IsAsciiLetter(html[i + 1]) || html[i + 1] == u'/' || html[i + 1] == u'!' ||
                                       html[i + 1] == u'?')) {
      size_t nameEnd = i + 1 + (html[i + 1] == u'/');
      const size_t nameStart = nameEnd;
      while (nameEnd < html.size() && (IsAsciiLetter(html[nameEnd]) || (html[nameEnd] >= u'0' && html[nameEnd] <= u'9')))
        ++nameEnd;
      const std::u16string name = ToLowerCopyW(html.substr(nameStart, nameEnd - nameStart));
      // The tag's end, past quoted attribute values.
      size_t end = nameEnd;
      for (char16_t quote = 0; end < html.size(); ++end) {
        if (quote) {
          if (html[end] == quote) quote = 0;
        } else if (html[end] == u'"' || html[end] == u'\'') {
          quote = html[end];
        } else if (html[end] == u'>') {
          break;
        }
      }
      i = end < html.size() ? end + 1 : html.size();
      if (html[nameStart - 1] == u'/') continue;
      for (std::u16string_view shown : kShown)
        if (name == shown) return false;
      for (std::u16string_view hidden : kHidden) {
        if (name != hidden) continue;
        const std::u16string closing = u"</" + name;
        size_t close = i;
        for (; close < html.size(); ++close)
          if (html[close] == u'<' && ToLowerCopyW(html.substr(close, closing.size())) == closing) break;
        i = close;
      }
    } else {
      return false;  // a '<' that opens no tag is text
    }
  }
  return true;
}

uint32_t DecodeLfAt(EmlCompose& self, Email& mail, const std::string& lf, int depth) {
  bool oversize = false;
  size_t pos = 0;
  bool needsNamed = false;
  ParseHeader(self, mail, lf, pos, &oversize, {}, &needsNamed);
  uint32_t code = kSuccess;
  // A header that runs to the end of the text leaves no body.
  if (pos < lf.size()) {
    std::vector<std::string> boundaries;
    TextLabels labels;
    Walk w{self, mail, lf, depth, boundaries, labels};
    size_t cursor = 0;
    uint32_t counter = 0;
    Enclosure root;
    code = ParseMime(w, cursor, root, counter, false);
    // Raw 8-bit header text that is not UTF-8 is read again in the charset
    // the text names, once that is known (rare: most such text is Japanese).
    if (needsNamed && IsFallbackCharset(labels.first)) {
      size_t again = 0;
      ParseHeader(self, mail, lf, again, nullptr, labels.first);
    }
  }
  if (oversize && !HasText(mail)) {
    mail.textBody = kOversizeNotice;
    mail.attachments.clear();
  }
  // An HTML alternative that shows nothing would hide the text beside it.
  // Pictures it holds keep it, as does any inline file.
  if (!mail.skipBodies && !mail.nested && !mail.feed && !mail.textBody.empty() && !mail.htmlBody.empty() &&
      mail.inlineFiles.empty() && HtmlShowsNothing(mail.htmlBody))
    mail.htmlBody.clear();
  if (mail.feed && !mail.skipBodies) HtmlCreater().CreateHtml(mail);
  return code;
}

void MemoryLine(const char* what) {
  plat::OutputDebugStringA(" === Memory Info === ");
  char line[96];
  // Unsigned and whole: a signed print shows memory above 2 GiB as negative.
  std::snprintf(line, sizeof line, "(%s) dwAvailPhys:[%llu]\r\n", what,
                static_cast<unsigned long long>(AvailablePhys()));
  plat::OutputDebugStringA(line);
}

bool DecodeWith(EmlCompose& self, Email* email, const std::string* raw, bool simple, bool forSave,
                bool skipBodies = false) {
  if (!email || !raw) return SetResult(kNullPointer);
  if (forSave) MemoryLine("Decode_F start");
  std::string lf;
  if (uint32_t code = ConvertDecodeData(*raw, lf); code != kSuccess) return SetResult(code);
  ClearEmail(email);
  email->simpleDecode = simple;
  email->skipBodies = skipBodies;
  if (forSave) MemoryLine("Decode_F_Core start");
  return SetResult(DecodeLfAt(self, *email, lf, 0));
}

}  // namespace

namespace emlcompose {
uint32_t DecodeLf(Email& mail, const std::string& lf) {
  EmlCompose self;
  return DecodeLfAt(self, mail, lf, 0);
}
}  // namespace emlcompose

bool EmlCompose::Decode(Email* email, const std::string* raw) { return DecodeWith(*this, email, raw, false, false); }

bool EmlCompose::DecodeSimple(Email* email, const std::string* raw, int limit) {
  const bool ok = DecodeWith(*this, email, raw, true, false);
  if (email) {
    const size_t max = limit < 0 ? 281 : static_cast<size_t>(limit);
    if (email->textBody.size() > max) email->textBody.resize(max);
  }
  return ok;
}

namespace {

// DecodeForSave, the bodies skipped or not.
bool DecodeForSaveWith(EmlCompose& self, Email* email, std::string* raw, bool skipBodies) {
  const bool ok = DecodeWith(self, email, raw, false, true, skipBodies);
  const uint32_t code = GetCorvaneError();
  if (ok && !email->dateLine.empty()) {
    // Only the header is searched: a "Date:" line in the body is text. It
    // ends where the decode found its end, at the line that ends it.
    size_t headerEnd = 0;
    std::string line;
    for (size_t next = SkipBlankLinesBeforeHeader(*raw, 0); ReadHeaderLine(*raw, next, line);) headerEnd = next;
    size_t at = std::string::npos;
    if (StartsWithNoCase(*raw, "Date:")) {
      at = 0;
    } else if (const size_t i = std::string_view(*raw).substr(0, headerEnd).find("\nDate:");
               i != std::string_view::npos) {
      at = i + 1;
    }
    if (at == std::string::npos || at >= headerEnd) {
      raw->insert(0, email->dateLine);
    } else {
      size_t end = at;
      for (;;) {  // the line and its continuation lines
        const size_t lf = raw->find('\n', end);
        end = lf == std::string::npos ? raw->size() : lf + 1;
        if (end >= headerEnd || ((*raw)[end] != ' ' && (*raw)[end] != '\t')) break;
      }
      raw->replace(at, end - at, email->dateLine);
    }
  }
  MemoryLine("Decode_F end");
  SetCorvaneError(code);
  return ok;
}

}  // namespace

bool EmlCompose::DecodeForSave(Email* email, std::string* raw) { return DecodeForSaveWith(*this, email, raw, false); }

bool DecodeForFiling(Email* email, std::string* raw) {
  EmlCompose codec;
  return DecodeForSaveWith(codec, email, raw, true);
}

bool DecodeWithoutBodies(Email* email, const std::string& raw) {
  EmlCompose codec;
  return DecodeWith(codec, email, &raw, false, false, true);
}

bool EmlCompose::DecodeHeader(Email* email, const std::string* raw) {
  if (!email || !raw) return SetResult(kNullPointer);
  const size_t end = raw->find("\r\n\r\n");
  std::string lf;
  if (uint32_t code = ToLf(std::string_view(*raw).substr(0, end == std::string::npos ? raw->size() : end + 2), lf);
      code != kSuccess)
    return SetResult(code);
  ClearEmail(email);
  size_t pos = 0;
  ParseHeader(*this, *email, lf, pos, nullptr);
  return SetResult(kSuccess);
}

bool EmlCompose::GetHeader(const std::string& raw, std::string* out) {
  if (!out) return SetResult(kNullPointer);
  const size_t end = raw.find("\r\n\r\n");
  if (end == std::string::npos) return SetResult(kNotFound);
  out->assign(raw, 0, end);
  return SetResult(kSuccess);
}

namespace {

// The first header line of raw (CR LF) named `name` (a colon added when it
// has none), still folded, and the length of its name; kNotFound without one.
uint32_t FindHeaderLine(const std::string& raw, const std::string& name, std::string* line, size_t* nameLength) {
  const size_t end = raw.find("\r\n\r\n");
  std::string lf;
  if (uint32_t code = ToLf(std::string_view(raw).substr(0, end == std::string::npos ? raw.size() : end + 2), lf);
      code != kSuccess)
    return code;
  std::string key = name;
  if (key.empty() || key.back() != ':') key += ':';
  *nameLength = key.size();
  size_t pos = SkipBlankLinesBeforeHeader(lf, 0);
  while (ReadHeaderLine(lf, pos, *line))
    if (StartsWithNoCase(*line, key)) return kSuccess;
  return kNotFound;
}

}  // namespace

bool EmlCompose::GetHeaderField(const std::string& raw, const std::string& name, std::string* value) {
  if (!value) return SetResult(kNullPointer);
  std::string line;
  size_t nameLength = 0;
  if (uint32_t code = FindHeaderLine(raw, name, &line, &nameLength); code != kSuccess) return SetResult(code);
  std::string v = line.substr(nameLength);
  UnfoldHeaderValue(v, true, true);
  // A lone CR survives the LF copy; a value is one line for its callers.
  for (char& c : v)
    if (c == '\r' || c == '\n') c = ' ';
  *value = TrimBlanks(v);
  return SetResult(kSuccess);
}

namespace {

// The bytes of a listed part as its file gets them; the run's place in raw
// moves past it.
uint32_t PartBytes(const std::string& raw, const Enclosure& part, EmlCompose::EnclosureRun* run, std::string* data) {
  data->clear();
  if (part.length == 0) return kSuccess;
  LfPlace place{run->lfPlace, run->rawPlace};
  const std::u16string enc = ToLowerCopyW(part.transferEncoding);
  bool lastLineEndIsData = false;
  if (enc == u"base64") {
    // Straight from the raw text: the decoder passes over line ends.
    const LfPlace start = FindLfPlace(raw, part.offset, place);
    place = FindLfPlace(raw, size_t{part.offset} + part.length, start);
    *data = DecodeBase64Text(std::string_view(raw).substr(start.raw, place.raw - start.raw));
  } else {
    *data = LfRange(raw, part.offset, part.length, &place);
    place = FindLfPlace(raw, size_t{part.offset} + part.length, place);
    // The line end before a delimiter belongs to the delimiter; a part that
    // runs to the end of the text (a mail of one part) keeps its last one.
    lastLineEndIsData = place.raw >= raw.size();
    if (enc != u"quoted-printable" && !lastLineEndIsData && !data->empty() && data->back() == '\n')
      data->pop_back();
  }
  run->lfPlace = place.lf;
  run->rawPlace = place.raw;
  return enc == u"base64" ? kSuccess : DecodeEnclosure(*data, part, lastLineEndIsData);
}

}  // namespace

bool EmlCompose::GetEnclosure(const std::string& raw, const Enclosure& part) {
  EnclosureRun run;
  return GetEnclosure(raw, part, &run);
}

bool EmlCompose::GetEnclosure(const std::string& raw, const Enclosure& part, EnclosureRun* run) {
  if (raw.compare(0, 14, "X-Vkn-Tidewire") == 0) {
    std::string value;
    const bool has = GetHeaderField(raw, "X-Vkn-Tidewire", &value);
    if (!has || value != "contents") {
      Enclosure copy = part;
      copy.folder = u"Application Data/Tidewire/Tmp/";
      // A direct call: a link that takes the codec always takes the saver.
      return FeedItemMail::RssGetImage(raw, copy);
    }
  }
  if (!run) return SetResult(kNullPointer);
  if (part.folder.empty()) return SetResult(kBadData);
  // The name must stay inside the folder.
  if (part.name.empty() || part.name == u"." || part.name == u".." ||
      part.name.find_first_of(u"/\\") != std::u16string::npos || part.name.find(u'\0') != std::u16string::npos)
    return SetResult(kCannotCreate);
  std::u16string folder = part.folder;
  if (folder.back() != u'\\' && folder.back() != u'/') folder += u'\\';
  if (!run->checked) {
    uint64_t total = 0, totalFree = 0;
    run->freeKnown = plat::GetDiskFreeSpaceEx(folder, &run->freeBytes, &total, &totalFree);
    run->memoryShort = AvailablePhys() <= 2ull * raw.size();
    run->checked = true;
  }
  if (run->freeKnown && run->freeBytes < part.length) return SetResult(kStorageShort);
  if (run->memoryShort) return SetResult(kNoMemory);
  std::u16string path = folder + part.name;
  if (path.size() > 256) path.resize(256);
  // Only the part is converted: a message of many parts was copied whole for
  // each one.
  if (uint32_t code = CheckAllocatable(std::min<size_t>(part.length, raw.size())); code != kSuccess)
    return SetResult(code);
  // Created exclusively: an existing file is never overwritten.
  std::FILE* f = plat::WFopen(path, u"wbx");
  if (!f) {
    if (plat::GetFileAttributes(path) != plat::INVALID_FILE_ATTRIBUTES) return SetResult(kFileExists);
    return SetResult(kCannotCreate);
  }
  // Bytes decoded before are written from where they are.
  std::string own;
  if (!run->decoded) {
    if (uint32_t code = PartBytes(raw, part, run, &own); code != kSuccess) {
      std::fclose(f);
      plat::DeleteFile(path);
      return SetResult(code);
    }
  }
  const std::string& data = run->decoded ? *run->decoded : own;
  size_t written = data.empty() ? 0 : std::fwrite(data.data(), 1, data.size(), f);
  const bool closed = std::fclose(f) == 0;
  if (written < data.size() || !closed) {
    plat::DeleteFile(path);
    return SetResult(kStorageShort);
  }
  if (run->freeKnown) run->freeBytes -= std::min<uint64_t>(run->freeBytes, data.size());
  if (run->written) *run->written = run->decoded ? data : std::move(own);
  return SetResult(kSuccess);
}

bool EmlCompose::GetEnclosureBytes(const std::string& raw, const Enclosure& part, EnclosureRun* run,
                                   std::string* out) {
  if (!run || !out) return SetResult(kNullPointer);
  // A feed item's pictures come from elsewhere.
  if (raw.compare(0, 14, "X-Vkn-Tidewire") == 0) return SetResult(kBadData);
  if (!run->checked) {
    run->memoryShort = AvailablePhys() <= 2ull * raw.size();
    run->checked = true;
  }
  if (run->memoryShort) return SetResult(kNoMemory);
  if (uint32_t code = CheckAllocatable(std::min<size_t>(part.length, raw.size())); code != kSuccess)
    return SetResult(code);
  return SetResult(PartBytes(raw, part, run, out));
}

bool EmlCompose::DeleteEnclosureFromRawData(const std::string* raw, std::string* out) {
  if (!raw || !out) return SetResult(kNullPointer);
  std::string lf;
  if (uint32_t code = ConvertDecodeData(*raw, lf); code != kSuccess) return SetResult(code);
  Email mail;
  ClearEmail(&mail);
  if (uint32_t code = DecodeLfAt(*this, mail, lf, 0); code != kSuccess) return SetResult(code);
  if (mail.pictureMail) {
    if (mail.attachments.size() < 2) return SetResult(kPictureMailShort);
    mail.attachments.resize(1);
  } else {
    mail.attachments.clear();
  }
  const uint32_t code = EncodeWithoutEnclosure(*this, mail, out, lf);
  if (code != kSuccess) return SetResult(code);
  std::string date;
  if (GetHeaderField(*raw, "Date:", &date)) {
    const size_t headerEnd = out->find("\r\n\r\n");
    const size_t at = out->find("\nDate: ");
    if (at != std::string::npos && at < headerEnd) {
      const size_t from = at + 7;
      const size_t crlf = out->find("\r\n", from);
      out->replace(from, crlf - from, date);
    }
  }
  return SetResult(kSuccess);
}

bool EmlCompose::ParseAddress(std::u16string& text, std::u16string* address, std::u16string* name) {
  if (!address || !name) return SetResult(kNullPointer);
  std::string narrow, a, n;
  ConvertWtoS(text, narrow);
  SplitAddress(narrow, a, n);
  address->clear();
  name->clear();
  ConvertStringToWide(a, *address);
  ConvertStringToWide(n, *name);
  return SetResult(kSuccess);
}

bool EmlCompose::GetAddressEntries(const std::string& raw, const std::string& field,
                                   std::vector<std::u16string>* entries) {
  if (!entries) return SetResult(kNullPointer);
  entries->clear();
  std::string line;
  size_t nameLength = 0;
  const uint32_t code = FindHeaderLine(raw, field, &line, &nameLength);
  if (code == kNotFound) return SetResult(kSuccess);
  if (code != kSuccess) return SetResult(code);
  for (const std::string& entry : ReadHeaderMailboxList(Value(line, nameLength, false, false, false)))
    entries->push_back(Wide(entry));
  return SetResult(kSuccess);
}

bool EmlCompose::ParseAddress_S(std::string& text, std::string* address, std::string* name) {
  if (!address || !name) return SetResult(kNullPointer);
  address->clear();
  name->clear();
  SplitAddress(text, *address, *name);
  return SetResult(kSuccess);
}
