#include "corvane/mime/IncomingText.h"

#include <cstring>

#include "corvane/mime/HeaderText.h"
#include "corvane/mime/JapaneseCharset.h"
#include "corvane/mime/PictogramEmoji.h"
#include "platform/text/CodePage.h"

void CleanIncomingText(std::string* text) {
  if (!text) return;
  char* at = text->data();
  char* const end = at + text->size();
  // Most mail holds none: memchr finds that fast.
  while ((at = static_cast<char*>(std::memchr(at, 0, static_cast<size_t>(end - at)))) != nullptr) *at++ = ' ';
}

namespace {

enum class Kind { Detect, Jis, Euc, Utf8, Sjis, Other };

bool In(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (name == n) return true;
  return false;
}

Kind KindOf(std::string_view name) {
  if (In(name, {"", "us-ascii", "ascii", "us", "ansi_x3.4-1968", "unknown-8bit", "x-unknown", "unknown"}))
    return Kind::Detect;
  if (In(name, {"iso-2022-jp", "csiso2022jp", "iso2022jp", "jis", "x-jis", "iso-2022-jp-1"})) return Kind::Jis;
  if (In(name, {"euc-jp", "euc_jp", "eucjp", "x-euc-jp", "x-euc", "cseucpkdfmtjapanese"})) return Kind::Euc;
  if (In(name, {"utf-8", "utf8", "x-utf-8", "x-utf8"})) return Kind::Utf8;
  if (In(name, {"shift_jis", "shift-jis", "sjis", "x-sjis", "ms_kanji", "csshiftjis", "cp932", "windows-31j",
                "ms932", "x-ms-cp932", "x-shift_jis"}))
    return Kind::Sjis;
  return Kind::Other;
}

// Labels that mail writes for a set whose wider form senders really use.
std::string_view ConverterName(std::string_view name) {
  if (In(name, {"ks_c_5601-1987", "ks_c_5601", "ksc5601", "ksc_5601", "euc-kr", "cseuckr"})) return "CP949";
  if (In(name, {"gb2312", "csgb2312", "x-gbk", "gbk"})) return "GB18030";
  if (name == "iso-2022-jp-2004") return "ISO-2022-JP-3";
  if (In(name, {"euc-jis-2004", "euc-jisx0213"})) return "EUC-JISX0213";
  if (In(name, {"shift_jis-2004", "shift_jisx0213"})) return "SHIFT_JISX0213";
  if (In(name, {"unicode-1-1-utf-7", "csunicode11utf7", "x-unicode-2-0-utf-7", "utf7", "x-utf-7"})) return "UTF-7";
  return name;
}

void KeepAsciiOnly(std::string& text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    if (static_cast<uint8_t>(c) < 0x80) out += c;
    else out += "\x81\xAC";
  }
  text.swap(out);
}

std::string LabelName(std::string_view label) {
  std::string name = ToLowerCopy(TrimBlanks(label));
  if (const size_t star = name.find('*'); star != std::string::npos) name.resize(star);
  return name;
}

// ---- The charset an HTML document declares, found as browsers find it:
// the first 1024 bytes are looked through for a meta element, stepping over
// comments and the attributes of other tags (a '>' in a quoted value ends
// nothing).

bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; }

bool IsLetterAt(std::string_view s, size_t i) {
  return i < s.size() && LowerAscii(s[i]) >= 'a' && LowerAscii(s[i]) <= 'z';
}

struct HtmlAttribute {
  std::string name, value;  // both lower-cased
};

// The attribute at pos, pos moved past it; false at the tag's end or the
// text's.
bool NextAttribute(std::string_view s, size_t& pos, HtmlAttribute& a) {
  while (pos < s.size() && (IsHtmlSpace(s[pos]) || s[pos] == '/')) ++pos;
  if (pos >= s.size() || s[pos] == '>') return false;
  a.name.clear();
  a.value.clear();
  for (;; ++pos) {
    if (pos >= s.size()) return false;
    const char c = s[pos];
    if (c == '=' && !a.name.empty()) break;
    if (IsHtmlSpace(c)) {
      while (pos < s.size() && IsHtmlSpace(s[pos])) ++pos;
      if (pos >= s.size() || s[pos] != '=') return pos < s.size();
      break;
    }
    if (c == '/' || c == '>') return true;
    a.name += LowerAscii(c);
  }
  ++pos;  // the '='
  while (pos < s.size() && IsHtmlSpace(s[pos])) ++pos;
  if (pos >= s.size()) return false;
  if (s[pos] == '"' || s[pos] == '\'') {
    const size_t close = s.find(s[pos], pos + 1);
    if (close == std::string_view::npos) return false;
    for (size_t i = pos + 1; i < close; ++i) a.value += LowerAscii(s[i]);
    pos = close + 1;
    return true;
  }
  if (s[pos] == '>') return true;
  for (; pos < s.size() && !IsHtmlSpace(s[pos]) && s[pos] != '>'; ++pos) a.value += LowerAscii(s[pos]);
  return pos < s.size();
}

// The charset of a Content-Type value: "text/html; charset=x" gives x.
std::string CharsetOfContent(std::string_view v) {
  for (size_t at = 0; (at = v.find("charset", at)) != std::string_view::npos;) {
    size_t i = at + 7;
    while (i < v.size() && IsHtmlSpace(v[i])) ++i;
    if (i >= v.size() || v[i] != '=') {
      at = i;
      continue;
    }
    ++i;
    while (i < v.size() && IsHtmlSpace(v[i])) ++i;
    if (i < v.size() && (v[i] == '"' || v[i] == '\'')) {
      const size_t close = v.find(v[i], i + 1);
      return close == std::string_view::npos ? std::string() : std::string(v.substr(i + 1, close - i - 1));
    }
    size_t end = i;
    while (end < v.size() && !IsHtmlSpace(v[end]) && v[end] != ';') ++end;
    return std::string(v.substr(i, end - i));
  }
  return std::string();
}

// A declared charset the conversion can take, by its converter's name;
// empty for one it cannot (a browser then looks on, and so does this).
std::string UsableCharset(std::string_view label) {
  std::string name = LabelName(label);
  // What browsers make of the labels that cannot be meant.
  if (name.compare(0, 6, "utf-16") == 0) return "utf-8";
  if (name == "x-user-defined") return "windows-1252";
  if (name.empty() || name == "utf-7" || KindOf(name) != Kind::Other) return name;
  // A set that reads the tags' ASCII as ASCII: the meta itself stood in it.
  std::u16string probe;
  return plat::CharsetToWide(ConverterName(name), "<meta", probe) && probe == u"<meta" ? name : std::string();
}

std::string DeclaredHtmlCharset(std::string_view html) {
  const std::string_view s = html.substr(0, 1024);
  for (size_t pos = 0; pos < s.size();) {
    if (s.compare(pos, 4, "<!--") == 0) {
      const size_t end = s.find("-->", pos + 2);
      if (end == std::string_view::npos) break;
      pos = end + 3;
    } else if (s[pos] == '<' && pos + 5 < s.size() && StartsWithNoCase(s, "<meta", pos) &&
               (IsHtmlSpace(s[pos + 5]) || s[pos + 5] == '/')) {
      pos += 5;
      std::string charset;
      bool pragma = false, needPragma = false, seenCharset = false, seenContent = false, seenEquiv = false;
      HtmlAttribute a;
      while (NextAttribute(s, pos, a)) {
        if (a.name == "http-equiv" && !seenEquiv) {
          seenEquiv = true;
          pragma = a.value == "content-type";
        } else if (a.name == "content" && !seenContent) {
          seenContent = true;
          if (charset.empty()) {
            charset = CharsetOfContent(a.value);
            needPragma = !charset.empty();
          }
        } else if (a.name == "charset" && !seenCharset) {
          // Wins over a content before it, as browsers and html5lib read it.
          seenCharset = true;
          charset = a.value;
          needPragma = false;
        }
      }
      if (!charset.empty() && (!needPragma || pragma)) {
        std::string usable = UsableCharset(charset);
        if (!usable.empty()) return usable;
      }
    } else if (s[pos] == '<' && (IsLetterAt(s, pos + 1) || (s.compare(pos + 1, 1, "/") == 0 && IsLetterAt(s, pos + 2)))) {
      // Another tag: its attributes are read past, not looked into.
      while (pos < s.size() && !IsHtmlSpace(s[pos]) && s[pos] != '>') ++pos;
      HtmlAttribute a;
      while (NextAttribute(s, pos, a)) {
      }
    } else if (s[pos] == '<' && pos + 1 < s.size() && (s[pos + 1] == '!' || s[pos + 1] == '/' || s[pos + 1] == '?')) {
      const size_t end = s.find('>', pos);
      if (end == std::string_view::npos) break;
      pos = end + 1;
    } else {
      ++pos;
    }
  }
  return std::string();
}

// The label text is read under: its own, or for an HTML part without one
// the charset its document declares.
std::string_view EffectiveLabel(std::string_view label, std::string_view text, bool html, std::string& declared) {
  if (!html || !LabelName(label).empty()) return label;
  declared = DeclaredHtmlCharset(text);
  return declared;
}

// A charset that text without a label of its own may be read in: one the
// mail names for its other text, 8-bit, not a Japanese one (those are
// detected better than named) and reading ASCII as ASCII.
bool UsableFallback(std::string_view name) {
  if (name.empty() || KindOf(name) != Kind::Other) return false;
  std::u16string probe;
  return plat::CharsetToWide(ConverterName(name), "a<@>,;", probe) && probe == u"a<@>,;";
}

int CharsetUnder(std::string_view label, std::string_view text, bool html) {
  switch (KindOf(LabelName(label))) {
    case Kind::Detect: {
      const int found = DetectIncomingCharset(text, html);
      return found == kCharsetAscii ? kCharsetSjis : found;
    }
    case Kind::Jis:
      // Some carriers' gateways send UTF-8 under this label.
      return text.find('\x1b') == std::string_view::npos && IsUtf8Text(text) ? kCharsetUtf8 : kCharsetJis;
    case Kind::Euc: return kCharsetEuc;
    case Kind::Utf8: return kCharsetUtf8;
    case Kind::Sjis: return kCharsetSjis;
    default: return 0;
  }
}

// The label text is read under, the fallback taken for 8-bit text without a
// label of its own that is not UTF-8 (nor ISO-2022-JP, which is 7-bit).
std::string_view ChosenLabel(std::string_view label, std::string_view text, bool html, std::string_view fallback,
                             std::string& declared, int* kind) {
  label = EffectiveLabel(label, text, html, declared);
  *kind = CharsetUnder(label, text, html);
  if (!fallback.empty() && KindOf(LabelName(label)) == Kind::Detect && *kind != kCharsetUtf8 &&
      *kind != kCharsetJis && !IsAsciiText(text)) {
    const std::string name = LabelName(fallback);
    if (UsableFallback(name)) {
      *kind = 0;
      return fallback;
    }
  }
  return label;
}

}  // namespace

int IncomingCharset(std::string_view label, std::string_view text, bool html, std::string_view fallback) {
  std::string declared;
  int kind = 0;
  ChosenLabel(label, text, html, fallback, declared, &kind);
  return kind;
}

void ConvertIncomingText(std::string& text, std::string_view label, bool html, std::string_view fallback) {
  std::string declared;
  int kind = 0;
  label = ChosenLabel(label, text, html, fallback, declared, &kind);
  switch (kind) {
    case kCharsetJis: ConvertJisToSjis(text); return;
    case kCharsetEuc: ConvertEucToSjis(text); return;
    case kCharsetUtf8: ConvertUtf8ToSjis(text); return;
    case kCharsetSjis: return;
    default: break;
  }
  const std::string name = LabelName(label);
  std::u16string wide;
  if (!plat::CharsetToWide(ConverterName(name), text, wide)) {
    KeepAsciiOnly(text);
    return;
  }
  text = ReceivedWideToSjis(wide);
}

bool IsFallbackCharset(std::string_view label) { return UsableFallback(LabelName(label)); }

bool NamesCharset(std::string_view label) { return KindOf(LabelName(label)) != Kind::Detect; }
