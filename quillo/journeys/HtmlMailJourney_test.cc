// An HTML mail as a person writes it: 新規 → HTMLメール, text, a colour from
// the palette, a picture from My Documents, sent to the real SMTP server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/files/Files.h"
#include "platform/images/Image.h"
#include "platform/windows/Controls.h"
#include "platform/windows/Metrics.h"
#include "quillo/journeys/JourneySupport.h"

namespace quillo_test {
namespace {

class HtmlMailJourney : public JourneyTest {
 protected:
  // A tap on the web-pictogram pad's first pictogram, the sun.
  void TapTheSun(plat::HWND pad) {
    driver_->PumpUntilIdle();
    plat::POINT cell{17, 17};
    plat::ClientToScreen(pad, &cell);
    driver_->TapAt(cell.x, cell.y);
  }
};

constexpr char kPicture[] = CORVANE_SOURCE_DIR "/platform/images/testdata/quadrants.jpg";

// The structure, the coloured text in the HTML part, the picture's
// Content-ID against the body's "cid:" reference (and its bytes against the
// file's), and the plain-text part.
constexpr char kReadHtmlMail[] = R"py(
import email, re, sys
m = email.message_from_binary_file(open(sys.argv[1], 'rb'))
print(m.get_content_type())
parts = [p for p in m.walk() if not p.is_multipart()]
html = [p for p in parts if p.get_content_type() == 'text/html'][0]
body = html.get_payload(decode=True).decode(html.get_content_charset())
print(bool(re.search(r'<font color="#0000ff">[^<]*こんにちは', body, re.I)))
pictures = [p for p in parts if p['Content-ID']]
refs = re.findall(r'cid:([^"]*)"', body, re.I)
jpeg = open(sys.argv[2], 'rb').read()
print(len(pictures), refs == [p['Content-ID'].strip('<>') for p in pictures], pictures[0].get_content_type(),
      pictures[0].get_payload(decode=True) == jpeg)
plain = [p for p in parts if p.get_content_type() == 'text/plain'][0]
print(repr(plain.get_payload(decode=True).decode(plain.get_content_charset())))
)py";

TEST_F(HtmlMailJourney, DecoratedTextAndAPictureReachTheServer) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ASSERT_TRUE(servers_.Start({corvane::test::ServerKind::Smtp}));
  plat::CreateDirectory(u"\\My Documents");
  const std::string jpeg =
      plat::test::ReadHostFile(kPicture);
  plat::test::WriteHostFile(root_.Host("\\My Documents\\flower.jpg"), jpeg);
  ASSERT_NE(Start(), nullptr);
  const bool ran = NewMail(40188, [&](plat::HWND sheet) {
    TypeInto(driver_->FindById(1071, sheet), u"friend@example.jp");
    TypeInto(driver_->FindById(1069, sheet), u"写真");
    driver_->TapAt(240, 300);
    driver_->AnswerNextModalWith([&](plat::HWND palette) {
      driver_->PumpUntilIdle();
      driver_->Tap(driver_->FindById(1183, palette));
    });
    driver_->Tap(driver_->FindById(1190, sheet));
    driver_->Text(u"こんにちは");
    driver_->AnswerNextModalWith([&](plat::HWND files) {
      driver_->PumpUntilIdle();
      driver_->TapAt(100, 230);
      driver_->TapAt(100, 194);
      EXPECT_TRUE(driver_->TapTitleOk());
    });
    driver_->Tap(driver_->FindById(1193, sheet));
    ScreenMatches("html_mail_composed.png");
    TapSend();
  });
  EXPECT_TRUE(ran);
  ASSERT_TRUE(servers_.WaitSmtpMessages(1));
  ExpectOneMailSentTo("friend@example.jp");
  EXPECT_EQ(ReadSentMail(kReadHtmlMail, kPicture),
            "multipart/related\n"
            "True\n"
            "1 True image/jpeg True\n"
            "'こんにちは'\n")
      << servers_.SmtpMessages()[0];
  EXPECT_EQ(SentTrayCount(), 1u) << "the mail kept in the sent tray";
}

// In an HTML mail the pictogram pad serves the subject: the pictogram tapped
// in it lands there, not in the body.
TEST_F(HtmlMailJourney, APictogramFromThePadGoesIntoTheSubject) {
  ASSERT_NE(Start(), nullptr);
  std::u16string subject, body;
  const bool ran = NewMail(40188, [&](plat::HWND sheet) {
    TypeInto(driver_->FindById(1071, sheet), u"friend@example.jp");
    TypeInto(driver_->FindById(1069, sheet), u"件");
    driver_->AnswerNextModalWith([&](plat::HWND pad) {
      driver_->PumpUntilIdle();
      // The first cell is the current one: one tap sends its pictogram.
      plat::POINT cell{17, 17};
      plat::ClientToScreen(pad, &cell);
      driver_->TapAt(cell.x, cell.y);
      EXPECT_TRUE(driver_->TapSoftKey(u"閉じる"));
    });
    SubMenuItem(u"メニュー", u"編集", u"絵文字");
    subject = plat::GetWindowTextString(driver_->FindById(1069, sheet));
    body = plat::GetWindowTextString(driver_->FindById(1070, sheet));
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(subject, u"件\uE000");
  EXPECT_EQ(body.find(u'\uE000'), std::u16string::npos);
}

// The pictogram in the subject reaches the reader as the emoji it stands
// for (a UTF-8 encoded word), the rest of the subject in ISO-2022-JP.
TEST_F(HtmlMailJourney, APictogramInTheSubjectArrivesAsItsEmoji) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ASSERT_TRUE(servers_.Start({corvane::test::ServerKind::Smtp}));
  ASSERT_NE(Start(), nullptr);
  const bool ran = NewMail(40188, [&](plat::HWND sheet) {
    TypeInto(driver_->FindById(1071, sheet), u"friend@example.jp");
    TypeInto(driver_->FindById(1069, sheet), u"件");
    driver_->AnswerNextModalWith([&](plat::HWND pad) {
      driver_->PumpUntilIdle();
      plat::POINT cell{17, 17};  // the heart
      plat::ClientToScreen(pad, &cell);
      driver_->TapAt(cell.x, cell.y);
      EXPECT_TRUE(driver_->TapSoftKey(u"閉じる"));
    });
    SubMenuItem(u"メニュー", u"編集", u"絵文字");
    driver_->TapAt(240, 300);  // the body
    driver_->Text(u"本文");
    TapSend();
  });
  EXPECT_TRUE(ran);
  ASSERT_TRUE(servers_.WaitSmtpMessages(1));
  EXPECT_EQ(ReadSentMail(R"py(
import email, email.policy, sys
m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)
print(repr(str(m['subject'])))
)py"),
            "'件\u2764'\n")
      << servers_.SmtpMessages()[0];
  const std::string sent = servers_.SmtpMessages()[0];
  EXPECT_NE(sent.find("Subject: =?iso-2022-jp?b?"), std::string::npos) << sent;
  EXPECT_NE(sent.find("=?UTF-8?B?4p2k?="), std::string::npos) << sent;
}

// How many pixels of the rectangle (screen coordinates) are clearly
// coloured, neither grey nor white: an emoji has many, the stand-in 〓 none.
int ColouredPixels(const plat::Image& screen, const plat::RECT& r) {
  int n = 0;
  for (int y = std::max(0L, long(r.top)); y < std::min(long(screen.height), long(r.bottom)); ++y)
    for (int x = std::max(0L, long(r.left)); x < std::min(long(screen.width), long(r.right)); ++x) {
      const uint8_t* p = screen.row(y) + x * (screen.bpp / 8);
      const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
      if (hi - lo > 60) ++n;
    }
  return n;
}

// A web pictogram typed into text of size 大 shows as its picture, as at
// 標準 size, in portrait and in landscape.
TEST_F(HtmlMailJourney, AWebPictogramInLargeTextShowsItsPicture) {
  ASSERT_NE(Start(), nullptr);
  int checked = 0;
  const bool ran = NewMail(40188, [&](plat::HWND sheet) {
    const plat::HWND body = driver_->FindById(1070, sheet);
    driver_->TapAt(240, 300);
    driver_->AnswerNextMenu(40160);              // 大
    driver_->Tap(driver_->FindById(1163, sheet));  // the size button
    driver_->Text(u"晴れ");
    driver_->AnswerNextModalWith([&](plat::HWND pad) {
      TapTheSun(pad);
      EXPECT_TRUE(driver_->TapSoftKey(u"閉じる"));
    });
    SubMenuItem(u"メニュー", u"編集", u"Web絵文字");
    const std::u16string text = plat::GetWindowTextString(body);
    ASSERT_EQ(text.size(), 3u);
    EXPECT_EQ(text[2], u'\uE63E');
    for (const char* shot : {"html_large_pictogram_portrait.png", "html_large_pictogram_landscape.png"}) {
      plat::POINTL at{0, 0};
      plat::SendMessageW(body, plat::EM_POSFROMCHAR, reinterpret_cast<plat::WPARAM>(&at), 2);
      plat::POINT cell{at.x, at.y};
      plat::ClientToScreen(body, &cell);
      // Size 大 is over 60 pixels high: the picture fills most of that.
      EXPECT_GT(ColouredPixels(driver_->Capture(), plat::RECT{cell.x, cell.y, cell.x + 64, cell.y + 72}), 600) << shot;
      ScreenMatches(shot);
      ++checked;
      driver_->Rotate();
      driver_->AdvanceClock(300);
    }
    driver_->AnswerNextModal(plat::IDNO);
    driver_->Back();
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(checked, 2);
}

// The HTML body's document as it would go out.
std::u16string HtmlOf(plat::HWND body) {
  plat::SendMessageW(body, plat::HCM_PREPAREHTML, 1, 0);
  const auto length = plat::SendMessageW(body, plat::HCM_GETHTMLLENGTH, 0, 0);
  if (length < 0) return u"";
  std::u16string html(static_cast<size_t>(length) + 1, u'\0');
  plat::SendMessageW(body, plat::HCM_GETHTML, html.size(), reinterpret_cast<plat::LPARAM>(html.data()));
  html.resize(static_cast<size_t>(length));
  plat::SendMessageW(body, plat::HCM_RELEASEHTML, 0, 0);
  return html;
}

// The web-pictogram pad opened with the caret low in the body: each
// pictogram chosen shows at once, the caret's line above the pad, in both
// orientations.
TEST_F(HtmlMailJourney, AWebPictogramChosenShowsAboveThePad) {
  ASSERT_NE(Start(), nullptr);
  int chosen = 0;
  const bool ran = NewMail(40188, [&](plat::HWND sheet) {
    const plat::HWND body = driver_->FindById(1070, sheet);
    driver_->TapAt(240, 300);
    for (const bool landscape : {false, true}) {
      SCOPED_TRACE(landscape ? "landscape" : "portrait");
      if (landscape) {
        driver_->Rotate();
        driver_->AdvanceClock(300);
      }
      for (int i = 0; i < 6; ++i) {
        driver_->Text(u"行");
        driver_->Key(plat::VK_RETURN);
      }
      driver_->AdvanceClock(100);
      driver_->AnswerNextModalWith([&](plat::HWND pad) {
        TapTheSun(pad);
        driver_->PumpUntilIdle();
        plat::RECT padRect{};
        plat::GetWindowRect(pad, &padRect);
        const plat::RECT caret = HtmlCaretOnScreen(body);
        EXPECT_LE(caret.bottom, padRect.top) << "the caret's line under the pad";
        EXPECT_GE(caret.top, ClientOnScreen(plat::GetParent(body)).top) << "the caret's line above the page";
        ScreenMatches(landscape ? "html_web_pictogram_pad_landscape.png" : "html_web_pictogram_pad.png");
        ++chosen;
        EXPECT_TRUE(driver_->TapSoftKey(u"閉じる"));
      });
      SubMenuItem(u"メニュー", u"編集", u"Web絵文字");
    }
    driver_->Rotate();
    driver_->AdvanceClock(300);
    driver_->AnswerNextModal(plat::IDNO);
    driver_->Back();
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(chosen, 2);
}

// 文字サイズ typed large, then すべてクリア from the その他 button: the
// question says the decoration and the text go, and both do.
TEST_F(HtmlMailJourney, ClearAllTakesTheTextWithTheDecoration) {
  ASSERT_NE(Start(), nullptr);
  std::vector<std::u16string> boxes;
  const bool ran = NewMail(40188, [&](plat::HWND sheet) {
    const plat::HWND body = driver_->FindById(1070, sheet);
    driver_->TapAt(240, 300);
    driver_->AnswerNextMenu(40160);                // 大
    driver_->Tap(driver_->FindById(1163, sheet));  // the size button
    driver_->Text(u"大きな字");
    driver_->Key(plat::VK_RETURN);
    driver_->Text(u"二行目");
    ASSERT_EQ(plat::GetWindowTextLengthW(body), 9);
    driver_->AnswerNextMenu(40176);  // すべてクリア
    driver_->AnswerNextModal(plat::IDYES);
    driver_->Tap(driver_->FindById(1195, sheet));  // その他
    boxes = BoxTexts(*driver_);
    EXPECT_EQ(plat::GetWindowTextLengthW(body), 0) << plat::WideToUtf8(plat::GetWindowTextString(body));
    // What is typed next is plain again.
    driver_->Text(u"新");
    const std::u16string html = HtmlOf(body);
    EXPECT_EQ(html.find(u"大きな字"), std::u16string::npos) << plat::WideToUtf8(html);
    EXPECT_EQ(html.find(u"size="), std::u16string::npos) << plat::WideToUtf8(html);
    ScreenMatches("html_cleared.png");
    driver_->AnswerNextModal(plat::IDNO);
    driver_->Back();
  });
  EXPECT_TRUE(ran);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), u"すべての装飾と文字を削除しますか?");
}

// On a device as the installation leaves it, テンプレートとして保存 opens its
// dialog in the templates folder, not in My Documents.
TEST_F(HtmlMailJourney, TheTemplateSaveDialogOpensInTheTemplatesFolder) {
  const std::string build = std::filesystem::path(QUILLO_PROGRAM).parent_path().parent_path().string();
  const std::string install =
      "'" CORVANE_SOURCE_DIR "/scripts/install-device.sh' '" + root_.host() + "' '" + build + "' >/dev/null";
  ASSERT_EQ(std::system(install.c_str()), 0);
  ASSERT_NE(Start(), nullptr);
  std::string tree;
  const bool ran = NewMail(40188, [&](plat::HWND sheet) {
    driver_->TapAt(240, 300);
    driver_->Text(u"ひな形");
    driver_->AnswerNextMenu(40198);  // テンプレートとして保存
    driver_->AnswerNextModalWith([&](plat::HWND dialog) {
      driver_->PumpUntilIdle();
      tree = driver_->DumpTree(dialog);
      ScreenMatches("html_template_save.png");
    });
    driver_->Tap(driver_->FindById(1195, sheet));  // その他
    driver_->AnswerNextModal(plat::IDNO);
    driver_->Back();
  });
  EXPECT_TRUE(ran);
  EXPECT_NE(tree.find("\"\\My Documents\\テンプレート\""), std::string::npos) << tree;
}

// In landscape with the input panel up, and in portrait, each decoration
// popup opens at its button and above the panel; the soft-key menu's third
// level (メニュー, 編集, 文字装飾) opens beside the second, not over it.
TEST_F(HtmlMailJourney, PopupsOpenAtTheirButtonsAboveThePanel) {
  ASSERT_NE(Start(), nullptr);
  const auto overlap = [](const plat::RECT& a, const plat::RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  };
  const bool ran = NewMail(40188, [&](plat::HWND sheet) {
    driver_->TapAt(240, 300);  // the body
    for (const bool landscape : {false, true}) {
      SCOPED_TRACE(landscape ? "landscape with the panel" : "portrait");
      if (landscape) {
        driver_->Rotate();
        driver_->AdvanceClock(300);
        driver_->ToggleInputPanel();
        driver_->AdvanceClock(300);
      }
      const plat::RECT visible = plat::GetVisibleDesktop();
      for (int id : {1163, 1192, 1197, 1198, 1195}) {
        const plat::HWND button = driver_->FindById(id, sheet);
        plat::RECT menu{}, at{};
        plat::GetWindowRect(button, &at);
        driver_->AnswerNextMenuWithInput([&] {
          const auto open = plat::test::OpenMenuWindows();
          if (!open.empty()) plat::GetWindowRect(open[0], &menu);
          for (plat::HWND w : open) plat::UpdateWindow(w);
          if (id == 1195) ScreenMatches(landscape ? "html_other_menu_landscape_panel.png" : "html_other_menu.png");
          CloseMenus();
        });
        driver_->Tap(button);
        driver_->PumpUntilIdle();
        ASSERT_GT(menu.bottom, menu.top) << "no menu for " << id;
        EXPECT_LE(menu.bottom, visible.bottom) << "button " << id << ": over the panel or the soft keys";
        EXPECT_FALSE(overlap(menu, at)) << "button " << id << " covered";
        // Beside its button: touching it along one edge.
        const bool touches = landscape ? menu.right == at.left && menu.top < at.bottom && menu.bottom > at.top
                                       : menu.bottom == at.top && menu.left < at.right && menu.right > at.left;
        EXPECT_TRUE(touches) << "button " << id << " at " << at.left << "," << at.top << " menu " << menu.left << ","
                             << menu.top << ".." << menu.right << "," << menu.bottom;
      }
      std::vector<plat::RECT> levels;
      InSubMenu(u"メニュー", u"編集", [&] {
        TapMenuItem(1, u"文字装飾");
        ThenInMenu([&] {
          for (plat::HWND w : plat::test::OpenMenuWindows()) {
            plat::RECT r{};
            plat::GetWindowRect(w, &r);
            levels.push_back(r);
            plat::UpdateWindow(w);
          }
          ScreenMatches(landscape ? "html_third_menu_landscape_panel.png" : "html_third_menu.png");
          CloseMenus();
        });
      });
      ASSERT_EQ(levels.size(), 3u);
      // Side by side where the screen is wide enough for both, else covering
      // no more of the second than the screen's width forces.
      const auto width = [](const plat::RECT& r) { return static_cast<int>(r.right - r.left); };
      const int screen = plat::GetScreenSize().cx;
      const int covered = overlap(levels[2], levels[1]) ? std::min(levels[2].right, levels[1].right) -
                                                              std::max(levels[2].left, levels[1].left)
                                                        : 0;
      EXPECT_LE(covered, std::max(0, width(levels[1]) + width(levels[2]) - screen)) << "the third level over the second";
      EXPECT_LE(levels[2].bottom, visible.bottom);
    }
    driver_->ToggleInputPanel();
    driver_->AdvanceClock(300);
    driver_->Rotate();
    driver_->AdvanceClock(300);
    driver_->AnswerNextModal(plat::IDNO);
    driver_->Back();
  });
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace quillo_test
