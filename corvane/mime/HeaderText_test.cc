#include "corvane/mime/HeaderText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/debug/DebugCapture.h"
#include "platform/memory/MemoryTestHooks.h"

namespace {

TEST(HeaderText, TrimCaseAndReplace) {
  EXPECT_EQ(TrimBlanks(" \t a b \t"), "a b");
  EXPECT_EQ(TrimBlanksW(u"  x "), u"x");
  EXPECT_EQ(TrimAndCollapseSpaces("  a   b\t\tc  "), "a b\t\tc");
  EXPECT_EQ(ToLowerCopy("Content-TYPE\x88\x9F"), "content-type\x88\x9F");
  EXPECT_EQ(ToUpperCopy("abc-1"), "ABC-1");
  EXPECT_EQ(ToLowerCopyW(u"AbC\u00C9\uFF21\u0410\u4E9C"), u"abc\u00E9\uFF41\u0430\u4E9C");
  EXPECT_EQ(ToUpperCopyW(u"abc\u00E9\uFF41"), u"ABC\u00C9\uFF21");
  EXPECT_TRUE(StartsWithNoCase("SUBJECT: x", "subject:"));
  EXPECT_TRUE(StartsWithNoCase("xx-Mailer", "X-MAILER", 1));
  EXPECT_TRUE(StartsWithNoCase("abc", ""));
  EXPECT_FALSE(StartsWithNoCase("Subj", "subject"));
  EXPECT_FALSE(StartsWithNoCase("abc", "a", 5));
  std::u16string t = u"\r\n\r\n\r\n";
  ReplaceAllW(t, u"\r\n", u"\n");
  EXPECT_EQ(t, u"\n\n\n");
  t = u"aaa";
  ReplaceAllW(t, u"a", u"aa");  // inserted text is not scanned again
  EXPECT_EQ(t, u"aaaaaa");
  ReplaceAllW(t, u"", u"x");
  EXPECT_EQ(t, u"aaaaaa");
}

TEST(HeaderText, ReadHeaderLines) {
  const std::string text = "Subject: a\n  b\nTo: x\n\tcontinued \nX: y\n\nbody\n";
  size_t pos = 0;
  std::string line;
  ASSERT_EQ(ReadHeaderLine(text, pos, line), 1);
  EXPECT_EQ(line, "Subject: a\n  b");
  ASSERT_EQ(ReadHeaderLine(text, pos, line), 1);
  EXPECT_EQ(line, "To: x\n\tcontinued");
  ASSERT_EQ(ReadHeaderLine(text, pos, line), 1);
  EXPECT_EQ(line, "X: y");
  EXPECT_EQ(ReadHeaderLine(text, pos, line), 0);  // the empty line
  EXPECT_EQ(text.substr(pos), "body\n");
  pos = text.size();
  EXPECT_EQ(ReadHeaderLine(text, pos, line), 0);
  pos = 0;
  EXPECT_EQ(ReadHeaderLine("X: last line", pos, line), 1);
  EXPECT_EQ(line, "X: last line");

  // Where other programs end a header: a line of blanks, or the first line
  // that is no field, which the body keeps. A bare name before a field is
  // a marker line of the store's own mail.
  struct Case {
    std::string text;
    std::vector<std::string> lines;
    std::string body;
  } cases[] = {
      {"Subject: a\n \nbody\n", {"Subject: a"}, "body\n"},
      {"Subject: a\r\n \t\r\nbody\r\n", {"Subject: a\r"}, "body\r\n"},
      {"Subject: a\nfirst body line\nX: y\n", {"Subject: a"}, "first body line\nX: y\n"},
      {"Subject : a\nFrom x@y Mon Dec 14\n\nbody", {"Subject : a", "From x@y Mon Dec 14"}, "body"},
      {"X-Marker\nSubject: a\n\nbody", {"X-Marker", "Subject: a"}, "body"},
      {"Subject: a\nHello\n\nbody", {"Subject: a"}, "Hello\n\nbody"},
  };
  for (const Case& c : cases) {
    pos = 0;
    std::vector<std::string> lines;
    while (ReadHeaderLine(c.text, pos, line)) lines.push_back(line);
    EXPECT_EQ(lines, c.lines) << c.text;
    EXPECT_EQ(c.text.substr(pos), c.body) << c.text;
  }
}

TEST(HeaderText, ValuesCommentsAndParameters) {
  std::string out;
  size_t pos = 5;
  ReadRestValue("From:  \"Taro Yamada\"  ", pos, out);
  EXPECT_EQ(out, "Taro Yamada");
  pos = 0;
  ReadRestValue("\"a\" <b@c> \"d\"", pos, out);
  EXPECT_EQ(out, "\"a\" <b@c> \"d\"");  // the quotes do not enclose the value
  ReadCommentFreeValue("Date: Tue, 12 Nov 2008 (a (nested) \"q)\" c) 10:00:00 +0900 (JST)", 5, out);
  EXPECT_EQ(out, "Tue, 12 Nov 2008  10:00:00 +0900 ");
  ReadCommentFreeValue("x  \"kept\" ", 0, out);
  EXPECT_EQ(out, "x  \"kept\"");

  const std::string ct = "text/plain (comment;x);charset=\"iso-2022-jp\" (c); name=\"a \\\"b\\\".txt\" tail;x = 1";
  pos = 0;
  ReadParameterValueLower(ct, pos, out);
  EXPECT_EQ(out, "text/plain");  // stops at the ';' right after the comment
  std::string name, value;
  ASSERT_EQ(ReadParameter(ct, pos, name, value), 1);
  EXPECT_EQ(name, "charset");
  EXPECT_EQ(value, "iso-2022-jp");
  ASSERT_EQ(ReadParameter(ct, pos, name, value), 1);
  EXPECT_EQ(name, "name");
  EXPECT_EQ(value, "a \\\"b\\\".txt");  // text after a quoted string is not copied
  ASSERT_EQ(ReadParameter(ct, pos, name, value), 1);
  EXPECT_EQ(name, "x");
  EXPECT_EQ(value, "1");
  EXPECT_EQ(ReadParameter(ct, pos, name, value), 0);

  // Shift_JIS names whose trail byte is 0x5C (ソ, 表, 能) before the closing
  // quote: the quote still closes them.
  for (const char* sjis : {"\x83\x5C", "\x95\x5C", "\x94\x5C", "\x83\x5C\\\"\x95\x5C"}) {
    SCOPED_TRACE(sjis);
    const std::string p = std::string("attachment; filename=\"") + sjis + "\"; size=3";
    pos = 0;
    ReadParameterValue(p, pos, out);
    ASSERT_EQ(ReadParameter(p, pos, name, value), 1);
    EXPECT_EQ(value, sjis);
    ASSERT_EQ(ReadParameter(p, pos, name, value), 1);
    EXPECT_EQ(name, "size");
    EXPECT_EQ(value, "3");
    ReadCommentFreeValue(std::string("\"") + sjis + "\" (note) x", 0, out);
    EXPECT_EQ(out, "  x");
  }
  // A backslash escapes a whole character: the quote after it closes.
  pos = 0;
  ReadParameterValue("\"a\\\x83\x5C\" x; b", pos, out);
  EXPECT_EQ(out, "a\\\x83\x5C");

  // Empty parameters, names without a value and comments as old mail
  // programs wrote them.
  const std::string odd = ";; flag; (note) charset=utf-8; boundary=\"b\"";
  pos = 0;
  ASSERT_EQ(ReadParameter(odd, pos, name, value), 1);
  EXPECT_EQ(name, "charset");
  EXPECT_EQ(value, "utf-8");
  ASSERT_EQ(ReadParameter(odd, pos, name, value), 1);
  EXPECT_EQ(name, "boundary");
  EXPECT_EQ(value, "b");
}

TEST(HeaderText, CompactTimeField) {
  struct Case {
    std::string in;
    size_t pos;
    std::string out;
  } cases[] = {
      {"12 Nov 2008 10 : 00 : 05 +0900", 11, "12 Nov 2008 10:00:05 +0900"},
      {"12 Nov 2008  9:5 +0900", 11, "12 Nov 2008 9:5 +0900"},
      {"12 Nov 2008 10:00:00(JST)", 11, "12 Nov 2008 10:00:00(JST)"},
      {"x", 5, "x"},
  };
  for (const Case& c : cases) {
    std::string t = c.in;
    CompactTimeField(t, c.pos);
    EXPECT_EQ(t, c.out) << c.in;
  }
}

TEST(HeaderText, SafeFileNames) {
  struct Case {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"report.txt", u"report.txt"},
      {"a/b\\c:d*e?f\"g<h>i|j", u"abcdefghij"},
      {"/\\:*?\"<>|", u"NoName"},
      {"", u"NoName"},
      {"..", u"NoName"},
      {".", u"NoName"},
      {"../../etc/passwd", u"....etcpasswd"},
      {"\x95\x5C.txt", u"\u8868.txt"},               // trail byte 0x5C kept in its pair
      {"\x81/x", u"\u30FBx"},                         // a broken pair gives no separator
      {std::string("a\0b\r\n", 5), u"ab"},
  };
  for (const Case& c : cases) {
    std::u16string out;
    EXPECT_EQ(MakeSafeFileName(c.in, out), 0x2000000u);
    EXPECT_EQ(out, c.out) << c.in;
  }
  std::u16string out;
  MakeSafeFileName(std::string(250, 'x'), out);
  EXPECT_EQ(out.size(), 200u);
}

TEST(HeaderText, PrintMemoryInfo) {
  plat::DebugCapture capture;
  PrintMemoryInfo(7);
  const std::vector<std::string> lines = capture.Entries();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], " === Memory Info === ");
  EXPECT_EQ(lines[1].rfind(" (7)  dwAvailPhys:[", 0), 0u);
  // Above 2 GiB the amount stays whole and positive.
  capture.Clear();
  plat::test::SetAvailablePhysicalMemory(0xC0000000u);
  PrintMemoryInfo(8);
  plat::test::SetAvailablePhysicalMemory(std::nullopt);
  ASSERT_EQ(capture.Entries().size(), 2u);
  EXPECT_EQ(capture.Entries()[1], " (8)  dwAvailPhys:[3221225472]\r\n");
}

}  // namespace
