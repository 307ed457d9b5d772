// The mail font and the message body as a person uses it: leaving the body
// by Up and Down, the LF view of its text, Enter as a line break, the page's
// menu on tap-and-hold, and Japanese text in the mail font.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/drawing/Gdi.h"
#include "platform/framework/GdiObjects.h"
#include "platform/framework/WinApp.h"
#include "platform/modules/Modules.h"
#include "platform/windows/Input.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/MailFont.h"
#include "quillo/foundation/NXMailRichEditCtrl.h"
#include "quillo/testing/QuilloTestSupport.h"

using namespace plat;

namespace {

// Expects a system font size of 24 pixels, or 9 points, from the test environment; the heights
// below follow from it.
TEST(MailFontTest, FontsFollowTheSystemSize) {
  LOGFONT lf;
  MailFont::FillLogFont(&lf, 30, true);
  EXPECT_EQ(lf.lfHeight, -30);
  EXPECT_EQ(lf.lfWeight, 700);
  EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
  EXPECT_EQ(lf.lfUnderline, 0);
  EXPECT_EQ(std::u16string(lf.lfFaceName), u"ＭＳ Ｐゴシック");
  // The same structure is filled again on purpose: the bold weight of the first call must not
  // survive.
  MailFont::FillLogFont(&lf, 24, false);
  EXPECT_EQ(lf.lfWeight, 400);

  struct Case {
    const char* what;
    bool half, underline;
    int height;
  };
  for (const Case& c : {Case{"full", false, false, 24}, Case{"half", true, false, 12},
                        Case{"underlined half", true, true, 12}}) {
    SCOPED_TRACE(c.what);
    MailFont font;
    EXPECT_EQ(font.Height(), 0);
    ASSERT_TRUE(c.underline ? font.CreateUnderline(c.half, false) : font.CreateFromSystemSize(c.half, false));
    EXPECT_EQ(font.Height(), c.height);
    // Reads the attributes back from the created font object, so this covers what Make handed over
    // and not just the stored height.
    ASSERT_EQ(font.GetLogFont(&lf), static_cast<int>(sizeof lf));
    EXPECT_EQ(lf.lfHeight, -c.height);
    EXPECT_EQ(lf.lfUnderline, c.underline ? 1 : 0);
    // The system size is 24: only the full-size font matches it.
    EXPECT_EQ(font.IsSystemSizeChanged(), c.half);
  }

  // 9 points on the 192 dots-per-inch screen.
  CClientDC dc(nullptr);
  MailFont font;
  // 9 * 192 = 1728, plus 36 and divided by 72 gives 24 pixels, halved to 12.
  ASSERT_TRUE(font.CreateFromPointSize(&dc, true, true));
  EXPECT_EQ(font.Height(), 12);
  // Making it again replaces the font.
  ASSERT_TRUE(font.CreateFromPointSize(&dc, false, false));
  EXPECT_EQ(font.Height(), 24);
  // Without a context there is no resolution to convert with, so the call fails before any font is
  // made.
  EXPECT_FALSE(font.CreateFromPointSize(nullptr, false, false));
}

// The tool page (the body's grandparent) and the page that holds the body.
class Recorder : public CWnd {
 public:
  // Messages in the order they arrived; a test clears the list before the step it wants to
  // observe.
  std::vector<UINT> heard;
  std::vector<std::pair<WPARAM, LPARAM>> menus;

 protected:
  // The handlers note the message and return 0, doing nothing else, so the body's own behaviour is
  // all that a test sees.
  LRESULT OnFocusTabs(WPARAM, LPARAM) { return heard.push_back(WM_NX_FOCUSTABS), 0; }
  LRESULT OnAreaSelect(WPARAM, LPARAM) { return heard.push_back(WM_NX_AREASELECT), 0; }
  LRESULT OnFieldEdge(WPARAM, LPARAM) { return heard.push_back(WM_NX_FIELDEDGE), 0; }
  LRESULT OnMenu(WPARAM w, LPARAM l) { return menus.push_back({w, l}), 0; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Recorder, CWnd)
  ON_MESSAGE(WM_NX_FOCUSTABS, OnFocusTabs)
  ON_MESSAGE(WM_NX_AREASELECT, OnAreaSelect)
  ON_MESSAGE(WM_NX_FIELDEDGE, OnFieldEdge)
  ON_MESSAGE(WM_CONTEXTMENU, OnMenu)
END_MESSAGE_MAP()

class MailBodyTest : public quillo_test::QuilloTest {
 protected:
  // Builds the chain the body expects: toolPage_ holds page_, and page_ holds above_ and body_.
  // The rich edit library is loaded before body_ is created, because the control's window class
  // comes from it.
  void SetUp() override {
    QuilloTest::SetUp();
    // Set before LoadLibrary and removed again in TearDown, so the setting does not outlast the
    // test.
    setenv("CORVANE_MODULE_PATH", RICHED20_DIR, 1);
    richEdit_ = LoadLibrary(u"riched20.dll");
    ASSERT_NE(richEdit_, nullptr);
    ASSERT_TRUE(toolPage_.CreateEx(0, AfxRegisterWndClass(0), u"tool", WS_POPUP | WS_VISIBLE, 0, 0, 480, 640,
                                   nullptr, nullptr));
    ASSERT_TRUE(page_.CreateEx(0, AfxRegisterWndClass(0), u"page", WS_CHILD | WS_VISIBLE, 0, 0, 480, 600,
                               toolPage_.m_hWnd, nullptr));
    ASSERT_TRUE(above_.CreateEx(0, AfxRegisterWndClass(0), u"above", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 480,
                                40, page_.m_hWnd, nullptr));
    ASSERT_TRUE(body_.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, RECT{0, 50, 480, 400}, &page_, 100));
    // Gives the body the mail font up front; the tests that measure lines rely on its 24 pixels.
    body_.UpdateFonts();
    driver_->PumpUntilIdle();
  }
  void TearDown() override {
    // The body goes before FreeLibrary, since its window still needs the library's code.
    // Destroying the tool page takes its child windows page_ and above_ along.
    body_.DestroyWindow();
    toolPage_.DestroyWindow();
    FreeLibrary(richEdit_);
    unsetenv("CORVANE_MODULE_PATH");
    QuilloTest::TearDown();
  }
  std::u16string LF() {
    std::u16string s;
    body_.GetTextLF(&s);
    return s;
  }
  std::pair<long, long> Sel() const {
    long a = 0, b = 0;
    body_.GetSel(a, b);
    return {a, b};
  }

  HMODULE richEdit_ = nullptr;
  Recorder toolPage_, page_;
  CWnd above_;
  NXMailRichEditCtrl body_;
};

TEST_F(MailBodyTest, TheLfTextCountsAsTheControlAndFollowsEveryChange) {
  // Four characters go in, but a line break counts as one position: a is 0, the break 1, b 2, and
  // the length is 3.
  body_.SetWindowText(u"a\r\nb");
  driver_->PumpUntilIdle();
  EXPECT_EQ(LF(), u"a\nb");
  EXPECT_EQ(body_.GetTextLengthLF(), 3);
  // Filled beforehand to show that an empty selection clears the string instead of leaving it
  // alone.
  std::u16string selected = u"old";
  body_.GetSelectedText(&selected);
  EXPECT_EQ(selected, u"");  // no selection
  // Covers the break and the b. Positions count the break once, yet the selected text spells it as
  // CR LF, unlike the LF view.
  body_.SetSel(1, 3);
  body_.GetSelectedText(&selected);
  EXPECT_EQ(selected, u"\r\nb");

  // Typed text reaches the cache.
  body_.SetFocus();
  body_.SetSel(3, 3);
  // LF() was already read above, so a cached copy that missed the typing would still say "a\nb"
  // here.
  driver_->Text(u"漢");
  EXPECT_EQ(LF(), u"a\nb漢");
  body_.MoveCaretToEnd();
  EXPECT_EQ(Sel(), std::make_pair(4L, 4L));
  // The short text fits the window, so the first visible line is the first line and the caret
  // lands on 0.
  body_.MoveCaretToFirstVisibleLine();
  EXPECT_EQ(Sel(), std::make_pair(0L, 0L));
}

TEST_F(MailBodyTest, FontsSizeTheBodyAndKeepTheSelection) {
  body_.SetWindowText(u"first\r\nsecond");
  // From inside "first" across the break at 5 to behind "se", so a position that counted CR and LF
  // separately would show.
  body_.SetSel(2, 8);
  body_.UpdateFonts();
  EXPECT_EQ(Sel(), std::make_pair(2L, 8L));
  EXPECT_EQ(body_.LineHeight(), 24);
  // The qualified call asks the window for its font, the other asks the control class; both must
  // name the same font object.
  EXPECT_EQ(body_.CWnd::GetFont()->GetSafeHandle(), body_.GetFont()->GetSafeHandle());
  RECT content;
  body_.GetContentRect(&content);
  EXPECT_EQ(content.top, 0);
  EXPECT_EQ(content.right, 480);
  // Two lines of 24 pixels, and the margin.
  EXPECT_GE(content.bottom, 24 + 24 + 8);
  // 80 pixels would mean room for a third line.
  EXPECT_LT(content.bottom, 3 * 24 + 8);
  RECT caret;
  // The caret belongs to the window with the focus, so the body takes it before the caret is
  // measured.
  body_.SetFocus();
  ASSERT_TRUE(body_.GetCaretScreenRect(&caret));
  EXPECT_GT(caret.bottom - caret.top, 20);
}

TEST_F(MailBodyTest, UpAndDownAtTheEdgesLeaveTheBody) {
  // Positions: "one" starts at 0, "two" at 4, "three" at 8, and the text ends at 13. Carets 1, 5
  // and 9 thus stand behind the first letter of each line.
  body_.SetWindowText(u"one\r\ntwo\r\nthree");
  struct Case {
    const char* what;
    bool upFocus;
    long caret;
    UINT vk;
    bool shift;
    HWND focusAfter;  // null: the body
    std::pair<long, long> selAfter;
    // Kept apart because the two edges report to different windows: leaving upward is heard by the
    // page, leaving downward by the tool page.
    std::vector<UINT> pageHeard, toolHeard;
  };
  const Case cases[] = {
      {"up from the first line", true, 1, VK_UP, false, above_.m_hWnd, {1, 1}, {WM_NX_FIELDEDGE}, {}},
      {"up without an up-focus window", false, 1, VK_UP, false, nullptr, {1, 1}, {}, {}},
      {"up from the second line moves the caret", true, 5, VK_UP, false, nullptr, {1, 1}, {}, {}},
      {"down from the last line", true, 9, VK_DOWN, false, nullptr, {9, 9}, {}, {WM_NX_FOCUSTABS}},
      {"shift down on the last line extends", true, 9, VK_DOWN, true, nullptr, {9, 13}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A null window turns the upward exit off; the key then leaves focus and caret where they
    // were.
    body_.SetUpFocusWnd(c.upFocus ? above_.m_hWnd : nullptr);
    body_.SetFocus();
    body_.SetSel(c.caret, c.caret);
    // Messages caused by setting focus and caret are delivered first, so that the lists cleared
    // next hold only what the key brings.
    driver_->PumpUntilIdle();
    page_.heard.clear();
    toolPage_.heard.clear();
    if (c.shift) driver_->KeyDown(VK_SHIFT);
    driver_->Key(c.vk);
    if (c.shift) driver_->KeyUp(VK_SHIFT);
    EXPECT_EQ(GetFocus(), c.focusAfter ? c.focusAfter : body_.m_hWnd);
    EXPECT_EQ(Sel(), c.selAfter);
    EXPECT_EQ(page_.heard, c.pageHeard);
    EXPECT_EQ(toolPage_.heard, c.toolHeard);
  }
}

TEST_F(MailBodyTest, EnterIsALineBreakAndTheAreaModeComesFromThePage) {
  body_.SetFocus();
  driver_->Text(u"ab");
  driver_->Key(VK_RETURN);
  driver_->Key(VK_RETURN);
  driver_->Key(VK_RETURN);
  EXPECT_EQ(LF(), u"ab\n\n\n");
  // Even repeated Enter only adds breaks: it does not start the area mode, and the page hears
  // nothing.
  EXPECT_FALSE(body_.IsActive());
  EXPECT_TRUE(page_.heard.empty());

  // The page starts the mode: typing does nothing, arrows move, Enter
  // changes nothing, leaving the body ends it.
  body_.SetSel(0, 0);
  body_.Begin();
  // The x must not appear, Right moves the caret from 0 to 1, and Enter must neither add a break
  // nor end the mode.
  driver_->Text(u"x");
  driver_->Key(VK_RIGHT);
  driver_->Key(VK_RETURN);
  EXPECT_EQ(LF(), u"ab\n\n\n");
  EXPECT_EQ(Sel(), std::make_pair(1L, 1L));
  EXPECT_TRUE(body_.IsActive());
  // Moving the focus away is what ends the mode; the messages are pumped before the state is read.
  above_.SetFocus();
  driver_->PumpUntilIdle();
  EXPECT_FALSE(body_.IsActive());
}

TEST_F(MailBodyTest, TapAndHoldAsksThePageForItsMenu) {
  body_.SetWindowText(u"text");
  driver_->Hold(body_.m_hWnd);
  ASSERT_EQ(page_.menus.size(), 1u);
  // The menu request names the page as its window, not the body that was held.
  EXPECT_EQ(page_.menus[0].first, reinterpret_cast<WPARAM>(page_.m_hWnd));
  // A second of test clock separates the tap from the hold. The count staying at 1 then shows that
  // the tap asked for nothing.
  driver_->AdvanceClock(1000);
  driver_->Tap(body_.m_hWnd);
  EXPECT_EQ(page_.menus.size(), 1u);  // a plain tap is no menu
}

TEST_F(MailBodyTest, JapaneseTextInTheMailFont) {
  body_.SetWindowText(u"お世話になっております。\r\n明日の会議は10時からです。\r\nよろしくお願いします。");
  body_.SetSel(0, 0);
  // Lets pending painting finish before the picture is captured.
  driver_->PumpUntilIdle();
  std::string why;
  // Compares the drawn body with a stored picture; on a mismatch `why` is printed with the
  // failure.
  EXPECT_TRUE(test::TestDriver::MatchesReference(driver_->Capture(body_.m_hWnd), QUILLO_TESTDATA "/mail_body.png",
                                                 &why))
      << why;
}

}  // namespace
