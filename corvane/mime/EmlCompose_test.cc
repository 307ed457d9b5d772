// Composer: byte-exact outputs, the envelope, the long-line rule, files and
// the text prepared for sending.
#include "corvane/mime/EmlCompose.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "corvane/mime/Email.h"
#include "corvane/mime/JapaneseCharset.h"
#include "corvane/mime/PictogramTags.h"
#include "corvane/mime/RawEmail_S.h"
#include "corvane/mime/TransferCodec.h"
#include "corvane/store/CorvaneError.h"
#include "platform/files/Files.h"
#include "platform/registry/Registry.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/text/CodePage.h"
#include "platform/time/TimeTestHooks.h"

namespace {

// 2026-12-14 10:00:00.123 UTC, shown in a UTC+9 zone.
class ComposeTest : public plat::test::DeviceRootTest {
 protected:
  // Pins clock and zone together: the expected Date and Message-Id texts below are fixed strings,
  // so a change of either here breaks them.
  void SetUp() override {
    // POSIX counts the offset westward, so "JST-9" is nine hours ahead of UTC; "JST+9" would be
    // nine hours behind.
    setenv("TZ", "JST-9", 1);
    // The C library takes up the changed TZ only through this call.
    tzset();
    // The third field is the day of the week (1 is Monday) and the fourth the day of the month, so
    // this is Monday the 14th. The final 123 milliseconds show up in the Message-Id that
    // SendTextTest expects.
    plat::SYSTEMTIME st{2026, 12, 1, 14, 10, 0, 0, 123};
    plat::FILETIME ft;
    plat::SystemTimeToFileTime(&st, &ft);
    plat::test::SetFixedSystemTime(ft);
  }
  // Lifts the fixed time so that it does not carry over into later tests of the same process.
  void TearDown() override { plat::test::SetFixedSystemTime(std::nullopt); }

  // For tests that expect success. A failure is recorded with the error code in hex but does not
  // stop the test, which goes on with whatever text came out; a test of a failing message calls
  // Encode itself.
  std::string Compose(Email& mail, RawEmail_S* envelope = nullptr) {
    std::string out;
    // Stands in when the caller does not ask for the envelope, so that Encode gets a real one
    // either way.
    RawEmail_S own;
    EXPECT_TRUE(codec_.Encode(&mail, &out, envelope ? envelope : &own)) << std::hex << GetCorvaneError();
    return out;
  }
  void WriteFile(const std::string& devicePath, const std::string& bytes) {
    plat::test::WriteHostFile(root_.Host(devicePath), bytes);
  }

  EmlCompose codec_;
};

// The fixed 10:00 UTC as local time: 10 + 9 = 19 o'clock, with the zone written as +0900. Shared
// by the composer tests and the send tests.
constexpr char kHeadDate[] = "Date: Mon, 14 Dec 2026 19:00:00 +0900\r\n";

// The composed text keeps the Bcc field, as it may be a draft; EmlToRawEmailS takes it out when
// sending. The Base64 word holds ten bytes: ESC $ B, two bytes for each of the two kanji, ESC ( B,
// which makes 16 characters with "==" at the end.
TEST_F(ComposeTest, PlainAsciiMessageAndEnvelope) {
  Email m;
  m.from = u"a@example.com";
  m.to = {u"b@example.com", u"Carol <c@example.com>"};
  m.bcc = {u"山田 <hidden@example.com>"};
  m.subject = u"Hello";
  m.textBody = u"Hi\r\nthere";
  RawEmail_S env;
  // Display names are written with their addresses (a draft keeps them).
  EXPECT_EQ(std::string("From: a@example.com\r\n"
                        "To: b@example.com,\r\n Carol <c@example.com>\r\n"
                        "Bcc: =?iso-2022-jp?b?GyRCOzNFRBsoQg==?= <hidden@example.com>\r\n") +
                kHeadDate +
                "Subject: Hello\r\n"
                "Mime-Version: 1.0\r\n"
                "X-Mailer: varken Quillo/1.40 (T-LUMA5)\r\n"
                "Content-Type: text/plain; charset=us-ascii\r\n"
                "\r\n"
                "Hi\r\nthere\r\n",
            Compose(m, &env));
  EXPECT_EQ("a@example.com", env.envelopeSender);
  // Bare addresses without display names, the To ones first and the Bcc one last, although the
  // text shows names with two of them.
  EXPECT_EQ((std::vector<std::string>{"b@example.com", "c@example.com", "hidden@example.com"}), env.recipients);
  // Encode also writes the date it used back into the caller's record, in local time: hour 19, not
  // the 10 of UTC.
  EXPECT_EQ(2026, m.date.wYear);
  EXPECT_EQ(19, m.date.wHour);
  EXPECT_EQ(u"+0900", m.timeZone);
}

// The message answered has the id "a" and itself answered "b". So In-Reply-To becomes <a>, and
// References lists the older id first: <b> <a>.
TEST_F(ComposeTest, JapaneseTextSubjectNameAndReplyIds) {
  Email m;
  m.from = u"a@example.com";
  m.fromName = u"山田";
  m.to = {u"b@example.com"};
  m.subject = u"件名";
  m.textBody = u"日本語";
  m.messageId = u"a";
  m.inReplyTo = u"b";
  // This value has no place in the expected text: with inReplyTo set, References is built from
  // that and messageId.
  m.references = u"c";
  const std::string out = Compose(m);
  EXPECT_EQ(std::string("From: =?iso-2022-jp?b?GyRCOzNFRBsoQg==?= <a@example.com>\r\n"
                        "To: b@example.com\r\n") +
                kHeadDate +
                "Subject: =?iso-2022-jp?b?GyRCN29MPhsoQg==?=\r\n"
                "In-Reply-To: <a>\r\n"
                "References: <b> <a>\r\n"
                "Mime-Version: 1.0\r\n"
                "X-Mailer: varken Quillo/1.40 (T-LUMA5)\r\n"
                "Content-Type: text/plain; charset=\"iso-2022-jp\"\r\n"
                "\r\n"
                "\x1b$BF|K\\8l\x1b(B\r\n",
            out);
}

// Pictogram text goes out as text/x-vornote, where a tag starts with '<'; a '<' the sender typed
// is therefore doubled to tell it from one. The kana before it is the byte pair 0x24 0x22, seen as
// $" between the two escapes.
TEST_F(ComposeTest, PictogramBodyGetsTagsAndDoubledLessThan) {
  const PictogramTag& row = PictogramTagTable[0];
  // The table holds the Shift_JIS code as one number, so the high byte goes first; the 0 ends the
  // string for the conversion.
  const char sjis[] = {static_cast<char>(row.code >> 8), static_cast<char>(row.code & 0xff), 0};
  std::u16string pictogram;
  ConvertCharsToWide(sjis, pictogram);
  Email m;
  m.from = u"a@example.com";
  m.to = {u"b@example.com"};
  m.subject = u"p";
  m.textBody = u"あ" + pictogram + u"<b";
  const std::string out = Compose(m);
  const std::string body = std::string("\x1b$B$\"\x1b(B") + row.tag + "<<b\r\n";
  EXPECT_NE(std::string::npos, out.find("Content-Type: text/x-vornote; charset=\"iso-2022-jp\"\r\n\r\n" + body)) << out;
  // The last match must start exactly body.size() bytes before the end, which proves that nothing
  // follows the body.
  EXPECT_EQ(out.size() - body.size(), out.rfind(body));
}

// The picture the HTML shows goes in multipart/related with it, the file it
// does not show in multipart/mixed around them.
TEST_F(ComposeTest, HtmlWithInlinePictureAndAttachmentGolden) {
  // Eight bytes leave two over after two groups of three, so the expected Base64 ends in one '='.
  // The six bytes of notes.txt come out even and have none; their final 0x0A stays a single byte,
  // as files are not treated as text.
  WriteFile("\\pic.jpg", std::string("\xff\xd8\xff\xe0JFIF", 8));
  WriteFile("\\notes.txt", "hello\n");
  Email m;
  m.from = u"a@example.com";
  m.to = {u"b@example.com"};
  m.subject = u"html";
  m.textBody = u"plain";
  m.htmlBody = u"<p>hi<img src=\"cid:pic1\"></p>\r\n";
  Enclosure pic;
  pic.folder = u"\\";
  pic.name = u"pic.jpg";
  // Must match the "cid:pic1" in the HTML above; that link is what makes the picture part of the
  // related group.
  pic.contentId = u"pic1";
  m.inlineFiles = {pic};
  Enclosure att;
  att.folder = u"\\";
  att.name = u"notes.txt";
  m.attachments = {att};
  // Three levels, each with its own boundary: mixed holds related and the file, related holds
  // alternative and the picture, alternative holds the plain text and the HTML. Only the outermost
  // has the preamble line. In the HTML the '=' of src= becomes =3D, as quoted-printable requires.
  std::string expected = std::string("From: a@example.com\r\nTo: b@example.com\r\n") + kHeadDate +
                         "Subject: html\r\n"
                         "Mime-Version: 1.0\r\n"
                         "X-Mailer: varken Quillo/1.40 (T-LUMA5)\r\n"
                         "Content-Type: multipart/mixed;\r\n boundary=\"next_bound_m4345\"\r\n"
                         "\r\nThis is a multipart message in Mime 1.0 format\r\n"
                         "\r\n--next_bound_m4345\r\n"
                         "Content-Type: multipart/related;\r\n boundary=\"next_bound_r2123\"\r\n"
                         "\r\n--next_bound_r2123\r\n"
                         "Content-Type: multipart/alternative;\r\n boundary=\"next_bound_a3234\"\r\n"
                         "\r\n--next_bound_a3234\r\n"
                         "Content-Type: text/plain; charset=iso-2022-jp\r\n"
                         "Content-Transfer-Encoding: 7bit\r\n"
                         "\r\n"
                         "plain\r\n"
                         "--next_bound_a3234\r\n"
                         "Content-Type: text/html; charset=\"iso-2022-jp\"\r\n"
                         "Content-Transfer-Encoding: quoted-printable\r\n"
                         "\r\n"
                         "<p>hi<img src=3D\"cid:pic1\"></p>\r\n"
                         "\r\n--next_bound_a3234--\r\n"
                         "\r\n--next_bound_r2123\r\n"
                         "Content-Type: image/jpeg;\r\n name=\"pic.jpg\"\r\n"
                         "Content-Transfer-Encoding: base64\r\n"
                         "Content-Disposition: inline;\r\n filename=\"pic.jpg\"\r\n"
                         "Content-ID: <pic1>\r\n"
                         "\r\n"
                         "/9j/4EpGSUY=\r\n"
                         "--next_bound_r2123--\r\n"
                         "\r\n--next_bound_m4345\r\n"
                         "Content-Type: text/plain;\r\n name=\"notes.txt\"\r\n"
                         "Content-Transfer-Encoding: base64\r\n"
                         "Content-Disposition: attachment;\r\n filename=\"notes.txt\"\r\n"
                         "\r\n"
                         "aGVsbG8K\r\n"
                         "--next_bound_m4345--\r\n";
  EXPECT_EQ(expected, Compose(m));
  // The test left this flag at its default of false; Encode sets it in the caller's record.
  EXPECT_TRUE(m.inlineFiles[0].isInline);
}

TEST_F(ComposeTest, AttachmentsWithoutHtmlUseMixedWithPreamble) {
  // 57 bytes make 57 / 3 * 4 = 76 characters, the longest Base64 line MIME allows.
  WriteFile("\\x.bin", std::string(57, 'x'));  // exactly one full Base64 line
  Email m;
  m.from = u"a@example.com";
  m.to = {u"b@example.com"};
  m.textBody = u"t";
  Enclosure att;
  att.folder = u"\\";
  att.name = u"x.bin";
  m.attachments = {att};
  const std::string out = Compose(m);
  // Without HTML there is no alternative or related level: the text part stands directly in mixed
  // and, being ASCII, has no transfer encoding field.
  EXPECT_NE(std::string::npos, out.find("Content-Type: multipart/mixed;\r\n boundary=\"next_bound_m4345\"\r\n\r\n"
                                        "This is a multipart message in Mime 1.0 format\r\n\r\n--next_bound_m4345\r\n"
                                        "Content-Type: text/plain; charset=us-ascii\r\n\r\nt\r\n\r\n--next_bound_m4345\r\n"
                                        "Content-Type: application/octet-stream;"));
  // Three 'x' encode to "eHh4", so 19 groups give the 76 characters.
  std::string b64;
  for (int i = 0; i < 19; ++i) b64 += "eHh4";
  // A full line already carries its own line end, so an empty line stands before the closing
  // boundary here. The short data in the golden test above has just one line end there.
  EXPECT_TRUE(out.ends_with("\r\n\r\n" + b64 + "\r\n\r\n--next_bound_m4345--\r\n")) << out;
}

// Base64 under a composite type is refused by readers: a saved mail or a
// forwarded one attached as a file goes out as bytes, a picture as itself.
TEST_F(ComposeTest, FilePartsOfCompositeTypesGoOutAsBytes) {
  // The lone dot and the CR LF line ends would be at risk if the file were treated as message
  // text; the last check wants them back byte for byte.
  const std::string mail = "From: a@example.jp\r\nSubject: inner\r\n\r\nbody\r\n.\r\n";
  WriteFile("\\fw.eml", mail);
  WriteFile("\\p.jpg", "jpg");
  Email m;
  m.from = u"a@example.com";
  m.to = {u"b@example.com"};
  m.textBody = u"t";
  Enclosure eml, jpg;
  eml.folder = jpg.folder = u"\\";
  eml.name = u"fw.eml";
  jpg.name = u"p.jpg";
  m.attachments = {eml, jpg};
  const std::string out = Compose(m);
  EXPECT_NE(std::string::npos, out.find("Content-Type: application/octet-stream;\r\n name=\"fw.eml\"\r\n"
                                        "Content-Transfer-Encoding: base64\r\n"))
      << out;
  EXPECT_NE(std::string::npos, out.find("Content-Type: image/jpeg;\r\n name=\"p.jpg\"\r\n")) << out;
  EXPECT_EQ(std::string::npos, out.find("message/rfc822")) << out;
  // Reads the composed message back. Enclosure offsets count in the LF form of a message while
  // `out` has CR LF, so fetching the bytes also tests the mapping between the two.
  Email back;
  ASSERT_TRUE(codec_.Decode(&back, &out));
  ASSERT_EQ(back.attachments.size(), 2u);
  EXPECT_EQ(back.attachments[0].fileName, u"fw.eml");
  std::string bytes;
  EmlCompose::EnclosureRun run;
  ASSERT_TRUE(codec_.GetEnclosureBytes(out, back.attachments[0], &run, &bytes)) << std::hex << GetCorvaneError();
  EXPECT_EQ(bytes, mail);
}

// The file that exists is listed first, so one good attachment is not enough: the second, missing
// one must fail the whole message.
TEST_F(ComposeTest, MissingAttachmentFailsBeforeAnyFileIsRead) {
  WriteFile("\\there.txt", "x");
  Email m;
  m.from = u"a@example.com";
  m.textBody = u"t";
  Enclosure a, b;
  a.folder = b.folder = u"\\";
  a.name = u"there.txt";
  b.name = u"missing.txt";
  m.attachments = {a, b};
  std::string out = "old";
  RawEmail_S env;
  EXPECT_FALSE(codec_.Encode(&m, &out, &env));
  // The value of kFileMissing. It must be reported both by the library-wide error and by the
  // codec's own.
  EXPECT_EQ(0x2000902u, GetCorvaneError());
  EXPECT_EQ(0x2000902u, codec_.GetErrorInfo());
}

// The carrier's first pictogram as wide text.
std::u16string FirstPictogram() {
  const PictogramTag& row = PictogramTagTable[0];
  const char sjis[] = {static_cast<char>(row.code >> 8), static_cast<char>(row.code & 0xff), 0};
  std::u16string out;
  ConvertCharsToWide(sjis, out);
  return out;
}

// `times` counts units, not characters: a unit of nine characters taken 33 times gives 297.
std::u16string Repeat(std::u16string_view unit, size_t times) {
  std::u16string out;
  for (size_t i = 0; i < times; ++i) out += unit;
  return out;
}

// The body's lines as the wire carries them, and as a reader decodes them
// (quoted-printable joined).
struct Body {
  bool quoted;
  // Without quoted-printable the two lists are equal. With it, `wire` shows the soft breaks and
  // `lines` the text after joining, so limits are checked on the first and content on the second.
  std::vector<std::string> wire, lines;
};
// For single-part messages: the first blank line ends the header, and the transfer encoding found
// there holds for the whole rest.
Body BodyOf(const std::string& out) {
  Body b;
  const size_t start = out.find("\r\n\r\n") + 4;
  b.quoted = out.substr(0, start).find("Content-Transfer-Encoding: quoted-printable\r\n") != std::string::npos;
  const std::string body = out.substr(start);
  const std::string text = b.quoted ? DecodeQuotedPrintableText(body) : body;
  // Pairs of pointers, so that one loop splits both texts in place. Empty lines are kept as empty
  // strings, but a final CR LF adds none.
  for (const auto& [from, into] : {std::pair{&body, &b.wire}, std::pair{&text, &b.lines}})
    for (size_t at = 0; at < from->size();) {
      size_t end = from->find("\r\n", at);
      // A last line without CR LF runs to the end of the text; stepping two past it then ends the
      // loop.
      if (end == std::string::npos) end = from->size();
      into->push_back(from->substr(at, end - at));
      at = end + 2;
    }
  return b;
}

// Line breaks the sender did not type: pictogram text goes out in lines of
// at most 300 characters, broken before a tag start when one is near and
// never inside a character. Any other text keeps its lines: a line over the
// 998 octets of RFC 5322 sends the body quoted-printable, whose soft breaks
// readers join. The text comes back whole.
TEST_F(ComposeTest, LongLinesBreakOnlyWhereTheyMust) {
  const std::u16string pict = FirstPictogram();
  const std::u16string a = u"a", kanji = u"日";
  struct Case {
    const char* what;
    std::u16string body;
    bool quoted;
    // Lengths are in ISO-2022-JP bytes: two for each kanji and six for the escapes around a run.
    // So 300 Japanese characters give 600 + 6 = 606, and 988 letters with two kanji give 988 + 4 +
    // 6 = 998, the last length that goes out unquoted; one more letter makes 999.
    std::vector<size_t> lines;  // bytes of each decoded line, as far as given
    // Without the CR LF. 998 is the limit for mail lines in general, 76 the one quoted-printable
    // sets for itself.
    size_t limit;               // of a line on the wire
  } cases[] = {
      {"ASCII under the limit", Repeat(a, 320), false, {320}, 998},
      {"ASCII over it", Repeat(a, 2000), true, {2000}, 76},
      {"a paragraph of 300 Japanese characters", Repeat(u"長い段落の文です。", 33) + u"です。", false, {606}, 998},
      {"600 Japanese characters", Repeat(kanji, 600), true, {1206}, 76},
      {"a line of 998 octets", Repeat(a, 988) + u"日本", false, {998}, 998},
      {"one octet more", Repeat(a, 989) + u"日本", true, {999}, 76},
      {"pictogram text", Repeat(a, 320) + pict, false, {300}, 300 + 13},
      {"pictogram text, a tag start near", Repeat(a, 295) + u"<p>" + Repeat(u"b", 21) + pict, false, {295}, 313},
      {"pictogram text, a line end at 300", Repeat(a, 299) + u"\r\n" + Repeat(u"b", 20) + pict, false, {299}, 313},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Email m;
    m.from = u"a@example.com";
    m.textBody = c.body;
    const std::string out = Compose(m);
    const Body body = BodyOf(out);
    EXPECT_EQ(body.quoted, c.quoted);
    for (const std::string& line : body.wire) EXPECT_LE(line.size(), c.limit);
    for (const std::string& line : body.lines) {
      // Looks at the last switch to kanji in the line: a switch back to ASCII must follow it
      // before the line ends, so that each line can be read by itself.
      const size_t shift = line.rfind("\x1b$B");
      if (shift != std::string::npos) {
        EXPECT_NE(line.find("\x1b(B", shift), std::string::npos) << "ends in ASCII";
      }
    }
    std::vector<size_t> lengths;
    for (const std::string& line : body.lines) lengths.push_back(line.size());
    // Must stop the test on failure, as the next check reads that many entries. Only the lengths
    // given in the row are compared; later lines are free.
    ASSERT_GE(lengths.size(), c.lines.size());
    EXPECT_EQ(std::vector<size_t>(lengths.begin(), lengths.begin() + c.lines.size()), c.lines);
    Email back;
    ASSERT_TRUE(codec_.Decode(&back, &out));
    // Line ends are taken out of both sides, because the composer adds its own; what must agree is
    // each remaining character and its order.
    std::u16string typed = c.body, read = back.textBody;
    std::erase(typed, u'\r');
    std::erase(typed, u'\n');
    std::erase(read, u'\r');
    std::erase(read, u'\n');
    EXPECT_EQ(read, typed);
  }
}

// One long line of kanji runs, ASCII and tag starts mixed, and one of kanji
// only: quoted-printable joins them whole, each decoded line ends in ASCII
// mode, and the text comes back as typed.
TEST_F(ComposeTest, VeryLongMixedLinesKeepEveryCharacter) {
  std::u16string mixed, kanji;
  // No line break anywhere, so all 20000 or more characters form a single line. Every third piece
  // is ASCII with a tag start, which forces many switches between the two modes.
  for (int i = 0; mixed.size() < 20000; ++i) mixed += (i % 3) ? u"日本語のテキスト" : u"ascii <#a> text ";
  // Two kanji in turn, so that a lost or doubled character shifts the pattern and shows.
  for (int i = 0; i < 1000; ++i) kanji += (i % 2) ? u"語" : u"日";
  // The second text ends in a tag start that is never closed; it must come through as ordinary
  // characters.
  for (const std::u16string& text : {mixed, kanji + u"<#" + std::u16string(20, u'x')}) {
    Email m;
    m.from = u"a@example.com";
    m.textBody = text;
    const Body body = BodyOf(Compose(m));
    EXPECT_TRUE(body.quoted);
    // Even the shorter text has over 2000 bytes, which needs at least 27 lines of 76.
    EXPECT_GT(body.wire.size(), 20u);
    for (const std::string& line : body.wire) EXPECT_LE(line.size(), 76u);
    std::u16string decoded;
    // A copy, as the conversion to Shift_JIS works in place.
    for (std::string line : body.lines) {
      if (line.empty()) continue;
      // Also fails for a line with no escapes at all, since both searches then return the same
      // value; these texts have kanji in each line.
      EXPECT_GT(line.rfind("\x1b(B"), line.rfind("\x1b$B")) << line;
      ConvertJisToSjis(line);
      std::u16string wide;
      ConvertStringToWide(line, wide);
      decoded += wide;
    }
    // The decoded lines are joined with nothing between them, so a line break the composer had
    // added inside a character would show up here.
    EXPECT_EQ(text, decoded);
  }
}

// Text that holds a character the code page has and ISO-2022-JP lacks
// (NEC's row 13, the IBM extensions: 髙, 﨑, ⅰ, ①, ㈱, ￤) goes out in
// UTF-8: under an ISO-2022-JP label readers would show other characters.
// Every other mail stays ISO-2022-JP.
TEST_F(ComposeTest, CharactersIsoJapaneseLacksSendTheMailInUtf8) {
  // The last row is the counter-example: ∵ and ≒ are in NEC's row 13 but in JIS X 0208 as well, so
  // they do not force UTF-8.
  struct Case {
    std::u16string text;
    bool utf8;
  } cases[] = {
      {u"髙橋", true}, {u"﨑", true}, {u"ⅰ①㈱", true}, {u"a￤b", true}, {u"高橋 ∵ ≒ ﾃｽﾄ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::WideToUtf8(c.text));
    Email m;
    m.from = u"a@example.com";
    // ISO-2022-JP can hold this name, yet it must go out in UTF-8 when the subject and text do:
    // one message uses one charset throughout.
    m.fromName = u"送信者";
    m.to = {u"b@example.com"};
    m.subject = c.text;
    m.textBody = c.text;
    const std::string out = Compose(m);
    // Whichever charset is chosen, the message stays 7-bit: UTF-8 is wrapped in Base64 words in
    // the header and in quoted-printable in the body.
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](char b) { return (b & 0x80) == 0; })) << out;
    if (c.utf8) {
      EXPECT_NE(std::string::npos, out.find("From: =?UTF-8?B?")) << out;
      EXPECT_NE(std::string::npos, out.find("Subject: =?UTF-8?B?")) << out;
      EXPECT_NE(std::string::npos, out.find("Content-Type: text/plain; charset=\"UTF-8\"\r\n"
                                            "Content-Transfer-Encoding: quoted-printable\r\n\r\n"))
          << out;
      EXPECT_EQ(std::string::npos, out.find("iso-2022-jp")) << out;
    } else {
      EXPECT_EQ(std::string::npos, out.find("UTF-8")) << out;
      EXPECT_NE(std::string::npos, out.find("Content-Type: text/plain; charset=\"iso-2022-jp\"\r\n\r\n")) << out;
    }
    Email back;
    ASSERT_TRUE(codec_.Decode(&back, &out));
    EXPECT_EQ(back.fromName, u"送信者");
    // Half-width kana widen in ISO-2022-JP, as ever.
    const std::u16string shown = c.utf8 ? c.text : u"高橋 ∵ ≒ テスト";
    EXPECT_EQ(shown, back.subject);
    EXPECT_EQ(shown, back.textBody);
  }
}

// Covers CR LF, a lone LF and a lone CR, in address, subject and id fields. The text after the
// break may stay in the value; it must not begin a header line of its own.
TEST_F(ComposeTest, HeaderValuesFromOutsideCarryNoLineBreaks) {
  Email m;
  m.from = u"a@example.com\r\nBcc: evil@example.com";
  m.to = {u"b@example.com\nX-Injected: 1"};
  m.subject = u"hi\r\nX-Injected: 2";
  m.replyTo = u"r@example.com\rX-Injected: 3";
  m.messageId = u"id\n>X-Injected: 4";
  m.textBody = u"t";
  RawEmail_S env;
  const std::string out = Compose(m, &env);
  const std::string header = out.substr(0, out.find("\r\n\r\n"));
  // The search includes the '\n', so the words are found only at the very start of a line; a
  // folded line starts with a blank and does not match.
  EXPECT_EQ(std::string::npos, header.find("\nX-Injected")) << header;
  EXPECT_EQ(std::string::npos, header.find("\nBcc")) << header;
  // The length 3 is needed: without it the string would end before the NUL, which must not be in
  // an address either.
  EXPECT_EQ(std::string::npos, env.envelopeSender.find_first_of(std::string("\r\n\0", 3)));
  for (const std::string& r : env.recipients) EXPECT_EQ(std::string::npos, r.find_first_of(std::string("\r\n\0", 3)));
}

class SendTextTest : public ComposeTest {
 protected:
  // env->text tells the codec where to put the text and is set anew for each call, as the string
  // it points to lives only that long. Afterwards the tests read the sender and recipients from
  // env.
  std::string Send(const std::string& stored, RawEmail_S* env) {
    std::string text;
    env->text = &text;
    codec_.EmlToRawEmailS(const_cast<std::string*>(&stored), env);
    return text;
  }
};

// Both lines of the folded Bcc field go, while its addresses still reach the recipients. Only the
// header's Date is renewed; the line in the body that looks like one stays.
TEST_F(SendTextTest, DropsBccFieldWithFoldsAndRenewsDate) {
  const std::string stored =
      "From: Me <me@example.com>\r\nTo: a@example.com\r\nCc: b@example.com\r\n"
      "Bcc: c@example.com,\r\n d@example.com\r\nDate: Sun, 01 Jan 2026 00:00:00 +0900\r\nSubject: s\r\n"
      "\r\nbody\r\nDate: in the body\r\n";
  RawEmail_S env;
  // The Message-Id is made from the fixed local time, 20261214190000, then the milliseconds in
  // four digits, 0123, and the sender's address without its display name.
  EXPECT_EQ(std::string("From: Me <me@example.com>\r\nTo: a@example.com\r\nCc: b@example.com\r\n") + kHeadDate +
                "Message-Id: <20261214190000.z0123.me@example.com>\r\nSubject: s\r\n"
                "\r\nbody\r\nDate: in the body\r\n"
                "\r\n\r\n-----------------\r\nsent from T-LUMA5\r\n",
            Send(stored, &env));
  EXPECT_EQ("me@example.com", env.envelopeSender);
  EXPECT_EQ((std::vector<std::string>{"a@example.com", "b@example.com", "c@example.com", "d@example.com"}),
            env.recipients);
}

// With no Date field to replace, the new one goes after the last header field and before the blank
// line, so the body is not taken for header.
TEST_F(SendTextTest, MessageWithoutDateKeepsItsBody) {
  RawEmail_S env;
  const std::string text = Send("From: me@example.com\r\nBcc: x@example.com\r\nSubject: s\r\n\r\nbody\r\n", &env);
  EXPECT_TRUE(text.starts_with(std::string("From: me@example.com\r\nSubject: s\r\n") + kHeadDate)) << text;
  EXPECT_NE(std::string::npos, text.find("\r\n\r\nbody\r\n"));
}

// The trailer is on when the registry value is absent, off at 0 and on again at 1. A multipart
// message gets none, as text after its last boundary would belong to no part.
TEST_F(SendTextTest, ParanoiaSwitchAndMultipartDecideTheTrailer) {
  const std::string plain = "From: me@example.com\r\nDate: x\r\n\r\nbody\r\n";
  const std::string multi = "From: me@example.com\r\nDate: x\r\nContent-Type: multipart/mixed;\r\n boundary=\"b\"\r\n\r\n";
  const std::u16string key = u"Software\\VARKEN\\Quillo";
  RawEmail_S env;
  EXPECT_TRUE(Send(plain, &env).ends_with("sent from T-LUMA5\r\n"));
  EXPECT_FALSE(Send(multi, &env).ends_with("sent from T-LUMA5\r\n"));
  ASSERT_EQ(0u, plat::RegSetDword(plat::HKEY_CURRENT_USER, key, u"paranoia", 0));
  EXPECT_FALSE(Send(plain, &env).ends_with("sent from T-LUMA5\r\n"));
  // The same codec has just sent with 0, so the change must take effect without a new EmlCompose.
  ASSERT_EQ(0u, plat::RegSetDword(plat::HKEY_CURRENT_USER, key, u"paranoia", 1));
  EXPECT_TRUE(Send(plain, &env).ends_with("sent from T-LUMA5\r\n"));
}

}  // namespace
