/*
 * Checks the measuring, layout, answers and time-out of the message box. MeasureText is tested on
 * its own with plain strings; the other tests open real windows on a simulated screen and compare
 * rectangles, captions or reference pictures. Modeless boxes serve for geometry, where a settings
 * change replays the layout without centring. Modal boxes serve for answers, and there the reply
 * or callback has to be registered before DoModal, which blocks until the box ends.
 */
#include "quillo/foundation/LMessageBox.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/drawing/Screen.h"
#include "platform/shell/MenuBar.h"
#include "platform/shell/ShellScreen.h"
#include "platform/time/Time.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/testing/QuilloTestSupport.h"

using namespace plat;

namespace {

std::string Str(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// Gives n lines of one wide character each; such a text measures 2 columns, since counting starts
// at 1.
std::u16string Lines(int n) {
  std::u16string text;
  for (int i = 0; i < n; ++i) text += i ? u"\n行" : u"行";
  return text;
}

constexpr UINT kRun = WM_APP + 1;

// A box that runs `inside` once its modal loop is up, and notes when the
// time-out ended it.
class TimedBox : public LMessageBox {
 public:
  using LMessageBox::LMessageBox;
  // The message is posted and not sent, so `inside` runs from the modal loop after initialisation
  // has finished.
  BOOL OnInitDialog() override {
    BOOL answer = LMessageBox::OnInitDialog();
    ::plat::PostMessageW(m_hWnd, kRun, 0, 0);
    return answer;
  }
  void OnOK() override {
    // Stays 0 when a button ends the box, since buttons do not pass through OnOK; the time-out
    // test relies on this.
    okAt = GetTickCount();
    LMessageBox::OnOK();
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kRun) {
      inside();
      return 0;
    }
    return LMessageBox::WindowProc(message, wParam, lParam);
  }
  // Must be set before DoModal, because calling an empty std::function throws.
  std::function<void()> inside;
  uint32_t okAt = 0;
};

class MessageBoxTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    LoadResourceLibrary();
  }
  void TearDown() override {
    // Restores portrait even when a test stopped at a failed assertion while in landscape.
    SetScreenLandscape(false);
    QuilloTest::TearDown();
  }
  // A modeless box laid out again as after a turn of the screen (no centring).
  std::unique_ptr<LMessageBox> Open(const std::u16string& text, UINT style) {
    auto box = std::make_unique<LMessageBox>(u"確認", text, style, 0, nullptr);
    EXPECT_TRUE(box->Create(192u, nullptr));
    // Runs Layout again, which puts the box back at the position computed from its text after
    // OnInitDialog had centred it.
    box->SendMessage(WM_SETTINGCHANGE, 0, 0);
    driver_->PumpUntilIdle();
    return box;
  }
  static RECT ChildRect(const CWnd& box, int id) {
    RECT r;
    ::plat::GetWindowRect(::plat::GetDlgItem(box.m_hWnd, id), &r);
    // Turns the two corners from screen into client coordinates, so the expected values do not
    // depend on where the box stands.
    MapWindowPoints(nullptr, box.m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
};

TEST(MessageBoxMeasure, ColumnsAndLines) {
  // With kind 1 or 2 these 28 letters wrap after 14 columns. With kind 3 the limit is 18, so they
  // stay on one line, whose width is then the plain character count, 28.
  const std::u16string ascii28(28, u'a');
  struct Case {
    std::u16string text;
    int kind;
    int lines;
    int widest;
  } cases[] = {
      {u"", 1, 1, 0},
      {u"一二三四五六七八九十", 2, 1, 10},
      {ascii28, 1, 2, 14},
      {ascii28, 2, 2, 14},
      {ascii28, 3, 1, 28},
      {u"一二三\n一二三四五", 1, 2, 6},
      {std::u16string(15, u'あ'), 1, 2, 14},  // wraps at the 15th
      {std::u16string(14, u'あ'), 1, 1, 14},  // a full last character adds no line
      {Lines(5), 1, 5, 2},
      {u"Opera Browser\nを起動します", 1, 1, 8},
  };
  for (const Case& c : cases) {
    LMessageBox::Measure m = LMessageBox::MeasureText(c.text, c.kind);
    EXPECT_EQ(m.lines, c.lines) << c.text.size() << " kind " << c.kind;
    EXPECT_EQ(m.widest, c.widest) << c.text.size() << " kind " << c.kind;
  }
}

TEST_F(MessageBoxTest, GeometryFollowsTheText) {
  // Ten characters give a shift of 18 * 4 = 72, so x is 92 and the width the minimum of 330.
  // Twenty lines add 378 in height: the box is capped at 500, and the text ends at 378 + 98 = 476.
  struct Case {
    std::u16string text;
    UINT style;
    const char* window;  // x, y, right, bottom
    const char* textRect;
  } cases[] = {
      {u"一二三四五六七八九十", MB_YESNO, "92,150,422,380", "100,40,318,88"},
      {Lines(5), MB_OK, "236,119,420,362", "100,25,174,161"},
      // 500 high from 30 would reach under the title bar: it starts below it.
      {Lines(20), MB_OK, "236,34,420,534", "100,25,174,476"},
      {std::u16string(28, u'a'), MB_YESNOCANCEL, "10,150,470,380", "100,40,450,88"},
  };
  for (const Case& c : cases) {
    auto box = Open(c.text, c.style);
    RECT w;
    box->GetWindowRect(&w);
    EXPECT_EQ(Str(w), c.window) << c.text.size();
    EXPECT_EQ(Str(ChildRect(*box, 1207)), c.textRect) << c.text.size();
    box->DestroyWindow();
  }
}

// A one-line text is as wide as its characters count: a long one would push
// the box past the screen's left edge.
TEST_F(MessageBoxTest, ALongOneLineTextKeepsTheBoxOnTheScreen) {
  struct Case {
    bool landscape;
    std::u16string text;
    UINT style;
    const char* window;
    const char* textRect;
  } cases[] = {
      {false, std::u16string(20, u'a'), MB_OK, "2,150,420,330", "100,40,408,88"},
      {false, std::u16string(24, u'a'), MB_YESNO, "2,150,420,380", "100,40,408,88"},
      {true, std::u16string(20, u'a'), MB_OK, "10,150,500,330", "100,40,480,88"},
      // Landscape is lower than the tallest box: it fits between the bars.
      {true, Lines(20), MB_OK, "316,34,500,446", "100,25,174,476"},
  };
  for (const Case& c : cases) {
    // Set before the box opens, since the layout reads the screen's size. In landscape x gains 80,
    // so 20 letters are narrowed only to 19 columns, at x 10 and width 490, where portrait goes
    // down to 15.
    SetScreenLandscape(c.landscape);
    auto box = Open(c.text, c.style);
    RECT w;
    box->GetWindowRect(&w);
    EXPECT_EQ(Str(w), c.window) << c.text.size();
    EXPECT_EQ(Str(ChildRect(*box, 1207)), c.textRect) << c.text.size();
    box->DestroyWindow();
  }
  // The owner below is 480 x 640, so the screen has to be upright again.
  SetScreenLandscape(false);
  // Centred over a full-screen owner, as the program shows it.
  HWND owner = CreateWindowExW(0, u"Static", u"", WS_VISIBLE, 0, 0, 480, 640, nullptr, nullptr, nullptr, nullptr);
  CWnd ownerObject;
  ownerObject.Attach(owner);
  driver_->AnswerNextModalWith([&](HWND dialog) {
    // Lets the box finish painting before it is measured and captured.
    driver_->PumpUntilIdle();
    RECT w;
    ::plat::GetWindowRect(dialog, &w);
    EXPECT_GE(w.left, 0);
    EXPECT_LE(w.right, 480);
    std::string why;
    EXPECT_TRUE(test::TestDriver::MatchesReference(driver_->Capture(dialog),
                                                   std::string(QUILLO_TESTDATA "/msgbox_long_line.png"), &why))
        << why;
  });
  // 21 ASCII characters stay on one line but count as 21 columns, too wide for a portrait screen
  // until SizeDialog narrows them.
  LMessageBox box(u"T-LUMA5メール", u"Server error: 550 5.1", MB_OK, 0, &ownerObject);
  box.DoModal();
  // Detached before the window is destroyed, so the CWnd no longer holds the handle when it goes
  // out of scope.
  ownerObject.Detach();
  DestroyWindow(owner);
}

TEST_F(MessageBoxTest, ButtonsByKindAndDefaultCaptions) {
  auto yesNo = Open(u"一二三四五六七八九十", MB_YESNO | MB_ICONQUESTION);
  // The box is 330 wide, so the first button starts at (330 - 270) / 2 = 30 and the second 150
  // further right.
  EXPECT_EQ(Str(ChildRect(*yesNo, 1208)), "30,105,150,155");
  EXPECT_EQ(Str(ChildRect(*yesNo, 1206)), "180,105,300,155");
  EXPECT_FALSE(::plat::IsWindowVisible(::plat::GetDlgItem(yesNo->m_hWnd, 1205)));
  EXPECT_EQ(GetWindowTextString(::plat::GetDlgItem(yesNo->m_hWnd, 1208)), u"はい");
  yesNo->DestroyWindow();

  // Only the first caption is given; the empty ones must fall back to the defaults.
  LMessageBox three(u"確認", u"保存しますか?", MB_YESNOCANCEL, 0, nullptr, u"保存", u"", u"");
  ASSERT_TRUE(three.Create(192u, nullptr));
  EXPECT_EQ(GetWindowTextString(::plat::GetDlgItem(three.m_hWnd, 1208)), u"保存");
  EXPECT_EQ(GetWindowTextString(::plat::GetDlgItem(three.m_hWnd, 1206)), u"いいえ");
  EXPECT_EQ(GetWindowTextString(::plat::GetDlgItem(three.m_hWnd, 1205)), u"キャンセル");
  // Holds only while OnInitDialog returns FALSE; otherwise the dialog manager would choose the
  // focus.
  EXPECT_EQ(::plat::GetFocus(), ::plat::GetDlgItem(three.m_hWnd, 1205));
  three.DestroyWindow();

  auto none = Open(u"完了しました。", MB_OK);
  for (int id : {1205, 1206, 1208}) EXPECT_FALSE(::plat::IsWindowVisible(::plat::GetDlgItem(none->m_hWnd, id)));
  EXPECT_TRUE(none->GetExStyle() & WS_EX_CAPTIONOKBTN);
  none->DestroyWindow();
}

// On the phone a person answers with the soft keys: OK, or the first two
// buttons under their captions.
TEST_F(MessageBoxTest, TheSoftKeysAnswerAsTheButtons) {
  // The soft keys belong to the shell's screen, so it has to run before the boxes open.
  StartShellScreen();
  struct Case {
    UINT style;
    std::u16string yes;
    const char16_t* left;
    const char16_t* right;  // null: no right key
    int key;
    int expected;
  } cases[] = {
      {MB_OK, u"", u"OK", nullptr, 0, IDOK},
      {MB_YESNO, u"", u"はい", u"いいえ", 1, IDNO},
      {MB_YESNOCANCEL, u"保存", u"保存", u"いいえ", 0, IDYES},
  };
  for (const Case& c : cases) {
    std::u16string left, right;
    bool hasRight = false;
    driver_->AnswerNextModalWith([&](HWND) {
      driver_->PumpUntilIdle();
      // Read while the box is still open and before the tap, which ends it.
      GetShownSoftKey(0, nullptr, &left);
      hasRight = GetShownSoftKey(1, nullptr, &right);
      driver_->TapSoftKey(c.key);
    });
    LMessageBox box(u"確認", u"保存しますか?", c.style, 0, nullptr, c.yes);
    // The keys send the same commands as the buttons, so the result is the button's: the right key
    // gives IDNO, and the left one IDYES even under a caption of its own.
    EXPECT_EQ(box.DoModal(), c.expected) << c.style;
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(hasRight, c.right != nullptr);
    if (c.right) {
      EXPECT_EQ(right, c.right);
    }
  }
  StopShellScreen();
}

TEST_F(MessageBoxTest, LandscapeMovesRight) {
  SetScreenLandscape(true);
  auto box = Open(u"一二三四五六七八九十", MB_YESNO);
  RECT w;
  box->GetWindowRect(&w);
  // The portrait position 92 plus the 80 added when the screen is at least as wide as it is high.
  EXPECT_EQ(w.left, 172);
  box->DestroyWindow();
}

TEST_F(MessageBoxTest, TimeOutEndsAsOkOnTheClockAndAButtonStopsIt) {
  driver_->AnswerNextModal(9999);  // an id the box ignores: it stays open
  TimedBox timed(u"受信", u"新着メールはありません。", MB_OK, 30, nullptr);
  const uint32_t start = GetTickCount();
  // Goes 100 ms past the due time of 30 * 100 = 3000 ms. The difference of exactly 3000 below
  // shows that the timer fired when due and not at the end of the jump.
  timed.inside = [&] { driver_->AdvanceClock(3100); };
  EXPECT_EQ(timed.DoModal(), IDOK);
  EXPECT_EQ(timed.okAt - start, 3000u);

  driver_->AnswerNextModal(9999);
  TimedBox pressed(u"確認", u"続けますか?", MB_YESNO, 30, nullptr);
  pressed.inside = [&] {
    driver_->AdvanceClock(1000);
    // Presses Yes after one second, which must kill the timer. The clock then runs on to 6000 ms,
    // well past the due time, and okAt must still be 0.
    pressed.SendMessage(WM_COMMAND, 1208, 0);
    driver_->AdvanceClock(5000);
  };
  EXPECT_EQ(pressed.DoModal(), IDYES);
  EXPECT_EQ(pressed.okAt, 0u);
}

TEST_F(MessageBoxTest, ScreenshotsOfTheThreeKinds) {
  // One text for each kind. The third has 19 characters, one more than the 18 columns of a
  // three-button box, so it is measured as two lines.
  struct Shot {
    const char* name;
    std::u16string text;
    UINT style;
  } shots[] = {
      {"msgbox_notice.png", u"新着メールはありません。", MB_OK},
      {"msgbox_yesno.png", u"選択したメールを\n削除しますか?", MB_YESNO | MB_ICONQUESTION},
      {"msgbox_yesnocancel.png", u"編集中のメールを下書きに保存しますか?", MB_YESNOCANCEL | MB_ICONEXCLAMATION},
  };
  for (const Shot& s : shots) {
    LMessageBox box(u"T-LUMA5メール", s.text, s.style, 0, nullptr);
    ASSERT_TRUE(box.Create(192u, nullptr));
    box.ShowWindow(SW_SHOW);
    // The picture is taken only after the pending paint messages have been handled.
    driver_->PumpUntilIdle();
    std::string why;
    EXPECT_TRUE(test::TestDriver::MatchesReference(driver_->Capture(box.m_hWnd),
                                                   std::string(QUILLO_TESTDATA "/") + s.name, &why))
        << why;
    box.DestroyWindow();
  }
}

}  // namespace
