// The HTML editing control's window paths, each beside a peer in the same
// run:
//  - keystroke to paint: one character typed in the middle of a 10 KB
//    compose document and of a 100 KB document, and the control repainted;
//    beside the plain multi-line edit holding the same text, and beside the
//    text laid out with LayoutText and its visible lines drawn with
//    ExtTextOut;
//  - a full repaint of a 480 x 640 control with 40 lines of decorated
//    Japanese text and 4 pictures, beside clearing the framebuffer with a
//    memset and drawing the same lines straight with ExtTextOut.
// After the table, the ratio ours / peer (time) is printed for each pair.
#include <benchmark/benchmark.h>
#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "platform/controls/Edit.h"
#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/drawing/Screen.h"
#include "platform/drawing/Surface.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"
#include "platform/htmledit/HtmlEditMessages.h"
#include "platform/htmledit/Scrivlet.h"
#include "platform/images/Image.h"
#include "platform/text/CodePage.h"
#include "platform/windows/Controls.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Paint.h"
#include "platform/windows/Windows.h"

namespace {

using namespace plat;

// Times the control and its peers by driving windows with messages or by drawing on a device
// context directly. Setup makes a temporary device root and registers the control's class once per
// process, so each benchmark calls it before it creates a window. The two runs on edit windows
// share TypeInTheMiddle, which also destroys the window, while the layout peer edits a string and
// draws it itself. Text, fonts and windows are made before the timed loops, which leaves input,
// layout and painting inside them.
constexpr int kWidth = 480;
constexpr int kHeight = 640;
constexpr int kSmallFont = 12;
// Row step of the straight drawing: 40 lines of 14 take 560 pixels, within the 640 of the control
// they are compared with.
constexpr int kLineHeight = 14;

// Picked by i % 4 together with the markup in Paragraph, which cuts sentence 0 after 6 characters
// and sentence 2 after 10. A shorter text in those places would make substr throw.
const char16_t* const kSentences[] = {
    u"お世話になっております。来週の打ち合わせの件でご連絡します。",
    u"資料は添付のとおりです。ご確認のほどよろしくお願いいたします。",
    u"受信したメールは自動的にフォルダへ振り分けられます。",
    u"件名：会議室の予約について（再送）２０２６年１２月１５日",
};
const char16_t* const kColors[] = {u"#ff0000", u"#0000ff", u"#009900", u"#ff00ff"};

// Empties the queue and returns without waiting. Key messages are not translated, which is why the
// typing benchmark sends WM_CHAR itself.
void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

// Callback for nftw: a nonzero result ends the walk, so the first entry that can't be removed
// leaves the remaining ones in place.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// A device root of its own, removed at exit.
struct DeviceRoot {
  DeviceRoot() {
    // A writable array, because mkdtemp replaces the X's in place; host keeps a copy that outlives
    // it for the destructor.
    char templ[] = "/tmp/corvane-bench-XXXXXX";
    if (const char* made = ::mkdtemp(templ)) host = made;
    test::SetDeviceRoot(host);
  }
  // FTW_DEPTH visits a directory after its contents, so it is empty by the time remove reaches it.
  // FTW_PHYS doesn't follow symbolic links, so the walk can't delete what they point to outside
  // the root.
  ~DeviceRoot() { ::nftw(host.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }
  std::string host;
};

void Setup() {
  // Function statics are built in order on the first call, so the root is in place before the
  // control is initialized; later calls do nothing.
  static DeviceRoot root;
  static bool done = [] { return InitializeHtmlEditCtrl(nullptr, 0) != FALSE; }();
  (void)done;
}

HFONT SmallFont() {
  static HFONT font = [] {
    LOGFONT lf{};
    // A negative height asks for the character height, 12 pixels here; a positive one would set
    // the height of the whole cell.
    lf.lfHeight = -kSmallFont;
    return CreateFontIndirect(&lf);
  }();
  // One handle shared by all callers for the life of the process, so no benchmark may delete it.
  return font;
}

// A decorated paragraph as the compose page writes it.
std::u16string Paragraph(int i) {
  std::u16string s = kSentences[i % 4];
  // Sentence and decoration go together: i = 6 gives sentence 2, centred, with its first 10
  // characters underlined and larger. i must not be negative, since the remainder indexes the
  // array.
  switch (i % 4) {
    case 0: return u"<div><b>" + s.substr(0, 6) + u"</b>" + s.substr(6) + u"</div>";
    case 1: return u"<div><font color=\"" + std::u16string(kColors[i % 4]) + u"\">" + s + u"</font></div>";
    case 2: return u"<div align=\"center\"><font size=\"4\"><u>" + s.substr(0, 10) + u"</u></font>" + s.substr(10) + u"</div>";
    default: return u"<div><i>" + s + u"</i></div>";
  }
}

// Paragraphs until the document holds `units` characters.
std::u16string Document(size_t units, std::u16string* plain) {
  std::u16string html = u"<html><body>";
  // Only the plain text, its line breaks included, counts towards `units`; the tags come on top.
  // The last sentence is added whole, so the text may end a little over the limit.
  plain->clear();
  for (int i = 0; plain->size() < units; ++i) {
    html += Paragraph(i);
    // The break goes before every paragraph but the first, so the plain text doesn't end in an
    // empty line.
    if (!plain->empty()) *plain += u"\r\n";
    *plain += kSentences[i % 4];
  }
  return html + u"</body></html>";
}

HWND MakeControl(int height) {
  HWND w = CreateWindowExW(0, kHtmlEditClassName, u"", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, height, nullptr,
                           nullptr, nullptr, nullptr);
  // Raises the text limit before a document is loaded, so that neither 102400 characters nor the
  // ones typed later run into it. The caller must have run Setup and owns the window.
  SendMessageW(w, EM_EXLIMITTEXT, 0, 0x7FFFFFFF);
  return w;
}

// ---- Keystroke to paint ----

HFONT TextFont() {
  static HFONT font = [] {
    LOGFONT lf{};
    lf.lfHeight = -24;
    return CreateFontIndirect(&lf);
  }();
  return font;
}

// One character typed in the middle and the window repainted, per iteration.
void TypeInTheMiddle(benchmark::State& state, HWND w, size_t length) {
  // Focus, caret and a first Pump come before the loop, so loading and the first paint stay out of
  // the time. The window belongs to this function from here on.
  SetFocus(w);
  size_t middle = length / 2;
  // Start and end are equal, which sets a bare caret: each character is inserted and replaces
  // nothing, and the text grows by one per iteration.
  SendMessageW(w, EM_SETSEL, middle, static_cast<LPARAM>(middle));
  Pump();
  for (auto _ : state) {
    SendMessageW(w, WM_CHAR, u'あ', 0);
    // Sends the pending WM_PAINT at once, without going through the queue, so the paint falls
    // within the same iteration as the keystroke.
    UpdateWindow(w);
  }
  DestroyWindow(w);
  Pump();
}

void Keystroke_Ours(benchmark::State& state) {
  Setup();
  std::u16string plain;
  std::u16string html = Document(static_cast<size_t>(state.range(0)), &plain);
  HWND w = MakeControl(kHeight);
  SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(TextFont()), 0);
  SendMessageW(w, HCM_LOADDOCUMENT, reinterpret_cast<WPARAM>(html.c_str()), 0);
  TypeInTheMiddle(state, w, plain.size());
}

void Keystroke_Edit(benchmark::State& state) {
  Setup();
  std::u16string plain;
  // The returned HTML is dropped; only the plain form is needed, and it is the same text
  // Keystroke_Ours loads.
  Document(static_cast<size_t>(state.range(0)), &plain);
  HWND w = CreateWindowExW(0, kEditClass, u"", WS_POPUP | WS_VISIBLE | ES_MULTILINE, 0, 0, kWidth, kHeight, nullptr,
                           nullptr, nullptr, nullptr);
  // A limit of 0 asks for the largest one. With the default, a text already longer than it would
  // refuse the typed characters and the loop would time nothing.
  SendMessageW(w, EM_LIMITTEXT, 0, 0);
  SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(TextFont()), 0);
  SetWindowTextW(w, plain.c_str());
  TypeInTheMiddle(state, w, plain.size());
}

// The window only provides a device context. Default handling validates a WM_PAINT, so Pump comes
// to an end, and the benchmark draws the content itself.
LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return DefWindowProcW(hwnd, msg, wParam, lParam); }

void Keystroke_LayoutText(benchmark::State& state) {
  Setup();
  // The library may call the benchmark several times, for each size and iteration count, while a
  // class name can be registered only once.
  static bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = u"BenchPlain";
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
  std::u16string text;
  Document(static_cast<size_t>(state.range(0)), &text);
  HWND w = CreateWindowExW(0, u"BenchPlain", u"", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr, nullptr,
                           nullptr, nullptr);
  Pump();
  HFONT font = TextFont();
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  size_t caret = text.size() / 2;
  for (auto _ : state) {
    text.insert(caret++, 1, u'あ');
    HDC dc = GetDC(w);
    HGDIOBJ old = SelectObject(dc, font);
    // The whole text is laid out again after each character, 4 pixels in from either side to match
    // the x of the drawing.
    std::vector<TextLine> lines = LayoutText(dc, text, kWidth - 8, DT_WORDBREAK | DT_EDITCONTROL);
    size_t first = 0;
    while (first + 1 < lines.size() && static_cast<size_t>(lines[first + 1].start) <= caret) ++first;
    RECT r{0, 0, kWidth, kHeight};
    FillRect(dc, &r, white);
    SetBkMode(dc, TRANSPARENT);
    int y = 0;
    // Steps of 28 pixels from 0 to 616 draw at most 23 lines, the last one partly below the edge.
    for (size_t i = first; i < lines.size() && y < kHeight; ++i, y += 28)
      ExtTextOut(dc, 4, y, 0, nullptr, text.data() + lines[i].start, static_cast<unsigned>(lines[i].length), nullptr);
    SelectObject(dc, old);
    ReleaseDC(w, dc);
  }
  // The brush was made for this run; the font is the shared one from TextFont and stays.
  DeleteObject(white);
  DestroyWindow(w);
  Pump();
}

// ---- Full repaint ----

void Repaint_Ours(benchmark::State& state) {
  Setup();
  CreateDirectory(u"\\My Documents");
  Image img = MakeImage(24, 24, 24);
  // Fills one byte of each three-byte pixel with a ramp from 0 to 230, which still fits in a byte.
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) img.row(y)[x * 3] = static_cast<uint8_t>(x * 10);
  SaveJpegFile(img, u"\\My Documents\\bench.jpg");
  std::u16string html = u"<html><body bgcolor=\"#ffffee\">";
  for (int i = 0; i < 40; ++i) html += Paragraph(i);
  html += u"</body></html>";
  HWND w = MakeControl(kHeight);
  SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(SmallFont()), 0);
  SendMessageW(w, HCM_LOADDOCUMENT, reinterpret_cast<WPARAM>(html.c_str()), 0);
  for (int i = 0; i < 4; ++i) {
    LRESULT at = SendMessageW(w, EM_LINEINDEX, static_cast<WPARAM>(i * 10), 0);
    SendMessageW(w, EM_SETSEL, static_cast<WPARAM>(at), at);
    SendMessageW(w, HCM_INSERTIMAGE, 0, reinterpret_cast<LPARAM>(u"\\My Documents\\bench.jpg"));
  }
  SendMessageW(w, EM_SETSEL, 0, 0);
  SendMessageW(w, HCM_FOCUSMOVE, 1, 0);
  Pump();
  for (auto _ : state) {
    // Marks the whole client area without asking for an erase; UpdateWindow then paints it before
    // the iteration ends.
    InvalidateRect(w, nullptr, FALSE);
    UpdateWindow(w);
  }
  state.counters["lines"] = static_cast<double>(SendMessageW(w, EM_GETLINECOUNT, 0, 0));
  DestroyWindow(w);
  Pump();
}

void Repaint_Straight(benchmark::State& state) {
  Setup();
  Surface* screen = GetScreenSurface();
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, SmallFont());
  SetBkMode(dc, TRANSPARENT);
  std::vector<std::u16string> lines;
  for (int i = 0; i < 40; ++i) lines.emplace_back(kSentences[i % 4]);
  for (auto _ : state) {
    // Clears the entire screen surface, not just 480 x 640, in one call, which relies on its rows
    // lying one after another from row 0.
    std::memset(screen->row(0), 0xFF, static_cast<size_t>(screen->stride()) * static_cast<size_t>(screen->height()));
    int y = 0;
    for (const auto& line : lines) {
      ExtTextOut(dc, 4, y, 0, nullptr, line.data(), static_cast<unsigned>(line.size()), nullptr);
      y += kLineHeight;
    }
    benchmark::DoNotOptimize(screen->row(0));
  }
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
}

// The argument counts UTF-16 units, so the "10 KB" document is 10240 characters. It also becomes
// part of the name, as in Keystroke_Ours/10240.
BENCHMARK(Keystroke_Ours)->Arg(10240)->Arg(102400)->Unit(benchmark::kMicrosecond);
BENCHMARK(Keystroke_Edit)->Arg(10240)->Arg(102400)->Unit(benchmark::kMicrosecond);
BENCHMARK(Keystroke_LayoutText)->Arg(10240)->Arg(102400)->Unit(benchmark::kMicrosecond);
BENCHMARK(Repaint_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(Repaint_Straight)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Each entry holds a label, our benchmark and its peer. The names must match the registered
  // function and argument exactly for a pair to be found.
  return RunBenchmarksWithRatios(argc, argv,
                                 {{"key 10 KB/edit", "Keystroke_Ours/10240", "Keystroke_Edit/10240"},
                                  {"key 100 KB/edit", "Keystroke_Ours/102400", "Keystroke_Edit/102400"},
                                  {"key 10 KB/layout", "Keystroke_Ours/10240", "Keystroke_LayoutText/10240"},
                                  {"key 100 KB/layout", "Keystroke_Ours/102400", "Keystroke_LayoutText/102400"},
                                  {"repaint", "Repaint_Ours", "Repaint_Straight"}},
                                 "targets: keystroke under 5000 us; repaint ratio at most 2");
}
