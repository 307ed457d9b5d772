// The address field as a person uses it: the list check that selects the bad
// part, adding addresses, stepping whole addresses in a view field, taps in
// an editable field, where its lines break, and its own painting of
// pictograms and the highlight.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/controls/Edit.h"
#include "platform/framework/GdiObjects.h"
#include "platform/framework/WinApp.h"
#include "platform/text/CodePage.h"
#include "platform/windows/Input.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/NXAddressView.h"
#include "quillo/testing/QuilloTestSupport.h"

using namespace plat;

namespace {

struct Heard {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// A page that records what its address fields tell it; it lets the fields
// move the focus themselves.
class AddressPage : public CWnd {
 public:
  std::vector<Heard> heard;

 protected:
  LRESULT OnFieldEdge(WPARAM w, LPARAM l) { return heard.push_back({WM_NX_FIELDEDGE, w, l}), 0; }
  LRESULT OnNeighbour(WPARAM w, LPARAM l) { return heard.push_back({WM_NX_SHOWNEIGHBOURMESSAGE, w, l}), 0; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(AddressPage, CWnd)
  ON_MESSAGE(WM_NX_FIELDEDGE, OnFieldEdge)
  ON_MESSAGE(WM_NX_SHOWNEIGHBOURMESSAGE, OnNeighbour)
END_MESSAGE_MAP()

class AddressViewTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    ASSERT_TRUE(page_.CreateEx(0, AfxRegisterWndClass(0), u"page", WS_POPUP | WS_VISIBLE, 0, 0, 480, 640, nullptr,
                               nullptr));
    LOGFONT lf{};
    lf.lfHeight = -24;
    lf.lfWeight = FW_NORMAL;
    std::char_traits<char16_t>::copy(lf.lfFaceName, u"ＭＳ Ｐゴシック", 8);
    ASSERT_TRUE(font_.CreateFontIndirect(&lf));
    driver_->PumpUntilIdle();
  }
  void TearDown() override {
    page_.DestroyWindow();
    QuilloTest::TearDown();
  }
  void Make(NXAddressView& field, bool view, const char16_t* text, RECT r = RECT{100, 10, 460, 80}) {
    ASSERT_TRUE(field.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | (view ? ES_READONLY : 0), r, &page_, 100));
    field.SetFont(&font_);
    field.SetWindowText(text);
    driver_->PumpUntilIdle();
  }
  void MakeNeighbours(NXAddressView& field) {
    ASSERT_TRUE(above_.Create(WS_CHILD | WS_VISIBLE, RECT{10, 300, 200, 330}, &page_, 101));
    ASSERT_TRUE(below_.Create(WS_CHILD | WS_VISIBLE, RECT{10, 400, 200, 430}, &page_, 102));
    field.SetUpFocusWnd(above_.m_hWnd);
    field.SetDownFocusWnd(below_.m_hWnd);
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
  // A screen point inside character `ch` of the field.
  static POINT At(const NXAddressView& field, int ch) {
    POINT p = field.PosFromChar(static_cast<UINT>(ch));
    p.x += 4;
    p.y += 10;
    field.ClientToScreen(&p);
    return p;
  }
  std::vector<Heard> Take() { return std::exchange(page_.heard, {}); }

  AddressPage page_;
  CFont font_;
  CEdit above_, below_;
};

TEST_F(AddressViewTest, TheCheckSelectsTheFirstBadPartOfTheList) {
  struct Case {
    const char16_t* text;
    int code;
    std::pair<int, int> selected;
  };
  const Case cases[] = {
      {u"Taro <taro@example.jp>", 0, {0, 0}},
      {u"taro@example.jp, Hanako <hanako@example.jp>  ", 0, {0, 0}},
      {u"Taro taro@example.jp", 2, {0, 5}},                // the name and the space
      {u"<taro@example.jp", 2, {0, 1}},                    // '>' is missing
      {u"taro@example.jp>", 2, {15, 16}},                  // '<' is missing
      {u"taro@example.jp x", 3, {15, 17}},                 // after a bare address
      {u"Taro <taro@example.jp> x", 3, {22, 24}},          // after the '>'
      {u"no address", 1, {0, 10}},
      {u"a@example.jp, Hanako hanako@example.jp", 2, {14, 21}},  // the second entry
      {u"a@example.jp,,b@example.jp", 1, {13, 13}},               // an empty entry
      {u"\"Sato, Jiro\" <jiro@example.jp>; x@", 1, {32, 34}},    // a quoted comma
      {u"a@x.jp,\r\nb@x.jp x", 3, {15, 17}},                      // an entry after a line break
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    NXAddressView field;
    Make(field, false, c.text);
    field.CEdit::SetSel(0, 0);
    EXPECT_EQ(field.ValidateAddresses(), c.code);
    EXPECT_EQ(Sel(field), c.selected);
    EXPECT_EQ(field.GetValidatedText() == CString(c.text), c.code == 0);
  }

  // A view field is not checked.
  NXAddressView view;
  Make(view, true, u"no address");
  EXPECT_EQ(view.ValidateAddresses(), 0);
}

TEST_F(AddressViewTest, AddingAddressesKeepsOneSeparatorAndSelectsTheNewAddress) {
  struct Case {
    const char16_t* text;
    int caret;
    bool append;
    const char16_t* want;
    std::pair<int, int> selected;
  };
  const Case cases[] = {
      {u"", 0, false, u"b@x.jp", {0, 6}},
      {u"a@x.jp, ", 0, true, u"a@x.jp, b@x.jp", {8, 14}},
      {u"a@x.jp ,; ", 0, true, u"a@x.jp, b@x.jp", {8, 14}},
      {u"a@x.jp,", 7, false, u"a@x.jp, b@x.jp", {8, 14}},  // the caret at the end appends
      {u"a@x.jp, c@x.jp", 6, false, u"a@x.jp, b@x.jp, c@x.jp", {8, 14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.want, c.want + std::char_traits<char16_t>::length(c.want)));
    NXAddressView field;
    Make(field, false, c.text);
    field.CEdit::SetSel(c.caret, c.caret);
    field.InsertAddress(u"b@x\uE000.jp", c.append);  // a pictogram never reaches the list
    EXPECT_EQ(Text(field), c.want);
    EXPECT_EQ(Sel(field), c.selected);
    EXPECT_EQ(field.GetValidatedText(), CString(c.want));
  }

  NXAddressView field;
  Make(field, false, u"Taro\r\n <taro@x.jp>,");
  CStringArray picked;
  picked.Add(u"b@x.jp");
  picked.Add(u"c@x.jp");
  field.SetAddressList(picked);
  EXPECT_EQ(Text(field), u"Taro\r\n <taro@x.jp>, b@x.jp, c@x.jp");
  CStringArray list;
  field.GetAddressList(list);
  ASSERT_EQ(list.GetSize(), 3);
  EXPECT_EQ(list[0], CString(u"Taro  <taro@x.jp>"));
  EXPECT_EQ(list[2], CString(u"c@x.jp"));

  // The selected address gives way to the picked one.
  field.CEdit::SetSel(20, 26);
  field.PickAddressAtCaret();
  EXPECT_EQ(field.GetCurrentAddress(), 1);
  field.ReplaceSelectedAddress(u"Jiro <jiro@x.jp>");
  EXPECT_EQ(Text(field), u"Taro\r\n <taro@x.jp>, Jiro <jiro@x.jp>, c@x.jp");
  EXPECT_EQ(Sel(field), std::make_pair(20, 36));
}

// An empty list is kept like any other, so every way of changing the text
// must still make the field read its list again.
TEST_F(AddressViewTest, AnEmptyFieldReadsItsListAgainAfterEveryKindOfChange) {
  NXAddressView field;
  Make(field, false, u"");
  auto count = [&] {
    CStringArray list;
    field.GetAddressList(list);
    return list.GetSize();
  };
  EXPECT_EQ(count(), 0);
  field.SendMessage(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u"a@x.jp, b@x.jp"));
  EXPECT_EQ(count(), 2);
  field.SetWindowText(u"");
  EXPECT_EQ(count(), 0);
  field.SetFocus();
  driver_->Text(u"c@x.jp");
  EXPECT_EQ(count(), 1);
  field.SetSel(0, -1);
  field.SendMessage(WM_CLEAR);
  EXPECT_EQ(count(), 0);
  field.SendMessage(EM_UNDO);
  EXPECT_EQ(count(), 1);
}

TEST_F(AddressViewTest, UpAndDownInAViewFieldStepWholeAddressesAndLeaveAtTheEnds) {
  NXAddressView field;
  Make(field, true, u"a@x.jp, b@x.jp, c@x.jp");
  MakeNeighbours(field);
  field.SetFocus();
  driver_->PumpUntilIdle();
  EXPECT_EQ(Sel(field), std::make_pair(0, 6));  // the focus selects the first address
  Take();

  driver_->Key(VK_DOWN);
  EXPECT_EQ(Sel(field), std::make_pair(8, 14));
  driver_->Key(VK_DOWN);
  EXPECT_EQ(Sel(field), std::make_pair(16, 22));
  auto heard = Take();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].message, WM_NX_FIELDEDGE);
  EXPECT_EQ(heard[0].wParam, 4u);
  EXPECT_EQ(heard[1].wParam, 4u);

  driver_->Key(VK_DOWN);  // past the last address: the next field
  EXPECT_EQ(GetFocus(), below_.m_hWnd);
  heard = Take();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].wParam, 2u);
  EXPECT_EQ(heard[0].lParam, reinterpret_cast<LPARAM>(below_.m_hWnd));

  field.SetFocus();  // back: the address it left
  driver_->PumpUntilIdle();
  EXPECT_EQ(Sel(field), std::make_pair(16, 22));
  driver_->Key(VK_UP);
  driver_->Key(VK_UP);
  EXPECT_EQ(Sel(field), std::make_pair(0, 6));
  heard = Take();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1].wParam, 3u);
  driver_->Key(VK_UP);
  EXPECT_EQ(GetFocus(), above_.m_hWnd);
  heard = Take();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].wParam, 1u);

  // Without neighbours the field keeps the focus at both ends.
  field.SetUpFocusWnd(nullptr);
  field.SetDownFocusWnd(nullptr);
  field.SetFocus();
  driver_->PumpUntilIdle();
  driver_->Key(VK_UP);
  EXPECT_EQ(GetFocus(), field.m_hWnd);
  driver_->Key(VK_DOWN);
  driver_->Key(VK_DOWN);
  driver_->Key(VK_DOWN);
  EXPECT_EQ(GetFocus(), field.m_hWnd);
  EXPECT_EQ(Sel(field), std::make_pair(16, 22));
}

// The sender's field: a name with a comma and quotes is one entry, selected
// whole and broken into lines before its address, not at its comma.
TEST_F(AddressViewTest, AOneEntryFieldKeepsANameWithSeparatorsWhole) {
  const std::u16string sender = u"Taro \"T\", Sales Department<testuser@localhost>";
  NXAddressView field;
  Make(field, true, sender.c_str());
  field.SetOneEntry();
  driver_->PumpUntilIdle();
  field.SetFocus();
  driver_->PumpUntilIdle();
  EXPECT_EQ(field.GetAddressCount(), 1);
  EXPECT_EQ(Sel(field), std::make_pair(0, static_cast<int>(sender.size())));
  ASSERT_GE(field.GetLineCount(), 2);
  EXPECT_EQ(field.LineIndex(1), static_cast<int>(sender.find(u'<')));
}

TEST_F(AddressViewTest, LeftAndRightInAViewFieldAskForTheNeighbouringMessageUnlessShiftOrCtrlIsDown) {
  NXAddressView field;
  Make(field, true, u"a@x.jp, b@x.jp");
  field.SetFocus();
  driver_->PumpUntilIdle();
  Take();
  driver_->Key(VK_LEFT);
  driver_->Key(VK_RIGHT);
  for (UINT modifier : {VK_SHIFT, VK_CONTROL}) {
    driver_->KeyDown(modifier);
    driver_->Key(VK_LEFT);
    driver_->Key(VK_RIGHT);
    driver_->KeyUp(modifier);
  }
  driver_->Text(u"x");
  const auto heard = Take();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].message, WM_NX_SHOWNEIGHBOURMESSAGE);
  EXPECT_EQ(heard[0].wParam, 1u);  // previous
  EXPECT_EQ(heard[1].wParam, 0u);  // next
  EXPECT_EQ(Sel(field), std::make_pair(0, 6));
  EXPECT_EQ(Text(field), u"a@x.jp, b@x.jp");

  // In an editable field Left at its start goes to the label.
  NXAddressView edit;
  Make(edit, false, u"a@x.jp", RECT{100, 100, 460, 170});
  CEdit label;
  ASSERT_TRUE(label.Create(WS_CHILD | WS_VISIBLE, RECT{10, 100, 90, 130}, &page_, 103));
  edit.SetLeftFocusWnd(label.m_hWnd);
  edit.SetFocus();
  edit.CEdit::SetSel(1, 1);
  driver_->Key(VK_LEFT);
  EXPECT_EQ(GetFocus(), edit.m_hWnd);
  driver_->Key(VK_LEFT);
  EXPECT_EQ(GetFocus(), label.m_hWnd);
}

TEST_F(AddressViewTest, AViewFieldSelectsTheAddressComeIntoTappedOrLeftByTheAreaMode) {
  NXAddressView field;
  // One address a line.
  Make(field, true, u"a@example.jp, b@example.jp, c@example.jp", RECT{100, 10, 300, 120});
  MakeNeighbours(field);
  ASSERT_EQ(field.GetLineCount(), 3);
  ASSERT_EQ(field.LineIndex(2), 28);

  // Up from the field below: the page lets the field see the key first.
  below_.SetFocus();
  MSG up{below_.m_hWnd, WM_KEYDOWN, VK_UP, 0, 0, {0, 0}};
  EXPECT_FALSE(field.PreTranslateMessage(&up));
  field.SetFocus();
  driver_->PumpUntilIdle();
  EXPECT_EQ(Sel(field), std::make_pair(28, 40));
  EXPECT_EQ(field.GetCurrentAddress(), 2);

  below_.SetFocus();
  driver_->PumpUntilIdle();
  const POINT p = At(field, 16);
  driver_->TapAt(p.x, p.y);
  EXPECT_EQ(GetFocus(), field.m_hWnd);
  EXPECT_EQ(Sel(field), std::make_pair(14, 26));

  // The area mode moves a bare caret; leaving it selects its address.
  field.Begin();
  driver_->Key(VK_LEFT);
  driver_->Key(VK_LEFT);
  const auto [start, end] = Sel(field);
  EXPECT_EQ(start, end);
  field.End();
  EXPECT_EQ(Sel(field), std::make_pair(0, 12));
}

TEST_F(AddressViewTest, ATapInAnEditableFieldSelectsTheTappedAddressOnce) {
  NXAddressView field;
  Make(field, false, u"a@example.jp, b@example.jp");
  field.SetFocus();
  driver_->PumpUntilIdle();

  POINT p = At(field, 16);
  driver_->TapAt(p.x, p.y);
  EXPECT_EQ(Sel(field), std::make_pair(14, 26));
  EXPECT_EQ(field.GetCurrentAddress(), 1);

  // On the address already selected the caret stays where it fell.
  driver_->AdvanceClock(1000);
  p = At(field, 20);
  driver_->TapAt(p.x, p.y);
  const auto [start, end] = Sel(field);
  EXPECT_EQ(start, end);
  EXPECT_GE(start, 20);
  EXPECT_LE(start, 21);

  // A drag selects the dragged text, not an address.
  driver_->AdvanceClock(1000);
  driver_->Drag(At(field, 1), At(field, 5));
  const auto dragged = Sel(field);
  EXPECT_LE(dragged.first, 2);
  EXPECT_GE(dragged.second, 5);
  EXPECT_LT(dragged.second, 12);

  // The first address, from another one.
  driver_->AdvanceClock(1000);
  p = At(field, 3);
  driver_->TapAt(p.x, p.y);
  EXPECT_EQ(Sel(field), std::make_pair(0, 12));
}

TEST_F(AddressViewTest, ATextChangeSwitchesDrawingBackOnButLeavesAHiddenFieldHidden) {
  NXAddressView field;
  Make(field, false, u"a@x.jp");
  field.SetRedraw(FALSE);
  field.InsertAddress(u"b@x.jp", true);
  EXPECT_TRUE(field.IsWindowVisible());

  field.ShowWindow(SW_HIDE);
  field.InsertAddress(u"c@x.jp", true);
  EXPECT_FALSE(field.IsWindowVisible());
  EXPECT_EQ(Text(field), u"a@x.jp, b@x.jp, c@x.jp");
}

// Where the lines of a field begin, in a field as wide as `fits` measures
// plus a little: whole entries move down; only an entry longer than a line
// breaks inside, a named one before its "<", a bare one before its "@"; a
// bracketed address longer than a line is cut at the edge, not at its "@".
TEST_F(AddressViewTest, LinesBreakBetweenEntriesAndInsideOnlyOneLongerThanALine) {
  struct Case {
    const char16_t* text;
    const char16_t* fits;  // the widest piece one line must hold
    std::vector<std::u16string> starts;
  } cases[] = {
      {u"a1@example.jp, a2@example.jp", u"a1@example.jp,", {u"a1@", u"a2@"}},
      {u"a1@example.jp, a2@example.jp", u"@example.jp,", {u"a1", u"@example.jp, ", u"a2", u"@example.jp"}},
      {u"鈴木 花子 <hanako@example.jp>, b@x.jp", u"<hanako@example.jp>,", {u"鈴木", u"<hanako", u"b@x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::WideToUtf8(std::u16string(c.text)) + " in " + plat::WideToUtf8(std::u16string(c.fits)));
    NXAddressView field;
    Make(field, false, u"");
    CDC* dc = field.GetDC();
    CFont* old = dc->SelectObject(&font_);
    RECT m{0, 0, 0, 0};
    dc->DrawText(c.fits, &m, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    dc->SelectObject(old);
    field.ReleaseDC(dc);
    field.MoveWindow(100, 10, m.right + 8, 300, TRUE);
    field.SetWindowText(c.text);
    driver_->PumpUntilIdle();
    const std::u16string text(c.text);
    std::vector<std::u16string> starts;
    for (int line = 0; line < field.GetLineCount(); ++line) {
      const int at = field.LineIndex(line);
      const int next = line + 1 < field.GetLineCount() ? field.LineIndex(line + 1) : static_cast<int>(text.size());
      starts.push_back(text.substr(static_cast<size_t>(at), static_cast<size_t>(next - at)));
    }
    ASSERT_EQ(starts.size(), c.starts.size()) ;
    for (size_t k = 0; k < starts.size(); ++k)
      EXPECT_EQ(plat::WideToUtf8(starts[k].substr(0, c.starts[k].size())), plat::WideToUtf8(c.starts[k])) << "line " << k;
    field.DestroyWindow();
  }
  // A bracketed address wider than the field: no line begins at its "@".
  NXAddressView field;
  Make(field, false, u"<averyveryverylongname@example.jp>", RECT{100, 10, 260, 300});
  const std::u16string text = u"<averyveryverylongname@example.jp>";
  ASSERT_GT(field.GetLineCount(), 1);
  for (int line = 1; line < field.GetLineCount(); ++line)
    EXPECT_NE(text[static_cast<size_t>(field.LineIndex(line))], u'@') << "line " << line;
}

class AddressViewPaintTest : public AddressViewTest {
 protected:
  void SetUp() override {
    AddressViewTest::SetUp();
    LoadResourceLibrary();
    // Only the field's own painting may put glyphs on the edit's cells.
    savedPainter_ = GetPictogramPainter();
    SetPictogramPainter(nullptr);
  }
  void TearDown() override {
    SetPictogramPainter(savedPainter_);
    AddressViewTest::TearDown();
  }
  PictogramPainter savedPainter_ = nullptr;
};

TEST_F(AddressViewPaintTest, PictogramsShowAsGlyphsAfterTheEditsOwnPaint) {
  NXAddressView field;
  Make(field, false, u"Taro\uE001 <taro@x.jp>, Hanako\uE63E <b@x.jp>");
  field.Invalidate(FALSE);
  driver_->PumpUntilIdle();
  std::string why;
  EXPECT_TRUE(test::TestDriver::MatchesReference(driver_->Capture(field.m_hWnd), QUILLO_TESTDATA "/address_edit.png",
                                                 &why))
      << why;
}

TEST_F(AddressViewPaintTest, AViewFieldHighlightsItsCurrentAddress) {
  NXAddressView field;
  Make(field, true, u"Taro <taro@x.jp>, Hanako\uE001 <hanako@x.jp>, c@x.jp");
  field.SetFocus();
  driver_->PumpUntilIdle();
  driver_->Key(VK_DOWN);
  ASSERT_EQ(Sel(field), std::make_pair(18, 39));
  std::string why;
  EXPECT_TRUE(test::TestDriver::MatchesReference(driver_->Capture(field.m_hWnd), QUILLO_TESTDATA "/address_view.png",
                                                 &why))
      << why;
}

}  // namespace
