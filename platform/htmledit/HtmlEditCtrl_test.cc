// The HTML editing control as the pages use it: a dialog holding control
// 1070, driven by keys, typed text and taps through the test driver, with a
// page procedure that answers the control's notifications as the compose,
// view and preview pages do.
#include "platform/htmledit/HtmlEditCtrl.h"

#include <gtest/gtest.h>

#include <functional>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls/Edit.h"
#include "platform/display/ScreenshotCompare.h"
#include "platform/drawing/Gdi.h"
#include "platform/display/SdlPresenter.h"
#include "platform/display/XvfbForTests.h"
#include "platform/files/Files.h"
#include "platform/htmledit/HtmlEditMessages.h"
#include "platform/htmledit/HtmlEditTestHooks.h"
#include "platform/htmledit/NXCharFormat.h"
#include "platform/htmledit/NXHtmlFileList.h"
#include "platform/htmledit/Scrivlet.h"
#include "platform/images/Image.h"
#include "platform/testdriver/TestDriver.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/text/CodePage.h"
#include "platform/windows/Clipboard.h"
#include "platform/windows/Controls.h"
#include "platform/windows/Dialog.h"
#include "platform/windows/Input.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"

namespace plat {
namespace {

constexpr int kBody = 1070;

std::string Testdata(const std::string& name) { return std::string(HTMLEDIT_TESTDATA) + "/" + name; }

// What the page saw and how it answers.
struct Page {
  NXHtmlFileList inlineFiles;
  NXHtmlFileList attachments;
  std::vector<NXHtmlFormatNotify> reports;
  std::vector<std::u16string> contentIdAsked;  // code 1 paths
  std::vector<std::u16string> resolveAsked;    // code 2 references
  std::vector<std::u16string> insertAsked;     // code 3 paths
  std::vector<std::pair<UINT, LPARAM>> notices;  // HCN_* in order
  int changes = 0;
  int scrolls = 0;
  bool refuseInsert = false;
  bool answerWithoutTerminator = false;
  // Run inside a code-1 request (a page that changes the document meanwhile).
  std::function<void(HWND)> duringContentId;
};
Page* g_page = nullptr;

void Answer(NXHtmlTextNotify* n, std::u16string_view text) {
  if (g_page->answerWithoutTerminator) {
    std::fill(n->text, n->text + kHtmlNotifyTextUnits, u'x');
    return;
  }
  std::copy(text.begin(), text.end(), n->text);
  n->text[text.size()] = 0;
}

INT_PTR PageProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!g_page) return FALSE;
  switch (msg) {
    case WM_INITDIALOG: return FALSE;
    case WM_COMMAND:
      if (LOWORD(wParam) == kBody && HIWORD(wParam) == EN_CHANGE) ++g_page->changes;
      if (LOWORD(wParam) == kBody && HIWORD(wParam) == EN_VSCROLL) ++g_page->scrolls;
      return TRUE;
    case HCN_ERROR:
    case HCN_NOTICE:
    case HCN_ITEMCLEARED: g_page->notices.emplace_back(msg, lParam); return TRUE;
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lParam);
      LRESULT result = 0;
      if (hdr->code == kHtmlNotifyFormat) {
        g_page->reports.push_back(*reinterpret_cast<NXHtmlFormatNotify*>(lParam));
      } else {
        auto* n = reinterpret_cast<NXHtmlTextNotify*>(lParam);
        std::u16string in(n->text);
        if (hdr->code == kHtmlNotifyContentId) {
          g_page->contentIdAsked.push_back(in);
          if (g_page->duringContentId) g_page->duringContentId(hdr->hwndFrom);
          auto it = g_page->inlineFiles.findByPath(in);
          std::u16string cid;
          if (it != g_page->inlineFiles.end()) {
            cid = it->GetCid();
          } else {
            cid = u"pic" + std::u16string(1, static_cast<char16_t>(u'0' + g_page->inlineFiles.size())) + u"@example.jp";
            g_page->inlineFiles.push_back(cid, u"", u"", in);
          }
          Answer(n, u"cid:" + cid);
        } else if (hdr->code == kHtmlNotifyResolve) {
          g_page->resolveAsked.push_back(in);
          auto it = g_page->inlineFiles.find(in);
          if (NXHtmlFileList::isCid(in) && it != g_page->inlineFiles.end()) Answer(n, it->GetPath());
        } else if (hdr->code == kHtmlNotifyInsert) {
          g_page->insertAsked.push_back(in);
          result = g_page->refuseInsert ? 1 : 0;
        }
      }
      SetWindowLongW(hwnd, DWL_MSGRESULT, result);
      return TRUE;
    }
    default: return FALSE;
  }
}

// A picture of four coloured quadrants written as a JPEG on the device.
void MakeFolders() {
  for (const char16_t* f : {u"\\My Documents", u"\\Temp", u"\\Temp\\_V"}) CreateDirectory(f);
}

void WriteJpeg(std::u16string_view path, int w, int h) {
  MakeFolders();
  Image img = MakeImage(w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = img.row(y) + x * 3;
      bool right = x >= w / 2, low = y >= h / 2;
      p[0] = right ? 255 : 0;
      p[1] = low ? 200 : 40;
      p[2] = right != low ? 220 : 30;
    }
  ASSERT_EQ(SaveJpegFile(img, path), ImageStatus::kOk);
}

void WriteBytes(std::u16string_view path, const std::string& bytes) {
  MakeFolders();
  std::FILE* f = WFopen(path, u"wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::u16string ReadExpected(const std::string& name) {
  std::ifstream f(Testdata(name), std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(f), {}};
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.pop_back();
  return Utf8ToWide(bytes);
}

class HtmlEditCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_page = &page_;
    ASSERT_TRUE(InitializeHtmlEditCtrl(nullptr, 0));
    DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
    t.cx = 160;
    t.cy = 213;
    t.pointSize = 9;
    t.faceName = u"ＭＳ Ｐゴシック";
    DialogItemTemplate body;
    body.style = WS_VISIBLE | WS_TABSTOP;
    body.cx = 160;
    body.cy = 130;
    body.id = kBody;
    body.className = kHtmlEditClassName;
    t.items.push_back(body);
    dialog_ = CreateDialogIndirectParamW(nullptr, &t, nullptr, PageProc, 0);
    ASSERT_NE(dialog_, nullptr);
    MoveWindow(dialog_, 0, 0, 480, 640, TRUE);
    body_ = GetDlgItem(dialog_, kBody);
    ASSERT_NE(body_, nullptr);
    MoveWindow(body_, 0, 0, 480, 400, TRUE);
    SetFocus(body_);
    driver_.PumpUntilIdle();
  }
  void TearDown() override {
    DestroyWindow(dialog_);
    g_page = nullptr;
    scrivlet::test::SetPictureOpenObserver(nullptr);
    EXPECT_TRUE(TerminateHtmlEditCtrl());
  }

  LRESULT Send(UINT msg, WPARAM w = 0, LPARAM l = 0) { return SendMessageW(body_, msg, w, l); }
  void Format(uint32_t mask, const NXCharFormat& f) { Send(HCM_SETCHARFORMAT, mask, reinterpret_cast<LPARAM>(&f)); }
  void Load(std::u16string_view html, int mode) {
    std::u16string text(html);
    Send(HCM_LOADDOCUMENT, reinterpret_cast<WPARAM>(text.c_str()), mode);
    driver_.PumpUntilIdle();
  }
  std::u16string TakeHtml(int forMail = 1) {
    if (Send(HCM_PREPAREHTML, static_cast<WPARAM>(forMail)) < 0) return u"<failed>";
    LRESULT length = Send(HCM_GETHTMLLENGTH);
    if (length < 0) return u"<failed>";
    std::u16string out(static_cast<size_t>(length) + 1, u'\0');
    if (Send(HCM_GETHTML, out.size(), reinterpret_cast<LPARAM>(out.data())) != length) return u"<failed>";
    out.resize(static_cast<size_t>(length));
    Send(HCM_RELEASEHTML);
    return out;
  }
  // The length is counted apart from the text: every read checks both.
  std::u16string Text() {
    std::u16string text = GetWindowTextString(body_);
    EXPECT_EQ(static_cast<size_t>(GetWindowTextLengthW(body_)), text.size());
    return text;
  }
  void ShiftKey(UINT vk, int times = 1) {
    driver_.KeyDown(VK_SHIFT);
    for (int i = 0; i < times; ++i) driver_.Key(vk);
    driver_.KeyUp(VK_SHIFT);
  }
  std::pair<size_t, size_t> Sel() {
    DWORD a = 0, b = 0;
    Send(EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return {a, b};
  }
  Image Shot() {
    Send(HCM_FOCUSMOVE, 1, 0);  // caret and selection off the picture
    driver_.PumpUntilIdle();
    Image img = driver_.Capture(body_);
    Send(HCM_FOCUSMOVE, 0, 0);
    return img;
  }

  test::TestDeviceRoot root_;
  test::TestDriver driver_;
  Page page_;
  HWND dialog_ = nullptr;
  HWND body_ = nullptr;
};

TEST_F(HtmlEditCtrlTest, DecoratingTypedJapaneseReportsEachStepAndRoundTrips) {
  driver_.Text(u"今日は晴れです");
  driver_.Key(VK_RETURN);
  driver_.Text(u"また明日");
  EXPECT_EQ(Text(), u"今日は晴れです\r\nまた明日");
  Send(EM_SETSEL, 0, 0);
  page_.reports.clear();

  ShiftKey(VK_RIGHT, 2);
  ASSERT_EQ(Sel(), std::make_pair(size_t{0}, size_t{2}));
  ASSERT_EQ(page_.reports.size(), 2u);  // one per move
  EXPECT_EQ(page_.reports.back().attribute, 0u);
  EXPECT_EQ(page_.reports.back().size, 3u);
  EXPECT_EQ(page_.reports.back().paragraph, 1u);

  NXCharFormat f;
  f.SetBold(1);
  Format(NXCharFormat::kBold, f);
  f.SetFontSize(7);
  Format(NXCharFormat::kSize, f);
  f.SetColorRef(RGB(255, 0, 0));
  Format(NXCharFormat::kColor, f);
  Send(HCM_SETPARAATTR, static_cast<WPARAM>(-1), 3);
  driver_.PumpUntilIdle();

  // Bold, then size 7, then red, then centred: each report carries the step
  // and everything before it, as the format state takes them.
  ASSERT_EQ(page_.reports.size(), 6u);
  struct Want {
    uint32_t attribute, size, color, paragraph;
  };
  const Want want[] = {{4, 3, 0, 1}, {4, 7, 0, 1}, {4, 7, RGB(255, 0, 0), 1}, {4, 7, RGB(255, 0, 0), 3}};
  for (size_t i = 0; i < 4; ++i) {
    const NXHtmlFormatNotify& r = page_.reports[i + 2];
    EXPECT_EQ(r.hdr.code, kHtmlNotifyFormat);
    EXPECT_EQ(r.hdr.idFrom, static_cast<UINT_PTR>(kBody));
    EXPECT_EQ(r.attribute, want[i].attribute) << i;
    EXPECT_EQ(r.size, want[i].size) << i;
    EXPECT_EQ(r.color, want[i].color) << i;
    EXPECT_EQ(r.paragraph, want[i].paragraph) << i;
    EXPECT_EQ(r.background, 0xFFFFFFu);
    // Neither moving paragraph kind is on, so their off commands are not usable.
    EXPECT_EQ(r.enable, kEnableAll & ~kEnableScrollingOff & ~kEnableSwingingOff) << i;
  }

  std::u16string html = TakeHtml();
  EXPECT_EQ(html, ReadExpected("compose_decorated.expected.html"));
  Image before = Shot();
  EXPECT_TRUE(MatchesReference(before, Testdata("compose_decorated.png")));

  Load(html, 0);
  EXPECT_EQ(Text(), u"今日は晴れです\r\nまた明日");
  std::string why;
  EXPECT_TRUE(MatchesReference(Shot(), Testdata("compose_decorated.png"), kScreenshotTolerance, &why)) << why;
  EXPECT_EQ(TakeHtml(0), html);  // the preview takes the same markup
}

TEST_F(HtmlEditCtrlTest, EditingWorksAsThePlainEdit) {
  // Runs in three formats: plain "ab", bold "cd", plain "ef".
  driver_.Text(u"ab");
  NXCharFormat bold;
  bold.SetBold(1);
  Format(NXCharFormat::kBold, bold);  // empty selection: the typing format
  driver_.Text(u"cd");
  NXCharFormat plain;
  Format(NXCharFormat::kBold, plain);
  driver_.Text(u"ef");
  EXPECT_EQ(TakeHtml().find(u"<div>ab<b>cd</b>ef</div>") != std::u16string::npos, true) << TakeHtml().size();

  // Backspace and Delete across the run edges.
  Send(EM_SETSEL, 3, 3);
  driver_.Key(VK_BACK);   // c
  driver_.Key(VK_DELETE);  // d
  EXPECT_EQ(Text(), u"abef");
  EXPECT_NE(TakeHtml().find(u"<div>abef</div>"), std::u16string::npos);
  // One level of undo brings the last change back; a second undo redoes it.
  EXPECT_TRUE(Send(EM_UNDO));
  EXPECT_EQ(Text(), u"abdef");
  Send(EM_UNDO);
  EXPECT_EQ(Text(), u"abef");

  // A picture and a paragraph end are one position each.
  Send(EM_SETSEL, 2, 2);
  WriteJpeg(u"\\My Documents\\p.jpg", 20, 20);
  ASSERT_EQ(Send(HCM_INSERTIMAGE, 0, reinterpret_cast<LPARAM>(u"\\My Documents\\p.jpg")), 1);
  EXPECT_EQ(Text(), u"ab\uFFFCef");
  driver_.Key(VK_RETURN);
  EXPECT_EQ(Text(), u"ab\uFFFC\r\nef");
  EXPECT_EQ(Send(EM_GETLINECOUNT), 2);
  EXPECT_EQ(Send(EM_LINEINDEX, 1), 4);
  EXPECT_EQ(Send(EM_LINEFROMCHAR, 4), 1);
  EXPECT_EQ(Send(HCM_LINEFROMCHAR, 0, 2), 0);
  driver_.Key(VK_BACK);  // joins the paragraphs
  driver_.Key(VK_BACK);  // the picture
  EXPECT_EQ(Text(), u"abef");
  EXPECT_EQ(Send(HCM_GETPICTURESIZE), 0);

  // Copy, cut and paste of Unicode text; pasted text takes the caret's format.
  CHARRANGE all{0, -1};
  Send(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&all));
  CHARRANGE got{};
  Send(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&got));
  EXPECT_EQ(got.cpMax, 4);
  EXPECT_EQ(Send(HCM_CANCOPY), 1);
  Send(WM_CUT);
  EXPECT_EQ(Text(), u"");
  EXPECT_EQ(Send(HCM_CANCOPY), 0);
  Format(NXCharFormat::kBold, bold);
  Send(WM_PASTE);
  EXPECT_EQ(Text(), u"abef");
  EXPECT_NE(TakeHtml().find(u"<div><b>abef</b></div>"), std::u16string::npos);

  // Shift+Left selects back; EM_REPLACESEL and HCM_INSERTTEXT replace it.
  ShiftKey(VK_LEFT, 2);
  EXPECT_EQ(Sel(), std::make_pair(size_t{2}, size_t{4}));
  Send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"XY"));
  Send(HCM_INSERTTEXT, reinterpret_cast<WPARAM>(u"\r\n続き"));
  EXPECT_EQ(Text(), u"abXY\r\n続き");

  // The text limit holds for typing; read-only refuses every change.
  Send(EM_EXLIMITTEXT, 0, 9);
  driver_.Text(u"12345");
  EXPECT_EQ(Text(), u"abXY\r\n続き12");  // 9 positions: the paragraph end is one
  Send(EM_SETREADONLY, TRUE);
  driver_.Text(u"z");
  driver_.Key(VK_BACK);
  Send(WM_PASTE);
  EXPECT_EQ(Text(), u"abXY\r\n続き12");

  // WM_SETTEXT gives plain paragraphs; EN_CHANGE came with every change.
  Send(EM_SETREADONLY, FALSE);
  SetWindowTextW(body_, u"一行目\r\n二行目");
  EXPECT_EQ(Text(), u"一行目\r\n二行目");
  EXPECT_GT(page_.changes, 10);
}

// Undo keeps only the paragraphs a change of text touched: whatever the
// change (typing, a split, a join, a replacement over paragraphs), one undo
// gives back the document exactly, decorations and alignment too, and a
// second one the change again.
TEST_F(HtmlEditCtrlTest, UndoOfATextChangeGivesBackTheTouchedParagraphsExactly) {
  struct Case {
    const char* name;
    size_t from, to;
    std::function<void()> edit;
  };
  const std::u16string twoLines = u"x\r\ny";
  const std::vector<Case> cases = {
      {"typing inside a word", 5, 5, [&] { driver_.Text(u"abc"); }},
      {"Enter splits a paragraph", 10, 10, [&] { driver_.Key(VK_RETURN); }},
      {"Backspace joins two paragraphs", 14, 14, [&] { driver_.Key(VK_BACK); }},
      {"Delete at a paragraph's end", 7, 7, [&] { driver_.Key(VK_DELETE); }},
      {"typing over three paragraphs", 2, 17, [&] { driver_.Text(u"z"); }},
      {"lines replacing a selection", 9, 19,
       [&] { Send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(twoLines.c_str())); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(u"<html><body><div>one <b>two</b></div><div><font color=\"#ff0000\">three</font></div>"
         u"<div align=\"center\">four</div><div>five</div></body></html>",
         0);
    Send(EM_SETSEL, c.from, c.to);
    const std::u16string html = TakeHtml(), text = Text();
    c.edit();
    const std::u16string edited = TakeHtml(), editedText = Text();
    ASSERT_NE(editedText, text);
    EXPECT_TRUE(Send(EM_UNDO));
    EXPECT_EQ(Text(), text);
    EXPECT_EQ(TakeHtml(), html);
    EXPECT_TRUE(Send(EM_UNDO));
    EXPECT_EQ(Text(), editedText);
    EXPECT_EQ(TakeHtml(), edited);
  }
}

// A key lays out only the paragraphs it changed: every place, line and the
// height then stand as after loading the edited document whole.
TEST_F(HtmlEditCtrlTest, EditsLayOutAsALoadOfTheEditedDocument) {
  MoveWindow(body_, 0, 0, 200, 400, TRUE);
  std::u16string html = u"<html><body><div>短い行</div><div>";
  for (int i = 0; i < 6; ++i) html += u"折り返す長い段落の文です。";
  html += u"</div><div><font size=\"6\">大きな文字</font>の行</div><div>a<br>b</div><div>終わり</div></body></html>";
  // In the document's coordinates: the edit may have scrolled the view.
  auto shape = [&] {
    std::vector<long> values{static_cast<long>(Send(EM_GETLINECOUNT)), static_cast<long>(Send(HCM_GETDOCHEIGHT))};
    const long top = static_cast<long>(Send(HCM_GETVIEWTOP));
    for (size_t i = 0; i <= Text().size(); ++i) {
      POINT pt{};
      Send(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&pt), static_cast<LPARAM>(i));
      values.insert(values.end(), {pt.x, pt.y + top, static_cast<long>(Send(EM_LINEFROMCHAR, i))});
    }
    for (long line = 0; line < values[0]; ++line) values.push_back(static_cast<long>(Send(EM_LINEINDEX, line)));
    return values;
  };
  struct Case {
    const char* name;
    size_t from, to;
    std::function<void()> edit;
  };
  const std::vector<Case> cases = {
      {"typing that wraps a line", 4, 4, [&] { driver_.Text(u"追加の文字を打ち込む"); }},
      {"Enter in the long paragraph", 20, 20, [&] { driver_.Key(VK_RETURN); }},
      {"Backspace joining the large line", 95, 95, [&] { driver_.Key(VK_BACK); }},
      {"typing over three paragraphs", 2, 90, [&] { driver_.Text(u"z"); }},
      {"undo of a paragraph split", 20, 20, [&] { driver_.Key(VK_RETURN); Send(EM_UNDO); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(html, 0);
    Send(EM_SETSEL, c.from, c.to);
    c.edit();
    driver_.PumpUntilIdle();
    const auto edited = shape();
    Load(TakeHtml(), 0);
    EXPECT_EQ(shape(), edited);
  }
}

TEST_F(HtmlEditCtrlTest, ParagraphAttributesRulesAndBackground) {
  SetWindowTextW(body_, u"一\r\n二\r\n三");
  Send(EM_SETSEL, 0, 3);  // the first two paragraphs
  Send(HCM_SETPARAATTR, static_cast<WPARAM>(-1), 4);
  EXPECT_EQ(page_.reports.back().paragraph, 4u);
  // A moving paragraph enables its own off command only.
  EXPECT_EQ(page_.reports.back().enable, kEnableAll & ~kEnableSwingingOff);
  Send(EM_SETSEL, 4, 4);
  Send(HCM_SETPARAATTR, static_cast<WPARAM>(-1), 5);
  Send(HCM_CLEARPARAATTR, static_cast<WPARAM>(-1), 4);  // not this paragraph's: unchanged
  EXPECT_EQ(page_.reports.back().paragraph, 5u);
  Send(HCM_SETBKCOLOR, RGB(255, 255, 204));
  EXPECT_EQ(page_.reports.back().background, RGB(255, 255, 204));
  Send(EM_SETSEL, 5, 5);
  Send(HCM_INSERTRULE);
  EXPECT_EQ(Text(), u"一\r\n二\r\n三\r\n\uFFFC\r\n");  // typing goes on below the rule
  EXPECT_NE(TakeHtml().find(u"<body bgcolor=\"#ffffcc\"><div><marquee>一</marquee></div>\r\n"
                            u"<div><marquee>二</marquee></div>\r\n<div><marquee behavior=\"alternate\">三</marquee></div>"
                            u"\r\n<hr>\r\n<div><marquee behavior=\"alternate\"><br></marquee></div></body>"),
            std::u16string::npos)
      << WideToUtf8(TakeHtml());
  // -2 with 1 puts every paragraph back to left.
  Send(HCM_SETPARAATTR, static_cast<WPARAM>(-2), 1);
  EXPECT_EQ(TakeHtml().find(u"marquee"), std::u16string::npos);
  EXPECT_EQ(page_.reports.back().paragraph, 1u);

  // Pictogram codes take the cell of a geta mark, for the program to paint over.
  SetWindowTextW(body_, u"\u3013\uE000");
  LRESULT geta = Send(EM_POSFROMCHAR, 1);
  LRESULT pictogram = Send(EM_POSFROMCHAR, 2);
  EXPECT_EQ(LOWORD(pictogram) - LOWORD(geta), LOWORD(geta) - LOWORD(Send(EM_POSFROMCHAR, 0)));
  // The program's painter is asked for each pictogram cell, selected or not.
  static std::vector<std::pair<char16_t, RECT>> painted;
  static std::vector<bool> selectedCells;
  static std::vector<COLORREF> backs;  // what an unselected cell stands on
  static std::vector<int> heights;     // the glyph size asked for
  painted.clear();
  selectedCells.clear();
  backs.clear();
  heights.clear();
  SetPictogramPainter([](HDC dc, const RECT& cell, char16_t code, int height, bool selected) {
    painted.push_back({code, cell});
    heights.push_back(height);
    selectedCells.push_back(selected);
    if (!selected) backs.push_back(GetBkColor(dc));
    return true;
  });
  Send(HCM_SETBKCOLOR, RGB(255, 255, 204));
  Send(EM_SETSEL, 0, 0);
  InvalidateRect(body_, nullptr, TRUE);
  driver_.PumpUntilIdle();
  ASSERT_FALSE(backs.empty());
  EXPECT_EQ(backs.back(), RGB(0xFF, 0xFF, 0xCC));  // the page's colour
  Send(EM_SETSEL, 1, 2);
  InvalidateRect(body_, nullptr, TRUE);
  driver_.PumpUntilIdle();
  SetPictogramPainter(nullptr);
  ASSERT_FALSE(painted.empty());
  EXPECT_EQ(painted.back().first, 0xE000);
  EXPECT_EQ(painted.back().second.left, LOWORD(geta));  // the pictogram is the second character
  EXPECT_EQ(painted.back().second.right, LOWORD(pictogram));
  // The glyph is as large as the font's characters, not its taller line.
  EXPECT_EQ(heights.back(), LOWORD(pictogram) - LOWORD(geta));
  EXPECT_TRUE(selectedCells.back());
}

TEST_F(HtmlEditCtrlTest, AreaSelectionMarksWithTheKeysInViewMode) {
  Send(HCM_SETVIEWMODE, 1);
  Load(u"<div>受信した<b>本文</b>です</div>", 1);
  driver_.Key(VK_RIGHT);  // browsing: the caret does not move
  EXPECT_EQ(Sel(), std::make_pair(size_t{0}, size_t{0}));
  Send(HCM_AREASELECT, 1, 0);
  driver_.Key(VK_RIGHT);
  driver_.Key(VK_RIGHT);
  Send(HCM_AREASELECT, 1, 1);
  // The area selector marks with Shift and the arrows, as keybd_event types them.
  keybd_event(static_cast<BYTE>(VK_SHIFT), 0, 0, 0);
  for (int i = 0; i < 5; ++i) {
    keybd_event(static_cast<BYTE>(VK_RIGHT), 0, 0, 0);
    keybd_event(static_cast<BYTE>(VK_RIGHT), 0, KEYEVENTF_KEYUP, 0);
  }
  keybd_event(static_cast<BYTE>(VK_SHIFT), 0, KEYEVENTF_KEYUP, 0);
  driver_.PumpUntilIdle();
  CHARRANGE range{};
  Send(HCM_GETSELRANGE, 0, reinterpret_cast<LPARAM>(&range));
  EXPECT_EQ(range.cpMin, 2);
  EXPECT_EQ(range.cpMax, 7);
  EXPECT_EQ(Send(HCM_CANCOPY), 1);
  Send(WM_COPY);
  Send(HCM_AREASELECT, 0, 0);
  ASSERT_TRUE(OpenClipboard(nullptr));
  const auto* copied = static_cast<const char16_t*>(GetClipboardData(CF_UNICODETEXT));
  EXPECT_EQ(std::u16string(copied ? copied : u""), u"した本文で");
  CloseClipboard();
  // Cut and typing stay refused in view mode.
  Send(WM_CUT);
  EXPECT_EQ(Text(), u"受信した本文です");
}

TEST_F(HtmlEditCtrlTest, CaretGeometryAndScrollingMessages) {
  std::u16string many;
  for (int i = 0; i < 40; ++i) many += u"行" + Utf8ToWide(std::to_string(i)) + u"\r\n";
  SetWindowTextW(body_, many.c_str());
  driver_.PumpUntilIdle();
  EXPECT_EQ(Send(EM_GETLINECOUNT), 41);
  // Moving the caret to the end scrolls the view itself: EN_VSCROLL.
  driver_.KeyDown(VK_SHIFT);
  for (int i = 0; i < 40; ++i) driver_.Key(VK_DOWN);
  driver_.KeyUp(VK_SHIFT);
  EXPECT_EQ(Sel(), std::make_pair(size_t{0}, many.size() - 40));
  EXPECT_GT(Send(EM_GETFIRSTVISIBLELINE), 0);
  EXPECT_GT(page_.scrolls, 0);

  Send(EM_SETSEL, 0, 0);
  Send(EM_SCROLLCARET);
  EXPECT_EQ(Send(EM_GETFIRSTVISIBLELINE), 0);
  SIZE caret{};
  POINT at{};
  Send(HCM_GETCARETSIZE, 0, reinterpret_cast<LPARAM>(&caret));
  Send(HCM_GETCARETPOS, 0, reinterpret_cast<LPARAM>(&at));
  EXPECT_GT(caret.cy, 10);
  EXPECT_EQ(at.y, 0);
  // EM_POSFROMCHAR and EM_CHARFROMPOS agree on the third line's start.
  LRESULT index = Send(EM_LINEINDEX, 2);
  POINT p{};
  Send(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&p), index);
  EXPECT_EQ(p.y, 2 * caret.cy);
  EXPECT_EQ(Send(EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&p)), index);
  EXPECT_EQ(Send(EM_CHARFROMPOS, 0, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y))), MAKELONG(static_cast<WORD>(index), 2));

  // 0x595: the halves are the first visible line before and after.
  RECT visible{0, 0, 480, 400};
  EXPECT_EQ(Send(HCM_SCROLLLINES, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&visible)), MAKELONG(0, 0));
  EXPECT_EQ(Send(HCM_SCROLLLINES, 3, reinterpret_cast<LPARAM>(&visible)), MAKELONG(0, 3));
  EXPECT_EQ(Send(HCM_SCROLLLINES, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&visible)), MAKELONG(3, 2));

  // By pixels (a page scrolling past pictures): any top, the end at the
  // bottom at most; a line left partly scrolled off is one step from its top.
  const LRESULT height = Send(HCM_GETDOCHEIGHT);
  EXPECT_EQ(height, 41 * caret.cy);
  EXPECT_EQ(Send(HCM_SETVIEWTOP, static_cast<WPARAM>(caret.cy + 5)), caret.cy + 5);
  EXPECT_EQ(Send(HCM_GETVIEWTOP), caret.cy + 5);
  EXPECT_EQ(Send(EM_GETFIRSTVISIBLELINE), 1);
  EXPECT_EQ(Send(HCM_SCROLLLINES, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&visible)), MAKELONG(2, 1));
  EXPECT_EQ(Send(HCM_GETVIEWTOP), caret.cy);
  RECT client{};
  GetClientRect(body_, &client);
  EXPECT_EQ(Send(HCM_SETVIEWTOP, 100000), height - client.bottom);
  EXPECT_EQ(Send(HCM_SETVIEWTOP, static_cast<WPARAM>(-5)), 0);
}

TEST_F(HtmlEditCtrlTest, InsertedPicturesAskThePageAndGetContentIds) {
  WriteJpeg(u"\\My Documents\\a.jpg", 64, 48);
  WriteJpeg(u"\\My Documents\\b.jpg", 32, 32);
  driver_.Text(u"写真");
  page_.refuseInsert = true;
  EXPECT_EQ(Send(HCM_INSERTIMAGE, 0, reinterpret_cast<LPARAM>(u"\\My Documents\\a.jpg")), 0);
  EXPECT_EQ(Text(), u"写真");
  page_.refuseInsert = false;
  EXPECT_EQ(Send(HCM_INSERTIMAGE, 0, reinterpret_cast<LPARAM>(u"\\My Documents\\a.jpg")), 1);
  EXPECT_EQ(Send(HCM_INSERTIMAGE, 0, reinterpret_cast<LPARAM>(u"\\My Documents\\b.jpg")), 1);
  EXPECT_EQ(page_.insertAsked, (std::vector<std::u16string>{u"\\My Documents\\a.jpg", u"\\My Documents\\a.jpg",
                                                             u"\\My Documents\\b.jpg"}));
  uint64_t bytes = 0;
  EXPECT_EQ(Send(HCM_GETPICTURESIZE, 0, reinterpret_cast<LPARAM>(&bytes)), 2);
  uint64_t a = 0, b = 0;
  GetFileSize(u"\\My Documents\\a.jpg", &a);
  GetFileSize(u"\\My Documents\\b.jpg", &b);
  EXPECT_EQ(bytes, a + b);

  std::u16string html = TakeHtml();
  EXPECT_EQ(page_.contentIdAsked.size(), 2u);  // once per picture
  EXPECT_NE(html.find(u"<img src=\"cid:pic0@example.jp\"><img src=\"cid:pic1@example.jp\">"), std::u16string::npos)
      << WideToUtf8(html);
  EXPECT_EQ(html.find(u"My Documents"), std::u16string::npos);  // no local path leaves the device
  EXPECT_TRUE(MatchesReference(Shot(), Testdata("inserted_pictures.png")));

  // With 20 pictures the report disables picture insertion.
  for (int i = 0; i < 18; ++i) Send(HCM_INSERTIMAGE, 0, reinterpret_cast<LPARAM>(u"\\My Documents\\b.jpg"));
  EXPECT_EQ(page_.reports.back().enable & kEnableInsertPicture, 0u);
}

// A control without file lists of its own (the preview) shows the pictures a
// live control was given, and nothing of controls that have all closed.
TEST_F(HtmlEditCtrlTest, PicturesOfClosedControlsAreNotShownByLaterOnes) {
  WriteJpeg(u"\\Temp\\_V\\in.jpg", 8, 8);
  page_.inlineFiles.push_back(u"in@x", u"", u"", u"\\Temp\\_V\\in.jpg");
  Send(HCM_SETFILELISTS, reinterpret_cast<WPARAM>(&page_.inlineFiles), 0);
  const std::u16string html = u"<div><img src=\"cid:in@x\"></div>";
  Load(html, 0);
  EXPECT_EQ(Send(HCM_GETPICTURESIZE), 1);
  Send(HCM_SETFILELISTS, 0, 0);
  Load(html, 0);
  EXPECT_EQ(Send(HCM_GETPICTURESIZE), 1);
  TearDown();
  SetUp();
  Load(html, 0);
  EXPECT_EQ(Send(HCM_GETPICTURESIZE), 0);
}

// Resizing keeps the measured characters and breaks the lines again: every
// position must land where a load at the new width puts it, a picture wider
// than the room included.
TEST_F(HtmlEditCtrlTest, ANewWidthLaysOutAsALoadAtThatWidth) {
  WriteJpeg(u"\\Temp\\_V\\wide.jpg", 600, 30);
  page_.inlineFiles.push_back(u"wide@x", u"", u"", u"\\Temp\\_V\\wide.jpg");
  Send(HCM_SETVIEWMODE, 1);
  Send(HCM_SETFILELISTS, reinterpret_cast<WPARAM>(&page_.inlineFiles), 0);
  std::u16string html = u"<html><body><div>";
  for (int i = 0; i < 12; ++i) html += u"本文の行です。";
  html += u"</div><div>前<img src=\"cid:wide@x\">後</div><div><font size=\"6\">大きな文字</font> and text</div></body></html>";
  auto shape = [&] {
    std::vector<std::pair<long, long>> points;
    for (size_t i = 0; i < 120; ++i) {
      POINT pt{};
      Send(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&pt), static_cast<LPARAM>(i));
      points.emplace_back(pt.x, pt.y);
    }
    points.emplace_back(Send(EM_GETLINECOUNT), 0);
    return points;
  };
  Load(html, 1);
  const auto wide = shape();
  MoveWindow(body_, 0, 0, 240, 400, TRUE);
  const auto narrowed = shape();
  EXPECT_NE(narrowed, wide);
  Load(html, 1);
  EXPECT_EQ(narrowed, shape());
  MoveWindow(body_, 0, 0, 480, 400, TRUE);
  EXPECT_EQ(wide, shape());
}

// With redraw off a load is parsed at once but laid out, its picture files
// read and its notices sent only when redraw is on again, or when a message
// needs the layout before (or is asked to lay it out ahead, its notices still
// waiting); a reset meanwhile drops it unread.
TEST_F(HtmlEditCtrlTest, ALoadWithRedrawOffIsLaidOutWhenRedrawReturns) {
  page_.inlineFiles.push_back(u"tall@x", u"", u"", u"\\Temp\\_V\\tall.jpg");
  page_.attachments.push_back(u"att@x", u"", u"", u"\\Temp\\_V\\att.jpg");
  std::vector<std::u16string> opened;
  scrivlet::test::SetPictureOpenObserver([&](std::u16string_view p) { opened.emplace_back(p); });
  Send(HCM_SETVIEWMODE, 1);
  Send(HCM_SETFILELISTS, reinterpret_cast<WPARAM>(&page_.inlineFiles), reinterpret_cast<LPARAM>(&page_.attachments));
  const std::u16string html = u"<div>前<img src=\"cid:tall@x\"><img src=\"cid:att@x\"></div><div>後</div>";
  auto loadWithRedrawOff = [&] {
    page_.changes = 0;
    page_.notices.clear();
    opened.clear();
    Send(WM_SETREDRAW, FALSE);
    Send(HCM_LOADDOCUMENT, reinterpret_cast<WPARAM>(html.c_str()), 1);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(page_.changes, 0);
    EXPECT_TRUE(page_.notices.empty());
  };
  auto lastLineTop = [&] {
    POINT pt{};
    Send(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&pt), 4);
    return pt.y;
  };
  const std::vector<std::pair<UINT, LPARAM>> shownInline{{HCN_ITEMCLEARED, 0}, {HCN_NOTICE, 1}};

  // The page writes the pictures while the document waits.
  loadWithRedrawOff();
  WriteJpeg(u"\\Temp\\_V\\tall.jpg", 20, 300);
  WriteJpeg(u"\\Temp\\_V\\att.jpg", 20, 20);
  Send(WM_SETREDRAW, TRUE);
  EXPECT_EQ(opened.size(), 2u);
  EXPECT_EQ(page_.changes, 1);
  EXPECT_EQ(page_.notices, shownInline);
  EXPECT_GE(lastLineTop(), 300);
  const int laidOut = lastLineTop();

  // A question about the layout lays it out first, redraw still off.
  loadWithRedrawOff();
  EXPECT_EQ(Send(EM_GETLINECOUNT), 2);
  EXPECT_EQ(lastLineTop(), laidOut);
  EXPECT_EQ(page_.notices, shownInline);
  Send(WM_SETREDRAW, TRUE);
  EXPECT_EQ(page_.changes, 1);

  // Laid out ahead, each file read after its wait (which writes it here),
  // or not read when the wait gives its bytes; the notices still wait for
  // the redraw, which reads nothing again.
  static std::vector<std::u16string> waited;
  static bool give;
  const PictureWait write = [](std::u16string_view path, std::vector<uint8_t>* bytes) {
    waited.emplace_back(path);
    WriteJpeg(path, 20, path.ends_with(u"tall.jpg") ? 300 : 20);
    if (!give) return false;
    std::string file;
    EXPECT_TRUE(ReadWholeFile(path, &file));
    bytes->assign(file.begin(), file.end());
    DeleteFile(std::u16string(path));
    return true;
  };
  for (bool given : {false, true}) {
    give = given;
    loadWithRedrawOff();
    DeleteFile(u"\\Temp\\_V\\tall.jpg");
    DeleteFile(u"\\Temp\\_V\\att.jpg");
    waited.clear();
    EXPECT_EQ(Send(HCM_LAYOUTPENDING, reinterpret_cast<WPARAM>(write)), 1);
    EXPECT_EQ(waited, opened);
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(page_.changes, 0);
    EXPECT_TRUE(page_.notices.empty());
    Send(WM_SETREDRAW, TRUE);
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(page_.changes, 1);
    EXPECT_EQ(page_.notices, shownInline);
    EXPECT_EQ(lastLineTop(), laidOut) << given;
  }
  EXPECT_EQ(Send(HCM_LAYOUTPENDING, reinterpret_cast<WPARAM>(write)), 0);  // nothing pending

  loadWithRedrawOff();
  Send(HCM_RESETDOCUMENT);
  Send(WM_SETREDRAW, TRUE);
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(page_.notices.empty());
  EXPECT_EQ(Text(), u"");
}

TEST_F(HtmlEditCtrlTest, ReceivedPicturesOpenOnlyFilesOfTheMessage) {
  WriteJpeg(u"\\Temp\\_V\\in.jpg", 40, 30);
  WriteJpeg(u"\\Temp\\_V\\other.jpg", 40, 30);  // on the device, but not the message's
  WriteBytes(u"\\Temp\\_V\\broken.jpg", "\xFF\xD8 not a picture");
  // A GIF whose header claims 8192 x 8192 pixels.
  WriteBytes(u"\\Temp\\_V\\huge.gif", std::string("GIF89a\x00\x20\x00\x20\x00\x00\x00\x3B", 14));
  page_.inlineFiles.push_back(u"in@x", u"", u"", u"\\Temp\\_V\\in.jpg");
  page_.inlineFiles.push_back(u"broken@x", u"", u"", u"\\Temp\\_V\\broken.jpg");
  page_.inlineFiles.push_back(u"huge@x", u"", u"", u"\\Temp\\_V\\huge.gif");
  std::vector<std::u16string> opened;
  scrivlet::test::SetPictureOpenObserver([&](std::u16string_view p) { opened.emplace_back(p); });

  Send(HCM_SETVIEWMODE, 1);
  Send(HCM_SETFILELISTS, reinterpret_cast<WPARAM>(&page_.inlineFiles), reinterpret_cast<LPARAM>(&page_.attachments));
  Load(u"<html><body><div>受信<img src=\"cid:in@x\"><img src=\"cid:missing@x\"><img src=\"http://example.jp/a.jpg\">"
       u"<img src=\"file:///Temp/_V/other.jpg\"><img src=\"\\Temp\\_V\\other.jpg\"><img src=\"cid:broken@x\">"
       u"<img src=\"CID:HUGE@X\"></div></body></html>",
       1);
  EXPECT_EQ(page_.resolveAsked.size(), 7u);  // code 2 for every <img>
  EXPECT_EQ(opened, (std::vector<std::u16string>{u"\\Temp\\_V\\in.jpg", u"\\Temp\\_V\\broken.jpg",
                                                  u"\\Temp\\_V\\huge.gif"}));
  // Broken and oversized pictures are empty frames and raise nothing.
  EXPECT_TRUE(page_.notices.empty());
  EXPECT_EQ(Send(HCM_GETPICTURESIZE), 3);
  EXPECT_TRUE(MatchesReference(Shot(), Testdata("received_pictures.png")));
}

TEST_F(HtmlEditCtrlTest, ViewModeStepsLinksAndAnswersTheirText) {
  std::u16string html = u"<html><body><div>お問い合わせは<a href=\"mailto:info@example.jp\">こちら</a>へ。</div>";
  for (int i = 0; i < 30; ++i) html += u"<div>本文の行です。</div>";
  html += u"<div><a href=\"http://example.jp/\">サイト</a></div></body></html>";
  Send(HCM_SETVIEWMODE, 1);
  Load(html, 1);
  RECT r{};
  EXPECT_EQ(Send(HCM_GETLINKRECT, 0, reinterpret_cast<LPARAM>(&r)), 0);
  EXPECT_EQ(r.left, -1);
  EXPECT_EQ(r.bottom, -1);
  EXPECT_EQ(Send(HCM_GETLINKTEXTLENGTH), 0);
  // Typing does nothing in view mode.
  driver_.Text(u"x");
  EXPECT_EQ(Text().substr(0, 7), u"お問い合わせは");

  driver_.Key(VK_DOWN);
  ASSERT_EQ(Send(HCM_GETLINKRECT, 0, reinterpret_cast<LPARAM>(&r)), 1);
  EXPECT_GT(r.right, r.left);
  LRESULT n = Send(HCM_GETLINKTEXTLENGTH);
  ASSERT_EQ(n, 22);
  std::u16string text(static_cast<size_t>(n), u'\0');
  EXPECT_EQ(Send(HCM_GETLINKTEXT, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(text.data())), -1);  // no room for the zero
  text.resize(static_cast<size_t>(n) + 1);
  EXPECT_EQ(Send(HCM_GETLINKTEXT, text.size(), reinterpret_cast<LPARAM>(text.data())), n);
  EXPECT_EQ(text.c_str(), std::u16string(u"mailto:info@example.jp"));

  // Down again reaches the last link below the view: the view scrolls itself.
  page_.scrolls = 0;
  driver_.Key(VK_DOWN);
  std::u16string second(32, u'\0');
  Send(HCM_GETLINKTEXT, second.size(), reinterpret_cast<LPARAM>(second.data()));
  EXPECT_EQ(second.c_str(), std::u16string(u"http://example.jp/"));
  EXPECT_GT(Send(EM_GETFIRSTVISIBLELINE), 0);
  EXPECT_GT(page_.scrolls, 0);
  RECT visible{0, 0, 480, 400};
  LRESULT halves = Send(HCM_SCROLLLINES, 0, reinterpret_cast<LPARAM>(&visible));
  EXPECT_EQ(LOWORD(halves), HIWORD(halves));

  // Back up, scrolled to the top, then a tap on the mailto link makes it current.
  driver_.Key(VK_UP);
  EXPECT_EQ(Send(EM_GETFIRSTVISIBLELINE), 0);
  Send(HCM_RESETDOCUMENT);
  Load(html, 1);
  EXPECT_EQ(Send(HCM_GETLINKTEXTLENGTH), 0);
  Send(HCM_GETLINKRECT, 0, reinterpret_cast<LPARAM>(&r));
  driver_.Key(VK_DOWN);
  ASSERT_EQ(Send(HCM_GETLINKRECT, 0, reinterpret_cast<LPARAM>(&r)), 1);
  RECT mailto = r;
  driver_.Key(VK_DOWN);
  POINT tap{(mailto.left + mailto.right) / 2, (mailto.top + mailto.bottom) / 2};
  Send(HCM_SCROLLLINES, static_cast<WPARAM>(-100), reinterpret_cast<LPARAM>(&visible));
  ClientToScreen(body_, &tap);
  driver_.TapAt(tap.x, tap.y);
  EXPECT_EQ(Send(HCM_GETLINKTEXTLENGTH), 22);
  EXPECT_TRUE(MatchesReference(Shot(), Testdata("view_links.png")));
}

TEST_F(HtmlEditCtrlTest, AttachmentsShownInlineAreClearedThenNoticed) {
  WriteJpeg(u"\\Temp\\_V\\att.jpg", 16, 16);
  page_.attachments.push_back(u"doc@x", u"", u"", u"\\Temp\\_V\\doc.txt");
  page_.attachments.push_back(u"att@x", u"", u"", u"\\Temp\\_V\\att.jpg");
  Send(HCM_SETVIEWMODE, 1);
  Send(HCM_SETFILELISTS, reinterpret_cast<WPARAM>(&page_.inlineFiles), reinterpret_cast<LPARAM>(&page_.attachments));
  Load(u"<div><img src=\"cid:att@x\">と<img src=\"cid:att@x\"></div>", 1);
  EXPECT_EQ(page_.notices, (std::vector<std::pair<UINT, LPARAM>>{{HCN_ITEMCLEARED, 1}, {HCN_NOTICE, 1}}));
  EXPECT_EQ(Send(HCM_GETPICTURESIZE), 2);

  page_.notices.clear();
  Load(u"<div>添付なし</div>", 1);
  EXPECT_TRUE(page_.notices.empty());
}

TEST_F(HtmlEditCtrlTest, AllocationFailureIsReportedOnce) {
  driver_.Text(u"abc");
  scrivlet::test::FailNextAllocation();
  driver_.Text(u"d");
  EXPECT_EQ(page_.notices, (std::vector<std::pair<UINT, LPARAM>>{{HCN_ERROR, 0}}));
  EXPECT_EQ(Text(), u"abc");
  driver_.Text(u"e");  // and the control goes on
  EXPECT_EQ(Text(), u"abce");
  // A failure while replacing a selection leaves a control that paints.
  Send(EM_SETSEL, 1, 3);
  scrivlet::test::FailNextAllocation();
  driver_.Text(u"X");
  InvalidateRect(body_, nullptr, FALSE);
  driver_.PumpUntilIdle();
  EXPECT_EQ(page_.notices.size(), 2u);
  driver_.Text(u"f");
  EXPECT_EQ(Text(), u"afe");
}

TEST_F(HtmlEditCtrlTest, BuffersAndSnapshotsStayWithinTheirBounds) {
  // A path that does not fit the notification with its zero is refused
  // before the page is asked.
  std::u16string longPath = u"\\My Documents\\" + std::u16string(286, u'p') + u".jpg";
  ASSERT_EQ(longPath.size(), 304u);
  EXPECT_EQ(Send(HCM_INSERTIMAGE, 0, reinterpret_cast<LPARAM>(longPath.c_str())), 0);
  EXPECT_TRUE(page_.insertAsked.empty());
  // A 300-unit reference is not sent to be resolved; a page answer without a
  // zero in 260 units is no answer.
  std::vector<std::u16string> opened;
  scrivlet::test::SetPictureOpenObserver([&](std::u16string_view p) { opened.emplace_back(p); });
  WriteJpeg(u"\\Temp\\_V\\in.jpg", 8, 8);
  page_.inlineFiles.push_back(u"in@x", u"", u"", u"\\Temp\\_V\\in.jpg");
  Send(HCM_SETFILELISTS, reinterpret_cast<WPARAM>(&page_.inlineFiles), 0);
  Load(u"<div><img src=\"cid:" + std::u16string(296, u'r') + u"\"></div>", 0);
  EXPECT_TRUE(page_.resolveAsked.empty());
  page_.answerWithoutTerminator = true;
  Load(u"<div><img src=\"cid:in@x\"></div>", 0);
  page_.answerWithoutTerminator = false;
  EXPECT_EQ(page_.resolveAsked.size(), 1u);
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(Send(HCM_GETPICTURESIZE), 0);

  // Without a snapshot both answer -1; a copy needs length + 1.
  SetWindowTextW(body_, u"本文");
  EXPECT_EQ(Send(HCM_GETHTMLLENGTH), -1);
  char16_t small[8];
  EXPECT_EQ(Send(HCM_GETHTML, 8, reinterpret_cast<LPARAM>(small)), -1);
  LRESULT length = Send(HCM_PREPAREHTML, 1);
  ASSERT_GT(length, 0);
  std::u16string out(static_cast<size_t>(length), u'#');
  EXPECT_EQ(Send(HCM_GETHTML, out.size(), reinterpret_cast<LPARAM>(out.data())), -1);
  EXPECT_EQ(out, std::u16string(static_cast<size_t>(length), u'#'));  // untouched

  // A page that changes the document during its Content-ID requests does not
  // change the snapshot that 0x585 and 0x586 answer for.
  WriteJpeg(u"\\My Documents\\c.jpg", 8, 8);
  Send(HCM_INSERTIMAGE, 0, reinterpret_cast<LPARAM>(u"\\My Documents\\c.jpg"));
  page_.duringContentId = [](HWND body) { SendMessageW(body, HCM_INSERTTEXT, reinterpret_cast<WPARAM>(u"もっと長い本文"), 0); };
  length = Send(HCM_PREPAREHTML, 1);
  page_.duringContentId = nullptr;
  EXPECT_EQ(Send(HCM_GETHTMLLENGTH), length);
  std::u16string copy(static_cast<size_t>(length) + 1, u'\0');
  EXPECT_EQ(Send(HCM_GETHTML, copy.size(), reinterpret_cast<LPARAM>(copy.data())), length);
  Send(HCM_RELEASEHTML);
  EXPECT_EQ(Send(HCM_GETHTMLLENGTH), -1);
}

TEST_F(HtmlEditCtrlTest, FileListPointersAreDroppedByAReset) {
  auto files = std::make_unique<NXHtmlFileList>();
  files->push_back(u"gone@x", u"", u"", u"\\Temp\\_V\\gone.jpg");
  Send(HCM_SETFILELISTS, reinterpret_cast<WPARAM>(files.get()), reinterpret_cast<LPARAM>(files.get()));
  Send(HCM_RESETDOCUMENT);
  files.reset();  // the record changed: the control must not look at the lists again
  Load(u"<div><img src=\"cid:gone@x\"></div>", 1);
  EXPECT_TRUE(page_.notices.empty());
  EXPECT_EQ(Send(HCM_GETPICTURESIZE), 0);
}

TEST_F(HtmlEditCtrlTest, DecoratedMailThroughTheSdlWindowLooksAsOffscreen) {
  test::Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb could not start";
  setenv("DISPLAY", server.display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  {
    auto presenter = SdlPresenter::Create("test");
    ASSERT_NE(presenter, nullptr);
    std::u16string html = ReadExpected("compose_decorated.expected.html");
    Load(html, 0);
    Send(HCM_FOCUSMOVE, 1, 0);
    driver_.PumpUntilIdle();
    presenter->Present();
    RECT r;
    GetWindowRect(body_, &r);
    Image whole = presenter->Capture();
    Image part = MakeImage(r.right - r.left, r.bottom - r.top, 24);
    for (int y = 0; y < part.height; ++y)
      std::copy_n(whole.row(y + r.top) + r.left * 3, part.width * 3, part.row(y));
    std::string why;
    EXPECT_TRUE(MatchesReference(part, Testdata("compose_decorated.png"), kScreenshotTolerance, &why)) << why;
  }
  unsetenv("DISPLAY");
}

}  // namespace
}  // namespace plat
