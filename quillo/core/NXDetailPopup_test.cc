#include "quillo/core/NXDetailPopup.h"

#include <gtest/gtest.h>

#include "corvane/store/NXFolderInterface.h"
#include "platform/drawing/Screen.h"
#include "platform/windows/Input.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/ProgramRegistry.h"
#include "quillo/testing/QuilloTestSupport.h"

using namespace plat;

namespace {

TEST(DetailPreviewText, SkipsTheGreetingLinesAtTheTop) {
  struct Case {
    std::u16string body;
    std::u16string preview;
  } cases[] = {
      // The addressee, then thanks: from the third line, after the LF of
      // the CR LF that ends the second.
      {u"山田様\r\nいつもお世話になっております。\r\n会議の件です\r\n以上", u" 会議の件です 以上"},
      {u"A様\r\nB様", u"A様 B様"},                // all skipped: from the start
      {u"hello\r\nworld", u"hello world"},        // none skipped
      {u"関係者各位\nお知らせ", u"お知らせ"},     // LF alone
      {u"田中殿\r\n\r\n本文", u"  本文"},          // a run of breaks is one break; the rest stays
      {u"お疲れさまです。\r\n佐藤さま．\r\n本題", u" 本題"},
      {u"ありがとうございます。\r\n本題", u"ありがとうございます。 本題"},  // "ます。" is no greeting
      {u"\r\n\r\n様\r\n本題", u" 本題"},          // leading breaks make no line
      {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(DetailPreviewText(c.body), c.preview);
  // A text cut at the decode limit: a fragment after greetings alone is no
  // line of its own, a greeting-free line before it still starts the preview.
  EXPECT_EQ(DetailPreviewText(u"A様\r\nB様\r\n行3", true), u"A様 B様 行3");
  EXPECT_EQ(DetailPreviewText(u"A様\r\n本文\r\n行3", true), u" 本文 行3");
  EXPECT_EQ(DetailPreviewText(u"A様\r\nB様\r\n", true), u"A様 B様 ");
}

TEST(DetailPopupPosition, StaysWhollyInside) {
  const RECT client{0, 0, 480, 400};
  struct Case {
    POINT in, out;
  } cases[] = {
      {{170, 90}, {170, 90}},  {{-600, 90}, {0, 90}},  {{900, 90}, {180, 90}},
      {{170, -600}, {170, 0}}, {{170, 900}, {170, 175}},
  };
  for (const Case& c : cases) {
    POINT p = ClampDetailPopupPosition(c.in, client);
    EXPECT_EQ(p.x, c.out.x);
    EXPECT_EQ(p.y, c.out.y);
  }
}

class Host : public CWnd {
 public:
  int moved = 0;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NX_DETAILPOPUPMOVED) {
      ++moved;
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

class DetailPopupTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    LoadResourceLibrary();
    // An earlier test's program end may leave its quit request queued, which
    // holds up painting; and its last tap must not make ours a double tap.
    MSG m;
    while (PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    driver_->AdvanceClock(1000);
    ASSERT_TRUE(host_.CreateEx(0, u"Dialog", u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 480, 640}, nullptr, 0));
    RegisterMainWindow(host_.m_hWnd);
    ASSERT_TRUE(CreateAccount(u"acct"));
    ASSERT_TRUE(SelectAccount(u"acct"));
    ASSERT_TRUE(GetSpecialFolderId(kFolderInbox, &inbox_));
    ASSERT_TRUE(popup_.Create(&host_));
  }
  void TearDown() override {
    popup_.DestroyWindow();
    host_.DestroyWindow();
    SetScreenLandscape(false);
    QuilloTest::TearDown();
  }
  uint32_t StoreBody(const std::string& subject, const std::string& body) {
    NXFolderInterface* folder = OpenStoreFolder(inbox_);
    if (!folder) return kNoMessage;
    std::string text = "From: a@example.jp\r\nTo: b@example.jp\r\nSubject: " + subject +
                       "\r\nDate: Tue, 15 Dec 2026 10:00:00 +0900\r\nMIME-Version: 1.0\r\n"
                       "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
                       body;
    uint32_t id = 0;
    bool ok = folder->StoreMessage(MailAttributes(NXMessageInterface::kOriginReceived, true, "a@example.jp",
                                                  "b@example.jp", subject),
                                   text, &id);
    delete folder;
    return ok ? id : kNoMessage;
  }
  RECT PopupRect() {
    RECT r{};
    popup_.GetWindowRect(&r);
    host_.ScreenToClient(&r);
    return r;
  }
  // The lines in popup coordinates: title, subject, preview.
  std::vector<RECT> Lines() {
    std::vector<RECT> out;
    for (HWND w = GetWindow(popup_.m_hWnd, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
      if (GetDlgCtrlID(w) != 0xFFFF) continue;
      RECT r{};
      GetWindowRect(w, &r);
      MapWindowPoints(nullptr, popup_.m_hWnd, reinterpret_cast<POINT*>(&r), 2);
      out.push_back(r);
    }
    return out;
  }
  std::u16string LineText(int index) {
    int i = 0;
    for (HWND w = GetWindow(popup_.m_hWnd, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
      if (GetDlgCtrlID(w) != 0xFFFF) continue;
      if (i++ == index) {
        char16_t buf[512];
        int n = GetWindowTextW(w, buf, 512);
        return std::u16string(buf, static_cast<size_t>(n));
      }
    }
    return u"";
  }

  Host host_;
  NXDetailPopup popup_;
  uint32_t inbox_ = 0;
};

TEST_F(DetailPopupTest, ShowsTheMessageWithItsPreviewAndATallerPreviewWithoutSubject) {
  uint32_t id = StoreBody("=?UTF-8?B?5Lya6K2w?=", "山田様\r\nいつもお世話になっております。\r\n明日の会議は10時からです");
  ASSERT_NE(id, kNoMessage);
  ASSERT_FALSE(popup_.IsWindowVisible());
  popup_.ShowMessage(id, u"山田 <a@example.jp>");
  driver_->PumpUntilIdle();
  EXPECT_TRUE(popup_.IsWindowVisible());
  EXPECT_EQ(popup_.GetMessageId(), id);
  EXPECT_EQ(LineText(0), u"山田 <a@example.jp>");
  EXPECT_EQ(LineText(1), u"会議");
  EXPECT_EQ(LineText(2), u" 明日の会議は10時からです");
  std::vector<RECT> with = Lines();
  ASSERT_EQ(with.size(), 3u);
  const int t = with[0].bottom - with[0].top;
  EXPECT_EQ(with[0].left, 10);
  EXPECT_EQ(with[0].top, 10);
  EXPECT_EQ(with[1].top, t + 10);
  EXPECT_EQ(with[2].top, 2 * t + 10);
  EXPECT_EQ(with[2].bottom - with[2].top, kDetailPopupHeight - 2 * t - 20);
  std::string why;
  EXPECT_TRUE(test::TestDriver::MatchesReference(driver_->Capture(popup_.m_hWnd),
                                                 QUILLO_TESTDATA "/detail_popup.png", &why))
      << why;

  uint32_t bare = StoreBody("", "本文\r\n");
  popup_.ShowMessage(bare, u"a@example.jp");
  std::vector<RECT> without = Lines();
  EXPECT_TRUE(IsRectEmpty(&without[1]));
  EXPECT_EQ(without[2].top, t + 10);
  EXPECT_EQ(without[2].bottom - without[2].top, kDetailPopupHeight - t - 20);

  // A message that cannot be loaded changes nothing.
  popup_.ShowMessage(9999, u"x");
  EXPECT_EQ(popup_.GetMessageId(), bare);
  EXPECT_EQ(LineText(0), u"a@example.jp");
}

// Twenty lines each holding a greeting word, longer than the part decoded
// for the preview: the preview starts at the first line, not at the
// fragment where the decoded text ends.
TEST_F(DetailPopupTest, AMailOfGreetingLinesOnlyPreviewsFromItsStart) {
  std::string body;
  for (int i = 1; i <= 20; ++i) body += "行" + std::to_string(i) + " ゆうびんのおしらせです。\r\n";
  uint32_t id = StoreBody("=?UTF-8?B?5Lya6K2w?=", body);
  ASSERT_NE(id, kNoMessage);
  popup_.ShowMessage(id, u"a@example.jp");
  EXPECT_EQ(LineText(2).substr(0, 3), u"行1 ");
}

// The preview's lines follow the Japanese line-start rule at every width,
// and together they are the whole text.
TEST_F(DetailPopupTest, PreviewLinesNeverBeginWithAClosingMark) {
  const std::u16string text = u"明日は、会議です。資料「案」を、よろしくお願いします。ちょっと長いかもしれませんが、ね。";
  CClientDC dc(&popup_);
  CFont* old = dc.SelectObject(popup_.GetFont());
  int breaks = 0;
  for (int width = 60; width <= 300; width += 2) {
    const auto lines = WrapPreviewLines(dc, text, width);
    std::u16string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
      joined += lines[i];
      if (i == 0) continue;
      ++breaks;
      EXPECT_EQ(std::u16string_view(u"、。」っょ").find(lines[i].front()), std::u16string_view::npos)
          << "width " << width << " line " << i;
      EXPECT_NE(lines[i - 1].back(), u'「') << "width " << width << " line " << i;
    }
    EXPECT_EQ(joined, text) << "width " << width;
  }
  EXPECT_GT(breaks, 100);
  dc.SelectObject(old);
}

// Pictograms in the other party, the subject and the preview show as their
// glyphs (a heart, the sun, a telephone), not as the font's box for a
// missing character; a long preview still breaks into lines.
TEST_F(DetailPopupTest, PictogramsShowAsTheirGlyphsInEveryLine) {
  uint32_t id = StoreBody("=?UTF-8?B?5aSp5rCX7oCI44Go7oCC?=",  // 天気, sun, と, telephone
                          "明日は\xEE\x80\x88晴れです\xEE\x98\xBE 電話\xEE\x80\x82してください。"
                          "会議の資料は前日までにお送りします\xEE\x80\x80");
  ASSERT_NE(id, kNoMessage);
  popup_.ShowMessage(id, u"山田 \uE000");
  driver_->PumpUntilIdle();
  EXPECT_EQ(LineText(1), u"天気\uE008と\uE002");
  std::string why;
  EXPECT_TRUE(test::TestDriver::MatchesReference(driver_->Capture(popup_.m_hWnd),
                                                 QUILLO_TESTDATA "/detail_popup_pictograms.png", &why))
      << why;
}

// A preview longer than its rectangle ends with its last whole line: no
// line is cut through its glyphs at the preview's bottom edge.
TEST_F(DetailPopupTest, ALongPreviewShowsOnlyWholeLines) {
  std::string body = "山田様\r\n";
  for (int i = 0; i < 12; ++i) body += "明日の会議は10時から第二会議室で行います。";
  uint32_t id = StoreBody("=?UTF-8?B?5Lya6K2w?=", body);
  ASSERT_NE(id, kNoMessage);
  popup_.ShowMessage(id, u"山田 <a@example.jp>");
  driver_->PumpUntilIdle();
  const RECT preview = Lines().at(2);
  const Image shot = driver_->Capture(popup_.m_hWnd);
  auto inkIn = [&](int fromRow, int toRow) {
    int ink = 0;
    for (int y = preview.top + fromRow; y < preview.top + toRow; ++y)
      for (int x = preview.left; x < preview.right; ++x) ink += shot.At(x, y) != shot.At(preview.left, preview.top);
    return ink;
  };
  const int height = preview.bottom - preview.top;
  EXPECT_GT(inkIn(0, height / 2), 0) << "the preview shows text";
  EXPECT_EQ(inkIn(height - 4, height), 0) << "a line cut at the bottom edge";
}

TEST_F(DetailPopupTest, StandsAtItsPlacePerOrientationAndDragsWithinTheWindow) {
  // Nothing stored: the default place the main window gives.
  popup_.ApplyOrientation(true, POINT{170, 90});
  EXPECT_EQ(PopupRect().left, 170);
  EXPECT_EQ(PopupRect().top, 90);
  EXPECT_EQ(PopupRect().right - PopupRect().left, kDetailPopupWidth);
  popup_.MoveToDefault(POINT{180, 30});
  EXPECT_EQ(PopupRect().left, 180);
  EXPECT_EQ(PopupRect().top, 30);
  popup_.ApplyOrientation(false, POINT{135, 95});
  EXPECT_EQ(PopupRect().left, 135);
  EXPECT_EQ(PopupRect().top, 95);

  // Stored places, the landscape one far outside: kept to a corner; a
  // default place no longer moves it.
  ASSERT_TRUE(SetPreviewSplitPos(false, 20, 30));
  ASSERT_TRUE(SetPreviewSplitPos(true, 2000, 40));
  popup_.ApplyOrientation(false, POINT{0, 0});  // the one applied: nothing moves
  EXPECT_EQ(PopupRect().left, 135);
  popup_.ApplyOrientation(true, POINT{0, 0});
  EXPECT_EQ(PopupRect().left, 20);
  EXPECT_EQ(PopupRect().top, 30);
  popup_.MoveToDefault(POINT{0, 0});
  EXPECT_EQ(PopupRect().left, 20);
  popup_.ApplyOrientation(false, POINT{0, 0});
  EXPECT_EQ(PopupRect().left, 480 - kDetailPopupWidth);
  EXPECT_EQ(PopupRect().top, 40);

  // A drag far to the left, started on the title line, stops at the
  // window's edge; the main window hears of it once.
  popup_.ApplyOrientation(true, POINT{0, 0});
  popup_.ShowWindow(SW_SHOWNA);
  driver_->PumpUntilIdle();
  RECT r{};
  popup_.GetWindowRect(&r);
  // Each stroke is handled before the next comes, as on the device.
  auto stroke = [&](input::Stylus action, int x, int y) {
    input::InjectStylus(action, x, y);
    driver_->PumpUntilIdle();
  };
  stroke(input::Stylus::kDown, r.left + 40, r.top + 15);
  for (int i = 1; i <= 4; ++i) stroke(input::Stylus::kMove, r.left + 40 - 110 * i, r.top + 15 + 25 * i);
  stroke(input::Stylus::kUp, r.left - 400, r.top + 115);
  EXPECT_EQ(PopupRect().left, 0);
  EXPECT_EQ(PopupRect().top, 130);
  EXPECT_EQ(host_.moved, 1);
}

}  // namespace
