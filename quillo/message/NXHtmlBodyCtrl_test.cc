// The HTML body as the pages use it: link kinds by prefix, the document
// taken back out, and the arrow keys of an editable and a read-only body.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/Edit.h"
#include "platform/framework/WinApp.h"
#include "platform/htmledit/HtmlEditMessages.h"
#include "platform/htmledit/Scrivlet.h"
#include "platform/windows/Input.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/message/NXHtmlBodyCtrl.h"
#include "quillo/testing/QuilloTestSupport.h"

using namespace plat;

namespace {

TEST(HtmlBodyLinkKindTest, KindByPrefixWithoutCase) {
  // The mixed-case entries hold the comparison to ignoring case. "telephone:1" is a web link
  // because the colon belongs to the prefix: its first four letters are "tele", not "tel:".
  const std::pair<const char16_t*, int> cases[] = {
      {u"", kLinkNone},
      {u"mailto:a@example.jp", kLinkMail},
      {u"MAILTO:a@example.jp", kLinkMail},
      {u"Tel:0312345678", kLinkPhone},
      {u"image:\\pic.jpg", kLinkImage},
      {u"IMAGE:x", kLinkImage},
      {u"http://example.jp/", kLinkWeb},
      {u"mailto", kLinkWeb},  // no scheme without its colon
      {u"telephone:1", kLinkWeb},
  };
  for (auto [text, kind] : cases) EXPECT_EQ(NXHtmlBodyCtrl::LinkKindOf(text), kind);
}

// Stands in for the message page. It keeps each neighbour request's wParam in order and counts the
// field-edge reports, so a test can check both what arrived and how often.
class Page : public CWnd {
 public:
  std::vector<WPARAM> neighbours;
  int fieldEdges = 0;

 protected:
  // The comma operator drops push_back's void result and makes 0 the message's answer.
  LRESULT OnNeighbour(WPARAM w, LPARAM) { return neighbours.push_back(w), 0; }
  LRESULT OnFieldEdge(WPARAM, LPARAM) { return ++fieldEdges, 0; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Page, CWnd)
  ON_MESSAGE(WM_NX_SHOWNEIGHBOURMESSAGE, OnNeighbour)
  ON_MESSAGE(WM_NX_FIELDEDGE, OnFieldEdge)
END_MESSAGE_MAP()

class HtmlBodyTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    ASSERT_TRUE(InitializeHtmlEditCtrl(nullptr, 0));
    ASSERT_TRUE(page_.CreateEx(0, AfxRegisterWndClass(0), u"page", WS_POPUP | WS_VISIBLE, 0, 0, 480, 400, nullptr,
                               nullptr));
    // This child is the window the focus should go to when Up leaves the body. It needs page_ to
    // exist first, as its parent.
    ASSERT_TRUE(above_.CreateEx(0, AfxRegisterWndClass(0), u"above", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 480,
                                40, page_.m_hWnd, nullptr));
  }
  void TearDown() override {
    page_.DestroyWindow();
    QuilloTest::TearDown();
  }
  // The control is created as a plain window first, and SubclassDlgItem then attaches body_ to it
  // by its id. The view mode is set before the document is loaded, and the queue is pumped empty
  // so that a test's first key meets a settled control.
  void Make(bool readOnly, const std::u16string& html) {
    HWND control = CreateWindowExW(0, kHtmlEditClassName, u"", WS_CHILD | WS_VISIBLE | (readOnly ? ES_READONLY : 0),
                                   0, 50, 480, 120, page_.m_hWnd, reinterpret_cast<HMENU>(kHtmlBodyId), nullptr,
                                   nullptr);
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(body_.SubclassDlgItem(kHtmlBodyId, &page_));
    body_.SetUpFocusWnd(above_.m_hWnd);
    body_.SendMessage(HCM_SETVIEWMODE, readOnly ? 1 : 0);
    body_.SendMessage(HCM_LOADDOCUMENT, reinterpret_cast<WPARAM>(html.c_str()), readOnly ? 1 : 0);
    body_.SetFocus();
    driver_->PumpUntilIdle();
  }
  static std::u16string Lines(int n) {
    std::u16string html = u"<html><body>";
    for (int i = 0; i < n; ++i) html += u"line " + std::u16string(1, char16_t(u'a' + i % 26)) + u"<br>";
    return html + u"</body></html>";
  }

  Page page_;
  CWnd above_;
  NXHtmlBodyCtrl body_;
};

TEST_F(HtmlBodyTest, TheDocumentComesBackForMail) {
  // The string starts with text holding neither "bold" nor "text", so the searches below cannot
  // succeed on old content.
  Make(false, u"<html><body><b>bold</b> text</body></html>");
  std::u16string html = u"unchanged";
  ASSERT_TRUE(body_.GetHtml(&html, true));
  EXPECT_NE(html.find(u"bold"), std::u16string::npos);
  EXPECT_NE(html.find(u"text"), std::u16string::npos);
}

TEST_F(HtmlBodyTest, UpOnTheFirstLineOfAnEditableBodyLeavesItButNotWithShift) {
  Make(false, Lines(3));
  // Shift+Up comes first because the plain Up moves the focus away and ends the body's turn.
  driver_->KeyDown(VK_SHIFT);
  driver_->Key(VK_UP);
  driver_->KeyUp(VK_SHIFT);
  EXPECT_EQ(GetFocus(), body_.m_hWnd);
  driver_->Key(VK_UP);
  EXPECT_EQ(page_.fieldEdges, 1);
  EXPECT_EQ(GetFocus(), above_.m_hWnd);
}

TEST_F(HtmlBodyTest, ReadOnlyUpScrollsFirstAndLeavesAtTheTop) {
  Make(true, Lines(40));
  RECT client{};
  body_.GetClientRect(&client);
  // Two lines down gives exactly two presses of Up that scroll; the third finds the view at the
  // top.
  body_.SendMessage(HCM_SCROLLLINES, 2, reinterpret_cast<LPARAM>(&client));  // two lines down
  driver_->Key(VK_UP);
  driver_->Key(VK_UP);
  EXPECT_EQ(GetFocus(), body_.m_hWnd);  // each press scrolled a line
  EXPECT_EQ(page_.fieldEdges, 0);
  driver_->Key(VK_UP);  // the view cannot move: the focus goes up
  EXPECT_EQ(page_.fieldEdges, 1);
  EXPECT_EQ(GetFocus(), above_.m_hWnd);
}

TEST_F(HtmlBodyTest, ReadOnlyLeftAndRightShowTheNeighbouringMessage) {
  Make(true, Lines(3));
  driver_->Key(VK_LEFT);
  driver_->Key(VK_RIGHT);
  // Left reports 1 and Right reports 0, in the order pressed.
  EXPECT_EQ(page_.neighbours, (std::vector<WPARAM>{1, 0}));
}

}  // namespace
