// The drawing canvas, each path beside its floor or peer in the same run:
//  - strokes: 1000 stylus moves in drags of 20 points, pen width 10, each
//    timed from WM_MOUSEMOVE to the window's surface updated (p50 and p99 as
//    counters), beside the same segments and dots drawn twice with the
//    drawing layer on bare surfaces;
//  - save: SaveJpeg of a drawn 450 x 450 canvas, beside SaveJpegFile of the
//    same pixels; the peer tjbench (libjpeg-turbo-progs, quality 75, 4:2:0)
//    compressing the same picture is printed after the table when installed;
//  - load: LoadRotatedPicture of a 2048 x 1536 photograph turned 90 degrees,
//    beside DecodeImage (from the file), RotateImage and ResizeImage alone.
// Save and load are also run in pairs (Paired_*), ours then the floor in
// each iteration, for a ratio that a busy machine disturbs less.
// After the table the ratios ours / floor (time) are printed.
#include <benchmark/benchmark.h>
#include <ftw.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "platform/drawing/Gdi.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"
#include "platform/framework/WinApp.h"
#include "platform/images/Image.h"
#include "platform/modules/Modules.h"
#include "platform/windows/Controls.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/pads/TegakiPaintCtrl.h"

namespace {

using namespace plat;
using Clock = std::chrono::steady_clock;

// Both the iteration count of the stroke benchmarks and the length of the point cycle: 1000 moves
// in drags of 20 make 50 drags. The benchmark names in main spell this number out as
// "iterations:1000", so the two must change together.
constexpr int kMoves = 1000;
constexpr int kDragPoints = 20;
constexpr int kPenWidth = 10;

// Dispatches until the queue is empty and then returns; it never waits for a message.
void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

// Callback for nftw, which stops its walk at the first non-zero return. remove gives 0 on success
// and -1 on failure, so one entry that can't be removed ends the clean-up.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// A device root of its own, removed at exit.
struct DeviceRoot {
  DeviceRoot() {
    // A writable array, because mkdtemp replaces the X characters in place.
    char templ[] = "/tmp/corvane-bench-XXXXXX";
    if (const char* made = ::mkdtemp(templ)) host = made;
    test::SetDeviceRoot(host);
  }
  // FTW_DEPTH visits a directory's contents before the directory itself, which must be empty to be
  // removed. FTW_PHYS keeps the walk from following symbolic links, so a link is removed and not
  // its target.
  ~DeviceRoot() { ::nftw(host.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }
  std::string host;
};

// The first call makes the directory and later calls return the same one. Code that reads or
// writes device files calls this first, so that its paths fall under the temporary root.
DeviceRoot& Root() {
  static DeviceRoot root;
  return root;
}

// The i-th stylus point: drags of 20 points zigzagging over the canvas.
POINT MovePoint(int i) {
  const int drag = i / kDragPoints, step = i % kDragPoints;
  // Keeps each point inside the 450 x 450 canvas: x runs from 20 to 400, and y is at most 20 + 409
  // + 9 = 438. For i = 25, drag is 1 and step is 5, which gives x = 120 and y = 20 + 37 + 9 = 66.
  const int y = 20 + (drag * 37) % 410;
  return POINT{20 + step * 20, y + ((step % 2) ? 9 : 0)};
}

LPARAM Pos(POINT p) { return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)); }

struct Page {
  Page() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"BenchCanvasPage";
    // The result is ignored because each later Page registers the same class again; the window is
    // then made from the class already there.
    RegisterClassW(&wc);
    page = CreateWindowExW(0, u"BenchCanvasPage", u"", WS_POPUP | WS_VISIBLE, 0, 0, 480, 640, nullptr, nullptr,
                           nullptr, nullptr);
    // The corner (13, 83) is also the viewport origin that the stroke floors set on their screen
    // surface, so both draw at the same place.
    canvas.SetCanvasRect(13, 83, 467, 537);
    HWND hwnd = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, 0, 0, 10, 10, page, nullptr,
                                nullptr, nullptr);
    canvas.SubclassWindow(hwnd);
    canvas.SetPenWidth(kPenWidth);
    canvas.SetPenColor(0x0A50FF);
    // Handles what creating the windows has queued, so that it doesn't fall into a benchmark's
    // first iteration.
    Pump();
  }
  ~Page() {
    // The child goes before its parent, while the canvas object is still attached to a live
    // window.
    canvas.DestroyWindow();
    DestroyWindow(page);
  }
  HWND page = nullptr;
  TegakiPaintCtrl canvas;
};

// Sorts the caller's vector in place, so the order of the samples is lost. With 1000 samples p50
// is element 500 and p99 element 990. With no samples no counter is set.
void Percentiles(benchmark::State& state, std::vector<double>& seconds) {
  if (seconds.empty()) return;
  std::sort(seconds.begin(), seconds.end());
  state.counters["p50_ms"] = seconds[seconds.size() / 2] * 1000;
  state.counters["p99_ms"] = seconds[std::min(seconds.size() - 1, seconds.size() * 99 / 100)] * 1000;
}

void Strokes_Canvas(benchmark::State& state) {
  Page page;
  HWND canvas = page.canvas.m_hWnd;
  std::vector<double> times;
  int i = 0;
  for (auto _ : state) {
    const POINT p = MovePoint(i);
    // A new drag starts by ending the one before and pressing at its first point. This happens
    // before the clock starts, so only the move is timed. The first move of a drag goes to the
    // point just pressed, a segment of no length.
    if (i % kDragPoints == 0) {
      SendMessageW(canvas, WM_LBUTTONUP, 0, Pos(p));
      SendMessageW(canvas, WM_LBUTTONDOWN, MK_LBUTTON, Pos(p));
    }
    const Clock::time_point start = Clock::now();
    // SendMessageW returns only when the window procedure has handled the move, so the clock
    // covers the whole handler.
    SendMessageW(canvas, WM_MOUSEMOVE, MK_LBUTTON, Pos(p));
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    times.push_back(s);
    state.SetIterationTime(s);
    i = (i + 1) % kMoves;
  }
  Percentiles(state, times);
}

// The same segments and dots, drawn on a screen-sized surface and a
// canvas-sized bitmap.
void Strokes_Floor(benchmark::State& state) {
  BITMAPINFO info{};
  // The negative height makes the rows run from top to bottom. The image size is 450 * 450 pixels
  // of 4 bytes, 810,000 bytes.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 450, -450, 1, 32, BI_RGB, 450 * 450 * 4, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP picture = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC pictureDc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldPicture = SelectObject(pictureDc, picture);
  HBITMAP screen = CreateCompatibleBitmap(nullptr, 480, 640);
  HDC screenDc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldScreen = SelectObject(screenDc, screen);
  // Shifts the screen surface's origin, so the drawing loop can use the same canvas coordinates
  // for both surfaces.
  SetViewportOrgEx(screenDc, 13, 83, nullptr);
  std::vector<double> times;
  POINT last{-1, -1};
  // A COLORREF holds red in its lowest byte: 0xFF red, 0x50 green, 0x0A blue. Pen width and colour
  // match those Page gives the canvas.
  HPEN pen = CreatePen(PS_SOLID, kPenWidth, 0x0A50FF);
  HBRUSH brush = CreateSolidBrush(0x0A50FF);
  int i = 0;
  for (auto _ : state) {
    const POINT p = MovePoint(i);
    // Starts the drag with a segment of no length, as the canvas gets when it is pressed and then
    // moved to the same point. Without it a line would join the end of one drag to the start of
    // the next.
    if (i % kDragPoints == 0) last = p;
    const Clock::time_point start = Clock::now();
    for (HDC dc : {screenDc, pictureDc}) {
      HGDIOBJ op = SelectObject(dc, pen);
      MoveToEx(dc, last.x, last.y, nullptr);
      LineTo(dc, p.x, p.y);
      HGDIOBJ ob = SelectObject(dc, brush);
      Ellipse(dc, p.x, p.y, p.x, p.y);
      SelectObject(dc, ob);
      SelectObject(dc, op);
    }
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    times.push_back(s);
    state.SetIterationTime(s);
    last = p;
    i = (i + 1) % kMoves;
  }
  Percentiles(state, times);
  // The loop has put back each DC's own pen and brush, so these are free to delete. Each bitmap
  // must likewise be deselected before it is deleted.
  DeleteObject(brush);
  DeleteObject(pen);
  SelectObject(screenDc, oldScreen);
  DeleteDC(screenDc);
  DeleteObject(screen);
  SelectObject(pictureDc, oldPicture);
  DeleteDC(pictureDc);
  DeleteObject(picture);
}

// A canvas with 50 drags on it.
void DrawSome(TegakiPaintCtrl& canvas) {
  HWND hwnd = canvas.m_hWnd;
  for (int i = 0; i < kMoves; ++i) {
    const POINT p = MovePoint(i);
    if (i % kDragPoints == 0) {
      SendMessageW(hwnd, WM_LBUTTONUP, 0, Pos(p));
      SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, Pos(p));
    }
    SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, Pos(p));
  }
  // Ends the last drag, which the loop leaves open because it sends the button up only when
  // another drag begins.
  SendMessageW(hwnd, WM_LBUTTONUP, 0, 0);
}

void Save_Canvas(benchmark::State& state) {
  Root();
  Page page;
  DrawSome(page.canvas);
  for (auto _ : state) {
    if (!page.canvas.SaveJpeg(u"\\canvas.jpg")) return state.SkipWithError("save failed");
  }
}

void Save_SaveJpegFile(benchmark::State& state) {
  Root();
  Page page;
  DrawSome(page.canvas);
  // Fetched once before the loop, so the floor times only SaveJpegFile.
  const Image pixels = page.canvas.Picture();
  for (auto _ : state) {
    if (SaveJpegFile(pixels, u"\\floor.jpg") != ImageStatus::kOk) return state.SkipWithError("save failed");
  }
}

// A photograph-like picture: smooth gradients with fine texture.
bool WritePhoto() {
  // Runs once per process, and a failure is remembered too: later calls return false without
  // another try.
  static bool written = [] {
    Root();
    Image photo = MakeImage(2048, 1536, 32);
    for (int y = 0; y < photo.height; ++y) {
      uint8_t* row = photo.row(y);
      for (int x = 0; x < photo.width; ++x) {
        const double t = std::sin(x * 0.011) * std::cos(y * 0.017);
        // The products wrap around modulo 2^32, which is well defined for unsigned numbers, and
        // the result lies between -11 and 11. It depends only on x and y, so every run gets the
        // same picture.
        const int grain = int((uint32_t(x * 2654435761u) ^ uint32_t(y * 40503u)) % 23) - 11;
        row[x * 4 + 0] = uint8_t(std::clamp(int(128 + 90 * t) + grain, 0, 255));
        // The clamp matters at the edges: at x = 2047 the gradient is 254, and a grain of 11 would
        // give 265, which would wrap to 9 in a byte.
        row[x * 4 + 1] = uint8_t(std::clamp(int(x * 255 / 2048) + grain, 0, 255));
        row[x * 4 + 2] = uint8_t(std::clamp(int(y * 255 / 1536) + grain, 0, 255));
      }
    }
    return SaveJpegFile(photo, u"\\photo.jpg") == ImageStatus::kOk;
  }();
  return written;
}

void Load_Rotated(benchmark::State& state) {
  if (!WritePhoto()) return state.SkipWithError("no photograph");
  Page page;
  for (auto _ : state) {
    if (!page.canvas.LoadRotatedPicture(u"\\photo.jpg", 90.0f)) return state.SkipWithError("load failed");
  }
}

void Load_DecodeRotateResize(benchmark::State& state) {
  if (!WritePhoto()) return state.SkipWithError("no photograph");
  for (auto _ : state) {
    Image decoded;
    if (LoadImageFile(u"\\photo.jpg", 32, &decoded) != ImageStatus::kOk) return state.SkipWithError("decode");
    // One quarter turn, matching the 90 degrees given to LoadRotatedPicture; the 2048 x 1536
    // picture becomes 1536 x 2048.
    const Image turned = RotateImage(decoded, 1);
    // Taken from the canvas class, so that the floor scales to a size given by the class's own
    // rule. FitRect gives a rectangle, so the size is the difference of its edges.
    const RECT fit = TegakiPaintCtrl::FitRect(turned.width, turned.height, 450, 450);
    Image sized = ResizeImage(turned, fit.right - fit.left, fit.bottom - fit.top);
    benchmark::DoNotOptimize(sized.pixels.data());
  }
}

// Ours and the floor one after the other in every iteration, so that the
// machine's load changes both alike: the median of the pairs' ratios.
template <class Ours, class Floor>
void Paired(benchmark::State& state, Ours ours, Floor floor) {
  // Both callables return false to report failure, which ends the benchmark before the counters
  // are set. In each iteration ours runs first, and callers may rely on that order, as
  // Paired_Strokes does.
  std::vector<double> a, b, ratios;
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    if (!ours()) return state.SkipWithError("ours failed");
    // Ends the time of ours and starts that of the floor; the bookkeeping waits until after t2,
    // outside both spans.
    Clock::time_point t1 = Clock::now();
    if (!floor()) return state.SkipWithError("floor failed");
    Clock::time_point t2 = Clock::now();
    a.push_back(std::chrono::duration<double>(t1 - t0).count());
    b.push_back(std::chrono::duration<double>(t2 - t1).count());
    ratios.push_back(a.back() / b.back());
  }
  // Takes a copy, so sorting doesn't disturb the pairs. An even count gives the upper of the two
  // middle values: element 6 of 12.
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  state.counters["ours_ms"] = median(a) * 1000;
  state.counters["floor_ms"] = median(b) * 1000;
  // Not the ratio of the two medians. Times of 2, 4, 9 against 1, 4, 3 give ratios 2, 1, 3 with
  // median 2, while the medians 4 and 3 would give 1.33.
  state.counters["ratio"] = median(ratios);
}

void Paired_Save(benchmark::State& state) {
  Root();
  Page page;
  DrawSome(page.canvas);
  const Image pixels = page.canvas.Picture();
  Paired(
      state, [&] { return page.canvas.SaveJpeg(u"\\canvas.jpg"); },
      [&] { return SaveJpegFile(pixels, u"\\floor.jpg") == ImageStatus::kOk; });
}

void Paired_Load(benchmark::State& state) {
  if (!WritePhoto()) return state.SkipWithError("no photograph");
  Page page;
  Paired(
      state, [&] { return page.canvas.LoadRotatedPicture(u"\\photo.jpg", 90.0f); },
      [&] {
        Image decoded;
        if (LoadImageFile(u"\\photo.jpg", 32, &decoded) != ImageStatus::kOk) return false;
        const Image turned = RotateImage(decoded, 1);
        const RECT fit = TegakiPaintCtrl::FitRect(turned.width, turned.height, 450, 450);
        const Image sized = ResizeImage(turned, fit.right - fit.left, fit.bottom - fit.top);
        // Serves as the success test and also makes the result used.
        return !sized.empty();
      });
}

// Strokes in pairs: each move on the canvas, then the same segment and dot
// on the bare surfaces.
void Paired_Strokes(benchmark::State& state) {
  Page page;
  HWND canvas = page.canvas.m_hWnd;
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 450, -450, 1, 32, BI_RGB, 450 * 450 * 4, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP picture = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC pictureDc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldPicture = SelectObject(pictureDc, picture);
  HBITMAP screen = CreateCompatibleBitmap(nullptr, 480, 640);
  HDC screenDc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldScreen = SelectObject(screenDc, screen);
  SetViewportOrgEx(screenDc, 13, 83, nullptr);
  HPEN pen = CreatePen(PS_SOLID, kPenWidth, 0x0A50FF);
  HBRUSH brush = CreateSolidBrush(0x0A50FF);
  POINT last{-1, -1};
  // Shared by both callables: ours only reads it and the floor advances it at its end, so both
  // halves of a pair draw the same point. With the calls swapped, ours would be one point ahead.
  int i = 0;
  Paired(
      state,
      [&] {
        const POINT p = MovePoint(i);
        // Unlike in Strokes_Canvas, the button messages fall inside the timed span. They come in
        // one pair of 20, which hardly moves the medians that Paired reports.
        if (i % kDragPoints == 0) {
          SendMessageW(canvas, WM_LBUTTONUP, 0, Pos(p));
          SendMessageW(canvas, WM_LBUTTONDOWN, MK_LBUTTON, Pos(p));
        }
        SendMessageW(canvas, WM_MOUSEMOVE, MK_LBUTTON, Pos(p));
        return true;
      },
      [&] {
        const POINT p = MovePoint(i);
        if (i % kDragPoints == 0) last = p;
        for (HDC dc : {screenDc, pictureDc}) {
          HGDIOBJ op = SelectObject(dc, pen);
          MoveToEx(dc, last.x, last.y, nullptr);
          LineTo(dc, p.x, p.y);
          HGDIOBJ ob = SelectObject(dc, brush);
          Ellipse(dc, p.x, p.y, p.x, p.y);
          SelectObject(dc, ob);
          SelectObject(dc, op);
        }
        last = p;
        i = (i + 1) % kMoves;
        return true;
      });
  DeleteObject(brush);
  DeleteObject(pen);
  SelectObject(screenDc, oldScreen);
  DeleteDC(screenDc);
  DeleteObject(screen);
  SelectObject(pictureDc, oldPicture);
  DeleteDC(pictureDc);
  DeleteObject(picture);
}

// Manual time makes the table show the spans given to SetIterationTime, without the button
// messages and bookkeeping around them.
BENCHMARK(Strokes_Canvas)->Iterations(kMoves)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Strokes_Floor)->Iterations(kMoves)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Save_Canvas)->Unit(benchmark::kMillisecond);
BENCHMARK(Save_SaveJpegFile)->Unit(benchmark::kMillisecond);
BENCHMARK(Load_Rotated)->Unit(benchmark::kMillisecond);
BENCHMARK(Load_DecodeRotateResize)->Unit(benchmark::kMillisecond);
// The time column covers both halves of a pair here; the comparison is in the counters.
BENCHMARK(Paired_Strokes)->Iterations(kMoves)->Unit(benchmark::kMicrosecond);
BENCHMARK(Paired_Save)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(Paired_Load)->Iterations(12)->Unit(benchmark::kMillisecond);

// tjbench compressing the drawn picture at quality 75 (4:2:0, as ours):
// milliseconds a picture, or a negative value when it cannot run.
double TjbenchMilliseconds() {
  Root();
  Page page;
  DrawSome(page.canvas);
  const Image pixels = page.canvas.Picture();
  const std::string ppm = Root().host + "/tj.ppm";
  FILE* f = std::fopen(ppm.c_str(), "wb");
  if (!f) return -1;
  std::fprintf(f, "P6\n%d %d\n255\n", pixels.width, pixels.height);
  for (int y = 0; y < pixels.height; ++y) {
    for (int x = 0; x < pixels.width; ++x) {
      const uint8_t* p = pixels.row(y) + x * 4;
      // The canvas stores blue, green, red and a fourth byte, while a binary PPM wants red, green,
      // blue.
      const uint8_t rgb[3] = {p[2], p[1], p[0]};
      std::fwrite(rgb, 1, 3, f);
    }
  }
  std::fclose(f);
  // The shell's error output is dropped, so a missing tjbench simply yields no lines and perf
  // stays at -1.
  const std::string cmd = "tjbench " + ppm + " 75 -bgrx -subsamp 420 -componly -quiet -nowrite -benchtime 1 -warmup 0.3 2>/dev/null";
  FILE* out = ::popen(cmd.c_str(), "r");
  if (!out) return -1;
  char line[512];
  double perf = -1;
  while (std::fgets(line, sizeof line, out)) {
    char fmt[16], td[16], sub[16];
    int quality = 0, w = 0, h = 0;
    double compPerf = 0;
    // Only a line with all seven fields counts, which passes over headings and other text; if
    // several match, the last one wins. The widths of 15 leave room for the terminating null in
    // the 16-byte arrays.
    if (std::sscanf(line, "%15s %15s %15s %d %d %d %lf", fmt, td, sub, &quality, &w, &h, &compPerf) == 7 && w > 0) {
      perf = compPerf;
    }
  }
  ::pclose(out);
  if (perf <= 0) return -1;
  // Turns megapixels a second into milliseconds a picture: 450 x 450 is 0.2025 megapixels, so a
  // speed of 100 gives 2.025 ms.
  return double(pixels.width) * pixels.height / 1e6 / perf * 1000;
}

}  // namespace

int main(int argc, char** argv) {
  // Set before LoadLibrary, so that the path is in place when the resource module is looked up.
  setenv("CORVANE_MODULE_PATH", QUILLO_RES_DIR, 1);
  if (HMODULE module = LoadLibrary(u"QuilloRes.dll")) AfxSetResourceHandle(AfxResourceHandleOf(module));
  // Runs to its end before the benchmarks start, so the other process doesn't compete with them
  // for the machine.
  const double tj = TjbenchMilliseconds();
  static std::string footer;
  if (tj > 0) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "peer: tjbench compresses the same 450 x 450 picture (quality 75, 4:2:0) in %.3f ms, "
                  "without writing a file",
                  tj);
    footer = text;
  } else {
    footer = "peer: tjbench not installed (Debian libjpeg-turbo-progs); skipped";
  }
  // The names must match the registered benchmarks exactly, with the suffixes that Iterations and
  // UseManualTime add.
  return RunBenchmarksWithRatios(argc, argv,
                                 {{"stroke move", "Strokes_Canvas/iterations:1000/manual_time",
                                   "Strokes_Floor/iterations:1000/manual_time"},
                                  {"save jpeg", "Save_Canvas", "Save_SaveJpegFile"},
                                  {"load turned", "Load_Rotated", "Load_DecodeRotateResize"}},
                                 footer.c_str());
}
