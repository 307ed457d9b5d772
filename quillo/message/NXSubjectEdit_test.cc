// The subject field as a person sees it: pictograms as glyphs or "〓", the
// selection highlighted across a pictogram, and the view mode's arrow keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/Edit.h"
#include "platform/drawing/SystemColors.h"
#include "platform/framework/GdiObjects.h"
#include "platform/framework/WinApp.h"
#include "platform/resources/Resources.h"
#include "platform/windows/Input.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/MailFont.h"
#include "quillo/message/NXSubjectEdit.h"
#include "quillo/pads/NXPictureCharSet.h"
#include "quillo/testing/QuilloTestSupport.h"

using namespace plat;

namespace {

// Parent window that takes the place of the message page and records what the field tells it: the
// direction of each request for a neighbouring message, and each field-edge message.
class Page : public CWnd {
 public:
  std::vector<WPARAM> neighbours;
  std::vector<UINT> heard;

 protected:
  LRESULT OnNeighbour(WPARAM w, LPARAM) { return neighbours.push_back(w), 0; }
  LRESULT OnFieldEdge(WPARAM, LPARAM) { return heard.push_back(WM_NX_FIELDEDGE), 0; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Page, CWnd)
  ON_MESSAGE(WM_NX_SHOWNEIGHBOURMESSAGE, OnNeighbour)
  ON_MESSAGE(WM_NX_FIELDEDGE, OnFieldEdge)
END_MESSAGE_MAP()

class SubjectEditTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    // Only the field's own painting may put glyphs on the edit's cells.
    savedPainter_ = GetPictogramPainter();
    SetPictogramPainter(nullptr);
    ASSERT_TRUE(page_.CreateEx(0, AfxRegisterWndClass(0), u"page", WS_POPUP | WS_VISIBLE, 0, 0, 480, 300, nullptr,
                               nullptr));
    // A plain sibling above the subject, used as the target of the Up key.
    ASSERT_TRUE(above_.CreateEx(0, AfxRegisterWndClass(0), u"above", WS_CHILD | WS_VISIBLE, 0, 0, 480, 40,
                                page_.m_hWnd, nullptr));
    ASSERT_TRUE(font_.CreateFromSystemSize(false, false));
  }
  // Creates the field in either mode. Font and text are set before the queue is pumped, so the
  // first paint, and the second one an editable field asks for, are over before a test acts.
  void Make(bool readOnly, const char16_t* text) {
    const DWORD style = WS_CHILD | WS_VISIBLE | ES_MULTILINE | (readOnly ? ES_READONLY : 0);
    ASSERT_TRUE(subject_.Create(style, RECT{0, 50, 480, 90}, &page_, 100));
    subject_.SetFont(&font_);
    subject_.SetUpFocusWnd(above_.m_hWnd);
    subject_.SetWindowText(text);
    driver_->PumpUntilIdle();
  }
  void TearDown() override {
    // The windows go before the saved painter is put back, so the field never paints with it.
    subject_.DestroyWindow();
    page_.DestroyWindow();
    SetPictogramPainter(savedPainter_);
    QuilloTest::TearDown();
  }
  // The width comes from where the next character starts, so this holds for a character followed
  // by another position on the same line. The height is a fixed 24 pixels.
  RECT Cell(int k) {
    const POINT a = subject_.PosFromChar(static_cast<UINT>(k));
    const POINT b = subject_.PosFromChar(static_cast<UINT>(k + 1));
    return RECT{a.x, a.y, b.x, a.y + 24};
  }
  uint32_t Centre(const Image& shot, int k) {
    const RECT r = Cell(k);
    return shot.At((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }

  PictogramPainter savedPainter_ = nullptr;
  Page page_;
  CWnd above_;
  MailFont font_;
  NXSubjectEdit subject_;
};

TEST_F(SubjectEditTest, PictogramsShowAsGlyphsAndTheSelectionCoversThem) {
  LoadResourceLibrary();
  // "Re: " fills indexes 0 to 3, which puts the first pictogram at 4. The space, "and" and another
  // space fill 5 to 9, and the second one lies at 10.
  Make(false, u"Re: \uE000 and \uE63E");
  subject_.Invalidate(FALSE);
  driver_->PumpUntilIdle();
  Image shot = driver_->Capture(subject_.m_hWnd);
  for (int k : {4, 10}) {
    SCOPED_TRACE(k);
    // Pixels read as 0xRRGGBB: the shift leaves red and the mask 0xFF leaves blue.
    EXPECT_GT(Centre(shot, k) >> 16, 0xC0u);  // glyph 0 of each set: a red disc
    EXPECT_LT(Centre(shot, k) & 0xFF, 0x60u);
  }
  // The corner of the cell is sampled while nothing is selected, to be compared after the
  // selection is drawn.
  const RECT plain = Cell(4);
  const uint32_t corner = shot.At(plain.left + 1, plain.top + 1);

  // Selected across the first pictogram: the text and the glyph's cell are
  // marked, the rest is not.
  subject_.SetFocus();
  // SetSel passes through no handler that repaints the selection. Shift and Right then extend it
  // to 8, and OnKeyDown's TrackSelection draws characters 2 to 7, among them the pictogram at 4.
  subject_.SetSel(2, 7);
  driver_->KeyDown(VK_SHIFT);
  driver_->Key(VK_RIGHT);
  driver_->KeyUp(VK_SHIFT);
  driver_->PumpUntilIdle();
  shot = driver_->Capture(subject_.m_hWnd);
  // GetSysColor returns 0xBBGGRR, so red and blue trade places to match the captured pixels:
  // 0xD77800 becomes 0x0078D7.
  const uint32_t highlight = ((GetSysColor(COLOR_HIGHLIGHT) & 0xFF) << 16) | (GetSysColor(COLOR_HIGHLIGHT) & 0xFF00) |
                             ((GetSysColor(COLOR_HIGHLIGHT) >> 16) & 0xFF);
  const RECT r3 = Cell(3);
  EXPECT_EQ(shot.At(r3.left + 1, r3.top + 1), highlight);
  EXPECT_NE(shot.At(plain.left + 1, plain.top + 1), corner);
  const RECT r12 = Cell(12);
  EXPECT_NE(shot.At(r12.left + 1, r12.top + 1), highlight);
  std::string why;
  EXPECT_TRUE(test::TestDriver::MatchesReference(shot, QUILLO_TESTDATA "/subject_selected.png", &why)) << why;
}

TEST_F(SubjectEditTest, WithoutGlyphsEachPictogramIsGeta) {
  // No resource library: no strips can load, whatever size was loaded before.
  AfxSetResourceHandle(nullptr);
  // Makes sure that neither set can be loaded; otherwise the pixel counts below would test the
  // wrong drawing.
  ASSERT_EQ(GetPictureCharSet(13), nullptr);
  ASSERT_EQ(GetWebPictureCharSet(13), nullptr);
  Make(true, u"\uE000\uE63E");
  subject_.Invalidate(FALSE);
  driver_->PumpUntilIdle();
  const Image shot = driver_->Capture(subject_.m_hWnd);
  for (int k : {0, 1}) {
    SCOPED_TRACE(k);
    // The substitute sign is drawn in black and the glyphs would show red. Counting over the whole
    // cell avoids relying on the exact place of a stroke.
    int black = 0, red = 0;
    const RECT r = Cell(k);
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x) {
        black += shot.At(x, y) == 0x000000;
        red += shot.At(x, y) == 0xFF0000;
      }
    EXPECT_GT(black, 10);
    EXPECT_EQ(red, 0);
  }
}

TEST_F(SubjectEditTest, AReadOnlySubjectStepsMessagesAndFields) {
  Make(true, u"Subject");
  subject_.SetFocus();
  driver_->Key(VK_LEFT);
  driver_->Key(VK_RIGHT);
  // In the order of the keys: Left asks with 1, Right with 0.
  EXPECT_EQ(page_.neighbours, (std::vector<WPARAM>{1, 0}));
  driver_->Key(VK_UP);
  // One Up key has two effects: the page hears of the field edge and the focus lands on the window
  // above.
  EXPECT_EQ(page_.heard, std::vector<UINT>{WM_NX_FIELDEDGE});
  EXPECT_EQ(GetFocus(), above_.m_hWnd);
}

}  // namespace
