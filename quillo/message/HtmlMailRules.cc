#include "quillo/message/HtmlMailRules.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "corvane/mime/PictogramEmoji.h"
#include "platform/htmledit/NXHtmlFileList.h"
#include "platform/text/CaseFold.h"
#include "platform/text/CodePage.h"

namespace {

constexpr size_t kContentIdMax = 63;

char16_t LowerCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c >= u'\uFF21' && c <= u'\uFF3A') return static_cast<char16_t>(c + 32);
  return c;
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// The units that code page 932 writes as two bytes (ASCII and unmappable
// ones, written as "?", are one), read from the conversion itself once.
struct TwoByteUnits {
  std::array<uint64_t, 1024> bits{};
  unsigned Has(char16_t c) const { return static_cast<unsigned>(bits[c >> 6] >> (c & 63) & 1); }
};

const TwoByteUnits& TwoByteUnitsOf932() {
  static const TwoByteUnits units = [] {
    TwoByteUnits t;
    for (uint32_t u = 0x80; u <= 0xFFFF; ++u) {
      const char16_t c = static_cast<char16_t>(u);
      if (plat::WideCharToMultiByte(plat::CP_ACP, 0, &c, 1, nullptr, 0, nullptr, nullptr) == 2)
        t.bits[u >> 6] |= uint64_t{1} << (u & 63);
    }
    return t;
  }();
  return units;
}

}  // namespace

uint64_t HtmlSendBytes(std::u16string_view html) {
  // Every unit is one byte in code page 932 or two, and a surrogate pair is
  // one "?" for its two units: count the units, add one for each two-byte
  // unit, take one off for each pair, and build no converted copy.
  const TwoByteUnits& twoByte = TwoByteUnitsOf932();
  uint64_t bytes = html.size(), pairs = 0;
  const char16_t* const begin = html.data();
  const char16_t* c = begin;
  const char16_t* const end = c + html.size();
  auto closesPair = [begin](const char16_t* p) -> unsigned {
    return *p >= 0xDC00 && *p <= 0xDFFF && p != begin && p[-1] >= 0xD800 && p[-1] <= 0xDBFF;
  };
  // Four units at a time; the markup's ASCII runs are passed over whole,
  // and only a step holding a low surrogate looks for pairs.
  for (; end - c >= 4; c += 4) {
    uint64_t four;
    std::memcpy(&four, c, sizeof four);
    if ((four & 0xFF80FF80FF80FF80u) == 0) continue;
    bytes += twoByte.Has(c[0]) + twoByte.Has(c[1]) + twoByte.Has(c[2]) + twoByte.Has(c[3]);
    // A lane is a low surrogate when its top six bits are 110111.
    const uint64_t low = (four & 0xFC00FC00FC00FC00u) ^ 0xDC00DC00DC00DC00u;
    if (((low - 0x0001000100010001u) & ~low & 0x8000800080008000u) != 0)
      pairs += closesPair(c) + closesPair(c + 1) + closesPair(c + 2) + closesPair(c + 3);
  }
  for (; c != end; ++c) {
    bytes += twoByte.Has(*c);
    pairs += closesPair(c);
  }
  bytes -= pairs;
  return bytes > 2 ? bytes - 2 : bytes;
}

bool HtmlMailFits(uint64_t htmlBytes, uint64_t pictureBytes, uint64_t attachmentBytes, uint64_t limitBytes) {
  return pictureBytes <= kHtmlMailMaxPictureBytes && htmlBytes + pictureBytes <= kHtmlMailMaxPictureBytes &&
         htmlBytes <= kHtmlMailMaxHtmlBytes && attachmentBytes + pictureBytes <= limitBytes;
}

uint32_t PictureInsertVerdict(uint64_t size, uint64_t pictureBytes, int pictures, uint64_t attachmentBytes,
                              int attachments, uint64_t limitBytes, uint32_t roomWarning) {
  if (pictureBytes + size > kHtmlMailMaxPictureBytes || pictures >= kHtmlMailMaxPictures) return kPictureLimit;
  if (attachments > 0) {
    const uint64_t used = attachmentBytes + pictureBytes;
    if (used + size > limitBytes || attachments + pictures >= kHtmlMailMaxItems ||
        used > limitBytes || limitBytes - used < kHtmlMailMaxPictureBytes)
      return roomWarning;
  }
  return 0;
}

std::u16string MakeContentId(const plat::SYSTEMTIME& t, uint32_t tick, uint32_t fileCount,
                             std::u16string_view senderAddress) {
  char head[64];
  std::snprintf(head, sizeof head, "%04x%02x%02x%02x%02x%02x%03x%08x%08x@", t.wYear, t.wMonth, t.wDay, t.wHour,
                t.wMinute, t.wSecond, t.wMilliseconds, tick, fileCount);
  std::u16string id(head, head + std::char_traits<char>::length(head));
  const size_t at = senderAddress.find(u'@');
  id += at == std::u16string_view::npos ? senderAddress : senderAddress.substr(at + 1);
  if (id.size() > kContentIdMax) {
    id.resize(kContentIdMax);
    // Half a surrogate pair is no character.
    if (id.back() >= 0xD800 && id.back() <= 0xDBFF) id.pop_back();
  }
  for (char16_t& c : id) c = LowerCase(c);
  return id;
}

std::u16string TemplateHtml(std::u16string_view html) {
  std::u16string out(html);
  const size_t at = out.find(kMetaIso2022Jp);
  if (at == std::u16string::npos) return kMetaShiftJis + out;
  out.replace(at, std::char_traits<char16_t>::length(kMetaIso2022Jp), kMetaShiftJis);
  return out;
}

bool EndsWithNoCase(std::u16string_view text, std::u16string_view tail) {
  return text.size() >= tail.size() && plat::EqualNoCase(text.substr(text.size() - tail.size()), tail);
}

bool IsTemplateAttachment(std::u16string_view path) {
  return EndsWithNoCase(path, u".mid") || EndsWithNoCase(path, u".midi");
}

bool IsInlinePicture(std::u16string_view path) {
  return EndsWithNoCase(path, u".gif") || EndsWithNoCase(path, u".jpg") || EndsWithNoCase(path, u".jpeg") ||
         EndsWithNoCase(path, u".png");
}

std::u16string SafeFileName(std::u16string_view path) {
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i)
    if (IsSeparator(path[i])) start = i + 1;
  std::u16string_view name = path.substr(start);
  if (name.empty() || name == u"." || name == u"..") return {};
  for (char16_t c : name)
    if (c < 0x20 || c == u':') return {};
  return std::u16string(name);
}

std::u16string RewriteForBrowser(std::u16string_view html, const NXHtmlFileList& inlineFiles,
                                 std::vector<NXBrowserFile>* files) {
  static constexpr std::u16string_view kPicture = u"<img src=\"";
  std::u16string out;
  out.reserve(html.size());
  size_t i = 0;
  while (i < html.size()) {
    const size_t tag = html.find_first_of(u"<", i);
    if (tag == std::u16string_view::npos || html.size() - tag < kPicture.size() ||
        !plat::EqualNoCase(html.substr(tag, kPicture.size()), kPicture)) {
      const size_t next = tag == std::u16string_view::npos ? html.size() : tag + 1;
      out.append(html.substr(i, next - i));
      i = next;
      continue;
    }
    out.append(html.substr(i, tag + kPicture.size() - i));
    const size_t valueAt = tag + kPicture.size();
    const size_t quote = html.find(u'"', valueAt);
    if (quote == std::u16string_view::npos) break;  // no end: the rest is not written
    const std::u16string_view value = html.substr(valueAt, quote - valueAt);
    const auto it = NXHtmlFileList::isCid(value) ? inlineFiles.find(value) : inlineFiles.end();
    std::u16string name = it == inlineFiles.end() ? std::u16string() : SafeFileName(it->GetPath());
    if (!name.empty()) {
      // One name for each file: another file of the same name gets a number.
      const auto same = [&](const NXBrowserFile& f) { return plat::EqualNoCase(f.name, name); };
      auto known = std::find_if(files->begin(), files->end(), same);
      for (int n = 2; known != files->end() && !plat::EqualNoCase(known->from, it->GetPath()); ++n) {
        name = plat::Utf8ToWide(std::to_string(n)) + u"_" + SafeFileName(it->GetPath());
        known = std::find_if(files->begin(), files->end(), same);
      }
      if (known == files->end()) files->push_back({it->GetPath(), name});
      out += name;
    }
    out += u'"';
    i = quote + 1;
  }
  return out;
}

std::string BrowserCopyBytes(std::u16string_view html) {
  static constexpr std::u16string_view kMetaUtf8 = u"<meta charset=\"utf-8\">";
  static constexpr std::u16string_view kMeta = u"<meta";
  // Control characters first: ESC, SO and SI switch a stateful decoder, and
  // one hidden in a tag name would keep it from being seen below.
  std::u16string text;
  text.reserve(html.size() + kMetaUtf8.size());
  for (char16_t c : html)
    if (c >= 0x20 || c == u'\t' || c == u'\r' || c == u'\n') text += c;
  // Every META goes (the control writes its own with the mail's character
  // set); one UTF-8 tag takes the first one's place.
  std::u16string out;
  out.reserve(text.size() + kMetaUtf8.size());
  size_t metaAt = std::u16string::npos;
  size_t i = 0;
  for (size_t tag; (tag = text.find(u'<', i)) != std::u16string::npos;) {
    const size_t after = tag + kMeta.size();
    const bool meta = text.size() > after &&
                      plat::EqualNoCase(std::u16string_view(text).substr(tag, kMeta.size()), kMeta) &&
                      (text[after] == u'>' || text[after] == u'/' || text[after] <= u' ');
    const size_t end = meta ? text.find(u'>', after) : std::u16string::npos;
    out.append(text, i, (meta ? tag : tag + 1) - i);
    if (!meta) {
      i = tag + 1;
      continue;
    }
    if (metaAt == std::u16string::npos) metaAt = out.size();
    i = end == std::u16string::npos ? text.size() : end + 1;
  }
  out.append(text, i);
  out.insert(metaAt == std::u16string::npos ? 0 : metaAt, kMetaUtf8);
  // The byte-order mark decides the encoding before any tag is read. The
  // pictograms go as the emoji they stand for: no browser draws the
  // private-use codes the view holds.
  return "\xEF\xBB\xBF" + plat::WideToUtf8(PictogramsAsUnicode(out));
}

std::u16string ImageLinkPath(std::u16string_view link, std::u16string_view folder) {
  static constexpr std::u16string_view kScheme = u"image:";
  if (link.size() < kScheme.size() || !plat::EqualNoCase(link.substr(0, kScheme.size()), kScheme)) return {};
  std::u16string_view path = link.substr(kScheme.size());
  if (folder.empty() || path.size() <= folder.size() + 1 ||
      !plat::EqualNoCase(path.substr(0, folder.size()), folder) || path[folder.size()] != u'\\')
    return {};
  // Every step below the folder must be a plain name.
  std::u16string_view below = path.substr(folder.size() + 1);
  size_t start = 0;
  while (start <= below.size()) {
    size_t end = start;
    while (end < below.size() && !IsSeparator(below[end])) ++end;
    const std::u16string_view part = below.substr(start, end - start);
    if (part.empty() || part == u"." || part == u".." || part.find(u':') != std::u16string_view::npos) return {};
    if (end == below.size()) break;
    start = end + 1;
  }
  return std::u16string(path);
}
