/*
 * Checks the address functions on literal inputs against exact expected texts. The cases go from
 * splitting one entry, through building a field, to cutting and mapping lists; the last test takes
 * the header reader's path, which handles comments in its own way. The tests share no state.
 */
#include "corvane/mime/AddressText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The last '<' and last '>' win, so the row with two '<' yields c@d and everything before it
// becomes the name, line breaks included, because only the address is stripped of them. When '<'
// is the first character, the name is looked for in parentheses or quotes instead.
TEST(AddressText, SplitTable) {
  struct Case {
    std::string in;
    std::string address;
    std::string name;
  } cases[] = {
      {"Taro Yamada <taro@example.jp>", "taro@example.jp", "Taro Yamada"},
      {"\"Yamada, Taro\" <taro@example.jp>", "taro@example.jp", "Yamada, Taro"},
      {"(Taro) <taro@example.jp>", "taro@example.jp", "Taro"},
      {"taro@example.jp (Taro Yamada)", "taro@example.jp", "Taro Yamada"},
      {"taro@example.jp \"Taro\"", "taro@example.jp", "Taro"},
      {"taro@example.jp", "taro@example.jp", ""},
      {"  <taro@example.jp>  ", "taro@example.jp", ""},
      {"<taro@example.jp> (Taro)", "taro@example.jp", "Taro"},
      {"\x8E\x52\x93\x63 <t@x.jp>", "t@x.jp", "\x8E\x52\x93\x63"},
      {"<20081112.abc@host>", "20081112.abc@host", ""},
      {"Name <a@b\r\nRCPT TO:<c@d>", "c@d", "Name <a@b\r\nRCPT TO:"},
      {"a@b\r\n.com", "a@b.com", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    std::string address, name;
    SplitAddress(c.in, address, name);
    EXPECT_EQ(address, c.address) << c.in;
    EXPECT_EQ(name, c.name) << c.in;
    EXPECT_EQ(ExtractAddress(c.in), c.address);
  }
  std::u16string address, name;
  SplitAddressW(u"\u5C71\u7530 <yamada@example.jp>", address, name);
  EXPECT_EQ(address, u"yamada@example.jp");
  EXPECT_EQ(name, u"\u5C71\u7530");
}

TEST(AddressText, NormalizeAndFormat) {
  EXPECT_EQ(NormalizeAddressField("Taro <t@x>"), "\"Taro\" <t@x>");
  EXPECT_EQ(NormalizeAddressField("t@x"), "t@x");
  EXPECT_EQ(FormatAddressField(u"t@x.jp", u""), "t@x.jp");
  EXPECT_EQ(FormatAddressField(u"t@x.jp", u"Taro"), "Taro <t@x.jp>");
  // The address argument may itself be a full entry: only the part in its brackets is kept, and
  // the name argument replaces "Other".
  EXPECT_EQ(FormatAddressField(u"Other <t@x.jp>", u"Yamada, Taro"), "\"Yamada, Taro\" <t@x.jp>");
  EXPECT_EQ(FormatAddressField(u"t@x.jp", u"\"a;b\""), "\"a;b\" <t@x.jp>");  // already quoted
  // A quote, backslash or bracket in a plain name: one escaped quoted string.
  EXPECT_EQ(FormatAddressField(u"t@x.jp", u"Taro \"T\", Sales"), "\"Taro \\\"T\\\", Sales\" <t@x.jp>");
  EXPECT_EQ(FormatAddressField(u"t@x.jp", u"a\\b"), "\"a\\\\b\" <t@x.jp>");
  EXPECT_EQ(FormatAddressField(u"t@x.jp", u"evil <e@v.jp>"), "\"evil <e@v.jp>\" <t@x.jp>");
  EXPECT_EQ(FormatAddressField(u"t@x.jp", u"Sales (Tokyo)"), "\"Sales (Tokyo)\" <t@x.jp>");
  // An encoded name differs from its plain form, so the quoting step is skipped.
  EXPECT_EQ(FormatAddressField(u"t@x.jp", u"\u5C71\u7530"), "=?iso-2022-jp?b?GyRCOzNFRBsoQg==?= <t@x.jp>");
  // CR and LF vanish from the address but each becomes a blank in the name, so neither argument
  // can start a new header line.
  EXPECT_EQ(FormatAddressField(u"t@x.jp\r\nBcc: e@v", u"A\r\nB"), "A  B <t@x.jpBcc: e@v>");
  EXPECT_EQ(FormatAddressField(u"t@x.jp\r\n", u""), "t@x.jp");
}

TEST(AddressText, Lists) {
  using List = std::vector<std::string>;
  EXPECT_EQ(SplitAddressList("a@b, \"Yamada, Taro\" <t@x>,c@d"), (List{"a@b", " \"Yamada, Taro\" <t@x>", "c@d"}));
  EXPECT_EQ(SplitAddressList("a@b,"), (List{"a@b", ""}));
  // An escaped quote does not end the quoted string; 0x5C as a trail byte
  // (\x95\x5C) escapes nothing; an unclosed quote runs to the end.
  EXPECT_EQ(SplitAddressList("\"a\\\"b, c\" <t@x>,d@e"), (List{"\"a\\\"b, c\" <t@x>", "d@e"}));
  EXPECT_EQ(SplitAddressList("\"\x95\x5C\" <t@x>,d@e"), (List{"\"\x95\x5C\" <t@x>", "d@e"}));
  EXPECT_EQ(SplitAddressList("\"a, b <t@x>"), (List{"\"a, b <t@x>"}));
  EXPECT_EQ(SplitAddressList(""), List{});
  // Items keep the blank after the comma; the split of each item trims it.
  EXPECT_EQ(ToAddressList(SplitAddressList("A <a@b>, c@d (C)")), (List{"a@b", "c@d"}));
  EXPECT_EQ(ToAddressListW({u"\u5C71\u7530 <y@x>", u"z@x\n"}), (List{"y@x", "z@x"}));
}

}  // namespace

namespace {

// A bare address with a comment loses the comment and every blank or stray
// control byte of the raw header, so none can reach an envelope line.
TEST(AddressText, BareAddressWithCommentCarriesNoControlBytes) {
  // The explicit length of 40 carries the text past the embedded NUL, where a plain literal would
  // end.
  const std::string raw("pete(his\r\n account)@silly.\0test\r\n (host)", 40);
  const std::vector<std::string> list = ReadHeaderAddressList(raw);
  // Must stop the test on failure, since list[0] is read next.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], "pete@silly.test");
}

}  // namespace
