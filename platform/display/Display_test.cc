// The screenshot of a test screen against the reference picture, offscreen
// and through the SDL2 window under a private Xvfb server, and the window's
// input: stylus, tap-and-hold, keys, typed text and the turn key.
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/display/DisplayInput.h"
#include "platform/display/OffscreenPresenter.h"
#include "platform/display/Presenter.h"
#include "platform/display/SdlPresenter.h"
#include "platform/display/XvfbForTests.h"
#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/drawing/Region.h"
#include "platform/drawing/Screen.h"
#include "platform/drawing/Surface.h"
#include "platform/drawing/SystemColors.h"
#include "platform/drawing/WindowDc.h"
#include "platform/images/Image.h"


namespace plat {
namespace {

// A window frame with a caption; returns the client rectangle (screen).
RECT PaintFrame(HDC screen, const RECT& r, const char16_t* title, HFONT captionFont) {
  // The caption strip is 40 pixels high; the client rectangle returned below starts right under
  // it.
  RECT caption{r.left, r.top, r.right, r.top + 40};
  FillRect(screen, &caption, GetSysColorBrush(COLOR_ACTIVECAPTION));
  HGDIOBJ old = SelectObject(screen, captionFont);
  SetBkMode(screen, TRANSPARENT);
  SetTextColor(screen, GetSysColor(COLOR_CAPTIONTEXT));
  RECT text = caption;
  text.left += 10;
  DrawText(screen, title, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  // The old font goes back so that the caller can delete captionFont later; GDI objects should not
  // be deleted while selected.
  SelectObject(screen, old);
  // The frame is drawn after the caption fill, so its border stays visible along the caption's
  // edges.
  FrameRect(screen, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // Inside the one-pixel border on three sides and below the caption: {10, 50, 400, 420} gives
  // {11, 90, 399, 419}.
  return RECT{r.left + 1, r.top + 40, r.right - 1, r.bottom - 1};
}

// Two overlapping windows with Japanese text, lines and a picture, painted
// through window contexts whose visible areas leave out what lies on top.
void PaintTestScreen() {
  // Portrait is set first because the orientation is global state and the coordinates below count
  // on a screen of 480 by 640.
  SetScreenLandscape(false);
  Surface* screen = GetScreenSurface();
  HDC desk = CreateSurfaceDC(screen, POINT{0, 0}, Region(RECT{0, 0, 480, 640}));
  RECT all{0, 0, 480, 640};
  FillRect(desk, &all, GetSysColorBrush(COLOR_BACKGROUND));
  HFONT caption = CreateFont(-24, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"ＭＳ Ｐゴシック");
  HFONT body = CreateFont(-22, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"ＭＳ Ｐゴシック");

  // The two overlap in {180, 300, 400, 420}, so the picture also tests clipping.
  RECT a{10, 50, 400, 420}, b{180, 300, 470, 630};
  RECT ca = PaintFrame(desk, a, u"受信トレイ", caption);
  RECT cb = PaintFrame(desk, b, u"写真メール", caption);
  // Window b lies on top of window a: a's client loses b's rectangle.
  Region va(ca);
  // Both frames are already on the screen, so without this the fill of a's client would wipe out
  // b's caption and border. It takes {180, 300, 399, 419} out of the client and leaves an L-shaped
  // area.
  va.Subtract(b);
  HDC wa = CreateSurfaceDC(screen, POINT{ca.left, ca.top}, va);
  RECT client{0, 0, ca.right - ca.left, ca.bottom - ca.top};
  // GDI accepts a system color index plus one in place of a brush handle; the one keeps index 0
  // apart from a null handle.
  FillRect(wa, &client, reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1)));
  HGDIOBJ oldFont = SelectObject(wa, body);
  SetTextColor(wa, GetSysColor(COLOR_WINDOWTEXT));
  SetBkMode(wa, TRANSPARENT);
  RECT text{8, 8, client.right - 8, 200};
  DrawText(wa,
           u"本日は晴天なり。明日の天気は雨でしょう。「傘」を持って出かけてください。"
           u" Mixed text with ASCII 123 and ＡＢＣ.",
           -1, &text, DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
  RECT sel{8, 150, 200, 176};
  FillRect(wa, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
  SetTextColor(wa, GetSysColor(COLOR_HIGHLIGHTTEXT));
  // The bar is 192 pixels wide; a title that does not fit ends in an ellipsis.
  DrawText(wa, u"件名がとても長いメールのタイトルです", -1, &sel,
           DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  HPEN red = CreatePen(PS_SOLID, 5, RGB(220, 0, 0));
  HPEN dash = CreatePen(PS_DASH, 1, RGB(0, 0, 160));
  HGDIOBJ oldPen = SelectObject(wa, red);
  MoveToEx(wa, 20, 200, nullptr);
  // In screen coordinates this runs from (31, 290) to (311, 390). It meets b's left edge at x =
  // 180, near y = 343, and the rest must be clipped away.
  LineTo(wa, 300, 300);
  Ellipse(wa, 40, 290, 40, 290);
  SelectObject(wa, dash);
  MoveToEx(wa, 20, 310, nullptr);
  // Lies at screen y = 400, so the part from x = 180 on falls under window b and must not show.
  LineTo(wa, 360, 310);
  // The first pen and font go back before the context is deleted, so that none of the objects
  // deleted at the end is still selected.
  SelectObject(wa, oldPen);
  SelectObject(wa, oldFont);
  DeleteDC(wa);

  // Nothing lies on top of b, so its whole client is visible.
  HDC wb = CreateSurfaceDC(screen, POINT{cb.left, cb.top}, Region(cb));
  RECT clientB{0, 0, cb.right - cb.left, cb.bottom - cb.top};
  FillRect(wb, &clientB, reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1)));
  std::ifstream f(std::string(IMAGES_TESTDATA) + "/quadrants.jpg", std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(f), {}};
  Image pic;
  // If the file is missing or does not decode, the picture is left out and its place keeps the
  // window color.
  if (DecodeImage(bytes.data(), bytes.size(), 32, &pic) == ImageStatus::kOk) {
    BITMAPINFO bi{};
    // The negative height says that the rows run from top to bottom, as the decoded picture stores
    // them; a positive one would show it upside down.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), pic.width, -pic.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    StretchDIBits(wb, 20, 20, 128, 128, 0, 0, pic.width, pic.height, pic.pixels.data(), &bi,
                  DIB_RGB_COLORS, SRCCOPY);
  }
  oldFont = SelectObject(wb, body);
  // Opaque mode fills the text's background with the color set next, unlike the transparent text
  // above.
  SetBkMode(wb, OPAQUE);
  SetBkColor(wb, RGB(255, 255, 200));
  // The length counts UTF-16 units: six for the Japanese word, one blank and one private-use
  // character make 8.
  TextOut(wb, 20, 170, u"日本語メール \uE000", 8);
  SelectObject(wb, oldFont);
  DeleteDC(wb);
  DeleteDC(desk);
  DeleteObject(red);
  DeleteObject(dash);
  DeleteObject(caption);
  DeleteObject(body);
}

const std::string kReference = std::string(DISPLAY_TESTDATA) + "/test_screen.png";

// Equal within a tolerance for font rendering differences.
void ExpectLooksLikeReference(const Image& shot, const std::string& name) {
  // A failed ASSERT leaves just this helper; the calling test goes on with its next line.
  ASSERT_FALSE(shot.empty());
  // Setting the variable to any value, even an empty one, replaces the reference with this shot,
  // which is then read back and compared like any other.
  if (std::getenv("CORVANE_UPDATE_SCREENSHOTS")) {
    ASSERT_EQ(SavePngHostFile(shot, kReference), ImageStatus::kOk);
  }
  std::ifstream f(kReference, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(f), {}};
  Image ref;
  ASSERT_EQ(DecodeImage(bytes.data(), bytes.size(), 24, &ref), ImageStatus::kOk) << kReference;
  ASSERT_EQ(ref.width, shot.width);
  ASSERT_EQ(ref.height, shot.height);
  int64_t off = 0, total = 0;
  for (int y = 0; y < ref.height; ++y)
    for (int x = 0; x < ref.width; ++x) {
      uint32_t a = ref.At(x, y), b = shot.At(x, y);
      int worst = 0;
      // Goes through the three 8-bit channels. Their order does not matter, since both pictures
      // are read with the same shifts.
      for (int s = 0; s < 24; s += 8) {
        int d = std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF));
        worst = std::max(worst, d);
        total += d;
      }
      // A pixel counts as off when its worst channel differs by 49 or more; a difference of 48
      // still passes.
      off += worst > 48;
    }
  int64_t pixels = int64_t(ref.width) * ref.height;
  // Two limits: at most one pixel in 200 may be off, and the mean difference per channel may be at
  // most 2. For 480 by 640, or 307200 pixels, that is 1536 pixels and a total of 1843200. The
  // second limit catches a slight shift of color over the whole picture, which the first would let
  // through.
  bool ok = off * 200 <= pixels && total <= pixels * 3 * 2;
  if (!ok) SavePngHostFile(shot, name);  // for a person to compare
  EXPECT_TRUE(ok) << off << " pixels differ; written to " << name;
}

TEST(Display, OffscreenScreenshotMatchesTheReference) {
  auto p = CreatePresenter(PresenterKind::kOffscreen);
  ASSERT_NE(dynamic_cast<OffscreenPresenter*>(p.get()), nullptr);
  PaintTestScreen();
  ExpectLooksLikeReference(p->Capture(), "test_screen_offscreen_actual.png");
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
  char tmpl[] = "/tmp/shotXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string path = std::string(tmpl) + "/shot.png";
  ASSERT_EQ(p->SaveScreenshot(path), ImageStatus::kOk);
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(f), {}};
  Image back;
  ASSERT_EQ(DecodeImage(bytes.data(), bytes.size(), 24, &back), ImageStatus::kOk);
  EXPECT_EQ(back.width, 480);
  EXPECT_EQ(back.height, 640);
  // The file goes first, as rmdir removes only an empty directory.
  std::remove(path.c_str());
  rmdir(tmpl);
}

TEST(Display, WithoutADisplayTheProgramGetsTheOffscreenPresenter) {
  const char* saved = std::getenv("DISPLAY");
  // Copied, because the pointer from getenv may no longer hold the value once the environment is
  // changed.
  std::string keep = saved ? saved : "";
  // Both variables must go: CreatePresenter tries SDL as soon as either one is set and not empty.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  auto p = CreatePresenter();
  EXPECT_NE(dynamic_cast<OffscreenPresenter*>(p.get()), nullptr);
  if (saved) setenv("DISPLAY", keep.c_str(), 1);
}

// Writes each call down as a short string, so that a test can compare a whole sequence at once.
// The tick count at the same index in times tells when the call came, so the two vectors are
// cleared together.
struct Recorder : DisplayInput {
  std::vector<std::string> events;
  std::vector<uint32_t> times;
  void Add(std::string s) {
    events.push_back(std::move(s));
    times.push_back(SDL_GetTicks());
  }
  void OnStylus(StylusAction a, int x, int y) override {
    const char* n = a == StylusAction::kDown ? "down" : a == StylusAction::kMove ? "move" : "up";
    Add(std::string(n) + " " + std::to_string(x) + "," + std::to_string(y));
  }
  void OnKey(uint32_t vk, bool down) override { Add("key " + std::to_string(vk) + (down ? " down" : " up")); }
  // Records the length and the first UTF-16 unit, so the text must not be empty. For example, 日本
  // gives "text 2 26085", as 日 is U+65E5.
  void OnText(std::u16string_view t) override { Add("text " + std::to_string(t.size()) + " " + std::to_string(int(t[0]))); }
  void OnToggleInputPanel() override { Add("panel"); }
  void OnQuit() override { Add("quit"); }
};

// Puts a mouse event straight into SDL's queue, without the X server; the presenter handles it at
// its next PumpEvents.
void PushButton(Uint32 type, Uint8 button, int x, int y) {
  SDL_Event e{};
  e.type = type;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  SDL_PushEvent(&e);
}

// The zeroed event has no modifiers and no repeat mark, so the presenter takes it for a plain
// first press.
void PushKey(Uint32 type, SDL_Keycode sym) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.sym = sym;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  SDL_PushEvent(&e);
}

TEST(Display, SdlWindowUnderXvfbShowsTheSameScreenAndTakesInput) {
  // Declared before the presenter, so the server is still running when the presenter closes its
  // window.
  test::Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb could not start";
  // SDL reads both variables when its video part starts, so they are set before Create.
  setenv("DISPLAY", server.display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  auto presenter = SdlPresenter::Create("test");
  ASSERT_NE(presenter, nullptr) << SDL_GetError();
  int w = 0, h = 0;
  presenter->GetWindowSize(&w, &h);
  EXPECT_EQ(w, 480);
  EXPECT_EQ(h, 640);
  PaintTestScreen();
  presenter->Present();
  ExpectLooksLikeReference(presenter->Capture(), "test_screen_sdl_actual.png");

  Recorder rec;
  presenter->SetInput(&rec);
  // Takes in what opening the window has queued; clearing the record then leaves only the events
  // pushed below.
  presenter->PumpEvents(0);
  rec.events.clear();
  rec.times.clear();
  PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20);
  PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 12, 22);
  // The left arrow is virtual key 0x25, which is the 37 expected below.
  PushKey(SDL_KEYDOWN, SDLK_LEFT);
  PushKey(SDL_KEYDOWN, SDLK_a);  // types text: comes as text input only
  SDL_Event t{};
  t.type = SDL_TEXTINPUT;
  std::snprintf(t.text.text, sizeof t.text.text, "%s", "日本");
  SDL_PushEvent(&t);
  PushKey(SDL_KEYDOWN, SDLK_F10);
  EXPECT_TRUE(presenter->PumpEvents(0));
  EXPECT_EQ(rec.events, (std::vector<std::string>{"down 10,20", "up 12,22", "key 37 down",
                                                  "text 2 26085", "panel"}));

  // Space is a key (it presses a focused button); the blank it types comes
  // from the key, not a second time as text. A blank the input method gives
  // without the key stays text.
  rec.events.clear();
  rec.times.clear();
  PushKey(SDL_KEYDOWN, SDLK_SPACE);
  SDL_Event blank{};
  blank.type = SDL_TEXTINPUT;
  std::snprintf(blank.text.text, sizeof blank.text.text, "%s", " ");
  SDL_PushEvent(&blank);
  PushKey(SDL_KEYUP, SDLK_SPACE);
  // The first blank used up the mark that the Space key had set, so this one arrives as text.
  SDL_PushEvent(&blank);
  EXPECT_TRUE(presenter->PumpEvents(0));
  EXPECT_EQ(rec.events, (std::vector<std::string>{"key 32 down", "key 32 up", "text 1 32"}));

  // The right button is a tap-and-hold: its release waits for the hold time.
  rec.events.clear();
  rec.times.clear();
  uint32_t t0 = SDL_GetTicks();
  PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 30, 40);
  PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 30, 40);
  // One call returns after about 50 ms, well before the hold time is over. Up to 40 rounds allow
  // about two seconds for a hold of 600 ms.
  for (int i = 0; i < 40 && rec.events.size() < 2; ++i) presenter->PumpEvents(50);
  ASSERT_EQ(rec.events, (std::vector<std::string>{"down 30,40", "up 30,40"}));
  // t0 is taken before the press is handled, so the time measured cannot come out shorter than the
  // real hold.
  EXPECT_GE(rec.times[1] - t0, uint32_t(SdlPresenter::kHoldMilliseconds));

  // The turn key turns the screen, and the window follows.
  PushKey(SDL_KEYDOWN, SDLK_F9);
  presenter->PumpEvents(0);
  EXPECT_TRUE(IsScreenLandscape());
  presenter->Present();
  presenter->GetWindowSize(&w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  Image shot = presenter->Capture();
  EXPECT_EQ(shot.width, 640);
  EXPECT_EQ(shot.height, 480);
  // The orientation outlives this test, so it is put back for the tests that follow.
  SetScreenLandscape(false);
  // The window is closed while the server still runs; losing the display first would end the whole
  // test process.
  presenter.reset();
  unsetenv("DISPLAY");
}

}  // namespace
}  // namespace plat
