/*
 * Tests the encoded settings file as callers see it, through single-entry and batch calls, and as
 * raw bytes on the host. The fixture creates the file before each test; a test then writes through
 * one path and reads back through the same or the other one, so both must agree on the format. Raw
 * reads check what the API cannot show: byte order mark, line ends, absence of clear text, and
 * files left untouched by refused or failed writes. Refusals are told apart by the error code read
 * straight after the call.
 */
#include "corvane/store/NXProfileManipulator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "corvane/store/AccountErrorCodes.h"
#include "corvane/store/CorvaneError.h"
#include "platform/files/FileTestHooks.h"
#include "platform/testing/TestDeviceRoot.h"

namespace {

using plat::test::ReadHostFile;
using plat::test::WriteHostFile;
using Item = NXProfileManipulator::ProfileItem;

// Gives each test its own object and a newly created file, so no test depends on entries left by
// another.
class ProfileTest : public plat::test::DeviceRootTest {
 protected:
  // A fatal failure here makes the framework skip the test body, so no test runs against a file
  // that was not created.
  void SetUp() override { ASSERT_TRUE(profile_.CreateProfileFile()); }
  std::string Host() { return root_.Host("/Setting.ini"); }
  // A missing name still counts as success and yields the default, so "<def>" in a result means
  // that no value was found. The result is narrowed unit by unit, which holds for ASCII only;
  // tests with Japanese text compare the UTF-16 string itself.
  std::string Read(const std::u16string& name, const std::u16string& def = u"<def>") {
    std::u16string v;
    EXPECT_TRUE(profile_.GetPrivateProfileString(name, def, &v));
    return std::string(v.begin(), v.end());
  }
  // Low byte first, as the file stores its units: u"k" becomes 6B 00. The result can be searched
  // for directly in the raw bytes.
  static std::string Utf16(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
      out.push_back(static_cast<char>(c & 0xFF));
      out.push_back(static_cast<char>(c >> 8));
    }
    return out;
  }
  // Number of CR LF pairs, and whether the file ends with one.
  std::pair<int, bool> LineEnds() {
    std::string raw = ReadHostFile(Host());
    int n = 0;
    // Steps by whole units, so a match across a unit boundary is not counted. The bound keeps four
    // bytes available for each comparison.
    for (size_t i = 0; i + 3 < raw.size() + 0; i += 2)
      if (raw.compare(i, 4, std::string("\r\0\n\0", 4)) == 0) ++n;
    return {n, raw.size() >= 4 && raw.compare(raw.size() - 4, 4, std::string("\r\0\n\0", 4)) == 0};
  }

  NXProfileManipulator profile_{u"\\Setting.ini"};
};

TEST_F(ProfileTest, NewFileIsBomLineAndScrambledKeyLine) {
  std::string raw = ReadHostFile(Host());
  // Stops the test before the offsets below are taken: with fewer than 4 bytes, size() - 4 would
  // wrap around.
  ASSERT_GE(raw.size(), 8u);
  // The first line holds nothing but the byte order mark FF FE, closed by CR LF; the key line
  // comes after it.
  EXPECT_EQ(raw.substr(0, 6), std::string("\xFF\xFE\r\0\n\0", 6));
  EXPECT_EQ(raw.find(Utf16(u"key1=")), std::string::npos);
  EXPECT_EQ(raw.substr(raw.size() - 4), std::string("\r\0\n\0", 4));
}

TEST_F(ProfileTest, SingleWritesReadBackAndLeaveNoClearText) {
  ASSERT_TRUE(profile_.WritePrivateProfileString(u"strPopPasswd", u"s3cret-pass"));
  ASSERT_TRUE(profile_.WritePrivateProfileString(u"strPopServerName", u"pop.example.jp"));
  ASSERT_TRUE(profile_.WritePrivateProfileString(u"strPopPasswd", u"other"));
  EXPECT_EQ(Read(u"strPopPasswd"), "other");
  EXPECT_EQ(Read(u"strPopServerName"), "pop.example.jp");
  std::string raw = ReadHostFile(Host());
  // Whole UTF-16 units only; a lone "=" could turn up among scrambled units by chance.
  for (auto clear : {u"s3cret", u"other", u"pop.example", u"strPop", u"Passwd="}) {
    std::string needle = Utf16(clear);
    // Walks through each hit by moving on one byte, since a hit at an odd offset straddles two
    // units and must not hide a real one after it.
    for (size_t at = raw.find(needle); at != std::string::npos; at = raw.find(needle, at + 1))
      EXPECT_NE(at % 2, 0u) << "clear text at " << at;
  }
}

TEST_F(ProfileTest, ReadEdgeCases) {
  ASSERT_TRUE(profile_.WritePrivateProfileString(u"abcd", u"long"));
  ASSERT_TRUE(profile_.WritePrivateProfileString(u"empty", u""));
  ASSERT_TRUE(profile_.WritePrivateProfileString(u"flag", u"2"));
  ASSERT_TRUE(profile_.WritePrivateProfileString(u"eq", u"a=b"));
  EXPECT_EQ(Read(u"abc"), "<def>");  // a prefix of a stored name
  // An empty stored value reads like a missing one: the caller gets the default.
  EXPECT_EQ(Read(u"empty"), "<def>");
  // The value may hold "=" because the name ends at the first one; for the same reason a name with
  // "=" is refused below.
  EXPECT_EQ(Read(u"eq"), "a=b");
  bool flag = false;
  // The stored "2" is neither 0 nor 1, so the result follows the default; asking with both
  // defaults proves that it is not simply read as true.
  ASSERT_TRUE(profile_.GetProfileBool(u"flag", true, &flag));
  EXPECT_TRUE(flag);
  ASSERT_TRUE(profile_.GetProfileBool(u"flag", false, &flag));
  EXPECT_FALSE(flag);

  std::u16string v;
  EXPECT_FALSE(profile_.GetPrivateProfileString(u"a=b", u"", &v));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_PRF_KEY_HAS_EQUALS);
  EXPECT_FALSE(profile_.WritePrivateProfileString(u"x", u"two\r\nlines"));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_PRF_LINE_BREAK);
}

TEST_F(ProfileTest, NumbersParseAsTheUnsignedReaderDoes) {
  struct Case {
    const char16_t* stored;
    uint32_t expected;
  } cases[] = {{u"0", 0}, {u"42", 42}, {u"00", 7}, {u"xy", 7}, {u"12ab", 12},
               {u"4294967295", 0xFFFFFFFF}, {u"99999999999", 0xFFFFFFFF}};
  for (const Case& c : cases) {
    ASSERT_TRUE(profile_.WritePrivateProfileString(u"n", c.stored));
    // Starts at a value that no case expects, so a call that succeeds without setting it fails the
    // comparison.
    uint32_t n = 1;
    // The default 7 shows which texts count as no number: "00" and "xy" give 7, while "0" gives 0.
    // "12ab" stops at the letters and gives 12, and "99999999999" is held at the 32-bit maximum
    // instead of wrapping.
    ASSERT_TRUE(profile_.GetProfileUInt(u"n", 7, &n));
    EXPECT_EQ(n, c.expected) << std::string(c.stored, c.stored + std::char_traits<char16_t>::length(c.stored));
  }
}

TEST_F(ProfileTest, NewNameIsAppendedWithoutLineEndUntilTheNext) {
  const int before = LineEnds().first;
  ASSERT_TRUE(profile_.WritePrivateProfileString(u"first", u"1"));
  // The new entry follows the line end already there and adds none, so the count stays the same
  // and the file no longer ends with CR LF.
  EXPECT_EQ(LineEnds(), std::make_pair(before, false));
  ASSERT_TRUE(profile_.WritePrivateProfileString(u"second", u"2"));
  // The second append first closes the line of "first", hence exactly one more pair, and again
  // leaves its own line open.
  EXPECT_EQ(LineEnds(), std::make_pair(before + 1, false));
  ASSERT_TRUE(profile_.WritePrivateProfileString(u"first", u"one"));
  EXPECT_EQ(Read(u"first"), "one");
  EXPECT_EQ(Read(u"second"), "2");
}

TEST_F(ProfileTest, BatchWriteRekeysAndKeepsOtherEntries) {
  ASSERT_TRUE(profile_.WritePrivateProfileString(u"keep", u"kept value"));
  // The fields are name, text, number, flag and kind, in that order; each item fills just the one
  // its kind uses.
  std::vector<Item> items(3);
  items[0] = {u"text", u"日本語テキスト", 0, 0, Item::kText};
  items[1] = {u"num", u"", 995, 0, Item::kNumber};
  items[2] = {u"flag", u"", 0, 1, Item::kFlag};
  // Rewrites are random in their key: two in a row must both read back.
  ASSERT_TRUE(profile_.WriteItems(items));
  ASSERT_TRUE(profile_.WriteItems(items));

  // The number and flag defaults differ from what was stored, so falling back to a default cannot
  // pass for a read.
  std::vector<Item> back(4);
  back[0] = {u"text", u"", 0, 0, Item::kText};
  back[1] = {u"num", u"", 1, 0, Item::kNumber};
  back[2] = {u"flag", u"", 0, 0, Item::kFlag};
  back[3] = {u"missing", u"dflt", 0, 0, Item::kText};
  ASSERT_TRUE(profile_.ReadItems(&back));
  EXPECT_EQ(back[0].text, u"日本語テキスト");
  EXPECT_EQ(back[1].number, 995u);
  EXPECT_EQ(back[2].flag, 1);
  EXPECT_EQ(back[3].text, u"dflt");
  EXPECT_EQ(Read(u"keep"), "kept value");
  // A batch number is stored as decimal text, so the single-entry reader sees the same entry.
  EXPECT_EQ(Read(u"num"), "995");
  EXPECT_EQ(ReadHostFile(Host()).find(Utf16(u"日本語")), std::string::npos);
}

// Values the file holds already are not written again: the file stays as
// it is (a rewrite changes its random key); one changed value rewrites it.
TEST_F(ProfileTest, AnUnchangedBatchLeavesTheFileAsItIs) {
  ASSERT_TRUE(profile_.WritePrivateProfileString(u"keep", u"kept value"));
  std::vector<Item> items(2);
  items[0] = {u"text", u"本文", 0, 0, Item::kText};
  items[1] = {u"num", u"", 7, 0, Item::kNumber};
  ASSERT_TRUE(profile_.WriteItems(items));
  const std::string written = ReadHostFile(Host());
  ASSERT_TRUE(profile_.WriteItems(items));
  EXPECT_EQ(ReadHostFile(Host()), written);
  items[1].number = 8;
  ASSERT_TRUE(profile_.WriteItems(items));
  EXPECT_NE(ReadHostFile(Host()), written);
  EXPECT_EQ(Read(u"num"), "8");
}

TEST_F(ProfileTest, EveryUnitRoundTrips) {
  // Every unit a line can hold (all but CR and LF), in one value.
  std::u16string all;
  // The counter is wider than a unit: a 16-bit one would wrap from 0xFFFF to 0 and never end the
  // loop. Starting at 1 leaves out NUL as well, and unpaired surrogates are included.
  for (uint32_t u = 1; u <= 0xFFFF; ++u)
    if (u != u'\r' && u != u'\n') all.push_back(static_cast<char16_t>(u));
  ASSERT_TRUE(profile_.WritePrivateProfileString(u"all", all));
  std::u16string v;
  ASSERT_TRUE(profile_.GetPrivateProfileString(u"all", u"", &v));
  EXPECT_EQ(v, all);
  // A batch rewrite re-encodes it under a new key.
  ASSERT_TRUE(profile_.WriteItems({{u"x", u"y", 0, 0, Item::kText}}));
  std::vector<Item> items{{u"all", u"", 0, 0, Item::kText}};
  ASSERT_TRUE(profile_.ReadItems(&items));
  EXPECT_EQ(items[0].text, all);
}

TEST_F(ProfileTest, RepairsTempLeftBehindAndFileCutShort) {
  ASSERT_TRUE(profile_.WritePrivateProfileString(u"a", u"alpha"));
  ASSERT_TRUE(profile_.WritePrivateProfileString(u"b", u"beta"));
  // Only the rewritten copy is left: a read moves it into place first.
  ASSERT_EQ(::rename(Host().c_str(), (Host() + "_tmp").c_str()), 0);
  EXPECT_EQ(Read(u"a"), "alpha");
  EXPECT_EQ(access(Host().c_str(), F_OK), 0);
  EXPECT_NE(access((Host() + "_tmp").c_str(), F_OK), 0);

  // A stale copy beside the file is dropped; the file wins.
  WriteHostFile(Host() + "_tmp", "junk");
  EXPECT_EQ(Read(u"b"), "beta");
  EXPECT_NE(access((Host() + "_tmp").c_str(), F_OK), 0);

  // Cut in the middle of the last line: earlier entries still read, and a
  // write puts a whole line back.
  std::string raw = ReadHostFile(Host());
  // Three bytes are one and a half units, so the file now ends inside a unit as well as inside the
  // entry "b".
  WriteHostFile(Host(), raw.substr(0, raw.size() - 3));
  EXPECT_EQ(Read(u"a"), "alpha");
  ASSERT_TRUE(profile_.WritePrivateProfileString(u"b", u"beta2"));
  EXPECT_EQ(Read(u"b"), "beta2");
  EXPECT_EQ(Read(u"a"), "alpha");
}

TEST_F(ProfileTest, MissingFileAndFullStoreAreRefused) {
  NXProfileManipulator none(u"\\None.ini");
  std::u16string v = u"unchanged";
  EXPECT_FALSE(none.GetPrivateProfileString(u"a", u"", &v));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_PRF_NO_FILE);
  EXPECT_FALSE(none.WritePrivateProfileString(u"a", u"b"));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_PRF_MISSING_SINGLE);
  EXPECT_FALSE(none.WriteItems({{u"a", u"b", 0, 0, Item::kText}}));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_PRF_MISSING_BATCH);
  // A refused write must not create the file as a side effect.
  EXPECT_NE(access(root_.Host("/None.ini").c_str(), F_OK), 0);

  std::string before = ReadHostFile(Host());
  plat::test::SetFreeSpace(520192);
  EXPECT_FALSE(profile_.WritePrivateProfileString(u"a", u"b"));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_PRF_NO_SPACE);
  EXPECT_FALSE(profile_.WriteItems({{u"a", u"b", 0, 0, Item::kText}}));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_PRF_NO_SPACE_BATCH);
  EXPECT_EQ(ReadHostFile(Host()), before);
}

TEST_F(ProfileTest, FailedRewriteLeavesTheFileAsItWas) {
  ASSERT_TRUE(profile_.WritePrivateProfileString(u"a", u"alpha"));
  std::string before = ReadHostFile(Host());
  // Lets the rewrites start but not finish, for the single and the batch path alike.
  plat::test::SetWriteBudget(4);
  EXPECT_FALSE(profile_.WritePrivateProfileString(u"a", u"changed"));
  EXPECT_FALSE(profile_.WriteItems({{u"a", u"changed", 0, 0, Item::kText}}));
  plat::test::SetWriteBudget(std::nullopt);
  EXPECT_EQ(ReadHostFile(Host()), before);
  // The unfinished copy has to be gone too: if the file itself were missing, a later read would
  // move such a copy into its place.
  EXPECT_NE(access((Host() + "_tmp").c_str(), F_OK), 0);
}

}  // namespace
