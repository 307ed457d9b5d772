// Opening a stored 100 KB Japanese text mail (ISO-2022-JP, 300 links) in
// the view window, from ViewStoredMessage until the window and everything
// it posted at its start are painted, beside its floor in the same run: the
// library's decode of the same message plus one DrawText of its text into
// an offscreen DC of the page's width. After the table, the ratio ours /
// floor.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/QuilloBenchRoot.h"
#include "bench/RatioReporter.h"
#include "corvane/mime/Email.h"
#include "corvane/store/NXFolderInterface.h"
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
    NXAccountSettings s;
    s.accountName = kAccount;
    s.senderAddress = u"yamada@example.jp";
    if (!WriteAccountSettings(kAccount, &s) || !SelectAccount(kAccount) ||
        !GetSpecialFolderId(kFolderInbox, &g_inbox))
      return false;
    std::string body;
    ConvertFromUtf16ToCharset(&body, MailText(), u"ISO-2022-JP");
    const std::string raw = "From: sato@example.jp\r\nTo: yamada@example.jp\r\nSubject: minutes\r\n"
                            "Date: Tue, 15 Dec 2026 09:00:00 +0900\r\nMIME-Version: 1.0\r\n"
                            "Content-Type: text/plain; charset=\"ISO-2022-JP\"\r\n"
                            "Content-Transfer-Encoding: 7bit\r\n\r\n" + body;
    std::unique_ptr<NXFolderInterface> folder(OpenStoreFolder(g_inbox));
    if (!quillo_bench::StoreReceivedMail(folder.get(), raw, u"minutes", &g_message)) return false;
    HWND main = quillo_bench::MakeMainWindow(u"ViewBenchMain", MainProc, 480, 640);
    RegisterMainWindow(main);
    return main != nullptr;
  }();
  return ok;
}

void Open_ViewStoredMessage(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("setup");
  for (auto _ : state) {
    Clock::time_point start = Clock::now(), shown;
    test::SetModalStartHook([&](HWND sheet) {
      Pump();
      UpdateWindow(sheet);
      shown = Clock::now();
      PostMessageW(sheet, WM_COMMAND, MAKEWPARAM(IDOK, kSheetOkCode), 0);
    });
    ViewStoredMessage(g_message);
    test::SetModalStartHook(nullptr);
    if (shown == Clock::time_point{}) return state.SkipWithError("no window");
    state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
  }
}

void Open_DecodeAndDrawText(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("setup");
  MailFont font;
  font.CreateFromSystemSize(false, false);
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    Email email;
    std::string raw;
    if (!DecodeStoredMessage(g_message, &email, &raw)) return state.SkipWithError("decode");
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 480, 640);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HGDIOBJ oldFont = SelectObject(dc, font.GetSafeHandle());
    RECT r{0, 0, 480, 640};
    DrawText(dc, email.textBody.c_str(), static_cast<int>(email.textBody.size()), &r,
              DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}

BENCHMARK(Open_ViewStoredMessage)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Open_DecodeAndDrawText)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksWithRatios(argc, argv,
                                 {{"open (target < 3)", "Open_ViewStoredMessage/manual_time",
                                   "Open_DecodeAndDrawText/manual_time"}});
}
