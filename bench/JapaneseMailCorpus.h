// Generated Japanese mail as people receive it, for the benchmarks: text
// mail in the four Japanese charsets and three transfer encodings, HTML mail
// with inline pictures, mail with a large attachment; From/To/Subject as
// encoded words, Received and Message-ID lines, CR LF line ends. The
// Japanese text comes from the Python test suite's sample files
// (libpython3.11-testsuite).
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "corvane/mime/EncodedWords.h"

namespace mailcorpus {

// Builds a mail corpus in memory that depends only on the sample files and the requested counts.
// Corpus loads the samples once, then calls one builder per message, handing each the next message
// number and the same random generator. Each builder starts from Header, whose result ends with
// the blank line, and appends a body encoded by the helpers above it. Because the generator is
// shared, the order and sizes of earlier messages decide the random bytes of later ones.
enum Kind { kText, kHtml, kLarge, kKinds };
// Indexed by Kind, so the names must stay in the order of the enumerators; kKinds is their count,
// not a kind.
const char* const kKindNames[kKinds] = {"Text", "Html", "Large"};

struct Message {
  Kind kind;
  std::string raw;  // CR LF, as received
};

// A file that cannot be opened and an empty one both leave the stream's string empty, and either
// ends the process. Callers therefore never get an empty sample, which Repeat relies on.
inline std::string ReadSample(const char* name) {
  std::ifstream in(std::string("/usr/lib/python3.11/test/cjkencodings/") + name, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  if (ss.str().empty()) {
    std::fprintf(stderr, "sample text %s missing (libpython3.11-testsuite)\n", name);
    std::exit(1);
  }
  return ss.str();
}

// Adds a CR only where an LF lacks one, so text that already has CR LF passes unchanged:
// "a\nb\r\n" becomes "a\r\nb\r\n". Header needs this because it mixes both kinds of line end.
inline std::string ToCrLf(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// whole copies of the sample until at least size bytes
inline std::string Repeat(const std::string& sample, size_t size) {
  // Copies are never cut, so no multibyte character or escape sequence is split; a 900-byte sample
  // and size 2000 give 2700 bytes. An empty sample with a nonzero size would loop forever.
  std::string out;
  while (out.size() < size) out += sample;
  return out;
}

inline std::string Base64Lines(const std::string& bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve(bytes.size() * 4 / 3 + bytes.size() / 38 + 8);
  int column = 0;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    // The cast to unsigned keeps bytes from 0x80 up from sign-extending over the other bits of the
    // group. A lone last byte 0x41 gives v = 0x410000 and comes out as "QQ==".
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    if (n > 1) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (n > 2) v |= static_cast<uint8_t>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
    out += n > 2 ? kAlphabet[v & 63] : '=';
    // 76 characters are 19 groups, or 57 input bytes, so a line always ends on a group boundary.
    if ((column += 4) == 76) {
      out += "\r\n";
      column = 0;
    }
  }
  // Ends only an unfinished line, so nonempty output closes with exactly one CR LF and a boundary
  // line can follow directly.
  if (column) out += "\r\n";
  return out;
}

// Quoted-printable of UTF-8 text with CR LF lines and soft breaks at 76.
inline std::string QuotedPrintable(const std::string& text) {
  std::string out;
  int column = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    // Only a CR LF pair is a hard line break. A CR or LF standing alone falls through and is
    // escaped as =0D or =0A.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "\r\n";
      ++i;
      column = 0;
      continue;
    }
    char piece[4];
    if (c == '=' || c >= 0x7F || c < 0x20) {
      std::snprintf(piece, sizeof piece, "=%02X", c);
    } else {
      piece[0] = static_cast<char>(c);
      piece[1] = 0;
    }
    const int width = piece[1] ? 3 : 1;
    // Stopping at 75 leaves room for the "=" of the soft break. At column 73 a three-character
    // escape would reach 76, so the break goes before it and the escape stays whole.
    if (column + width > 75) {
      out += "=\r\n";
      column = 0;
    }
    out += piece;
    column += width;
  }
  return out;
}

inline std::string RandomBytes(std::mt19937& rng, size_t size) {
  std::string out(size, '\0');
  // Takes one draw per byte and keeps its low eight bits, so the size also decides how far the
  // shared generator advances.
  for (char& c : out) c = static_cast<char>(rng());
  return out;
}

inline std::string Header(int n, const std::string& contentLines) {
  char date[64];
  // The remainders keep day, hour and minute in range for any n from 0 up: n = 30 gives day 3,
  // 06:30.
  std::snprintf(date, sizeof date, "Mon, %d Dec 2026 %02d:%02d:00 +0900", 1 + n % 28, n % 24, n % 60);
  const std::u16string subject = u"【お知らせ】会議の資料について その" + std::u16string(1, u'0' + n % 10);
  std::string h;
  h += "Return-Path: <sender" + std::to_string(n) + "@example.jp>\r\n";
  h += "Received: from mx" + std::to_string(n % 7) + ".example.jp (mx.example.jp [192.0.2.1])\r\n";
  h += "\tby mail.example.jp with ESMTP id ABC" + std::to_string(n) + "\r\n\tfor <user@example.jp>; " + date + "\r\n";
  h += "From: " + EncodeHeaderText(u"山田 太郎") + " <sender" + std::to_string(n) + "@example.jp>\r\n";
  h += "To: user@example.jp, " + EncodeHeaderText(u"佐藤 花子") + " <hanako@example.jp>\r\n";
  h += "Cc: team@example.jp\r\n";
  h += "Subject: " + EncodeHeaderText(subject) + "\r\n";
  h += std::string("Date: ") + date + "\r\n";
  h += "Message-ID: <" + std::to_string(n) + ".bench@example.jp>\r\n";
  h += "MIME-Version: 1.0\r\n";
  // contentLines must end with its own line break; the empty line added next then ends the header
  // block.
  h += contentLines;
  h += "\r\n";
  return ToCrLf(h);  // the encoded words fold with LF alone
}

struct Samples {
  std::string sjis = ToCrLf(ReadSample("shift_jis.txt"));
  std::string utf8 = ToCrLf(ReadSample("shift_jis-utf8.txt"));
  std::string euc = ToCrLf(ReadSample("euc_jp.txt"));
  std::string jis = ToCrLf(ReadSample("iso2022_jp.txt"));
};

inline Message TextMail(const Samples& s, int n, std::mt19937& rng) {
  // The size, 2000 to 11999 bytes, is the minimum before transfer encoding; Repeat rounds it up to
  // whole samples.
  const size_t size = 2000 + rng() % 10000;
  switch (n % 4) {
    case 0:
      return {kText, Header(n, "Content-Type: text/plain; charset=\"ISO-2022-JP\"\r\nContent-Transfer-Encoding: 7bit\r\n") +
                         Repeat(s.jis, size)};
    case 1:
      return {kText, Header(n, "Content-Type: text/plain; charset=Shift_JIS\r\nContent-Transfer-Encoding: base64\r\n") +
                         Base64Lines(Repeat(s.sjis, size))};
    case 2:
      return {kText,
              Header(n, "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n") +
                  QuotedPrintable(Repeat(s.utf8, size))};
    default:
      return {kText, Header(n, "Content-Type: text/plain; charset=EUC-JP\r\nContent-Transfer-Encoding: 8bit\r\n") +
                         Repeat(s.euc, size)};
  }
}

inline Message HtmlMail(const Samples& s, int n, std::mt19937& rng) {
  const std::string related = "rel_" + std::to_string(n);
  const std::string alternative = "alt_" + std::to_string(n);
  // Even message numbers get two pictures, odd ones three.
  const int pictures = 2 + n % 2;
  std::string html = "<html><body>\r\n";
  for (int line = 0; line < 6; ++line) html += "<p><font color=\"#ff0000\">" + s.utf8 + "</font></p>\r\n";
  // Each cid must equal the Content-ID written for the same p below, or the picture has no part to
  // refer to.
  for (int p = 0; p < pictures; ++p) html += "<img src=\"cid:pic" + std::to_string(p) + "@bench\">\r\n";
  html += "</body></html>\r\n";

  std::string m = Header(n, "Content-Type: multipart/related;\r\n boundary=\"" + related + "\"; type=\"multipart/alternative\"\r\n");
  m += "--" + related + "\r\nContent-Type: multipart/alternative; boundary=\"" + alternative + "\"\r\n\r\n";
  m += "--" + alternative + "\r\nContent-Type: text/plain; charset=\"ISO-2022-JP\"\r\n"
       "Content-Transfer-Encoding: 7bit\r\n\r\n" + Repeat(s.jis, 3000) + "\r\n";
  m += "--" + alternative + "\r\nContent-Type: text/html; charset=\"utf-8\"\r\n"
       "Content-Transfer-Encoding: quoted-printable\r\n\r\n" + QuotedPrintable(html) + "\r\n";
  // The inner multipart closes here, so the pictures become siblings of the alternative part
  // inside the related one.
  m += "--" + alternative + "--\r\n";
  for (int p = 0; p < pictures; ++p) {
    m += "--" + related + "\r\nContent-Type: image/jpeg; name=\"pic" + std::to_string(p) + ".jpg\"\r\n"
         "Content-Transfer-Encoding: base64\r\nContent-ID: <pic" + std::to_string(p) + "@bench>\r\n"
         "Content-Disposition: inline; filename=\"pic" + std::to_string(p) + ".jpg\"\r\n\r\n";
    // Each picture is 10000 to 59999 random bytes, not a real JPEG. The base64 alphabet has no
    // "-", so the data cannot imitate a boundary line.
    m += Base64Lines(RandomBytes(rng, 10000 + rng() % 50000));
  }
  m += "--" + related + "--\r\n";
  return {kHtml, m};
}

inline Message LargeMail(const Samples& s, int n, std::mt19937& rng) {
  const std::string mixed = "mix_" + std::to_string(n);
  std::string m = Header(n, "Content-Type: multipart/mixed; boundary=\"" + mixed + "\"\r\n");
  // Text ahead of the first boundary is a preamble, which MIME readers skip.
  m += "This is a multi-part message in MIME format.\r\n";
  m += "--" + mixed + "\r\nContent-Type: text/plain; charset=\"ISO-2022-JP\"\r\n"
       "Content-Transfer-Encoding: 7bit\r\n\r\n" + Repeat(s.jis, 1500) + "\r\n";
  m += "--" + mixed + "\r\nContent-Type: application/pdf; name=\"report.pdf\"\r\n"
       "Content-Transfer-Encoding: base64\r\n"
       "Content-Disposition: attachment;\r\n filename*=UTF-8''%E8%B3%87%E6%96%99" + std::to_string(n) + ".pdf\r\n\r\n";
  // 500000 to 1499999 bytes before encoding; base64 adds about a third, plus the line ends.
  m += Base64Lines(RandomBytes(rng, 500000 + rng() % 1000000));
  m += "--" + mixed + "--\r\n";
  return {kLarge, m};
}

// `text` text mails, `html` HTML mails, `large` mails with a large
// attachment, in that order; the same bytes in every run.
struct Corpus {
  std::vector<Message> messages;
  Corpus(int text, int html, int large) {
    const Samples s;
    // The fixed seed and plain remainders, rather than library distributions, make the draws the
    // same with any standard library.
    std::mt19937 rng(20261214);
    // Runs on across the three loops, so message numbers are unique: counts of 80, 15 and 5 give
    // HTML mails 80 to 94 and large ones 95 to 99.
    int n = 0;
    for (int i = 0; i < text; ++i) messages.push_back(TextMail(s, n++, rng));
    for (int i = 0; i < html; ++i) messages.push_back(HtmlMail(s, n++, rng));
    for (int i = 0; i < large; ++i) messages.push_back(LargeMail(s, n++, rng));
  }
};

}  // namespace mailcorpus
