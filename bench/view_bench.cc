// Opening a stored 100 KB Japanese text mail (ISO-2022-JP, 300 links) in
// the view window, from ViewStoredMessage until the window and everything
// it posted at its start are painted, beside its floor in the same run: the
// library's decode of the same message, the line layout of its whole text
// at the page's width (the window needs it for its scroll range) and one
// page of those lines drawn into an offscreen DC. The first open of the
// mail (still unread) also writes its read flag: timed on its own, beside
// the same floor plus the library's write of that flag. After the table,
// the ratio ours / floor.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>
#include <string>

#include "bench/QuilloBenchRoot.h"
#include "bench/RatioReporter.h"
#include "quillo/foundation/ProgramRegistry.h"
#include "corvane/mime/Email.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/RegistryValues.h"
#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"
#include "platform/framework/GdiObjects.h"
#include "platform/framework/WinApp.h"
#include "platform/modules/Modules.h"
#include "platform/windows/Messages.h"
#include "platform/windows/WindowTestHooks.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/MailFont.h"
#include "quillo/message/NXMessageSheet.h"

namespace {

using namespace plat;
using Clock = std::chrono::steady_clock;

constexpr char16_t kAccount[] = u"会社";
uint32_t g_inbox = 0;
uint32_t g_message = 0;
constexpr int kWidth = 480;
constexpr int kHeight = 640;

using quillo_bench::Pump;

// What the view window asks of the main window.
LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NX_GETFOLDERID) return g_inbox;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// About 100 KB of Japanese lines, a link on every other line, 300 in all.
std::u16string MailText() {
  std::u16string text;
  int links = 0;
  for (int line = 0; text.size() * 2 < 100 * 1024; ++line) {
    text += u"本日の会議の議事録をお送りします。ご確認のほどよろしくお願いいたします。";
    if (line % 2 == 0 && links < 300) {
      text += u" http://example.jp/minutes/" + std::u16string(1, char16_t(u'a' + links % 26)) + u"/page";
      ++links;
    }
    text += u"\r\n";
  }
  return text;
}

bool Setup() {
  static const bool ok = [] {
    if (!quillo_bench::OpenDeviceRoot(QUILLO_RES_DIR ":" RICHED20_DIR) || !LoadLibrary(u"riched20.dll"))
      return false;
    if (!quillo_bench::MakeDataFolders()) return false;
    if (!quillo_bench::MakeReceivingAccount(kAccount, &g_inbox)) return false;
    std::string body;
    ConvertFromUtf16ToCharset(&body, MailText(), u"ISO-2022-JP");
    const std::string raw = "From: sato@example.jp\r\nTo: yamada@example.jp\r\nSubject: minutes\r\n"
                            "Date: Tue, 15 Dec 2026 09:00:00 +0900\r\nMIME-Version: 1.0\r\n"
                            "Content-Type: text/plain; charset=\"ISO-2022-JP\"\r\n"
                            "Content-Transfer-Encoding: 7bit\r\n\r\n" + body;
    std::unique_ptr<NXFolderInterface> folder(OpenStoreFolder(g_inbox));
    if (!quillo_bench::StoreReceivedMail(folder.get(), raw, u"minutes", &g_message)) return false;
    HWND main = quillo_bench::MakeMainWindow(u"ViewBenchMain", MainProc, kWidth, kHeight);
    RegisterMainWindow(main);
    return main != nullptr;
  }();
  return ok;
}

// One open of the stored mail until its window is painted, in seconds;
// negative when no window came up.
double OpenOnce() {
  Clock::time_point start = Clock::now(), shown;
  test::SetModalStartHook([&](HWND sheet) {
    Pump();
    UpdateWindow(sheet);
    shown = Clock::now();
    PostMessageW(sheet, WM_COMMAND, MAKEWPARAM(IDOK, kSheetOkCode), 0);
  });
  ViewStoredMessage(g_message);
  test::SetModalStartHook(nullptr);
  if (shown == Clock::time_point{}) return -1;
  return std::chrono::duration<double>(shown - start).count();
}

// The floor once: decode, lay out the whole text, draw the first page; with
// `markRead` the library also writes the read flag first, and the account's
// unread count goes to the registry, as the program keeps it. In seconds,
// negative on a failure.
double FloorOnce(const MailFont& font, bool markRead) {
  Clock::time_point start = Clock::now();
  if (markRead) {
    std::unique_ptr<NXMessageInterface> message(OpenStoreMessage(g_message));
    NXMessageInterface::Attributes a;
    a.mask = NXMessageInterface::kUnread;
    a.unread = 0;
    if (!message || !message->SetAttributes(a) || !SetAccountNoRead(kAccount, 0)) return -1;
  }
  Email email;
  std::string raw;
  if (!DecodeStoredMessage(g_message, &email, &raw)) return -1;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  HGDIOBJ oldFont = SelectObject(dc, font.GetSafeHandle());
  const RECT page{0, 0, kWidth, kHeight};
  FillRect(dc, &page, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  const std::vector<TextLine> lines =
      LayoutText(dc, email.textBody, kWidth, DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  int y = 0;
  for (size_t i = 0; i < lines.size() && y < kHeight; ++i, y += tm.tmHeight)
    ExtTextOut(dc, 0, y, 0, nullptr, email.textBody.c_str() + lines[i].start, static_cast<unsigned>(lines[i].length),
               nullptr);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Makes the mail unread again, as before its first open.
bool MarkUnread() {
  std::unique_ptr<NXMessageInterface> message(OpenStoreMessage(g_message));
  NXMessageInterface::Attributes a;
  a.mask = NXMessageInterface::kUnread;
  a.unread = 1;
  // The count as the program stored it when the mail came in, so the first
  // open pays for writing the new count.
  return message && message->SetAttributes(a) && SetAccountNoRead(kAccount, 1);
}

void Open_ViewStoredMessage(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("setup");
  for (auto _ : state) {
    const double seconds = OpenOnce();
    if (seconds < 0) return state.SkipWithError("no window");
    state.SetIterationTime(seconds);
  }
}

void Open_DecodeLayoutAndPage(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("setup");
  MailFont font;
  font.CreateFromSystemSize(false, false);
  for (auto _ : state) {
    const double seconds = FloorOnce(font, false);
    if (seconds < 0) return state.SkipWithError("decode");
    state.SetIterationTime(seconds);
  }
}

void FirstOpen_ViewStoredMessage(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("setup");
  for (auto _ : state) {
    if (!MarkUnread()) return state.SkipWithError("unread");
    const double seconds = OpenOnce();
    if (seconds < 0) return state.SkipWithError("no window");
    state.SetIterationTime(seconds);
  }
}

void FirstOpen_MarkDecodeLayoutAndPage(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("setup");
  MailFont font;
  font.CreateFromSystemSize(false, false);
  for (auto _ : state) {
    if (!MarkUnread()) return state.SkipWithError("unread");
    const double seconds = FloorOnce(font, true);
    if (seconds < 0) return state.SkipWithError("decode");
    state.SetIterationTime(seconds);
  }
}

BENCHMARK(Open_ViewStoredMessage)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Open_DecodeLayoutAndPage)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FirstOpen_ViewStoredMessage)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FirstOpen_MarkDecodeLayoutAndPage)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksWithRatios(argc, argv,
                                 {{"open (target < 3)", "Open_ViewStoredMessage/manual_time",
                                   "Open_DecodeLayoutAndPage/manual_time"},
                                  {"first open (target < 3)", "FirstOpen_ViewStoredMessage/manual_time",
                                   "FirstOpen_MarkDecodeLayoutAndPage/manual_time"}});
}
