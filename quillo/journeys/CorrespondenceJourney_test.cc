// Correspondence as the other end gets it: a reply written, kept as a draft,
// opened again from the drafts and sent; the real SMTP server's mail still
// answers the mail replied to.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "quillo/journeys/JourneySupport.h"

namespace quillo_test {
namespace {


constexpr int kCorrespondenceBody = 1070;

constexpr char kReadThread[] = R"py(
import email, email.header, sys
m = email.message_from_binary_file(open(sys.argv[1], 'rb'))
print(m['To'])
print(str(email.header.make_header(email.header.decode_header(m['Subject']))))
print(m['In-Reply-To'])
print(m['References'])
)py";

// Taps the centre of a list row (the message list of the main window).
void TapMailRow(plat::test::TestDriver& driver, NXMainMessageListCtrl& list, int row) {
  plat::RECT r{};
  ASSERT_TRUE(list.GetItemRect(row, &r, plat::LVIR_LABEL));
  list.ClientToScreen(&r);
  driver.TapAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// Taps the folder tree's item whose text begins with `name`.
void TapTrayItem(plat::test::TestDriver& driver, NXMainFolderTreeCtrl& tree, std::u16string_view name) {
  for (plat::HTREEITEM item = tree.GetRootItem(); item; item = tree.GetNextSiblingItem(item)) {
    if (std::u16string(tree.GetItemText(item)).find(name) != 0) continue;
    plat::RECT r{};
    ASSERT_TRUE(tree.GetItemRect(item, &r, true));
    tree.ClientToScreen(&r);
    driver.TapAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    driver.AdvanceClock(300);
    return;
  }
  ADD_FAILURE() << "no folder " << plat::WideToUtf8(std::u16string(name));
}

class CorrespondenceJourney : public JourneyTest {
 protected:
  // 新規, `to` in 宛先 and a line in the body, Back and Yes: the mail is kept
  // as a draft; opened again from the drafts, `reopened` sees its window.
  void KeepAsDraftAndReopen(std::u16string_view to, const std::function<void(plat::HWND)>& reopened) {
    NXMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    const bool ran = NewMail(40187, [&](plat::HWND sheet) {
      TypeInto(driver_->FindById(kCorrespondenceBody, sheet), u"明日の件");
      TypeInto(driver_->FindById(1071, sheet), std::u16string(to));
      driver_->AnswerNextModal(plat::IDYES);  // 下書きに保存しますか?
      driver_->Back();
      driver_->PumpUntilIdle();
    });
    ASSERT_TRUE(ran);
    TapTrayItem(*driver_, frame->FolderTree(), u"下書き");
    ASSERT_EQ(frame->MessageList().GetItemCount(), 1);
    bool edited = false;
    driver_->AnswerNextModalWith([&](plat::HWND sheet) {
      driver_->PumpUntilIdle();
      edited = true;
      reopened(sheet);
      driver_->AnswerNextModal(plat::IDNO);
      driver_->Back();
      driver_->PumpUntilIdle();
    });
    TapMailRow(*driver_, frame->MessageList(), 0);
    if (!edited) TapMailRow(*driver_, frame->MessageList(), 0);
    ASSERT_TRUE(edited);
  }
};

TEST_F(CorrespondenceJourney, AReplyKeptAsADraftStillAnswersTheMailWhenSent) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ASSERT_TRUE(servers_.Start({corvane::test::ServerKind::Smtp}));
  ASSERT_TRUE(ImportMails(inbox_, {"From: a@example.jp\r\nTo: testuser@localhost\r\nSubject: lunch\r\n"
                                   "Date: Tue, 15 Dec 2026 10:00:00 +0900\r\nMessage-ID: <orig@example.jp>\r\n"
                                   "In-Reply-To: <root@example.jp>\r\nReferences: <root@example.jp>\r\n\r\n"
                                   "where?\r\n"}));
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->MessageList().GetItemCount(), 1);

  // Opened with a tap, 返信, a line written, Back: kept as a draft.
  bool opened = false, replied = false;
  auto write = [&](plat::HWND sheet) {
    replied = true;
    TypeInto(driver_->FindById(kCorrespondenceBody, sheet), u"駅前で");
    driver_->AnswerNextModal(plat::IDYES);  // 下書きに保存しますか?
    driver_->Back();
    driver_->PumpUntilIdle();
  };
  driver_->AnswerNextModalWith([&](plat::HWND view) {
    driver_->PumpUntilIdle();
    opened = true;
    driver_->AnswerNextModalWith([&](plat::HWND sheet) {
      driver_->PumpUntilIdle();
      write(sheet);
    });
    EXPECT_TRUE(driver_->TapSoftKey(u"返信"));
    driver_->PumpUntilIdle();
    if (!replied) write(view);  // the reply in the same window
    if (plat::IsWindow(view)) driver_->TapTitleOk();
  });
  TapMailRow(*driver_, frame->MessageList(), 0);
  if (!opened) TapMailRow(*driver_, frame->MessageList(), 0);
  driver_->AdvanceClock(300);
  ASSERT_TRUE(replied);
  EXPECT_EQ(servers_.SmtpMessages().size(), 0u) << "kept, not sent";

  // The draft opened from the drafts and sent.
  TapTrayItem(*driver_, frame->FolderTree(), u"下書き");
  ASSERT_EQ(frame->MessageList().GetItemCount(), 1);
  bool edited = false;
  driver_->AnswerNextModalWith([&](plat::HWND) {
    driver_->PumpUntilIdle();
    edited = true;
    TapSend();
  });
  TapMailRow(*driver_, frame->MessageList(), 0);
  if (!edited) TapMailRow(*driver_, frame->MessageList(), 0);
  ASSERT_TRUE(edited);

  ASSERT_TRUE(servers_.WaitSmtpMessages(1));
  ExpectOneMailSentTo("a@example.jp");
  EXPECT_EQ(ReadSentMail(kReadThread),
            "a@example.jp\n"
            "Re: lunch\n"
            "<orig@example.jp>\n"
            "<root@example.jp> <orig@example.jp>\n")
      << servers_.SmtpMessages()[0];
  driver_->AdvanceClock(300);
  EXPECT_EQ(frame->MessageList().GetItemCount(), 0) << "the draft is gone";
  EXPECT_EQ(SentTrayCount(), 1u);
}

// A person who cannot finish an address still keeps the mail: 新規, "sato@"
// in 宛先, a line in the body, Back and Yes: it is kept as a draft, and opened
// from the drafts it shows the address as typed.
TEST_F(CorrespondenceJourney, AHalfTypedAddressIsKeptAsADraftAndReopensAsTyped) {
  std::u16string to, body;
  KeepAsDraftAndReopen(u"sato@", [&](plat::HWND sheet) {
    to = plat::GetWindowTextString(driver_->FindById(1071, sheet));
    body = plat::GetWindowTextString(driver_->FindById(kCorrespondenceBody, sheet));
    ScreenMatches("journey_half_typed_draft.png");
  });
  EXPECT_EQ(to, u"sato@");
  EXPECT_EQ(body, u"明日の件");
}

// An address typed with its name, 山田 <sato@example.jp>, kept as a draft
// and opened again from the drafts, still shows the name.
TEST_F(CorrespondenceJourney, ANameTypedWithTheAddressReopensFromTheDrafts) {
  std::u16string to;
  KeepAsDraftAndReopen(u"山田 <sato@example.jp>",
                       [&](plat::HWND sheet) { to = plat::GetWindowTextString(driver_->FindById(1071, sheet)); });
  EXPECT_EQ(plat::WideToUtf8(to), "山田 <sato@example.jp>");
}

}  // namespace
}  // namespace quillo_test
