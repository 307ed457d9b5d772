// CString formatting, searching and trimming; the arrays' range checks.
#include "platform/framework/String.h"

#include <gtest/gtest.h>

#include "platform/framework/Collections.h"

namespace plat {
namespace {

// Formats into a fresh CString and hands back a plain std::u16string, so each case in the table
// compares an independent result with its literal.
template <typename... Args>
std::u16string F(const char16_t* format, const Args&... args) {
  CString s;
  s.Format(format, args...);
  return s.str();
}

TEST(CStringTest, FormatFollowsTheDirectivesAndChecksArgumentKinds) {
  // Passed to %s as the object itself; the table also passes a literal, a std::u16string and a
  // null pointer to the same directive.
  const CString name(u"受信箱");
  struct Case {
    std::u16string got, want;
  } cases[] = {
      {F(u"%d件", -5), u"-5件"},
      {F(u"[%5d]", 42), u"[   42]"},
      {F(u"[%-5d]", 42), u"[42   ]"},
      {F(u"[%05d]", -42), u"[-0042]"},
      {F(u"%x %X %#x", 255u, -1, 16), u"ff FFFFFFFF 0x10"},
      {F(u"%u", -1), u"4294967295"},
      {F(u"%ld %lu %I64d", 7L, 8UL, int64_t{-9000000000}), u"7 8 -9000000000"},
      {F(u"%s を削除しますか?", name), u"受信箱 を削除しますか?"},
      {F(u"%s/%s", u"a", std::u16string(u"b")), u"a/b"},
      {F(u"[%.2s][%4s]", u"abc", u"x"), u"[ab][   x]"},
      {F(u"%c%c", u'あ', 65), u"あA"},
      {F(u"100%%"), u"100%"},
      {F(u"%.1f", 2.25), u"2.2"},
      {F(u"%*d", 4, 7), u"   7"},
      // Wrong or missing arguments format as nothing, never as a stray read.
      {F(u"[%d]", u"text"), u"[]"},
      {F(u"[%s]", 12), u"[]"},
      {F(u"%s and %s", u"a"), u"a and "},
      {F(u"[%s]", static_cast<const char16_t*>(nullptr)), u"[]"},
      {F(u"trailing %"), u"trailing %"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(CStringTest, PartsAndSearchesStayInsideTheText) {
  CString s(u"メール本文");
  // The text has five characters at indexes 0 to 4, so Mid(3) leaves the last two and GetAt(5) is
  // already outside.
  EXPECT_EQ(s.Mid(3), u"本文");
  // A negative start is raised to 0 and the count stays 2, so two characters come back.
  EXPECT_EQ(s.Mid(-2, 2), u"メー");
  EXPECT_EQ(s.Mid(4, 100), u"文");
  EXPECT_EQ(s.Mid(9), u"");
  EXPECT_EQ(s.Left(-1), u"");
  EXPECT_EQ(s.Right(99), s);
  EXPECT_EQ(s.GetAt(5), u'\0');
  EXPECT_EQ(s.Find(u"本"), 3);
  // The character sits at index 2 and the search begins at 3, so it is not found.
  EXPECT_EQ(s.Find(u'ル', 3), -1);
  EXPECT_EQ(s.Find(u"x", 99), -1);
  EXPECT_EQ(s.ReverseFind(u'ー'), 1);

  CString t(u"\u3000 件名\t\r\n");
  EXPECT_EQ(t.Trim(), u"件名");
  CString list(u"a,,b;c");
  int pos = 0;
  std::vector<std::u16string> tokens;
  // Tokenize moves pos on and makes it negative once no token is left, so pos is tested after each
  // call and before the token is kept. The empty stretch between the two commas gives no token.
  for (CString tok = list.Tokenize(u",;", pos); pos >= 0; tok = list.Tokenize(u",;", pos)) tokens.push_back(tok.str());
  EXPECT_EQ(tokens, (std::vector<std::u16string>{u"a", u"b", u"c"}));

  CString r(u"aXbXc");
  EXPECT_EQ(r.Replace(u"X", u"--"), 2);
  EXPECT_EQ(r, u"a--b--c");
  // Full-width letters fold as well as the ASCII ones.
  EXPECT_EQ(CString(u"ＡＢＣmail").CompareNoCase(u"ａｂｃMAIL"), 0);
  EXPECT_LT(CString(u"abc").Compare(u"abd"), 0);

  CString b;
  char16_t* buffer = b.GetBuffer(8);
  buffer[0] = u'o';
  buffer[1] = u'k';
  // ReleaseBuffer is called without a length, so this terminator is what ends the text at two
  // characters.
  buffer[2] = 0;
  b.ReleaseBuffer();
  EXPECT_EQ(b, u"ok");
}

TEST(CollectionsTest, ArraysRefuseIndexesOutsideThem) {
  CStringArray lines;
  lines.Add(u"一行目");
  lines.Add(CString(u"二行目"));
  lines.InsertAt(99, u"末尾");  // past the end appends
  lines.InsertAt(0, u"先頭");
  ASSERT_EQ(lines.GetSize(), 4);
  EXPECT_EQ(lines.GetAt(0), u"先頭");
  EXPECT_EQ(lines.GetAt(3), u"末尾");
  EXPECT_EQ(lines.GetAt(4), u"");
  EXPECT_EQ(lines.GetAt(-1), u"");
  lines.SetAt(9, u"x");
  lines.RemoveAt(7);
  // The two calls above change nothing, so four lines are left here; the count of 10 is cut to the
  // three lines from index 1 on, which leaves one.
  lines.RemoveAt(1, 10);
  EXPECT_EQ(lines.GetSize(), 1);
  CDWordArray words;
  // Growing an empty array to reach index 3 makes its size 4, with the skipped elements set to
  // zero.
  words.SetAtGrow(3, 7);
  EXPECT_EQ(words.GetSize(), 4);
  EXPECT_EQ(words[3], 7u);
  EXPECT_EQ(words.GetAt(0), 0u);
}

}  // namespace
}  // namespace plat
