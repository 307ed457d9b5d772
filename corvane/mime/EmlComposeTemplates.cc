// HTML mail templates, mailto URLs and wide text in a named charset for the
// HTML viewer. Re-entrant.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>

#include "corvane/mime/AddressText.h"
#include "corvane/mime/Email.h"
#include "corvane/mime/EmlCompose.h"
#include "corvane/mime/EmlCompose_private.h"
#include "corvane/mime/EncodedWords.h"
#include "corvane/mime/HeaderText.h"
#include "corvane/mime/JapaneseCharset.h"
#include "corvane/store/CorvaneError.h"
#include "platform/debug/DebugOutput.h"
#include "platform/files/Files.h"
#include "platform/memory/MemoryStatus.h"
#include "platform/text/CodePage.h"

using namespace emlcompose;

namespace {

// Written with LF like the rest of the working text: SaveHtmlTemplate turns all line ends into
// CRLF as its last step, and LoadHtmlTemplate compares only after ToLf has turned them back.
constexpr char kMarker[] = "K-HTML-MAIL-TEMPLATE\n";

std::u16string WideOf(const std::string& sjis) {
  std::u16string out;
  ConvertStringToWide(sjis, out);
  return out;
}

// The text of a mailto link's item: a browser escapes it as UTF-8, the
// phone's own links as Shift_JIS. Bytes above 0x7F that are whole UTF-8 read
// as UTF-8 (Shift_JIS text of more than a character or two never is).
std::u16string MailtoTextOf(const std::string& bytes) {
  const bool high = std::any_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) != 0; });
  if (high && bytes.size() < 0x7FFFFFFF) {
    const int size = static_cast<int>(bytes.size());
    // With no output buffer the call only counts the UTF-16 units. MB_ERR_INVALID_CHARS makes
    // malformed input return 0 instead of substituting characters, so the bytes E4 BC alone, two
    // of the three in a character, fall through to Shift_JIS.
    const int n = plat::MultiByteToWideChar(plat::CP_UTF8, plat::MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (n > 0) {
      std::u16string out(static_cast<size_t>(n), u'\0');
      if (plat::MultiByteToWideChar(plat::CP_UTF8, plat::MB_ERR_INVALID_CHARS, bytes.data(), size, out.data(), n) == n)
        return out;
    }
  }
  return WideOf(bytes);
}

// Addresses from outside text: no line breaks or NUL reach a header.
void AppendAddresses(const std::string& bytes, std::vector<std::u16string>& list) {
  std::string text;
  // Both link encodings meet in one narrow form here, so the address splitter need not know which
  // one the link used.
  ConvertWtoS(MailtoTextOf(bytes), text);
  for (const std::string& a : ToAddressList(SplitAddressList(text))) {
    std::string clean;
    for (char c : a)
      if (c != '\r' && c != '\n' && c != '\0') clean += c;
    clean = TrimBlanks(clean);
    if (clean.empty()) continue;
    std::u16string wide;
    ConvertStringToWide(clean, wide);
    list.push_back(wide);
  }
}

}  // namespace

bool EmlCompose::SaveHtmlTemplate(Email* email, std::u16string* path) {
  plat::OutputDebugStringA("SaveHtmlTemplate() start\r\n");
  if (!email || !path) return SetResult(kNullPointer);
  plat::OutputDebugStringA("EmlCompose::EncodeHtmlTemplate()\r\n");
  std::string work = kMarker;
  work += "Mime-Version: 1.0\n";
  AddMimeHeader(work, kMixed, "mixed", false);
  // This label and ConvertWideToSjis below must change together, as the HTML goes in as raw 8-bit
  // bytes. The empty line ends the part's headers.
  work += "Content-Type: text/html; charset=\"shift_jis\"\nContent-Transfer-Encoding: 8bit\n\n";
  std::u16string html = email->htmlBody;
  ReplaceAllW(html, u"\r\n", u"\n");
  std::string sjis;
  ConvertWideToSjis(html, sjis);
  work += sjis;
  std::string boundary = kMixed;
  // Callers need not mark inline files themselves; the flag is set in their own Email and stays
  // set after the return.
  for (Enclosure& e : email->inlineFiles) e.isInline = true;
  if (uint32_t code = encodeMimeFiles(work, boundary, email->inlineFiles); code != kSuccess) return SetResult(code);
  if (uint32_t code = encodeMimeFiles(work, boundary, email->attachments); code != kSuccess) return SetResult(code);
  AddBoundary(work, kMixed, false);
  std::string text;
  if (ToCrLf(work, text) != kSuccess) return SetResult(kNoMemory);
  plat::OutputDebugStringA("EmlCompose::EncodeHtmlTemplate() end\r\n");
  // The whole template is built in memory first, so a failed attachment or conversion returns
  // before "wb" empties a file already at this path. Binary mode keeps the CRLFs as they are.
  std::FILE* f = plat::WFopen(*path, u"wb");
  if (!f) return SetResult(kCannotCreate);
  const size_t written = std::fwrite(text.data(), 1, text.size(), f);
  // fclose writes out what is still buffered, so a full disk may show only here; a short file is
  // deleted rather than left for a later load.
  const bool closed = std::fclose(f) == 0;
  if (written != text.size() || !closed) {
    plat::DeleteFile(*path);
    return SetResult(kStorageShort);
  }
  return SetResult(kSuccess);
}

// A missing or unreadable file leaves both outputs as they were. After that raw holds the bytes
// even when the load fails, so a file without the marker gives false, a filled raw and an emptied
// email.
bool EmlCompose::LoadHtmlTemplate(Email* email, std::u16string* path, std::string* raw) {
  plat::OutputDebugStringA("LoadHtmlTemplate() start\r\n");
  if (!email || !path || !raw) return SetResult(kNullPointer);
  if (plat::GetFileAttributes(*path) == plat::INVALID_FILE_ATTRIBUTES) return SetResult(kNoTemplateFile);
  std::FILE* f = plat::WFopen(*path, u"rb");
  if (!f) return SetResult(kCannotCreate);
  std::string bytes;
  char buf[16384];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  // fread returns 0 at the end and on an error alike; ferror tells them apart, and it has to run
  // before fclose.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return SetResult(kCannotCreate);
  const size_t nul = bytes.find('\0');
  if (nul != std::string::npos) bytes.resize(nul);
  *raw = bytes;
  plat::MemoryStatus status{};
  // Parsing asks for free memory above twice the file size, and above 1 MiB at least: a template
  // of 300,000 bytes still needs more than 1,048,576, one of 1,000,000 more than 2,000,000. When
  // the status call fails, the check is skipped.
  if (plat::GlobalMemoryStatus(&status) && status.availPhys <= std::max<uint64_t>(2ull * raw->size(), 1048576ull))
    return SetResult(kNoMemory);
  std::string lf;
  if (uint32_t code = ToLf(*raw, lf); code != kSuccess) return SetResult(code);
  ClearEmail(email);
  if (lf.compare(0, std::strlen(kMarker), kMarker) != 0) return SetResult(kNotTemplate);
  return SetResult(DecodeLf(*email, lf));
}

bool EmlCompose::ParseMailto(const std::string& url, Email* email) {
  if (!email) return SetResult(kNullPointer);
  ClearEmail(email);
  if (!StartsWithNoCase(url, "mailto:")) return SetResult(kBadData);
  const size_t q = url.find('?', 7);
  const std::string address = url.substr(7, q == std::string::npos ? std::string::npos : q - 7);
  if (!address.empty()) AppendAddresses(PercentDecode(address), email->to);
  if (q == std::string::npos) return SetResult(kSuccess);
  size_t start = q + 1;
  while (start <= url.size()) {
    // Items are split on the raw '&' and decoded afterwards, so %26 inside a value stays part of
    // it instead of starting a new item. Unknown names are passed over; a repeated subject or body
    // replaces the earlier one, while addresses add up.
    size_t amp = url.find('&', start);
    if (amp == std::string::npos) amp = url.size();
    const std::string item = PercentDecode(std::string_view(url).substr(start, amp - start));
    if (StartsWithNoCase(item, "to="))
      AppendAddresses(item.substr(3), email->to);
    else if (StartsWithNoCase(item, "cc="))
      AppendAddresses(item.substr(3), email->cc);
    else if (StartsWithNoCase(item, "bcc="))
      AppendAddresses(item.substr(4), email->bcc);
    else if (StartsWithNoCase(item, "subject="))
      email->subject = HeaderSafeText(MailtoTextOf(item.substr(8)));  // a subject is one header line
    else if (StartsWithNoCase(item, "body="))
      email->textBody = MailtoTextOf(item.substr(5));
    start = amp + 1;
  }
  return SetResult(kSuccess);
}

void EmlCompose::ConvertFromUTF16(char* out, std::u16string* text, const std::u16string* charset) {
  if (!out || !text) return;
  std::string name;
  // A name given by the caller must match one of the spellings tested below in full, letter case
  // aside; the looser search applies only when the name has to come from the text.
  if (charset) ConvertWideToSjis(ToLowerCopyW(*charset), name);
  if (name.empty()) {
    const std::u16string lower = ToLowerCopyW(*text);
    const size_t at = lower.find(u"charset");
    const size_t gt = at == std::u16string::npos ? at : lower.find(u'>', at);
    if (gt != std::u16string::npos) {
      // For "<meta charset=Shift_JIS>" this is "charset=shift_jis", still with its key and any
      // quotes, which is why the names are then searched for, not compared.
      ConvertWideToSjis(lower.substr(at, gt - at), name);
    } else {
      std::string sjis;
      ConvertWideToSjis(*text, sjis);
      switch (DetectCharsetIgnoringPictograms(sjis)) {
        case kCharsetJis: name = "iso-2022-jp"; break;
        case kCharsetEuc: name = "euc-jp"; break;
        case kCharsetSjis: name = "sjis"; break;
        default: name = "us-ascii";
      }
    }
    if (name.find("iso-2022-jp") != std::string::npos)
      name = "iso-2022-jp";
    else if (name.find("sjis") != std::string::npos || name.find("shift_jis") != std::string::npos ||
             name.find("shift-jis") != std::string::npos)
      name = "sjis";
    else if (name.find("euc-jp") != std::string::npos)
      name = "euc-jp";
  }
  std::string bytes;
  if (name == "iso-2022-jp") {
    bytes = ConvertWideToJisText(*text);
  } else if (name == "sjis" || name == "shift_jis" || name == "shift-jis") {
    ConvertWideToSjis(*text, bytes);
  } else if (name == "euc-jp") {
    // EUC-JP is reached through Shift_JIS, then converted in place.
    ConvertWideToSjis(*text, bytes);
    ConvertSjisToEuc(bytes);
  } else {
    ConvertWtoS(*text, bytes);
  }
  std::memcpy(out, bytes.data(), bytes.size());
}
