// Encoded words in and out, header unfolding. Re-entrant.
#include "corvane/mime/EncodedWords.h"

#include <algorithm>

#include "corvane/mime/HeaderText.h"
#include "corvane/mime/IncomingText.h"
#include "corvane/mime/JapaneseCharset.h"
#include "corvane/mime/PictogramEmoji.h"
#include "corvane/mime/TransferCodec.h"
#include "platform/text/CodePage.h"

namespace {

constexpr size_t kFirstChunkChars = 8;
constexpr size_t kChunkBytes = 29;  // ISO-2022-JP bytes per word: 40 Base64 characters or a few more
constexpr size_t kUtf8ChunkBytes = 45;  // UTF-8 bytes per word: 60 Base64 characters

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

void ReplaceLineBreaks(std::string& s) {
  for (char& c : s)
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
}

void AppendEncodedWord(std::string& out, const char* charset, std::string_view bytes) {
  if (!out.empty()) out += "\n ";
  out += "=?";
  out += charset;
  out += "?";
  out += charset[0] == 'U' ? "B?" : "b?";
  Base64Encoder encoder;
  encoder.Process(bytes, out, true, false);
  out += "?=";
}

// Words of whole characters, each a complete ISO-2022-JP sequence: a chunk
// starts with 8 characters and grows until its form is 29 bytes or longer.
void AppendJisWords(std::string& out, std::u16string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t len = std::min(kFirstChunkChars, text.size() - pos);
    std::string jis = ConvertWideToJisText(text.substr(pos, len));
    while (jis.size() < kChunkBytes && pos + len < text.size()) {
      ++len;
      jis = ConvertWideToJisText(text.substr(pos, len));
    }
    AppendEncodedWord(out, "iso-2022-jp", jis);
    pos += len;
  }
}

// UTF-8 words of whole characters, pictograms as their Unicode text.
void AppendUtf8Words(std::string& out, std::u16string_view text) {
  const std::u16string unicode = PictogramsAsUnicode(text);
  std::string chunk;
  for (size_t i = 0; i < unicode.size();) {
    size_t n = 1;
    if (unicode[i] >= 0xD800 && unicode[i] <= 0xDBFF && i + 1 < unicode.size()) n = 2;
    const std::string bytes = plat::WideToUtf8(std::u16string_view(unicode).substr(i, n));
    if (!chunk.empty() && chunk.size() + bytes.size() > kUtf8ChunkBytes) {
      AppendEncodedWord(out, "UTF-8", chunk);
      chunk.clear();
    }
    chunk += bytes;
    i += n;
  }
  if (!chunk.empty()) AppendEncodedWord(out, "UTF-8", chunk);
}

}  // namespace

std::u16string HeaderSafeText(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c == u'\r' || c == u'\n') out += u' ';
    else if (c >= 0x20 || c == u'\t') out += c;
  }
  return out;
}

std::string EncodeHeaderText(std::u16string_view input, bool utf8) {
  const std::u16string text = HeaderSafeText(input);
  if (IsAsciiText(text)) {
    std::string out;
    ConvertWtoS(text, out);
    return out;
  }
  std::string out;
  if (utf8) {
    AppendUtf8Words(out, text);
    return out;
  }
  // ISO-2022-JP has no pictograms: a run of them goes in UTF-8 words.
  const std::u16string_view all(text);
  for (size_t from = 0; from < all.size();) {
    const bool pictograms = IsPictogramUnit(all[from]);
    size_t to = from + 1;
    while (to < all.size() && IsPictogramUnit(all[to]) == pictograms) ++to;
    if (pictograms) AppendUtf8Words(out, all.substr(from, to - from));
    else AppendJisWords(out, all.substr(from, to - from));
    from = to;
  }
  return out;
}

std::string EncodeQuotedPrintableJis(std::u16string_view text) {
  return EncodeQuotedPrintable(ConvertWideToJisText(text));
}

std::string EncodeQuotedPrintable(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 3 / 2 + 16);
  QuotedPrintableEncoder encoder;
  encoder.Process(bytes, out, false, true);
  return out;
}

void UnfoldHeaderValue(std::string& value, bool joinWithSpace, bool decode, std::string_view named) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\n' && i + 1 < value.size() && (value[i + 1] == ' ' || value[i + 1] == '\t')) {
      if (joinWithSpace) out.push_back(' ');
      ++i;
      continue;
    }
    out.push_back(value[i]);
  }
  value = decode ? DecodeHeaderWords(std::move(out), joinWithSpace, named) : std::move(out);
}

namespace {

// The bytes of one word's encoded text; Base64 with its padding short or
// missing is completed, as readers in practice take it.
bool WordBytes(std::string_view encoded, std::string_view encoding, std::string& bytes) {
  const std::string enc = ToLowerCopy(encoding);
  if (enc == "b") {
    std::string text(encoded);
    size_t chars = 0;
    for (char c : text)
      if (IsBase64Char(c) || c == '=') ++chars;
    if (chars % 4 != 0) text.append(4 - chars % 4, '=');
    Base64Decoder decoder;
    decoder.Process(text, bytes, true, false);
    return true;
  }
  if (enc == "q") {
    std::string text(encoded);
    for (char& c : text)
      if (c == '_') c = ' ';
    QuotedPrintableDecoder decoder;
    decoder.Process(text, bytes, true, false);
    return true;
  }
  return false;
}

// A charset name as words compare it: no case, no RFC 2231 language.
std::string CharsetKey(std::string_view charset) {
  std::string key = ToLowerCopy(charset);
  if (const size_t star = key.find('*'); star != std::string::npos) key.resize(star);
  return key;
}

// Decoded bytes of a run of words in charset appended to out.
void AppendConverted(std::string& out, std::string bytes, std::string_view charset) {
  ConvertIncomingText(bytes, charset);
  ReplaceLineBreaks(bytes);  // a word must not break the header line it sits in
  out += bytes;
}

// Text outside the words: read by its bytes with `named` as the fallback,
// or (named null) taken as Shift_JIS already.
void AppendPlain(std::string& out, std::string_view text, const std::string_view* named) {
  if (!named) {
    out += text;
    return;
  }
  std::string converted(text);
  ConvertIncomingText(converted, "", false, *named);
  out += converted;
}

std::string DecodeWords(std::string value, bool joinWithSpace, const std::string_view* named) {
  // Adjacent words of one charset are joined as bytes before conversion, so
  // a character or an escape split between them comes out whole.
  struct Run {
    bool active = false;
    std::string charset, key, bytes;
  } run;
  std::string out;
  bool seenWord = false;
  bool afterWord = false;  // the output so far ends with decoded text
  auto flush = [&] {
    if (!run.active) return;
    AppendConverted(out, std::move(run.bytes), run.charset);
    run = Run{};
  };
  size_t pos = 0;
  for (;;) {
    const size_t start = value.find("=?", pos);
    if (start == std::string::npos) {
      if (!run.active && !seenWord) {
        if (named) ConvertIncomingText(value, "", false, *named);
        return value;
      }
      flush();
      AppendPlain(out, std::string_view(value).substr(pos), named);
      return out;
    }
    const std::string_view between = std::string_view(value).substr(pos, start - pos);
    const std::string plain = TrimAndCollapseSpaces(between);
    if (!plain.empty()) {
      flush();
      // With joinWithSpace the blanks that separated the text from the words
      // around it are kept as one space each ("Re: " + word, "(" + word).
      if (joinWithSpace && afterWord && IsBlank(between.front())) out.push_back(' ');
      AppendPlain(out, plain, named);
      if (joinWithSpace && IsBlank(between.back())) out.push_back(' ');
      afterWord = false;
    }
    const size_t q1 = value.find('?', start + 2);
    const size_t q2 = q1 == std::string::npos ? q1 : value.find('?', q1 + 1);
    const size_t end = q2 == std::string::npos ? q2 : value.find("?=", q2 + 1);
    if (end == std::string::npos) {
      flush();
      AppendPlain(out, std::string_view(value).substr(start), named);
      return out;
    }
    seenWord = true;
    const std::string charset = value.substr(start + 2, q1 - start - 2);
    const std::string_view encoding = std::string_view(value).substr(q1 + 1, q2 - q1 - 1);
    const std::string_view text = std::string_view(value).substr(q2 + 1, end - q2 - 1);
    std::string bytes;
    if (!WordBytes(text, encoding, bytes)) {
      flush();
      out.append(value, start, end + 2 - start);
      afterWord = false;
    } else {
      std::string key = CharsetKey(charset);
      if (run.active && run.key != key) flush();
      if (!run.active) {
        run.active = true;
        run.charset = charset;
        run.key = std::move(key);
        afterWord = true;
      }
      run.bytes += bytes;
    }
    pos = end + 2;
  }
}

}  // namespace

std::string ConvertTextOutsideWords(std::string_view value, std::string_view named) {
  std::string out;
  size_t pos = 0;
  while (pos < value.size()) {
    size_t start = value.find("=?", pos);
    size_t end = std::string_view::npos;
    if (start != std::string_view::npos) {
      const size_t q1 = value.find('?', start + 2);
      const size_t q2 = q1 == std::string_view::npos ? q1 : value.find('?', q1 + 1);
      end = q2 == std::string_view::npos ? q2 : value.find("?=", q2 + 1);
    }
    if (end == std::string_view::npos) start = end = value.size();
    AppendPlain(out, value.substr(pos, start - pos), &named);
    if (end < value.size()) out.append(value.substr(start, end + 2 - start));
    pos = end < value.size() ? end + 2 : value.size();
  }
  return out;
}

void DecodeWordRun(std::string& out, std::string_view encoded, std::string_view encoding, std::string_view charset) {
  std::string bytes;
  if (WordBytes(encoded, encoding, bytes)) AppendConverted(out, std::move(bytes), charset);
}

std::string DecodeHeaderWords(std::string value, bool joinWithSpace, std::string_view named) {
  return DecodeWords(std::move(value), joinWithSpace, &named);
}

std::string DecodeHeaderWordsOnly(std::string value, bool joinWithSpace) {
  return DecodeWords(std::move(value), joinWithSpace, nullptr);
}
