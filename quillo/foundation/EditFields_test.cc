// The program's edit fields as a person uses them with the phone's keys:
// the area-selection mode, leaving a field by Up and Down, growth, paste and
// the edit menu on tap-and-hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/drawing/GdiText.h"
#include "platform/framework/GdiObjects.h"
#include "platform/framework/WinApp.h"
#include "platform/windows/Caret.h"
#include "platform/windows/Clipboard.h"
#include "platform/windows/Ime.h"
#include "platform/windows/Input.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/FieldFunctions.h"
#include "quillo/foundation/NXComButton.h"
#include "quillo/foundation/NXComEdit.h"
#include "quillo/foundation/NXFlexibleEdit.h"
#include "quillo/testing/QuilloTestSupport.h"

using namespace plat;

namespace {

// One message as the page received it. The parameters stay raw, so a test can compare them with
// window handles and packed coordinates.
struct Heard {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// A page that records what its fields tell it and answers the field-edge
// questions with `edgeAnswer`.
class Page : public CWnd {
 public:
  std::vector<Heard> heard;
  // With 0 the field moves the focus to its neighbour; with 1 the focus stays in the field.
  LRESULT edgeAnswer = 0;
  // The field that is fitted to its text on every WM_SIZE, standing for a page's layout. Null in
  // tests that are not about growth.
  NXFlexibleEdit* growing = nullptr;

  // The area-selection steps in the order they came: 1 when the mode starts, 2 when marking
  // begins, 0 when the mode ends.
  std::vector<WPARAM> Steps() const {
    std::vector<WPARAM> s;
    for (const Heard& h : heard)
      if (h.message == WM_NX_AREASELECT) s.push_back(h.wParam);
    return s;
  }
  int Count(UINT message) const {
    int n = 0;
    for (const Heard& h : heard) n += h.message == message;
    return n;
  }

 protected:
  // The comma operator records the message first and then yields the answer, here and in the
  // handlers below.
  LRESULT OnAreaSelect(WPARAM w, LPARAM l) { return Record(WM_NX_AREASELECT, w, l), 0; }
  LRESULT OnFieldEdge(WPARAM w, LPARAM l) { return Record(WM_NX_FIELDEDGE, w, l), edgeAnswer; }
  LRESULT OnFocusNeighbour(WPARAM w, LPARAM l) { return Record(WM_NX_FOCUSNEIGHBOUR, w, l), edgeAnswer; }
  LRESULT OnContextMenuMsg(WPARAM w, LPARAM l) { return Record(WM_CONTEXTMENU, w, l), 0; }
  void OnSize(UINT type, int cx, int cy) {
    // Packs the size back as WM_SIZE carries it, width in the low word and height in the high
    // word. It is recorded before the field resizes.
    Record(WM_SIZE, type, MAKELPARAM(static_cast<WORD>(cx), static_cast<WORD>(cy)));
    if (growing) growing->ResizeToFit();
  }
  void Record(UINT m, WPARAM w, LPARAM l) { heard.push_back({m, w, l}); }
  DECLARE_MESSAGE_MAP()
};
// Only messages with an entry here reach Record; Count gives 0 for all others.
BEGIN_MESSAGE_MAP(Page, CWnd)
  ON_MESSAGE(WM_NX_AREASELECT, OnAreaSelect)
  ON_MESSAGE(WM_NX_FIELDEDGE, OnFieldEdge)
  ON_MESSAGE(WM_NX_FOCUSNEIGHBOUR, OnFocusNeighbour)
  ON_MESSAGE(WM_CONTEXTMENU, OnContextMenuMsg)
  ON_WM_SIZE()
END_MESSAGE_MAP()

class EditFieldsTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    // The page is a popup without a frame at 0,0, so page coordinates are also screen coordinates.
    // The taps and caret checks below rely on that.
    ASSERT_TRUE(page_.CreateEx(0, AfxRegisterWndClass(0), u"page", WS_POPUP | WS_VISIBLE, 0, 0, 480, 640, nullptr,
                               nullptr));
    LOGFONT lf{};
    lf.lfHeight = 24;
    lf.lfWeight = FW_NORMAL;
    // The face name has exactly 8 characters. The terminating zero comes from lf{}, which clears
    // the whole structure.
    std::char_traits<char16_t>::copy(lf.lfFaceName, u"ＭＳ Ｐゴシック", 8);
    ASSERT_TRUE(font_.CreateFontIndirect(&lf));
    driver_->PumpUntilIdle();
  }
  void TearDown() override {
    // The fields are locals of the tests and are gone by now. The page is a member, so its window
    // is destroyed here, while the base fixture is still up.
    page_.DestroyWindow();
    QuilloTest::TearDown();
  }
  template <class Field>
  void Make(Field& field, DWORD style, RECT r, const char16_t* text, UINT id = 100) {
    ASSERT_TRUE(field.Create(WS_CHILD | WS_VISIBLE | style, r, &page_, id));
    field.SetWindowText(text);
    // Handles what creation and the new text have posted, so that it does not mix with the
    // messages a test is about to provoke.
    driver_->PumpUntilIdle();
  }
  static std::u16string Text(const CWnd& w) {
    CString s;
    w.GetWindowText(s);
    return s.GetString();
  }
  static std::pair<int, int> Sel(const CEdit& e) {
    int a = 0, b = 0;
    e.GetSel(a, b);
    return {a, b};
  }
  static void PutOnClipboard(const std::u16string& s) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(CF_UNICODETEXT, const_cast<char16_t*>(s.c_str()));
    CloseClipboard();
  }
  Page page_;
  // A window does not own the font it is given. As a member the font outlives the fields, which
  // are locals of the tests.
  CFont font_;
};

// Follows one pass through the mode. The caret goes from 0 to 1 before marking starts, two more
// steps right make the selection 1 to 3, and the last Enter ends the mode with that selection
// kept.
TEST_F(EditFieldsTest, EnterStartsMarksAndEndsTheAreaSelectionWithArrowsMovingThenExtending) {
  NXComAreaSelectEdit edit;
  Make(edit, WS_BORDER, RECT{10, 10, 300, 46}, u"abcdef");
  edit.SetFocus();
  edit.SetSel(0, 0);
  // Kept to check at the end that the field gets this same input context back, not just some
  // context.
  HIMC own = ImmGetContext(edit.m_hWnd);
  ASSERT_NE(own, nullptr);

  driver_->Key(VK_RETURN);
  EXPECT_EQ(page_.Steps(), std::vector<WPARAM>{1});
  EXPECT_EQ(ImmGetContext(edit.m_hWnd), nullptr);  // typing cannot reach the text
  driver_->Key(VK_RIGHT);
  EXPECT_EQ(Sel(edit), std::make_pair(1, 1));  // the caret only moves

  driver_->Key(VK_RETURN);
  EXPECT_EQ(page_.Steps(), (std::vector<WPARAM>{1, 2}));
  driver_->Key(VK_RIGHT);
  EXPECT_EQ(Sel(edit), std::make_pair(1, 2));
  driver_->Key(VK_RIGHT);
  EXPECT_EQ(Sel(edit), std::make_pair(1, 3));
  // A held key sets the top bit, which makes the result negative; zero or more means the key is
  // up.
  EXPECT_GE(GetAsyncKeyState(VK_SHIFT), 0);  // the injected Shift is released

  driver_->Key(VK_RETURN);
  EXPECT_EQ(page_.Steps(), (std::vector<WPARAM>{1, 2, 0}));
  EXPECT_EQ(page_.heard.back().lParam, reinterpret_cast<LPARAM>(edit.m_hWnd));
  EXPECT_EQ(ImmGetContext(edit.m_hWnd), own);
  EXPECT_EQ(Sel(edit), std::make_pair(1, 3));
  EXPECT_EQ(Text(edit), u"abcdef");
}

TEST_F(EditFieldsTest, InTheModeTypingChangesNothingAndBackspaceOrLeavingEndsIt) {
  NXComAreaSelectEdit edit;
  Make(edit, ES_MULTILINE | WS_BORDER, RECT{10, 10, 300, 100}, u"abc");
  CEdit other;
  Make(other, WS_BORDER, RECT{10, 120, 300, 150}, u"", 101);
  edit.SetFocus();
  edit.SetSel(3, 3);

  driver_->Key(VK_RETURN);
  driver_->Text(u"xy");
  driver_->Text(u"漢字");
  driver_->Key(VK_DELETE);
  driver_->Key(VK_HOME);
  EXPECT_EQ(Text(edit), u"abc");
  // This Backspace only ends the mode and deletes nothing.
  driver_->Key(VK_BACK);
  EXPECT_EQ(page_.Steps(), (std::vector<WPARAM>{1, 0}));
  EXPECT_EQ(Text(edit), u"abc");
  // The letter lands at the end, which shows that Home did not move the caret in the mode either:
  // it is still at 3.
  driver_->Text(u"d");
  EXPECT_EQ(Text(edit), u"abcd");  // typing works again

  // The third Enter of a multi-line field leaves no line break behind.
  driver_->Key(VK_RETURN);
  driver_->Key(VK_RETURN);
  // The caret is at 4 after the typed letter, so two steps left mark 2 to 4.
  driver_->Key(VK_LEFT);
  driver_->Key(VK_LEFT);
  driver_->Key(VK_RETURN);
  EXPECT_EQ(Text(edit), u"abcd");
  EXPECT_EQ(Sel(edit), std::make_pair(2, 4));

  // Losing the focus ends the mode and leaves the caret at the start.
  driver_->Key(VK_RETURN);
  driver_->Key(VK_RETURN);
  // The selection 2 to 4 from the last pass is carried on: 4 stays fixed, and this step moves the
  // other end from 2 to 1.
  driver_->Key(VK_LEFT);
  ASSERT_EQ(Sel(edit), std::make_pair(1, 4));
  other.SetFocus();
  driver_->PumpUntilIdle();
  // Three passes: 1, 0 ended by Backspace, 1, 2, 0 ended by Enter, and 1, 2, 0 ended by the loss
  // of focus.
  EXPECT_EQ(page_.Steps(), (std::vector<WPARAM>{1, 0, 1, 2, 0, 1, 2, 0}));
  EXPECT_EQ(Sel(edit), std::make_pair(1, 1));
}

TEST_F(EditFieldsTest, ATapWhileMarkingEndsTheModeAndMovesTheCaret) {
  NXComAreaSelectEdit edit;
  Make(edit, WS_BORDER, RECT{10, 10, 300, 46}, u"abcdef");
  edit.SetFocus();
  edit.SetSel(0, 0);
  driver_->Key(VK_RETURN);
  driver_->Tap(edit.m_hWnd);  // not marking yet: the mode stays
  EXPECT_TRUE(edit.IsActive());
  driver_->Key(VK_RETURN);
  // Lets enough time pass that the two taps do not make a double tap.
  driver_->AdvanceClock(1000);
  // Just inside the left edge of the field, which starts at 10, so the caret goes in front of the
  // first character.
  driver_->TapAt(12, 28);
  EXPECT_EQ(page_.Steps(), (std::vector<WPARAM>{1, 2, 0}));
  EXPECT_EQ(Sel(edit), std::make_pair(0, 0));
}

// A field that gives Enter back, as the mail body does.
class LineBreakField : public NXComAreaSelectEdit {
 public:
  // False hands Enter back to the edit control, which then breaks the line instead of starting the
  // mode.
  bool Advance() override { return false; }
};

TEST_F(EditFieldsTest, AFieldThatDeclinesTheActionKeyKeepsEnterAsALineBreak) {
  LineBreakField edit;
  Make(edit, ES_MULTILINE | WS_BORDER, RECT{10, 10, 300, 100}, u"ab");
  edit.SetFocus();
  edit.SetSel(2, 2);
  driver_->Key(VK_RETURN);
  EXPECT_EQ(Text(edit), u"ab\r\n");
  EXPECT_TRUE(page_.Steps().empty());
}

// The field is 50 pixels high. One line of the 24 pixel font fits, four lines need at least 96, so
// the bar appears with the added lines and goes when the text is a single letter again.
TEST_F(EditFieldsTest, ScrollBarsComeAndGoWithTheText) {
  NXComAreaSelectEdit edit;
  Make(edit, ES_MULTILINE | ES_AUTOVSCROLL | WS_BORDER, RECT{10, 10, 200, 60}, u"");
  LOGFONT lf{};
  // No font was set in this test, so the one found here is the field's own.
  ASSERT_NE(edit.GetFont(), nullptr);
  edit.GetFont()->GetLogFont(&lf);
  EXPECT_EQ(lf.lfHeight, 24);  // the field's own font
  EXPECT_EQ(std::u16string(lf.lfFaceName), u"ＭＳ Ｐゴシック");
  edit.SetFocus();
  driver_->Text(u"one");
  EXPECT_FALSE(edit.GetStyle() & WS_VSCROLL);
  // A start of -1 only drops a selection. The caret is still behind the typed word, so the lines
  // are added at the end.
  edit.SetSel(-1, -1);
  edit.ReplaceSel(u"\r\ntwo\r\nthree\r\nfour");
  driver_->PumpUntilIdle();
  EXPECT_TRUE(edit.GetStyle() & WS_VSCROLL);
  edit.SetWindowText(u"x");
  driver_->PumpUntilIdle();
  EXPECT_FALSE(edit.GetStyle() & WS_VSCROLL);
}

// The three private-use characters around x and y are dropped on the way in, so pasting at
// position 1 of "ab" gives "axyb".
TEST_F(EditFieldsTest, PasteDropsPictogramsEndsTheModeAndCannotBeUndone) {
  NXFlexibleEdit edit;
  Make(edit, ES_MULTILINE, RECT{10, 10, 400, 42}, u"");
  edit.SetFont(&font_);
  edit.SetFocus();
  driver_->Text(u"ab");
  PutOnClipboard(u"\uE000x\uE0CCy\uE095");
  // In this field Enter asks the page for its menu, with the field's handle in wParam.
  driver_->Key(VK_RETURN);  // not the mode: the page's menu
  EXPECT_EQ(page_.Count(WM_CONTEXTMENU), 1);
  EXPECT_EQ(page_.heard.back().wParam, reinterpret_cast<WPARAM>(edit.m_hWnd));
  edit.SetSel(1, 1);
  // Enter does not start the mode in this field, so the test starts it directly to see the paste
  // end it.
  edit.Begin();
  edit.SendMessage(WM_COMMAND, ID_EDIT_PASTE, 0);
  EXPECT_FALSE(edit.IsActive());
  EXPECT_EQ(Text(edit), u"axyb");
  EXPECT_FALSE(edit.CanUndo());

  edit.SetReadOnly(TRUE);
  // A read-only field must ignore the paste even when the message is sent to it directly.
  edit.SendMessage(WM_PASTE);
  EXPECT_EQ(Text(edit), u"axyb");
}

TEST_F(EditFieldsTest, UpAndDownAtTheEdgesAskThePageAndMoveTheFocus) {
  NXFlexibleEdit edit;
  // Text without spaces wraps inside a word: the first line's end is the
  // second line's start.
  Make(edit, ES_MULTILINE, RECT{10, 100, 130, 200}, u"あいうえおかきくけこ\r\nlast");
  edit.SetFont(&font_);
  CEdit above, below;
  Make(above, 0, RECT{10, 10, 300, 40}, u"", 101);
  Make(below, 0, RECT{10, 300, 300, 330}, u"", 102);
  // The kana must wrap into at least two lines, with "last" below them; otherwise the rows about
  // the wrapped line and the line in between would test nothing.
  ASSERT_GE(edit.GetLineCount(), 3);
  // Character indexes, not line numbers: where the second line and the last line begin.
  const int line1 = edit.LineIndex(1), last = edit.LineIndex(edit.GetLineCount() - 1);

  struct Case {
    const char* what;
    // Whether the field is told of the edits above and below it; without them it has nowhere to
    // send the focus.
    bool neighbours;
    int caret;  // -2: shown at the end of the wrapped first line
    UINT vk;
    bool shift, areaMode;
    // Goes into the page's edgeAnswer; a 1 keeps the focus in the field.
    LRESULT pageAnswer;
    HWND focusAfter;  // null: still the field
    UINT asked;       // the page's question, 0 none
    // The question's wParam: 1 for up, 2 for down.
    WPARAM direction;
  };
  const Case cases[] = {
      {"up from the first line", true, 2, VK_UP, false, false, 0, above.m_hWnd, WM_NX_FIELDEDGE, 1},
      {"the page keeps the focus", true, 2, VK_UP, false, false, 1, nullptr, WM_NX_FIELDEDGE, 1},
      {"down from the last line", true, last + 1, VK_DOWN, false, false, 0, below.m_hWnd, WM_NX_FIELDEDGE, 2},
      {"in the area mode", true, 0, VK_UP, false, true, 0, above.m_hWnd, WM_NX_FOCUSNEIGHBOUR, 1},
      {"shift blocks it", true, 2, VK_UP, true, false, 0, nullptr, 0, 0},
      {"shift without a neighbour", false, 2, VK_UP, true, false, 0, nullptr, 0, 0},
      {"not an edge line", true, line1, VK_DOWN, false, false, 0, nullptr, 0, 0},
      {"caret at the end of the wrapped first line", true, -2, VK_UP, false, false, 0, above.m_hWnd,
       WM_NX_FIELDEDGE, 1},
      {"caret at the start of line 1", true, line1, VK_UP, false, false, 0, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, since all rows share the same checks.
    SCOPED_TRACE(c.what);
    edit.SetUpFocusWnd(c.neighbours ? above.m_hWnd : nullptr);
    edit.SetDownFocusWnd(c.neighbours ? below.m_hWnd : nullptr);
    page_.edgeAnswer = c.pageAnswer;
    edit.SetFocus();
    driver_->PumpUntilIdle();
    if (c.areaMode) edit.Begin();
    // The -2 becomes 0 here; the next block then moves only the shown caret.
    edit.SetSel(std::max(c.caret, 0), std::max(c.caret, 0));
    if (c.caret == -2) {
      // Where a caret after the first line's last character is shown.
      const POINT start = edit.PosFromChar(0), end = edit.PosFromChar(static_cast<UINT>(line1 - 1));
      // SetCaretPos changes where the caret is drawn, not the selection. Index line1 would be
      // placed on the second line, so the spot is taken from the character before it, one full
      // width of 24 pixels further right.
      SetCaretPos(end.x + 24, start.y);
    }
    // Taking the focus and starting the mode may have told the page something; only what the key
    // causes is to count.
    page_.heard.clear();
    if (c.shift) driver_->KeyDown(VK_SHIFT);
    driver_->Key(c.vk);
    if (c.shift) driver_->KeyUp(VK_SHIFT);
    EXPECT_EQ(GetFocus(), c.focusAfter ? c.focusAfter : edit.m_hWnd);
    const UINT asked = page_.Count(WM_NX_FIELDEDGE) ? WM_NX_FIELDEDGE
                       : page_.Count(WM_NX_FOCUSNEIGHBOUR) ? WM_NX_FOCUSNEIGHBOUR
                                                           : 0;
    EXPECT_EQ(asked, c.asked);
    if (asked) {
      // The question is the first message. When the focus then leaves a field in the mode, the end
      // of the mode may be recorded after it.
      const Heard& h = page_.heard.front();
      EXPECT_EQ(h.wParam, c.direction);
      EXPECT_EQ(h.lParam, reinterpret_cast<LPARAM>(c.direction == 1 ? above.m_hWnd : below.m_hWnd));
    }
    // Ends the mode for a row that started it and kept the focus, so that the next row starts
    // without it.
    edit.End();
  }
}

TEST_F(EditFieldsTest, GrowingTextAsksThePageToLayOutAgain) {
  NXFlexibleEdit edit;
  // The height of 32 is one line: 24 for the font and 8 more. The check of the grown height below
  // starts from these numbers.
  Make(edit, ES_MULTILINE, RECT{10, 10, 130, 42}, u"");
  edit.SetFont(&font_);
  page_.growing = &edit;
  edit.SetFocus();
  page_.heard.clear();
  driver_->Text(u"abc");
  // Text that still fits on the first line must not make the page lay out again.
  EXPECT_EQ(page_.Count(WM_SIZE), 0);
  driver_->Text(u" wrapping words");
  ASSERT_GE(edit.GetLineCount(), 2);
  ASSERT_EQ(page_.Count(WM_SIZE), 1);
  EXPECT_EQ(page_.heard.back().wParam, 0u);
  // The page's own, unchanged size: the message serves only to make the page arrange its fields
  // again.
  EXPECT_EQ(page_.heard.back().lParam, MAKELPARAM(480, 640));
  // Each further line takes the edit's own line step, which is more than
  // the font's 24 pixels.
  const int pitch = edit.PosFromChar(static_cast<UINT>(edit.LineIndex(1))).y - edit.PosFromChar(0).y;
  ASSERT_GT(pitch, 24);
  RECT r;
  edit.GetWindowRect(&r);
  EXPECT_EQ(r.bottom - r.top, 24 + 8 + (edit.GetLineCount() - 1) * pitch);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 10);

  edit.SetAutoGrow(false);
  driver_->Text(u" and more words here");
  // Still the one message from before, although more text has wrapped.
  EXPECT_EQ(page_.Count(WM_SIZE), 1);
}

TEST_F(EditFieldsTest, CollapseKeepsTheFirstLinesBehindTheMarker) {
  NXFlexibleEdit edit;
  Make(edit, ES_MULTILINE, RECT{10, 10, 300, 200}, u"one\r\ntwo\r\nthree");
  edit.SetFont(&font_);
  edit.CreateEllipsis();
  // The marker is the field's only child window, so the first child is the marker.
  HWND marker = GetWindow(edit.m_hWnd, GW_CHILD);
  ASSERT_NE(marker, nullptr);
  EXPECT_FALSE(IsWindowVisible(marker));
  edit.CollapseToLines(1);
  EXPECT_TRUE(edit.IsCollapsed());
  // While collapsed the field reports only the kept lines, here the first one with its line break.
  EXPECT_EQ(Text(edit), u"one\r\n");
  EXPECT_TRUE(IsWindowVisible(marker));
  // The marker has to follow a change of size and stay in the lower right corner of the client
  // area.
  edit.MoveWindow(10, 10, 250, 100);
  RECT m, client;
  GetWindowRect(marker, &m);
  edit.GetClientRect(&client);
  edit.ClientToScreen(&client);
  EXPECT_EQ(m.right, client.right);
  EXPECT_EQ(m.bottom, client.bottom);
  edit.Expand();
  EXPECT_FALSE(edit.IsCollapsed());
  EXPECT_FALSE(IsWindowVisible(marker));

  edit.SetWindowText(u"abc");
  edit.SetFocus();
  edit.MoveCaretToEnd();
  EXPECT_EQ(Sel(edit), std::make_pair(2, 2));
}

TEST_F(EditFieldsTest, AFieldSeenInPartPutsTheCaretOnItsFirstShownLine) {
  NXFlexibleEdit edit;
  // Lines of 24 pixels from y = -60 of the page: line 2 is the first shown.
  Make(edit, ES_MULTILINE, RECT{10, -60, 300, 100}, u"zero\r\none\r\ntwo\r\nthree\r\nfour");
  edit.SetFont(&font_);
  edit.SetFocus();
  driver_->PumpUntilIdle();
  edit.MoveCaretToFirstVisibleLine();
  const int ch = Sel(edit).first;
  EXPECT_EQ(edit.LineFromChar(ch), 2);

  RECT caret;
  ASSERT_TRUE(edit.GetCaretScreenRect(&caret));
  const POINT at = edit.PosFromChar(static_cast<UINT>(ch));
  // The field has no border and the page sits at 0,0, so the field's corner at 10, -60 plus the
  // character's position gives screen coordinates.
  EXPECT_EQ(caret.left, 10 + at.x);
  EXPECT_EQ(caret.top, -60 + at.y);
  EXPECT_GT(caret.right, caret.left);
  EXPECT_GT(caret.bottom, caret.top);

  RECT shown, format;
  edit.GetVisibleTextRect(&shown);
  edit.GetRect(&format);
  // In the field's own coordinates: the text area starts below the 60 hidden pixels, and its other
  // sides stay as they are.
  EXPECT_EQ(shown.top, 60);
  EXPECT_EQ(shown.left, format.left);
  EXPECT_EQ(shown.bottom, format.bottom);
}

TEST_F(EditFieldsTest, TapAndHoldAndMenuOnTapAskThePageForItsMenu) {
  NXFlexibleEdit edit;
  Make(edit, ES_MULTILINE | ES_READONLY, RECT{10, 10, 300, 100}, u"text");
  driver_->Hold(edit.m_hWnd);
  // Tells about the latest press only: true after the hold, false again after the short tap that
  // follows.
  EXPECT_TRUE(edit.WasHeld());
  driver_->Tap(edit.m_hWnd);  // menu on tap is off
  EXPECT_FALSE(edit.WasHeld());
  edit.SetMenuOnTap(true);
  driver_->AdvanceClock(1000);  // not a double tap
  driver_->Tap(edit.m_hWnd);
  // One from the hold and one from the second tap; the tap with menu on tap off adds none.
  ASSERT_EQ(page_.Count(WM_CONTEXTMENU), 2);
  std::vector<Heard> menus;
  for (const Heard& h : page_.heard)
    if (h.message == WM_CONTEXTMENU) menus.push_back(h);
  EXPECT_EQ(menus[0].wParam, reinterpret_cast<WPARAM>(page_.m_hWnd));  // tap-and-hold
  EXPECT_EQ(menus[1].wParam, reinterpret_cast<WPARAM>(edit.m_hWnd));
  // The tap goes to the middle of the field: halfway from 10 to 300 is 155, and from 10 to 100 is
  // 55.
  EXPECT_EQ(menus[1].lParam, MAKELPARAM(155, 55));  // the tap, in screen coordinates
}

TEST_F(EditFieldsTest, TapAndHoldGivesTheEditMenuWithoutCutAndPasteWhenReadOnly) {
  LoadResourceLibrary();
  NXComEdit edit;
  Make(edit, ES_READONLY | WS_BORDER, RECT{10, 10, 300, 40}, u"hello");
  driver_->Hold(edit.m_hWnd);
  edit.SetSel(0, 5);
  // Set before the hold, because the menu is modal and the answer must be ready when it opens.
  driver_->AnswerNextMenu(ID_EDIT_COPY);
  driver_->Hold(edit.m_hWnd);

  NXComEdit editable;
  Make(editable, WS_BORDER, RECT{10, 60, 300, 90}, u"world", 101);
  editable.SetSel(0, 0);
  driver_->Hold(editable.m_hWnd);

  const auto& menus = driver_->MenusSeen();
  ASSERT_EQ(menus.size(), 3u);
  // Nothing is selected at the first hold, so Copy is grayed. A read-only field offers no other
  // entry.
  EXPECT_EQ(menus[0].items, std::vector<std::u16string>{u"57634 コピー [grayed]"});
  EXPECT_EQ(menus[1].items, std::vector<std::u16string>{u"57634 コピー"});
  EXPECT_EQ(menus[1].answer, ID_EDIT_COPY);
  // The copied text is on the clipboard: Paste is offered, Cut and Copy
  // wait for a selection.
  EXPECT_EQ(menus[2].items, (std::vector<std::u16string>{u"57635 切り取り [grayed]", u"57634 コピー [grayed]",
                                                        u"57637 貼り付け"}));
  // The hold itself has moved the focus into the second field.
  EXPECT_EQ(GetFocus(), editable.m_hWnd);
  ASSERT_TRUE(OpenClipboard(nullptr));
  auto* data = static_cast<const char16_t*>(GetClipboardData(CF_UNICODETEXT));
  EXPECT_EQ(std::u16string(data ? data : u""), u"hello");
  CloseClipboard();
}

TEST_F(EditFieldsTest, ButtonsGiveUpTheDefaultLookWithTheFocus) {
  NXComButton ok, drawn;
  ASSERT_TRUE(ok.Create(u"OK", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, RECT{10, 10, 100, 40}, &page_, 1));
  ASSERT_TRUE(drawn.Create(u"X", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, RECT{10, 50, 100, 80}, &page_, 2));
  // The focus goes to the first button, to the second and back, so each button both gains and
  // loses it once at least.
  ok.SetFocus();
  drawn.SetFocus();
  ok.SetFocus();
  driver_->PumpUntilIdle();
  // The button type is a number in the low bits and not a flag, so it is cut out with the mask
  // before comparing.
  EXPECT_EQ(ok.GetButtonStyle() & BS_TYPEMASK, BS_PUSHBUTTON);
  // An owner-drawn button must keep its type; as a push button it would no longer be asked to draw
  // itself.
  EXPECT_EQ(drawn.GetButtonStyle() & BS_TYPEMASK, BS_OWNERDRAW);
}

// Accepts space through tilde, both ends included, and the empty text. Tab, 0x7f, full-width
// letters and kana are refused.
TEST(FieldFunctionsTest, PrintableAscii) {
  const std::pair<std::u16string, bool> cases[] = {
      {u"", true}, {u" mail.example.jp~", true}, {u"a\tb", false}, {u"Ａ", false}, {u"\x7f", false},
      {u"パス", false},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(IsPrintableAscii(text), want);
}

}  // namespace
