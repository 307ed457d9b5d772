/*
 * Checks the HTML mail rules by feeding literal values to plain functions, with no window and no
 * files on disk. Many cases are tables whose rows sit on a limit and one step past it, so turning
 * an inclusive comparison into an exclusive one fails a row. The counted size from HtmlSendBytes
 * is also passed on to HtmlMailFits, which ties the two rules together at the HTML limit. The
 * tests share only two size constants and can run in any order.
 */
#include "quillo/message/HtmlMailRules.h"

#include <gtest/gtest.h>

#include "platform/htmledit/NXHtmlFileList.h"
#include "platform/text/CodePage.h"

namespace {

constexpr uint64_t kOneMb = 1048576;
// In the send check rows this limit is far above the totals used, so a refusal there comes from
// the HTML or picture limits alone.
constexpr uint64_t kThreeMb = 3 * kOneMb;

TEST(HtmlMailRulesTest, SendSizeCountsCodePageBytesLessTheLineBreak) {
  // Two bytes come off only when the count is above two, so 0 stays 0 and the unsigned result
  // cannot wrap.
  EXPECT_EQ(HtmlSendBytes(u""), 0u);
  EXPECT_EQ(HtmlSendBytes(u"ab"), 2u);           // two bytes are not cut to nothing
  EXPECT_EQ(HtmlSendBytes(u"abc\r\n"), 3u);
  EXPECT_EQ(HtmlSendBytes(u"あいう"), 4u);        // two bytes a character
  // The edge of the HTML limit: 10240 counted bytes fit, one more does not.
  const std::u16string html(10242, u'x');
  // 10242 one-byte units less 2 give 10240, which is still accepted; the extra unit below gives
  // 10241.
  EXPECT_TRUE(HtmlMailFits(HtmlSendBytes(html), 0, 0, kThreeMb));
  EXPECT_FALSE(HtmlMailFits(HtmlSendBytes(html + u"x"), 0, 0, kThreeMb));
}

TEST(HtmlMailRulesTest, SendSizeMatchesTheCodePageConversionOfMixedText) {
  // Half-width kana are one byte, unmappable units and lone surrogates one
  // "?" each, a surrogate pair one too, also across the four-unit steps.
  const std::u16string cases[] = {
      u"<div><b>\u304A\u4E16\u8A71</b>\uFF76\uFF85 \uFF01x</div>\r\n",
      u"\u00E9\u00A5\\~\u2014\u301C\uFF5E",
      u"<p>\U0001F600\xD800" u"a\xDC00</p>\uE000\uE757\u0001\u007F",
      u"\u3042\u3044",
      u"<div align=\"center\">\u3042</div>\u4E16x<br>\uFF76abcdefgh\u00E9",
      u"abc",
      u"abc\U0001F600\U0001F600\xDBFF\U0001F600",
  };
  // The real conversion is the reference for the count made without a copy. In the last case the
  // first pair has its halves at units 3 and 4, so the second four-unit step must look back one
  // unit to find it.
  for (const std::u16string& html : cases) {
    const uint64_t full = plat::WideToSjis(html).size();
    EXPECT_EQ(HtmlSendBytes(html), full > 2 ? full - 2 : full) << plat::WideToUtf8(html);
  }
}

// The last two rows put pictures and attachments together against the limit: 50000 + 998576 is
// exactly 1048576 and fits, one byte more does not.
TEST(HtmlMailRulesTest, SendCheckTable) {
  struct Case {
    uint64_t html, pictures, attachments, limit;
    bool fits;
  } cases[] = {
      {0, 102400, 0, kThreeMb, true},
      {0, 102401, 0, kThreeMb, false},
      {1, 102400, 0, kThreeMb, false},  // HTML and pictures share 100 KB
      {10240, 0, 0, kThreeMb, true},
      {10241, 0, 0, kThreeMb, false},
      {0, 50000, kOneMb - 50000, kOneMb, true},
      {0, 50000, kOneMb - 49999, kOneMb, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HtmlMailFits(c.html, c.pictures, c.attachments, c.limit), c.fits)
        << c.html << " " << c.pictures << " " << c.attachments;
}

// The picture limits are tested first and apply without attachments; the room rules need at least
// one. With 900 KB attached 126976 bytes remain, enough for the full 102400 of pictures; with 950
// KB only 75776 remain, so even a 100-byte picture gets the warning.
TEST(HtmlMailRulesTest, PictureInsertionTable) {
  struct Case {
    uint64_t size, pictureBytes;
    int pictures;
    uint64_t attachmentBytes;
    int attachments;
    uint64_t limit;
    uint32_t want;
  } cases[] = {
      {1000, 19000, 19, 0, 0, kThreeMb, 0},                   // the 20th picture
      {1000, 20000, 20, 0, 0, kThreeMb, kPictureLimit},       // the 21st
      {15 * 1024, 90 * 1024, 1, 0, 0, kThreeMb, kPictureLimit},  // 90 KB then 15 KB
      {10 * 1024, 90 * 1024, 1, 0, 0, kThreeMb, 0},
      // The carrier account: 950 KB attached leaves less than 100 KB.
      {100, 0, 0, 950 * 1024, 1, kOneMb, kPictureRoomWarningK},
      {100, 0, 0, 900 * 1024, 1, kOneMb, 0},
      {100, 0, 10, 1000, 54, kThreeMb, kPictureRoomWarningK},  // 64 items
      {100, 0, 10, 1000, 53, kThreeMb, 0},
      {100, 0, 0, 4 * kOneMb, 1, kThreeMb, kPictureRoomWarningK},  // already over
  };
  // The warning passed in must come back unchanged, so rows expecting it also show that it is not
  // replaced by the other room warning.
  for (const Case& c : cases)
    EXPECT_EQ(PictureInsertVerdict(c.size, c.pictureBytes, c.pictures, c.attachmentBytes, c.attachments, c.limit,
                                   kPictureRoomWarningK),
              c.want)
        << c.size << " " << c.pictureBytes << " " << c.pictures << " " << c.attachmentBytes;
}

TEST(HtmlMailRulesTest, ContentIdIsLowerCaseAndAtMost63) {
  // The third value is the day of the week, which the ID leaves out: 2026, 12, 15 become 07ea, 0c,
  // 0f.
  const plat::SYSTEMTIME t{2026, 12, 2, 15, 13, 5, 9, 7};
  EXPECT_EQ(MakeContentId(t, 0xABCDEF01, 2, u"Me@Example.JP"), u"07ea0c0f0d0509007abcdef0100000002@example.jp");
  EXPECT_EQ(MakeContentId(t, 1, 0, u"nodomain"), u"07ea0c0f0d05090070000000100000000@nodomain");
  // The hexadecimal part and its "@" take 34 units, so 29 of the 100 domain letters survive the
  // cut.
  const std::u16string long_ = MakeContentId(t, 1, 0, u"a@" + std::u16string(100, u'D'));
  EXPECT_EQ(long_.size(), 63u);
  EXPECT_EQ(long_.back(), u'd');
}

TEST(HtmlMailRulesTest, TemplateHtmlTakesTheShiftJisTag) {
  const std::u16string mail = std::u16string(u"<HTML><HEAD>") + kMetaIso2022Jp + u"</HEAD><BODY>x</BODY></HTML>";
  EXPECT_EQ(TemplateHtml(mail), std::u16string(u"<HTML><HEAD>") + kMetaShiftJis + u"</HEAD><BODY>x</BODY></HTML>");
  // Without the iso-2022-jp tag nothing is replaced, and the new tag goes in front of the whole
  // text.
  EXPECT_EQ(TemplateHtml(u"<BODY>x</BODY>"), std::u16string(kMetaShiftJis) + u"<BODY>x</BODY>");
  for (auto [path, keep] : {std::pair{u"\\a\\b.MID", true}, {u"c.midi", true}, {u"d.mp3", false}, {u"mid", false}})
    EXPECT_EQ(IsTemplateAttachment(path), keep) << static_cast<int>(path[0]);
}

TEST(HtmlMailRulesTest, SafeFileNameIsOneComponent) {
  EXPECT_EQ(SafeFileName(u"\\T\\00000001_2\\pic.jpg"), u"pic.jpg");
  EXPECT_EQ(SafeFileName(u"pic.jpg"), u"pic.jpg");
  // Both slashes separate, and only what follows the last one counts, so the ".." before it has no
  // effect.
  EXPECT_EQ(SafeFileName(u"\\T\\x/../evil.jpg"), u"evil.jpg");
  for (const char16_t* bad : {u"\\T\\", u"\\T\\..", u"\\T\\.", u"", u"\\T\\c:x"})
    EXPECT_EQ(SafeFileName(bad), u"") << std::u16string_view(bad).size();
}

TEST(HtmlMailRulesTest, BrowserRewrite) {
  NXHtmlFileList files;
  files.push_back(u"cid:one@x", u"", u"a.jpg", u"\\T\\0_0\\a.jpg");
  // Stored without "cid:", yet a "cid:two@x" reference must still find it.
  files.push_back(u"two@x", u"", u"b.gif", u"\\T\\0_1\\b.gif");
  files.push_back(u"cid:bad@x", u"", u"..", u"\\T\\0_2\\..");
  // Same file name as the first entry but another folder, which forces the numbering.
  files.push_back(u"cid:three@x", u"", u"a.jpg", u"\\T\\0_3\\a.jpg");
  struct Case {
    const char16_t* html;
    const char16_t* want;
    size_t copies;
  } cases[] = {
      {u"<img src=\"cid:one@x\">", u"<img src=\"a.jpg\">", 1},
      {u"<IMG SRC=\"CID:ONE@X\"><img src=\"cid:two@x\">", u"<IMG SRC=\"a.jpg\"><img src=\"b.gif\">", 2},
      {u"<img src=\"cid:none@x\">s", u"<img src=\"\">s", 0},     // unknown: empty
      {u"<img src=\"cid:bad@x\">", u"<img src=\"\">", 0},        // an unsafe name is not copied
      {u"<img src=\"http://s/p.gif\">", u"<img src=\"\">", 0},   // nothing is fetched
      {u"<img src=\"one@x\">", u"<img src=\"\">", 0},           // not a Content-ID reference
      {u"<img src=\"cid:one@x", u"<img src=\"", 0},             // no end: the rest is left out
      // Two files of one name: the second is numbered, each copied once.
      {u"<img src=\"cid:one@x\"><img src=\"cid:three@x\"><img src=\"cid:one@x\">",
       u"<img src=\"a.jpg\"><img src=\"2_a.jpg\"><img src=\"a.jpg\">", 2},
      {u"<p>s &lt;img src=&quot;cid:one@x&quot;</p>", u"<p>s &lt;img src=&quot;cid:one@x&quot;</p>", 0},
  };
  for (const Case& c : cases) {
    // A fresh list for each row: names already in it count as taken, so a shared one would change
    // later names and counts.
    std::vector<NXBrowserFile> copies;
    EXPECT_EQ(RewriteForBrowser(c.html, files, &copies), c.want);
    EXPECT_EQ(copies.size(), c.copies);
  }
  std::vector<NXBrowserFile> copies;
  // Numbers follow the references in the HTML, not the inline list: with the first a.jpg unused,
  // the other keeps its plain name.
  RewriteForBrowser(u"<img src=\"cid:two@x\"><img src=\"cid:three@x\">", files, &copies);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].from, u"\\T\\0_1\\b.gif");
  EXPECT_EQ(copies[0].name, u"b.gif");
  EXPECT_EQ(copies[1].from, u"\\T\\0_3\\a.jpg");
  EXPECT_EQ(copies[1].name, u"a.jpg");
}

// The view's pictograms (private-use codes) go to the browser as the emoji
// they stand for: a web pictogram by the carrier mapping, a tag pictogram
// by its tag, one with no emoji as its word.
TEST(HtmlMailRulesTest, BrowserCopyWritesPictogramsAsEmoji) {
  const std::string copy = BrowserCopyBytes(u"<p>\uE63E\uE000 \uE6D1</p>");  // F89F, F040, F975
  EXPECT_NE(copy.find("<p>\u2600\u2764 i</p>"), std::string::npos) << copy;
  // In UTF-8 the units U+E000 to U+E7FF start with EE and a second byte of 80 to 9F, so this finds
  // any pictogram code left in that range. The byte-order mark starts with EF and is not hit.
  for (size_t at = 0; (at = copy.find('\xEE', at)) != std::string::npos; ++at)
    EXPECT_FALSE(at + 1 < copy.size() && uint8_t(copy[at + 1]) >= 0x80 && uint8_t(copy[at + 1]) <= 0x9F) << copy;
}

TEST(HtmlMailRulesTest, ImageLinkOnlyInsideTheMessagesFolder) {
  const std::u16string folder = u"\\Application Data\\_TempFiles_V";
  EXPECT_EQ(ImageLinkPath(u"image:\\Application Data\\_TempFiles_V\\00000001_0\\a.jpg", folder),
            u"\\Application Data\\_TempFiles_V\\00000001_0\\a.jpg");
  // Scheme and folder match without case, but the path comes back as the link spells it.
  EXPECT_EQ(ImageLinkPath(u"IMAGE:\\application data\\_tempfiles_v\\a.jpg", folder),
            u"\\application data\\_tempfiles_v\\a.jpg");
  // Each link breaks one rule: another folder, a step up, a longer folder name that merely starts
  // the same, nothing below the folder, an empty step, no scheme.
  for (const char16_t* bad : {
           u"image:\\Application Data\\Pelagon\\acct\\Account.ini",
           u"image:\\Application Data\\_TempFiles_V\\..\\Pelagon\\x",
           u"image:\\Application Data\\_TempFiles_V2\\a.jpg",
           u"image:\\Application Data\\_TempFiles_V\\",
           u"image:\\Application Data\\_TempFiles_V\\a\\\\b",
           u"\\Application Data\\_TempFiles_V\\a.jpg",
       })
    EXPECT_EQ(ImageLinkPath(bad, folder), u"") << std::u16string_view(bad).size();
  // An empty folder would be a prefix of every path, and this one would then pass the remaining
  // checks, so it is refused at once.
  EXPECT_EQ(ImageLinkPath(u"image:\\x\\a.jpg", u""), u"");
}

}  // namespace
