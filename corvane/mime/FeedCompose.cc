// Composer steps shared by the feed item text (see FeedCompose_private.h).
#include <cstdio>
#include <string>

#include "corvane/mime/Email.h"
#include "corvane/mime/EncodedWords.h"
#include "corvane/mime/FeedCompose_private.h"
#include "corvane/mime/HeaderText.h"
#include "corvane/mime/JapaneseCharset.h"
#include "corvane/mime/PictogramTags.h"
#include "corvane/mime/TransferCodec.h"
#include "platform/files/Files.h"

namespace feedcompose {
namespace {

// Builds the pieces of a multipart mail as text with LF line ends, each function appending to the
// caller's string. The caller keeps the order and the nesting: AddMimeHeader names a boundary and
// opens its first part, the part writers follow, and AddBoundary separates or closes them. The
// same boundary must be passed at every step of one multipart. File parts bring their own
// delimiter, so after the last one only the closing delimiter is left to the caller.
constexpr uint32_t kFileOpen = 0x2000901;
constexpr uint32_t kFileMissing = 0x2000902;

// Media type by file name; the pictures and contents a feed item carries.
std::string MediaType(const std::u16string& name) {
  std::u16string lower = ToLowerCopyW(name);
  auto ends = [&](const char16_t* ext) {
    std::u16string e(ext);
    // The length test comes first: for a name shorter than the extension the unsigned subtraction
    // would wrap round.
    return lower.size() >= e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0;
  };
  if (ends(u".jpg") || ends(u".jpeg")) return "image/jpeg";
  if (ends(u".gif")) return "image/gif";
  if (ends(u".png")) return "image/png";
  if (ends(u".bmp")) return "image/bmp";
  if (ends(u".eml")) return "message/rfc822";
  if (ends(u".txt")) return "text/plain";
  return "application/octet-stream";
}

// Base64 with an LF after every 76 characters of complete groups.
uint32_t EncodeFile(const std::u16string& path, std::string& out) {
  std::FILE* f = plat::WFopen(path, u"rb");
  if (!f) return kFileOpen;
  std::string bytes;
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  // fread returns 0 both at the end of the file and on an error, so ferror has to tell them apart
  // before the file is closed. Nothing has been appended to out yet.
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return kFileOpen;
  std::string b64 = Base64Encode(bytes.data(), bytes.size());
  for (size_t i = 0; i < b64.size(); i += 76) {
    out.append(b64, i, 76);
    // Lines are parted by LF, and the last gets one only when it is full and unpadded. 57 bytes
    // give 76 characters and a final LF; 56 bytes also give 76, but with padding, so none; 58
    // bytes give 80, broken after 76, with none after the last 4.
    if (i + 76 < b64.size() || (b64.size() % 76 == 0 && i + 76 == b64.size() && bytes.size() % 3 == 0))
      out += '\n';
  }
  return 0;
}

}  // namespace

void AddBoundary(std::string& out, const char* boundary, bool more) {
  // The leading LF ends the last line of the part before, which is why the body and file writers
  // need not end with one.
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

void MakeBodyField(std::string& out, const Email& mail, bool hasHtml) {
  std::u16string body = mail.textBody;
  ReplaceAllW(body, u"\r\n", u"\n");
  std::string narrow;
  if (IsAsciiText(std::u16string_view(body))) {
    out += "Content-Type: text/plain; charset=";
    // ASCII text is the same in ISO-2022-JP, so the bytes written are right under either name.
    out += hasHtml ? "iso-2022-jp" : "us-ascii";
    out += "\n";
    for (char16_t c : body) narrow += static_cast<char>(c);
  } else {
    bool pictogram = ConvertWideToJisWithTags(body, narrow) == 1;
    out += pictogram ? "Content-Type: text/x-vornote; charset=" : "Content-Type: text/plain; charset=";
    out += "\"iso-2022-jp\"\n";
  }
  if (hasHtml) out += "Content-Transfer-Encoding: 7bit\n";
  out += "\n";
  out += narrow;
}

uint32_t EncodeMimeFiles(std::string& out, const char* boundary, const std::vector<Enclosure>& files) {
  // All files are looked up before the first part is written, so a missing one leaves out
  // unchanged. A read failure in the loop below can still leave a part's header behind.
  for (const Enclosure& e : files)
    if (plat::GetFileAttributes(e.folder + e.name) == plat::INVALID_FILE_ATTRIBUTES) return kFileMissing;
  for (const Enclosure& e : files) {
    std::string name = EncodeHeaderText(e.name);
    out += "\n\n--";
    out += boundary;
    out += "\nContent-Type: " + MediaType(e.name) + ";\n name=\"" + name + "\"\n";
    out += "Content-Transfer-Encoding: base64\n";
    out += std::string("Content-Disposition: ") + (e.isInline ? "inline" : "attachment") + ";\n filename=\"" + name +
           "\"\n";
    if (!e.contentId.empty()) {
      std::string id;
      ConvertWideToSjis(HeaderSafeText(e.contentId), id);
      out += "Content-ID: <" + id + ">\n";
    }
    out += "\n";
    if (uint32_t code = EncodeFile(e.folder + e.name, out)) return code;
  }
  return 0;
}

}  // namespace feedcompose
