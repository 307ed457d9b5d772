/*
 * Checks the compose rules on literal subjects, on a record filled past its limits and on
 * attachment picks. The pick tests create files of chosen sizes under the fixture's device root,
 * so PlanAttachmentPick opens and measures real files, and the sizes are picked to fall on a known
 * side of the 1 MB or 3 MB limit.
 */
#include "quillo/message/ComposeRules.h"

#include <gtest/gtest.h>

#include "platform/files/Files.h"
#include "platform/testing/TestDeviceRoot.h"
#include "quillo/core/NXComposeData.h"

namespace {

TEST(ComposeRulesTest, SubjectLineBreaksBecomeOneSpaceEach) {
  const struct {
    std::u16string field, stored;
  } cases[] = {
      {u"お知らせ\r\n明日", u"お知らせ 明日"},
      {u"a\r\n\r\nb", u"a  b"},
      {u"a\rb\nc", u"a\rb\nc"},  // only the pair is a line break
      {u"end\r\n", u"end "},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(SubjectFromField(c.field), c.stored);
}

TEST(ComposeRulesTest, RecordIsCutToTheFieldLimitsWithoutPictograms) {
  NXComposeData d;
  // The leading pictogram shows the order of the steps: cutting to 128 before removing it would
  // leave 127 characters.
  d.subject = u"\uE001" + std::u16string(200, u'件') + u"\uE63E";
  for (int i = 0; i < 70; ++i) d.to.push_back(u"a\uE001@example.jp");
  d.cc = {u"b\uE0CC@example.jp", u"c\uE700@example.jp"};  // web pictograms may stay
  d.attachments.assign(70, u"\\My Documents\\a.txt");
  EnforceComposeLimits(&d);
  EXPECT_EQ(d.subject, std::u16string(kComposeSubjectLimit, u'件'));
  ASSERT_EQ(d.to.size(), 64u);
  EXPECT_EQ(d.to.back(), u"a@example.jp");
  EXPECT_EQ(d.cc, (std::vector<std::u16string>{u"b@example.jp", u"c\uE700@example.jp"}));
  EXPECT_EQ(d.attachments.size(), 64u);
}

class AttachmentPickTest : public plat::test::DeviceRootTest {
 protected:
  std::u16string File(const char16_t* name, uint64_t bytes) {
    std::u16string path = std::u16string(u"\\") + name;
    std::FILE* f = plat::WFopen(path, u"wb");
    EXPECT_NE(f, nullptr);
    if (f) std::fclose(f);
    // The empty file is stretched to its size, so large files need no content written.
    EXPECT_TRUE(plat::SetFileSize(path, bytes));
    return path;
  }
  static constexpr uint64_t kKB = 1024;
};

TEST_F(AttachmentPickTest, LimitsFollowTheAccount) {
  EXPECT_EQ(ComposeSizeLimitFor(true).Bytes(), 1048576u);
  EXPECT_EQ(ComposeSizeLimitFor(true).warning, kSizeWarningK);
  EXPECT_EQ(ComposeSizeLimitFor(false).Bytes(), 3u * 1048576);
  EXPECT_EQ(ComposeSizeLimitFor(false).warning, kSizeWarning);
}

TEST_F(AttachmentPickTest, AListedFileIsNeitherAddedNorCountedAgain) {
  const auto listed = File(u"listed.jpg", 600 * kKB);
  const auto fresh = File(u"fresh.txt", 300 * kKB);
  // 600 KB listed and 300 KB fresh make 900 KB, within 1 MB. Counting the listed file again would
  // give 1500 KB, and the fresh one twice 1200 KB; both would fail.
  const NXAttachmentPick pick = PlanAttachmentPick({listed}, {listed, fresh, fresh}, ComposeSizeLimitFor(true));
  EXPECT_EQ(pick.warning, 0u);
  EXPECT_EQ(pick.add, std::vector<std::u16string>{fresh});
}

TEST_F(AttachmentPickTest, AFailingPickAddsNothing) {
  const auto small = File(u"small.txt", 10 * kKB);
  const auto big = File(u"big.bin", 1100 * kKB);
  const auto listed = File(u"listed.bin", 800 * kKB);
  // In the second case 10 + 1100 KB pass 1 MB, while the last case fits the same files into 3 MB.
  // In the third, 10 + 300 KB fit until the listed 800 KB are added.
  const struct {
    std::vector<std::u16string> listed, picked;
    bool kAccount;
    uint32_t warning;
  } cases[] = {
      {{}, {small, u"\\missing.txt", big}, false, kAttachmentUnreadable},  // stops at the unreadable one
      {{}, {small, big}, true, kSizeWarningK},
      {{listed}, {small, File(u"third.bin", 300 * kKB)}, true, kSizeWarningK},  // the listed ones count
      {{}, {small, big}, false, 0},
  };
  for (const auto& c : cases) {
    const NXAttachmentPick pick = PlanAttachmentPick(c.listed, c.picked, ComposeSizeLimitFor(c.kAccount));
    EXPECT_EQ(pick.warning, c.warning);
    EXPECT_EQ(pick.add.empty(), c.warning != 0);
  }
}

}  // namespace
