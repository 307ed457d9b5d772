// The clickable body as a person uses it: links painted in their colours
// with the current one framed, pictograms as glyphs or "〓", Up and Down
// walking the links, a tap on a link asking the page for its menu, and the
// first paint asking the page to lay itself out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/SystemColors.h"
#include "platform/framework/GdiObjects.h"
#include "platform/framework/WinApp.h"
#include "platform/modules/Modules.h"
#include "platform/resources/Resources.h"
#include "platform/windows/Clipboard.h"
#include "platform/windows/Input.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/message/NXRichClickableView.h"
#include "quillo/pads/NXPictureCharSet.h"
#include "quillo/testing/QuilloTestSupport.h"

using namespace plat;

namespace {

// Captures hold pixels as 0xRRGGBB, so pure blue is 0x0000FF here.
constexpr uint32_t kBlack = 0x000000, kBlue = 0x0000FF;
// A COLORREF keeps red in the low byte and blue in the third, so the two must change places before
// a comparison with a captured pixel. The view's link colour 0xFF0000 becomes 0x0000FF, which is
// kBlue.
uint32_t Rgb(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// Pixels of one colour inside a rectangle of a capture.
int Count(const Image& shot, const RECT& r, uint32_t rgb) {
  // The bounds are clamped to the capture and right and bottom are exclusive, as in a RECT. A
  // rectangle that is empty, inverted or off the image counts 0, so an expectation of 0 proves
  // something only for a rectangle that covers the pixels meant.
  int n = 0;
  for (int y = std::max(0, int(r.top)); y < std::min(shot.height, int(r.bottom)); ++y)
    for (int x = std::max(0, int(r.left)); x < std::min(shot.width, int(r.right)); ++x) n += shot.At(x, y) == rgb;
  return n;
}

// Stands in for both the tool page and the page. Its handlers note what arrived and do nothing
// else, so a test can tell which of the two windows was asked and that the request itself moved no
// focus.
class Recorder : public CWnd {
 public:
  // Kept in order of arrival and compared as a whole vector, so a repeated or extra message fails
  // the test too.
  std::vector<UINT> heard;
  std::vector<std::pair<WPARAM, LPARAM>> menus, neighbours;
  int relayouts = 0;

 protected:
  // The comma operator records first and then yields 0 as the message result; the other handlers
  // use the same form.
  LRESULT OnFocusTabs(WPARAM, LPARAM) { return heard.push_back(WM_NX_FOCUSTABS), 0; }
  LRESULT OnFieldEdge(WPARAM, LPARAM) { return heard.push_back(WM_NX_FIELDEDGE), 0; }
  LRESULT OnMenu(WPARAM w, LPARAM l) { return menus.push_back({w, l}), 0; }
  LRESULT OnNeighbour(WPARAM w, LPARAM l) { return neighbours.push_back({w, l}), 0; }
  LRESULT OnRelayout(WPARAM, LPARAM) { return ++relayouts, 0; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Recorder, CWnd)
  ON_MESSAGE(WM_NX_FOCUSTABS, OnFocusTabs)
  ON_MESSAGE(WM_NX_FIELDEDGE, OnFieldEdge)
  ON_MESSAGE(WM_CONTEXTMENU, OnMenu)
  ON_MESSAGE(WM_NX_SHOWNEIGHBOURMESSAGE, OnNeighbour)
  ON_MESSAGE(WM_NX_RELAYOUT, OnRelayout)
END_MESSAGE_MAP()

constexpr char16_t kMail[] =
    u"Mail taro@x.jp today.\r\nSee http://a.jp/ or\r\ncall 03-1234-5678.\r\nA sign \uE000 here.";

// Builds the nesting the body expects: a tool page holds the page, which holds a focusable field
// (rows 0 to 40) above the body (rows 50 to 290). SetUp leaves the body out; a test calls Make, or
// creates its own views, once it has chosen whether glyphs are loaded. Helpers work in LF
// positions, where a line end counts as one character.
class ClickableViewTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    // Set before LoadLibrary, which has to find the rich edit module; the module in turn has to be
    // loaded before a body is created, because it registers the control's window class.
    setenv("CORVANE_MODULE_PATH", RICHED20_DIR, 1);
    richEdit_ = LoadLibrary(u"riched20.dll");
    ASSERT_NE(richEdit_, nullptr);
    ASSERT_TRUE(toolPage_.CreateEx(0, AfxRegisterWndClass(0), u"tool", WS_POPUP | WS_VISIBLE, 0, 0, 480, 640,
                                   nullptr, nullptr));
    ASSERT_TRUE(page_.CreateEx(0, AfxRegisterWndClass(0), u"page", WS_CHILD | WS_VISIBLE, 0, 0, 480, 600,
                               toolPage_.m_hWnd, nullptr));
    ASSERT_TRUE(above_.CreateEx(0, AfxRegisterWndClass(0), u"above", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 480,
                                40, page_.m_hWnd, nullptr));
  }
  // A failed ASSERT leaves this function but not the calling test, which then carries on with a
  // body that was not created.
  void Make(bool readOnly, const char16_t* text = kMail) {
    const DWORD style = WS_CHILD | WS_VISIBLE | ES_MULTILINE | (readOnly ? ES_READONLY : 0);
    ASSERT_TRUE(body_.Create(style, RECT{0, 50, 480, 290}, &page_, 100));
    body_.SetUpFocusWnd(above_.m_hWnd);
    body_.SetWindowText(text);
    // The caret must be in place before ScanLinks, which picks the current link from it. At
    // position 0 of kMail there is no link, so the nearest one, link 0, becomes current.
    body_.SetSel(0, 0);
    body_.ScanLinks();
    // Lets the first paint happen here, so tests start with a painted body and with the relayout
    // request it causes already recorded.
    driver_->PumpUntilIdle();
  }
  void TearDown() override {
    // The windows go before FreeLibrary, since the body's window procedure lives in the module.
    // Destroying the tool page takes its children, the page and the field, with it.
    body_.DestroyWindow();
    toolPage_.DestroyWindow();
    FreeLibrary(richEdit_);
    unsetenv("CORVANE_MODULE_PATH");
    QuilloTest::TearDown();
  }
  // The cell box of characters [from, to) on one line, client coordinates.
  RECT Cells(long from, long to) {
    // This is the rich edit form of the message: the point is returned through wParam and the
    // index goes in lParam. If the two positions lie on different rows, the right edge belongs to
    // another row and the box is meaningless.
    POINTL a{0, 0}, b{0, 0};
    body_.SendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&a), from);
    body_.SendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&b), to);
    return RECT{a.x, a.y, b.x, a.y + RowHeight()};
  }
  // The edit's row pitch (taller than the font's character height).
  int RowHeight() {
    // The pitch is the distance between the tops of the first two rows. When the second point is
    // not below the first there is nothing to measure, and the font's line height is used instead.
    POINTL first{0, 0}, second{0, 0};
    body_.SendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&first), 0);
    body_.SendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&second), body_.SendMessage(EM_LINEINDEX, 1));
    return second.y > first.y ? second.y - first.y : body_.LineHeight();
  }
  POINT Screen(long index) {
    const RECT r = Cells(index, index + 1);
    // Two pixels in from the left edge keeps the point in the leading part of the cell, so the hit
    // belongs to this character and not to the boundary with the next. Just the left and top of
    // the cell are used, so the last character of a row works as well.
    POINT p{r.left + 2, r.top + body_.LineHeight() / 2};
    body_.ClientToScreen(&p);
    return p;
  }
  // at() throws for a link that was not found, instead of reading past the ranges.
  int LinkStart(int i) const { return body_.Links().ranges.at(static_cast<size_t>(i)).start; }
  RECT LinkCells(int i) {
    const auto& r = body_.Links().ranges.at(static_cast<size_t>(i));
    return Cells(r.start, r.start + r.length);
  }

  // The clipboard has to be open and emptied before the new text is set. ASSERT_TRUE needs a void
  // function, and a failed open returns before the contents are touched.
  static void PutOnClipboard(const std::u16string& s) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(CF_UNICODETEXT, const_cast<char16_t*>(s.c_str()));
    CloseClipboard();
  }
  // The body in edit mode (as the compose page shows it) and in the view.
  std::pair<Image, Image> Shots(NXRichClickableView& view) {
    // Each capture follows an invalidate and a pump, so it shows a full repaint in the mode just
    // set. The view must come in editable and is handed back that way.
    view.Invalidate(FALSE);
    driver_->PumpUntilIdle();
    Image edit = driver_->Capture(view.m_hWnd);
    view.SetReadOnly(TRUE);
    view.Invalidate(FALSE);
    driver_->PumpUntilIdle();
    Image read = driver_->Capture(view.m_hWnd);
    view.SetReadOnly(FALSE);
    return {std::move(edit), std::move(read)};
  }

  HMODULE richEdit_ = nullptr;
  Recorder toolPage_, page_;
  CWnd above_;
  NXRichClickableView body_;
};

// Compares the whole picture with a reference image first, then checks single cells so that a
// failure says which rule broke.
TEST_F(ClickableViewTest, LinksAreUnderlinedInTheirColoursAndTheCurrentOneIsFramed) {
  LoadResourceLibrary();
  Make(true);
  ASSERT_EQ(body_.Links().ranges.size(), 3u);
  body_.SetFocus();
  driver_->PumpUntilIdle();
  EXPECT_EQ(body_.CurrentLink(), 0);

  Image shot = driver_->Capture(body_.m_hWnd);
  std::string why;
  EXPECT_TRUE(test::TestDriver::MatchesReference(shot, QUILLO_TESTDATA "/clickable_view.png", &why)) << why;
  // Normal text is black on white, links blue; only the current link has
  // its dotted frame, drawn in the link colour over the white background.
  const RECT normal = Cells(0, 4), current = LinkCells(0), other = LinkCells(1);
  EXPECT_GT(Count(shot, normal, kBlack), 0);
  EXPECT_EQ(Count(shot, normal, kBlue), 0);
  EXPECT_EQ(Count(shot, other, kBlack), 0);
  EXPECT_GT(Count(shot, other, kBlue), 0);
  // Other links are underlined: one row of their cells is nearly all blue.
  int widest = 0;
  for (LONG y = other.top; y < other.bottom; ++y)
    widest = std::max(widest, Count(shot, RECT{other.left, y, other.right, y + 1}, kBlue));
  // An underline fills nearly the whole width of one pixel row, while letters leave gaps. For a
  // link 70 pixels wide, more than 56 pixels in some row must be blue.
  EXPECT_GT(widest, (other.right - other.left) * 8 / 10);
  const RECT currentTop{current.left, current.top, current.right, current.top + 1};
  const RECT otherTop{other.left, other.top, other.right, other.top + 1};
  // The frame's top edge is dotted, so about half its pixels are blue; a third is asked for to
  // leave room for where the dots fall.
  EXPECT_GT(Count(shot, currentTop, kBlue), (current.right - current.left) / 3);
  EXPECT_EQ(Count(shot, otherTop, kBlue), 0);

  // A selection takes the highlight colours; the frame goes with the focus.
  body_.SetSel(0, 4);
  // SetSel alone does not move the current link; Synchronise makes it follow the caret.
  body_.Synchronise();
  body_.Invalidate(FALSE);
  driver_->PumpUntilIdle();
  shot = driver_->Capture(body_.m_hWnd);
  EXPECT_GT(Count(shot, normal, Rgb(GetSysColor(COLOR_HIGHLIGHT))), 0);
  above_.SetFocus();
  driver_->PumpUntilIdle();
  // Confirms the focus really moved; otherwise the two zero counts below would be testing the
  // wrong state.
  ASSERT_EQ(GetFocus(), above_.m_hWnd);
  shot = driver_->Capture(body_.m_hWnd);
  EXPECT_EQ(Count(shot, currentTop, kBlue), 0);
  EXPECT_EQ(Count(shot, normal, Rgb(GetSysColor(COLOR_HIGHLIGHT))), 0);
}

TEST_F(ClickableViewTest, EditModeDrawsLinksAsTextButPictogramsAsGlyphs) {
  LoadResourceLibrary();
  Make(false);
  body_.SetFocus();
  body_.Invalidate(FALSE);
  driver_->PumpUntilIdle();
  const Image shot = driver_->Capture(body_.m_hWnd);
  EXPECT_EQ(Count(shot, LinkCells(0), kBlue), 0);
  EXPECT_GT(Count(shot, LinkCells(0), kBlack), 0);
  // Glyph 0 is a red disc: its centre is red.
  const long sign = std::u16string_view(kMail).find(u'\uE000') - 3;  // CR LF counted once
  const RECT cell = Cells(sign, sign + 1);
  const uint32_t centre = shot.At((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
  EXPECT_GT(centre >> 16, 0xC0u);
  EXPECT_LT(centre & 0xFF, 0x60u);
}

TEST_F(ClickableViewTest, WithoutGlyphsAPictogramIsDrawnAsGeta) {
  // No resource library: no strips can load, whatever size was loaded before.
  AfxSetResourceHandle(nullptr);
  ASSERT_EQ(GetPictureCharSet(13), nullptr);
  ASSERT_EQ(GetWebPictureCharSet(13), nullptr);
  Make(true, u"\uE000\uE63E");
  body_.Invalidate(FALSE);
  driver_->PumpUntilIdle();
  const Image shot = driver_->Capture(body_.m_hWnd);
  // Both signs must leave black strokes and no pure red, so neither a blank cell nor the red disc
  // of glyph 0 would pass.
  for (long k : {0L, 1L}) {
    SCOPED_TRACE(k);
    const RECT cell = Cells(k, k + 1);
    EXPECT_GT(Count(shot, cell, kBlack), 10);
    EXPECT_EQ(Count(shot, cell, 0xFF0000), 0);
  }
}

TEST_F(ClickableViewTest, ATapOpensTheLinkMenuOnlyWhenDownAndLiftHitTheSameLink) {
  Make(true);
  driver_->TapAt(Screen(LinkStart(1) + 2).x, Screen(LinkStart(1) + 2).y);
  ASSERT_EQ(page_.menus.size(), 1u);
  EXPECT_EQ(page_.menus[0].first, reinterpret_cast<WPARAM>(body_.m_hWnd));
  EXPECT_EQ(body_.CurrentLink(), 1);
  std::u16string text;
  body_.GetLinkText(&text);
  EXPECT_EQ(text, u"http://a.jp/");
  EXPECT_EQ(body_.GetLinkKind(), NXLinkScanner::kWeb);

  // Moves the clock on between gestures, so that successive presses are not joined into a double
  // tap.
  driver_->AdvanceClock(1000);
  page_.menus.clear();
  // Pressed on link 0 and lifted on link 1. This and the tap on plain text share the check below:
  // neither may add a menu request.
  driver_->Drag(Screen(LinkStart(0) + 1), Screen(LinkStart(1) + 1));
  driver_->AdvanceClock(1000);
  driver_->TapAt(Screen(1).x, Screen(1).y);  // plain text
  EXPECT_TRUE(page_.menus.empty());
}

TEST_F(ClickableViewTest, TheFirstPaintAsksThePageToLayOutOnce) {
  Make(true);
  EXPECT_EQ(page_.relayouts, 1);
  body_.Invalidate(FALSE);
  driver_->PumpUntilIdle();
  EXPECT_EQ(page_.relayouts, 1);
  // The height goes from 240 to 300, and the changed size brings a second request. The repaint
  // above, at the same size, brought none.
  body_.SetWindowPos(nullptr, 0, 50, 480, 300, SWP_NOZORDER);
  driver_->PumpUntilIdle();
  EXPECT_EQ(page_.relayouts, 2);
}

TEST_F(ClickableViewTest, ArrowKeysWalkTheLinksAndLeaveTheBody) {
  Make(true);
  body_.SetFocus();
  driver_->PumpUntilIdle();
  ASSERT_EQ(body_.CurrentLink(), 0);
  driver_->Key(VK_DOWN);
  EXPECT_EQ(body_.CurrentLink(), 1);
  driver_->Key(VK_DOWN);
  EXPECT_EQ(body_.CurrentLink(), 2);
  driver_->Key(VK_UP);
  EXPECT_EQ(body_.CurrentLink(), 1);
  // Past the last link, with the end of the text in view: the tool buttons.
  driver_->Key(VK_DOWN);
  // The first Down returns to link 2 and this one runs past it. The tool page records the request
  // without taking the focus, so the Up keys that follow still reach the body.
  driver_->Key(VK_DOWN);
  EXPECT_EQ(toolPage_.heard, std::vector<UINT>{WM_NX_FOCUSTABS});
  // Before the first: the field above.
  for (int i = 0; i < 3; ++i) driver_->Key(VK_UP);
  // From link 2, two Ups reach links 1 and 0, and the third leaves for the window given to
  // SetUpFocusWnd.
  EXPECT_EQ(GetFocus(), above_.m_hWnd);
  EXPECT_EQ(page_.heard, std::vector<UINT>{WM_NX_FIELDEDGE});

  body_.SetFocus();
  driver_->Key(VK_LEFT);
  driver_->Key(VK_RIGHT);
  using Posted = std::pair<WPARAM, LPARAM>;
  // Left is reported with wParam 1 and Right with 0.
  EXPECT_EQ(page_.neighbours, (std::vector<Posted>{{1, 0}, {0, 0}}));
}

int DifferentPixels(const Image& a, const Image& b) {
  // Pictures of different size give -1, which also fails a comparison with 0.
  if (a.width != b.width || a.height != b.height) return -1;
  int n = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) n += a.At(x, y) != b.At(x, y);
  return n;
}

// Edits as the compose page makes them; after each the links, the glyphs
// and the runs are what a fresh view of the same text paints.
TEST_F(ClickableViewTest, EditsPaintWhatAFreshViewOfTheSameTextPaints) {
  LoadResourceLibrary();
  enum Op { kSelect, kType, kBack, kDelete, kReplace, kPaste, kUndo };
  // Positions a and b serve kSelect, and text serves typing, replacing and pasting. A selection of
  // 0 to -1 takes the whole text.
  struct Step {
    Op op;
    long a = 0, b = 0;
    std::u16string text = {};
  };
  // Cases aim at places where links or pictograms change beyond the edited characters. Backspace
  // at caret 5 removes the space at 4, so "Mail" runs into the address; deleting 10 to 30 leaves
  // "taro@" directly before "://a.jp/".
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // kMail in LF positions: mail link 5-13, web link 26-37, the phone
  // number from 47, the pictogram at 68.
  const std::vector<Case> cases = {
      {"type inside a link", {{kSelect, 8, 8}, {kType, 0, 0, u"xy"}}},
      {"type before a link", {{kSelect, 5, 5}, {kType, 0, 0, u"a "}}},
      {"join a word to a link", {{kSelect, 5, 5}, {kBack}}},
      {"split a link", {{kSelect, 31, 31}, {kType, 0, 0, u" "}}},
      {"delete across two links", {{kSelect, 10, 30}, {kDelete}}},
      {"type before a pictogram", {{kSelect, 68, 68}, {kType, 0, 0, u"ab"}}},
      {"delete a pictogram", {{kSelect, 69, 69}, {kBack}}},
      {"pad pictogram into a link", {{kSelect, 30, 30}, {kReplace, 0, 0, u"\uE63E"}}},
      {"paste lines across a pictogram",
       {{kSelect, 60, 70}, {kPaste, 0, 0, u"one\r\ntwo http://b.jp/ \uE001\r\nthree"}}},
      {"paste lines, then undo", {{kSelect, 20, 40}, {kPaste, 0, 0, u"x@y.jp\r\n\uE001\r\n"}, {kUndo}}},
      {"replace everything", {{kSelect, 0, -1}, {kType, 0, 0, u"\uE000 a@b.jp"}}},
  };
  // Edited and fresh views share this path, with the same parent, place and size, so a pixel
  // difference can come from the edits alone.
  auto make = [&](NXRichClickableView& view, const char16_t* text, long start, long end) {
    ASSERT_TRUE(view.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, RECT{0, 50, 480, 290}, &page_, 100));
    view.SetWindowText(text);
    view.SetSel(start, end);
    view.ScanLinks();
    driver_->PumpUntilIdle();
  };
  // The rich edit reports changes to its parent just when the event mask asks for it, and the view
  // must stay correct either way, so every case runs with and without.
  for (const bool notified : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (notified ? ", with change notifications" : ""));
      NXRichClickableView body;
      make(body, kMail, 0, 0);
      // The pages hear changes; a bare control does not.
      if (notified) body.SendMessage(EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_UPDATE | ENM_SCROLL);
      // Nothing is pumped between steps, so a run of edits reaches the view before the paint that
      // has to show its result.
      for (const Step& s : c.steps) {
        switch (s.op) {
          case kSelect: body.SetSel(s.a, s.b); break;
          case kType:
            // One message per character, so "xy" is two separate changes and not one insertion.
            for (char16_t ch : s.text) body.SendMessage(WM_CHAR, ch, 1);
            break;
          case kBack: body.SendMessage(WM_CHAR, VK_BACK, 1); break;
          // Delete produces no character, so it is sent as a key press, unlike Backspace, whose
          // character code equals VK_BACK.
          case kDelete: body.SendMessage(WM_KEYDOWN, VK_DELETE, 1); break;
          case kReplace: body.SendMessage(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(s.text.c_str())); break;
          case kPaste:
            PutOnClipboard(s.text);
            body.SendMessage(WM_PASTE);
            break;
          case kUndo: body.SendMessage(WM_UNDO); break;
        }
      }
      driver_->PumpUntilIdle();
      long start = 0, end = 0;
      // The selection is carried over to the fresh view, because the caret decides the current
      // link and so the painting.
      body.GetSel(start, end);
      std::u16string text;
      body.GetTextLF(&text);
      NXLinkScanner scan;
      scan.Scan(text);
      // Fatal, because the loop below indexes both lists by the expected count.
      ASSERT_EQ(body.Links().ranges.size(), scan.ranges.size());
      for (size_t i = 0; i < scan.ranges.size(); ++i) {
        EXPECT_EQ(body.Links().ranges[i].start, scan.ranges[i].start) << i;
        EXPECT_EQ(body.Links().ranges[i].length, scan.ranges[i].length) << i;
        EXPECT_EQ(body.Links().ranges[i].type, scan.ranges[i].type) << i;
      }
      const auto [edit, read] = Shots(body);
      CString window;
      body.GetWindowText(window);
      // The text has been read by now, and the edited view has to go before the fresh one is
      // created in the same place.
      body.DestroyWindow();

      NXRichClickableView fresh;
      make(fresh, window.GetString(), start, end);
      const auto [freshEdit, freshRead] = Shots(fresh);
      EXPECT_EQ(DifferentPixels(edit, freshEdit), 0);
      EXPECT_EQ(DifferentPixels(read, freshRead), 0);
      fresh.DestroyWindow();
    }
  }
}

// A number run on into a mail address (after a failed address) makes two
// links that touch: a tap on the address's first character opens it.
TEST_F(ClickableViewTest, ATapOnTheFirstCharacterOfALinkRightAfterAnotherOpensIt) {
  Make(true, u"call @090-1234-5678a@b.jp now");
  ASSERT_EQ(body_.Links().ranges.size(), 2u);
  // The number fills positions 6 to 18 and the address starts at 19, so 19 is both the end of one
  // link and the start of the next. The tap has to be settled in favour of the character under it.
  ASSERT_EQ(LinkStart(1), 19);
  driver_->TapAt(Screen(19).x, Screen(19).y);
  ASSERT_EQ(page_.menus.size(), 1u);
  std::u16string text;
  body_.GetLinkText(&text);
  EXPECT_EQ(text, u"a@b.jp");
  EXPECT_EQ(body_.GetLinkKind(), NXLinkScanner::kMail);
}

}  // namespace
