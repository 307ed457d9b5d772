// The feed item text and its line information, built from the composer's
// own steps. Re-entrant; see FeedItemMail.h.
#include "corvane/mime/FeedItemMail.h"

#include <cstdio>
#include <string>
#include <vector>

#include "corvane/mime/Email.h"
#include "corvane/mime/EmlCompose.h"
#include "corvane/mime/EmlCompose_private.h"
#include "corvane/mime/EncodedWords.h"
#include "corvane/mime/FeedItemErrorCodes.h"
#include "corvane/mime/HeaderText.h"
#include "corvane/mime/ImageCreater.h"
#include "corvane/mime/JapaneseCharset.h"
#include "corvane/mime/RawEmail_S.h"
#include "corvane/mime/TransferCodec.h"
#include "corvane/store/CorvaneError.h"
#include "platform/debug/DebugOutput.h"
#include "platform/files/Files.h"
#include "platform/memory/MemoryStatus.h"
#include "platform/text/CodePage.h"

namespace {

using emlcompose::AddBoundary;
using emlcompose::AddMimeHeader;

// Turns a feed item into mail text and reads stored items back for list lines and pictures.
// Encoding collects everything in one LF string, from the mail header through the text and HTML
// parts to the files, and converts it to CRLF at the end. Reading goes the other way: line
// information is cut from the raw text, while a picture part is decoded into the feed temporary
// folder and then copied to the today picture. The weather and default pictures step in when an
// item has no usable picture. Results are mostly reported through emlcompose::SetResult, which
// also gives the bool returned.
constexpr char16_t kFeedTmpFolder[] = u"Application Data/Tidewire/Tmp/";
constexpr char16_t kTodayPicture[] = u"Application Data/Tidewire/Tmp/today.jpg";
// The related part of a feed item's HTML has a boundary of its own.
constexpr char kFeedRelated[] = "-----2123=next_bound=8273----";

// A feed's text as a header value in Shift_JIS: a line break in a feed field
// must not start a header line of its own.
std::string SjisValue(const std::u16string& text) {
  std::string out;
  ConvertWideToSjis(HeaderSafeText(text), out);
  return out;
}

std::string EncodedValue(const std::u16string& text) { return EncodeHeaderText(HeaderSafeText(text)); }

// Leaves the header block open, with no blank line at the end, because the feed lines and the
// first Content-Type still have to join it. From, Date, Subject and x-ml-name are written even
// when empty; the fields tested below are left out then.
void RssEncodeMailHeader(const Email& m, std::string& t) {
  t += "X-Vkn-Tidewire\n";
  t += "From: " + SjisValue(m.from) + "\n";
  t += "Date: " + SjisValue(m.dateText) + "\n";
  t += "Subject: " + EncodedValue(m.subject) + "\n";
  t += "x-ml-name: " + EncodedValue(m.mlName) + "\n";
  if (!m.feedDownloadValue.empty()) t += "X-Feed-Download: " + EncodedValue(m.feedDownloadValue) + "\n";
  if (!m.replyTo.empty()) t += "Reply-To: " + EncodedValue(m.replyTo) + "\n";
  if (!m.messageId.empty()) t += "Message-Id: " + SjisValue(m.messageId) + "\n";
  if (!m.references.empty()) t += "In-Reply-To: " + SjisValue(m.references) + "\n";
  t += "Mime-Version: 1.0\n";
}

// The information service's header lines; true when the remaining
// attachments are to be written as file parts under the mixed boundary.
bool RssEncodeKinfoHeader(Email& m, std::string& t, bool& topLevel) {
  // A copy, not a reference: the entry may be erased from the vector below, and its flags are
  // still read for the return value. The caller must make sure that there is at least one
  // attachment.
  const Enclosure first = m.attachments.front();
  if (first.feedImage || first.isInline) {
    AddMimeHeader(t, emlcompose::kMixed, "mixed", topLevel);
    // The mixed multipart is now the outermost one, so a later alternative header must not write
    // the preamble again.
    topLevel = false;
  }
  bool dropFirst = false, dropLast = false;
  if (!first.isInline && !first.fileName.empty()) {
    t += "X-Feed-Contents: " + SjisValue(first.fileName) + "\n";
    dropFirst = true;
  }
  // With a single attachment the same entry serves as contents and as picture. This may refer into
  // the vector, so it must not be used once entries are removed below.
  const Enclosure& image = m.attachments.size() > 1 ? m.attachments[1] : first;
  if (!first.feedImage && !image.folder.empty()) {
    t += "X-Feed-Image: " + SjisValue(image.folder) + "\n";
    dropLast = true;
  }
  // An entry marked twice (the only one) goes once.
  if (dropLast) m.attachments.pop_back();
  // With one entry marked twice, pop_back has already emptied the vector, and erasing begin() of
  // an empty vector would be undefined.
  if (dropFirst && !m.attachments.empty()) m.attachments.erase(m.attachments.begin());
  return first.feedImage || first.isInline;
}

// The HTML part of a feed item, with its inline files under multipart/related.
uint32_t MakeHtmlField(EmlCompose& codec, const Email& m, std::string& t) {
  const bool related = !m.inlineFiles.empty();
  // The related multipart is nested in the alternative one, so it has no preamble. Its header ends
  // with the opening delimiter, and the HTML's own Content-Type follows at once.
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
  // The inline files follow the HTML as further parts of the same multipart, and the closing
  // delimiter comes after the last of them. On a failure t is left half built; Compose then drops
  // it.
  if (related) {
    std::string boundary = kFeedRelated;
    if (uint32_t code = codec.encodeMimeFiles(t, boundary, m.inlineFiles); code != emlcompose::kSuccess) return code;
    AddBoundary(t, kFeedRelated, false);
  }
  return emlcompose::kSuccess;
}

// Changes the caller's Email: feed is set, and attachments that became header lines are taken out
// of the list. The text grows in a local string, so a failure before the final conversion leaves
// *out untouched.
bool Compose(Email* m, std::string* out) {
  plat::OutputDebugStringA("EmlCompose::RssEncode()\r\n");
  EmlCompose codec;
  m->feed = true;  // also keeps the composer's line rule off the text part
  const bool hasHtml = !m->htmlBody.empty();
  bool topLevel = true;
  std::string t;
  RssEncodeMailHeader(*m, t);
  // Runs while the mail header is still open, as it adds header lines and may start the mixed
  // multipart that encloses all that follows. It also shortens the attachment list, so the files
  // written further down are only those it left.
  const bool writeRest = !m->attachments.empty() && RssEncodeKinfoHeader(*m, t, topLevel);
  // With HTML, the text part and the HTML part become two alternatives; without it, the text part
  // stands alone and needs no boundary here.
  if (hasHtml) AddMimeHeader(t, emlcompose::kAlternative, "alternative", topLevel);
  codec.makeBodyField(t, m);
  if (hasHtml) {
    AddBoundary(t, emlcompose::kAlternative, true);
    if (uint32_t code = MakeHtmlField(codec, *m, t); code != emlcompose::kSuccess) return emlcompose::SetResult(code);
    AddBoundary(t, emlcompose::kAlternative, false);
  }
  // The files come after the alternative multipart is closed, so they belong to the mixed one
  // around it.
  if (writeRest) {
    std::string boundary = emlcompose::kMixed;
    if (uint32_t code = codec.encodeMimeFiles(t, boundary, m->attachments); code != emlcompose::kSuccess)
      return emlcompose::SetResult(code);
    AddBoundary(t, emlcompose::kMixed, false);
  }
  if (emlcompose::ToCrLf(t, *out) != emlcompose::kSuccess) return emlcompose::SetResult(emlcompose::kNoMemory);
  return emlcompose::SetResult(emlcompose::kSuccess);
}

// Cut to `limit` bytes, one less when the cut would leave the lead byte of a
// two-byte character at the end. Walks by lead bytes, so half-width kana
// (single bytes of 0x80 and above) count as the single bytes they are.
void CutToBytes(std::string& text, size_t limit) {
  if (text.size() <= limit) return;
  size_t i = 0;
  while (i < limit) i += plat::IsDBCSLeadByte(static_cast<uint8_t>(text[i])) ? 2 : 1;
  // The walk ends at limit, or one past it when a two-byte character straddles the cut. With limit
  // 40 and a lead byte at index 39, i goes from 39 to 41 and the text is cut to 39 bytes.
  text.resize(i > limit ? limit - 1 : limit);
}

// Each folder is made after its parent. The results are not looked at here, so a folder that could
// not be made shows only in the calls that use it later.
void MakeFeedTmpFolder() {
  plat::CreateDirectory(u"Application Data");
  plat::CreateDirectory(u"Application Data/Tidewire");
  plat::CreateDirectory(u"Application Data/Tidewire/Tmp");
}

// Writes one part of a stored feed item into the feed temporary folder
// under its name; 0 or the failure code.
uint32_t SaveFeedPart(const std::string& raw, const Enclosure& part) {
  // The name comes from a received message: a plain file name only.
  if (part.name.empty() || part.name == u"." || part.name == u".." ||
      part.name.find_first_of(std::u16string_view(u"/\\:\0", 4)) != std::u16string::npos)
    return CRVN_ERR_FEEDITEM_FILE_OPEN;
  const std::u16string path = std::u16string(kFeedTmpFolder) + part.name;
  MakeFeedTmpFolder();
  // Both resource checks come before the old file is deleted, so running out of disk or memory
  // leaves an earlier picture in place. The memory test asks for more than twice the raw text,
  // since the LF copy and the decoded data are held beside it.
  uint64_t freeBytes = 0, total = 0;
  if (!plat::GetDiskFreeSpaceEx(kFeedTmpFolder, &freeBytes, &total, nullptr) || freeBytes < part.length)
    return CRVN_ERR_FEEDITEM_WRITE_SHORT;
  plat::MemoryStatus memory{};
  if (!plat::GlobalMemoryStatus(&memory) || memory.availPhys <= 2 * uint64_t(raw.size()))
    return CRVN_ERR_FEEDITEM_NO_MEMORY;
  plat::DeleteFile(path);
  std::string lf;
  // The part's offset and length count bytes of the text with LF line ends, so the raw text must
  // be converted before they are applied.
  if (uint32_t code = emlcompose::ToLf(raw, lf); code != emlcompose::kSuccess) return code;
  std::string data;
  if (part.length != 0) {
    // The part's last byte is left out, hence length - 1; length 0 is kept out above because it
    // would wrap. Testing the offset first keeps the other subtraction from wrapping. For a text
    // of 100 bytes and offset 90, length 11 reads bytes 90 to 99 and length 12 is refused.
    if (part.offset > lf.size() || part.length - 1 > lf.size() - part.offset) return CRVN_ERR_FEEDITEM_DECODE;
    const std::string_view encoded(lf.data() + part.offset, part.length - 1);
    const std::u16string te = ToLowerCopyW(part.transferEncoding);
    if (te == u"quoted-printable") {
      data = DecodeQuotedPrintableText(encoded);
    } else if (te == u"base64") {
      data = DecodeBase64Text(encoded);
    } else if (te == u"x-uuencode") {
      // Any other encoding name, or none, falls to the last branch: the part is taken as plain
      // text and written with CRLF line ends.
      if (!DecodeUuencodedBlock(encoded, data)) return CRVN_ERR_FEEDITEM_DECODE;
    } else if (uint32_t code = emlcompose::ToCrLf(encoded, data); code != emlcompose::kSuccess) {
      return code;
    }
  }
  std::FILE* f = plat::WFopen(path, u"wb");
  if (!f) return CRVN_ERR_FEEDITEM_FILE_OPEN;
  bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // fclose stands first so that the file is closed even after a short write. Its result counts
  // too, since buffered data may only reach the disk, or fail to, at that point.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    // A cut-off file must not stay under the part's name, where it could be taken for the whole
    // picture.
    plat::DeleteFile(path);
    return CRVN_ERR_FEEDITEM_WRITE_SHORT;
  }
  return emlcompose::kSuccess;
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
  // Encoded into a local string and moved over only on success, so the caller gets the whole text
  // or an empty string. A null mail is caught by the overload called below.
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
  EmlCompose codec;
  // The Subject field is required: without it the call fails, and info stays as it was reset
  // above.
  if (!codec.GetHeaderField(*raw, "Subject", &info->subject)) return false;
  const size_t blank = raw->find("\r\n\r\n");
  // The body starts after the first blank line; fewer than 2 bytes of it count as no text.
  if (blank != std::string::npos && raw->size() - (blank + 4) >= 2) info->lineText = raw->substr(blank + 4);
  std::string channel;
  codec.GetHeaderField(*raw, "x-ml-name", &channel);
  if (channel != "kandori") {
    codec.GetHeaderField(*raw, "Date", &info->date);
    // In a multipart body, keeps the first paragraph of the first part: the text from the blank
    // line after its Content-Type to the next blank line. "Content-Type: text/plain", a blank
    // line, "Hello" and another blank line give "Hello". A body without Content-Type is kept
    // whole.
    const size_t ct = info->lineText.find("Content-Type");
    if (ct != std::string::npos) {
      size_t start = info->lineText.find("\r\n\r\n", ct);
      if (start != std::string::npos) {
        start += 4;
        const size_t stop = info->lineText.find("\r\n\r\n", start);
        info->lineText = info->lineText.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
      }
    }
  } else {
    Email mail;
    info->lineText.clear();
    if (codec.DecodeSimple(&mail, raw, 100)) ConvertWideToSjis(mail.textBody, info->lineText);
  }
  // Converted before the cut: in ISO-2022-JP the escape sequences would use up some of the 40
  // bytes, and a cut could fall inside one. 40 bytes hold 20 two-byte characters.
  ConvertJisToSjis(info->lineText);
  CutToBytes(info->lineText, 40);
  // Comes after the cut, so a subject borrowed from the text keeps to the same limit.
  if (info->subject.empty()) info->subject = info->lineText;
  codec.GetHeaderField(*raw, "Reply-To", &info->replyTo);
  return emlcompose::SetResult(emlcompose::kSuccess);
}

bool FeedItemMail::RssGetLineInfo(const std::string* raw, std::string* subject, std::string* replyTo) {
  subject->clear();
  replyTo->clear();
  EmlCompose codec;
  if (!codec.GetHeaderField(*raw, "Subject", subject)) return false;
  // Only a Subject field that is present but empty borrows the body text; a missing one has
  // already failed the call.
  if (subject->empty()) {
    const size_t blank = raw->find("\r\n\r\n");
    if (blank != std::string::npos) {
      *subject = raw->substr(blank + 4);
      ConvertJisToSjis(*subject);
      if (subject->size() > 30) subject->resize(30);
    }
  }
  codec.GetHeaderField(*raw, "Reply-To", replyTo);
  return emlcompose::SetResult(emlcompose::kSuccess);
}

bool FeedItemMail::RssGetImage(const std::string& raw, const Enclosure& part) {
  return emlcompose::SetResult(SaveFeedPart(raw, part));
}

bool FeedItemMail::RssGetWeatherImage(std::u16string* path, bool small) {
  std::u16string weather = small ? u"Application Data/Tidewire/Tmp/weather_small.jpg"
                                 : u"Application Data/Tidewire/Tmp/weather_large.jpg";
  std::u16string fallback = small ? u"Application Data/Tidewire/Tmp/default_small.jpg"
                                  : u"Application Data/Tidewire/Tmp/default_large.jpg";
  // The weather picture is preferred; the default one is found here only if an earlier call made
  // it. When neither exists, the default is made below and saved under its own name, so the next
  // call need not make it again.
  for (const std::u16string& p : {weather, fallback}) {
    if (plat::GetFileAttributes(p) != plat::INVALID_FILE_ATTRIBUTES) {
      *path = p;
      return true;
    }
  }
  // Cleared before anything can fail, so a false result comes with an empty path; RssGetTodayImage
  // relies on that.
  path->clear();
  plat::OutputDebugStringA(" - filename:[" + plat::WideToUtf8(fallback) + "]\r\n");
  plat::MemoryStatus memory{};
  if (!plat::GlobalMemoryStatus(&memory) || memory.availPhys < 3145728) return false;
  MakeFeedTmpFolder();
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

bool FeedItemMail::RssGetTodayImage(const std::string* raw, std::u16string* path, bool small) {
  if (!raw || !path) return emlcompose::SetResult(emlcompose::kNullPointer);
  Email mail;
  if (!EmlCompose().Decode(&mail, raw)) return false;
  *path = kTodayPicture;
  std::u16string source;
  bool result;
  const std::vector<Enclosure>& files = mail.attachments;
  // An item with fewer than three attachments is taken to carry no today pictures. Otherwise the
  // last two are the small and the large one: of four, index 2 is small and index 3 large.
  if (files.size() < 3) {
    result = RssGetWeatherImage(&source, small);
    if (!result) return false;
  } else {
    const Enclosure& entry = small ? files[files.size() - 2] : files.back();
    result = RssGetImage(*raw, entry);
    if (result)
      source = std::u16string(kFeedTmpFolder) + entry.name;
    else
      result = RssGetWeatherImage(&source, small);
  }
  // In the second branch a failed weather lookup does not return at once; the empty source shows
  // it here. Stopping now keeps the today picture of an earlier call from being deleted.
  if (source.empty()) return false;
  // The old picture goes first, so that a failed copy cannot leave it to pass for the new one.
  plat::DeleteFile(kTodayPicture);
  // A failed copy leaves no today picture: not a success.
  return plat::CopyFile(source, kTodayPicture, false) && result;
}

// Gives the fixed picture that the default weather pictures are made from. Its presence is not
// checked, and the size flag has no effect.
bool FeedItemMail::RssGetDefaultTodayImage(std::u16string* path, bool) {
  *path = u"Windows/KINFO.jpg";
  return true;
}

// The feed operations of the message codec.
bool EmlCompose::RssEncode(Email* email, RawEmail_S* envelope) { return FeedItemMail::RssEncode(email, envelope); }
bool EmlCompose::RssEncode(Email* email, std::string* out) { return FeedItemMail::RssEncode(email, out); }
bool EmlCompose::RssGetLineInfo(const std::string* raw, KInfoData* info) {
  return FeedItemMail::RssGetLineInfo(raw, info);
}
bool EmlCompose::RssGetLineInfo(const std::string* raw, std::string* subject, std::string* replyTo) {
  return FeedItemMail::RssGetLineInfo(raw, subject, replyTo);
}
bool EmlCompose::RssGetImage(const std::string& raw, const Enclosure& part) {
  return FeedItemMail::RssGetImage(raw, part);
}
bool EmlCompose::RssGetWeatherImage(std::u16string* path, bool small) {
  return FeedItemMail::RssGetWeatherImage(path, small);
}
bool EmlCompose::RssGetTodayImage(const std::string* raw, std::u16string* path, bool small) {
  return FeedItemMail::RssGetTodayImage(raw, path, small);
}
bool EmlCompose::RssGetDefaultTodayImage(std::u16string* path, bool unused) {
  return FeedItemMail::RssGetDefaultTodayImage(path, unused);
}
