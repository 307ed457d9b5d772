// The edit and the rich edit as a person uses them: keys, composed text,
// the clipboard and the stylus through the test driver, notifications as the
// parent sees them, and the painting against DrawText of the same lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/controls/Edit.h"
#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/drawing/SystemColors.h"
#include "platform/modules/Modules.h"
#include "platform/testdriver/TestDriver.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/windows/Clipboard.h"
#include "platform/windows/Dialog.h"
#include "platform/windows/DialogManager.h"
#include "platform/windows/Ime.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Paint.h"
#include "platform/windows/ScrollBar.h"
#include "platform/windows/Windows.h"

namespace plat {
namespace {

// What the parent and the edit's painting saw, in order: "update", "paint",
// "change", "maxtext", "vscroll", "setfocus", "killfocus".
std::vector<std::string> g_log;
WNDPROC g_editProc = nullptr;

LRESULT ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && lParam) {
    switch (HIWORD(wParam)) {
      case EN_UPDATE: g_log.push_back("update"); break;
      case EN_CHANGE: g_log.push_back("change"); break;
      case EN_MAXTEXT: g_log.push_back("maxtext"); break;
      case EN_VSCROLL: g_log.push_back("vscroll"); break;
      case EN_SETFOCUS: g_log.push_back("setfocus"); break;
      case EN_KILLFOCUS: g_log.push_back("killfocus"); break;
      default: break;
    }
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT LoggingEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) g_log.push_back("paint");
  return CallWindowProcW(g_editProc, hwnd, msg, wParam, lParam);
}

std::string Log() {
  std::string s;
  for (const auto& e : g_log) s += (s.empty() ? "" : " ") + e;
  return s;
}

// 2,000 units of Japanese prose with pictograms of both sets, ASCII words and
// a few paragraph breaks.
std::u16string JapaneseText() {
  const std::u16string words[] = {u"今日は良い天気ですね。", u"明日の会議は午後三時からです、",
                                  u"メールを確認してください。", u"test mail ", u"「東京」へ行きます。"};
  std::u16string s;
  for (int i = 0; s.size() < 2000; ++i) {
    s += words[i % 5];
    if (i % 3 == 0) s.push_back(char16_t(0xE63E + i % 0x11A));
    if (i % 4 == 1) s.push_back(char16_t(0xE000 + i % 0xCD));
    if (i % 17 == 16) s += u"\r\n";
  }
  s.resize(2000);
  if (s.back() == u'\r') s.back() = u'。';
  return s;
}

class EditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = u"EditParent";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClassW(&wc);
    parent_ = CreateWindowExW(0, u"EditParent", u"parent", WS_VISIBLE, 0, 0, 480, 640, nullptr, nullptr, nullptr,
                              nullptr);
    font_ = CreateFont(-24, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"ＭＳ Ｐゴシック");
    driver_.PumpUntilIdle();
    g_log.clear();
  }
  void TearDown() override {
    DestroyWindow(parent_);
    UnregisterClassW(u"EditParent", nullptr);
    DeleteObject(font_);
  }
  HWND Make(const char16_t* cls, DWORD style, int x, int y, int w, int h, const char16_t* text = u"") {
    HWND e = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent_,
                             reinterpret_cast<HMENU>(7), nullptr, nullptr);
    if (!e) return nullptr;
    SendMessageW(e, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    g_editProc = reinterpret_cast<WNDPROC>(SetWindowLongW(e, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(LoggingEditProc)));
    driver_.PumpUntilIdle();
    g_log.clear();
    return e;
  }
  static std::u16string Text(HWND e) { return GetWindowTextString(e); }
  static std::pair<int, int> Sel(HWND e) {
    DWORD a = 0, b = 0;
    SendMessageW(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return {int(a), int(b)};
  }
  static POINT Pos(HWND e, int i) {
    LRESULT r = SendMessageW(e, EM_POSFROMCHAR, WPARAM(i), 0);
    return {int16_t(LOWORD(uintptr_t(r))), int16_t(HIWORD(uintptr_t(r)))};
  }
  static void PutOnClipboard(const std::u16string& s) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(CF_UNICODETEXT, const_cast<char16_t*>(s.c_str()));
    CloseClipboard();
  }
  void Ctrl(UINT vk) {
    driver_.KeyDown(VK_CONTROL);
    driver_.Key(vk);
    driver_.KeyUp(VK_CONTROL);
  }

  test::TestDeviceRoot root_;
  test::TestDriver driver_;
  HWND parent_ = nullptr;
  HFONT font_ = nullptr;
};

// Every change: EN_UPDATE, the repaint, EN_CHANGE, once.
TEST_F(EditTest, EachChangeNotifiesUpdateThenPaintsThenChange) {
  HWND e = Make(kEditClass, ES_MULTILINE, 10, 10, 300, 200);
  SetFocus(e);
  driver_.PumpUntilIdle();
  EXPECT_EQ(Log(), "setfocus paint");
  struct Step {
    const char* what;
    std::function<void()> prepare;
    std::function<void()> act;
    const char16_t* text;
  };
  auto nothing = [] {};
  const Step steps[] = {
      {"typing", nothing, [&] { driver_.Key('A'); }, u"a"},
      {"enter", nothing, [&] { driver_.Key(VK_RETURN); }, u"a\r\n"},
      {"paste", [&] { PutOnClipboard(u"貼付"); }, [&] { Ctrl('V'); }, u"a\r\n貼付"},
      {"cut", [&] { driver_.KeyDown(VK_SHIFT); driver_.Key(VK_LEFT); driver_.KeyUp(VK_SHIFT); }, [&] { Ctrl('X'); },
       u"a\r\n貼"},
      {"undo", nothing, [&] { Ctrl('Z'); }, u"a\r\n貼付"},
      {"backspace", [&] { driver_.Key(VK_END); }, [&] { driver_.Key(VK_BACK); }, u"a\r\n貼"},
      {"WM_SETTEXT", nothing, [&] { SetWindowTextW(e, u"新しい本文"); }, u"新しい本文"},
      {"EM_REPLACESEL", nothing, [&] { SendMessageW(e, EM_REPLACESEL, TRUE, LPARAM(u"！")); }, u"！新しい本文"},
      {"WM_SETTEXT empty", nothing, [&] { SetWindowTextW(e, u""); }, u""},
  };
  for (const Step& s : steps) {
    s.prepare();
    driver_.PumpUntilIdle();
    g_log.clear();
    s.act();
    driver_.PumpUntilIdle();
    EXPECT_EQ(Log(), "update paint change") << s.what;
    EXPECT_EQ(Text(e), s.text) << s.what;
  }
  // Moving the caret or copying changes nothing.
  g_log.clear();
  Ctrl('C');
  driver_.Key(VK_RIGHT);
  EXPECT_EQ(Log().find("change"), std::string::npos);
  SetFocus(parent_);
  EXPECT_NE(Log().find("killfocus"), std::string::npos);
}

TEST_F(EditTest, OneLevelUndo) {
  HWND e = Make(kEditClass, ES_MULTILINE, 10, 10, 300, 200);
  SetFocus(e);
  driver_.Text(u"abc");  // typed keys merge into one undo step
  EXPECT_TRUE(SendMessageW(e, EM_CANUNDO, 0, 0));
  SendMessageW(e, WM_UNDO, 0, 0);
  EXPECT_EQ(Text(e), u"");
  SendMessageW(e, WM_UNDO, 0, 0);  // undoing the undo puts it back, selected
  EXPECT_EQ(Text(e), u"abc");
  EXPECT_EQ(Sel(e), std::make_pair(0, 3));
  // A replacement that may not be undone leaves nothing to undo.
  SendMessageW(e, EM_REPLACESEL, FALSE, LPARAM(u"x"));
  EXPECT_FALSE(SendMessageW(e, EM_CANUNDO, 0, 0));
  EXPECT_FALSE(SendMessageW(e, EM_UNDO, 0, 0));
  EXPECT_EQ(Text(e), u"x");
  // Setting the text empties the undo buffer and the modified flag.
  driver_.Text(u"y");
  EXPECT_TRUE(SendMessageW(e, EM_GETMODIFY, 0, 0));
  SetWindowTextW(e, u"z");
  EXPECT_FALSE(SendMessageW(e, EM_CANUNDO, 0, 0));
  EXPECT_FALSE(SendMessageW(e, EM_GETMODIFY, 0, 0));
}

TEST_F(EditTest, LimitStopsInputAndSaysSo) {
  HWND e = Make(kEditClass, 0, 10, 10, 300, 40);
  SendMessageW(e, EM_LIMITTEXT, 5, 0);
  EXPECT_EQ(SendMessageW(e, EM_GETLIMITTEXT, 0, 0), 5);
  SetFocus(e);
  driver_.Text(u"abcd");
  g_log.clear();
  driver_.Text(u"ef");
  EXPECT_EQ(Text(e), u"abcde");
  EXPECT_EQ(Log(), "update paint change maxtext");
  // A paste is cut to what fits.
  SendMessageW(e, EM_SETSEL, 1, 3);
  PutOnClipboard(u"WXYZ");
  g_log.clear();
  SendMessageW(e, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(e), u"aWXde");
  EXPECT_EQ(Log(), "update paint change maxtext");
  // The limit does not apply to the text a program sets.
  SetWindowTextW(e, u"1234567");
  EXPECT_EQ(Text(e), u"1234567");
}

TEST_F(EditTest, ComposedJapaneseArrivesOnceAndNotWhenDetached) {
  HWND e = Make(kEditClass, ES_MULTILINE, 10, 10, 300, 200);
  SetFocus(e);
  driver_.PumpUntilIdle();
  g_log.clear();
  driver_.Text(u"日本語です");
  EXPECT_EQ(Text(e), u"日本語です");
  EXPECT_EQ(Log(), "update paint change");
  driver_.Text(u"\U0001F600");  // a surrogate pair typed as one character
  EXPECT_EQ(Text(e), u"日本語です\U0001F600");
  driver_.Key(VK_LEFT);
  EXPECT_EQ(Sel(e), std::make_pair(5, 5));

  HIMC own = ImmAssociateContext(e, nullptr);
  ASSERT_TRUE(own);
  g_log.clear();
  driver_.Text(u"漢字");
  EXPECT_EQ(Text(e), u"日本語です\U0001F600");
  EXPECT_EQ(Log(), "");
  ImmAssociateContext(e, own);
  driver_.Text(u"漢字");
  EXPECT_EQ(Text(e), u"日本語です漢字\U0001F600");
}

TEST_F(EditTest, FaultyArgumentsAreSafe) {
  HWND e = Make(kEditClass, ES_MULTILINE, 10, 10, 300, 200, u"abcdef");
  SendMessageW(e, EM_SETSEL, 2, 4);
  // A start of -1 removes the selection and leaves the caret.
  SendMessageW(e, EM_SETSEL, WPARAM(-1), -1);
  EXPECT_EQ(Sel(e), std::make_pair(4, 4));
  HWND empty = Make(kEditClass, ES_MULTILINE, 10, 220, 300, 100);
  SendMessageW(empty, EM_SETSEL, WPARAM(-1), -1);
  EXPECT_EQ(Sel(empty), std::make_pair(0, 0));
  // Beyond the end means the end; 0 to -1 is everything.
  SendMessageW(e, EM_SETSEL, 100, 200);
  EXPECT_EQ(Sel(e), std::make_pair(6, 6));
  SendMessageW(e, EM_SETSEL, 0, -1);
  EXPECT_EQ(Sel(e), std::make_pair(0, 6));

  // Copies are cut at capacity - 1 and terminated, never written past.
  struct Case {
    WPARAM capacity;
    LRESULT copied;
    const char16_t* text;
  };
  for (const Case& c : {Case{4, 3, u"abc"}, Case{7, 6, u"abcdef"}, Case{20, 6, u"abcdef"}, Case{1, 0, u""}}) {
    std::u16string buffer(24, u'#');
    EXPECT_EQ(SendMessageW(e, WM_GETTEXT, c.capacity, LPARAM(buffer.data())), c.copied);
    EXPECT_EQ(std::u16string(buffer.c_str()), c.text);
    EXPECT_EQ(buffer.substr(c.capacity), std::u16string(24 - c.capacity, u'#'));
    char16_t out[8];
    std::fill(std::begin(out), std::end(out), u'#');
    EXPECT_EQ(GetWindowTextW(e, out, int(c.capacity)), c.copied);
    EXPECT_EQ(std::u16string(out, c.copied), c.text);
  }
  std::u16string none(4, u'#');
  EXPECT_EQ(SendMessageW(e, WM_GETTEXT, 0, LPARAM(none.data())), 0);
  EXPECT_EQ(none, u"####");
  // EM_GETLINE copies at most the capacity in the first unit.
  char16_t line[8] = {3};
  EXPECT_EQ(SendMessageW(e, EM_GETLINE, 0, LPARAM(line)), 3);
  EXPECT_EQ(std::u16string(line, 3), u"abc");
  EXPECT_EQ(SendMessageW(e, EM_POSFROMCHAR, 7, 0), -1);
}

// The painting puts every glyph where EM_POSFROMCHAR says, and looks exactly
// as DrawText of the same lines: over a long text, page after page.
TEST_F(EditTest, LongTextPaintsWhereThePositionsSay) {
  const std::u16string text = JapaneseText();
  HWND e = Make(kEditClass, ES_MULTILINE | ES_READONLY, 8, 20, 444, 480);
  SendMessageW(e, EM_SETREADONLY, FALSE, 0);
  SetWindowTextW(e, text.c_str());
  RECT fmt{};
  SendMessageW(e, EM_GETRECT, 0, LPARAM(&fmt));
  ASSERT_EQ(fmt.right - fmt.left, 440);

  // The expected layout, made here from LayoutText over the whole text with
  // pictograms as their cell character.
  std::u16string shown = text;
  for (auto& c : shown)
    if (IsPictogram(c)) c = kPictogramCell;
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, font_);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  const int lh = tm.tmHeight;
  const auto lines = LayoutText(dc, shown, 440, DT_EDITCONTROL | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  ASSERT_GT(lines.size(), 60u);
  EXPECT_EQ(SendMessageW(e, EM_GETLINECOUNT, 0, 0), LRESULT(lines.size()));
  SIZE cell{};
  GetTextExtentPoint32(dc, &kPictogramCell, 1, &cell);

  const int visible = (fmt.bottom - fmt.top) / lh;
  RECT screen{};
  GetWindowRect(e, &screen);
  int pictograms = 0;
  for (int first = 0; first < int(lines.size()); first += visible) {
    SendMessageW(e, EM_LINESCROLL, 0, first - SendMessageW(e, EM_GETFIRSTVISIBLELINE, 0, 0));
    ASSERT_EQ(SendMessageW(e, EM_GETFIRSTVISIBLELINE, 0, 0), first);
    driver_.PumpUntilIdle();
    for (int li = first; li < std::min<int>(first + visible, int(lines.size())); ++li) {
      const TextLine& l = lines[size_t(li)];
      EXPECT_EQ(SendMessageW(e, EM_LINEINDEX, WPARAM(li), 0), l.start);
      for (int i = l.start; i < l.start + l.length; ++i) {
        SIZE prefix{};
        GetTextExtentPoint32(dc, shown.data() + l.start, i - l.start, &prefix);
        const POINT p = Pos(e, i);
        ASSERT_EQ(p.x, fmt.left + prefix.cx) << "char " << i;
        ASSERT_EQ(p.y, fmt.top + (li - first) * lh) << "char " << i;
        if (IsPictogram(text[size_t(i)]) && i + 1 < l.start + l.length) {
          EXPECT_EQ(Pos(e, i + 1).x - p.x, cell.cx);
          ++pictograms;
        }
        ASSERT_EQ(LOWORD(uintptr_t(SendMessageW(e, EM_CHARFROMPOS, 0, MAKELPARAM(WORD(p.x + 1), WORD(p.y + 1))))), i);
      }
    }
    // Lines above the view answer negative y in the packed form.
    if (first > 0) {
      EXPECT_EQ(Pos(e, lines[size_t(first - 1)].start).y, fmt.top - lh);
    }

    const Image painted = driver_.Capture(screen);
    // The same lines drawn straight over the edit's place.
    HDC sdc = GetDC(nullptr);
    RECT whole = screen;
    FillRect(sdc, &whole, GetSysColorBrush(COLOR_WINDOW));
    HGDIOBJ old = SelectObject(sdc, font_);
    SetBkMode(sdc, TRANSPARENT);
    SetTextColor(sdc, GetSysColor(COLOR_WINDOWTEXT));
    IntersectClipRect(sdc, screen.left + fmt.left, screen.top + fmt.top, screen.left + fmt.right,
                      screen.top + fmt.bottom);
    for (int li = first; li < std::min<int>(first + visible + 1, int(lines.size())); ++li) {
      const int y = screen.top + fmt.top + (li - first) * lh;
      RECT r{screen.left + fmt.left, y, screen.left + fmt.right, y + lh};
      DrawText(sdc, shown.data() + lines[size_t(li)].start, lines[size_t(li)].length, &r,
               DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS);
    }
    SelectObject(sdc, old);
    ReleaseDC(nullptr, sdc);
    const Image drawn = driver_.Capture(screen);
    ASSERT_EQ(painted.width, drawn.width);
    int differ = 0;
    for (int y = 0; y < painted.height; ++y)
      for (int x = 0; x < painted.width; ++x) differ += (painted.At(x, y) & 0xFFFFFF) != (drawn.At(x, y) & 0xFFFFFF);
    EXPECT_EQ(differ, 0) << "page at line " << first;
    InvalidateRect(e, nullptr, FALSE);
  }
  EXPECT_GT(pictograms, 50);
  DeleteDC(dc);
}

// Edits lay out again only the paragraphs they touch: after each of many
// random replacements the lines are those of the same text set afresh.
TEST_F(EditTest, EditsKeepTheLayoutOfAFreshText) {
  HWND edited = Make(kEditClass, ES_MULTILINE, 0, 0, 200, 300, JapaneseText().substr(0, 400).c_str());
  HWND fresh = Make(kEditClass, ES_MULTILINE, 200, 0, 200, 300);
  const std::u16string pieces[] = {u"", u"\r\n", u"あ", u"長い文章を入れます。", u"\r", u"\n", u"\uE63F", u"a b c ",
                                   u"\r\n\r\n段落"};
  uint32_t seed = 12345;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 300; ++round) {
    const int length = GetWindowTextLengthW(edited);
    const int a = int(next(uint32_t(length + 1))), b = std::min(length, a + int(next(6)));
    SendMessageW(edited, EM_SETSEL, WPARAM(a), b);
    SendMessageW(edited, EM_REPLACESEL, TRUE, LPARAM(pieces[next(9)].c_str()));
    SetWindowTextW(fresh, Text(edited).c_str());
    const LRESULT lines = SendMessageW(fresh, EM_GETLINECOUNT, 0, 0);
    ASSERT_EQ(SendMessageW(edited, EM_GETLINECOUNT, 0, 0), lines) << "round " << round;
    for (LRESULT i = 0; i < lines; ++i)
      ASSERT_EQ(SendMessageW(edited, EM_LINEINDEX, WPARAM(i), 0), SendMessageW(fresh, EM_LINEINDEX, WPARAM(i), 0))
          << "round " << round << " line " << i;
  }
}

// A new text or a new width is laid out as far as it is read; whatever is
// read first, and whatever changes come before the rest is read, the lines
// and positions are those of a fresh layout of the final text.
TEST_F(EditTest, LinesMadeOnDemandMatchAFreshLayout) {
  const std::u16string text = JapaneseText();
  auto layout = [](HWND e) {
    std::vector<std::pair<LRESULT, LRESULT>> lines;  // start, length
    const LRESULT n = SendMessageW(e, EM_GETLINECOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      const LRESULT start = SendMessageW(e, EM_LINEINDEX, WPARAM(i), 0);
      lines.push_back({start, SendMessageW(e, EM_LINELENGTH, WPARAM(start), 0)});
    }
    return lines;
  };
  auto read = [](int pos) { return [pos](HWND e) { Pos(e, pos); }; };
  auto none = [](HWND) {};
  auto type = [](int pos, const char16_t* s) {
    return [pos, s](HWND e) {
      SendMessageW(e, EM_SETSEL, WPARAM(pos), pos);
      SendMessageW(e, EM_REPLACESEL, TRUE, LPARAM(s));
    };
  };
  struct Case {
    const char* name;
    std::function<void(HWND)> narrow, wide;  // before and after the resize
  } cases[] = {
      {"nothing read", none, none},
      {"the start read narrow", read(5), none},
      {"the end read narrow", read(1990), none},
      {"the start read, then typing at the end", none, [&](HWND e) {
         read(5)(e);
         type(int(text.size()), u"追加\r\nです")(e);
       }},
      {"typing in the middle first", none, type(1000, u"\r\n途中")},
      {"a line copied out first", none, [](HWND e) {
         char16_t line[64] = {60};
         SendMessageW(e, EM_GETLINE, 3, LPARAM(line));
       }},
  };
  for (const Case& c : cases) {
    HWND e = Make(kEditClass, ES_MULTILINE, 0, 0, 150, 300);
    SetWindowTextW(e, text.c_str());
    c.narrow(e);
    MoveWindow(e, 0, 0, 300, 300, FALSE);
    c.wide(e);
    const std::u16string final = Text(e);
    HWND fresh = Make(kEditClass, ES_MULTILINE, 0, 0, 300, 300, final.c_str());
    EXPECT_EQ(layout(e), layout(fresh)) << c.name;
    // Typing scrolls to the caret: heights are compared from the first line.
    for (int pos : {7, 500, 1500, int(final.size())}) {
      EXPECT_EQ(Pos(e, pos).x, Pos(fresh, pos).x) << c.name << " " << pos;
      EXPECT_EQ(Pos(e, pos).y - Pos(e, 0).y, Pos(fresh, pos).y - Pos(fresh, 0).y) << c.name << " " << pos;
    }
    DestroyWindow(fresh);
    DestroyWindow(e);
  }
}

TEST_F(EditTest, KeysAndStylusMoveAndSelect) {
  HWND e = Make(kEditClass, ES_MULTILINE, 10, 10, 300, 200, u"あいう\r\nかきくけこ");
  SetFocus(e);
  SendMessageW(e, EM_SETSEL, 1, 1);
  driver_.Key(VK_DOWN);
  EXPECT_EQ(SendMessageW(e, EM_LINEFROMCHAR, WPARAM(-1), 0), 1);
  driver_.Key(VK_END);
  EXPECT_EQ(Sel(e), std::make_pair(10, 10));
  driver_.KeyDown(VK_SHIFT);
  driver_.Key(VK_HOME);
  driver_.KeyUp(VK_SHIFT);
  EXPECT_EQ(Sel(e), std::make_pair(5, 10));
  driver_.Key(VK_LEFT);  // collapses to the start
  EXPECT_EQ(Sel(e), std::make_pair(5, 5));
  driver_.Key(VK_LEFT);  // CR LF is one step
  EXPECT_EQ(Sel(e), std::make_pair(3, 3));
  // A tap puts the caret at the nearest boundary.
  RECT r{};
  GetWindowRect(e, &r);
  const POINT p = Pos(e, 7);
  driver_.TapAt(r.left + p.x + 1, r.top + p.y + 5);
  EXPECT_EQ(Sel(e), std::make_pair(7, 7));
  // Dragging selects from the first point to the last, across lines.
  const POINT from = Pos(e, 1), to = Pos(e, 9);
  driver_.Drag({r.left + from.x + 1, r.top + from.y + 5}, {r.left + to.x + 1, r.top + to.y + 5});
  EXPECT_EQ(Sel(e), std::make_pair(1, 9));
  // A read-only field takes no input but still copies.
  SendMessageW(e, EM_SETREADONLY, TRUE, 0);
  EXPECT_TRUE(GetWindowLongW(e, GWL_STYLE) & ES_READONLY);
  driver_.Text(u"x");
  driver_.Key(VK_BACK);
  EXPECT_EQ(Text(e), u"あいう\r\nかきくけこ");
}

TEST_F(EditTest, ScrollingNotifiesAndKeepsTheCaretInView) {
  std::u16string text;
  for (int i = 0; i < 30; ++i) text += u"行\r\n";
  HWND e = Make(kEditClass, ES_MULTILINE | WS_VSCROLL, 10, 10, 300, 130, text.c_str());
  g_log.clear();
  EXPECT_TRUE(SendMessageW(e, EM_LINESCROLL, 0, 5));
  EXPECT_EQ(SendMessageW(e, EM_GETFIRSTVISIBLELINE, 0, 0), 5);
  SendMessageW(e, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(SendMessageW(e, EM_GETFIRSTVISIBLELINE, 0, 0), 6);
  EXPECT_EQ(Log(), "vscroll paint vscroll paint");
  SendMessageW(e, EM_SETSEL, 0, 0);
  SendMessageW(e, EM_SCROLLCARET, 0, 0);
  EXPECT_EQ(SendMessageW(e, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  SetFocus(e);
  SendMessageW(e, EM_SETSEL, WPARAM(-1), 0);
  driver_.KeyDown(VK_CONTROL);
  driver_.Key(VK_END);
  driver_.KeyUp(VK_CONTROL);
  // The caret's line, the empty last one, is the last line in view.
  RECT fmt{};
  SendMessageW(e, EM_GETRECT, 0, LPARAM(&fmt));
  const int visible = (fmt.bottom - fmt.top) / (Pos(e, 3).y - Pos(e, 0).y);
  EXPECT_EQ(SendMessageW(e, EM_GETFIRSTVISIBLELINE, 0, 0), 30 - visible + 1);
}

INT_PTR DialogProc(HWND, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) g_log.push_back("ok");
  return FALSE;
}

// In a dialog: tabbing in selects the text, Tab leaves, and Enter types a
// line break only where the field asks for it.
TEST_F(EditTest, InADialog) {
  DialogTemplate t;
  t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
  t.cx = 200;
  t.cy = 120;
  t.pointSize = 9;
  t.faceName = u"ＭＳ Ｐゴシック";
  t.items = {{WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE, 0, 5, 5, 150, 30, 11, std::u16string(kEditClass), u"本文"},
             {WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN, 0, 5, 40, 150, 30, 12,
              std::u16string(kEditClass), u"メモ"},
             {WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 5, 80, 50, 14, IDOK, u"Button", u"OK"}};
  HWND dialog = CreateDialogIndirectParamW(nullptr, &t, parent_, DialogProc, 0);
  ASSERT_TRUE(dialog);
  driver_.PumpUntilIdle();
  HWND body = GetDlgItem(dialog, 11), memo = GetDlgItem(dialog, 12);
  EXPECT_EQ(GetFocus(), body);
  EXPECT_EQ(Sel(body), std::make_pair(0, 2));
  // A key as a modeless dialog's message loop hands it on.
  auto key = [&](UINT vk) {
    for (UINT msg : {WM_KEYDOWN, WM_KEYUP}) {
      MSG m{GetFocus(), msg, vk, 1, 0, {}};
      if (!IsDialogMessageW(dialog, &m)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
      driver_.PumpUntilIdle();
    }
  };
  g_log.clear();
  key(VK_RETURN);
  EXPECT_EQ(Text(body), u"本文");
  EXPECT_EQ(Log(), "ok");
  key(VK_TAB);
  EXPECT_EQ(GetFocus(), memo);
  key(VK_END);
  key(VK_RETURN);
  EXPECT_EQ(Text(memo), u"メモ\r\n");
  DestroyWindow(dialog);
}

// A horizontal scroll bar keeps lines whole; the field scrolls sideways in
// steps that its bar counts, and back by minus the bar's position.
TEST_F(EditTest, HorizontalBarStopsWrapping) {
  HWND e = Make(kEditClass, ES_MULTILINE, 10, 10, 200, 100, u"とても長い一行の文章で幅を超えます。まだ続きます。");
  EXPECT_GT(SendMessageW(e, EM_GETLINECOUNT, 0, 0), 1);
  SetWindowLongW(e, GWL_STYLE, GetWindowLongW(e, GWL_STYLE) | WS_HSCROLL);
  EXPECT_EQ(SendMessageW(e, EM_GETLINECOUNT, 0, 0), 1);
  const int x0 = Pos(e, 0).x;
  SendMessageW(e, EM_LINESCROLL, 3, 0);
  const int pos = GetScrollPos(e, SB_HORZ);
  EXPECT_EQ(pos, 3);
  EXPECT_LT(Pos(e, 0).x, x0);
  SendMessageW(e, EM_LINESCROLL, WPARAM(-pos), 0);
  EXPECT_EQ(Pos(e, 0).x, x0);
  SetWindowLongW(e, GWL_STYLE, GetWindowLongW(e, GWL_STYLE) & ~LONG_PTR(WS_HSCROLL));
  EXPECT_GT(SendMessageW(e, EM_GETLINECOUNT, 0, 0), 1);
}

TEST_F(EditTest, PasswordShowsStarsAndKeepsItsText) {
  HWND e = Make(kEditClass, ES_PASSWORD, 10, 10, 300, 40, u"secret");
  EXPECT_EQ(SendMessageW(e, EM_GETPASSWORDCHAR, 0, 0), u'*');
  EXPECT_EQ(Text(e), u"secret");
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, font_);
  SIZE star{};
  GetTextExtentPoint32(dc, u"******", 6, &star);
  DeleteDC(dc);
  EXPECT_EQ(Pos(e, 6).x - Pos(e, 0).x, star.cx);
  // Nothing leaves a password field by the clipboard.
  PutOnClipboard(u"before");
  SendMessageW(e, EM_SETSEL, 0, -1);
  SendMessageW(e, WM_COPY, 0, 0);
  SendMessageW(e, WM_CUT, 0, 0);
  EXPECT_EQ(Text(e), u"secret");
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GetClipboardData(CF_UNICODETEXT))), u"before");
  CloseClipboard();
}

// How the kinds of field look: focused with a selection, read-only, disabled,
// password, and a pictogram cell.
TEST_F(EditTest, KindsOfFieldLook) {
  HWND multi = Make(kEditClass, ES_MULTILINE | WS_BORDER, 10, 10, 300, 110,
                    u"件名：明日の会議\r\n場所は本社\uE63Eです。よろしくお願いします。");
  Make(kEditClass, ES_READONLY | WS_BORDER, 10, 130, 300, 34, u"読み取り専用");
  HWND disabled = Make(kEditClass, WS_BORDER, 10, 174, 300, 34, u"無効な欄");
  EnableWindow(disabled, FALSE);
  Make(kEditClass, ES_PASSWORD | WS_BORDER, 10, 218, 300, 34, u"secret");
  SetFocus(multi);
  SendMessageW(multi, EM_SETSEL, 5, 9);
  driver_.PumpUntilIdle();
  std::string why;
  RECT area{0, 0, 330, 270};
  MapWindowPoints(parent_, nullptr, reinterpret_cast<POINT*>(&area), 2);
  EXPECT_TRUE(test::TestDriver::MatchesReference(driver_.Capture(area), std::string(CONTROLS_TESTDATA) + "/edit_kinds.png",
                                                 &why))
      << why;
}

class RichEditTest : public EditTest {
 protected:
  void SetUp() override {
    EditTest::SetUp();
    // The device set-up puts the module into \Windows.
    std::filesystem::create_directories(root_.Host("\\Windows"));
    std::filesystem::copy_file(RICHEDIT_MODULE_FILE, root_.Host("\\Windows\\riched20.dll"));
    module_ = LoadLibrary(kRichEditModule);
    ASSERT_TRUE(module_);
  }
  void TearDown() override {
    EditTest::TearDown();
    FreeLibrary(module_);
  }
  HMODULE module_ = nullptr;
};

TEST_F(RichEditTest, NeedsItsModule) {
  FreeLibrary(module_);
  EXPECT_FALSE(CreateWindowExW(0, kRichEditClass, u"", WS_CHILD, 0, 0, 10, 10, parent_, nullptr, nullptr, nullptr));
  std::filesystem::remove(root_.Host("\\Windows\\riched20.dll"));
  EXPECT_FALSE(LoadLibrary(kRichEditModule));
  std::filesystem::copy_file(RICHEDIT_MODULE_FILE, root_.Host("\\Windows\\riched20.dll"));
  module_ = LoadLibrary(kRichEditModule);
  EXPECT_TRUE(Make(kRichEditClass, ES_MULTILINE, 0, 0, 100, 100));
}

TEST_F(RichEditTest, LineBreakIsOnePosition) {
  HWND e = Make(kRichEditClass, ES_MULTILINE, 10, 10, 400, 300, u"a\r\nb");
  EXPECT_EQ(GetWindowTextLengthW(e), 4);
  EXPECT_EQ(Text(e), u"a\r\nb");
  // A short copy is cut in the outside's text (CR LF), never past its
  // capacity and never between the halves of a surrogate pair.
  HWND pair = Make(kRichEditClass, ES_MULTILINE, 10, 320, 400, 60, u"a\r\n\U0001F600");
  struct Cut {
    HWND edit;
    WPARAM capacity;
    const char16_t* copied;
  };
  for (const Cut& c : {Cut{e, 2, u"a"}, Cut{e, 3, u"a\r"}, Cut{e, 4, u"a\r\n"}, Cut{e, 9, u"a\r\nb"},
                       Cut{pair, 5, u"a\r\n"}, Cut{pair, 6, u"a\r\n\U0001F600"}}) {
    std::u16string buffer(10, u'#');
    EXPECT_EQ(SendMessageW(c.edit, WM_GETTEXT, c.capacity, LPARAM(buffer.data())),
              LRESULT(std::u16string_view(c.copied).size()));
    EXPECT_EQ(std::u16string(buffer.c_str()), c.copied) << c.capacity;
    EXPECT_EQ(buffer.substr(c.capacity), std::u16string(10 - c.capacity, u'#'));
  }
  CHARRANGE all{0, -1};
  EXPECT_EQ(SendMessageW(e, EM_EXSETSEL, 0, LPARAM(&all)), 3);
  CHARRANGE last{1, 3};
  SendMessageW(e, EM_EXSETSEL, 0, LPARAM(&last));
  CHARRANGE got{};
  SendMessageW(e, EM_EXGETSEL, 0, LPARAM(&got));
  EXPECT_EQ(got.cpMin, 1);
  EXPECT_EQ(got.cpMax, 3);
  SendMessageW(e, WM_COPY, 0, 0);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GetClipboardData(CF_UNICODETEXT))), u"\r\nb");
  CloseClipboard();
  EXPECT_EQ(SendMessageW(e, EM_EXLINEFROMCHAR, 0, 1), 0);
  EXPECT_EQ(SendMessageW(e, EM_EXLINEFROMCHAR, 0, 2), 1);
  EXPECT_EQ(SendMessageW(e, EM_LINEINDEX, 1, 0), 2);
  // Past the last character: the position after it, in both forms.
  const POINT b = Pos(e, 2), end = Pos(e, 3);
  EXPECT_EQ(b.y, end.y);
  EXPECT_GT(end.x, b.x);
  EXPECT_EQ(Pos(e, 50).x, end.x);
  POINTL pl{};
  SendMessageW(e, EM_POSFROMCHAR, WPARAM(&pl), 3);
  EXPECT_EQ(pl.x, end.x);
  EXPECT_EQ(pl.y, end.y);
  POINTL at{b.x + 1, b.y + 1};
  EXPECT_EQ(SendMessageW(e, EM_CHARFROMPOS, 0, LPARAM(&at)), 2);
  // Input with any line ends keeps one position per break.
  SendMessageW(e, EM_SETSEL, 4, 4);
  SendMessageW(e, EM_REPLACESEL, TRUE, LPARAM(u"\nc\r\nd"));
  EXPECT_EQ(Text(e), u"a\r\nb\r\nc\r\nd");
  EXPECT_EQ(SendMessageW(e, EM_GETLINECOUNT, 0, 0), 4);
  CHARRANGE caret{};
  SendMessageW(e, EM_EXGETSEL, 0, LPARAM(&caret));
  EXPECT_EQ(caret.cpMin, 7);
  // Shift and Down on the last line extends the selection to the end.
  SetFocus(e);
  SendMessageW(e, EM_SETSEL, 6, 6);
  driver_.KeyDown(VK_SHIFT);
  driver_.Key(VK_DOWN);
  driver_.KeyUp(VK_SHIFT);
  SendMessageW(e, EM_EXGETSEL, 0, LPARAM(&caret));
  EXPECT_EQ(caret.cpMin, 6);
  EXPECT_EQ(caret.cpMax, 7);

  // With ENM_SCROLL every vertical scroll is reported, the caret's too.
  std::u16string many;
  for (int i = 0; i < 40; ++i) many += u"行\r\n";
  SetWindowTextW(e, many.c_str());
  SendMessageW(e, EM_SETEVENTMASK, 0, ENM_SCROLL);
  g_log.clear();
  driver_.KeyDown(VK_CONTROL);
  driver_.Key(VK_END);
  driver_.KeyUp(VK_CONTROL);
  EXPECT_EQ(Log(), "vscroll paint");
  EXPECT_GT(SendMessageW(e, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
}

TEST_F(RichEditTest, EventMaskReadOnlyAndPasteSpecial) {
  HWND e = Make(kRichEditClass, ES_MULTILINE, 10, 10, 400, 300, u"本文");
  SetFocus(e);
  SendMessageW(e, EM_SETSEL, 2, 2);
  driver_.PumpUntilIdle();
  g_log.clear();
  driver_.Text(u"x");
  EXPECT_EQ(Log(), "paint");  // no EN_ notifications without the mask
  EXPECT_EQ(SendMessageW(e, EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_UPDATE), LRESULT(ENM_NONE));
  EXPECT_EQ(SendMessageW(e, EM_GETEVENTMASK, 0, 0), LRESULT(ENM_CHANGE | ENM_UPDATE));
  PutOnClipboard(u"一\r\n二");
  g_log.clear();
  REPASTESPECIAL rp{};
  SendMessageW(e, EM_PASTESPECIAL, CF_UNICODETEXT, LPARAM(&rp));
  EXPECT_EQ(Text(e), u"本文x一\r\n二");
  EXPECT_EQ(Log(), "update paint change");
  CHARRANGE caret{};
  SendMessageW(e, EM_EXGETSEL, 0, LPARAM(&caret));
  EXPECT_EQ(caret.cpMin, 6);
  SendMessageW(e, EM_PASTESPECIAL, CF_TEXT, LPARAM(&rp));  // no other format is pasted
  EXPECT_EQ(Text(e), u"本文x一\r\n二");

  EXPECT_TRUE(SendMessageW(e, EM_SETREADONLY, TRUE, 0));
  EXPECT_TRUE(GetWindowLongW(e, GWL_STYLE) & ES_READONLY);
  driver_.Text(u"y");
  SendMessageW(e, EM_PASTESPECIAL, CF_UNICODETEXT, LPARAM(&rp));
  EXPECT_EQ(Text(e), u"本文x一\r\n二");
  SendMessageW(e, EM_SETREADONLY, FALSE, 0);
  SendMessageW(e, EM_EXLIMITTEXT, 0, 7);
  g_log.clear();
  driver_.Text(u"zz");
  EXPECT_EQ(Text(e), u"本文x一\r\n二z");
  EXPECT_EQ(Log(), "update paint change maxtext");
}

}  // namespace
}  // namespace plat
