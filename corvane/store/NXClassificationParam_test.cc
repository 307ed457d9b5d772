/*
 * Tests the rule list through its exported handle against real files below a temporary device
 * root. The fixture makes a folder with an empty Rule.cls and holds one handle on it; the tests
 * then put exact bytes on the disk or compare what was written with bytes they build themselves.
 * They cover the round trip, the limits, malformed and older lines, the conversion of Data.ini, an
 * interrupted swap and the sharing of one list per folder.
 */
#include "corvane/store/NXClassificationParam.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "corvane/store/AccountErrorCodes.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXProfileManipulator.h"
#include "platform/files/Files.h"
#include "platform/testing/TestDeviceRoot.h"

namespace {

using plat::test::ReadHostFile;
using plat::test::WriteHostFile;
using Rule = NXClassificationParamInterface::Attributes;

// Builds the bytes by hand, low byte first, instead of calling the library's converter, so that an
// error in the converter cannot cancel itself out in the comparison.
std::string Utf16(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

class RulesTest : public plat::test::DeviceRootTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plat::CreateDirectory(kFolder));
    ASSERT_TRUE(NXClassificationParamSet::CreateRuleFile(kFolder));
    handle_ = std::make_unique<NXClassificationParamInterface>(NXClassificationParamSet::Instance().Acquire(kFolder));
  }
  // Gives the count back, so the process-wide set doesn't carry this folder's list into the next
  // test.
  void TearDown() override { handle_.reset(); }
  std::string RuleFile() { return root_.Host("/Cls/Rule.cls"); }
  bool Exists(const std::string& p) { return access(p.c_str(), F_OK) == 0; }

  static constexpr char16_t kFolder[] = u"\\Cls";
  std::unique_ptr<NXClassificationParamInterface> handle_;
};

// The name has twelve characters and keeps its first ten. The keyword loses its TAB, CR and LF,
// any of which would otherwise split the line.
TEST_F(RulesTest, WritesCutCleanFieldsAndReadsThemBack) {
  std::vector<Rule> rules{{u"TwelveChars!", u"X-ML-name", u"key\tword\r\n", 7, 1, 0},
                          {u"件名ルール", u"件名", u"セール", 65535, 3, 0}};
  ASSERT_TRUE(handle_->SetAttributes(rules));
  EXPECT_EQ(ReadHostFile(RuleFile()), Utf16(u"TwelveChar\tX-ML-name\tkeyword\t7\t1\r\n"
                                             u"件名ルール\t件名\tセール\t65535\t3\r\n"));
  std::vector<Rule> back;
  ASSERT_TRUE(handle_->GetAttributes(&back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].name, u"TwelveChar");
  EXPECT_EQ(back[0].keyword, u"keyword");
  EXPECT_EQ(back[1].folderId, 65535u);
  EXPECT_EQ(back[1].type, 3u);
  EXPECT_EQ(back[1].flags, 0u);
}

TEST_F(RulesTest, LimitOf256AndTheLongestLineReadBack) {
  // Every text at its limit and large numbers: the longest line the writer makes.
  Rule longest{std::u16string(10, u'n'), std::u16string(9, u'f'), std::u16string(128, u'k'), 0x7FFFFFFF,
               0x80000000, 0};
  // Each line takes 174 characters: 10, 9 and 128 for the texts, 10 for 2147483647, 11 for
  // -2147483648 (how 0x80000000 is stored), 4 TABs and the line end.
  std::vector<Rule> rules(256, longest);
  ASSERT_TRUE(handle_->SetAttributes(rules));
  std::vector<Rule> back;
  ASSERT_TRUE(handle_->GetAttributes(&back));
  ASSERT_EQ(back.size(), 256u);
  EXPECT_EQ(back[255].keyword, longest.keyword);
  EXPECT_EQ(back[255].folderId, 0x7FFFFFFFu);
  EXPECT_EQ(back[255].type, 0x80000000u);

  const std::string before = ReadHostFile(RuleFile());
  // The 257th rule is refused before any file is touched, so the old bytes must still be there.
  rules.push_back(longest);
  EXPECT_FALSE(handle_->SetAttributes(rules));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_CLS_TOO_MANY);
  EXPECT_EQ(ReadHostFile(RuleFile()), before);
}

TEST_F(RulesTest, MalformedAndOlderLines) {
  struct Case {
    const char16_t* content;
    uint32_t code;
    size_t delivered;
  } cases[] = {
      {u"a\tFrom\tk\t5\r\nb\tTo\tk\t6", CRVN_ERR_CLS_OLD_LINE, 0},  // placeholder, replaced below
      {u"a\tFrom\tk\t5\t1\r\nb\tTo\tk\t6\t1", CRVN_ERR_CLS_NO_LINE_END, 1},
      {u"a\tFrom\tk\t5\t1\r\nb\tTo\r\n", CRVN_ERR_CLS_FORMAT, 1},
      {u"a\tFrom\tk\t5\r\n", CRVN_ERR_CLS_OLD_LINE, 1},
      {u"a\tFrom\tk\t5", CRVN_ERR_CLS_FORMAT, 0},
  };
  cases[0] = {u"a\tFrom\tk\t5\r\nb\tTo\tk\t6\t2\r\n", CRVN_ERR_CLS_OLD_LINE, 2};
  for (const Case& c : cases) {
    WriteHostFile(RuleFile(), Utf16(c.content));
    // Starts with one rule already in the list, so an expected count of 0 also proves that the
    // list was emptied before the bad line was met.
    std::vector<Rule> back{Rule{}};
    EXPECT_FALSE(handle_->GetAttributes(&back));
    EXPECT_EQ(GetCorvaneError(), c.code);
    EXPECT_EQ(back.size(), c.delivered);
  }

  // An older line: type 0, flag 0x10; writing the list back stores five fields.
  WriteHostFile(RuleFile(), Utf16(u"old\tFrom\tk\t5\r\n"));
  std::vector<Rule> back;
  EXPECT_FALSE(handle_->GetAttributes(&back));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].type, 0u);
  EXPECT_EQ(back[0].flags, NXClassificationParamInterface::kFlagOldLine);
  // The list from the failed read can be written back as it is. The flag is not stored, and the
  // type 0 given to the older line becomes its fifth field.
  ASSERT_TRUE(handle_->SetAttributes(back));
  EXPECT_EQ(ReadHostFile(RuleFile()), Utf16(u"old\tFrom\tk\t5\t0\r\n"));

  WriteHostFile(RuleFile(), "");
  EXPECT_TRUE(handle_->GetAttributes(&back));
  EXPECT_TRUE(back.empty());
  EXPECT_FALSE(handle_->GetAttributes(nullptr));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_CLS_NULL_ARGUMENT);
}

TEST_F(RulesTest, OlderDataIniIsConvertedOnce) {
  // The conversion runs only when Rule.cls is missing, so the fixture's empty file has to go
  // first.
  ASSERT_EQ(::unlink(RuleFile().c_str()), 0);
  std::vector<Rule> back;
  EXPECT_FALSE(handle_->GetAttributes(&back));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_CLS_NO_RULES);

  NXProfileManipulator ini(u"\\Cls\\Data.ini");
  ASSERT_TRUE(ini.CreateProfileFile());
  ASSERT_TRUE(ini.WriteItems({{u"count", u"", 2, 0, 1},
                              {u"0name", u"ニュース", 0, 0, 0},
                              {u"0field", u"From", 0, 0, 0},
                              {u"0keyword", u"news@example.jp", 0, 0, 0},
                              {u"0folderid", u"", 5, 0, 1},
                              {u"1name", u"b", 0, 0, 0},
                              {u"1field", u"件名", 0, 0, 0},
                              {u"1keyword", u"tab\there", 0, 0, 0},
                              {u"1folderid", u"", 6, 0, 1}}));
  // This read does the conversion: it finds no Rule.cls, builds one from Data.ini and then parses
  // it. The rules therefore come back with type 1, and the TAB in the second keyword is gone.
  ASSERT_TRUE(handle_->GetAttributes(&back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].name, u"ニュース");
  EXPECT_EQ(back[0].keyword, u"news@example.jp");
  EXPECT_EQ(back[0].type, 1u);
  EXPECT_EQ(back[1].keyword, u"tabhere");
  EXPECT_EQ(back[1].folderId, 6u);
  EXPECT_FALSE(Exists(root_.Host("/Cls/Data.ini")));

  // A Data.ini with a missing entry converts nothing and stays.
  ASSERT_EQ(::unlink(RuleFile().c_str()), 0);
  ASSERT_TRUE(ini.CreateProfileFile());
  // The count promises one rule, but its field, keyword and folder id are missing. The conversion
  // fails on the format, which the read reports as having no rules.
  ASSERT_TRUE(ini.WriteItems({{u"count", u"", 1, 0, 1}, {u"0name", u"x", 0, 0, 0}}));
  EXPECT_FALSE(handle_->GetAttributes(&back));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_CLS_NO_RULES);
  EXPECT_TRUE(Exists(root_.Host("/Cls/Data.ini")));
  EXPECT_FALSE(Exists(RuleFile()));
  EXPECT_FALSE(Exists(RuleFile() + "_conv"));
}

TEST_F(RulesTest, InterruptedReplacementIsCompletedByTheNextRead) {
  ASSERT_TRUE(handle_->SetAttributes({{u"a", u"From", u"k", 1, 1, 0}}));
  // A cut swap left only the new list, under its temporary name (moved
  // through the file layer, as every process's moves are).
  ASSERT_TRUE(plat::MoveFile(u"\\Cls\\Rule.cls", u"\\Cls\\Rule.cls_tmp"));
  std::vector<Rule> back;
  ASSERT_TRUE(handle_->GetAttributes(&back));
  EXPECT_EQ(back.size(), 1u);
  EXPECT_TRUE(Exists(RuleFile()));
  EXPECT_FALSE(Exists(RuleFile() + "_tmp"));
}

TEST_F(RulesTest, SetSharesOneListPerFolderAndDeletesTheFiles) {
  auto& set = NXClassificationParamSet::Instance();
  // With the fixture's handle the count is now 1 and rises to 3 through the two calls here. The
  // two releases bring it back to 1, so the folder stays open until the handle goes.
  NXClassificationParam* again = set.Acquire(kFolder);
  EXPECT_EQ(again, set.Acquire(kFolder));
  EXPECT_TRUE(set.Release(again));
  EXPECT_TRUE(set.Release(again));
  EXPECT_TRUE(set.IsOpen(kFolder));  // the fixture's handle still holds it
  handle_.reset();
  EXPECT_FALSE(set.IsOpen(kFolder));
  // The object is already deleted; the call only compares its address with the table's entries and
  // finds none.
  EXPECT_FALSE(set.Release(again));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_CLS_NOT_HELD);

  ASSERT_TRUE(NXClassificationParamSet::CreateRuleFile(kFolder));
  std::filesystem::create_directories(root_.Host("/Cls/sub/deeper"));
  WriteHostFile(root_.Host("/Cls/sub/deeper/x"), "x");
  ASSERT_TRUE(NXClassificationParamSet::DeleteRuleFiles(kFolder));
  EXPECT_TRUE(std::filesystem::is_empty(root_.Host("/Cls")));
  EXPECT_TRUE(NXClassificationParamSet::DeleteRuleFiles(kFolder));  // empty: done
  // This failure sets the error word. The calls on handles without a list that follow must not
  // change it, which the last line checks.
  EXPECT_FALSE(NXClassificationParamSet::DeleteRuleFiles(u"\\Missing"));
  EXPECT_FALSE(NXClassificationParamInterface(nullptr).SetAttributes({}));
  EXPECT_EQ(NXClassificationParamInterface(nullptr).GetErrorInfo(), CRVN_SUCCESS);
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_CLS_DELETE_LIST);
}

}  // namespace
