// The list and tree views' painting, each beside peers in the same run:
//  - an owner-data list of 5,000 rows in report view scrolled one page at a
//    time from top to bottom (pumped until idle each step), per page, beside
//    drawing the same rows straight with ExtTextOut and beside a memset of
//    the list's rectangle; the run also counts display requests for rows
//    off screen (must stay 0);
//  - a tree of 300 folders, fully expanded, repainted whole, beside drawing
//    its visible rows straight with ExtTextOut;
//  - a folder of 250 and of 2,000 files shown in list view as the file
//    chooser fills it (one insert a file, labels from the parent, then one
//    paint), beside the same inserts into a report view that measures
//    nothing plus each label measured once: the time a file must stay flat.
// After the table, the ratio ours / peer (time) is printed for each pair.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "platform/controls/ListView.h"
#include "platform/controls/TreeView.h"
#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/drawing/SystemColors.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Metrics.h"
#include "platform/windows/Paint.h"
#include "platform/windows/ScrollBar.h"
#include "platform/windows/Windows.h"

namespace {

using namespace plat;

// Compares list and tree windows with loops that draw or measure the same amount of text. List and
// Tree each build one scene on first use, and the peers take row heights, page size and client
// area from that same scene. The owner-data list stores no text: while painting it notifies
// ParentProc, which makes each label with Cell. FillFolder instead creates a new window per run,
// whose items carry an index into g_fileNames that FolderProc looks up.
constexpr int kRows = 5000;
// Used both for the real columns and for the clip rectangles of the straight drawing, so both cut
// text at the same places.
constexpr int kColumnWidths[] = {150, 190, 110};

// Makes the text from the numbers alone, so 5,000 rows need no storage. The column must be 0 to 2,
// as it indexes the prefixes unchecked.
std::u16string Cell(int row, int column) {
  static const char16_t* kPrefix[] = {u"差出人 山田太郎 ", u"件名：打ち合わせの件 ", u"12/15 10:"};
  std::u16string s = kPrefix[column];
  // Row 1234 ends in "34" and row 5 in "5"; the digits are ASCII, so widening each char keeps its
  // value.
  for (char c : std::to_string(row % 100)) s.push_back(static_cast<char16_t>(c));
  return s;
}

struct ListScene {
  HWND parent = nullptr, list = nullptr;
  // Counted by ParentProc over the scene's whole life, so ListPage_Ours sets it back to 0 before
  // it measures.
  int offscreenRequests = 0;
};
// Null until List first runs; ParentProc tests it because a window procedure has no other way to
// reach the scene.
ListScene* g_scene = nullptr;

LRESULT ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NOTIFY && g_scene) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr->code == LVN_GETDISPINFOW) {
      auto* di = reinterpret_cast<NMLVDISPINFOW*>(hdr);
      // Asks the list for its position at the moment of the request, since it may have scrolled
      // since the last one.
      int top = static_cast<int>(SendMessageW(g_scene->list, LVM_GETTOPINDEX, 0, 0));
      int page = static_cast<int>(SendMessageW(g_scene->list, LVM_GETCOUNTPERPAGE, 0, 0));
      // The page counts full rows only, so one more is allowed for a row cut by the bottom edge:
      // with top 100 and page 20, rows 100 to 120 pass and 121 is counted.
      if (di->item.iItem < top || di->item.iItem > top + page) ++g_scene->offscreenRequests;
      if (di->item.mask & LVIF_TEXT) {
        std::u16string t = Cell(di->item.iItem, di->item.iSubItem);
        // Leaves room for the terminator: a buffer of 8 gets at most 7 characters and a zero.
        // cchTextMax must be at least 1, or the subtraction turns into a huge size.
        size_t n = std::min<size_t>(t.size(), static_cast<size_t>(di->item.cchTextMax - 1));
        // The text is copied into the control's buffer, because `t` is gone once this procedure
        // returns.
        std::memcpy(di->item.pszText, t.data(), n * sizeof(char16_t));
        di->item.pszText[n] = 0;
      }
      return 0;
    }
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

// A full-screen parent of the class `className`, registered once with `proc`.
HWND Parent(const char16_t* title, const char16_t* className = u"BenchListParent", WNDPROC proc = ParentProc) {
  WNDCLASSW known{};
  // The first registration of a name decides its procedure, and `proc` is ignored afterwards. That
  // is why the folder benchmark passes a class name of its own.
  if (!GetClassInfoW(nullptr, className, &known)) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = className;
    // A system colour given as a class brush is its index plus one, which keeps index 0 apart from
    // "no brush".
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t{COLOR_WINDOW + 1});
    RegisterClassW(&wc);
  }
  RECT work = GetWorkArea();
  return CreateWindowExW(0, className, title, WS_POPUP | WS_VISIBLE, work.left, work.top, work.right - work.left,
                         work.bottom - work.top, nullptr, nullptr, nullptr, nullptr);
}

ListScene& List() {
  static ListScene scene = [] {
    ListScene s;
    // Set before any window exists, as creating and first painting the list already send
    // notifications to ParentProc.
    g_scene = &s;
    s.parent = Parent(u"一覧");
    RECT c{};
    GetClientRect(s.parent, &c);
    // LVS_OWNERDATA makes the list keep a row count but no items, so each label it paints has to
    // be asked of the parent.
    s.list = CreateWindowExW(0, kListViewClass, u"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS,
                             0, 0, c.right, c.bottom, s.parent, nullptr, nullptr, nullptr);
    for (int i = 0; i < 3; ++i) {
      LVCOLUMNW col{};
      col.mask = LVCF_WIDTH | LVCF_TEXT;
      col.cx = kColumnWidths[i];
      col.pszText = const_cast<char16_t*>(i == 0 ? u"差出人" : i == 1 ? u"件名" : u"日付");
      SendMessageW(s.list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&col));
    }
    SendMessageW(s.list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    SendMessageW(s.list, LVM_SETITEMCOUNT, kRows, 0);
    // Runs the first paint here, while g_scene still points at the local scene and before anything
    // is timed.
    Pump();
    return s;
  }();
  // Moves the pointer from the local of the initializer to the static object that lasts; without
  // it g_scene could refer to a scene that has ended.
  g_scene = &scene;
  return scene;
}

void ListPage_Ours(benchmark::State& state) {
  ListScene& s = List();
  s.offscreenRequests = 0;
  const int page = static_cast<int>(SendMessageW(s.list, LVM_GETCOUNTPERPAGE, 0, 0));
  for (auto _ : state) {
    int top = static_cast<int>(SendMessageW(s.list, LVM_GETTOPINDEX, 0, 0));
    // Starts over once the page reaches the end: with 20 rows a page, top 4980 gives 5000 and
    // jumps to the top, so the loop always has somewhere to scroll. The jump is timed as a page
    // like the others.
    SendMessageW(s.list, WM_VSCROLL, top + page >= kRows ? SB_TOP : SB_PAGEDOWN, 0);
    // The scroll only leaves an area to repaint; the paint itself happens as the queue is emptied,
    // so it belongs in the timed step.
    Pump();
  }
  state.counters["offscreen_requests"] = s.offscreenRequests;
  state.counters["rows_per_page"] = page;
}

// The same rows drawn straight: the background, then each cell's text.
void ListPage_ExtTextOut(benchmark::State& state) {
  ListScene& s = List();
  const int page = static_cast<int>(SendMessageW(s.list, LVM_GETCOUNTPERPAGE, 0, 0));
  // LVM_GETITEMRECT reads the wanted part from `left` and then overwrites the rectangle with the
  // result. Asking for the top row gives the y where rows begin, below the header.
  RECT first{LVIR_BOUNDS, 0, 0, 0};
  SendMessageW(s.list, LVM_GETITEMRECT, static_cast<WPARAM>(SendMessageW(s.list, LVM_GETTOPINDEX, 0, 0)),
               reinterpret_cast<LPARAM>(&first));
  const int rowHeight = first.bottom - first.top;
  RECT c{};
  GetClientRect(s.list, &c);
  // Advances a position of its own and leaves the list unscrolled, so `first.top` stays valid for
  // the whole run.
  int top = 0;
  for (auto _ : state) {
    HDC dc = GetDC(s.list);
    HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    FillRect(dc, &c, GetSysColorBrush(COLOR_WINDOW));
    SetBkMode(dc, TRANSPARENT);
    // Goes one row past the full page, as the list also shows a row cut by the bottom edge; the
    // check on kRows ends the last page early.
    for (int r = 0; r <= page; ++r) {
      int row = top + r;
      if (row >= kRows) break;
      int x = 0, y = first.top + r * rowHeight;
      for (int col = 0; col < 3; ++col) {
        std::u16string t = Cell(row, col);
        RECT cell{x, y, x + kColumnWidths[col], y + rowHeight};
        // Clips to the column, so a long text can't run into the next cell, just as in the list.
        ExtTextOut(dc, x + 6, y + 6, ETO_CLIPPED, &cell, t.c_str(), static_cast<unsigned>(t.size()), nullptr);
        x += kColumnWidths[col];
      }
    }
    SelectObject(dc, old);
    ReleaseDC(s.list, dc);
    top = top + page >= kRows ? 0 : top + page;
  }
}

void ListPage_Memset(benchmark::State& state) {
  ListScene& s = List();
  RECT c{};
  GetClientRect(s.list, &c);
  // One 32-bit value per pixel of the client area, whose left and top are 0. The buffer is
  // ordinary memory, so this peer measures writing alone, with no drawing call.
  std::vector<uint32_t> pixels(static_cast<size_t>(c.right * c.bottom));
  for (auto _ : state) {
    std::memset(pixels.data(), 0xFF, pixels.size() * sizeof(uint32_t));
    benchmark::DoNotOptimize(pixels.data());
  }
}

struct TreeScene {
  HWND parent = nullptr, tree = nullptr;
};

TreeScene& Tree() {
  static TreeScene scene = [] {
    TreeScene s;
    s.parent = Parent(u"フォルダ");
    RECT c{};
    GetClientRect(s.parent, &c);
    s.tree = CreateWindowExW(0, kTreeViewClass, u"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT, 0, 0,
                             c.right, c.bottom, s.parent, nullptr, nullptr, nullptr);
    // 30 folders with 9 sub-folders each: 300 items.
    for (int i = 0; i < 30; ++i) {
      // Letters repeat after 26, so the last four of the 30 folders are named A to D again.
      std::u16string name = u"フォルダ " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
      TVINSERTSTRUCTW ins{};
      ins.hParent = TVI_ROOT;
      ins.hInsertAfter = TVI_LAST;
      ins.item.mask = TVIF_TEXT;
      ins.item.pszText = name.data();
      // The returned handle is needed as hParent for the sub-folders; the same structure is reused
      // for them with only the parent and the text changed.
      auto parent = reinterpret_cast<HTREEITEM>(SendMessageW(s.tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
      for (int k = 0; k < 9; ++k) {
        std::u16string sub = u"サブフォルダ " + std::u16string(1, static_cast<char16_t>(u'0' + k));
        ins.hParent = parent;
        ins.item.pszText = sub.data();
        SendMessageW(s.tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins));
      }
      // Comes after the sub-folders are in, since an item without children has nothing to expand.
      SendMessageW(s.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(parent));
    }
    Pump();
    return s;
  }();
  return scene;
}

void TreeRepaint_Ours(benchmark::State& state) {
  TreeScene& s = Tree();
  for (auto _ : state) {
    // Marks the whole tree with an erase of its background; the paint follows in Pump, within the
    // same iteration.
    InvalidateRect(s.tree, nullptr, TRUE);
    Pump();
  }
}

void TreeRepaint_ExtTextOut(benchmark::State& state) {
  TreeScene& s = Tree();
  RECT c{};
  GetClientRect(s.tree, &c);
  const int rowHeight = static_cast<int>(SendMessageW(s.tree, TVM_GETITEMHEIGHT, 0, 0));
  const int indent = static_cast<int>(SendMessageW(s.tree, TVM_GETINDENT, 0, 0));
  std::vector<std::pair<int, std::u16string>> rows;  // level, text of the rows on screen
  // Mirrors the tree from its top: row 0 is a folder at level 1, rows 1 to 9 are sub-folders at
  // level 2, row 10 is a folder again. A row partly on screen counts, and the row height must be
  // above 0 for the loop to end.
  for (int r = 0; r * rowHeight < c.bottom; ++r)
    rows.emplace_back(r % 10 ? 2 : 1, r % 10 ? u"サブフォルダ 0" : u"フォルダ A");
  for (auto _ : state) {
    HDC dc = GetDC(s.tree);
    HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    FillRect(dc, &c, GetSysColorBrush(COLOR_WINDOW));
    SetBkMode(dc, TRANSPARENT);
    for (size_t r = 0; r < rows.size(); ++r) {
      int y = static_cast<int>(r) * rowHeight;
      // The level times the indent gives the left edge, so sub-folders start one indent further
      // right than their folder.
      RECT cell{rows[r].first * indent, y, c.right, y + rowHeight};
      ExtTextOut(dc, cell.left + 3, y + 4, ETO_CLIPPED, &cell, rows[r].second.c_str(),
                 static_cast<unsigned>(rows[r].second.size()), nullptr);
    }
    SelectObject(dc, old);
    ReleaseDC(s.tree, dc);
  }
}

// A file chooser's folder: labels asked of the parent by item data.
std::vector<std::u16string> g_fileNames;

LRESULT FolderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == LVN_GETDISPINFOW) {
    auto* di = reinterpret_cast<NMLVDISPINFOW*>(lParam);
    // lParam is the index FillFolder stored with the item, so the names must stay as they are for
    // as long as the list exists.
    const std::u16string& t = g_fileNames[static_cast<size_t>(di->item.lParam)];
    if (di->item.mask & LVIF_TEXT) {
      size_t n = std::min<size_t>(t.size(), static_cast<size_t>(di->item.cchTextMax - 1));
      std::memcpy(di->item.pszText, t.data(), n * sizeof(char16_t));
      di->item.pszText[n] = 0;
    }
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Both variants run the same inserts; `view` selects the layout under test, and `measureOnce` adds
// the text measuring that a report view does without.
void FillFolder(benchmark::State& state, DWORD view, bool measureOnce) {
  const int files = static_cast<int>(state.range(0));
  // Replaced before the new window is made. The list of the previous run is already destroyed, so
  // no item is left pointing at an old name.
  g_fileNames.clear();
  for (int i = 0; i < files; ++i) {
    std::u16string name = u"受信メール_";
    // The sum keeps ten digits for up to 2000 files, so each name is 20 characters long and the
    // labels cost about the same to measure.
    for (char c : std::to_string(1797507480 + i)) name.push_back(static_cast<char16_t>(c));
    g_fileNames.push_back(name + u".eml");
  }
  HWND parent = Parent(u"フォルダ", u"BenchFolderParent", FolderProc);
  RECT c{};
  GetClientRect(parent, &c);
  HWND list = CreateWindowExW(0, kListViewClass, u"", WS_CHILD | WS_VISIBLE | view | LVS_SINGLESEL, 0, 0, c.right,
                              c.bottom, parent, nullptr, nullptr, nullptr);
  // A report view shows items in columns, so it needs one before it can paint a row; it takes the
  // full width and has no title.
  if (view == LVS_REPORT) {
    LVCOLUMNW col{};
    col.mask = LVCF_WIDTH;
    col.cx = c.right;
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
  }
  Pump();
  for (auto _ : state) {
    // Empties the list first, so each iteration inserts at positions 0 upwards. Removing the items
    // of the iteration before is part of the time in both variants.
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    // Taken in both variants, even when nothing is measured, so that this cost doesn't tell them
    // apart.
    HDC dc = GetDC(list);
    HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    for (int i = 0; i < files; ++i) {
      LVITEMW it{};
      it.mask = LVIF_TEXT | LVIF_PARAM;
      it.iItem = i;
      // Stores no text: the control has to ask FolderProc for the label whenever it needs it, and
      // lParam tells which one.
      it.pszText = LPSTR_TEXTCALLBACKW;
      it.lParam = i;
      SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
      if (measureOnce) {
        SIZE sz{};
        const std::u16string& t = g_fileNames[static_cast<size_t>(i)];
        GetTextExtentPoint32(dc, t.data(), static_cast<int>(t.size()), &sz);
        benchmark::DoNotOptimize(sz);
      }
    }
    SelectObject(dc, old);
    ReleaseDC(list, dc);
    // Paints once, after all the inserts, as a chooser does when it has filled its folder.
    Pump();
  }
  // Destroying the parent takes the child list with it.
  DestroyWindow(parent);
}

void FolderFill_Ours(benchmark::State& state) { FillFolder(state, LVS_LIST, false); }
void FolderFill_ReportMeasuredOnce(benchmark::State& state) { FillFolder(state, LVS_REPORT, true); }

BENCHMARK(ListPage_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(ListPage_ExtTextOut)->Unit(benchmark::kMillisecond);
BENCHMARK(ListPage_Memset)->Unit(benchmark::kMillisecond);
BENCHMARK(TreeRepaint_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(TreeRepaint_ExtTextOut)->Unit(benchmark::kMillisecond);
// Two sizes, so that growth faster than the number of files shows up as a higher ratio at 2000
// than at 250.
BENCHMARK(FolderFill_Ours)->Arg(250)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(FolderFill_ReportMeasuredOnce)->Arg(250)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Pairs are looked up by name, with the argument after a slash where there is one; a renamed
  // benchmark or a changed size must be changed here too.
  return RunBenchmarksWithRatios(argc, argv,
                                 {{"list page / straight", "ListPage_Ours", "ListPage_ExtTextOut"},
                                  {"list page / memset", "ListPage_Ours", "ListPage_Memset"},
                                  {"tree repaint / straight", "TreeRepaint_Ours", "TreeRepaint_ExtTextOut"},
                                  {"folder of 250 files / report view", "FolderFill_Ours/250",
                                   "FolderFill_ReportMeasuredOnce/250"},
                                  {"folder of 2000 files / report view", "FolderFill_Ours/2000",
                                   "FolderFill_ReportMeasuredOnce/2000"}});
}
