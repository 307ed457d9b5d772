// Text: measuring agrees with drawing, line breaking, ellipsis, fallback
// glyphs and the face mapping onto the installed Japanese fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"

namespace plat {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);

class TextCanvas : public ::testing::Test {
 protected:
  void SetUp() override { Open(u"ＭＳ Ｐゴシック", -24, FW_NORMAL); }
  void TearDown() override { Close(); }

  void Open(const char16_t* face, int height, int weight, bool underline = false) {
    dc_ = CreateCompatibleDC(nullptr);
    bm_ = CreateCompatibleBitmap(dc_, kW, kH);
    oldBm_ = SelectObject(dc_, bm_);
    font_ = CreateFont(height, 0, 0, 0, weight, 0, underline, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
    oldFont_ = SelectObject(dc_, font_);
    Clear();
  }
  void Close() {
    SelectObject(dc_, oldFont_);
    SelectObject(dc_, oldBm_);
    DeleteObject(font_);
    DeleteObject(bm_);
    DeleteDC(dc_);
  }
  // The pixels `draw` leaves on a 32-bit and on a 24-bit surface, with the
  // fixture's font selected.
  void DrawAtEachDepth(const std::function<void(HDC)>& draw, std::vector<COLORREF> (&got)[2]) {
    for (int i = 0; i < 2; ++i) {
      BITMAPINFO info{};
      info.bmiHeader = {sizeof(BITMAPINFOHEADER), kW, -kH, 1, uint16_t(i ? 24 : 32), BI_RGB, 0, 0, 0, 0, 0};
      void* bits = nullptr;
      HDC dc = CreateCompatibleDC(nullptr);
      HBITMAP bm = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
      ASSERT_NE(bm, nullptr);
      HGDIOBJ oldBm = SelectObject(dc, bm);
      HGDIOBJ oldFont = SelectObject(dc, font_);
      draw(dc);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) got[i].push_back(GetPixel(dc, x, y));
      SelectObject(dc, oldFont);
      SelectObject(dc, oldBm);
      DeleteObject(bm);
      DeleteDC(dc);
    }
  }
  void Clear() {
    RECT r{0, 0, kW, kH};
    FillRect(dc_, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  int Width(const std::u16string& s) {
    SIZE sz{};
    EXPECT_TRUE(GetTextExtentPoint32(dc_, s.data(), int(s.size()), &sz));
    return sz.cx;
  }
  std::vector<COLORREF> Pixels() {
    std::vector<COLORREF> v;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) v.push_back(GetPixel(dc_, x, y));
    return v;
  }
  // Bounding box of pixels that are neither white nor `ignore`.
  RECT Ink(COLORREF ignore = kWhite) {
    RECT b{kW, kH, 0, 0};
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        COLORREF c = GetPixel(dc_, x, y);
        if (c == kWhite || c == ignore) continue;
        b = {std::min<int>(b.left, x), std::min<int>(b.top, y), std::max<int>(b.right, x + 1),
             std::max<int>(b.bottom, y + 1)};
      }
    return b;
  }

  static constexpr int kW = 400, kH = 200;
  HDC dc_{};
  HBITMAP bm_{};
  HFONT font_{};
  HGDIOBJ oldBm_{}, oldFont_{};
};

TEST_F(TextCanvas, MeasuringAndDrawingAgree) {
  TEXTMETRIC tm{};
  ASSERT_TRUE(GetTextMetrics(dc_, &tm));
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  EXPECT_GE(tm.tmHeight, 24);
  for (const std::u16string s : {u"日本語メール", u"Mixed 日本語 text, ＡＢＣ 123", u"ｶﾀｶﾅ and kana かな"}) {
    Clear();
    int w = Width(s);
    SIZE ex{};
    int fit = 0;
    std::vector<int> dx(s.size());
    ASSERT_TRUE(GetTextExtentExPoint(dc_, s.data(), int(s.size()), w - 1, &fit, dx.data(), &ex));
    EXPECT_EQ(ex.cx, w);
    EXPECT_EQ(dx.back(), w);
    EXPECT_EQ(fit, int(s.size()) - 1);  // the last character does not fit one pixel short

    RECT calc{10, 10, 10, 10};
    EXPECT_EQ(DrawText(dc_, s.data(), -1, &calc, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE), tm.tmHeight);
    EXPECT_EQ(calc.right - calc.left, w);
    EXPECT_EQ(calc.bottom - calc.top, tm.tmHeight);

    // The opaque background is exactly the measured cell.
    SetBkMode(dc_, OPAQUE);
    SetBkColor(dc_, kRed);
    TextOut(dc_, 10, 10, s.data(), int(s.size()));
    RECT box{};
    RECT all = Ink();
    EXPECT_EQ(all, (RECT{10, 10, 10 + w, 10 + tm.tmHeight})) << std::string(s.begin(), s.end());
    // And DrawText draws the same pixels at the same place.
    std::vector<COLORREF> viaTextOut = Pixels();
    Clear();
    RECT r{10, 10, 390, 100};
    DrawText(dc_, s.data(), int(s.size()), &r, DT_NOPREFIX | DT_SINGLELINE);
    EXPECT_EQ(Pixels(), viaTextOut);
    (void)box;
  }
}

TEST_F(TextCanvas, WordBreakingOfALongJapaneseLine) {
  const std::u16string s =
      u"本日は晴天なり。明日の天気は雨でしょう。「傘」を持って出かけてください。ありがとうございました。";
  int width = 10 * 24;
  std::vector<TextLine> lines = LayoutText(dc_, s, width, DT_WORDBREAK | DT_NOPREFIX);
  ASSERT_GE(lines.size(), 3u);
  std::u16string joined;
  for (const TextLine& l : lines) {
    std::u16string part = s.substr(size_t(l.start), size_t(l.length));
    EXPECT_LE(l.width, width);
    EXPECT_EQ(l.width, Width(part));
    EXPECT_NE(part.front(), u'。');  // closing punctuation never starts a line
    EXPECT_NE(part.front(), u'」');
    EXPECT_NE(part.back(), u'「');   // an opening bracket never ends one
    joined += part;
  }
  EXPECT_EQ(joined, s);
  TEXTMETRIC tm{};
  GetTextMetrics(dc_, &tm);
  RECT calc{0, 0, width, 0};
  int h = DrawText(dc_, s.data(), -1, &calc, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  EXPECT_EQ(h, int(lines.size()) * tm.tmHeight);
  EXPECT_EQ(calc.bottom, h);
  EXPECT_LE(calc.right, width);

  // Latin words break at blanks; a word wider than the line is cut only by
  // the edit-control rule.
  const std::u16string latin = u"alpha beta gamma averyveryveryverylongword";
  int w6 = Width(u"alpha beta");
  auto plain = LayoutText(dc_, latin, w6, DT_WORDBREAK);
  ASSERT_EQ(plain.size(), 3u);
  EXPECT_EQ(latin.substr(size_t(plain[0].start), size_t(plain[0].length)), u"alpha beta");
  EXPECT_EQ(latin.substr(size_t(plain[1].start), size_t(plain[1].length)), u"gamma");
  EXPECT_GT(plain[2].width, w6);
  auto edit = LayoutText(dc_, latin, w6, DT_WORDBREAK | DT_EDITCONTROL);
  EXPECT_GT(edit.size(), 3u);
  for (const TextLine& l : edit) EXPECT_LE(l.width, w6);
  // Explicit line breaks: CR LF, LF; a final break opens an empty line.
  EXPECT_EQ(LayoutText(dc_, u"a\r\nb\nc\n", 1000, DT_WORDBREAK).size(), 4u);
}

// A control's own rule: its if-longer breaks split only a unit longer than a
// line; a unit that fits a line but not the rest of one moves down whole.
TEST_F(TextCanvas, OwnRuleSplitsOnlyAUnitLongerThanALine) {
  const LineBreakRule rule = [](std::u16string_view s, size_t i) {
    if (s[i - 1] == u',') return LineBreak::kYes;
    return s[i] == u'<' ? LineBreak::kIfLonger : LineBreak::kNo;
  };
  const std::u16string text = u"ab <cd>,ef <gh>,longername <xy>";
  const int width = std::max({Width(u"ab <cd>,"), Width(u"ef <gh>,"), Width(u"longername ")}) + 1;
  ASSERT_GT(Width(u"longername <xy>"), width);
  std::vector<std::u16string> got;
  for (const TextLine& l : LayoutText(dc_, text, width, DT_WORDBREAK | DT_EDITCONTROL, rule))
    got.push_back(text.substr(size_t(l.start), size_t(l.length)));
  EXPECT_EQ(got, (std::vector<std::u16string>{u"ab <cd>,", u"ef <gh>,", u"longername", u"<xy>"}));
}

TEST_F(TextCanvas, EndEllipsisCutsToFit) {
  const std::u16string s = u"件名がとても長いメールのタイトルです";
  RECT r{0, 0, 150, 40};
  RECT calc = r;
  DrawText(dc_, s.data(), -1, &calc, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  EXPECT_LE(calc.right, 150);
  DrawText(dc_, s.data(), -1, &r, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  std::vector<COLORREF> cut = Pixels();
  EXPECT_LE(Ink().right, 150);
  // The same as drawing the longest fitting start with "..." after it.
  std::u16string expect;
  for (size_t n = s.size(); n > 0; --n) {
    expect = s.substr(0, n) + u"...";
    if (Width(expect) <= 150) break;
  }
  Clear();
  RECT wide{0, 0, 400, 40};
  DrawText(dc_, expect.data(), -1, &wide, DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_EQ(Pixels(), cut);
  // A text that fits is left whole.
  RECT big{0, 0, 400, 40};
  calc = big;
  DrawText(dc_, s.data(), -1, &calc, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  EXPECT_EQ(calc.right, Width(s));
}

TEST_F(TextCanvas, PictogramsTakeTheFontsFallbackGlyph) {
  SetBkMode(dc_, TRANSPARENT);
  TextOut(dc_, 10, 10, u"\uE000", 1);
  std::vector<COLORREF> a = Pixels();
  RECT ink = Ink();
  EXPECT_FALSE(IsRectEmpty(&ink));  // something visible
  Clear();
  TextOut(dc_, 10, 10, u"\uE63E", 1);  // a web pictogram: the same fallback
  EXPECT_EQ(Pixels(), a);
  EXPECT_GT(Width(u"\uE000"), 0);
  EXPECT_EQ(Width(u"\uE000"), Width(u"\uE757"));
}

TEST_F(TextCanvas, AlignmentAndVerticalCentre) {
  const std::u16string s = u"右寄せ";
  int w = Width(s);
  TEXTMETRIC tm{};
  GetTextMetrics(dc_, &tm);
  SetBkMode(dc_, OPAQUE);
  SetBkColor(dc_, kRed);
  RECT r{0, 0, 300, 100};
  // The flags 0x826 of the round-receive result labels.
  int h = DrawText(dc_, s.data(), -1, &r, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  int top = (100 - tm.tmHeight) / 2;
  EXPECT_EQ(Ink(), (RECT{300 - w, top, 300, top + tm.tmHeight}));
  EXPECT_EQ(h, top + tm.tmHeight);
  Clear();
  DrawText(dc_, s.data(), -1, &r, DT_CENTER | DT_NOPREFIX);
  EXPECT_EQ(Ink(), (RECT{(300 - w) / 2, 0, (300 - w) / 2 + w, tm.tmHeight}));
  // Prefix marks vanish unless DT_NOPREFIX is given.
  RECT calc{0, 0, 0, 0};
  DrawText(dc_, u"&File", -1, &calc, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(calc.right, Width(u"File"));
  calc = {0, 0, 0, 0};
  DrawText(dc_, u"&File", -1, &calc, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_EQ(calc.right, Width(u"&File"));
}

TEST_F(TextCanvas, FacesMapOntoProportionalAndFixedGothic) {
  EXPECT_LT(Width(u"iiii"), Width(u"WWWW"));
  int proportionalKana = Width(u"メール");
  Close();
  Open(u"ＭＳ ゴシック", -24, FW_NORMAL);
  EXPECT_EQ(Width(u"iiii"), Width(u"WWWW"));
  EXPECT_EQ(Width(u"メール"), 3 * 24);
  EXPECT_NE(Width(u"メール"), proportionalKana);
  Close();
  // Bold is heavier; an underlined font draws below the baseline.
  Open(u"ＭＳ Ｐゴシック", -24, FW_BOLD, true);
  TEXTMETRIC tm{};
  GetTextMetrics(dc_, &tm);
  EXPECT_EQ(tm.tmWeight, FW_BOLD);
  SetBkMode(dc_, TRANSPARENT);
  TextOut(dc_, 0, 0, u"ii", 2);
  EXPECT_GT(Ink().bottom, tm.tmAscent);
  // A positive height is the cell height.
  HFONT cell = CreateFont(30, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"");
  HGDIOBJ old = SelectObject(dc_, cell);
  GetTextMetrics(dc_, &tm);
  EXPECT_NEAR(tm.tmHeight, 30, 1);
  SelectObject(dc_, old);
  DeleteObject(cell);
}

// Glyphs blend over 32-bit pixels four at a time and over 24-bit ones one
// by one: both give the same colours, over a background of many colours
// and through a clip that cuts the glyphs.
TEST_F(TextCanvas, TextBlendsAlikeOnEveryPixelDepth) {
  std::vector<COLORREF> got[2];
  DrawAtEachDepth([&](HDC dc) {
    for (int x = 0; x < kW; x += 3) {
      RECT stripe{x, 0, x + 3, kH};
      HBRUSH b = CreateSolidBrush(RGB(x * 7 % 256, x * 13 % 256, 255 - x % 256));
      FillRect(dc, &stripe, b);
      DeleteObject(b);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(200, 30, 90));
    RECT r{5, 5, kW - 5, kH - 5};
    DrawText(dc, u"日本語メール Mixed ｶﾀｶﾅ かな", -1, &r, DT_NOPREFIX | DT_SINGLELINE);
    IntersectClipRect(dc, 0, 60, 123, 75);  // through the middle of a line
    TextOut(dc, 3, 50, u"振り分け設定 gqy", 11);
  }, got);
  EXPECT_EQ(got[0], got[1]);
}

// Text over a plain background is copied from glyphs blended over that
// colour once; it must give the very pixels blending does (the 24-bit
// surface always blends), in every text colour, and rows whose background
// is not plain (a stripe, text already drawn, an underline) still blend.
TEST_F(TextCanvas, TextOverAPlainBackgroundDrawsAsBlended) {
  std::vector<COLORREF> got[2];
  DrawAtEachDepth([&](HDC dc) {
    RECT all{0, 0, kW, kH};
    HBRUSH plain = CreateSolidBrush(RGB(214, 222, 240));
    FillRect(dc, &all, plain);
    DeleteObject(plain);
    RECT stripe{60, 0, 67, kH};
    FillRect(dc, &stripe, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(dc, TRANSPARENT);
    const std::u16string text = u"名前 メールアドレス yamada@example.jp";
    int y = 40;
    for (COLORREF color : {RGB(0, 0, 0), RGB(200, 30, 90), RGB(0, 0, 0)}) {
      SetTextColor(dc, color);
      TextOut(dc, 2, y, text.data(), int(text.size()));
      y += 30;
    }
    TextOut(dc, 2, 2, text.data(), int(text.size()));
    TextOut(dc, 3, 2, text.data(), int(text.size()));  // over the text just drawn
    RECT r{2, 140, kW, kH};
    DrawText(dc, u"&gjpq &yamada", -1, &r, DT_SINGLELINE);
  }, got);
  EXPECT_EQ(got[0], got[1]);
}

}  // namespace
}  // namespace plat
