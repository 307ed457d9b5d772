// Parser: header fields and dates, the MIME walk, RFC 2231 names, embedded
// messages, saving parts, stripping attachments, the memory rule, and the
// compose -> decode round trip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "corvane/mime/DecodeForFiling.h"
#include "corvane/mime/Email.h"
#include "corvane/mime/EmlCompose.h"
#include "corvane/mime/EmlCompose_private.h"
#include "corvane/mime/JapaneseCharset.h"
#include "corvane/mime/RawEmail_S.h"
#include "corvane/store/CorvaneError.h"
#include "platform/debug/DebugCapture.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"
#include "platform/memory/MemoryTestHooks.h"
#include "platform/testing/TestDeviceRoot.h"

namespace {

// Fixture of the parser tests. gtest builds a new object for each test, so codec_ starts fresh
// every time, and root_, the device folder that files are written to and read from on the host,
// comes from the base class.
class DecodeTest : public plat::test::DeviceRootTest {
 protected:
  void SetUp() override {
    // POSIX counts the offset westwards, so JST-9 means nine hours ahead of UTC. The tests expect
    // local hours, such as 10 for 01:00 GMT, and would depend on the machine's own zone without
    // this. tzset makes the C library read the changed variable.
    setenv("TZ", "JST-9", 1);
    tzset();
  }
  // Uses EXPECT rather than ASSERT because gtest's ASSERT macros return without a value and so do
  // not compile in a function that returns one. After a failed decode the caller still gets m and
  // goes on, with the error code in hex in the log.
  Email Decode(const std::string& raw) {
    Email m;
    EXPECT_TRUE(codec_.Decode(&m, &raw)) << std::hex << GetCorvaneError();
    return m;
  }
  EmlCompose codec_;
};

// LF in the literals below; the parser sees CR LF as the store keeps it.
std::string CrLf(const std::string& lf) {
  // A CR goes in front of every LF without a look at what stands there, so text that already has
  // CR LF would come out as CR CR LF. Tests that need a lone CR, a bare LF or raw bytes therefore
  // join those pieces on outside this call.
  std::string out;
  for (char c : lf) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST_F(DecodeTest, HeaderFields) {
  Email m = Decode(CrLf(
      "From: \"Yamada Taro\" <taro@example.com>\n"
      "To: a@example.com, \"B, b\" <b@example.com>\n"
      "Cc: c@example.com\n"
      "Reply-To: Reply <r@example.com>\n"
      "Subject: =?iso-2022-jp?b?GyRCN29MPhsoQg==?=\n"
      "Message-ID: <id1@example.com>\n"
      "In-Reply-To: <id0@example.com>\n"
      "References: <r1@example.com> <r2@example.com>\n"
      "Date: Wed, 12 Nov 2008 10:00:00 +0900\n"
      "X-Mailer: varken Quillo/1.40 (T-LUMA5) [PictureMail]\n"
      "\n"
      "body\n"));
  EXPECT_EQ(u"taro@example.com", m.from);
  EXPECT_EQ(u"Yamada Taro", m.fromName);
  // The comma inside the quoted name "B, b" separates nothing: the To line has two commas and
  // gives two addresses. The lists hold bare addresses, without the display names.
  EXPECT_EQ((std::vector<std::u16string>{u"a@example.com", u"b@example.com"}), m.to);
  EXPECT_EQ(std::vector<std::u16string>{u"c@example.com"}, m.cc);
  EXPECT_EQ(u"r@example.com", m.replyTo);
  EXPECT_EQ(u"件名", m.subject);
  EXPECT_EQ(u"id1@example.com", m.messageId);
  EXPECT_EQ(u"id0@example.com", m.inReplyTo);
  // The References line carries two ids and the field keeps the first. As with the other id
  // fields, the angle brackets are taken off.
  EXPECT_EQ(u"r1@example.com", m.references);
  EXPECT_EQ(2008, m.date.wYear);
  EXPECT_EQ(11, m.date.wMonth);
  EXPECT_EQ(12, m.date.wDay);
  EXPECT_EQ(10, m.date.wHour);
  EXPECT_EQ(u"+0900", m.timeZone);
  // dateLine is filled when the message has no usable Date field of its own. Here the field was
  // read, so it stays empty.
  EXPECT_TRUE(m.dateLine.empty());
  EXPECT_TRUE(m.pictureMail);
  // The line end that closes the body is not part of textBody, as the later expectations on bodies
  // also assume.
  EXPECT_EQ(u"body", m.textBody);
}

// Line ends as the store, a careless sender and an old client write them.
// Display names as Japanese mailers write them: the quotes round a name are
// not part of it, encoded or not, and what a decoded name holds never moves
// the address.
TEST_F(DecodeTest, SenderNamesLoseTheirQuotesAndKeepTheirAddress) {
  // from goes into the message byte for byte after "From: ", so a case can hold raw Shift_JIS as
  // well as encoded words. In the row with the bytes 0x95 0x5C, taking 0x5C for a backslash would
  // escape the closing quote and run the name on into the address. A comment in parentheses serves
  // as the name where no other name is given.
  struct Case {
    const char* from;
    const char16_t* address;
    const char16_t* name;
  } cases[] = {
      {"\"=?ISO-2022-JP?B?GyRCOzNFREJATzobKEI=?=\" <taro@example.jp>", u"taro@example.jp", u"山田太郎"},
      {"\"=?UTF-8?B?5bGx55Sw5aSq6YOO?=\" <taro@example.jp>", u"taro@example.jp", u"山田太郎"},
      {"\"=?Shift_JIS?B?jlKTY5G+mFk=?=\" <taro@example.jp>", u"taro@example.jp", u"山田太郎"},
      {"\"=?ISO-2022-JP?B?GyRCOzNFRBsoQg==?= =?ISO-2022-JP?B?GyRCQkBPOhsoQg==?=\" <t@x.jp>", u"t@x.jp", u"山田太郎"},
      {"=?ISO-2022-JP?B?GyRCOzNFREJATzobKEI=?= <taro@example.jp>", u"taro@example.jp", u"山田太郎"},
      {"\"Yamada Taro\" <taro@example.jp>", u"taro@example.jp", u"Yamada Taro"},
      {"\"Yamada \\\"T\\\" \\\\ Jr.\" <t@x.jp>", u"t@x.jp", u"Yamada \"T\" \\ Jr."},
      {"\"\x95\x5C\" <t@x.jp>", u"t@x.jp", u"表"},  // a trail byte 0x5C is no escape
      {"=?UTF-8?B?5bGx55SwLCAi5aSq6YOOIiA8ZXZpbEBleGFtcGxlLmpwPg==?= <taro@example.jp>", u"taro@example.jp",
       u"山田, \"太郎\" <evil@example.jp>"},
      {"=?UTF-8?B?IuWxseeUsOWkqumDjiI=?= <taro@example.jp>", u"taro@example.jp", u"山田太郎"},
      {"\"\" <taro@example.jp>", u"taro@example.jp", u""},
      {"taro@example.jp (Taro)", u"taro@example.jp", u"Taro"},
      {"(=?UTF-8?B?5bGx55Sw5aSq6YOO?=) <taro@example.jp>", u"taro@example.jp", u"山田太郎"},
      {"taro@example.jp (=?UTF-8?B?5bGx55Sw5aSq6YOO?=)", u"taro@example.jp", u"山田太郎"},
      {"taro@example.jp", u"taro@example.jp", u""},
  };
  for (const Case& c : cases) {
    const Email m = Decode(CrLf(std::string("From: ") + c.from + "\nTo: a@example.jp\n\nbody\n"));
    EXPECT_EQ(m.from, c.address) << c.from;
    EXPECT_EQ(m.fromName, c.name) << c.from;
  }
}

TEST_F(DecodeTest, RecipientListsSplitBeforeNamesAreDecoded) {
  const Email m = Decode(CrLf(
      "From: a@example.jp\n"
      "To: =?UTF-8?B?5bGx55SwLCDlpKrpg44=?= <taro@example.jp>, \"=?UTF-8?B?5bGx55SwLCDlpKrpg44=?=\" <b@example.jp>\n"
      "Cc: \"Sato \\\", Hanako\" <hanako@example.jp>, c@example.jp (Sato, \\) Jiro), d@example.jp\n"
      "Reply-To: r@example.jp (=?UTF-8?B?PGV2aWxAZXhhbXBsZS5qcD4=?=)\n"
      "\n"
      "body\n"));
  // Both encoded names decode to text with a comma in it. A split after decoding would cut each
  // name in two and give more than the two entries expected here.
  EXPECT_EQ(m.to, (std::vector<std::u16string>{u"taro@example.jp", u"b@example.jp"}));
  // Of the four commas in the Cc line two separate addresses. One lies in a quoted name after an
  // escaped quote, and one in a comment whose escaped parenthesis does not close it.
  EXPECT_EQ(m.cc, (std::vector<std::u16string>{u"hanako@example.jp", u"c@example.jp", u"d@example.jp"}));
  // The comment decodes to an address in angle brackets. It may become name text but must not
  // replace the address that stands outside it.
  EXPECT_EQ(m.replyTo, u"r@example.jp");
}

TEST(LineEnds, ConversionsKeepEveryOtherByte) {
  struct Case {
    // crlf is the input, lf what ToLf makes of it, and crlfAgain what ToCrLf makes of that. The
    // third is kept apart because the trip is not always lossless: a bare LF comes back as CR LF,
    // and "a\r\r\nb" loses one CR on the way to LF and does not get it back.
    std::string crlf, lf, crlfAgain;
  };
  // Lines of every length: a long text with its line ends at every offset.
  std::string longCrLf, longLf;
  // Line lengths run from 0 to 69, so the distance between line ends changes with each line and a
  // scan that works in blocks meets CR LF pairs lying across its block borders.
  for (int k = 0; k < 70; ++k) {
    longCrLf += std::string(k, 'x') + "\r\n";
    longLf += std::string(k, 'x') + "\n";
  }
  // The last row gives its lengths outright because a std::string made from a plain literal would
  // stop at the first NUL. The counts 7 and 6 also take in the literal's own terminator, so that
  // text holds two NULs.
  const Case cases[] = {
      {longCrLf, longLf, longCrLf},
      {"", "", ""},
      {"a\r\nb\r\n", "a\nb\n", "a\r\nb\r\n"},
      {"\r\n\r\n", "\n\n", "\r\n\r\n"},
      {"a\rb\r", "a\rb\r", "a\rb\r"},  // a CR alone is text
      {"a\r\r\nb", "a\r\nb", "a\r\nb"},
      {"\r", "\r", "\r"},
      {"\r\n\r\n\rx\r\n\r", "\n\n\rx\n\r", "\r\n\r\n\rx\r\n\r"},
      {"\nx\n", "\nx\n", "\r\nx\r\n"},
      {std::string("\x82\xa0\r\n\0z", 7), std::string("\x82\xa0\n\0z", 6), std::string("\x82\xa0\r\n\0z", 7)},
  };
  for (const Case& c : cases) {
    std::string lf, crlf;
    EXPECT_EQ(emlcompose::kSuccess, emlcompose::ToLf(c.crlf, lf));
    EXPECT_EQ(c.lf, lf);
    // ToCrLf gets the LF text just made and adds a CR only where an LF has none before it. In
    // "a\r\nb" the CR is already there, so the text stays as it is.
    EXPECT_EQ(emlcompose::kSuccess, emlcompose::ToCrLf(lf, crlf));
    EXPECT_EQ(c.crlfAgain, crlf);
    // Any range of the LF text, taken from the CR LF text alone, counted
    // from its start, from the place of the range before (ranges in order)
    // or from a place beyond it (ranges backwards).
    emlcompose::LfPlace forward, backward;
    // from goes one past the end on purpose: a range that starts at or behind the end has to come
    // back empty rather than fail.
    for (size_t from = 0; from <= lf.size() + 1; ++from)
      for (size_t n : {size_t(0), size_t(1), size_t(2), size_t(3), lf.size(), std::string::npos}) {
        // std::string::substr throws when its start lies beyond the end, so the expected value is
        // worked out with a guard. A count that reaches past the end, npos included, is cut to
        // what is left.
        const std::string expected = from < lf.size() ? lf.substr(from, n) : "";
        EXPECT_EQ(expected, emlcompose::LfRange(c.crlf, from, n)) << from << "+" << n;
        // forward lives across the whole loop, so each call starts from where an earlier one left
        // it. Six lengths are asked for at the same from, so the remembered place must also serve
        // a range that starts no further on than the last.
        EXPECT_EQ(expected, emlcompose::LfRange(c.crlf, from, n, &forward)) << from << "+" << n;
        // Mirrors from, running from lf.size() + 1 down to 0. The place kept in backward then lies
        // at or beyond the start of the next range, and LfRange must find its way back instead of
        // counting on from it.
        const size_t back = lf.size() + 1 - from;
        EXPECT_EQ(back < lf.size() ? lf.substr(back, n) : "", emlcompose::LfRange(c.crlf, back, n, &backward))
            << back << "+" << n;
      }
  }
}

TEST_F(DecodeTest, BodyLineEndsBecomeCrLfAndJapaneseSurvives) {
  // Bare LF lines inside a CR LF message (8bit Shift_JIS), a lone CR, a NUL.
  std::string raw = "Subject: x\r\nContent-Type: text/plain; charset=Shift_JIS\r\n"
                    "Content-Transfer-Encoding: 8bit\r\n\r\n"
                    "\x88\xea\n\n\x93\xf1\r\nthree\rfour\r\nend";
  // The Shift_JIS pairs 0x88EA and 0x93F1 are the two kanji. Each of the two bare LF bytes becomes
  // a full CR LF, the CR LF already there is not doubled, and the CR between "three" and "four"
  // stays a lone character of the text.
  EXPECT_EQ(u"一\r\n\r\n二\r\nthree\rfour\r\nend", Decode(raw).textBody);
  // A NUL reads as a blank: the text after it is shown.
  raw += std::string("\r\nafter\0nul", 11);
  // The piece added has 11 bytes: CR LF, "after", one NUL and "nul". Its length is given because
  // the NUL would end the string early otherwise.
  EXPECT_EQ(u"一\r\n\r\n二\r\nthree\rfour\r\nend\r\nafter nul", Decode(raw).textBody);
}

TEST_F(DecodeTest, ZoneTexts) {
  // Covers an offset of three digits, which is filled up to four, a zone name turned into its
  // offset, "Z" kept as written, and an unknown name read as +0000.
  struct {
    const char* date;
    const char16_t* zone;
  } cases[] = {{"Wed, 12 Nov 2008 10:00:00 +900", u"+0900"}, {"Wed, 12 Nov 2008 10:00:00 EDT", u"-0400"},
               {"Wed, 12 Nov 2008 10:00:00 Z", u"Z"},       {"Wed, 12 Nov 2008 10:00:00 XYZ", u"+0000"},
               {"12 Nov 2008 01:00:00 GMT", u"+0000"}};
  for (const auto& c : cases) {
    Email m = Decode(CrLf(std::string("Date: ") + c.date + "\n\nx"));
    EXPECT_EQ(c.zone, m.timeZone) << c.date;
    // An odd or unknown zone must not cost the date itself, so the year is checked for each row.
    EXPECT_EQ(2008, m.date.wYear) << c.date;
  }
  Email gmt = Decode(CrLf("Date: 12 Nov 2008 01:00:00 GMT\n\nx"));
  // 01:00 GMT is 10:00 in the zone that SetUp sets: date holds local time, while timeZone keeps
  // the sender's offset.
  EXPECT_EQ(10, gmt.date.wHour);
}

TEST_F(DecodeTest, MissingDateGetsDateLineAndDecodeForSaveFixesOnlyTheHeader) {
  std::string raw = CrLf("From: a@example.com\nSubject: s\n\nDate: not a header\n");
  Email m;
  // DecodeForSave takes the text by a pointer it may write through. Lacking a Date field, the
  // message gets the generated dateLine put in front, and the line in the body that looks like a
  // Date field must not count as one.
  ASSERT_TRUE(codec_.DecodeForSave(&m, &raw));
  ASSERT_FALSE(m.dateLine.empty());
  EXPECT_TRUE(m.dateLine.starts_with("Date: "));
  // dateLine includes its own line end, so it can be joined directly to the field that follows.
  EXPECT_TRUE(raw.starts_with(m.dateLine + "From: a@example.com\r\n")) << raw;
  EXPECT_NE(std::string::npos, raw.find("\r\n\r\nDate: not a header\r\n"));

  // A Date field that cannot be read is replaced where it stands, together with its folded second
  // line. Were " continued" left behind, it would become a continuation of the new Date line.
  std::string bad = CrLf("From: a@example.com\nDate: garbage\n continued\nSubject: s\n\nx\n");
  ASSERT_TRUE(codec_.DecodeForSave(&m, &bad));
  EXPECT_EQ(CrLf("From: a@example.com\n") + m.dateLine + CrLf("Subject: s\n\nx\n"), bad);
}

TEST_F(DecodeTest, HeaderOnlyMessageAndOversizeNotice) {
  // The text ends inside the header, with neither an empty line nor a last line end. Decode
  // accepts that and gives empty contents, whereas GetHeader refuses text without an empty line.
  Email m = Decode("Subject: only\r\nFrom: a@example.com");
  EXPECT_EQ(u"only", m.subject);
  EXPECT_TRUE(m.textBody.empty());
  EXPECT_TRUE(m.attachments.empty());
  // The message has no body, so the text found in textBody is the notice that the
  // X-Oversize-Quillo field calls for.
  Email o = Decode(CrLf("Subject: big\nX-Oversize-Quillo: 1\n\n"));
  EXPECT_TRUE(o.textBody.starts_with(u"このメッセージは"));
  EXPECT_NE(std::u16string::npos, o.textBody.find(u"サーバーに残して")) << "says where the mail is";
}

// The %s is a mark that WithSubtype replaces, not a printf format. The same two parts are thus
// decoded under different multipart subtypes, and a difference in the result comes from the
// subtype alone.
constexpr char kAlternative[] =
    "Subject: alt\n"
    "Content-Type: multipart/%s; boundary=\"BB\"\n"
    "\n"
    "--BB\n"
    "Content-Type: text/plain; charset=us-ascii\n"
    "\n"
    "plain text\n"
    "--BB\n"
    "Content-Type: text/html; charset=utf-8\n"
    "\n"
    "<p>\xe6\x97\xa5\xe6\x9c\xac</p>\n"
    "--BB--\n";

std::string WithSubtype(const char* subtype) {
  std::string s = kAlternative;
  // Must find the mark: without it find gives npos and replace throws. The change is made before
  // the line ends are converted.
  s.replace(s.find("%s"), 2, subtype);
  return CrLf(s);
}

TEST_F(DecodeTest, AlternativeFillsBothBodiesMixedListsHtmlAsAttachment) {
  Email alt = Decode(WithSubtype("alternative"));
  EXPECT_EQ(u"plain text", alt.textBody);
  EXPECT_EQ(u"<p>日本</p>", alt.htmlBody);
  EXPECT_TRUE(alt.attachments.empty());
  // Under mixed the parts are not versions of one text. The plain part came first and is the body,
  // so the HTML part is listed as an attachment under a made-up name with the extension of its
  // type.
  Email mixed = Decode(WithSubtype("mixed"));
  EXPECT_EQ(u"plain text", mixed.textBody);
  EXPECT_TRUE(mixed.htmlBody.empty());
  ASSERT_EQ(1u, mixed.attachments.size());
  EXPECT_EQ(u"NoName.html", mixed.attachments[0].displayName);
  EXPECT_EQ(u"text", mixed.attachments[0].type);
}

// Several tests decode this message and pick parts by position, so a part added or moved here
// shifts their indexes. The name of the octet-stream part comes in two sections: the first is
// percent-encoded ISO-2022-JP, the second, without a star at its end, is taken literally as
// ".txt".
constexpr char kMixed[] =
    "Subject: parts\n"
    "Content-Type: multipart/mixed; boundary=\"XX\"\n"
    "\n"
    "--XX\n"
    "Content-Type: text/plain\n"
    "\n"
    "first\n"
    "--XX\n"
    "Content-Type: text/plain\n"
    "\n"
    "second\n"
    "--XX\n"
    "Content-Type: application/octet-stream\n"
    "Content-Transfer-Encoding: base64\n"
    "Content-Disposition: attachment;\n"
    " filename*0*=iso-2022-jp''%1B%24B%46%7C%4B%5C%1B%28B;\n"
    " filename*1=.txt\n"
    "\n"
    "aGVsbG8=\n"
    "--XX\n"
    "Content-Type: image/jpeg\n"
    "Content-ID: <Pic1@Example>\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "/9j/\n"
    "--XX\n"
    "Content-Type: message/rfc822\n"
    "\n"
    "Subject: inner mail\n"
    "Content-Type: multipart/mixed; boundary=\"IN\"\n"
    "\n"
    "--IN\n"
    "Content-Type: text/plain\n"
    "\n"
    "inner text\n"
    "--IN\n"
    "Content-Type: application/pdf; name=\"doc.pdf\"\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "JVBERg==\n"
    "--IN--\n"
    "\n"
    "--XX\n"
    "Content-Type: text/plain; name=\"last.txt\"\n"
    "Content-Disposition: attachment\n"
    "\n"
    "tail\n"
    "--XX--\n";

// Pictures an HTML body shows by Content-ID alone, as phones send them: each
// gets a name of its type, a made-up one for a kind the HTML view does not
// show itself.
TEST_F(DecodeTest, NamelessInlinePicturesGetANameOfTheirType) {
  std::string raw =
      "From: a@example.jp\nSubject: s\nMIME-Version: 1.0\n"
      "Content-Type: multipart/related; boundary=\"R\"\n\n"
      "--R\nContent-Type: text/html\n\n<img src=\"cid:p\"><img src=\"cid:g\"><img src=\"cid:j\">\n";
  // The first letter of the type serves as Content-ID, giving p, g, j and b. The HTML refers to
  // the first three only, yet the bmp is expected among the inline files as well.
  for (const char* type : {"png", "gif", "jpeg", "bmp"})
    raw += std::string("--R\nContent-Type: image/") + type + "\nContent-ID: <" + type[0] +
           ">\nContent-Transfer-Encoding: base64\n\nAAAA\n";
  raw += "--R--\n";
  Email m = Decode(CrLf(raw));
  ASSERT_EQ(4u, m.inlineFiles.size());
  EXPECT_EQ(u"NoName.bmp", m.inlineFiles[3].displayName);
  EXPECT_TRUE(m.attachments.empty());
  const char16_t* extensions[] = {u".png", u".gif", u".jpg"};
  const char16_t* subtypes[] = {u"png", u"gif", u"jpeg"};
  for (size_t i = 0; i < 3; ++i) {
    const Enclosure& e = m.inlineFiles[i];
    // A made-up name has 18 characters and an extension of four, 22 in all. The 18 characters
    // themselves are not checked. For jpeg the extension is .jpg while the subtype stays "jpeg".
    EXPECT_EQ(22u, e.displayName.size()) << i;
    EXPECT_EQ(extensions[i], e.displayName.substr(18));
    EXPECT_EQ(u"image", e.type);
    EXPECT_EQ(subtypes[i], e.subtype);
  }
  EXPECT_EQ(u"p", m.inlineFiles[0].contentId);
}

TEST_F(DecodeTest, MixedPartsCountersNamesAndEmbeddedMessage) {
  const std::string raw = CrLf(kMixed);
  Email m = Decode(raw);
  // The text of the embedded message is added to the body behind a dashed line, while "second", a
  // further text part of the outer message, becomes the attachment NoName.txt.
  EXPECT_EQ(u"first\r\n\r\n----------------\r\ninner text", m.textBody);
  ASSERT_EQ(6u, m.attachments.size());
  const auto& a = m.attachments;
  EXPECT_EQ(u"NoName.txt", a[0].displayName);
  EXPECT_EQ(u"日本.txt", a[1].displayName);
  EXPECT_EQ(u".jpg", a[2].displayName.substr(18));
  EXPECT_EQ(22u, a[2].displayName.size());
  // Content-IDs lose their angle brackets and are turned to lower case: <Pic1@Example> is stored
  // as pic1@example. With no HTML part before it, this picture is an attachment and not an inline
  // file.
  EXPECT_EQ(u"pic1@example", a[2].contentId);
  EXPECT_EQ(u"doc.pdf", a[3].displayName);
  // The parts inside the embedded message are listed before the message itself, so doc.pdf has
  // index 3 and the .eml entry, named after the inner subject, index 4.
  EXPECT_EQ(u"inner mail.eml", a[4].displayName);
  EXPECT_EQ(u"message", a[4].type);
  EXPECT_EQ(u"last.txt", a[5].displayName);
  for (uint32_t i = 0; i < a.size(); ++i) EXPECT_EQ(i, a[i].index);

  // Parts are saved from their offsets, also those of the embedded message.
  struct {
    size_t index;
    std::string bytes;
  } saved[] = {{1, "hello"}, {3, "%PDF"}, {5, "tail"}};
  for (const auto& s : saved) {
    // The copy keeps the offset and length found by Decode, and only the destination is filled in.
    // These offsets belong to the text that was decoded, so GetEnclosure must be given the same
    // raw.
    Enclosure part = a[s.index];
    part.folder = u"\\";
    // Adding the index to u'0' makes one digit, which holds for indexes up to 9.
    part.name = u"out" + std::u16string(1, u'0' + s.index);
    ASSERT_TRUE(codec_.GetEnclosure(raw, part)) << s.index << std::hex << " " << GetCorvaneError();
    std::string host = root_.Host("\\out" + std::to_string(s.index));
    EXPECT_EQ(s.bytes, plat::test::ReadHostFile(host));
  }
}

// Extended file names as mail programs write them for Japanese names: one
// bare "filename*" value, and a UTF-8 name split into sections in the middle
// of a character. The charset prefix never shows, and sections join before
// the conversion.
TEST_F(DecodeTest, FileNamesTakeTheirCharsetJoinSectionsAndEndAtTheirQuote) {
  // Each parameter is put as it stands behind "attachment; ". In the case with two sections the
  // first ends after E8 AD and the second begins with B0, so 議 exists only once the bytes are
  // joined. In the Shift_JIS cases, a 0x5C read as an escape would swallow the closing quote and
  // pull "; size=5" into the name.
  const struct {
    const char* parameter;
    std::u16string name;
  } cases[] = {
      {"filename*=UTF-8''%E8%AD%B0%E4%BA%8B%E9%8C%B2.pdf", u"議事録.pdf"},
      {"filename*=utf-8'ja'report.txt", u"report.txt"},
      {"filename*=UTF-8''..%2F..%2Fx.txt", u"x.txt"},  // a path: the last element only
      {"filename=\"C:\\Temp\\a.pdf\"", u"a.pdf"},
      {"filename=\"dir\\a.pdf\"", u"a.pdf"},
      {"filename=\"2026/12/17 a?b.pdf\"", u"2026_12_17 a_b.pdf"},  // no path: characters replaced
      {"filename*0*=UTF-8''%E8%AD; filename*1*=%B0%E4%BA%8B.txt", u"議事.txt"},
      // Shift_JIS as it stands, a trail byte 0x5C before the closing quote.
      {"filename=\"\x83\x5C\"; size=5", u"ソ"},
      {"filename=\"\x8E\x91\x97\xBF\x95\x5C\"; size=5", u"資料表"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parameter);
    const Email m = Decode(CrLf(std::string("Subject: x\n"
                                            "Content-Type: multipart/mixed; boundary=\"XX\"\n\n"
                                            "--XX\nContent-Type: text/plain\n\nbody\n"
                                            "--XX\nContent-Type: application/octet-stream\n"
                                            "Content-Disposition: attachment; ") +
                                c.parameter + "\n\nhello\n--XX--\n"));
    // ASSERT, since the next line would read beyond an empty list if the part had not been listed.
    ASSERT_EQ(m.attachments.size(), 1u);
    EXPECT_EQ(m.attachments[0].displayName, c.name);
  }
}

// Multiparts nested `depth` deep, each level's own text part first when
// `textAtEveryLevel`, the innermost text last.
std::string NestedMail(int depth, bool textAtEveryLevel) {
  // For a depth of 2 with texts, body opens B0, holds "level 0", opens B1 and holds "level 1", and
  // then comes the innermost text. From depth 11 on, a boundary such as B1 is also the beginning
  // of a deeper one, B10.
  std::string body, tail;
  for (int i = 0; i < depth; ++i) {
    const std::string b = "B" + std::to_string(i);
    body += "Content-Type: multipart/mixed; boundary=\"" + b + "\"\n\n--" + b + "\n";
    if (textAtEveryLevel) body += "Content-Type: text/plain\n\nlevel " + std::to_string(i) + "\n--" + b + "\n";
    // The new closing line goes in front, so the deepest multipart is closed first: "--B1--"
    // before "--B0--".
    tail = "--" + b + "--\n" + tail;
  }
  return CrLf("From: a@example.jp\nSubject: deep\nDate: Tue, 1 Dec 2009 10:00:00 +0900\nMIME-Version: 1.0\n" + body +
              "Content-Type: text/plain\n\ninnermost\n" + tail);
}

TEST_F(DecodeTest, DeepNestingKeepsWhatLiesWithinTheLimitAndSaysSo) {
  // The limit itself is not fixed here: 3 levels must pass whole and 2000 must be cut. Cut mail
  // still decodes successfully and reports the loss through partsCut, even when its only text lay
  // too deep and the body is empty.
  struct Case {
    int depth;
    bool textAtEveryLevel;
    const char16_t* body;
    bool cut;
  } cases[] = {
      {3, false, u"innermost", false},
      {3, true, u"level 0", false},
      {2000, true, u"level 0", true},
      {2000, false, u"", true},
  };
  for (const Case& c : cases) {
    const std::string raw = NestedMail(c.depth, c.textAtEveryLevel);
    for (bool filing : {false, true}) {
      Email m;
      // DecodeForFiling may rewrite the text it is given, so it works on a copy and raw stays the
      // same for both rounds.
      std::string copy = raw;
      ASSERT_TRUE(filing ? DecodeForFiling(&m, &copy) : codec_.Decode(&m, &raw)) << std::hex << GetCorvaneError();
      if (!filing) {
        // Compares the first line only. When the text has no CR, find gives npos and substr
        // returns the whole. Filing is left out because it may skip the body text.
        EXPECT_EQ(m.textBody.substr(0, m.textBody.find(u'\r')), c.body) << c.depth;
      }
      EXPECT_EQ(m.partsCut, c.cut) << c.depth << (filing ? " filing" : "");
    }
    if (c.textAtEveryLevel) {
      // Every level's text after the first is an attached text.
      const Email m = Decode(raw);
      // At depth 3 there are four texts: levels 0 to 2 and the innermost. The first is the body,
      // which leaves three attachments. For the deep mail 20 is just a lower bound that any
      // sensible limit should meet.
      EXPECT_GE(m.attachments.size(), c.depth == 3 ? 3u : 20u) << c.depth;
    }
  }
}

// Mail that lost its structure on the way: a multipart whose delimiters
// never come shows what it holds as text, and parts without a type, a
// signature or an S/MIME part are listed under names of their kinds.
TEST_F(DecodeTest, BrokenAndUntypedPartsStayVisible) {
  const Email lost = Decode(CrLf("Subject: x\nContent-Type: multipart/mixed; boundary=\"never\"\n\n"
                                 "Hi there,\n\nthe picture was left out.\n"));
  EXPECT_EQ(lost.textBody, u"Hi there,\r\n\r\nthe picture was left out.");
  // The second part begins with an empty line and so has no header at all; such a part counts as
  // plain text. The first part is the body, which leaves three names for four parts.
  const Email parts = Decode(CrLf("Subject: x\nContent-Type: multipart/report; boundary=\"r\"\n\n"
                                  "--r\nContent-Type: text/plain\n\nfirst\n"
                                  "--r\n\nsecond, without a type\n"
                                  "--r\nContent-Type: application/pkcs7-signature\nContent-Transfer-Encoding: base64\n\nAAEC\n"
                                  "--r\nContent-Type: text/calendar; method=REQUEST\n\nBEGIN:VCALENDAR\n--r--\n"));
  std::vector<std::u16string> names;
  for (const Enclosure& e : parts.attachments) names.push_back(e.displayName);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"NoName.txt", u"NoName.p7s", u"NoName.ics"}));
}

// HTML reads a zero byte as U+FFFD and goes on: what follows one stays, in
// an attribute value or in the text, and a part of one alone is no empty part.
TEST_F(DecodeTest, AZeroByteInHtmlReadsAsAReplacementCharacter) {
  const std::string head =
      "Subject: x\nMIME-Version: 1.0\nContent-Type: text/html; charset=utf-8\n"
      "Content-Transfer-Encoding: quoted-printable\n\n";
  // In quoted-printable =3D is an equals sign and =00 a zero byte. The replacement is written as
  // the character reference &#xFFFD;, in plain ASCII, in the attribute value as well as in the
  // text.
  EXPECT_EQ(Decode(CrLf(head + "<a href=3D\"x=00y\">=E6=97=A5=00after</a>\n")).htmlBody,
            u"<a href=\"x&#xFFFD;y\">日&#xFFFD;after</a>");
  std::string raw = CrLf(head + "=00\n");
  EXPECT_EQ(Decode(raw).htmlBody, u"&#xFFFD;");
  Email filed;
  ASSERT_TRUE(DecodeForFiling(&filed, &raw));
  // Filing leaves the HTML unconverted and sets this flag where a full decode would have found a
  // body. A lone zero byte has to count as content in both.
  EXPECT_TRUE(filed.htmlBodySkipped);
}

// The picture has a name of its own, and still the HTML part before it and its Content-ID put it
// among the inline files.
TEST_F(DecodeTest, InlinePictureAfterHtmlGoesToInlineFiles) {
  Email m = Decode(CrLf(
      "Content-Type: multipart/related; boundary=\"R\"\n\n--R\n"
      "Content-Type: text/html\n\n<img src=\"cid:p\">\n--R\n"
      "Content-Type: image/gif; name=\"p.gif\"\nContent-ID: <p>\nContent-Transfer-Encoding: base64\n\nR0lG\n--R--\n"));
  EXPECT_EQ(u"<img src=\"cid:p\">", m.htmlBody);
  ASSERT_EQ(1u, m.inlineFiles.size());
  EXPECT_EQ(u"p", m.inlineFiles[0].contentId);
  EXPECT_EQ(u"image", m.inlineFiles[0].type);
  EXPECT_TRUE(m.attachments.empty());
}

// Filing decodes without converting the bodies, so every decision a body's
// presence takes (attached or body, inline or attached, the oversize notice)
// must come out as the full decode's; DecodeForSave itself keeps them.
TEST_F(DecodeTest, DecodeForFilingListsThePartsTheFullDecodeLists) {
  // Converts to no characters at all, so a text part holding just this gives no body and the next
  // text part takes its place.
  const std::string esc = "\x1b$B\x1b(B";  // ISO-2022-JP shifts and nothing else
  std::string shifts;  // 63 bytes of shifts: text after them is found past a first look
  for (int i = 0; i < 21; ++i) shifts += "\x1b$B";
  // body is joined on outside CrLf, so its bytes reach the parser unchanged. The part with the
  // text "second" shows which of the two became the body.
  auto jisText = [](const std::string& body) {
    return CrLf("Content-Type: multipart/mixed; boundary=\"B\"\n\n--B\nContent-Type: text/plain; charset=iso-2022-jp\n\n") +
           body + CrLf("\n--B\nContent-Type: text/plain\n\nsecond\n--B--\n");
  };
  auto Repeat = [](const std::string& unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
  };
  // A quoted-printable HTML part of `unit` repeated, then `tail`, then
  // another HTML part: the second is the body when the first gives none.
  auto htmlThenHtml = [&](const std::string& unit, int times, const std::string& tail = "") {
    return CrLf("Content-Type: multipart/mixed; boundary=\"B\"\n\n--B\nContent-Type: text/html\n"
                "Content-Transfer-Encoding: quoted-printable\n\n") +
           Repeat(unit, times) + tail + CrLf("\n--B\nContent-Type: text/html\n\n<b>2</b>\n--B--\n");
  };
  // The rows are known by their position alone, which is what SCOPED_TRACE prints. None has a Date
  // field, so each call that saves puts a new Date line in front. The base64 rows AGFi and AAAA
  // begin with zero bytes, which makes the test for an empty text less simple.
  const std::string cases[] = {
      CrLf(kMixed),
      WithSubtype("alternative"),
      WithSubtype("mixed"),
      CrLf("Subject: plain\n\nbody\n"),
      CrLf("Content-Type: multipart/related; boundary=\"R\"\n\n--R\n"
           "Content-Type: text/html\n\n<img src=\"cid:p\">\n--R\n"
           "Content-Type: image/gif; name=\"p.gif\"\nContent-ID: <p>\n\nR0lG\n--R--\n"),
      // A text part that converts to nothing leaves the body to the next.
      CrLf("Content-Type: multipart/mixed; boundary=\"B\"\n\n--B\nContent-Type: text/plain\n\n") +
          std::string(1, '\0') + CrLf("x\n--B\nContent-Type: text/plain\n\nsecond\n--B--\n"),
      jisText(esc),
      jisText(shifts + "$\""),
      jisText(shifts + esc + std::string(1, '\0') + "x"),
      jisText(esc + "x"),
      // An HTML part of one line end is empty; one of a lone CR is not.
      CrLf("Content-Type: multipart/mixed; boundary=\"B\"\n\n--B\nContent-Type: text/html\n\n\n\n"
           "--B\nContent-Type: text/html\n\n<b>2</b>\n--B\nContent-Type: image/gif\nContent-ID: <q>\n\nR0lG\n--B--\n"),
      CrLf("Content-Type: multipart/mixed; boundary=\"B\"\n\n--B\nContent-Type: text/html\n\n") + "\r" +
          CrLf("\n--B\nContent-Type: text/html\n\n<b>2</b>\n--B--\n"),
      // Embedded messages: an HTML one before a text part, a report part.
      CrLf("Content-Type: multipart/mixed; boundary=\"B\"\n\n--B\nContent-Type: message/rfc822\n\n"
           "Content-Type: text/html\n\n<p>in</p>\n\n--B\nContent-Type: text/plain\n\nafter\n--B--\n"),
      CrLf("Content-Type: multipart/mixed; boundary=\"B\"\n\n--B\nContent-Type: message/delivery-status\n\n"
           "Status: 5.0.0\n--B\nContent-Type: text/plain\n\nafter\n--B--\n"),
      // Named inline text parts become the body when none came before.
      CrLf("Content-Type: multipart/mixed; boundary=\"B\"\n\n--B\n"
           "Content-Type: text/plain; name=\"a.txt\"\nContent-Transfer-Encoding: base64\n\nAGFi\n"
           "--B\nContent-Type: text/plain; name=\"b.txt\"\nContent-Transfer-Encoding: base64\n\nYWI=\n--B--\n"),
      CrLf("Content-Type: multipart/mixed; boundary=\"B\"\n\n--B\nContent-Type: text/x-vornote\n\n<#SUN>\n"
           "--B\nContent-Type: text/plain\n\nmore\n--B--\n"),
      CrLf("Subject: big\nX-Oversize-Quillo: 1\nContent-Type: multipart/mixed; boundary=\"B\"\n\n"
           "--B\nContent-Type: application/pdf; name=\"d.pdf\"\n\nx\n--B--\n"),
      // Long encoded bodies, judged from a decoded head where it can tell.
      htmlThenHtml("=3Cp=3E=E3=81=82</p>\n", 60),
      htmlThenHtml("=\n", 300, "=0A"),
      htmlThenHtml("=1B$B=1B(B", 60, "\n"),
      htmlThenHtml("=00", 100),
      CrLf("Content-Type: multipart/mixed; boundary=\"B\"\n\n--B\nContent-Type: text/plain; charset=utf-8\n"
           "Content-Transfer-Encoding: base64\n\nAAAA") +
          Repeat("QUJD", 100) + CrLf("\n--B\nContent-Type: text/plain\n\nsecond\n--B--\n"),
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    Email full = Decode(cases[i]);
    std::string raw = cases[i];
    Email save;
    ASSERT_TRUE(DecodeForFiling(&save, &raw));
    // DecodeForSave keeps the bodies, and both put the Date line first.
    std::string savedRaw = cases[i];
    Email saved;
    ASSERT_TRUE(codec_.DecodeForSave(&saved, &savedRaw));
    EXPECT_EQ(full.textBody, saved.textBody);
    EXPECT_EQ(full.htmlBody, saved.htmlBody);
    // Both texts now begin with a generated Date line. Comparing from the first LF on leaves it
    // out, so the test does not hang on both calls writing the same time.
    EXPECT_EQ(savedRaw.substr(savedRaw.find('\n')), raw.substr(raw.find('\n')));
    // The import's decode skips the same and leaves the text as it is.
    Email bare;
    ASSERT_TRUE(DecodeWithoutBodies(&bare, cases[i]));
    for (const Email* skipped : {&save, &bare}) {
      EXPECT_EQ(full.subject, skipped->subject);
      EXPECT_EQ(full.from, skipped->from);
      // Emptiness must agree, not the text. For a body "x" the full side gives false; a skipped
      // decode may hold an empty string, but with textBodySkipped set its side is false too.
      EXPECT_EQ(full.textBody.empty(), skipped->textBody.empty() && !skipped->textBodySkipped);
      EXPECT_EQ(full.htmlBody.empty(), skipped->htmlBody.empty() && !skipped->htmlBodySkipped);
      for (auto [a, b] :
           {std::pair{&full.attachments, &skipped->attachments}, {&full.inlineFiles, &skipped->inlineFiles}}) {
        // The sizes must match before the loop below uses one index for both lists.
        ASSERT_EQ(a->size(), b->size());
        for (size_t k = 0; k < a->size(); ++k) {
          const Enclosure &x = (*a)[k], &y = (*b)[k];
          EXPECT_EQ(x.index, y.index);
          // Filing has put a Date line in front of its text by now, yet the offsets equal those of
          // the full decode. An offset is thus not counted from the start of the rewritten text.
          EXPECT_EQ(x.offset, y.offset);
          EXPECT_EQ(x.length, y.length);
          EXPECT_EQ(x.type + u"/" + x.subtype, y.type + u"/" + y.subtype);
          EXPECT_EQ(x.contentId, y.contentId);
          // Only the lengths are compared, because the name made up for a nameless picture need
          // not be the same in two decodes.
          EXPECT_EQ(x.displayName.size(), y.displayName.size());
        }
      }
    }
    EXPECT_EQ(save.textBody, bare.textBody);
    EXPECT_EQ(save.htmlBody, bare.htmlBody);
    EXPECT_EQ(bare.date.wYear, full.date.wYear);
  }
}

TEST_F(DecodeTest, DecodeSimpleStopsAndCuts) {
  std::string raw = CrLf(std::string("Content-Type: multipart/mixed; boundary=\"B\"\n\n--B\n\n") + std::string(400, 'a') +
                         "\n--B\nContent-Type: text/plain\n\nsecond\n--B--\n");
  Email m;
  ASSERT_TRUE(codec_.DecodeSimple(&m, &raw, -1));
  // The 400 letters are cut to 281 characters. The walk ends with the first text, so the second
  // part is not even listed as an attachment, and simpleDecode marks the result as incomplete.
  EXPECT_EQ(281u, m.textBody.size());
  EXPECT_TRUE(m.attachments.empty());
  EXPECT_TRUE(m.simpleDecode);
}

TEST_F(DecodeTest, ErrorsAndMemoryRule) {
  std::string raw = "Subject: x\r\n\r\nbody";
  Email m;
  EXPECT_FALSE(codec_.Decode(nullptr, &raw));
  EXPECT_EQ(0x2000801u, GetCorvaneError());
  EXPECT_FALSE(codec_.Decode(&m, nullptr));
  // Exactly 1048576 bytes free is refused and one byte more is enough, so the limit itself counts
  // as too little.
  plat::test::SetAvailablePhysicalMemory(1048576);
  EXPECT_FALSE(codec_.Decode(&m, &raw));
  EXPECT_EQ(0x2000401u, GetCorvaneError());
  plat::test::SetAvailablePhysicalMemory(1048577);
  EXPECT_TRUE(codec_.Decode(&m, &raw));
  // A successful call also sets the error code, so the value left by the failed call before it
  // does not linger.
  EXPECT_EQ(0x2000000u, GetCorvaneError());

  // The memory lines show amounts above 2 GiB whole, never negative.
  plat::test::SetAvailablePhysicalMemory(0xC0000000u);
  plat::DebugCapture debug;
  ASSERT_TRUE(codec_.DecodeForSave(&m, &raw));
  std::vector<std::string> memoryLines;
  for (const std::string& line : debug.Entries())
    if (line.find("dwAvailPhys") != std::string::npos) memoryLines.push_back(line);
  // The order shows the nesting: the outer decode reports its start, then the core does, and the
  // outer one reports again at its end.
  EXPECT_EQ((std::vector<std::string>{"(Decode_F start) dwAvailPhys:[3221225472]\r\n",
                                      "(Decode_F_Core start) dwAvailPhys:[3221225472]\r\n",
                                      "(Decode_F end) dwAvailPhys:[3221225472]\r\n"}),
            memoryLines);
}

TEST_F(DecodeTest, HeaderQuestions) {
  const std::string raw = "SUBJECT: =?utf-8?q?=E6=97=A5?=\r\n folded\r\nX-A: 1\r\n\r\nSubject: body\r\n";
  std::string value;
  ASSERT_TRUE(codec_.GetHeaderField(raw, "Subject", &value));
  // The field name is matched without regard to case. The value comes back as Shift_JIS bytes,
  // 0x93FA for 日, and unfolding drops the CR LF but keeps the blank of the next line. DecodeHeader
  // below gives the same subject as UTF-16.
  EXPECT_EQ("\x93\xfa folded", value);
  ASSERT_TRUE(codec_.GetHeaderField("Subject: a\rb\r\n\r\n", "Subject", &value));  // found by the fuzzer
  EXPECT_EQ("a b", value);
  EXPECT_FALSE(codec_.GetHeaderField(raw, "X-B", &value));
  // A field that is not there and a missing output pointer have different codes, 0x2000802 and
  // 0x2000801.
  EXPECT_EQ(0x2000802u, GetCorvaneError());
  EXPECT_FALSE(codec_.GetHeaderField(raw, "X-A", nullptr));
  EXPECT_EQ(0x2000801u, GetCorvaneError());
  std::string header;
  ASSERT_TRUE(codec_.GetHeader(raw, &header));
  // GetHeader returns the header as it was stored, still folded and encoded, without the line end
  // of its last field.
  EXPECT_EQ("SUBJECT: =?utf-8?q?=E6=97=A5?=\r\n folded\r\nX-A: 1", header);
  EXPECT_FALSE(codec_.GetHeader("no empty line\r\n", &header));
  EXPECT_EQ(0x2000802u, GetCorvaneError());

  Email m;
  ASSERT_TRUE(codec_.DecodeHeader(&m, &raw));
  EXPECT_EQ(u"日 folded", m.subject);
  std::u16string text = u"\"Name\" <n@example.com>", address, name;
  ASSERT_TRUE(codec_.ParseAddress(text, &address, &name));
  EXPECT_EQ(u"n@example.com", address);
  EXPECT_FALSE(codec_.ParseAddress(text, nullptr, &name));
}

TEST_F(DecodeTest, GetEnclosureRefusesExistingFilesAndEscapingNames) {
  const std::string raw = CrLf(kMixed);
  Email m = Decode(raw);
  Enclosure part = m.attachments[1];
  part.folder = u"\\";
  part.name = u"keep.txt";
  plat::test::WriteHostFile(root_.Host("\\keep.txt"), "mine");
  EXPECT_FALSE(codec_.GetEnclosure(raw, part));
  EXPECT_EQ(0x2000208u, GetCorvaneError());
  // The refusal has to come before the file is opened for writing, or the old contents would be
  // gone.
  EXPECT_EQ("mine", plat::test::ReadHostFile(root_.Host("\\keep.txt")));
  for (const char16_t* name : {u"..\\x.txt", u"a/b.txt", u".."}) {
    part.name = name;
    // Prints the first three units of the name. For ".." the third is the terminator, so the range
    // stays inside the literal.
    EXPECT_FALSE(codec_.GetEnclosure(raw, part)) << std::string(name, name + 3);
  }
  part.name = u"new.txt";
  part.folder.clear();
  EXPECT_FALSE(codec_.GetEnclosure(raw, part));
  EXPECT_EQ(0x2000803u, GetCorvaneError());
  // Puts a valid folder back; the empty one would fail with its own code and hide the memory check
  // that follows.
  part.folder = u"\\";
  // Saving a part has its own memory rule, which grows with the message: twice its size is still
  // too little.
  plat::test::SetAvailablePhysicalMemory(2 * raw.size());
  EXPECT_FALSE(codec_.GetEnclosure(raw, part));
  EXPECT_EQ(0x2000401u, GetCorvaneError());
}

// A message's parts written with one run, in order and out of order, come
// out as each written alone; free storage is looked up once and then
// counts down by what was written.
TEST_F(DecodeTest, GetEnclosureRunWritesWhatSinglePartsWrite) {
  std::string raw = CrLf(
      "Subject: parts\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"B\"\n\n"
      "--B\nContent-Type: text/plain\n\nbody\n"
      "--B\nContent-Type: application/octet-stream; name=\"a.bin\"\nContent-Transfer-Encoding: base64\n\n"
      "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4v\nMDEyMzQ1Njc4OTo7PD0+P0BB\n"
      "--B\nContent-Type: text/plain; name=\"q.txt\"\nContent-Transfer-Encoding: quoted-printable\n\n"
      "a=3Db soft=\nbreak\nline two\n"
      "--B\nContent-Type: text/plain; name=\"s.txt\"\nContent-Transfer-Encoding: 7bit\n\nseven\nbit\n"
      "--B\nContent-Type: application/octet-stream; name=\"c.bin\"\nContent-Transfer-Encoding: base64\n\n"
      "/////w==\n"
      "--B--\n");
  // This CR belongs to no line end. Code that took every CR for half of one would find this part
  // and those after it a byte off, and the base64 decoder has to pass over it.
  raw.insert(raw.find("AAECAwQF"), "\r");  // a CR alone before a part
  Email m = Decode(raw);
  ASSERT_EQ(4u, m.attachments.size());
  // Writes the parts in the given order into a folder of their own, under the names the decode
  // gave them. With oneRun all calls share one EnclosureRun; otherwise each call stands alone. It
  // returns an AssertionResult so that the caller's ASSERT_TRUE shows which part failed.
  auto write = [&](const char16_t* folder, const std::vector<size_t>& order, bool oneRun) {
    plat::CreateDirectory(folder);
    EmlCompose::EnclosureRun run;
    for (size_t i : order) {
      Enclosure part = m.attachments[i];
      part.folder = folder;
      if (oneRun ? !codec_.GetEnclosure(raw, part, &run) : !codec_.GetEnclosure(raw, part))
        return ::testing::AssertionFailure() << "part " << i << std::hex << " " << GetCorvaneError();
    }
    return ::testing::AssertionSuccess();
  };
  ASSERT_TRUE(write(u"\\alone", {0, 1, 2, 3}, false));
  ASSERT_TRUE(write(u"\\inorder", {0, 1, 2, 3}, true));
  ASSERT_TRUE(write(u"\\backwards", {3, 2, 1, 0}, true));
  EXPECT_EQ(std::string("\x00\x01\x02\x03", 4), plat::test::ReadHostFile(root_.Host("\\alone\\a.bin")).substr(0, 4));
  // The soft break joins "soft" and "break", =3D becomes an equals sign, and the real line end is
  // written as CR LF. The line end before the next delimiter belongs to the delimiter and is not
  // in the file.
  EXPECT_EQ("a=b softbreak\r\nline two", plat::test::ReadHostFile(root_.Host("\\alone\\q.txt")));
  for (const char* name : {"a.bin", "q.txt", "s.txt", "c.bin"}) {
    const std::string alone = plat::test::ReadHostFile(root_.Host(std::string("\\alone\\") + name));
    EXPECT_EQ(alone, plat::test::ReadHostFile(root_.Host(std::string("\\inorder\\") + name))) << name;
    EXPECT_EQ(alone, plat::test::ReadHostFile(root_.Host(std::string("\\backwards\\") + name))) << name;
  }
  // The bytes without a file are the file's, in any order; given back to a
  // writing run, they are written as they are.
  {
    EmlCompose::EnclosureRun bytesRun, writeRun;
    plat::CreateDirectory(u"\\given");
    for (size_t i : {2, 0, 3, 1}) {
      Enclosure part = m.attachments[i];
      std::string bytes;
      ASSERT_TRUE(codec_.GetEnclosureBytes(raw, part, &bytesRun, &bytes)) << i;
      const std::string file = plat::test::ReadHostFile(root_.Host("\\alone\\" + std::string(part.name.begin(), part.name.end())));
      EXPECT_EQ(file, bytes) << i;
      part.folder = u"\\given";
      // The added prefix makes the given bytes differ from what decoding would yield, so the file
      // shows which of the two was written.
      bytes = "given " + bytes;
      // The run holds a pointer to a local of the loop body, so it has to be set anew in each
      // round and bytes must live until GetEnclosure returns.
      writeRun.decoded = &bytes;
      ASSERT_TRUE(codec_.GetEnclosure(raw, part, &writeRun)) << i;
      EXPECT_EQ(bytes, plat::test::ReadHostFile(root_.Host("\\given\\" + std::string(part.name.begin(), part.name.end())))) << i;
    }
  }

  // Room for either part alone, and not for the second once the first is
  // written: the run counts down.
  plat::CreateDirectory(u"\\room");
  const uint32_t first = m.attachments[0].length, second = m.attachments[1].length;
  const size_t written = plat::test::ReadHostFile(root_.Host("\\alone\\a.bin")).size();
  // Checks that the numbers suit the test. The space needed is judged by the part's stored length,
  // while the run subtracts the bytes written: a.bin holds 0x00 to 0x41, 66 bytes. The second part
  // must fit into first but not into first - written.
  ASSERT_TRUE(second <= first && first - written < second);
  plat::test::SetFreeSpace(first);
  EmlCompose::EnclosureRun run;
  Enclosure part = m.attachments[0];
  part.folder = u"\\room";
  EXPECT_TRUE(codec_.GetEnclosure(raw, part, &run));
  part = m.attachments[1];
  part.folder = u"\\room";
  EXPECT_FALSE(codec_.GetEnclosure(raw, part, &run));
  EXPECT_EQ(0x2000201u, GetCorvaneError());
  // Without a run the free space is looked up again. The hook still reports first, so the part
  // refused a moment ago now fits.
  EXPECT_TRUE(codec_.GetEnclosure(raw, part));
  plat::test::SetFreeSpace(std::nullopt);
}

TEST_F(DecodeTest, StrippingKeepsBodiesDateAndInlineFiles) {
  const std::string raw = CrLf(
      "From: a@example.com\nTo: b@example.com\nDate: Wed, 12 Nov 2008 10:00:00 +0900\nSubject: s\n"
      "Content-Type: multipart/mixed; boundary=\"M\"\n\n--M\nContent-Type: text/plain\n\nkeep me\n--M\n"
      "Content-Type: application/zip; name=\"a.zip\"\nContent-Transfer-Encoding: base64\n\nUEsDBA==\n--M--\n");
  std::string out;
  ASSERT_TRUE(codec_.DeleteEnclosureFromRawData(&raw, &out)) << std::hex << GetCorvaneError();
  // The search text starts with CR LF, so the original Date line must still be there as a whole
  // line behind another field, with no new one made in its place.
  EXPECT_NE(std::string::npos, out.find("\r\nDate: Wed, 12 Nov 2008 10:00:00 +0900\r\n"));
  Email m = Decode(out);
  EXPECT_EQ(u"keep me", m.textBody) << out;
  EXPECT_TRUE(m.attachments.empty());
  EXPECT_EQ(u"s", m.subject);

  const std::string picture = CrLf("X-Quillo_PictureMail: 1\nContent-Type: multipart/mixed; boundary=\"M\"\n\n--M\n"
                                   "Content-Type: image/jpeg; name=\"a.jpg\"\n\n1\n--M--\n");
  // A message marked as picture mail is refused with a code of its own, although it has an
  // attachment that could be taken out.
  EXPECT_FALSE(codec_.DeleteEnclosureFromRawData(&picture, &out));
  EXPECT_EQ(0x2002401u, GetCorvaneError());
}

TEST_F(DecodeTest, ComposeDecodeRoundTrip) {
  // A zero byte, 0xFF and a CR LF: bytes that any text conversion on the way would change or cut
  // short.
  plat::test::WriteHostFile(root_.Host("\\data.bin"), std::string("\x00\x01\xff\r\n", 5));
  Email in;
  in.from = u"sender@example.com";
  in.fromName = u"送信者";
  in.to = {u"to1@example.com", u"to2@example.com"};
  in.cc = {u"cc@example.com"};
  in.replyTo = u"reply@example.com";
  in.subject = u"件名とSubject";
  in.textBody = u"本文です。\r\nline 2";
  in.messageId = u"orig@example.com";
  // Folder and name are all that is set for a file to attach. The type, the encoding and the
  // display name are left to Encode.
  Enclosure file;
  file.folder = u"\\";
  file.name = u"data.bin";
  in.attachments = {file};
  std::string raw;
  ASSERT_TRUE(codec_.Encode(&in, &raw));
  Email out = Decode(raw);
  EXPECT_EQ(in.from, out.from);
  EXPECT_EQ(in.fromName, out.fromName);
  EXPECT_EQ(in.to, out.to);
  EXPECT_EQ(in.cc, out.cc);
  EXPECT_EQ(in.replyTo, out.replyTo);
  EXPECT_EQ(in.subject, out.subject);
  EXPECT_EQ(in.textBody, out.textBody);
  // The message id given to Encode comes back as In-Reply-To: it names the mail being answered,
  // not the new one.
  EXPECT_EQ(u"orig@example.com", out.inReplyTo);
  // The test sets neither timeZone nor date, so this line and the next count on Encode having
  // written them into in.
  EXPECT_EQ(in.timeZone, out.timeZone);
  EXPECT_EQ(in.date.wMinute, out.date.wMinute);
  ASSERT_EQ(1u, out.attachments.size());
  Enclosure part = out.attachments[0];
  EXPECT_EQ(u"data.bin", part.displayName);
  part.folder = u"\\";
  // A new name, because data.bin still lies in this folder and GetEnclosure refuses to write over
  // an existing file.
  part.name = u"copy.bin";
  ASSERT_TRUE(codec_.GetEnclosure(raw, part));
  EXPECT_EQ(std::string("\x00\x01\xff\r\n", 5), plat::test::ReadHostFile(root_.Host("\\copy.bin")));
}

}  // namespace
