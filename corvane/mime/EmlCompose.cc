// The composing half of EmlCompose: Email records to raw mail, the SMTP
// envelope, and stored mail made ready for sending. Text is built with LF
// line ends and turned into CR LF as the last step. Re-entrant.
#include "corvane/mime/EmlCompose.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "corvane/mime/AddressText.h"
#include "corvane/mime/ComposeRecords_private.h"
#include "corvane/mime/DateText.h"
#include "corvane/mime/Email.h"
#include "corvane/mime/EmlCompose_private.h"
#include "corvane/mime/EncodedWords.h"
#include "corvane/mime/HeaderText.h"
#include "corvane/mime/JapaneseCharset.h"
#include "corvane/mime/PictogramEmoji.h"
#include "corvane/mime/PictogramTags.h"
#include "corvane/mime/RawEmail_S.h"
#include "corvane/mime/TransferCodec.h"
#include "corvane/store/CorvaneError.h"
#include "platform/debug/DebugOutput.h"
#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/registry/Registry.h"
#include "platform/text/CodePage.h"
#include "platform/time/Time.h"

using namespace emlcompose;

namespace emlcompose {

bool SetResult(uint32_t code) {
  if (code == 0 || code == kSuccess) {
    SetCorvaneError(kSuccess);
    return true;
  }
  SetCorvaneError(code);
  return false;
}

uint32_t CheckAllocatable(size_t size) {
  if (size < 51200) return kSuccess;
  char* probe = new (std::nothrow) char[size + 100];
  if (!probe) {
    plat::OutputDebugStringA("[EML] CAUTION !! ------->\r\n");
    plat::OutputDebugStringA("[EML] Cannot alloc Heap Memory\r\n");
    char line[64];
    std::snprintf(line, sizeof line, "[EML] alloc size :[%zu]\r\n", size);
    plat::OutputDebugStringA(line);
    plat::OutputDebugStringA("[EML] CAUTION !! <-------\r\n");
    return kNoMemory;
  }
  delete[] probe;
  return kSuccess;
}

// Both conversions copy whole runs between line ends: mail is mostly long
// runs of Base64 lines, and a byte-wise copy was the parser's hot spot.
uint32_t ToLf(std::string_view in, std::string& out) {
  if (uint32_t code = CheckAllocatable(in.size()); code != kSuccess) return code;
  out.clear();
  out.reserve(in.size());
  size_t from = 0;
  for (size_t cr = in.find('\r'); cr != std::string_view::npos; cr = in.find('\r', cr + 1)) {
    if (cr + 1 >= in.size() || in[cr + 1] != '\n') continue;
    out.append(in.data() + from, cr - from);
    from = cr + 1;
  }
  out.append(in.data() + from, in.size() - from);
  return kSuccess;
}

namespace {

// The CRs dropped by the LF copy whose place in `in` is in [from, to). The
// compiler vectorizes the blocks of fixed length; a plain loop it did not.
size_t DroppedCrs(std::string_view in, size_t from, size_t to) {
  to = std::min(to, in.empty() ? 0 : in.size() - 1);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(in.data());
  size_t n = 0, i = from;
  for (; i + 64 <= to; i += 64) {
    unsigned char block = 0;  // at most 64
    for (size_t j = 0; j < 64; ++j) block += (p[i + j] == '\r') & (p[i + j + 1] == '\n');
    n += block;
  }
  for (; i < to; ++i) n += (p[i] == '\r') & (p[i + 1] == '\n');
  return n;
}

}  // namespace

LfPlace FindLfPlace(std::string_view in, size_t offset, LfPlace from) {
  // The LF place of raw place p is p less the CRs dropped before it, so p
  // grows by the CRs counted until none are new. Only the bytes between
  // `from` and the place are counted, not walked line by line.
  if (offset < from.lf) from = LfPlace{};
  size_t start = std::min(from.raw + (offset - from.lf), in.size());
  for (size_t dropped = DroppedCrs(in, from.raw, start); dropped != 0 && start < in.size();) {
    const size_t next = std::min(start + dropped, in.size());
    dropped = DroppedCrs(in, start, next);
    start = next;
  }
  return LfPlace{offset, start};
}

std::string LfRange(std::string_view in, size_t offset, size_t length, LfPlace* near) {
  const LfPlace place = FindLfPlace(in, offset, near ? *near : LfPlace{});
  if (near) *near = place;
  const size_t start = place.raw;
  if (start >= in.size()) return {};
  std::string out;
  const size_t end = length;
  size_t from = start, at = 0;  // the next kept byte and how many LF bytes are out
  for (size_t cr = in.find('\r', start); cr != std::string_view::npos && at < end; cr = in.find('\r', cr + 1)) {
    if (cr + 1 >= in.size() || in[cr + 1] != '\n') continue;
    const size_t n = std::min(cr - from, end - at);
    out.append(in.data() + from, n);
    at += n;
    from = cr + 1;
  }
  if (at < end) out.append(in.data() + from, std::min(in.size() - from, end - at));
  return out;
}

uint32_t ToCrLf(std::string_view in, std::string& out) {
  size_t bare = 0;
  for (size_t lf = in.find('\n'); lf != std::string_view::npos; lf = in.find('\n', lf + 1))
    if (lf == 0 || in[lf - 1] != '\r') ++bare;
  if (uint32_t code = CheckAllocatable(in.size() + bare); code != kSuccess) return code;
  out.clear();
  out.reserve(in.size() + bare);
  size_t from = 0;
  for (size_t lf = in.find('\n'); lf != std::string_view::npos; lf = in.find('\n', lf + 1)) {
    if (lf != 0 && in[lf - 1] == '\r') continue;
    out.append(in.data() + from, lf - from);
    out += '\r';
    from = lf;
  }
  out.append(in.data() + from, in.size() - from);
  return kSuccess;
}

void AddBoundary(std::string& out, const char* boundary, bool more) {
  out += "\n--";
  out += boundary;
  out += more ? "\n" : "--";
}

void AddMimeHeader(std::string& out, const char* boundary, const char* subtype, bool preamble) {
  out += "Content-Type: multipart/";
  out += subtype;
  out += ";\n boundary=\"";
  out += boundary;
  out += "\"\n";
  if (preamble) out += "\nThis is a multipart message in Mime 1.0 format\n";
  AddBoundary(out, boundary, true);
}

}  // namespace emlcompose

namespace {

// Pictogram text goes out in lines of at most 300 characters, as the
// carrier's phones show it. Any other text keeps its lines: a body with a
// line over the 998 octets that RFC 5322 allows goes quoted-printable,
// whose soft line breaks every reader joins again.
constexpr size_t kMaxLine = 300;
constexpr size_t kMaxOctets = 998;
constexpr size_t kTagWindow = 13;

// The bytes of the longest line.
size_t LongestLine(std::string_view text) {
  size_t longest = 0;
  for (size_t from = 0; from < text.size();) {
    size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    longest = std::max(longest, end - from);
    from = end + 1;
  }
  return longest;
}

// Wide text: an over-long line is broken before a '<' among the 13
// characters before the break, so a pictogram tag is not split. The breaks
// are found first and the text then moved apart once, from the back: breaks
// inserted one by one would move the rest of a long line each time, and a
// copy built afresh would take a second text of the body's size.
void BreakLongLines(std::u16string& text) {
  std::vector<size_t> breaks;  // a line end goes before each of these
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\n') {
      count = 0;
      continue;
    }
    if (count >= kMaxLine) {
      // The window lies inside the line (kMaxLine > kTagWindow) and after
      // the previous break.
      size_t at = i;
      for (size_t j = i - kTagWindow; j < i; ++j)
        if (text[j] == u'<') {
          at = j;
          break;
        }
      breaks.push_back(at);
      count = i - at;
    }
    ++count;
  }
  if (breaks.empty()) return;
  size_t end = text.size();
  text.resize(text.size() + breaks.size());
  char16_t* d = text.data();
  for (size_t b = breaks.size(); b-- > 0;) {
    const size_t from = breaks[b];
    std::memmove(d + from + b + 1, d + from, (end - from) * sizeof(char16_t));
    d[from + b] = u'\n';
    end = from;
  }
}

// Pictogram text in ISO-2022-JP: a line is broken once it has reached 300
// bytes, before a tag start when one is near, and only between characters.
// A break inside a double-byte run closes the run before the line end and
// reopens it after, so no line end sits between the bytes of a character
// and the decoded text keeps every character. Built afresh as the wide form.
void BreakLongLinesJis(std::string& text) {
  static const std::string kToAscii = "\x1b(B";
  static const std::string kToKanji = "\x1b$B";
  if (LongestLine(text) <= kMaxLine) return;  // most text: nothing to copy
  const std::string in = std::move(text);
  std::string& out = text;
  out.clear();
  out.reserve(in.size() + in.size() / kMaxLine * 7 + 7);
  bool kanji = false;
  size_t asciiFrom = 0;  // where the current single-byte run began, in out
  size_t count = 0;
  size_t i = 0;
  while (i < in.size()) {
    const unsigned char c = static_cast<unsigned char>(in[i]);
    if (c == '\n') {
      out += '\n';
      count = 0;
      asciiFrom = out.size();
      ++i;
      continue;
    }
    size_t step = 1;
    bool escape = false;
    if (c == 0x1b && i + 2 < in.size() && (in[i + 1] == '$' || in[i + 1] == '(')) {
      step = 3;
      escape = true;
    } else if (kanji || c >= 0x80) {
      step = (i + 1 < in.size() && in[i + 1] != '\n') ? 2 : 1;
    }
    if (count >= kMaxLine && !escape) {
      if (kanji) {
        out += kToAscii + "\n" + kToKanji;
        count = kToKanji.size();
      } else {
        size_t at = out.size();
        for (size_t j = std::max(asciiFrom, out.size() >= kTagWindow ? out.size() - kTagWindow : 0); j < out.size();
             ++j)
          if (out[j] == '<') {
            at = j;
            break;
          }
        out.insert(at, 1, '\n');
        asciiFrom = at + 1;
        count = out.size() - asciiFrom;
      }
    }
    if (escape) {
      kanji = in[i + 1] == '$';
      if (!kanji) asciiFrom = out.size() + 3;
    } else if (c >= 0x80 && !kanji) {
      asciiFrom = out.size() + step;  // a raw pair is no tag start
    }
    count += step;
    out.append(in, i, step);
    i += step;
  }
}

std::string SafeNarrow(const std::u16string& text) {
  std::string out;
  ConvertWideToSjis(HeaderSafeText(text), out);
  return out;
}

// A file name as the part headers carry it: no line breaks, no quote or
// backslash.
std::u16string CleanFileName(const std::u16string& name) {
  std::u16string clean = HeaderSafeText(name);
  std::erase_if(clean, [](char16_t c) { return c == u'"' || c == u'\\'; });
  return clean;
}

// Half-width kana and the characters ISO-2022-JP lacks keep their form only
// in UTF-8.
bool NameNeedsUtf8(std::u16string_view name) {
  return HasCharactersBeyondJis(name) ||
         std::any_of(name.begin(), name.end(), [](char16_t c) { return c >= 0xFF61 && c <= 0xFF9F; });
}

// The mail goes out in UTF-8 when its text holds a character the code page
// has and ISO-2022-JP lacks (①, 髙): under an ISO-2022-JP label readers
// show something else in its place. Any other mail stays ISO-2022-JP.
bool MailNeedsUtf8(const Email& m) {
  for (const std::u16string* text : {&m.subject, &m.textBody, &m.htmlBody, &m.fromName, &m.replyTo})
    if (HasCharactersBeyondJis(*text)) return true;
  for (const std::vector<std::u16string>* list : {&m.to, &m.cc, &m.bcc})
    for (const std::u16string& entry : *list)
      if (HasCharactersBeyondJis(entry)) return true;
  for (const std::vector<Enclosure>* files : {&m.attachments, &m.inlineFiles})
    for (const Enclosure& e : *files)
      if (HasCharactersBeyondJis(e.name)) return true;
  return false;
}

// An RFC 2231 parameter in UTF-8 ("filename*=UTF-8''%E4%BC%9A..."): readers
// that know it take it before the encoded words, which RFC 2047 does not
// allow inside a quoted string. A long value is cut into sections between
// characters, one a line.
void AppendExtendedParameter(std::string& out, const char* param, std::u16string_view value) {
  static constexpr size_t kSectionRoom = 60;  // a section line within 78 characters
  static constexpr std::string_view kPlain = "!#$&+-.^_`|~";
  static const char kHex[] = "0123456789ABCDEF";
  const std::string bytes = plat::WideToUtf8(PictogramsAsUnicode(value));
  std::vector<std::string> sections{"UTF-8''"};
  for (size_t i = 0; i < bytes.size();) {
    size_t n = 1;  // the bytes of one character
    while (i + n < bytes.size() && (static_cast<uint8_t>(bytes[i + n]) & 0xC0) == 0x80) ++n;
    std::string encoded;
    for (size_t k = i; k < i + n; ++k) {
      const auto c = static_cast<uint8_t>(bytes[k]);
      const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      if (alnum || (c != 0 && kPlain.find(static_cast<char>(c)) != std::string_view::npos)) {
        encoded += static_cast<char>(c);
      } else {
        encoded += '%';
        encoded += kHex[c >> 4];
        encoded += kHex[c & 15];
      }
    }
    if (sections.back().size() + encoded.size() > kSectionRoom && sections.back().size() > 7) sections.emplace_back();
    sections.back() += encoded;
    i += n;
  }
  if (sections.size() == 1) {
    out += std::string(";\n ") + param + "*=" + sections[0];
    return;
  }
  for (size_t k = 0; k < sections.size(); ++k)
    out += std::string(";\n ") + param + "*" + std::to_string(k) + "*=" + sections[k];
}

// The type of a file part. A base64 part may not carry a composite type
// (message/*, multipart/*): readers then refuse it, so an attached .eml goes
// out as plain bytes under its name.
std::string FilePartType(const std::u16string& mediaType) {
  std::string type;
  ConvertWideToSjis(mediaType, type);
  if (StartsWithNoCase(type, "message/") || StartsWithNoCase(type, "multipart/")) return "application/octet-stream";
  return type;
}

// One file part's delimiter and header. The name is an encoded word in
// Content-Type for the readers that know no other form, and RFC 2231 text
// in Content-Disposition.
void AppendFilePartHeader(std::string& out, const std::string& boundary, const Enclosure& e,
                          const std::string& type) {
  const std::u16string name = CleanFileName(e.name);
  out += "\n\n--" + boundary + "\n";
  out += "Content-Type: " + type + ";\n name=\"" + EncodeHeaderText(name, NameNeedsUtf8(name)) + "\"\n";
  out += "Content-Transfer-Encoding: base64\n";
  out += std::string("Content-Disposition: ") + (e.isInline ? "inline" : "attachment");
  if (IsAsciiText(name)) out += ";\n filename=\"" + EncodeHeaderText(name) + "\"";
  else AppendExtendedParameter(out, "filename", name);
  out += "\n";
  if (!e.contentId.empty()) out += "Content-ID: <" + SafeNarrow(e.contentId) + ">\n";
  out += "\n";
}

void EncodeMailHeader(EmlCompose& self, std::string& out, Email* mail, RawEmail_S* envelope) {
  const bool utf8 = MailNeedsUtf8(*mail);
  out += "From: ";
  out += FormatAddressField(mail->from, mail->fromName, utf8);
  self.makeAddressField(out, mail, envelope);
  self.makeDateField(out, mail);
  out += "\nSubject: ";
  out += EncodeHeaderText(mail->subject, utf8);
  out += "\n";
  if (!mail->replyTo.empty()) {
    out += "Reply-To: ";
    out += EncodeHeaderText(mail->replyTo, utf8);
    out += "\n";
  }
  self.makeInReplyToField(out, mail);
  out += "Mime-Version: 1.0\n";
  out += "X-Mailer: varken Quillo/1.40 (T-LUMA5)";
  if (mail->pictureMail) out += " [PictureMail]";
  out += "\n";
  envelope->envelopeSender = ExtractAddressW(mail->from);
}

// Attachments, which the HTML does not show, go in multipart/mixed around
// the rest; the pictures the HTML shows go in multipart/related with it.
void EncodeMimeHeader(std::string& out, const Email& mail, MimeFlags& flags) {
  flags.needMixed = !mail.attachments.empty();
  flags.hasHtml = !mail.htmlBody.empty();
  flags.needRelated = !mail.inlineFiles.empty();
  flags.topLevel = true;
  if (flags.needMixed) {
    AddMimeHeader(out, kMixed, "mixed", flags.topLevel);
    flags.topLevel = false;
  }
  if (flags.needRelated) {
    AddMimeHeader(out, kRelated, "related", false);
    flags.topLevel = false;
  }
  if (flags.hasHtml) AddMimeHeader(out, kAlternative, "alternative", flags.topLevel);
}

// A character outside the part's charset is written as a numeric character
// reference, which every reader shows; ISO-2022-JP would carry a '?'.
std::u16string WithReferencesOutsideCodePage(const std::u16string& html) {
  std::u16string out;
  out.reserve(html.size());
  for (size_t i = 0; i < html.size(); ++i) {
    const char16_t c = html[i];
    size_t n = 1;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < html.size() && html[i + 1] >= 0xDC00 && html[i + 1] <= 0xDFFF) n = 2;
    char bytes[8];
    bool lacking = false;
    if (c < 0x80 || (plat::WideCharToMultiByte(plat::CP_932, 0, &html[i], static_cast<int>(n), bytes, sizeof bytes,
                                               nullptr, &lacking) > 0 &&
                     !lacking)) {
      out.append(html, i, n);
      continue;
    }
    const char32_t code = n == 2 ? 0x10000 + ((c - 0xD800) << 10) + (html[i + 1] - 0xDC00) : c;
    out += u"&#" + plat::Utf8ToWide(std::to_string(static_cast<uint32_t>(code))) + u";";
    i += n - 1;
  }
  return out;
}

// The editor's META tag names ISO-2022-JP: in a UTF-8 part it names UTF-8,
// or a reader that takes the tag's word reads other characters.
void NameUtf8InMetaTags(std::u16string& html) {
  static constexpr std::u16string_view kOld = u"charset=iso-2022-jp";
  std::u16string lower = ToLowerCopyW(html);
  for (size_t at = 0; (at = lower.find(u"<meta", at)) != std::u16string::npos; ++at) {
    const size_t end = lower.find(u'>', at);
    const size_t name = lower.find(kOld, at);
    if (name == std::u16string::npos || name > end) continue;
    html.replace(name, kOld.size(), u"charset=UTF-8");
    lower.replace(name, kOld.size(), u"charset=utf-8");
  }
}

void MakeHtmlBodyField(std::string& out, const Email& mail, bool utf8) {
  std::u16string html = mail.htmlBody;
  ReplaceAllW(html, u"\r\n", u"\n");
  if (utf8) NameUtf8InMetaTags(html);
  AddBoundary(out, kAlternative, true);
  out += utf8 ? "Content-Type: text/html; charset=\"UTF-8\"\n" : "Content-Type: text/html; charset=\"iso-2022-jp\"\n";
  out += "Content-Transfer-Encoding: quoted-printable\n\n";
  out += utf8 ? EncodeQuotedPrintable(plat::WideToUtf8(PictogramsAsUnicode(html)))
              : EncodeQuotedPrintableJis(WithReferencesOutsideCodePage(html));
  AddBoundary(out, kAlternative, false);
}

// The inline files and attachments; closes the parts it opened.
uint32_t EncodeEnclosure(EmlCompose& self, std::string& out, Email& mail, const MimeFlags& flags) {
  std::string related = kRelated, mixed = kMixed;
  if (flags.needRelated) {
    for (Enclosure& e : mail.inlineFiles) e.isInline = true;
    if (uint32_t code = self.encodeMimeFiles(out, related, mail.inlineFiles); code != kSuccess) return code;
    AddBoundary(out, kRelated, false);
  }
  if (flags.needMixed) {
    if (uint32_t code = self.encodeMimeFiles(out, mixed, mail.attachments); code != kSuccess) return code;
    AddBoundary(out, kMixed, false);
  }
  return kSuccess;
}

bool EncodeCore(EmlCompose& self, Email* mail, std::string* out, RawEmail_S* envelope) {
  std::string work;
  MimeFlags flags;
  EncodeMailHeader(self, work, mail, envelope);
  EncodeMimeHeader(work, *mail, flags);
  self.makeBodyField(work, mail);
  if (flags.hasHtml) MakeHtmlBodyField(work, *mail, MailNeedsUtf8(*mail));
  if (uint32_t code = EncodeEnclosure(self, work, *mail, flags); code != kSuccess) return SetResult(code);
  work += '\n';
  if (ToCrLf(work, *out) != kSuccess) {
    out->clear();
    return SetResult(kNoMemory);
  }
  plat::OutputDebugStringA("EmlCompose::Encode() end\r\n");
  return SetResult(kSuccess);
}

// Logical header lines of CR LF text: [start, end) including the line end
// of the last physical line.
struct HeaderLine {
  size_t start;
  size_t end;
};

std::vector<HeaderLine> SplitHeaderLines(const std::string& raw, size_t headerEnd) {
  std::vector<HeaderLine> lines;
  size_t pos = 0;
  while (pos < headerEnd) {
    size_t end = pos;
    for (;;) {
      size_t lf = raw.find('\n', end);
      end = lf == std::string::npos ? raw.size() : lf + 1;
      if (end >= headerEnd || (raw[end] != ' ' && raw[end] != '\t')) break;
    }
    if (end > headerEnd) end = headerEnd;
    lines.push_back({pos, end});
    pos = end;
  }
  return lines;
}

// Part headers as the file step writes them, data copied from the source.
void MakeEnclosureFieldFromRawData(std::string& out, const char* boundary, const std::vector<Enclosure>& files,
                                   const std::string& lf) {
  for (const Enclosure& e : files) {
    AppendFilePartHeader(out, boundary, e, FilePartType(MediaTypeOf(e.name)));
    if (e.offset < lf.size()) out.append(lf, e.offset, e.length);
  }
}

}  // namespace

namespace emlcompose {

uint32_t EncodeWithoutEnclosure(EmlCompose& self, Email& mail, std::string* out, const std::string& lf) {
  std::string work;
  MimeFlags flags;
  RawEmail_S envelope;
  EncodeMailHeader(self, work, &mail, &envelope);
  EncodeMimeHeader(work, mail, flags);
  self.makeBodyField(work, &mail);
  if (flags.hasHtml) MakeHtmlBodyField(work, mail, MailNeedsUtf8(mail));
  // A picture mail keeps its picture; other mail has no attachments left.
  if (flags.needRelated) {
    for (Enclosure& e : mail.inlineFiles) e.isInline = true;
    MakeEnclosureFieldFromRawData(work, kRelated, mail.inlineFiles, lf);
    AddBoundary(work, kRelated, false);
  }
  if (flags.needMixed) {
    MakeEnclosureFieldFromRawData(work, kMixed, mail.attachments, lf);
    AddBoundary(work, kMixed, false);
  }
  if (ToCrLf(work, *out) != kSuccess) {
    out->clear();
    return kNoMemory;
  }
  plat::OutputDebugStringA("EmlCompose::EncodeWithoutEnclosure() end\r\n");
  return kSuccess;
}

}  // namespace emlcompose

EmlCompose::EmlCompose() = default;
EmlCompose::~EmlCompose() = default;

uint32_t EmlCompose::GetErrorInfo() { return GetCorvaneError(); }

void EmlCompose::clearEmail(Email* email) { ClearEmail(email); }

bool EmlCompose::Encode(Email* email, std::string* out, RawEmail_S* envelope) {
  if (!email || !out || !envelope) return SetResult(kNullPointer);
  return EncodeCore(*this, email, out, envelope);
}

bool EmlCompose::Encode(Email* email, std::string* out) {
  plat::OutputDebugStringA("EmlCompose::Encode() string version\r\n");
  RawEmail_S envelope;
  return Encode(email, out, &envelope);
}

bool EmlCompose::Encode(Email* email, RawEmail_S* envelope) {
  plat::OutputDebugStringA("EmlCompose::Encode() RawEmail version\r\n");
  if (!envelope || !envelope->text) return SetResult(kNullPointer);
  return Encode(email, envelope->text, envelope);
}

void EmlCompose::makeAddressField(std::string& out, Email* email, RawEmail_S* envelope) {
  const bool utf8 = MailNeedsUtf8(*email);
  const std::pair<const char*, const std::vector<std::u16string>*> fields[] = {
      {"To: ", &email->to}, {"Cc: ", &email->cc}, {"Bcc: ", &email->bcc}};
  for (const auto& [name, list] : fields) {
    if (list->empty()) continue;
    out += "\n";
    out += name;
    for (const std::u16string& entry : *list) {
      // The display name typed with an address is kept: a draft reopens
      // as it was written, a recipient sees who the mail went to.
      std::u16string address, name;
      SplitAddressW(entry, address, name);
      // Only a name before a whole "<address>"; other entries as they are.
      const size_t lt = entry.rfind(u'<');
      if (lt == std::u16string::npos || entry.find(u'>', lt) == std::u16string::npos) name.clear();
      const std::string field = name.empty() ? ExtractAddressW(entry) : FormatAddressField(address, name, utf8);
      out += field;
      out += ",\n ";
      if (envelope) envelope->recipients.push_back(ExtractAddress(field));
    }
    out.resize(out.size() - 3);
  }
}

void EmlCompose::makeDateField(std::string& out, Email* email) {
  plat::SYSTEMTIME now;
  plat::GetLocalTime(&now);
  std::string zone;
  if (!TimeZoneSuffix(zone)) zone = "+0000";
  char line[96];
  std::snprintf(line, sizeof line, "%s, %02d %s %04d %02d:%02d:%02d %s", WeekdayName(now.wDayOfWeek), now.wDay,
                MonthName(now.wMonth), now.wYear, now.wHour, now.wMinute, now.wSecond, zone.c_str());
  out += "\nDate: ";
  out += line;
  if (email) {
    email->date = now;
    ConvertStringToWide(zone, email->timeZone);
  }
}

void EmlCompose::makeInReplyToField(std::string& out, Email* email) {
  if (email->messageId.empty()) return;
  const std::string id = "<" + SafeNarrow(email->messageId) + ">";
  out += "In-Reply-To: " + id + "\n";
  out += "References: ";
  if (email->references.empty()) {
    out += id;
  } else {
    const std::u16string& first = email->inReplyTo.empty() ? email->references : email->inReplyTo;
    out += "<" + SafeNarrow(first) + "> " + id;
  }
  out += "\n";
}

void EmlCompose::makeMessageIdField(std::string& out, const char* right) {
  plat::SYSTEMTIME now;
  plat::GetLocalTime(&now);
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d.z%04d.", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond, now.wMilliseconds);
  std::string tail = right ? right : "";
  for (char& c : tail)
    if (c == '\r' || c == '\n' || c == '\0' || c == '>') c = '_';
  out += "Message-Id: <";
  out += stamp;
  out += tail;
  out += ">";
}

void EmlCompose::makeBodyField(std::string& out, Email* email) {
  const bool hasHtml = !email->htmlBody.empty();
  std::u16string body;
  // Room for the line breaks added below, so they need no second copy.
  body.reserve(email->textBody.size() + email->textBody.size() / kMaxLine + 1);
  body = email->textBody;
  ReplaceAllW(body, u"\r\n", u"\n");
  std::string narrow;
  bool pictogram = false;
  bool utf8 = false;
  const char* charset;
  if (IsAsciiText(std::u16string_view(body))) {
    charset = hasHtml ? "iso-2022-jp" : "us-ascii";
    narrow.reserve(body.size());
    for (char16_t c : body) narrow += static_cast<char>(c);
  } else if (MailNeedsUtf8(*email)) {
    utf8 = true;
    charset = "\"UTF-8\"";
    std::u16string tagged;
    pictogram = ExpandPictogramTagsWide(body, tagged);
    if (pictogram && !email->feed) {
      // Broken in characters first, so that no tag is split, then again:
      // tags make lines longer than they were.
      BreakLongLines(body);
      ExpandPictogramTagsWide(body, tagged);
      BreakLongLines(tagged);
    }
    narrow = plat::WideToUtf8(PictogramsAsUnicode(tagged));
  } else {
    charset = "\"iso-2022-jp\"";
    pictogram = ConvertWideToJisWithTags(body, narrow) == 1;
    if (pictogram && !email->feed) {
      // As above; escape sequences make lines longer too.
      BreakLongLines(body);
      narrow.clear();
      ConvertWideToJisWithTags(body, narrow);
      BreakLongLinesJis(narrow);
    }
  }
  out += pictogram ? "Content-Type: text/x-vornote; charset=" : "Content-Type: text/plain; charset=";
  out += charset;
  out += "\n";
  const bool quoted = utf8 || LongestLine(narrow) > kMaxOctets;
  if (quoted) out += "Content-Transfer-Encoding: quoted-printable\n";
  else if (hasHtml) out += "Content-Transfer-Encoding: 7bit\n";
  out += "\n";
  if (!quoted) {
    out += narrow;
    return;
  }
  QuotedPrintableEncoder encoder;
  encoder.Process(narrow, out, true, false);
}

uint32_t EmlCompose::encodeFile(std::u16string path, std::string* out) {
  std::FILE* f = plat::WFopen(path, u"rb");
  if (!f) {
    char line[64];
    std::snprintf(line, sizeof line, "encodeFile() open ERROR [%x]\r\n", plat::GetLastError());
    plat::OutputDebugStringA(line);
    return kFileOpen;
  }
  std::string bytes;
  char buf[16384];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return kFileOpen;
  const std::string b64 = Base64Encode(bytes.data(), bytes.size());
  const size_t full = bytes.size() / 3 * 4;  // characters of complete groups
  out->reserve(out->size() + b64.size() + b64.size() / 76 + 1);
  size_t i = 0;
  for (; i + 76 <= full; i += 76) {
    out->append(b64, i, 76);
    *out += '\n';
  }
  out->append(b64, i, std::string::npos);
  return kSuccess;
}

uint32_t EmlCompose::encodeMimeFiles(std::string& out, std::string& boundary, std::vector<Enclosure> files) {
  for (const Enclosure& e : files)
    if (plat::GetFileAttributes(e.folder + e.name) == plat::INVALID_FILE_ATTRIBUTES) return kFileMissing;
  for (const Enclosure& e : files) {
    AppendFilePartHeader(out, boundary, e, FilePartType(MimeTypeId(e.name)));
    if (uint32_t code = encodeFile(e.folder + e.name, &out); code != kSuccess) return code;
  }
  return kSuccess;
}

void EmlCompose::EmlToRawEmailS(std::string* raw, RawEmail_S* envelope) {
  if (!raw || !envelope || !envelope->text) return;
  for (const char* name : {"To:", "Cc:", "Bcc:"}) {
    std::string value;
    if (!GetHeaderField(*raw, name, &value)) continue;
    for (const std::string& address : ToAddressList(SplitAddressList(value)))
      if (!address.empty()) envelope->recipients.push_back(ExtractAddress(address));
  }
  std::string from;
  if (GetHeaderField(*raw, "From:", &from)) envelope->envelopeSender = ExtractAddress(from);

  // Only the header is searched: a "Date:" or "Bcc:" line in the body stays.
  size_t headerEnd = raw->find("\r\n\r\n");
  headerEnd = headerEnd == std::string::npos ? raw->size() : headerEnd + 2;
  std::string fresh;
  makeDateField(fresh, nullptr);
  fresh.erase(0, 1);  // its leading LF
  fresh += "\r\n";
  makeMessageIdField(fresh, envelope->envelopeSender.c_str());
  fresh += "\r\n";

  std::string& text = *envelope->text;
  text.clear();
  text.reserve(raw->size() + fresh.size() + 64);
  bool dated = false;
  for (const HeaderLine& line : SplitHeaderLines(*raw, headerEnd)) {
    std::string_view view(*raw);
    view = view.substr(line.start, line.end - line.start);
    if (StartsWithNoCase(view, "bcc:")) continue;
    if (StartsWithNoCase(view, "date:")) {
      if (!dated) text += fresh;
      dated = true;
      continue;
    }
    text.append(view);
  }
  if (!dated) {
    if (!text.empty() && text.back() != '\n') text += "\r\n";
    text += fresh;
  }
  text.append(*raw, headerEnd, std::string::npos);

  uint32_t paranoia = 1;
  const uint32_t rc =
      plat::RegQueryDword(plat::HKEY_CURRENT_USER, u"Software\\VARKEN\\Quillo", u"paranoia", &paranoia);
  if (rc == 0 && paranoia != 1) return;
  if (text.find("Content-Type: multipart/mixed;") != std::string::npos ||
      text.find("Content-Type: multipart/alternative;") != std::string::npos ||
      text.find("Content-Type: multipart/related;") != std::string::npos)
    return;
  text += "\r\n\r\n-----------------\r\nsent from T-LUMA5\r\n";
}
