#include "quillo/foundation/NXLinkScanner.h"

#include <gtest/gtest.h>

namespace {

struct Link {
  std::u16string text;
  int type;
  bool operator==(const Link&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Link& l) {
  return os << l.type << ":" << std::string(l.text.begin(), l.text.end());
}

std::vector<Link> Links(std::u16string_view text) {
  NXLinkScanner s;
  s.Scan(text);
  std::vector<Link> out;
  for (const auto& r : s.ranges) out.push_back({s.text.substr(r.start, r.length), r.type});
  return out;
}

TEST(NXLinkScannerTest, FindsEachKindAsTheTextHasIt) {
  using L = std::vector<Link>;
  const std::u16string w300(300, u'a');
  struct Case {
    std::u16string text;
    L links;
  } cases[] = {
      {u"http://", {}},
      {u"see http:// later", {}},
      {u"http://a", {{u"http://a", 2}}},
      {u"https://example.jp/x?a=1, next", {{u"https://example.jp/x?a=1", 2}}},
      {u"abcdefg@xyz.com\u3042", {{u"abcdefg@xyz.com", 1}}},
      {u"abc@localhost", {}},
      {u"@example.com", {}},
      {u"03-1234-5678", {{u"03-1234-5678", 3}}},
      {u"090-1234-5678", {{u"090-1234-5678", 3}}},
      {u"0123456", {}},
      {u"tel:117", {{u"117", 3}}},
      {u"TEL:#31*2", {{u"#31*2", 3}}},
      {u"tel:--", {}},
      {u"\u96fb\u8a71\u306f0312345678\u3001\u30e1\u30fc\u30eb\u306fa.b@c.jp\u3001\u30b5\u30a4\u30c8\u306fhttp://"
       u"c.jp/\u3067\u3059",
       {{u"0312345678", 3}, {u"a.b@c.jp", 1}, {u"http://c.jp/", 2}}},
      // A web address that runs on into a mail address keeps the whole word;
      // a mail address after a web address in one word is found after it.
      {u"http://x.jp/a@b.jp", {{u"http://x.jp/a@b.jp", 2}}},
      {u"http://x.jp*me@y.jp", {{u"http://x.jp", 2}, {u"me@y.jp", 1}}},
      // A mail address's name never reaches back into the link before it.
      {u"a@b.c@d.e", {{u"a@b.c", 1}}},
      {u"0312345678a@b.jp", {{u"0312345678a@b.jp", 1}}},
      {u"HTTP://x.jp Tel:0-1 x.Y@Z.JP", {{u"0-1", 3}, {u"x.Y@Z.JP", 1}}},
      {u"no links here", {}},
      // The web address looked for ahead in a word stays found, or not,
      // while the other detectors take the word up to it.
      {u"a@b.jp*http://*c@d.jp", {{u"a@b.jp", 1}, {u"c@d.jp", 1}}},
      {u"http://a.jp*b@c.jp*http://d.jp", {{u"http://a.jp", 2}, {u"http://d.jp", 2}}},
      // So does an at sign that gave no address.
      {u"0312345678a0312345678a@x", {{u"0312345678", 3}, {u"0312345678", 3}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Links(c.text), c.links) << std::string(c.text.begin(), c.text.end());

  // The limits: the range keeps the first 240 (64) characters and the scan
  // goes on after the whole word.
  NXLinkScanner s;
  s.Scan(u"http://" + w300 + u" 0312345678");
  ASSERT_EQ(s.ranges.size(), 2u);
  EXPECT_EQ(s.ranges[0].length, 240);
  EXPECT_EQ(s.ranges[1].start, 308);
  s.Scan(std::u16string(70, u'm') + u"@a.jp");
  ASSERT_EQ(s.ranges.size(), 1u);
  EXPECT_EQ(s.ranges[0].length, 64);
  // 33 digits is too long for a number.
  EXPECT_TRUE(Links(u"0" + std::u16string(32, u'1')).empty());
}

TEST(NXLinkScannerTest, FindsEveryAddressOfOneLongWord) {
  std::u16string text;
  for (int i = 0; i < 20000; ++i) text += u"yamada@example.jp*";
  text += u" http://example.jp/";
  NXLinkScanner s;
  s.Scan(text);
  ASSERT_EQ(s.ranges.size(), 20001u);
  EXPECT_EQ(s.ranges[19999].start, 19999 * 18);
  EXPECT_EQ(s.ranges[20000].type, NXLinkScanner::kWeb);
}

TEST(NXLinkScannerTest, LooksUpRangesByPosition) {
  NXLinkScanner s;
  s.Scan(u"none");
  EXPECT_EQ(s.FindLinkAt(0), -1);
  EXPECT_EQ(s.FindNearestRange(3), 0);
  EXPECT_FALSE(s.IsValidIndex(0));
  //        0         1         2         3
  //        0123456789012345678901234567890123456
  s.Scan(u"a@b.jp x http://c.jp 0312345678 d@e.jp");
  ASSERT_EQ(s.ranges.size(), 4u);
  int expected[] = {0, 0, 0, 0, 0, 0, -1, -1, -1, 1};
  for (int p = 0; p < 10; ++p) EXPECT_EQ(s.FindLinkAt(p), expected[p]) << p;
  EXPECT_EQ(s.FindLinkAt(21), 2);
  EXPECT_EQ(s.FindLinkAt(31), -1);
  EXPECT_EQ(s.FindLinkAt(37), 3);
  EXPECT_EQ(s.FindLinkAt(38), -1);
  EXPECT_EQ(s.FindNearestRange(6), 0);  // the end of a range counts for the search
  EXPECT_TRUE(s.IsValidIndex(3));
  EXPECT_FALSE(s.IsValidIndex(4));

  // Two links that touch: the second one's first character is its own.
  s.Scan(u"a@b-0312345678c@d.jp");
  ASSERT_EQ(s.ranges.size(), 2u);
  ASSERT_EQ(s.ranges[1].start, 14);
  EXPECT_EQ(s.FindLinkAt(13), 0);
  EXPECT_EQ(s.FindLinkAt(14), 1);
}

TEST(NXLinkScannerTest, CharacterTests) {
  EXPECT_TRUE(IsPictureChar(0xE000));
  EXPECT_FALSE(IsPictureChar(0xE097));
  EXPECT_TRUE(IsWebPictureChar(0xE70B));
  EXPECT_FALSE(IsWebPictureChar(0xE000));
  EXPECT_EQ(FindAtSign(u"ab@c@d"), 2);
  EXPECT_EQ(FindAtSign(u"abc"), -1);
}

}  // namespace
