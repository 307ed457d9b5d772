#include "corvane/mime/EncodedWords.h"

#include <gtest/gtest.h>

#include <string>

#include "corvane/mime/JapaneseCharset.h"
#include "corvane/mime/TransferCodec.h"

namespace {

std::string Sjis(std::u16string_view w) {
  std::string s;
  ConvertWideToSjis(w, s);
  return s;
}

std::string Word(std::string_view bytes) { return "=?ISO-2022-JP?B?" + Base64Encode(bytes.data(), bytes.size()) + "?="; }

TEST(EncodeHeaderText, AsciiAndSafeText) {
  EXPECT_EQ(EncodeHeaderText(u"Hello, world"), "Hello, world");
  // Line breaks become blanks; other controls but tab go (an ESC would
  // switch a reader's ISO-2022-JP decoder).
  const char16_t raw[] = u"a\r\nBcc: x\0y\x1b$B\x0e\tz";
  EXPECT_EQ(EncodeHeaderText(std::u16string_view(raw, 17)), "a  Bcc: xy$B\tz");
  EXPECT_EQ(EncodeHeaderText(u"\u65E5\u672C"), "=?iso-2022-jp?b?GyRCRnxLXBsoQg==?=");
}

TEST(EncodeHeaderText, LongSubjectSplitsAtCharactersIntoCompleteWords) {
  const std::u16string subject =
      u"\u4F1A\u8B70\u306E\u304A\u77E5\u3089\u305B: \u6765\u9031\u306E\u5B9A\u4F8B\u4F1A\u306F"
      u"\u6708\u66DC\u65E5\u306E\u5348\u5F8C\u4E09\u6642\u304B\u3089\u3067\u3059 (room 4)";
  const std::string encoded = EncodeHeaderText(subject);
  std::string reassembled;
  size_t words = 0;
  for (size_t pos = 0; pos < encoded.size();) {
    size_t end = encoded.find("\n ", pos);
    if (end == std::string::npos) end = encoded.size();
    const std::string word = encoded.substr(pos, end - pos);
    ASSERT_EQ(word.rfind("=?iso-2022-jp?b?", 0), 0u) << word;
    ASSERT_LE(word.size(), 75u);
    const std::string jis = Base64Decode(word.substr(16, word.size() - 18));
    const size_t esc = jis.rfind('\x1b');  // every word ends in ASCII mode
    if (esc != std::string::npos) {
      EXPECT_EQ(jis.substr(esc, 3), "\x1b(B") << word;
    }
    std::string piece = jis;
    ConvertJisToSjis(piece);  // each word decodes alone
    reassembled += piece;
    ++words;
    pos = end == encoded.size() ? end : end + 2;
  }
  EXPECT_GT(words, 1u);
  EXPECT_EQ(reassembled, Sjis(subject));
  std::string value = encoded;
  UnfoldHeaderValue(value, true, true);
  EXPECT_EQ(value, Sjis(subject));
}

TEST(DecodeHeaderWords, WordsSplittingAnEscapeOrACharacter) {
  const std::string jis = "\x1b$BF|K\\\x1b(B";  // two kanji
  for (size_t cut = 1; cut < jis.size(); ++cut) {
    std::string value = Word(jis.substr(0, cut)) + "\n " + Word(jis.substr(cut));
    UnfoldHeaderValue(value, true, true);
    EXPECT_EQ(value, Sjis(u"\u65E5\u672C")) << cut;
  }
}

TEST(DecodeHeaderWords, Table) {
  struct Case {
    std::string in;
    bool join;
    std::string out;
  } cases[] = {
      // RFC 2047 section 8
      {"(=?ISO-8859-1?Q?a?=)", true, "(a)"},
      {"(=?ISO-8859-1?Q?a?= b)", true, "(a b)"},
      {"(=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=)", true, "(ab)"},
      {"(=?ISO-8859-1?Q?a?=  =?ISO-8859-1?Q?b?=)", true, "(ab)"},
      {"(=?ISO-8859-1?Q?a?=\n    =?ISO-8859-1?Q?b?=)", true, "(ab)"},
      {"(=?ISO-8859-1?Q?a_b?=)", true, "(a b)"},
      {"(=?ISO-8859-1?Q?a?= =?ISO-8859-2?Q?_b?=)", true, "(a b)"},
      {"(=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=)", false, "(ab)"},
      // plain text around words
      {"Re: =?us-ascii?q?x?=", true, "Re: x"},
      {"Re: =?us-ascii?q?x?=", false, "Re:x"},
      {"=?us-ascii?q?x?= and =?us-ascii?q?y?=", true, "x and y"},
      // malformed and unknown words stay as written
      {"a =?us-ascii?x?b?= c", true, "a =?us-ascii?x?b?= c"},
      {"a =?broken", true, "a =?broken"},
      // charsets
      {"=?EUC-JP?B?xvzL3A==?=", true, Sjis(u"\u65E5\u672C")},
      {"=?utf-8?b?5pel5pys?=", true, Sjis(u"\u65E5\u672C")},
      {"=?shift_jis?q?=93=FA?=", true, Sjis(u"\u65E5")},
      // no words: raw ISO-2022-JP or EUC-JP converted as a whole
      {"\x1b$BF|K\\\x1b(B", true, Sjis(u"\u65E5\u672C")},
      {"\xC6\xFC\xCB\xDC", true, Sjis(u"\u65E5\u672C")},
      // decoded words never break the header line
      {"=?us-ascii?Q?a=0D=0AB=00c?=", true, "a B c"},
      {"=?us-ascii?B?eA0KQmNjOiB5?=", true, "x  Bcc: y"},
      // one charset however its name is written, B beside Q: joined as bytes
      {"=?ISO-2022-JP?B?GyRCRnw=?= =?iso-2022-jp?b?S1wbKEI=?=", true, Sjis(u"\u65E5\u672C")},
      {"=?Utf-8?B?5pc=?= =?utf-8?Q?=A5?=", true, Sjis(u"\u65E5")},
      // Base64 with its padding short or missing
      {"=?NONE?B?VEVTVA=?=", true, "TEST"},
      {"=?us-ascii?B?VEVTVA?=", true, "TEST"},
      // raw 8-bit runs beside words, each read on its own
      {"=?utf-8?q?Marilu?= Gioffr\xC3\xA9", true, "Marilu Gioffre"},
      {"=?utf-8?q?a?= \x93\xFA\x96\x7B", true, "a " + Sjis(u"\u65E5\u672C")},
      {"\xC6\xFC =?us-ascii?q?x?=", true, Sjis(u"\u65E5") + " x"},
  };
  for (const Case& c : cases) {
    std::string value = c.in;
    UnfoldHeaderValue(value, c.join, true);
    EXPECT_EQ(value, c.out) << c.in;
  }
}

TEST(DecodeHeaderWords, RawTextInTheCharsetTheMailNames) {
  // Latin-1 is no Japanese text: read in the charset the mail names.
  EXPECT_EQ(DecodeHeaderWords("Caf\xE9 =?utf-8?q?cr=C3=A8me?=", true, "iso-8859-1"), "Cafe creme");
  EXPECT_EQ(DecodeHeaderWords("\xA4\xA4\xA4\xE5", true, "big5"), Sjis(u"\u4E2D\u6587"));
  // UTF-8 first; a Japanese name (or none) leaves the Japanese guess.
  EXPECT_EQ(DecodeHeaderWords("\xE6\x97\xA5", true, "iso-8859-1"), Sjis(u"\u65E5"));
  EXPECT_EQ(DecodeHeaderWords("\x93\xFA", true, "iso-2022-jp"), Sjis(u"\u65E5"));
  EXPECT_EQ(DecodeHeaderWords("\xC6\xFC\xCB\xDC", true, "us-ascii"), Sjis(u"\u65E5\u672C"));
  // Only the words are decoded when the rest is Shift_JIS already.
  EXPECT_EQ(DecodeHeaderWordsOnly("\x93\xFA =?utf-8?q?x?=", true), "\x93\xFA x");
}

TEST(UnfoldHeaderValue, FoldsOnly) {
  std::string v = "a\n b\n\tc\nd";
  UnfoldHeaderValue(v, true, false);
  EXPECT_EQ(v, "a b c\nd");
  v = "a\n b\n\tc";
  UnfoldHeaderValue(v, false, false);
  EXPECT_EQ(v, "abc");
}

TEST(EncodeQuotedPrintableJis, HtmlPart) {
  const std::string qp = EncodeQuotedPrintableJis(u"<p>\u65E5 \n</p>");
  EXPECT_EQ(qp, "<p>=1B$BF|=1B(B =\n</p>");
  EXPECT_EQ(DecodeQuotedPrintableText(qp), "<p>\x1b$BF|\x1b(B </p>");  // joined with the next line
}

}  // namespace
