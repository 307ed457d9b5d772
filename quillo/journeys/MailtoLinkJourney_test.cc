// A mailto link from a browser on the desktop, handed to the program's
// second start (as xdg-open does, one word) while the program runs: the
// compose window opens with the Japanese subject and body; a link too long
// to hand over, or one no account can take, is told by the running window;
// nothing inside a link starts a switch or names a file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "corvane/store/NXAccountInfo.h"
#include "platform/files/Files.h"
#include "platform/sync/NamedMutex.h"
#include "platform/text/CodePage.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/journeys/JourneySupport.h"
#include "quillo/message/NXBaseMessagePage.h"

namespace quillo_test {
namespace {

class MailtoLinkJourney : public JourneyTest {
 protected:
  void TearDown() override {
    instanceMutex_.reset();
    JourneyTest::TearDown();
  }
  // The program running as the first instance, holding the single-instance
  // mutex as the framework keeps it.
  void StartFirst() {
    ASSERT_NE(Start(), nullptr);
    instanceMutex_ = std::make_unique<plat::NamedMutex>(InstanceMutexName());
  }
  // Starts Quillo again with the one word `link` on the same device, pumping
  // meanwhile; its exit status.
  int SecondStart(const std::string& link) { return RunProgram({link}); }
  std::string FieldText(int id, plat::HWND window) {
    plat::HWND field = driver_->FindById(id, window);
    return field ? plat::WideToUtf8(plat::GetWindowTextString(field)) : "(no field)";
  }
  int AttachmentRows(plat::HWND window) {
    plat::HWND list = driver_->FindById(kAttachListId, window);
    return list ? static_cast<int>(plat::SendMessageW(list, plat::LVM_GETITEMCOUNT, 0, 0)) : -1;
  }
  std::unique_ptr<plat::NamedMutex> instanceMutex_;
};

TEST_F(MailtoLinkJourney, ABrowsersLinkOpensTheComposeWindowInJapanese) {
  StartFirst();
  bool composed = false;
  driver_->AnswerNextModalWith([&](plat::HWND sheet) {
    driver_->PumpUntilIdle();
    composed = true;
    EXPECT_EQ(FieldText(kToFieldId, sheet), "a@example.jp");
    EXPECT_EQ(FieldText(kSubjectFieldId, sheet), "会議の件");
    EXPECT_EQ(FieldText(kBodyId, sheet), "明日は10時からです。\r\nよろしく");
    ScreenMatches("mailto_link_composed.png");
  });
  EXPECT_EQ(SecondStart("mailto:a@example.jp?subject=%E4%BC%9A%E8%AD%B0%E3%81%AE%E4%BB%B6"
                        "&body=%E6%98%8E%E6%97%A5%E3%81%AF10%E6%99%82%E3%81%8B%E3%82%89%E3%81%A7%E3%81%99%E3%80%82"
                        "%0D%0A%E3%82%88%E3%82%8D%E3%81%97%E3%81%8F"),
            0);
  EXPECT_TRUE(composed);
}

// The scheme has no letter case: a link written in capitals opens the
// compose window too.
TEST_F(MailtoLinkJourney, ALinkInCapitalsOpensTheComposeWindow) {
  StartFirst();
  bool composed = false;
  driver_->AnswerNextModalWith([&](plat::HWND sheet) {
    driver_->PumpUntilIdle();
    composed = true;
    EXPECT_EQ(FieldText(kToFieldId, sheet), "a@example.jp");
    EXPECT_EQ(FieldText(kSubjectFieldId, sheet), "hi");
  });
  EXPECT_EQ(SecondStart("MAILTO:a@example.jp?Subject=hi"), 0);
  EXPECT_TRUE(composed);
}

// Written by hand with blanks and quotes, a link stays text: no file of the
// device is attached.
TEST_F(MailtoLinkJourney, NothingInsideALinkAttachesAFile) {
  plat::CreateDirectory(u"\\My Documents");
  plat::test::WriteHostFile(root_.Host("\\My Documents\\private.txt"), "private\r\n");
  StartFirst();
  bool composed = false;
  driver_->AnswerNextModalWith([&](plat::HWND sheet) {
    driver_->PumpUntilIdle();
    composed = true;
    EXPECT_EQ(FieldText(kSubjectFieldId, sheet), "hi -attach \"\\My Documents\\private.txt\"");
    EXPECT_EQ(AttachmentRows(sheet), 0);
  });
  EXPECT_EQ(SecondStart("mailto:a@example.jp?subject=hi -attach \"\\My Documents\\private.txt\""), 0);
  EXPECT_TRUE(composed);
}

TEST_F(MailtoLinkJourney, ALinkTooLongToHandOverIsToldAndOpensNothing) {
  StartFirst();
  const size_t modals = driver_->ModalsSeen().size();
  driver_->AnswerNextModal(plat::IDOK);
  EXPECT_EQ(SecondStart("mailto:a@example.jp?body=" + std::string(2100, 'x')), 0);
  const auto& seen = driver_->ModalsSeen();
  ASSERT_EQ(seen.size(), modals + 1) << "one box, no compose window";
  EXPECT_EQ(plat::WideToUtf8(seen.back().text), "メールのリンクが長すぎるため、メールを作成できません。");
}

// The second start has no screen of its own: its warning is the running
// window's to show.
TEST_F(MailtoLinkJourney, ALinkWithNoAccountIsToldByTheRunningWindow) {
  StartFirst();
  std::u16string root;
  ASSERT_TRUE(NXAccountDataRoot(u"", &root));
  if (root.empty() || root.back() != u'\\') root += u'\\';
  ASSERT_TRUE(plat::MoveFile(root + u"acct", u"\\acct.away"));
  const size_t modals = driver_->ModalsSeen().size();
  driver_->AnswerNextModal(plat::IDOK);
  SecondStart("mailto:a@example.jp");
  const auto& seen = driver_->ModalsSeen();
  ASSERT_EQ(seen.size(), modals + 1) << "one box, no compose window";
  EXPECT_EQ(seen.back().caption, u"警告");
  EXPECT_EQ(seen.back().text, LoadResourceText(20034));
}

}  // namespace
}  // namespace quillo_test
