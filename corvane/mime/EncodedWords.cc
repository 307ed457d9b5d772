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

void UnfoldHeaderValue(std::string& value, bool joinWithSpace, bool decode) {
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
  value = decode ? DecodeHeaderWords(std::move(out), joinWithSpace) : std::move(out);
}

void DecodeWordRun(std::string& out, std::string_view encoded, std::string_view encoding, std::string_view charset) {
  std::string bytes;
  const std::string enc = ToLowerCopy(encoding);
  if (enc == "b") {
    Base64Decoder decoder;
    decoder.Process(encoded, bytes, true, false);
  } else if (enc == "q") {
    std::string text(encoded);
    for (char& c : text)
      if (c == '_') c = ' ';
    QuotedPrintableDecoder decoder;
    decoder.Process(text, bytes, true, false);
  } else {
    return;
  }
  ConvertIncomingText(bytes, charset);
  ReplaceLineBreaks(bytes);  // a word must not break the header line it sits in
  out += bytes;
}

std::string DecodeHeaderWords(std::string value, bool joinWithSpace) {
  struct Run {
    bool active = false;
    std::string charset, encoding, text;
  } run;
  std::string out;
  bool seenWord = false;
  bool afterWord = false;  // the output so far ends with decoded text
  auto flush = [&] {
    if (!run.active) return;
    DecodeWordRun(out, run.text, run.encoding, run.charset);
    run = Run{};
  };
  size_t pos = 0;
  for (;;) {
    const size_t start = value.find("=?", pos);
    if (start == std::string::npos) {
      if (!run.active && !seenWord) {
        ConvertIncomingText(value, "");
        return value;
      }
      flush();
      out.append(value, pos, std::string::npos);
      return out;
    }
    const std::string_view between = std::string_view(value).substr(pos, start - pos);
    const std::string plain = TrimAndCollapseSpaces(between);
    if (!plain.empty()) {
      flush();
      // With joinWithSpace the blanks that separated the text from the words
      // around it are kept as one space each ("Re: " + word, "(" + word).
      if (joinWithSpace && afterWord && IsBlank(between.front())) out.push_back(' ');
      out += plain;
      if (joinWithSpace && IsBlank(between.back())) out.push_back(' ');
      afterWord = false;
    }
    const size_t q1 = value.find('?', start + 2);
    const size_t q2 = q1 == std::string::npos ? q1 : value.find('?', q1 + 1);
    const size_t end = q2 == std::string::npos ? q2 : value.find("?=", q2 + 1);
    if (end == std::string::npos) {
      flush();
      out.append(value, start, std::string::npos);
      return out;
    }
    seenWord = true;
    const std::string charset = value.substr(start + 2, q1 - start - 2);
    const std::string encoding = ToLowerCopy(std::string_view(value).substr(q1 + 1, q2 - q1 - 1));
    const std::string_view text = std::string_view(value).substr(q2 + 1, end - q2 - 1);
    if (encoding != "b" && encoding != "q") {
      flush();
      out.append(value, start, end + 2 - start);
      afterWord = false;
    } else if (run.active && run.charset == charset && run.encoding == encoding) {
      run.text += text;
    } else {
      flush();
      run.active = true;
      run.charset = charset;
      run.encoding = encoding;
      run.text = std::string(text);
      afterWord = true;
    }
    pos = end + 2;
  }
}
