#include "quillo/pads/NXLineFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quillo/testing/QuilloTestSupport.h"

using namespace plat;

namespace {

class LineFileTest : public quillo_test::QuilloTest {
 protected:
  // The lines read from a file of these UTF-16 units (little-endian).
  std::vector<std::u16string> ReadAll(const std::u16string& units) {
    {
      CFile out;
      EXPECT_TRUE(out.Open(u"\\lines.pad", CFile::modeCreate | CFile::modeWrite));
      std::string bytes;
      for (char16_t u : units) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
      }
      out.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    }
    NXLineFile file;
    EXPECT_TRUE(file.Open(u"\\lines.pad", CFile::modeRead));
    std::vector<std::u16string> lines;
    CString line;
    while (file.ReadLine(line)) lines.emplace_back(line.GetString(), static_cast<size_t>(line.GetLength()));
    return lines;
  }
};

TEST_F(LineFileTest, LinesEndWithCrLfOnly) {
  using Lines = std::vector<std::u16string>;
  struct Case {
    std::u16string units;
    Lines lines;
  } cases[] = {
      {u"a\r\nb\r\nc", {u"a", u"b"}},  // the last line without CR LF is not read
      {u"", {}},
      {u"(^_^)\r\n\r\n(>_<)\r\n", {u"(^_^)", u"", u"(>_<)"}},
      {u"a\rb\r\n", {u"a\rb"}},       // a lone CR stays
      {u"a\nb\r\n", {u"a\nb"}},       // an LF before any CR is text
      {u"x\ry\nz\r\n", {u"x\r", u"z"}},  // after a CR the next LF ends the line, taking the unit before it
      {std::u16string(u"\u3042\0b", 3) + u"\r\n", {std::u16string(u"\u3042\0b", 3)}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadAll(c.units), c.lines) << c.units.size();
}

TEST_F(LineFileTest, LongLinesAreCutWithoutLosingTheirLastKeptUnit) {
  const std::u16string exact(127, u'x');
  const std::u16string tooLong = std::u16string(126, u'y') + u"z" + std::u16string(73, u'w');  // 200 units
  auto lines = ReadAll(exact + u"\r\n" + tooLong + u"\r\nnext\r\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], exact);
  EXPECT_EQ(lines[1], std::u16string(126, u'y') + u"z");
  EXPECT_EQ(lines[2], u"next");
}

TEST_F(LineFileTest, AnOddLastByteEndsTheFile) {
  {
    CFile out;
    ASSERT_TRUE(out.Open(u"\\odd.pad", CFile::modeCreate | CFile::modeWrite));
    out.Write("a\0\r\0\n\0b", 7);
  }
  NXLineFile file;
  ASSERT_TRUE(file.Open(u"\\odd.pad", CFile::modeRead));
  CString line;
  ASSERT_TRUE(file.ReadLine(line));
  EXPECT_EQ(line, CString(u"a"));
  EXPECT_FALSE(file.ReadLine(line));
}

}  // namespace
