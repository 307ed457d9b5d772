#include "quillo/pads/NXPictureCharSet.h"

#include <gtest/gtest.h>

#include "platform/controls/Edit.h"
#include "platform/drawing/GdiText.h"
#include "platform/drawing/SystemColors.h"
#include "platform/framework/WinApp.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/foundation/MailFont.h"
#include "quillo/testing/QuilloTestSupport.h"

using namespace plat;

namespace {

uint32_t Rgb(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

class PictureCharSetTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    LoadResourceLibrary();
  }
};

// A white 32-bit canvas in a memory context.
struct Canvas {
  Canvas(int w, int h) {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(nullptr, w, h);
    old = SelectObject(dc, bitmap);
    RECT all{0, 0, w, h};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  uint32_t At(int x, int y) const { return Rgb(GetPixel(dc, x, y)); }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

// Every text size has glyphs (large decorated text too): the nearest strip
// at or above it, and above 64 the largest.
TEST_F(PictureCharSetTest, SizeRuleGivesEveryTextSizeAStrip) {
  struct Case {
    int size;
    int glyph;  // 0: no set
  } cases[] = {{1, 13},  {12, 13}, {13, 13}, {14, 24}, {24, 24},  {25, 32},
               {32, 32}, {33, 64}, {65, 64}, {72, 64}, {300, 64}, {0, 0}, {-5, 0}};
  for (const Case& c : cases) {
    for (auto* get : {&GetPictureCharSet, &GetWebPictureCharSet}) {
      NXPictureCharSet* set = get(c.size);
      if (!c.glyph) {
        EXPECT_EQ(set, nullptr) << c.size;
        continue;
      }
      ASSERT_NE(set, nullptr) << c.size;
      EXPECT_EQ(set->glyphSize(), c.glyph);
      EXPECT_EQ(set->columns(), 12);
      EXPECT_EQ(set->bitmapWidth(), 12 * c.glyph);
    }
  }
  NXPictureCharSet* pictograms = GetPictureCharSet(32);
  EXPECT_EQ(pictograms->rows(), 14);  // the last glyph in column 6 of row 13
  EXPECT_EQ(pictograms->glyphCount(), 163);
  EXPECT_EQ(pictograms->GetCode(162), 0xE095);
  EXPECT_EQ(pictograms->GetCode(163), 0);
  EXPECT_EQ(pictograms->GetCode(-1), 0);
  NXPictureCharSet* web = GetWebPictureCharSet(32);
  EXPECT_EQ(web->rows(), 21);
  EXPECT_EQ(web->GetIndex(0xE70B), 134);
  // Each size keeps its own loaded set: one window paints several sizes.
  NXPictureCharSet* small = GetPictureCharSet(13);
  EXPECT_NE(small, pictograms);
  EXPECT_EQ(GetPictureCharSet(20), GetPictureCharSet(24));
  EXPECT_EQ(small->glyphSize(), 13);
  EXPECT_EQ(GetPictureCharSet(13), small);
}

TEST_F(PictureCharSetTest, CodesAreKnownBeforeAnyStripIsLoaded) {
  NXPictureCharSet set(NXPictureCharSet::Kind::kPictograms);
  EXPECT_EQ(set.GetIndex(0xE000), 0);
  EXPECT_EQ(set.GetIndex(0xE097), -1);
  EXPECT_EQ(set.GetCode(0), 0);  // no glyph to draw yet
  Canvas canvas(40, 40);
  EXPECT_FALSE(set.DrawChar(canvas.dc, RECT{0, 0, 32, 32}, 0xE000, false, false));
  EXPECT_FALSE(set.Load(20));
  EXPECT_TRUE(set.Load(13));
  EXPECT_EQ(set.GetCode(0), 0xE000);
}

TEST_F(PictureCharSetTest, WithoutTheResourceLibraryNothingLoads) {
  AfxSetResourceHandle(nullptr);
  NXPictureCharSet set(NXPictureCharSet::Kind::kWebPictograms);
  EXPECT_FALSE(set.Load(24));
  EXPECT_EQ(set.GetSafeHandle(), nullptr);
  EXPECT_EQ(set.glyphCount(), 0);
}

TEST_F(PictureCharSetTest, DrawsGlyphsAndTheSelectionMark) {
  Canvas canvas(100, 40);
  // Glyph 0 of each set is a red disc; its centre is red and its corner white.
  EXPECT_TRUE(DrawPictureChar(canvas.dc, 0, 0, 0xE000, 32));
  EXPECT_TRUE(DrawPictureChar(canvas.dc, 40, 0, 0xE63E, 32));
  EXPECT_FALSE(DrawPictureChar(canvas.dc, 0, 0, u'あ', 32));
  EXPECT_FALSE(DrawPictureChar(canvas.dc, 0, 0, 0xE097, 32));  // inside the range, in no set
  EXPECT_TRUE(DrawPictureChar(canvas.dc, 0, 0, 0xE000, 40));  // large text: the 64-pixel glyphs
  EXPECT_FALSE(DrawPictureChar(canvas.dc, 0, 0, 0xE000, 0));
  for (int x : {16, 56}) {
    const uint32_t centre = canvas.At(x, 16);
    EXPECT_GT(centre >> 16, 0xC0u) << x;
    EXPECT_LT(centre & 0xFF, 0x60u) << x;
  }
  EXPECT_EQ(canvas.At(1, 1), 0xFFFFFFu);
  EXPECT_EQ(canvas.At(80, 16), 0xFFFFFFu);

  // The mark is the highlight colour, or the face colour without the focus.
  const RECT cell{0, 0, 33, 32};
  NXPictureCharSet::DrawSelectionMark(canvas.dc, cell, true);
  EXPECT_EQ(canvas.At(1, 1), Rgb(GetSysColor(COLOR_HIGHLIGHT)));
  NXPictureCharSet::DrawSelectionMark(canvas.dc, cell, false);
  EXPECT_EQ(canvas.At(1, 1), Rgb(GetSysColor(COLOR_BTNFACE)));
}

// A colour glyph keeps its colours: it stands on the cell's background (the
// context's background colour, or the selection colour when selected), not
// on a white square, and a selection is never inverted into it.
TEST_F(PictureCharSetTest, AGlyphKeepsItsColoursOnTheCellsBackground) {
  Canvas plain(40, 40);
  ASSERT_TRUE(DrawPictureChar(plain.dc, RECT{0, 0, 32, 32}, 0xE000, 32));
  const uint32_t centre = plain.At(16, 16);
  const COLORREF row = RGB(200, 220, 160);  // a list row's own colour
  struct Case {
    bool selected;
    uint32_t corner;
  } cases[] = {{false, Rgb(row)}, {true, Rgb(GetSysColor(COLOR_HIGHLIGHT))}};
  for (const Case& c : cases) {
    Canvas canvas(40, 40);
    RECT all{0, 0, 40, 40};
    CBrush back(row);
    FillRect(canvas.dc, &all, back);
    SetBkColor(canvas.dc, row);
    const RECT cell{0, 0, 32, 32};
    RECT stand = cell;
    DrawText(canvas.dc, u"\u3013", 1, &stand, DT_SINGLELINE);  // the text's stand-in
    ASSERT_TRUE(DrawPictureChar(canvas.dc, cell, 0xE000, 32, c.selected));
    EXPECT_EQ(canvas.At(1, 1), c.corner) << c.selected;
    EXPECT_EQ(canvas.At(31, 16), c.corner) << c.selected;
    EXPECT_EQ(canvas.At(16, 16), centre) << c.selected;
  }
}

TEST_F(PictureCharSetTest, EditControlsPaintGlyphsInPictogramCells) {
  HWND parent = CreateWindowExW(0, u"Dialog", u"", WS_POPUP | WS_VISIBLE, 0, 100, 300, 80, nullptr, nullptr,
                                nullptr, nullptr);
  HWND edit = CreateWindowExW(0, kEditClass, u"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE, 10, 10, 280,
                              60, parent, nullptr, nullptr, nullptr);
  const std::u16string text = u"絵文字\uE000と\uE63Eと\uE0CC\r\nabc\uE757";
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  driver_->PumpUntilIdle();
  const Image plain = driver_->Capture(edit);

  InstallPictureCharSets();
  SendMessageW(edit, EM_SETSEL, 3, 4);  // the first pictogram selected
  SetFocus(edit);
  InvalidateRect(edit, nullptr, TRUE);
  driver_->PumpUntilIdle();
  const Image shot = driver_->Capture(edit);
  SetPictogramPainter(nullptr);
  EXPECT_NE(shot.pixels, plain.pixels);
  std::string why;
  EXPECT_TRUE(test::TestDriver::MatchesReference(shot, QUILLO_TESTDATA "/edit_pictograms.png", &why)) << why;
  DestroyWindow(parent);
}

// The mail font's 24-pixel text has a taller line than 24; its pictograms
// still come from the 24-pixel strip, drawn one to one, not from the 32-pixel
// strip shrunk into the cell.
TEST_F(PictureCharSetTest, EditsDrawPictogramsFromTheStripOfTheirFontSize) {
  InstallPictureCharSets();
  Canvas wanted(24, 24);
  ASSERT_TRUE(DrawPictureChar(wanted.dc, RECT{0, 0, 24, 24}, 0xE000, 24));

  HWND parent = CreateWindowExW(0, u"Dialog", u"", WS_POPUP | WS_VISIBLE, 0, 100, 200, 60, nullptr, nullptr,
                                nullptr, nullptr);
  HWND edit = CreateWindowExW(0, kEditClass, u"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 60, parent, nullptr, nullptr,
                              nullptr);
  LOGFONT lf;
  MailFont::FillLogFont(&lf, 24, false);
  HFONT font = CreateFontIndirect(&lf);
  SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"\uE000"));
  driver_->PumpUntilIdle();
  const Image shot = driver_->Capture(edit);
  SetPictogramPainter(nullptr);
  DestroyWindow(parent);
  DeleteObject(font);

  bool found = false;
  for (int y = 0; !found && y + 24 <= shot.height; ++y) {
    for (int x = 0; !found && x + 24 <= shot.width; ++x) {
      bool same = true;
      for (int j = 0; same && j < 24; ++j)
        for (int i = 0; same && i < 24; ++i) same = shot.At(x + i, y + j) == wanted.At(i, j);
      found = same;
    }
  }
  EXPECT_TRUE(found) << "no 24-pixel glyph in the edit";
}

}  // namespace
