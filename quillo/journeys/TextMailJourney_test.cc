// A text mail as a person writes it: 新規 → テキストメール, the address
// picked from the contacts with the 宛先 button, a subject, a line with a
// heart from the pictogram pad, a file from My Documents; sent once to the
// real SMTP server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/contacts/Pim.h"
#include "platform/files/Files.h"
#include "quillo/journeys/JourneySupport.h"

namespace quillo_test {
namespace {

using TextMailJourney = JourneyTest;

constexpr plat::UINT kNewText = 40187;
constexpr int kToButton = 1023, kSubjectField = 1069, kBodyField = 1070;
constexpr int kFileList = 1002;

// The recipient, the subject, the body's text and the attachment's name and
// bytes.
constexpr char kReadTextMail[] = R"py(
import email, email.header, sys
m = email.message_from_binary_file(open(sys.argv[1], 'rb'))
print(m.get_content_type(), str(email.header.make_header(email.header.decode_header(m['To']))))
print(str(email.header.make_header(email.header.decode_header(m['Subject']))))
parts = [p for p in m.walk() if not p.is_multipart()]
text = [p for p in parts if not p.get_filename()][0]
print(text.get_content_charset(), repr(text.get_payload(decode=True).decode(text.get_content_charset())))
files = [p for p in parts if p.get_filename()]
print(len(files), files[0].get_filename(), files[0].get_payload(decode=True))
)py";

// The centre of a list row in screen coordinates.
plat::POINT RowCentre(plat::HWND list, int row) {
  plat::RECT r{};
  r.left = plat::LVIR_LABEL;
  plat::SendMessageW(list, plat::LVM_GETITEMRECT, static_cast<plat::WPARAM>(row), reinterpret_cast<plat::LPARAM>(&r));
  plat::POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  plat::ClientToScreen(list, &p);
  return p;
}

int FindRow(plat::HWND list, std::u16string_view name) {
  const int rows = static_cast<int>(plat::SendMessageW(list, plat::LVM_GETITEMCOUNT, 0, 0));
  for (int row = 0; row < rows; ++row) {
    char16_t text[300] = {};
    plat::LVITEMW item{};
    item.pszText = text;
    item.cchTextMax = 300;
    plat::SendMessageW(list, plat::LVM_GETITEMTEXTW, static_cast<plat::WPARAM>(row), reinterpret_cast<plat::LPARAM>(&item));
    if (name == text) return row;
  }
  return -1;
}

TEST_F(TextMailJourney, AContactAPictogramAndAFileReachTheServerOnce) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ASSERT_TRUE(servers_.Start({corvane::test::ServerKind::Smtp}));
  plat::CreateDirectory(u"\\Application Data");
  plat::CreateDirectory(u"\\Application Data\\Contacts");
  plat::test::WriteHostFile(root_.Host("\\Application Data\\Contacts\\contacts.vcf"),
                            "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:1\r\nN:山田;太郎;;;\r\nFN:山田 太郎\r\n"
                            "EMAIL:taro@example.jp\r\nEND:VCARD\r\n"
                            "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:2\r\nN:佐藤;花子;;;\r\nFN:佐藤 花子\r\n"
                            "EMAIL:hanako@example.jp\r\nEND:VCARD\r\n");
  plat::CreateDirectory(u"\\My Documents");
  plat::test::WriteHostFile(root_.Host("\\My Documents\\memo.txt"), "items: 3\r\nnext: Friday\r\n");
  ASSERT_NE(Start(), nullptr);

  bool chose = false, padOpened = false, filesOpened = false;
  const bool ran = NewMail(kNewText, [&](plat::HWND sheet) {
    // The 宛先 button opens the contacts; in the chooser a tap selects 花子, 選択 picks her.
    driver_->AnswerNextModalWith([&](plat::HWND chooser) {
      driver_->PumpUntilIdle();
      chose = true;
      plat::HWND row = nullptr;
      for (int i = 0; i < 2; ++i) {
        plat::HWND r = plat::GetDlgItem(chooser, plat::kChooserFirstRow + i);
        char16_t text[100] = {};
        plat::GetWindowTextW(r, text, 100);
        if (std::u16string_view(text).find(u"花子") != std::u16string_view::npos) row = r;
      }
      ASSERT_NE(row, nullptr) << driver_->DumpTree(chooser);
      driver_->Tap(row);
      EXPECT_TRUE(plat::IsWindow(chooser)) << "one tap only selects";
      EXPECT_TRUE(driver_->TapSoftKey(u"選択"));
      driver_->PumpUntilIdle();
    });
    driver_->Tap(driver_->FindById(kToButton, sheet));
    driver_->PumpUntilIdle();

    TypeInto(driver_->FindById(kSubjectField, sheet), u"打ち合わせ");
    TypeInto(driver_->FindById(kBodyField, sheet), u"資料を送ります");

    // メニュー → 編集 → 絵文字; the heart is the first cell, which has the
    // focus, so one tap sends it; 閉じる ends the pad.
    driver_->AnswerNextModalWith([&](plat::HWND pad) {
      driver_->PumpUntilIdle();
      padOpened = true;
      plat::POINT cell{1 + 16, 1 + 16};
      plat::ClientToScreen(pad, &cell);
      driver_->TapAt(cell.x, cell.y);
      driver_->PumpUntilIdle();
      EXPECT_TRUE(driver_->TapSoftKey(u"閉じる"));
      driver_->PumpUntilIdle();
    });
    SubMenuItem(u"メニュー", u"編集", u"絵文字");

    // メニュー → 編集 → ファイル添付; memo in My Documents, then OK.
    driver_->AnswerNextModalWith([&](plat::HWND files) {
      driver_->PumpUntilIdle();
      filesOpened = true;
      plat::HWND list = plat::GetDlgItem(files, kFileList);
      const int row = FindRow(list, u"memo");
      ASSERT_GE(row, 0) << driver_->DumpTree(files);
      const plat::POINT at = RowCentre(list, row);
      driver_->TapAt(at.x, at.y);
      EXPECT_TRUE(driver_->TapTitleOk());
      driver_->PumpUntilIdle();
    });
    SubMenuItem(u"メニュー", u"編集", u"ファイル添付");

    ScreenMatches("text_mail_composed.png");
    TapSend();
  });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(chose);
  EXPECT_TRUE(padOpened);
  EXPECT_TRUE(filesOpened);
  ASSERT_TRUE(servers_.WaitSmtpMessages(1));
  ExpectOneMailSentTo("hanako@example.jp");
  EXPECT_EQ(ReadSentMail(kReadTextMail),
            "multipart/mixed 佐藤花子 <hanako@example.jp>\n"  // the contact's name goes with the address
            "打ち合わせ\n"
            "iso-2022-jp '資料を送ります<#HEART>\\n'\n"
            "1 memo.txt b'items: 3\\r\\nnext: Friday\\r\\n'\n")
      << servers_.SmtpMessages()[0];
  EXPECT_EQ(SentTrayCount(), 1u) << "the mail kept in the sent tray";
}

}  // namespace
}  // namespace quillo_test
