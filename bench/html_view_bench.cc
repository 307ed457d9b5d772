// Opening a stored HTML mail (about 100 KB of decorated Japanese text and 20
// inline JPEG pictures of about 90 KB together) in the view window, from
// ViewStoredMessage to the end of the first full paint, beside its floor in
// the same run: the HTML editing control alone in a bare window of the size
// it has in the view window, loading the same document with the same picture
// files and painting it. After the table, the ratio ours / floor, and the share of
// the open that the data layer's load of the message takes. Open_Paired
// runs the two in turns and reports the median of the pairs' ratios. The
// first open of the mail (still unread) also writes its read flag: timed on
// its own, beside the floor plus the library's write of that flag, and the
// two in turns (FirstOpen_Paired). The loops of their own also report the
// process's CPU per open and close on every thread, user and system (cpu_us,
// sys_us), and its page faults: what a loaded machine has to find room for.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/QuilloBenchRoot.h"
#include "bench/RatioReporter.h"
#include "quillo/foundation/ProgramRegistry.h"
#include "corvane/mime/TransferCodec.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXMessageInterface.h"
#include "platform/files/Files.h"
#include "platform/htmledit/HtmlEditMessages.h"
#include "platform/htmledit/NXHtmlFileList.h"
#include "platform/htmledit/Scrivlet.h"
#include "platform/images/Image.h"
#include "platform/modules/Modules.h"
#include "platform/windows/Messages.h"
#include "platform/windows/WindowTestHooks.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXComposeData.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/message/NXMessageSheet.h"

namespace {

using namespace plat;
using Clock = std::chrono::steady_clock;

constexpr char16_t kAccount[] = u"会社";
constexpr int kPictures = 20;
constexpr int kWidth = 480;
constexpr int kHeight = 640;
uint32_t g_inbox = 0;
uint32_t g_message = 0;
std::u16string g_html;
NXHtmlFileList g_files;
// The floor's window takes the size the control has in the view window,
// noted at the first open (Setup makes one).
SIZE g_floorSize{};

using quillo_bench::Pump;

LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NX_GETFOLDERID) return g_inbox;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The floor's bare window: it answers the control's picture look-ups from
// the file list, as the page does.
LRESULT BareProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NOTIFY) {
    auto* n = reinterpret_cast<NXHtmlTextNotify*>(lParam);
    if (n->hdr.code == kHtmlNotifyResolve) {
      auto it = g_files.find(n->text);
      const std::u16string path = it == g_files.end() ? std::u16string() : it->GetPath();
      std::copy(path.begin(), path.end(), n->text);
      n->text[path.size()] = u'\0';
    }
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

const char16_t* const kSentences[] = {
    u"お世話になっております。来週の打ち合わせの件でご連絡します。",
    u"資料は添付のとおりです。ご確認のほどよろしくお願いいたします。",
    u"受信したメールは自動的にフォルダへ振り分けられます。",
    u"件名：会議室の予約について（再送）２０２６年１２月１５日",
};

// About 100 KB of decorated paragraphs in Shift_JIS, a picture after every
// few (below the view's notice length in characters).
std::u16string Document() {
  std::u16string html = u"<html><head></head><body>";
  int picture = 0;
  for (int i = 0; html.size() < 68000; ++i) {
    const std::u16string s = kSentences[i % 4];
    switch (i % 4) {
      case 0: html += u"<div><b>" + s.substr(0, 6) + u"</b>" + s.substr(6) + u"</div>"; break;
      case 1: html += u"<div><font color=\"#ff0000\">" + s + u"</font></div>"; break;
      case 2: html += u"<div align=\"center\"><font size=\"4\">" + s + u"</font></div>"; break;
      default: html += u"<div><i>" + s + u"</i></div>"; break;
    }
    if (i % 40 == 0 && picture < kPictures)
      html += u"<div><img src=\"cid:pic" + std::u16string(1, char16_t(u'a' + picture++)) + u"@bench\"></div>";
  }
  return html + u"</body></html>";
}

// A picture of about 4.5 KB: a gradient with some noise.
std::vector<uint8_t> Jpeg(int seed) {
  Image img = MakeImage(144, 108, 24);
  uint32_t r = 12345u + static_cast<uint32_t>(seed);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      r = r * 1103515245u + 12345u;
      uint8_t* p = img.row(y) + x * 3;
      p[0] = static_cast<uint8_t>(x * 2 + (r >> 26));
      p[1] = static_cast<uint8_t>(y * 3 + seed * 10 + ((r >> 20) & 15));
      p[2] = static_cast<uint8_t>(200 - x + (r >> 27));
    }
  std::vector<uint8_t> out;
  EncodeJpeg(img, &out);
  return out;
}

// The library's Base64 in lines of 76 characters, as mail carries it.
std::string Base64(const std::vector<uint8_t>& bytes) {
  const std::string flat = Base64Encode(bytes.data(), bytes.size());
  std::string out;
  for (size_t i = 0; i < flat.size(); i += 76) out += (i ? "\r\n" : "") + flat.substr(i, 76);
  return out;
}

double OpenOnce();

bool Setup() {
  static const bool ok = [] {
    if (!quillo_bench::OpenDeviceRoot(QUILLO_RES_DIR ":" RICHED20_DIR) || !LoadLibrary(u"riched20.dll"))
      return false;
    if (!quillo_bench::MakeDataFolders()) return false;
    InitializeHtmlEditCtrl(nullptr, 0);
    if (!quillo_bench::MakeReceivingAccount(kAccount, &g_inbox)) return false;

    g_html = Document();
    std::string html;
    ConvertFromUtf16ToCharset(&html, g_html, u"Shift_JIS");
    std::string raw = "From: sato@example.jp\r\nTo: yamada@example.jp\r\nSubject: pictures\r\n"
                      "Date: Tue, 15 Dec 2026 09:00:00 +0900\r\nMIME-Version: 1.0\r\n"
                      "Content-Type: multipart/related; boundary=\"b0\"\r\n\r\n"
                      "--b0\r\nContent-Type: text/html; charset=\"Shift_JIS\"\r\n"
                      "Content-Transfer-Encoding: 8bit\r\n\r\n" + html + "\r\n";
    CreateDirectory(u"\\Floor");
    size_t pictureBytes = 0;
    for (int i = 0; i < kPictures; ++i) {
      const std::vector<uint8_t> jpeg = Jpeg(i);
      pictureBytes += jpeg.size();
      const std::string id = std::string("pic") + char('a' + i) + "@bench";
      raw += "--b0\r\nContent-Type: image/jpeg; name=\"p" + std::to_string(i) + ".jpg\"\r\nContent-ID: <" + id +
             ">\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64(jpeg) + "\r\n";
      // The floor's copy of the same part, as the view window writes it out.
      const std::u16string path = u"\\Floor\\p" + std::u16string(1, char16_t(u'a' + i)) + u".jpg";
      std::FILE* f = WFopen(path, u"wb");
      if (!f) return false;
      std::fwrite(jpeg.data(), 1, jpeg.size(), f);
      std::fclose(f);
      g_files.push_back(std::u16string(id.begin(), id.end()), u"", u"", path);
    }
    raw += "--b0--\r\n";
    std::fprintf(stderr, "mail: %zu bytes of HTML, %d pictures of %zu bytes\n", html.size(), kPictures, pictureBytes);

    std::unique_ptr<NXFolderInterface> folder(OpenStoreFolder(g_inbox));
    if (!quillo_bench::StoreReceivedMail(folder.get(), raw, u"pictures", &g_message)) return false;
    HWND main = quillo_bench::MakeMainWindow(u"HtmlViewBenchMain", MainProc, kWidth, kHeight);
    RegisterMainWindow(main);
    WNDCLASSW bare{};
    bare.lpfnWndProc = BareProc;
    bare.lpszClassName = u"HtmlViewBenchBare";
    RegisterClassW(&bare);
    return main != nullptr;
  }();
  // One open first: the floor's window needs the control's size.
  if (ok && g_floorSize.cx == 0) OpenOnce();
  return ok && g_floorSize.cx > 0;
}

BOOL NoteControlSize(HWND child, LPARAM) {
  char16_t name[64] = {};
  GetClassNameW(child, name, 64);
  if (std::u16string_view(name) != kHtmlEditClassName) return TRUE;
  RECT r{};
  GetWindowRect(child, &r);
  g_floorSize = {r.right - r.left, r.bottom - r.top};
  return FALSE;
}

// One open of the stored mail to its first full paint, in seconds; a
// negative value names what went wrong.
double OpenOnce() {
  Clock::time_point start = Clock::now(), shown;
  int mode = 0;
  test::SetModalStartHook([&](HWND sheet) {
    Pump();
    UpdateWindow(sheet);
    shown = Clock::now();
    if (g_floorSize.cx == 0) EnumChildWindows(sheet, NoteControlSize, 0);
    mode = static_cast<int>(SendMessageW(sheet, WM_NX_GETSHEETMODE, 0, 0));
    PostMessageW(sheet, WM_COMMAND, MAKEWPARAM(IDOK, kSheetOkCode), 0);
  });
  ViewStoredMessage(g_message);
  test::SetModalStartHook(nullptr);
  if (shown == Clock::time_point{}) return -1;
  if (mode != kModeHtmlView) return -2;
  return std::chrono::duration<double>(shown - start).count();
}

// The floor once: the control alone loading and painting the same document.
double ControlOnce() {
  Clock::time_point start = Clock::now();
  const int width = static_cast<int>(g_floorSize.cx), height = static_cast<int>(g_floorSize.cy);
  HWND bare = CreateWindowExW(0, u"HtmlViewBenchBare", u"", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr,
                              nullptr, nullptr, nullptr);
  HWND w = CreateWindowExW(0, kHtmlEditClassName, u"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, bare,
                           reinterpret_cast<HMENU>(1070), nullptr, nullptr);
  SendMessageW(w, EM_EXLIMITTEXT, 0, 102400);
  SendMessageW(w, HCM_SETVIEWMODE, 1, 0);
  SendMessageW(w, HCM_SETFILELISTS, reinterpret_cast<WPARAM>(&g_files), 0);
  SendMessageW(w, HCM_LOADDOCUMENT, reinterpret_cast<WPARAM>(g_html.c_str()), 1);
  Pump();
  UpdateWindow(bare);
  const Clock::time_point shown = Clock::now();
  DestroyWindow(bare);
  Pump();
  return std::chrono::duration<double>(shown - start).count();
}

// The mail's read flag written by the library, and the account's unread
// count as the program keeps it in the registry: set to one before a first
// open (as when the mail came in), so the open pays for writing the new count.
bool WriteUnread(bool unread) {
  std::unique_ptr<NXMessageInterface> message(OpenStoreMessage(g_message));
  NXMessageInterface::Attributes a;
  a.mask = NXMessageInterface::kUnread;
  a.unread = unread ? 1 : 0;
  return message && message->SetAttributes(a) && SetAccountNoRead(kAccount, unread ? 1 : 0);
}

// The process's CPU over a loop, all threads, per iteration.
class ProcessCpu {
 public:
  ProcessCpu() { getrusage(RUSAGE_SELF, &start_); }
  void Report(benchmark::State& state) const {
    rusage end{};
    getrusage(RUSAGE_SELF, &end);
    const double n = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    auto us = [](const timeval& t) { return t.tv_sec * 1e6 + t.tv_usec; };
    const double user = us(end.ru_utime) - us(start_.ru_utime), sys = us(end.ru_stime) - us(start_.ru_stime);
    state.counters["cpu_us"] = (user + sys) / n;
    state.counters["sys_us"] = sys / n;
    state.counters["faults"] = static_cast<double>(end.ru_minflt - start_.ru_minflt) / n;
  }

 private:
  rusage start_{};
};

bool Failed(benchmark::State& state, double seconds) {
  if (seconds >= 0) return false;
  state.SkipWithError(seconds == -1 ? "no window" : "not the HTML page");
  return true;
}

void Open_ViewStoredHtmlMessage(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("setup");
  const ProcessCpu cpu;
  for (auto _ : state) {
    const double seconds = OpenOnce();
    if (Failed(state, seconds)) return;
    state.SetIterationTime(seconds);
  }
  cpu.Report(state);
}

void Open_ControlLoadAndPaint(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("setup");
  const ProcessCpu cpu;
  for (auto _ : state) state.SetIterationTime(ControlOnce());
  cpu.Report(state);
}

void FirstOpen_ViewStoredHtmlMessage(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("setup");
  for (auto _ : state) {
    if (!WriteUnread(true)) return state.SkipWithError("unread");
    const double seconds = OpenOnce();
    if (Failed(state, seconds)) return;
    state.SetIterationTime(seconds);
  }
}

void FirstOpen_MarkAndControl(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("setup");
  for (auto _ : state) {
    if (!WriteUnread(true)) return state.SkipWithError("unread");
    const Clock::time_point start = Clock::now();
    if (!WriteUnread(false)) return state.SkipWithError("read");
    const double mark = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(mark + ControlOnce());
  }
}

// Ours and the floor taking turns (which goes first alternates), so that
// both meet the same state of a shared machine: "paired_ratio" is the
// median of the pairs' ratios, "time_ratio" all of ours over all of the
// floor's (slow turns count in full); the time is ours.
void Open_Paired(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("setup");
  std::vector<double> ratios;
  double oursSum = 0, floorSum = 0;
  for (auto _ : state) {
    const bool oursFirst = ratios.size() % 2 == 0;
    const double floorBefore = oursFirst ? 0 : ControlOnce();
    const double ours = OpenOnce();
    if (Failed(state, ours)) return;
    const double floor = oursFirst ? ControlOnce() : floorBefore;
    ratios.push_back(ours / floor);
    oursSum += ours;
    floorSum += floor;
    state.SetIterationTime(ours);
  }
  if (ratios.empty()) return;
  std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
  state.counters["paired_ratio"] = ratios[ratios.size() / 2];
  state.counters["time_ratio"] = oursSum / floorSum;
}

// First opens and their floor taking turns, as Open_Paired does: each turn
// starts from the mail unread.
void FirstOpen_Paired(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("setup");
  std::vector<double> ratios;
  auto floorOnce = [&]() -> double {
    if (!WriteUnread(true)) return -1;
    const Clock::time_point start = Clock::now();
    if (!WriteUnread(false)) return -1;
    const double mark = std::chrono::duration<double>(Clock::now() - start).count();
    return mark + ControlOnce();
  };
  double oursSum = 0, floorSum = 0;
  for (auto _ : state) {
    const bool oursFirst = ratios.size() % 2 == 0;
    const double floorBefore = oursFirst ? 0 : floorOnce();
    if (!WriteUnread(true)) return state.SkipWithError("unread");
    const double ours = OpenOnce();
    if (Failed(state, ours)) return;
    const double floor = oursFirst ? floorOnce() : floorBefore;
    if (floor <= 0) return state.SkipWithError("read");
    ratios.push_back(ours / floor);
    oursSum += ours;
    floorSum += floor;
    state.SetIterationTime(ours);
  }
  if (ratios.empty()) return;
  std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
  state.counters["paired_ratio"] = ratios[ratios.size() / 2];
  state.counters["time_ratio"] = oursSum / floorSum;
}

// Where the window's time goes first: the data layer decoding the stored
// mail on the UI thread, as the window's open does; its 20 parts are made
// by a worker meanwhile (waited for untimed here, while the window is built
// in the open).
void Open_LoadMessageForViewOnly(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("setup");
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    SetTempFolderSuffix(kTempSuffixView);
    NXComposeData record;
    if (!LoadMessageForViewWritingLater(g_message, &record, g_inbox)) return state.SkipWithError("load");
    const Clock::time_point loaded = Clock::now();
    if (!FinishMessageParts()) return state.SkipWithError("parts");
    DeleteTempFilesFolder(kTempSuffixView);
    SetTempFolderSuffix(nullptr);
    state.SetIterationTime(std::chrono::duration<double>(loaded - start).count());
  }
}

BENCHMARK(Open_ViewStoredHtmlMessage)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Open_ControlLoadAndPaint)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FirstOpen_ViewStoredHtmlMessage)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FirstOpen_MarkAndControl)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Open_Paired)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FirstOpen_Paired)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Open_LoadMessageForViewOnly)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksWithRatios(argc, argv,
                                 {{"open HTML mail (target < 1.5)", "Open_ViewStoredHtmlMessage/manual_time",
                                   "Open_ControlLoadAndPaint/manual_time"},
                                  {"first open (target < 1.5)", "FirstOpen_ViewStoredHtmlMessage/manual_time",
                                   "FirstOpen_MarkAndControl/manual_time"},
                                  {"data layer's load within the open", "Open_LoadMessageForViewOnly/manual_time",
                                   "Open_ViewStoredHtmlMessage/manual_time"}});
}
