// The real program in its SDL2 window under a private X server, driven by X
// events as a person's mouse and keyboard make them (xdotool, through the
// XTEST extension): the presenter's own translation of keys, Enter, the soft
// keys F1/F2, Escape, F9 and the right button's hold is what is tried here.
// Started as scripts/run.sh starts it: the device files installed by the
// same script, the demo account on the loopback servers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/display/XvfbForTests.h"
#include "platform/drawing/SystemColors.h"
#include "platform/sync/NamedMutex.h"
#include "quillo/core/DataLayer.h"
#include "quillo/testing/QuilloTestSupport.h"
#include "tests/servers/TestServers.h"

namespace quillo_test {
namespace {

using corvane::test::ServerKind;

// The program's window on the X server: found by its title, its picture
// read back, X events sent to it by xdotool.
class XWindow {
 public:
  explicit XWindow(std::string display) : name_(std::move(display)) {
    // A window turned between reading its size and its picture makes the
    // read fail: that picture is taken again, not the end of the test
    // (Xlib's own handler ends the process).
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    d_ = XOpenDisplay(name_.c_str());
  }
  ~XWindow() {
    if (d_) XCloseDisplay(d_);
  }
  // Waits (bounded) for the window titled `title`.
  bool Find(const char* title) {
    std::string out;
    if (!Xdotool(std::string("search --sync --name '^") + title + "$'", &out, "timeout 30 ")) return false;
    window_ = std::strtoul(out.c_str(), nullptr, 10);
    return window_ != 0 && Xdotool("windowfocus --sync " + std::to_string(window_));
  }
  bool Xdotool(const std::string& args, std::string* out = nullptr, const char* prefix = "") {
    const std::string command = std::string(prefix) + "env DISPLAY=" + name_ + " xdotool " + args;
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) return false;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p))
      if (out) *out += buffer;
    return ::pclose(p) == 0;
  }
  bool Keys(const std::string& keys) { return Xdotool("key --delay 30 " + keys); }
  // A left click (a tap) at a point of the window.
  bool Tap(int x, int y) {
    return Xdotool("mousemove --window " + std::to_string(window_) + " " + std::to_string(x) + " " +
                   std::to_string(y) + " click 1");
  }
  // ASCII typed key by key on the server's own US keymap (xdotool's type
  // remaps keys on the fly, which races with the client's keymap).
  bool Type(const std::string& text) {
    std::string keys;
    for (char c : text) {
      if (!keys.empty()) keys += ' ';
      if (c == '@') keys += "shift+2";
      else if (c == '.') keys += "period";
      else if (c == ' ') keys += "space";
      else if (c >= 'A' && c <= 'Z') keys += std::string("shift+") + static_cast<char>(c - 'A' + 'a');
      else keys += c;
    }
    return Keys(keys);
  }
  // The left button pressed a moment at a point while the pointer moves a
  // pixel or two, as a stylus does, then lifted (well within the scroll
  // bar's repeat delay).
  bool PressWithWobble(int x, int y) {
    const std::string w = "--window " + std::to_string(window_) + " ";
    const auto at = [&](int dx, int dy) { return std::to_string(x + dx) + " " + std::to_string(y + dy); };
    return Xdotool("mousemove " + w + at(0, 0) + " mousedown 1 sleep 0.05 mousemove " + w + at(1, 0) +
                   " sleep 0.05 mousemove " + w + at(2, 1) + " sleep 0.05 mouseup 1");
  }
  // The window's close button, as a window manager tells the program of it.
  bool Close() {
    if (!d_ || !window_) return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window_;
    e.xclient.message_type = XInternAtom(d_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(d_, window_, False, NoEventMask, &e) != 0;
    XFlush(d_);
    return sent;
  }
  // The right button clicked at a point of the window: the presenter makes
  // it a hold.
  bool Hold(int x, int y) {
    return Xdotool("mousemove --window " + std::to_string(window_) + " " + std::to_string(x) + " " +
                   std::to_string(y) + " click 3");
  }

  struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xRRGGBB
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool operator==(const Picture&) const = default;
  };
  Picture Grab() {
    Picture p;
    XWindowAttributes a{};
    if (!d_ || !XGetWindowAttributes(d_, window_, &a)) return p;
    XImage* image = XGetImage(d_, window_, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!image) return p;
    p.width = a.width;
    p.height = a.height;
    p.pixels.resize(static_cast<size_t>(a.width) * a.height);
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) {
        uint32_t c = image->bits_per_pixel == 32
                         ? reinterpret_cast<const uint32_t*>(image->data + static_cast<size_t>(y) * image->bytes_per_line)[x]
                         : static_cast<uint32_t>(XGetPixel(image, x, y));
        p.pixels[static_cast<size_t>(y) * a.width + x] = c & 0xFFFFFF;
      }
    XDestroyImage(image);
    return p;
  }
  // Waits (bounded) until the window's picture has stayed the same for
  // longer than the right button's hold: the program has dealt with what it
  // was given.
  // A blinking caret does not count as a change.
  static bool Alike(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height) return false;
    size_t differ = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) differ += a.pixels[i] != b.pixels[i];
    return differ <= 64;
  }
  Picture Settled() {
    Picture last = Grab();
    int same = 0;
    for (int i = 0; i < 400 && same < 16; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      Picture now = Grab();
      same = Alike(now, last) ? same + 1 : 0;
      last = std::move(now);
    }
    return last;
  }
  // Settles again, a few times at the most, while the picture is not yet
  // the one expected: on a loaded machine the program can pause for longer
  // than one settling waits.
  Picture SettledAs(const Picture& want) {
    Picture p = Settled();
    for (int i = 0; i < 5 && !Alike(p, want); ++i) p = Settled();
    return p;
  }
  // What these keys lead to, taken only once the same keys again give the
  // same picture: a program paused longer than a settling waits must not
  // leave a half-drawn picture as the one later screens are held to.
  Picture Reproduced(const std::string& keys) {
    Picture p;
    for (int i = 0; i < 4; ++i) {
      if (!Keys(keys)) break;
      p = Settled();
      if (!Keys(keys)) break;
      if (Alike(SettledAs(p), p)) break;
    }
    return p;
  }

 private:
  std::string name_;
  Display* d_ = nullptr;
  unsigned long window_ = 0;
};

uint32_t Rgb(plat::COLORREF c) { return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

class RealWindowTest : public QuilloTest {
 protected:
  void TearDown() override {
    StopProgram();
    QuilloTest::TearDown();
  }
  bool StartProgram(const std::string& display) {
    const std::string exe = root_.host() + "/Program Files/Quillo/Quillo.exe";
    // A sanitizer build of the program keeps the leak report's silence on
    // what X, SDL and D-Bus keep to the end, as this test does.
    const std::string suppressions = root_.host() + "/lsan-x-libraries.supp";
    if (FILE* f = std::fopen(suppressions.c_str(), "w")) {
      std::fputs(__lsan_default_suppressions(), f);
      std::fclose(f);
    }
    const char* lsan = std::getenv("LSAN_OPTIONS");
    const std::string lsanOptions = std::string(lsan ? lsan : "") + (lsan && *lsan ? ":" : "") +
                                    "suppressions=" + suppressions;
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a test that failed hard
      setenv("DISPLAY", display.c_str(), 1);
      setenv("CORVANE_DEVICE_ROOT", root_.host().c_str(), 1);
      setenv("LSAN_OPTIONS", lsanOptions.c_str(), 1);
      execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid_ > 0;
  }
  // The device as scripts/run.sh --demo prepares it: the program's files,
  // the demo account, its sample mail in `maildir`.
  void InstallAsDemo(const std::string& maildir) {
    const std::string build = std::filesystem::path(QUILLO_PROGRAM).parent_path().parent_path();
    const std::string install = std::string("'" CORVANE_SOURCE_DIR "/scripts/install-device.sh' '") +
                                root_.host() + "' '" + build + "'";
    ASSERT_EQ(std::system(install.c_str()), 0);
    std::filesystem::create_directories(maildir);
    const std::string setup =
        "CORVANE_DEVICE_ROOT='" + root_.host() + "' '" QUILLO_DEMO_SETUP "' '" + maildir + "' >/dev/null";
    ASSERT_EQ(std::system(setup.c_str()), 0);
  }
  // The end a closed window brings (SDL turns the signal into its quit);
  // the program's exit code, -1 when it had to be killed.
  int StopProgram() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 400; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return -1;
  }
  // Milliseconds until the program ended, at most `limit`; -1 when it had
  // not (it is then killed). Its wait status in `status`.
  long long EndsWithin(std::chrono::milliseconds limit, int* status) {
    const auto from = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - from < limit) {
      if (waitpid(pid_, status, WNOHANG) == pid_) {
        pid_ = -1;
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from).count();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, status, 0);
    pid_ = -1;
    return -1;
  }
  pid_t pid_ = -1;
};

TEST_F(RealWindowTest, APersonTurnsHoldsWritesAndSendsThroughTheSdlWindow) {
  CORVANE_REQUIRE_TEST_SERVERS();
  corvane::test::TestServers servers;
  corvane::test::ServerOptions demo;  // as scripts/run.sh --demo starts them
  demo.smtpStartTls = false;
  ASSERT_TRUE(servers.Start({ServerKind::Pop3, ServerKind::Smtp}, demo));
  plat::test::Xvfb xvfb;
  ASSERT_FALSE(xvfb.display().empty());
  const std::string maildir = servers.dir() + "/pop3/home/testuser/Maildir";
  ASSERT_NO_FATAL_FAILURE(InstallAsDemo(maildir));
  ASSERT_EQ(std::system(("chown -R 65534:65534 '" + maildir + "'").c_str()), 0);  // the mail server's user

  ASSERT_TRUE(StartProgram(xvfb.display()));
  XWindow window(xvfb.display());
  ASSERT_TRUE(window.Find("Quillo")) << "no window shown";

  // The phone's screen: the shell's title bar on top, the main window right
  // under it with no caption of its own.
  XWindow::Picture start = window.Settled();
  ASSERT_EQ(start.width, 480);
  ASSERT_EQ(start.height, 640);
  EXPECT_EQ(start.At(1, 1), Rgb(plat::GetSysColor(plat::COLOR_TRAYGRADLEFT)));
  EXPECT_NE(start.At(1, 36), Rgb(plat::GetSysColor(plat::COLOR_ACTIVECAPTION)));

  // F9 turns the screen and the window follows; F9 again turns it back.
  ASSERT_TRUE(window.Keys("F9"));
  XWindow::Picture turned = window.Settled();
  EXPECT_EQ(turned.width, 640);
  EXPECT_EQ(turned.height, 480);
  ASSERT_TRUE(window.Keys("F9"));
  EXPECT_EQ(window.Settled(), start);

  // Space ticks the focused check box, 定期受信する, the first field of the
  // timed-receive settings (メニュー > 設定 > 定期受信設定); Back leaves them.
  ASSERT_TRUE(window.Keys("F2 Down Down Down Down Down Down Down Right Down Down Return"));
  const XWindow::Picture timed = window.Settled();
  EXPECT_FALSE(XWindow::Alike(timed, start)) << "the settings did not open";
  ASSERT_TRUE(window.Keys("space"));
  EXPECT_FALSE(XWindow::Alike(window.Settled(), timed)) << "Space ticked nothing";
  ASSERT_TRUE(window.Keys("Escape"));
  EXPECT_TRUE(XWindow::Alike(window.Settled(), start));

  // A new text mail (F1 opens 新規 on its first item, テキストメール), typed,
  // sent with the left soft key F1.
  // The fields are tapped as a person does (the focus starts on the 宛先
  // button).
  ASSERT_TRUE(window.Keys("F1 Return"));
  window.Settled();
  ASSERT_TRUE(window.Tap(250, 67));
  window.Settled();
  ASSERT_TRUE(window.Type("b@example.jp"));
  ASSERT_TRUE(window.Tap(250, 172));
  window.Settled();
  ASSERT_TRUE(window.Type("Xvfb test"));
  ASSERT_TRUE(window.Tap(250, 300));
  window.Settled();
  ASSERT_TRUE(window.Type("hello"));
  ASSERT_TRUE(window.Keys("Return"));
  ASSERT_TRUE(window.Type("world"));
  const XWindow::Picture typed = window.Settled();
  // The right button held on the address opens the field's menu; Escape
  // (Back) closes it again.
  ASSERT_TRUE(window.Hold(250, 67));
  EXPECT_FALSE(XWindow::Alike(window.Settled(), typed)) << "nothing opened on the hold";
  ASSERT_TRUE(window.Keys("Escape"));
  EXPECT_TRUE(XWindow::Alike(window.Settled(), typed));
  ASSERT_TRUE(window.Keys("F1"));  // 送信
  // It goes out with the demo's outbox mail.
  ASSERT_TRUE(servers.WaitSmtpMessages(2, std::chrono::seconds(20)));
  std::string sent;
  for (const std::string& m : servers.SmtpMessages())
    if (m.find("b@example.jp") != std::string::npos) sent = m;
  EXPECT_NE(sent.find("b@example.jp"), std::string::npos) << sent;
  EXPECT_NE(sent.find("Xvfb test"), std::string::npos) << sent;
  EXPECT_NE(sent.find("hello\r\nworld"), std::string::npos) << sent;
  // The notice of the sending, closed with Enter.
  window.Settled();
  ASSERT_TRUE(window.Keys("Return"));
  window.Settled();

  EXPECT_EQ(StopProgram(), 0);
  // The sent mails are kept in the sent folder.
  ASSERT_TRUE(SelectAccount(u"デモ"));
  uint32_t sentFolder = 0;
  ASSERT_TRUE(GetSpecialFolderId(kFolderSent, &sentFolder));
  std::vector<uint32_t> ids;
  ASSERT_TRUE(GetMessageIdsWithRepair(sentFolder, &ids));
  EXPECT_EQ(ids.size(), 2u);
}

// The scroll bar of an HTML mail being written, its track tapped below the
// thumb as a person does (a click, and a press held a moment while the
// pointer moves a pixel or two, as a stylus gives), pages just as Page Down
// does: upright and turned (F9), with and without the input panel (F10).
TEST_F(RealWindowTest, AnHtmlBodysTrackPagesAsPageDownDoes) {
  plat::test::Xvfb xvfb;
  ASSERT_FALSE(xvfb.display().empty());
  ASSERT_NO_FATAL_FAILURE(InstallAsDemo(root_.host() + "/demo-mail"));
  ASSERT_TRUE(StartProgram(xvfb.display()));
  XWindow window(xvfb.display());
  ASSERT_TRUE(window.Find("Quillo")) << "no window shown";
  window.Settled();
  ASSERT_TRUE(window.Keys("F1 Down Return"));  // 新規 > HTMLメール
  window.Settled();
  ASSERT_TRUE(window.Tap(240, 300));  // the body
  window.Settled();
  std::string lines;
  for (int i = 0; i < 40; ++i) lines += " x Return";
  ASSERT_TRUE(window.Keys(lines));
  // A point of the track below the thumb, which is at the top.
  const struct {
    const char* keys;
    int x, y;
    const char* what;
  } shapes[] = {{"", 467, 360, "upright"},
                {"F9", 416, 300, "turned"},
                {"F10", 267, 200, "turned, panel up"},
                {"F9", 467, 200, "upright, panel up"}};
  for (const auto& shape : shapes) {
    if (*shape.keys) {
      ASSERT_TRUE(window.Keys(shape.keys));
    }
    const XWindow::Picture top = window.Reproduced("ctrl+Home");
    const XWindow::Picture paged = window.Reproduced("ctrl+Home Page_Down");
    ASSERT_FALSE(XWindow::Alike(paged, top)) << shape.what << ": Page Down moved nothing";
    for (bool held : {false, true}) {
      ASSERT_TRUE(window.Keys("ctrl+Home"));
      ASSERT_TRUE(XWindow::Alike(window.SettledAs(top), top)) << shape.what;
      ASSERT_TRUE(held ? window.PressWithWobble(shape.x, shape.y) : window.Tap(shape.x, shape.y));
      EXPECT_TRUE(XWindow::Alike(window.SettledAs(paged), paged)) << shape.what << (held ? ", held" : ", tapped");
    }
  }
}

// A subject of 13,000 encoded words, 156,000 characters: its detail and its
// view open at once. The window's close and SIGTERM end the program within
// moments, after it and while the window's thread is stuck on a lock that
// another program holds (here this test) as it reads the mail.
TEST_F(RealWindowTest, AHugeSubjectOpensAtOnceAndCloseAndSigtermEndTheProgramEvenWhenBusy) {
  plat::test::Xvfb xvfb;
  ASSERT_FALSE(xvfb.display().empty());
  ASSERT_NO_FATAL_FAILURE(InstallAsDemo(root_.host() + "/demo-mail"));
  // 12 characters a word: 「長い件名」 three times.
  static constexpr char kWord[] = "=?UTF-8?B?6ZW344GE5Lu25ZCN6ZW344GE5Lu25ZCN6ZW344GE5Lu25ZCN?=";
  std::string subject;
  for (int i = 0; i < 13000; ++i) subject += (i ? "\r\n " : "") + std::string(kWord);
  ASSERT_TRUE(SelectAccount(u"デモ"));
  uint32_t inbox = 0;
  ASSERT_TRUE(GetSpecialFolderId(kFolderInbox, &inbox));
  ASSERT_TRUE(ImportMails(inbox, {"From: a@example.jp\r\nTo: me@example.jp\r\nSubject: " + subject +
                                      "\r\nDate: Tue, 15 Dec 2026 10:00:00 +0900\r\n\r\nbody\r\n"}));
  CloseCurrentAccount();

  for (bool busy : {false, true}) {
    for (bool bySignal : {false, true}) {
      SCOPED_TRACE(std::string(busy ? "busy, " : "") + (bySignal ? "SIGTERM" : "the close button"));
      ASSERT_TRUE(StartProgram(xvfb.display()));
      XWindow window(xvfb.display());
      ASSERT_TRUE(window.Find("Quillo")) << "no window shown";
      const XWindow::Picture list = window.Settled();
      // The locks of the store's mail table and texts, as another program
      // that loads the library holds them.
      std::vector<std::unique_ptr<plat::NamedMutex>> held;
      if (busy) {
        for (const char16_t* name : {u"NXMessageSet MessageEntry Mutex", u"NXMessage Mutex"}) {
          held.push_back(std::make_unique<plat::NamedMutex>(name));
          ASSERT_TRUE(held.back()->Lock());
        }
      }
      // The message list, its message, opened.
      ASSERT_TRUE(window.Keys("Right Right Down Return"));
      const XWindow::Picture opened = window.Settled();
      if (!busy) {
        EXPECT_FALSE(XWindow::Alike(opened, list)) << "nothing opened";
      }
      if (bySignal) {
        kill(pid_, SIGTERM);
      } else {
        ASSERT_TRUE(window.Close());
      }
      int status = 0;
      const long long ms = EndsWithin(std::chrono::seconds(10), &status);
      for (auto& lock : held) lock->Unlock();
      std::printf("%s%s: the program ended %lld ms after it (-1: not within 10 s)\n", busy ? "busy, " : "",
                  bySignal ? "SIGTERM" : "the close button", ms);
      ASSERT_GE(ms, 0) << "the program did not end";
      EXPECT_LT(ms, 3000);
      ASSERT_TRUE(WIFEXITED(status));
      // Its own close when it could; else (stuck on the lock) an end at once.
      EXPECT_EQ(WEXITSTATUS(status), busy && bySignal ? 128 + SIGTERM : 0);
    }
  }
}

// The display going away under a program with its account open ends it as
// Xlib does (exit status 1), without touching what the library's teardown
// freed: a sanitizer build would end with 23 instead.
TEST_F(RealWindowTest, TheDisplayGoingAwayEndsTheProgramCleanly) {
  auto xvfb = std::make_unique<plat::test::Xvfb>();
  ASSERT_FALSE(xvfb->display().empty());
  ASSERT_NO_FATAL_FAILURE(InstallAsDemo(root_.host() + "/demo-mail"));
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string saved = asan ? asan : "";
  setenv("ASAN_OPTIONS", (saved + (saved.empty() ? "" : ":") + "exitcode=23").c_str(), 1);
  const bool started = StartProgram(xvfb->display());
  setenv("ASAN_OPTIONS", saved.c_str(), 1);
  ASSERT_TRUE(started);
  {
    XWindow window(xvfb->display());
    ASSERT_TRUE(window.Find("Quillo")) << "no window shown";
    window.Settled();
  }
  xvfb.reset();
  int status = 0;
  pid_t ended = 0;
  for (int i = 0; i < 600 && ended == 0; ++i) {
    ended = waitpid(pid_, &status, WNOHANG);
    if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(ended, pid_) << "the program outlived its display";
  pid_ = -1;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
}  // namespace quillo_test
