#include "corvane/mime/IncomingText.h"

#include <cstring>

#include "corvane/mime/HeaderText.h"
#include "corvane/mime/JapaneseCharset.h"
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

}  // namespace

int IncomingCharset(std::string_view label, std::string_view text, bool html) {
  switch (KindOf(LabelName(label))) {
    case Kind::Detect: {
      const int found = DetectIncomingCharset(text, html);
      return found == kCharsetAscii ? kCharsetSjis : found;
    }
    case Kind::Jis: return kCharsetJis;
    case Kind::Euc: return kCharsetEuc;
    case Kind::Utf8: return kCharsetUtf8;
    case Kind::Sjis: return kCharsetSjis;
    default: return 0;
  }
}

void ConvertIncomingText(std::string& text, std::string_view label, bool html) {
  switch (IncomingCharset(label, text, html)) {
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
  text = plat::WideToSjisBestFit(wide, "\x81\xAC");
}
