#include "corvane/mime/TransferCodec.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>

namespace {

std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

std::string Codec(TransferCodec&& codec, std::string_view in, bool flush = true, bool join = false) {
  std::string out;
  codec.Process(in, out, flush, join);
  return out;
}

TEST(Base64, LoginPairAndPadding) {
  EXPECT_EQ(Base64Encode("abc", 3), "YWJj");
  EXPECT_EQ(Base64Encode("a", 1), "YQ==");
  EXPECT_EQ(Base64Encode("ab", 2), "YWI=");
  EXPECT_EQ(Base64Encode("", 0), "");
  EXPECT_EQ(Base64Decode("YWJj"), "abc");
  EXPECT_EQ(Base64Decode("YQ==YWI="), "aab");   // groups after padding are read
  EXPECT_EQ(Base64Decode("YWJjY!Jj"), "abc");   // stops at a malformed group
  EXPECT_EQ(Base64Decode(std::string_view("YWJj\0WJj", 8)), "abc");
  EXPECT_EQ(Base64Decode("YWJjYW"), "abc");     // fewer than four left: nothing
  const std::string bytes = RandomBytes(301, 1);
  EXPECT_EQ(Base64Decode(Base64Encode(bytes.data(), bytes.size())), bytes);
}

TEST(Base64, EncoderLinesAndDecoders) {
  const std::string bytes = RandomBytes(54, 2);  // 18 groups: one full line
  const std::string one = Codec(Base64Encoder(), bytes);
  ASSERT_EQ(one.size(), 74u);
  EXPECT_EQ(one.substr(72), "\r\n");
  const std::string big = RandomBytes(1000, 3);
  const std::string text = Codec(Base64Encoder(), big);
  for (size_t pos = 0; (pos = text.find("\r\n", pos)) != std::string::npos; pos += 2) EXPECT_EQ(pos % 74, 72u);
  EXPECT_EQ(Codec(Base64Decoder(), text), big);
  EXPECT_EQ(DecodeBase64Text(text), big);
  EXPECT_EQ(Codec(Base64Decoder(), "==AAYQ=="), "a");  // a group starting with '=' yields nothing
  EXPECT_EQ(Codec(Base64Decoder(), "YWJjYW"), "abc");  // an incomplete group is dropped
  EXPECT_EQ(DecodeBase64Text("YWJjYW"), "abca");     // ... but completed by the body decoder
  EXPECT_EQ(DecodeBase64Text("YWJjYWI"), "abcab");
  EXPECT_EQ(DecodeBase64Text("YWJjY"), "abc");       // a single leftover is dropped
  EXPECT_EQ(DecodeBase64Text("Y W=\nJj"), "abc");
  // Padding ends the data: a broken delimiter line and an epilogue after it
  // are no bytes of the part.
  EXPECT_EQ(DecodeBase64Text("YWI=\r\n--b-\r\nepilogue"), "ab");
  EXPECT_EQ(DecodeBase64Text("YQ=\r\n=\r\nYWJj"), "a");
}

// The body decoder against the login decoder on the same characters: what
// is not in the alphabet is skipped wherever it falls, in line ends, inside
// groups, between runs of whole groups; '=' too, unless it completes a group
// of two or three characters, which ends the data; a last group of two or
// three characters is completed.
TEST(Base64, BodyDecoderSkipsWhatIsNotInTheAlphabet) {
  auto expected = [](std::string_view text) {
    std::string kept;
    int pads = 0;
    for (char c : text) {
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/') {
        kept += c;
        pads = 0;
      } else if (c == '=' && kept.size() % 4 >= 2 && kept.size() % 4 + ++pads >= 4) {
        break;
      }
    }
    if (kept.size() % 4 == 1) kept.pop_back();
    while (kept.size() % 4 != 0) kept += '=';
    return Base64Decode(kept);
  };
  std::mt19937 rng(7);
  const std::string junk = "\r\n \t=.-*\x80\xff";
  for (size_t size : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 57, 58, 59, 60, 300, 4500}) {
    const std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
    const std::string flat = Base64Encode(bytes.data(), bytes.size());
    EXPECT_EQ(DecodeBase64Text(flat), bytes) << size;
    // Lines of 76 with CR LF, as mail carries them, and the padding inside them.
    std::string lines;
    for (size_t i = 0; i < flat.size(); i += 76) lines += flat.substr(i, 76) + "\r\n";
    EXPECT_EQ(DecodeBase64Text(lines), bytes) << size;
    // Junk strewn at random places, a few characters at a time; a text cut
    // at any length.
    for (int round = 0; round < 8; ++round) {
      std::string strewn;
      for (char c : lines) {
        if (rng() % 7 == 0)
          for (unsigned k = rng() % 3; k-- > 0;) strewn += junk[rng() % junk.size()];
        strewn += c;
      }
      EXPECT_EQ(DecodeBase64Text(strewn), expected(strewn)) << size << " " << round;
      const std::string cut = strewn.substr(0, rng() % (strewn.size() + 1));
      EXPECT_EQ(DecodeBase64Text(cut), expected(cut)) << size << " " << round;
    }
  }
}

TEST(QuotedPrintable, EncoderRules) {
  struct Case {
    std::string in;
    bool join;
    std::string out;
  } cases[] = {
      {"a=b\x1b\xff\n", false, "a=3Db=1B=FF\n"},
      {".x\n.y", false, "=2Ex\n=2Ey=\n"},           // '.' at a line start escaped
      {"a \nb", false, "a =\n\nb=\n"},             // blank kept by a soft break
      {"a \nb", true, "a =\nb=\n"},                // the line end becomes the soft break
      {"tab\tx", false, "tab\tx=\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Codec(QuotedPrintableEncoder(), c.in, true, c.join), c.out) << c.in;
  const std::string line = Codec(QuotedPrintableEncoder(), std::string(200, 'x'), false);
  size_t start = 0;
  for (size_t pos; (pos = line.find('\n', start)) != std::string::npos; start = pos + 1) EXPECT_LE(pos - start, 76u);
  EXPECT_EQ(line.back(), 'x');  // no final soft break without flush
}

TEST(QuotedPrintable, DecodersAndRoundTrip) {
  EXPECT_EQ(Codec(QuotedPrintableDecoder(), "a=41=4a=\r\nb=0D=0Ac=4"), "aAJb\nc");
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"=41", "A"},
      {"ab=\r\ncd=\nef=\n\rg", "abcdefg"},
      {"x=0Dy", "x\ry"},      // the body decoder keeps CR
      {"=00", std::string(1, '\0')},
      {"trailing=", "trailing"},
      {"=a0=Ff", "\xa0\xff"},
      {"a= \t\nb", "ab"},   // blanks a relay left before a soft break
      // An '=' that starts no escape stays, as in links written unencoded.
      {"https://example.com/p?ie=UTF8&psc=1\n", "https://example.com/p?ie=UTF8&psc=1\n"},
      {"=ZZ", "=ZZ"},
      {"=4", "=4"},
      {"=4Gx", "=4Gx"},
      {"=-1", "=-1"},
      {"= 4", "= 4"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeQuotedPrintableText(c.in), c.out) << c.in;
  std::string bytes = RandomBytes(2000, 4);
  for (char& c : bytes)
    if (c == '\0' || c == '\r') c = ' ';
  EXPECT_EQ(DecodeQuotedPrintableText(Codec(QuotedPrintableEncoder(), bytes)), bytes);
}

// The codec objects carry their state across calls: feeding one byte at a
// time must give the same text as one call.
TEST(CodecObjects, OneByteAtATimeEqualsOneCall) {
  const std::string bytes = RandomBytes(500, 5) + "a \n.b=\r\n";
  const std::string b64 = Codec(Base64Encoder(), bytes);
  const std::string qp = Codec(QuotedPrintableEncoder(), bytes);
  struct Case {
    TransferCodec* codec;
    std::string in;
    std::string whole;
  };
  Base64Encoder e64;
  QuotedPrintableEncoder eqp;
  Base64Decoder d64;
  QuotedPrintableDecoder dqp;
  Case cases[] = {{&e64, bytes, b64}, {&eqp, bytes, qp}, {&d64, b64, bytes}, {&dqp, qp, Codec(QuotedPrintableDecoder(), qp)}};
  for (Case& c : cases) {
    std::string out;
    for (char ch : c.in) c.codec->Process(std::string_view(&ch, 1), out, false, false);
    c.codec->Finish(out);
    EXPECT_EQ(out, c.whole);
  }
}

TEST(Uuencode, LinesUpToTheFirstBadOne) {
  std::string out;
  EXPECT_EQ(DecodeUuencodedBlock("text\nbegin 644 a.txt\n#86)C\n`\nend\n", out), 1);
  EXPECT_EQ(out, "abc");
  EXPECT_EQ(DecodeUuencodedBlock("begin 644 a\n#86)C\n#8{)C\n#86)C\n", out), 1);
  EXPECT_EQ(out, "abc");  // a character outside the alphabet ends the block
  // Blanks (zero digits) that a relay stripped from line ends are put back.
  EXPECT_EQ(DecodeUuencodedBlock("begin 644 a\n$86)C\n#86)C\n$\n`\nend\n", out), 1);
  EXPECT_EQ(out, std::string("abc\0abc\0\0\0\0", 11));
  EXPECT_EQ(DecodeUuencodedBlock("begin 644 a\n#86)C", out), 1);
  EXPECT_EQ(out, "abc");  // no end line needed
  EXPECT_EQ(DecodeUuencodedBlock("no block here\n", out), 0);
  EXPECT_EQ(DecodeUuencodedBlock("begin 644 a", out), 0);
  // 45-byte lines as uuencode writes them.
  const std::string line45 = "M86)C9&5F9VAI:FML;6YO<'%R<W1U=G=X>7HP,3(S-#4V-S@Y86)C9&5F9VAI";
  EXPECT_EQ(DecodeUuencodedBlock("begin 600 f\n" + line45 + "\n`\nend\n", out), 1);
  EXPECT_EQ(out, "abcdefghijklmnopqrstuvwxyz0123456789abcdefghi");
}

}  // namespace
