// Text input as a person types: keys through TranslateMessage, composed
// text through the input method, the caret and the clipboard.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/SystemColors.h"
#include "platform/testdriver/TestDriver.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/windows/Caret.h"
#include "platform/windows/Clipboard.h"
#include "platform/windows/Ime.h"
#include "platform/windows/Input.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Paint.h"
#include "platform/windows/Windows.h"

namespace plat {
namespace {

struct Seen {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Seen> g_seen;
std::u16string g_composed;
std::vector<std::u16string> g_compositions;

LRESULT TypeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CHAR:
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION: g_seen.push_back({msg, wParam, lParam}); return 0;
    case WM_IME_COMPOSITION: {
      g_seen.push_back({msg, wParam, lParam});
      HIMC himc = ImmGetContext(hwnd);
      char16_t buf[64] = {};
      LONG bytes = ImmGetCompositionStringW(himc, static_cast<DWORD>(GCS_RESULTSTR), buf, sizeof buf);
      g_composed.assign(buf, static_cast<size_t>(bytes > 0 ? bytes / 2 : 0));
      g_compositions.push_back(g_composed);
      ImmReleaseContext(hwnd, himc);
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect(dc, &r, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
      EndPaint(hwnd, &ps);
      return 0;
    }
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

class TextInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = TypeProc;
    wc.lpszClassName = u"Typing";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClassW(&wc);
    frame_ = CreateWindowExW(0, u"Typing", u"frame", WS_VISIBLE, 0, 0, 480, 640, nullptr, nullptr, nullptr, nullptr);
    edit_ = CreateWindowExW(0, u"Typing", u"", WS_CHILD | WS_VISIBLE, 20, 40, 200, 30, frame_, nullptr, nullptr,
                            nullptr);
    SetFocus(edit_);
    driver_.PumpUntilIdle();
    g_seen.clear();
  }
  void TearDown() override {
    DestroyWindow(frame_);
    UnregisterClassW(u"Typing", nullptr);
  }
  std::u16string Chars() const {
    std::u16string s;
    for (const Seen& m : g_seen)
      if (m.msg == WM_CHAR) s.push_back(static_cast<char16_t>(m.wParam));
    return s;
  }
  test::TestDeviceRoot root_;
  test::TestDriver driver_;
  HWND frame_ = nullptr, edit_ = nullptr;
};

TEST_F(TextInputTest, EveryPrintableKeyTypesItsCharacter) {
  struct Case {
    UINT vk;
    bool shift, control;
    char16_t ch;
  };
  const Case cases[] = {
      {'A', false, false, u'a'},       {'A', true, false, u'A'},          {'7', false, false, u'7'},
      {'2', true, false, u'@'},        {VK_OEM_PERIOD, false, false, u'.'}, {VK_OEM_COMMA, true, false, u'<'},
      {VK_OEM_MINUS, false, false, u'-'}, {VK_OEM_2, true, false, u'?'},   {VK_OEM_1, true, false, u':'},
      {VK_OEM_7, false, false, u'\''}, {VK_NUMPAD0 + 5, false, false, u'5'},  {VK_SPACE, false, false, u' '},
      {VK_RETURN, false, false, u'\r'}, {'C', false, true, 3},            {'V', false, true, 22},
  };
  for (const Case& c : cases) {
    g_seen.clear();
    if (c.shift) driver_.KeyDown(VK_SHIFT);
    if (c.control) driver_.KeyDown(VK_CONTROL);
    driver_.Key(c.vk);
    if (c.control) driver_.KeyUp(VK_CONTROL);
    if (c.shift) driver_.KeyUp(VK_SHIFT);
    EXPECT_EQ(Chars(), std::u16string(1, c.ch)) << "key " << c.vk << " shift " << c.shift;
  }
  g_seen.clear();
  driver_.Key(VK_LEFT);
  driver_.Key(VK_F1);
  EXPECT_TRUE(g_seen.empty());
}

TEST_F(TextInputTest, ComposedJapaneseArrivesInOrder) {
  driver_.Text(u"日本語です");
  ASSERT_EQ(g_seen.size(), 8u);
  EXPECT_EQ(g_seen[0].msg, WM_IME_STARTCOMPOSITION);
  EXPECT_EQ(g_seen[1].msg, WM_IME_COMPOSITION);
  EXPECT_EQ(g_seen[1].lParam, GCS_RESULTSTR);
  EXPECT_EQ(g_composed, u"日本語です");
  EXPECT_EQ(Chars(), u"日本語です");
  EXPECT_EQ(g_seen[7].msg, WM_IME_ENDCOMPOSITION);
  // A surrogate pair comes as its two units.
  g_seen.clear();
  driver_.Text(u"\U0001F600");
  EXPECT_EQ(Chars(), u"\U0001F600");
}

// A label that hands what is typed on to its field, as an address label
// does: the focus moves there by a posted key, the character goes by post.
HWND g_field = nullptr;
int g_handedOn = 0;
LRESULT HandOnProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CHAR) {
    ++g_handedOn;
    PostMessageW(hwnd, WM_KEYDOWN, VK_RIGHT, 1);
    PostMessageW(g_field, WM_CHAR, wParam, lParam);
    return 0;
  }
  if (msg == WM_KEYDOWN && wParam == VK_RIGHT) {
    SetFocus(g_field);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A burst (an input method's commit, fast typing) keeps its order, also when
// the window with the focus hands its first character on to another.
TEST_F(TextInputTest, ABurstArrivesInOrderWhereverItIsHandedOn) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = HandOnProc;
  wc.lpszClassName = u"HandOn";
  RegisterClassW(&wc);
  HWND label = CreateWindowExW(0, u"HandOn", u"", WS_CHILD | WS_VISIBLE, 20, 80, 60, 30, frame_, nullptr, nullptr, nullptr);
  g_field = edit_;
  for (HWND focus : {edit_, label}) {
    SCOPED_TRACE(focus == label ? "handed on" : "typed in place");
    SetFocus(focus);
    driver_.PumpUntilIdle();
    g_seen.clear();
    g_handedOn = 0;
    driver_.Text(u"b@example.jp");
    EXPECT_EQ(Chars(), u"b@example.jp");
    // Once the focus has moved on, the rest goes straight to the field.
    EXPECT_EQ(g_handedOn, focus == label ? 1 : 0);
    EXPECT_EQ(GetFocus(), edit_);
  }
  DestroyWindow(label);
  UnregisterClassW(u"HandOn", nullptr);
}

// Text typed faster than the window handles it (two compositions queued
// before the first is read) arrives as typed, each composition its own.
TEST_F(TextInputTest, CompositionsQueuedTogetherKeepTheirOwnText) {
  g_compositions.clear();
  ASSERT_TRUE(input::InjectText(u"c"));
  ASSERT_TRUE(input::InjectKey(VK_RETURN, true));
  ASSERT_TRUE(input::InjectText(u"d"));
  ASSERT_TRUE(input::InjectText(u"日本"));
  driver_.PumpUntilIdle();
  EXPECT_EQ(g_compositions, (std::vector<std::u16string>{u"c", u"d", u"日本"}));
}

TEST_F(TextInputTest, DetachedContextTakesOnlyWhatKeysType) {
  HIMC own = ImmGetContext(edit_);
  ASSERT_TRUE(own);
  EXPECT_EQ(ImmAssociateContext(edit_, nullptr), own);
  EXPECT_EQ(ImmGetContext(edit_), nullptr);
  driver_.Text(u"日本語");
  EXPECT_TRUE(g_seen.empty());
  // Plain characters still come, without a composition.
  driver_.Text(u"pop.example.jp");
  EXPECT_EQ(Chars(), u"pop.example.jp");
  EXPECT_EQ(g_seen.size(), 14u);
  driver_.Key('X');
  EXPECT_EQ(Chars(), u"pop.example.jpx");
  // The context given back composes again, and another window's context
  // was never touched.
  EXPECT_EQ(ImmAssociateContext(edit_, own), nullptr);
  g_seen.clear();
  driver_.Text(u"日本");
  EXPECT_EQ(Chars(), u"日本");
  EXPECT_EQ(g_seen.front().msg, WM_IME_STARTCOMPOSITION);
  EXPECT_NE(ImmGetContext(frame_), nullptr);
  EXPECT_NE(ImmGetContext(frame_), own);
}

TEST_F(TextInputTest, DirectInputModeKeepsTheSentenceMode) {
  HIMC himc = ImmGetContext(edit_);
  DWORD conversion = 0, sentence = 0;
  ASSERT_TRUE(ImmGetConversionStatus(himc, &conversion, &sentence));
  EXPECT_TRUE(conversion & IME_CMODE_NATIVE);
  ASSERT_TRUE(ImmSetConversionStatus(himc, 0, sentence));
  driver_.Text(u"a漢b");
  EXPECT_EQ(Chars(), u"ab");
  EXPECT_EQ(g_seen.size(), 2u);
  DWORD c2 = 1, s2 = 0;
  ImmGetConversionStatus(himc, &c2, &s2);
  EXPECT_EQ(c2, 0u);
  EXPECT_EQ(s2, sentence);
  ImmReleaseContext(edit_, himc);
  // A destroyed window's context is gone with it.
  HWND other = CreateWindowExW(0, u"Typing", u"", WS_CHILD, 0, 0, 10, 10, frame_, nullptr, nullptr, nullptr);
  HIMC gone = ImmGetContext(other);
  DestroyWindow(other);
  EXPECT_EQ(ImmGetContext(other), nullptr);
  EXPECT_EQ(ImmAssociateContext(edit_, reinterpret_cast<HIMC>(0x42)), nullptr);  // no such context
  EXPECT_EQ(ImmGetContext(edit_), himc);
  (void)gone;
}

TEST_F(TextInputTest, SilentSyntheticKeysTypeAsPressedKeys) {
  keybd_event(static_cast<BYTE>(VK_SHIFT), 0, KEYEVENTF_SILENT, 0);
  keybd_event('A', 0, KEYEVENTF_SILENT, 0);
  keybd_event('A', 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
  keybd_event(static_cast<BYTE>(VK_SHIFT), 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
  driver_.PumpUntilIdle();
  EXPECT_EQ(Chars(), u"A");
  EXPECT_GE(GetAsyncKeyState(VK_SHIFT), 0);
}

// The caret's pixel in screen coordinates: inverted white is black.
uint32_t ScreenPixel(const test::TestDriver& d, int x, int y) { return d.Capture().At(x, y); }

TEST_F(TextInputTest, CaretRoundTripAndBlink) {
  POINT p{};
  EXPECT_FALSE(GetCaretPos(&p));
  ASSERT_TRUE(CreateCaret(edit_, nullptr, 2, 20));
  ASSERT_TRUE(SetCaretPos(10, 5));
  ASSERT_TRUE(GetCaretPos(&p));
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 5);
  const int sx = 20 + 10, sy = 40 + 5;  // the edit's client origin is (20, 40)
  EXPECT_EQ(ScreenPixel(driver_, sx, sy), 0xFFFFFFu);  // created hidden
  ASSERT_TRUE(ShowCaret(edit_));
  EXPECT_EQ(ScreenPixel(driver_, sx, sy), 0u);
  EXPECT_EQ(ScreenPixel(driver_, sx + 2, sy), 0xFFFFFFu);
  driver_.AdvanceClock(GetCaretBlinkTime());
  EXPECT_EQ(ScreenPixel(driver_, sx, sy), 0xFFFFFFu);
  driver_.AdvanceClock(GetCaretBlinkTime());
  EXPECT_EQ(ScreenPixel(driver_, sx, sy), 0u);
  // Repainting under a shown caret leaves it shown once, not undone.
  InvalidateRect(edit_, nullptr, TRUE);
  UpdateWindow(edit_);
  EXPECT_EQ(ScreenPixel(driver_, sx, sy), 0u);
  // A paint away from it leaves it standing, and its blink goes on in step.
  const RECT away{0, 0, 10, 10};
  InvalidateRect(frame_, &away, TRUE);
  UpdateWindow(frame_);
  EXPECT_EQ(ScreenPixel(driver_, sx, sy), 0u);
  driver_.AdvanceClock(GetCaretBlinkTime());
  EXPECT_EQ(ScreenPixel(driver_, sx, sy), 0xFFFFFFu);
  driver_.AdvanceClock(GetCaretBlinkTime());
  EXPECT_EQ(ScreenPixel(driver_, sx, sy), 0u);
  // Hiding counts; a hidden caret does not blink.
  EXPECT_TRUE(HideCaret(edit_));
  EXPECT_TRUE(HideCaret(nullptr));
  EXPECT_FALSE(HideCaret(frame_));  // not its owner
  EXPECT_TRUE(ShowCaret(edit_));
  driver_.AdvanceClock(GetCaretBlinkTime() * 3);
  EXPECT_EQ(ScreenPixel(driver_, sx, sy), 0xFFFFFFu);
  EXPECT_TRUE(ShowCaret(edit_));
  EXPECT_EQ(ScreenPixel(driver_, sx, sy), 0u);
  // Destroying takes it off the screen.
  EXPECT_TRUE(DestroyCaret());
  EXPECT_EQ(ScreenPixel(driver_, sx, sy), 0xFFFFFFu);
  EXPECT_FALSE(GetCaretPos(&p));
  EXPECT_FALSE(ShowCaret(nullptr));
}

TEST_F(TextInputTest, ClipboardRoundTripOneHolderAtATime) {
  ASSERT_TRUE(OpenClipboard(edit_));
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  std::u16string text = u"コピー copy";
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, text.data()), text.data());
  EXPECT_EQ(SetClipboardData(CF_TEXT, text.data()), nullptr);
  // Another thread cannot open it meanwhile; it can once it is closed.
  bool otherOpened = true;
  std::thread([&] { otherOpened = OpenClipboard(nullptr); }).join();
  EXPECT_FALSE(otherOpened);
  ASSERT_TRUE(CloseClipboard());
  EXPECT_FALSE(CloseClipboard());
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  std::u16string read;
  std::thread([&] {
    if (!OpenClipboard(nullptr)) return;
    if (auto* p = static_cast<const char16_t*>(GetClipboardData(CF_UNICODETEXT))) read = p;
    CloseClipboard();
  }).join();
  EXPECT_EQ(read, text);
  // Reading or writing needs it open.
  EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, text.data()), nullptr);
}

}  // namespace
}  // namespace plat
