/*
 * Checks the address search, the validation codes and the splitting of a field with tables of
 * texts and expected results. In the search and split tables the reported range is cut out of its
 * source text and compared as text, so a wrong start or length shows up as a wrong string.
 */
#include "quillo/foundation/MailAddressText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Narrows every character to one byte, which keeps ASCII intact; it serves failure messages and
// the comparison of ASCII addresses.
std::string N(std::u16string_view s) { return std::string(s.begin(), s.end()); }

TEST(MailAddressTextTest, FindsTheAddressAroundTheLastAtSign) {
  struct Case {
    std::u16string text;
    std::u16string address;  // empty: none
  } cases[] = {
      {u"mail me at Taro.Y@Example.CO.jp today", u"Taro.Y@Example.CO.jp"},
      {u"first a@b.jp then c@d.jp", u"c@d.jp"},
      {u"me@localhost", u""},
      {u"@example.com", u""},
      {u"(x)!y@z.jp\u3042", u"(x)!y@z.jp"},
      {u"no address", u""},
  };
  for (const auto& c : cases) {
    NXAddressRange r;
    FindMailAddress(c.text, 0, 0, r, false);
    EXPECT_EQ(r.found, c.address.empty() ? 0 : 1) << N(c.text);
    if (r.found) {
      EXPECT_EQ(N(c.text.substr(r.start, r.length)), N(c.address));
    }
  }
  // The base and the start index both count into the answer.
  NXAddressRange r;
  FindMailAddress(u"x@y.jp a@b.jp", 100, 7, r, false);
  EXPECT_EQ(r.start, 107);
  EXPECT_EQ(r.length, 6);
  // A search that finds nothing leaves the record as it was.
  NXAddressRange kept{5, 6, 1};
  FindMailAddress(u"none", 0, 0, kept, false);
  EXPECT_EQ(kept.start, 5);
  EXPECT_TRUE(IsMailAddressDelimiter(u'@'));
  EXPECT_TRUE(IsMailAddressDelimiter(u'\u3042'));
  EXPECT_FALSE(IsMailAddressDelimiter(u'~'));
}

TEST(MailAddressTextTest, ValidatesOneTypedAddress) {
  // 59 letters and the 5 characters of "@b.jp" just reach kMaxValidAddressLength; one more 'a'
  // below makes the search report nothing, hence result 1.
  const std::u16string long65 = std::u16string(59, u'a') + u"@b.jp";  // 64 characters
  struct Case {
    std::u16string text;
    int result;
  } cases[] = {
      {u"taro@example.jp", 0},
      {u"  taro@example.jp\u3000", 0},
      {u"Taro Yamada <taro@example.jp>  ", 0},
      {u"\"\u5c71\u7530\" <taro@example.jp>", 0},
      {u"taro@example.jp and more", 2},
      {u"write taro@example.jp", 2},
      {u"<taro@example.jp", 2},
      {u"<taro@example.jp> more", 3},
      {u"no address", 1},
      {long65, 0},
      {u"a" + long65, 1},
  };
  for (const auto& c : cases) {
    NXAddressRange r;
    EXPECT_EQ(ValidateMailAddress(c.text, r), c.result) << N(c.text);
  }
  NXAddressRange r;
  ValidateMailAddress(u"  Taro <t@e.jp>", r);
  EXPECT_EQ(r.start, 6);  // in the trimmed text
  EXPECT_EQ(r.length, 6);
}

TEST(MailAddressTextTest, SplitsAnAddressField) {
  struct Case {
    std::u16string text;
    // The expected texts lack the blanks around an entry, while quotes, parentheses and
    // backslashes stay in.
    std::vector<std::u16string> entries;
  } cases[] = {
      {u"A, B;C", {u"A", u"B", u"C"}},
      {u"\"Yamada, Taro\" <t@e.jp>, h@e.jp", {u"\"Yamada, Taro\" <t@e.jp>", u"h@e.jp"}},
      {u"a@b.jp (Sato; Jiro), c@d.jp", {u"a@b.jp (Sato; Jiro)", u"c@d.jp"}},
      {u"A,,B", {u"A", u"", u"B"}},
      {u"A, ", {u"A"}},
      {u"\u3000A\u3000 ,\u3000B\u3000", {u"A", u"B"}},
      {u"", {}},
      {u"  \u3000 ", {}},
      {u"\"open quote, never closed", {u"\"open quote, never closed"}},
      {u",A", {u"", u"A"}},
      // A backslash inside quotes escapes the next character, a quote too.
      {u"\"Sm\\\"ith, Jo\"<s@e.jp>, h@e.jp", {u"\"Sm\\\"ith, Jo\"<s@e.jp>", u"h@e.jp"}},
      {u"\"back\\\\\", x@e.jp", {u"\"back\\\\\"", u"x@e.jp"}},
      {u"a\\, b", {u"a\\", u"b"}},  // outside quotes it is plain text
  };
  for (const auto& c : cases) {
    std::vector<NXAddressRange> got;
    SplitAddressList(c.text, got);
    std::vector<std::u16string> texts;
    for (const auto& e : got) {
      // Splitting does not judge addresses, so the flag stays 0 even for entries that contain one.
      EXPECT_EQ(e.found, 0);
      texts.push_back(c.text.substr(e.start, e.length));
    }
    EXPECT_EQ(texts, c.entries) << N(c.text);
  }
}

}  // namespace
