// The feed item text and its line information. Re-entrant; see FeedItemMail.h.
#include "corvane/mime/FeedItemMail.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "corvane/mime/Email.h"
#include "corvane/mime/EncodedWords.h"
#include "corvane/mime/FeedCompose_private.h"
#include "corvane/mime/FeedItemErrorCodes.h"
#include "corvane/mime/HeaderText.h"
#include "corvane/mime/JapaneseCharset.h"
#include "corvane/mime/RawEmail_S.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/mime/ImageCreater.h"
#include "corvane/mime/TransferCodec.h"
#include "platform/debug/DebugOutput.h"
#include "platform/files/Files.h"
#include "platform/memory/MemoryStatus.h"
#include "platform/text/CodePage.h"

namespace {

using namespace feedcompose;

constexpr char16_t kFeedTmpFolder[] = u"Application Data/Tidewire/Tmp/";

// A feed's text as a header value in Shift_JIS: a line break in a feed field
// must not start a header line of its own.
std::string SjisValue(const std::u16string& text) {
  std::string out;
  ConvertWideToSjis(HeaderSafeText(text), out);
  return out;
}

void RssEncodeMailHeader(const Email& m, std::string& t) {
  t += "X-Vkn-Tidewire\n";
  t += "From: " + SjisValue(m.from) + "\n";
  t += "Date: " + SjisValue(m.dateText) + "\n";
  t += "Subject: " + EncodeHeaderText(m.subject) + "\n";
  t += "x-ml-name: " + EncodeHeaderText(m.mlName) + "\n";
  if (!m.feedDownloadValue.empty()) t += "X-Feed-Download: " + EncodeHeaderText(m.feedDownloadValue) + "\n";
  if (!m.replyTo.empty()) t += "Reply-To: " + EncodeHeaderText(m.replyTo) + "\n";
  if (!m.messageId.empty()) t += "Message-Id: " + SjisValue(m.messageId) + "\n";
  if (!m.references.empty()) t += "In-Reply-To: " + SjisValue(m.references) + "\n";
  t += "Mime-Version: 1.0\n";
}

// The information service's header lines; true when the remaining
// attachments are to be written as file parts under the mixed boundary.
bool RssEncodeKinfoHeader(Email& m, std::string& t, bool& topLevel) {
  const Enclosure first = m.attachments.front();
  if (first.feedImage || first.isInline) {
    AddMimeHeader(t, kMixed, "mixed", topLevel);
    topLevel = false;
  }
  bool dropFirst = false, dropLast = false;
  if (!first.isInline && !first.fileName.empty()) {
    t += "X-Feed-Contents: " + SjisValue(first.fileName) + "\n";
    dropFirst = true;
  }
  const Enclosure& image = m.attachments.size() > 1 ? m.attachments[1] : first;
  if (!first.feedImage && !image.folder.empty()) {
    t += "X-Feed-Image: " + SjisValue(image.folder) + "\n";
    dropLast = true;
  }
  // An entry marked twice (the only one) goes once.
  if (dropLast) m.attachments.pop_back();
  if (dropFirst && !m.attachments.empty())
    m.attachments.erase(m.attachments.begin());
  return first.feedImage || first.isInline;
}

// The HTML part of a feed item, with its inline files under multipart/related.
uint32_t MakeHtmlField(const Email& m, std::string& t) {
  bool related = !m.inlineFiles.empty();
  if (related) AddMimeHeader(t, kFeedRelated, "related", false);
  std::u16string html = m.htmlBody;
  ReplaceAllW(html, u"\r\n", u"\n");
  t += "Content-Type: text/html; charset=";
  if (IsAsciiText(std::u16string_view(html))) {
    t += "us-ascii\n\n";
    for (char16_t c : html) t += static_cast<char>(c);
  } else {
    std::string jis;
    ConvertWideToJis(html, jis);
    t += "\"iso-2022-jp\"\n\n" + jis;
  }
  if (related) {
    if (uint32_t code = EncodeMimeFiles(t, kFeedRelated, m.inlineFiles)) return code;
    AddBoundary(t, kFeedRelated, false);
  }
  return 0;
}

bool Compose(Email* m, std::string* out) {
  plat::OutputDebugStringA("EmlCompose::RssEncode()\r\n");
  m->feed = true;
  bool hasHtml = !m->htmlBody.empty();
  bool topLevel = true;
  std::string t;
  RssEncodeMailHeader(*m, t);
  bool writeRest = !m->attachments.empty() && RssEncodeKinfoHeader(*m, t, topLevel);
  if (hasHtml) AddMimeHeader(t, kAlternative, "alternative", topLevel);
  MakeBodyField(t, *m, hasHtml);
  if (hasHtml) {
    AddBoundary(t, kAlternative, true);
    if (uint32_t code = MakeHtmlField(*m, t)) {
      SetCorvaneError(code);
      return false;
    }
    AddBoundary(t, kAlternative, false);
  }
  if (writeRest) {
    if (uint32_t code = EncodeMimeFiles(t, kMixed, m->attachments)) {
      SetCorvaneError(code);
      return false;
    }
    AddBoundary(t, kMixed, false);
  }
  std::string crlf;
  try {
    crlf.reserve(t.size() + t.size() / 8);
  } catch (const std::bad_alloc&) {
    SetCorvaneError(CRVN_ERR_FEEDITEM_NO_MEMORY);
    return false;
  }
  for (char c : t) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  *out = std::move(crlf);
  SetCorvaneError(0x2000000);
  return true;
}

// The value of a header line of the stored item (before its first empty
// line), unfolded and decoded to Shift_JIS; false when there is none.
bool HeaderValue(const std::string& raw, const char* name, std::string* value) {
  size_t end = raw.find("\r\n\r\n");
  std::string head = raw.substr(0, end == std::string::npos ? raw.size() : end + 2);
  std::string lowerName = ToLowerCopy(name);
  size_t pos = 0;
  while (pos < head.size()) {
    size_t eol = head.find("\r\n", pos);
    if (eol == std::string::npos) eol = head.size();
    if (StartsWithNoCase(head, lowerName, pos) && pos + lowerName.size() < head.size() &&
        head[pos + lowerName.size()] == ':') {
      std::string v = head.substr(pos + lowerName.size() + 1, eol - pos - lowerName.size() - 1);
      // Continuation lines.
      size_t next = eol + 2;
      while (next < head.size() && (head[next] == ' ' || head[next] == '\t')) {
        size_t e2 = head.find("\r\n", next);
        if (e2 == std::string::npos) e2 = head.size();
        v += "\n" + head.substr(next, e2 - next);
        next = e2 + 2;
      }
      UnfoldHeaderValue(v, true, true);
      *value = TrimBlanks(v);
      return true;
    }
    pos = eol + 2;
  }
  return false;
}

// Cut to `limit` bytes, one less when the cut would leave the lead byte of a
// two-byte character at the end. Walks by lead bytes, so half-width kana
// (single bytes of 0x80 and above) count as the single bytes they are.
void CutToBytes(std::string& text, size_t limit) {
  if (text.size() <= limit) return;
  size_t i = 0;
  while (i < limit) i += plat::IsDBCSLeadByte(static_cast<uint8_t>(text[i])) ? 2 : 1;
  text.resize(i > limit ? limit - 1 : limit);
}

}  // namespace

bool FeedItemMail::RssEncode(Email* mail, RawEmail_S* envelope) {
  if (!mail || !envelope || !envelope->text) {
    SetCorvaneError(CRVN_ERR_FEEDITEM_NO_MEMORY);
    return false;
  }
  return Compose(mail, envelope->text);
}

bool FeedItemMail::RssEncode(Email* mail, std::string* out) {
  if (!out) return false;
  std::string text;
  RawEmail_S envelope;
  envelope.text = &text;
  if (!RssEncode(mail, &envelope)) {
    out->clear();
    return false;
  }
  *out = std::move(text);
  return true;
}

bool FeedItemMail::RssGetLineInfo(const std::string* raw, KInfoData* info) {
  *info = KInfoData{};
  if (!HeaderValue(*raw, "Subject", &info->subject)) {
    SetCorvaneError(CRVN_ERR_FEEDITEM_NO_HEADER);
    return false;
  }
  size_t blank = raw->find("\r\n\r\n");
  if (blank != std::string::npos && raw->size() - (blank + 4) >= 2) info->lineText = raw->substr(blank + 4);
  std::string channel;
  HeaderValue(*raw, "x-ml-name", &channel);
  if (channel != "kandori") {
    HeaderValue(*raw, "Date", &info->date);
    size_t ct = info->lineText.find("Content-Type");
    if (ct != std::string::npos) {
      size_t start = info->lineText.find("\r\n\r\n", ct);
      if (start != std::string::npos) {
        start += 4;
        size_t stop = info->lineText.find("\r\n\r\n", start);
        info->lineText = info->lineText.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
      }
    }
  }
  // The carrier channel's text is the first text part as the parser gives
  // it; until the parser exists the text after the header stands for it.
  ConvertJisToSjis(info->lineText);
  CutToBytes(info->lineText, 40);
  if (info->subject.empty()) info->subject = info->lineText;
  HeaderValue(*raw, "Reply-To", &info->replyTo);
  return true;
}

bool FeedItemMail::RssGetLineInfo(const std::string* raw, std::string* subject, std::string* replyTo) {
  subject->clear();
  replyTo->clear();
  if (!HeaderValue(*raw, "Subject", subject)) {
    SetCorvaneError(CRVN_ERR_FEEDITEM_NO_HEADER);
    return false;
  }
  if (subject->empty()) {
    size_t blank = raw->find("\r\n\r\n");
    if (blank != std::string::npos) {
      *subject = raw->substr(blank + 4);
      ConvertJisToSjis(*subject);
      if (subject->size() > 30) subject->resize(30);
    }
  }
  HeaderValue(*raw, "Reply-To", replyTo);
  return true;
}

bool FeedItemMail::RssGetImage(const std::string& raw, const Enclosure& part) {
  // The name comes from a received message: a plain file name only.
  if (part.name.empty() || part.name.find_first_of(u"/\\:") != std::u16string::npos) {
    SetCorvaneError(CRVN_ERR_FEEDITEM_FILE_OPEN);
    return false;
  }
  std::u16string path = std::u16string(kFeedTmpFolder) + part.name;
  plat::CreateDirectory(u"Application Data");
  plat::CreateDirectory(u"Application Data/Tidewire");
  plat::CreateDirectory(u"Application Data/Tidewire/Tmp");
  uint64_t freeBytes = 0, total = 0;
  if (!plat::GetDiskFreeSpaceEx(kFeedTmpFolder, &freeBytes, &total, nullptr) || freeBytes < part.length) {
    SetCorvaneError(CRVN_ERR_FEEDITEM_WRITE_SHORT);
    return false;
  }
  plat::MemoryStatus memory{};
  if (!plat::GlobalMemoryStatus(&memory) || memory.availPhys <= 2 * uint64_t(raw.size())) {
    SetCorvaneError(CRVN_ERR_FEEDITEM_NO_MEMORY);
    return false;
  }
  plat::DeleteFile(path);
  std::string lf = raw;
  size_t at = 0;
  while ((at = lf.find("\r\n", at)) != std::string::npos) lf.erase(at, 1);
  std::string data;
  if (part.length != 0) {
    if (part.offset > lf.size() || part.length - 1 > lf.size() - part.offset) {
      SetCorvaneError(CRVN_ERR_FEEDITEM_DECODE);
      return false;
    }
    std::string_view encoded(lf.data() + part.offset, part.length - 1);
    std::u16string te = ToLowerCopyW(part.transferEncoding);
    if (te == u"quoted-printable") {
      data = DecodeQuotedPrintableText(encoded);
    } else if (te == u"base64") {
      data = DecodeBase64Text(encoded);
    } else if (te == u"x-uuencode") {
      if (DecodeUuencodedBlock(encoded, data) != 0) {
        SetCorvaneError(CRVN_ERR_FEEDITEM_DECODE);
        return false;
      }
    } else {
      for (char c : encoded) {
        if (c == '\n') data += '\r';
        data += c;
      }
    }
  }
  std::FILE* f = plat::WFopen(path, u"wb");
  if (!f) {
    SetCorvaneError(CRVN_ERR_FEEDITEM_FILE_OPEN);
    return false;
  }
  bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    plat::DeleteFile(path);
    SetCorvaneError(CRVN_ERR_FEEDITEM_WRITE_SHORT);
    return false;
  }
  return true;
}

bool FeedItemMail::RssGetWeatherImage(std::u16string* path, bool small) {
  std::u16string weather = small ? u"Application Data/Tidewire/Tmp/weather_small.jpg"
                                 : u"Application Data/Tidewire/Tmp/weather_large.jpg";
  std::u16string fallback = small ? u"Application Data/Tidewire/Tmp/default_small.jpg"
                                  : u"Application Data/Tidewire/Tmp/default_large.jpg";
  for (const std::u16string& p : {weather, fallback}) {
    if (plat::GetFileAttributes(p) != plat::INVALID_FILE_ATTRIBUTES) {
      *path = p;
      return true;
    }
  }
  path->clear();
  plat::OutputDebugStringA(" - filename:[" + plat::WideToUtf8(fallback) + "]\r\n");
  plat::MemoryStatus memory{};
  if (!plat::GlobalMemoryStatus(&memory) || memory.availPhys < 3145728) return false;
  plat::CreateDirectory(u"Application Data");
  plat::CreateDirectory(u"Application Data/Tidewire");
  plat::CreateDirectory(u"Application Data/Tidewire/Tmp");
  ImageCreater creater;
  bool made;
  if (small) {
    plat::OutputDebugStringA(" - 1 line def image make\r\n");
    made = creater.ConvertImageTo1Line(u"Windows/KINFO.jpg", fallback);
  } else {
    plat::OutputDebugStringA(" - 3 line def image make\r\n");
    made = creater.ConvertImageTo3Line(u"Windows/KINFO.jpg", fallback);
  }
  if (made) *path = fallback;
  return made;
}

bool FeedItemMail::RssGetDefaultTodayImage(std::u16string* path, bool) {
  *path = u"Windows/KINFO.jpg";
  return true;
}
