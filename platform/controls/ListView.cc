// The list view: items or owner data, the four views' layout, painting with
// custom draw, selection by stylus and keys, scrolling, columns through the
// header child.
#include "platform/controls/ListView.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/controls/CommonControls_private.h"
#include "platform/drawing/GdiFrames.h"
#include "platform/drawing/SystemColors.h"
#include "platform/windows/DialogManager.h"
#include "platform/windows/Paint.h"
#include "platform/windows/ScrollBar.h"

namespace plat {
namespace {

// Subtracted from both sides in DrawCell and added twice wherever a width is worked out from text,
// so a cell sized for a label of 90 pixels gets 102 and the text still fits once it is inset.
constexpr int kLabelMargin = 6;       // text inset inside a label or cell
// RowHeight uses this width less 4 and then adds 4 to the total, so a check box row is at least 32
// pixels tall and the cell comes out square.
constexpr int kStateWidth = 32;       // check box cell without a state image list
constexpr int kDispTextCapacity = 1024;
constexpr UINT kSortMark = 0x80000000u;  // internal: follows the focused item through a sort

// One report column. The list's copy is the one layout and painting use; SyncHeaderItem pushes
// changes to the header child, and OnHeaderNotify brings back the widths dragged there.
struct Column {
  int fmt = LVCFMT_LEFT;
  int width = 0;
  std::u16string text;
  // Passed to the header as the item's lParam and given back by LVM_GETCOLUMNW. Painting and
  // measuring look up a cell's text by the column's position instead.
  int subItem = 0;
  int image = -1;
};

// A stored item, used only without LVS_OWNERDATA. A text or image marked as a callback is not kept
// here; ItemDisplay asks the parent for it each time it is needed.
struct Item {
  std::u16string text;
  bool textCallback = false;
  int image = 0;
  UINT state = 0;  // LVIS_SELECTED and the state-image / overlay bits; focus is ListView::focus
  LPARAM lParam = 0;
  int indent = 0;
  // Grows only as far as the highest sub-item that was set, so readers must compare with the size
  // first. Sub-item 3 is sub[2], and setting it alone leaves sub[0] and sub[1] empty.
  std::vector<std::u16string> sub;  // sub-item texts, index = sub-item - 1
  std::vector<bool> subCallback;    // the parent gives that sub-item's text
};

// The state of one window, made in WM_NCCREATE, freed in WM_NCDESTROY and reached through the
// window's extra bytes. Two kinds of storage share it: items for a normal list, ownerCount with
// odSelected for an owner data list. Count and the item helpers choose between them by the window
// style.
struct ListView {
  HWND hwnd = nullptr;
  HWND header = nullptr;
  DWORD exStyle = 0;
  std::vector<Column> cols;
  std::vector<Item> items;
  int ownerCount = 0;
  // Has exactly ownerCount entries; SetItemCount and DeleteAll change the two together, and
  // ItemState indexes it without a check of its own.
  std::vector<uint8_t> odSelected;  // owner data: 1 per selected index
  int focus = -1;
  // The anchor of a shift selection. A plain or ctrl choice moves it and a shift choice leaves it,
  // so that the range can be drawn again from the same end.
  int mark = -1;
  HIMAGELIST normal = nullptr, small = nullptr, stateList = nullptr;
  HFONT font = nullptr;
  int fontHeight = 0;
  // ClampScroll holds these three in range and sets to 0 those the current view does not use, so a
  // change of view leaves no stale offset behind.
  int top = 0;      // report and list: first row / index on screen
  int scrollX = 0;  // report and list: pixels
  int scrollY = 0;  // icon and small icon: pixels
  // CLR_NONE stands for "not set": NormalColors and Paint then fall back to the system colours at
  // the time of drawing.
  COLORREF bk = CLR_NONE, text = CLR_NONE, textBk = CLR_NONE;
  // Set while UpdateScrollBars runs. Showing or hiding a bar resizes the client area, and the
  // WM_SIZE that follows would otherwise start the same work again from inside.
  bool updatingScroll = false;
  // The stylus down that NM_CLICK / NM_DBLCLK follows on the lift.
  bool pressed = false;
  // Taken down at the press and sent at the lift, so the click notification describes where the
  // stylus went down and not where it left the screen.
  bool pressedDouble = false;
  int pressItem = -1;
  int pressSub = 0;
  POINT pressPt{};
  UINT pressKeys = 0;
  bool focusByStylus = false;  // the tap that takes the focus chooses the row itself
  // The widest label of the small-icon and list cells, -1 until measured:
  // every layout and insert needs it, and measuring every label each time
  // made filling a list of n items take n * n measures.
  int labelWidth = -1;
};

// Null before WM_NCCREATE has stored the pointer and again after WM_NCDESTROY has cleared it; the
// window procedure tests for that.
ListView* Get(HWND hwnd) { return reinterpret_cast<ListView*>(GetWindowLongW(hwnd, 0)); }
// Read from the window on each call and not cached, so a style changed with SetWindowLongW counts
// from the next call on. WM_STYLECHANGED then only has to lay out again.
DWORD Style(const ListView* lv) { return static_cast<DWORD>(GetWindowLongW(lv->hwnd, GWL_STYLE)); }
DWORD View(const ListView* lv) { return Style(lv) & LVS_TYPEMASK; }
bool OwnerData(const ListView* lv) { return (Style(lv) & LVS_OWNERDATA) != 0; }
int Count(const ListView* lv) { return OwnerData(lv) ? lv->ownerCount : static_cast<int>(lv->items.size()); }
// The range check for both kinds of storage. ItemState, ItemParam and ItemDisplay index without
// one, so callers pass an index through here or take it from a loop bounded by Count.
bool Valid(const ListView* lv, int i) { return i >= 0 && i < Count(lv); }
HFONT FontOf(const ListView* lv) { return lv->font ? lv->font : ctl::DefaultFont(); }

RECT Client(const ListView* lv) {
  RECT c{};
  GetClientRect(lv->hwnd, &c);
  return c;
}

SIZE ImageSize(HIMAGELIST list) {
  int cx = 0, cy = 0;
  if (list) ImageList_GetIconSize(list, &cx, &cy);
  return SIZE{cx, cy};
}

// An application's state image list reserves the state cell even when the check box style is off.
bool HasStateIcons(const ListView* lv) { return (lv->exStyle & LVS_EX_CHECKBOXES) || lv->stateList; }
int StateWidth(const ListView* lv) {
  if (!HasStateIcons(lv)) return 0;
  return lv->stateList ? ImageSize(lv->stateList).cx : kStateWidth;
}

// The tallest of font, small image and state image, plus 4 pixels. With a font of 20, images of 16
// and check boxes without a state list this is max(20, 16, 28) + 4 = 32. The added 4 also keeps
// the row height above zero for the divisions by it.
int RowHeight(const ListView* lv) {
  int h = lv->fontHeight;
  h = std::max(h, static_cast<int>(ImageSize(lv->small).cy));
  if (HasStateIcons(lv)) h = std::max(h, lv->stateList ? static_cast<int>(ImageSize(lv->stateList).cy) : kStateWidth - 4);
  return h + 4;
}

int HeaderHeight(const ListView* lv) {
  // 0 means that no header shows, and LayoutHeader hides the child on that value. Row positions,
  // page sizes and hit tests all start from this height, so they agree with each other when the
  // header comes or goes.
  if (View(lv) != LVS_REPORT || (Style(lv) & LVS_NOCOLUMNHEADER) || !lv->header) return 0;
  return HeaderHeightFor(lv->header);
}

int TotalColumnWidth(const ListView* lv) {
  int w = 0;
  for (const Column& c : lv->cols) w += c.width;
  return w;
}

// ---- Item data ----

UINT ItemState(const ListView* lv, int i) {
  // Puts together the state callers see. The focus bit is derived from ListView::focus, so at most
  // one item can have it, and the private sort bit is masked out so that the parent does not see
  // it.
  UINT s = 0;
  if (OwnerData(lv)) {
    if (lv->odSelected[static_cast<size_t>(i)]) s |= LVIS_SELECTED;
  } else {
    s = lv->items[static_cast<size_t>(i)].state & ~kSortMark;
  }
  if (i == lv->focus) s |= LVIS_FOCUSED;
  return s;
}

LPARAM ItemParam(const ListView* lv, int i) {
  return OwnerData(lv) ? 0 : lv->items[static_cast<size_t>(i)].lParam;
}

// What the parent says for a callback item (owner data, text callback or
// image callback).
struct Display {
  // Without LVIF_TEXT in the request this stays empty, and without LVIF_IMAGE the image stays -1,
  // which PaintItem takes as no image.
  std::u16string text;
  int image = -1;
};

Display AskParent(ListView* lv, int i, int sub, UINT mask) {
  // The parent may either write into this buffer or point pszText at a string of its own. The
  // answer is therefore read through di.item.pszText after the call, while the buffer is still
  // alive.
  char16_t buffer[kDispTextCapacity] = {};
  NMLVDISPINFOW di{};
  di.item.mask = mask;
  di.item.iItem = i;
  di.item.iSubItem = sub;
  di.item.pszText = buffer;
  di.item.cchTextMax = kDispTextCapacity;
  // Set beforehand so that a parent which does not fill in an image gives "no image" and not image
  // 0.
  di.item.iImage = -1;
  di.item.lParam = ItemParam(lv, i);
  di.item.state = ItemState(lv, i);
  ctl::Notify(lv->hwnd, LVN_GETDISPINFOW, &di.hdr);
  Display d;
  if (mask & LVIF_TEXT) {
    // Ends the text even when the parent filled the whole buffer. At most 1023 characters are then
    // read, from the buffer or from the parent's own string.
    buffer[kDispTextCapacity - 1] = 0;
    d.text = ctl::ReadText(di.item.pszText, kDispTextCapacity - 1);
  }
  if (mask & LVIF_IMAGE) d.image = di.item.iImage;
  return d;
}

// The one way to an item's text and image. Owner data lists ask for everything; stored items
// collect in `ask` just the parts marked as callbacks and fetch them with a single
// LVN_GETDISPINFOW, the rest coming from the item itself.
Display ItemDisplay(ListView* lv, int i, int sub, UINT mask) {
  if (OwnerData(lv)) return AskParent(lv, i, sub, mask);
  const Item& it = lv->items[static_cast<size_t>(i)];
  Display d;
  UINT ask = 0;
  if (mask & LVIF_TEXT) {
    // A sub-item that was not set falls through all the branches and gives an empty text. With sub
    // 2 and a `sub` vector of one entry, 2 <= 1 fails and nothing is read.
    if (sub == 0 && it.textCallback) ask |= LVIF_TEXT;
    else if (sub == 0) d.text = it.text;
    else if (static_cast<size_t>(sub) <= it.subCallback.size() && it.subCallback[static_cast<size_t>(sub - 1)])
      ask |= LVIF_TEXT;
    else if (static_cast<size_t>(sub) <= it.sub.size()) d.text = it.sub[static_cast<size_t>(sub - 1)];
  }
  // Stored items have an image only in the first column; for other sub-items the image stays -1.
  if ((mask & LVIF_IMAGE) && sub == 0) {
    if (it.image == I_IMAGECALLBACK) ask |= LVIF_IMAGE;
    else d.image = it.image;
  }
  if (ask) {
    Display asked = AskParent(lv, i, sub, ask);
    if (ask & LVIF_TEXT) d.text = asked.text;
    if (ask & LVIF_IMAGE) d.image = asked.image;
  }
  return d;
}

int ItemTextWidth(ListView* lv, int i) {
  return ctl::TextWidth(lv->hwnd, FontOf(lv), ItemDisplay(lv, i, 0, LVIF_TEXT).text);
}

// ---- Layout ----

// Width of a small-icon or list cell: the widest label, within the client.
int CellWidth(ListView* lv) {
  int label = 0;
  if (OwnerData(lv)) {
    // A fixed label width, because measuring would mean asking the parent for the text of each row
    // it owns.
    label = 160;
  } else if (lv->labelWidth >= 0) {
    label = lv->labelWidth;
  } else {
    // One device context with the list's font selected serves the whole loop, instead of one for
    // each label. The old font goes back in before the context is released.
    HDC dc = GetDC(lv->hwnd);
    HGDIOBJ old = SelectObject(dc, FontOf(lv));
    for (int i = 0; i < Count(lv); ++i) {
      std::u16string t = ItemDisplay(lv, i, 0, LVIF_TEXT).text;
      SIZE sz{};
      GetTextExtentPoint32(dc, t.data(), static_cast<int>(t.size()), &sz);
      label = std::max(label, static_cast<int>(sz.cx));
    }
    SelectObject(dc, old);
    ReleaseDC(lv->hwnd, dc);
    lv->labelWidth = label;
  }
  // Only the label part is cached. State and image widths are added afresh, so a new image list
  // needs no new measuring.
  int w = StateWidth(lv) + ImageSize(lv->small).cx + label + 2 * kLabelMargin;
  RECT c = Client(lv);
  // Held between 16 and the client width. A wanted 300 in a client of 240 gives 240, and in a
  // client of no width it gives 16, so the divisions by the cell width cannot meet zero.
  return std::max(16, std::min(w, std::max(16, static_cast<int>(c.right))));
}

// Room for the image, two lines of text and 12 pixels of spacing, at least 128 wide. A 32 x 32
// image with a font height of 20 gives 128 x 84.
SIZE IconCell(const ListView* lv) {
  SIZE img = ImageSize(lv->normal);
  return SIZE{std::max(static_cast<int>(img.cx) + 16, 128), img.cy + 2 * lv->fontHeight + 12};
}

// At least one cell to a row, even when the client is narrower than a cell, because callers divide
// by the result and take remainders with it.
int PerRow(int clientWidth, int cellWidth) { return std::max(1, clientWidth / std::max(1, cellWidth)); }

int RowsPerColumn(const ListView* lv) {
  RECT c = Client(lv);
  // Rows cut off at the bottom do not count: a client of 200 with rows of 32 holds 6. Never less
  // than 1, since Layout divides item indices by it.
  return std::max(1, static_cast<int>(c.bottom) / RowHeight(lv));
}

// Rows fully on screen in report view.
int RowsPerPage(const ListView* lv) {
  RECT c = Client(lv);
  return std::max(1, (static_cast<int>(c.bottom) - HeaderHeight(lv)) / RowHeight(lv));
}

// Rectangles in client coordinates. Painting, hit testing and the rectangle messages all take them
// from Layout, so what is drawn is also what can be tapped.
struct ItemParts {
  RECT bounds{};  // LVIR_BOUNDS
  RECT state{};
  RECT icon{};
  RECT label{};
};

// Where item i lies in client coordinates, in the view the style names.
ItemParts Layout(ListView* lv, int i, int cellWidth = -1) {
  // The caller checks the index. `cellWidth` spares a loop from working out CellWidth for each
  // item; only the small-icon and list views use it.
  ItemParts p;
  const DWORD view = View(lv);
  const int rh = RowHeight(lv);
  const int stateW = StateWidth(lv);
  if (view == LVS_REPORT) {
    // Rows count from `top`, so rows scrolled off above get a position over the first one. With a
    // header of 24, rows of 32 and top 10, item 12 lies at 24 + 2 * 32 = 88.
    int y = HeaderHeight(lv) + (i - lv->top) * rh;
    int x = -lv->scrollX;
    // Without columns the first cell takes the whole client width, so that items still show.
    int col0 = lv->cols.empty() ? Client(lv).right : lv->cols[0].width;
    int total = lv->cols.empty() ? col0 : TotalColumnWidth(lv);
    p.bounds = RECT{x, y, x + total, y + rh};
    // State, icon and label follow each other inside the first column and are each cut at its
    // right edge. A narrow column thus shrinks the label to nothing before the icon and the state
    // cell.
    p.state = RECT{x, y, x + std::min(stateW, col0), y + rh};
    int smallW = lv->small ? ImageSize(lv->small).cx : 0;
    p.icon = RECT{p.state.right, y, std::min(x + col0, static_cast<int>(p.state.right) + smallW), y + rh};
    p.label = RECT{p.icon.right, y, std::max(static_cast<int>(p.icon.right), x + col0), y + rh};
    return p;
  }
  if (view == LVS_ICON) {
    SIZE cell = IconCell(lv);
    int per = PerRow(Client(lv).right, cell.cx);
    // The remainder gives the column and the quotient the row: with 3 to a row, item 7 is in
    // column 1 of row 2. Only the y position follows scrollY, since this view does not scroll
    // sideways.
    int x = (i % per) * cell.cx, y = (i / per) * cell.cy - lv->scrollY;
    SIZE img = ImageSize(lv->normal);
    int ix = x + (cell.cx - img.cx) / 2;
    p.icon = RECT{ix, y + 4, ix + img.cx, y + 4 + img.cy};
    p.state = RECT{ix - stateW, y + 4, ix, y + 4 + img.cy};
    // From 2 below the image to 2 above the cell's end. In the 84 pixel cell of a 32 pixel image
    // that is 38 to 82, or 44 pixels for two lines of 20.
    p.label = RECT{x + 2, p.icon.bottom + 2, x + cell.cx - 2, y + cell.cy - 2};
    p.bounds = RECT{x, y, x + cell.cx, y + cell.cy};
    return p;
  }
  int cw = cellWidth > 0 ? cellWidth : CellWidth(lv);
  int x, y;
  if (view == LVS_LIST) {
    int rows = RowsPerColumn(lv);
    // Columns are filled top to bottom, so the quotient gives the column here: with 6 rows, item
    // 14 stands in column 2 at row 2.
    x = (i / rows) * cw - lv->scrollX;
    y = (i % rows) * rh;
  } else {  // small icons, rows filled left to right
    int per = PerRow(Client(lv).right, cw);
    x = (i % per) * cw;
    y = (i / per) * rh - lv->scrollY;
  }
  p.state = RECT{x, y, x + stateW, y + rh};
  p.icon = RECT{p.state.right, y, p.state.right + (lv->small ? ImageSize(lv->small).cx : 0), y + rh};
  // The label is as wide as its text needs but stays within the cell. For a cell of 200 with 64
  // pixels of state and icon, a text of 90 gives min(102, 136) = 102.
  int labelW = std::min(ItemTextWidth(lv, i) + 2 * kLabelMargin, x + cw - p.icon.right);
  p.label = RECT{p.icon.right, y, p.icon.right + std::max(0, labelW), y + rh};
  // Ends at the label and not at the cell, so the empty rest of a cell does not count as part of
  // the item.
  p.bounds = RECT{x, y, p.label.right, y + rh};
  return p;
}

// The area that is highlighted and framed. UnionRect leaves out an empty rectangle, so without an
// image list it is the label alone; the state cell belongs to it only in a full-row report.
RECT SelectBounds(ListView* lv, const ItemParts& p) {
  if (View(lv) == LVS_REPORT && (lv->exStyle & LVS_EX_FULLROWSELECT)) return p.bounds;
  RECT r{};
  UnionRect(&r, &p.icon, &p.label);
  return r;
}

RECT SubItemRect(ListView* lv, int i, int sub) {
  ItemParts p = Layout(lv, i);
  // The label stands for sub-item 0, because the whole first column would include the state cell
  // and the icon. An index beyond the columns gives an empty rectangle.
  if (sub <= 0 || static_cast<size_t>(sub) >= lv->cols.size()) return sub == 0 ? p.label : RECT{};
  int x = -lv->scrollX;
  for (int c = 0; c < sub; ++c) x += lv->cols[static_cast<size_t>(c)].width;
  return RECT{x, p.bounds.top, x + lv->cols[static_cast<size_t>(sub)].width, p.bounds.bottom};
}

// The whole laid-out area of `count` items in a client of the given size.
SIZE ApproximateView(ListView* lv, int count, int cx, int cy) {
  // Row counts are rounded up, so a last row that is only partly filled still takes its full
  // height. 14 list items at 6 rows to a column make (14 + 5) / 6 = 3 columns.
  const DWORD view = View(lv);
  const int rh = RowHeight(lv);
  if (count <= 0) return SIZE{0, view == LVS_REPORT ? HeaderHeight(lv) : 0};
  if (view == LVS_REPORT) return SIZE{TotalColumnWidth(lv), HeaderHeight(lv) + count * rh};
  if (view == LVS_ICON) {
    SIZE cell = IconCell(lv);
    int per = PerRow(cx, cell.cx);
    int rows = (count + per - 1) / per;
    return SIZE{std::min(count, per) * cell.cx, rows * cell.cy};
  }
  int cw = CellWidth(lv);
  if (view == LVS_LIST) {
    int rows = std::max(1, cy / rh);
    int cols = (count + rows - 1) / rows;
    return SIZE{cols * cw, std::min(count, rows) * rh};
  }
  int per = PerRow(cx, cw);
  int rows = (count + per - 1) / per;
  return SIZE{std::min(count, per) * cw, rows * rh};
}

int HitTest(ListView* lv, POINT pt, UINT* flags, int* sub) {
  *flags = LVHT_NOWHERE;
  if (sub) *sub = 0;
  // A point outside the client gets one flag only, and above or below wins over left or right.
  // Callers compare `flags` with ==, so the values are not combined.
  RECT c = Client(lv);
  if (pt.y < 0) *flags = LVHT_ABOVE;
  else if (pt.y >= c.bottom) *flags = LVHT_BELOW;
  else if (pt.x < 0) *flags = LVHT_TOLEFT;
  else if (pt.x >= c.right) *flags = LVHT_TORIGHT;
  if (*flags != LVHT_NOWHERE) return -1;
  const DWORD view = View(lv);
  const int rh = RowHeight(lv);
  // First the item is computed from the cell grid, then its real rectangles decide. Only one item
  // has to be laid out, however long the list is.
  int candidate = -1;
  int cw = 0;
  if (view == LVS_REPORT) {
    int hh = HeaderHeight(lv);
    if (pt.y < hh) return -1;
    candidate = lv->top + (pt.y - hh) / rh;
  } else if (view == LVS_ICON) {
    SIZE cell = IconCell(lv);
    int per = PerRow(c.right, cell.cx);
    int col = pt.x / cell.cx, row = (pt.y + lv->scrollY) / cell.cy;
    // The strip to the right of the last whole cell belongs to no item. Without this test a tap
    // there would count as the first item of the next row.
    if (col < per) candidate = row * per + col;
  } else {
    cw = CellWidth(lv);
    if (view == LVS_LIST) {
      int rows = RowsPerColumn(lv);
      int col = (pt.x + lv->scrollX) / cw, row = pt.y / rh;
      if (row < rows) candidate = col * rows + row;
    } else {
      int per = PerRow(c.right, cw);
      int col = pt.x / cw, row = (pt.y + lv->scrollY) / rh;
      if (col < per) candidate = row * per + col;
    }
  }
  // Covers the free space behind the last item as well as an empty list.
  if (!Valid(lv, candidate)) return -1;
  ItemParts p = Layout(lv, candidate, cw);
  auto in = [&](const RECT& r) { return PtInRect(&r, pt); };
  if (in(p.state) && HasStateIcons(lv)) *flags = LVHT_ONITEMSTATEICON;
  else if (in(p.icon)) *flags = LVHT_ONITEMICON;
  else if (in(p.label)) *flags = LVHT_ONITEMLABEL;
  else if (view == LVS_REPORT && in(p.bounds)) {
    // Walks the columns from the scrolled left edge. With widths 100 and 80 and scrollX 30, the
    // second column spans 70 to 149, so x = 90 gives sub-item 1. A column of width 0 contains no
    // point.
    int x = -lv->scrollX;
    for (size_t k = 0; k < lv->cols.size(); ++k) {
      if (pt.x >= x && pt.x < x + lv->cols[k].width) {
        if (sub) *sub = static_cast<int>(k);
        break;
      }
      x += lv->cols[k].width;
    }
    // Beyond the first column only a full-row list counts the row as hit.
    if (lv->exStyle & LVS_EX_FULLROWSELECT) *flags = LVHT_ONITEMLABEL;
    else return -1;
  } else {
    return -1;
  }
  return candidate;
}

// ---- Scrolling ----

void UpdateScrollBars(ListView* lv);

void LayoutHeader(ListView* lv) {
  if (!lv->header) return;
  int hh = HeaderHeight(lv);
  RECT c = Client(lv);
  if (hh == 0) {
    ShowWindow(lv->header, SW_HIDE);
    return;
  }
  // Moved left by scrollX, the header must be that much wider to still reach the right edge. With
  // a client of 240, scrollX 60 and columns of 250 it is 300 wide at -60 and ends at 240.
  int width = std::max(static_cast<int>(c.right) + lv->scrollX, TotalColumnWidth(lv));
  SetWindowPos(lv->header, nullptr, -lv->scrollX, 0, width, hh, SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(lv->header, SW_SHOWNA);
}

// The last `top` that still fills the page: 100 rows with 5 to a page give 95. It is 0 when all
// rows fit.
int MaxTop(ListView* lv) { return std::max(0, Count(lv) - RowsPerPage(lv)); }

int ContentHeight(ListView* lv) {
  RECT c = Client(lv);
  return ApproximateView(lv, Count(lv), c.right, c.bottom).cy;
}

// Everything that changes an offset relies on this to bring it back into range, either directly or
// through UpdateScrollBars. It depends on the client size, which is why it runs again in each pass
// there.
void ClampScroll(ListView* lv) {
  RECT c = Client(lv);
  const DWORD view = View(lv);
  if (view == LVS_REPORT) {
    lv->top = std::clamp(lv->top, 0, MaxTop(lv));
    lv->scrollX = std::clamp(lv->scrollX, 0, std::max(0, TotalColumnWidth(lv) - static_cast<int>(c.right)));
    lv->scrollY = 0;
  } else if (view == LVS_LIST) {
    SIZE all = ApproximateView(lv, Count(lv), c.right, c.bottom);
    lv->scrollX = std::clamp(lv->scrollX, 0, std::max(0, static_cast<int>(all.cx) - static_cast<int>(c.right)));
    lv->top = 0;
    lv->scrollY = 0;
  } else {
    lv->scrollY = std::clamp(lv->scrollY, 0, std::max(0, ContentHeight(lv) - static_cast<int>(c.bottom)));
    lv->top = 0;
    lv->scrollX = 0;
  }
}

void UpdateScrollBars(ListView* lv) {
  if (lv->updatingScroll) return;
  lv->updatingScroll = true;
  // A bar that appears takes client space and may call for the other: again
  // while the client changes.
  RECT before = Client(lv);
  // The first pass sets the bars, the second sees whether the client changed because of them.
  // Three passes are the limit, so two bars that push each other in and out cannot keep the loop
  // going.
  for (int pass = 0; pass < 3; ++pass) {
    ClampScroll(lv);
    RECT c = Client(lv);
    if (pass > 0 && EqualRect(&c, &before)) break;
    before = c;
    const DWORD view = View(lv);
    bool noScroll = (Style(lv) & LVS_NOSCROLL) != 0;
    SCROLLINFO v{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
    // Both start with an empty range, and a view fills in only the bars it uses. The others are
    // still sent, which takes away a bar left over from another view.
    SCROLLINFO h = v;
    if (!noScroll && view == LVS_REPORT) {
      // The range is inclusive, hence the count less 1. The vertical bar of a report counts rows
      // while the other views count pixels; Scroll reads the thumb position in the same units.
      v.nMax = std::max(0, Count(lv) - 1);
      v.nPage = static_cast<UINT>(RowsPerPage(lv));
      v.nPos = lv->top;
      h.nMax = std::max(0, TotalColumnWidth(lv) - 1);
      h.nPage = static_cast<UINT>(std::max(0, static_cast<int>(c.right)));
      h.nPos = lv->scrollX;
    } else if (!noScroll && view == LVS_LIST) {
      SIZE all = ApproximateView(lv, Count(lv), c.right, c.bottom);
      h.nMax = std::max(0, static_cast<int>(all.cx) - 1);
      h.nPage = static_cast<UINT>(std::max(0, static_cast<int>(c.right)));
      h.nPos = lv->scrollX;
    } else if (!noScroll) {
      v.nMax = std::max(0, ContentHeight(lv) - 1);
      v.nPage = static_cast<UINT>(std::max(0, static_cast<int>(c.bottom)));
      v.nPos = lv->scrollY;
    }
    // A page of 1 covers the single position of the range 0 to 0, and a bar whose page covers its
    // range is hidden.
    if (v.nMax == 0 && v.nPage == 0) v.nPage = 1;
    if (h.nMax == 0 && h.nPage == 0) h.nPage = 1;
    SetScrollInfo(lv->hwnd, SB_VERT, &v, TRUE);
    SetScrollInfo(lv->hwnd, SB_HORZ, &h, TRUE);
  }
  // Comes after the passes, because the header's width depends on the final client width and on
  // the clamped scrollX.
  LayoutHeader(lv);
  lv->updatingScroll = false;
}

void Relayout(ListView* lv) {
  UpdateScrollBars(lv);
  InvalidateRect(lv->hwnd, nullptr, TRUE);
}

void InvalidateItem(ListView* lv, int i) {
  if (!Valid(lv, i)) return;
  if (View(lv) != LVS_REPORT) {
    InvalidateRect(lv->hwnd, nullptr, TRUE);  // label widths of other views vary
    return;
  }
  ItemParts p = Layout(lv, i);
  // Widened to the client's full width, since PaintItem also fills the part of a report row beyond
  // the last column.
  RECT r = p.bounds;
  RECT c = Client(lv);
  r.left = 0;
  r.right = c.right;
  InvalidateRect(lv->hwnd, &r, TRUE);
}

void ScrollReportTo(ListView* lv, int top) {
  // Clamps first and compares afterwards, so a request past either end that changes nothing causes
  // no repaint.
  int old = lv->top;
  lv->top = std::clamp(top, 0, MaxTop(lv));
  if (lv->top != old) {
    UpdateScrollBars(lv);
    InvalidateRect(lv->hwnd, nullptr, TRUE);
  }
}

bool EnsureVisible(ListView* lv, int i, bool partialOk) {
  if (!Valid(lv, i)) return false;
  RECT c = Client(lv);
  const DWORD view = View(lv);
  if (view == LVS_REPORT) {
    int per = RowsPerPage(lv);
    if (i < lv->top) ScrollReportTo(lv, i);
    else if (i >= lv->top + per) {
      // The row just below the last whole one shows in part if the height leaves a remainder. With
      // 176 pixels for rows of 32 five fit and 16 are left, so row top + 5 will do when the caller
      // accepts a partial row.
      if (partialOk && i == lv->top + per && (c.bottom - HeaderHeight(lv)) % RowHeight(lv)) return true;
      // Makes i the last whole row: with 5 rows to a page, item 12 gives a top of 8 and rows 8 to
      // 12 show.
      ScrollReportTo(lv, i - per + 1);
    }
    return true;
  }
  ItemParts p = Layout(lv, i);
  if (view == LVS_LIST) {
    int old = lv->scrollX;
    // Scrolls by the least amount needed. The min keeps the left edge on screen for a cell that
    // does not fit: spanning 30 to 330 in a client of 240 it moves by 30 and not by 90.
    if (p.bounds.left < 0) lv->scrollX += p.bounds.left;
    else if (p.bounds.right > c.right) lv->scrollX += std::min(p.bounds.right - c.right, p.bounds.left);
    if (old != lv->scrollX) Relayout(lv);
    return true;
  }
  int old = lv->scrollY;
  if (p.bounds.top < 0) lv->scrollY += p.bounds.top;
  else if (p.bounds.bottom > c.bottom) lv->scrollY += std::min(p.bounds.bottom - c.bottom, p.bounds.top);
  if (old != lv->scrollY) Relayout(lv);
  return true;
}

// ---- State changes and their notifications ----

LRESULT NotifyChange(ListView* lv, UINT code, int i, UINT oldState, UINT newState) {
  // Sends a state change for one item, or for all of them with i = -1, where there is no lParam to
  // look up. The parent's answer goes back to the caller, because LVN_ITEMCHANGING can be refused
  // with it.
  NMLISTVIEW nm{};
  nm.iItem = i;
  nm.uOldState = oldState;
  nm.uNewState = newState;
  nm.uChanged = LVIF_STATE;
  nm.lParam = i >= 0 ? ItemParam(lv, i) : 0;
  return ctl::Notify(lv->hwnd, code, &nm.hdr);
}

void SetFocusIndex(ListView* lv, int i);

// Sets the masked bits of one item; notifies when something changed.
bool SetOne(ListView* lv, int i, UINT state, UINT mask) {
  // Almost all state changes of stored items come through here, so that they are notified and
  // repainted alike. An unchanged state returns at once and sends nothing.
  UINT old = ItemState(lv, i);
  UINT now = (old & ~mask) | (state & mask);
  if (now == old) return true;
  // A nonzero answer refuses the change, and nothing has been touched by then. Owner data lists do
  // not ask.
  if (!OwnerData(lv) && NotifyChange(lv, LVN_ITEMCHANGING, i, old, now)) return false;
  // The item that has the focus loses it first, with a notification of its own, so the parent sees
  // the loss before the gain. Its old state has to be read before `focus` becomes -1, because
  // ItemState derives the bit from it.
  if ((mask & LVIS_FOCUSED) && (now & LVIS_FOCUSED) && lv->focus != i && Valid(lv, lv->focus)) {
    int prev = lv->focus;
    UINT prevOld = ItemState(lv, prev);
    lv->focus = -1;
    InvalidateItem(lv, prev);
    NotifyChange(lv, LVN_ITEMCHANGED, prev, prevOld, prevOld & ~LVIS_FOCUSED);
  }
  if (mask & LVIS_FOCUSED) {
    if (now & LVIS_FOCUSED) lv->focus = i;
    else if (lv->focus == i) lv->focus = -1;
  }
  if (OwnerData(lv)) {
    lv->odSelected[static_cast<size_t>(i)] = (now & LVIS_SELECTED) ? 1 : 0;
  } else {
    Item& it = lv->items[static_cast<size_t>(i)];
    // The focus bit is left out of the stored state, as ListView::focus alone holds it, and a sort
    // mark that is present survives.
    it.state = (it.state & kSortMark) | (now & ~LVIS_FOCUSED);
  }
  InvalidateItem(lv, i);
  NotifyChange(lv, LVN_ITEMCHANGED, i, old, now);
  return true;
}

// Every item at once: owner data change as one notification with item -1.
void SetAll(ListView* lv, UINT state, UINT mask) {
  if (OwnerData(lv)) {
    bool changed = false;
    if (mask & LVIS_SELECTED) {
      // The flags are changed directly and not through SetOne, which would send the parent one
      // notification for each index.
      uint8_t v = (state & LVIS_SELECTED) ? 1 : 0;
      for (uint8_t& s : lv->odSelected)
        if (s != v) {
          s = v;
          changed = true;
        }
    }
    // Only taking the focus away makes sense for all items at once; a request to give it to them
    // is passed over here.
    if ((mask & LVIS_FOCUSED) && !(state & LVIS_FOCUSED) && lv->focus >= 0) {
      lv->focus = -1;
      changed = true;
    }
    if (changed) {
      InvalidateRect(lv->hwnd, nullptr, TRUE);
      NotifyChange(lv, LVN_ITEMCHANGED, -1, 0, state & mask);
    }
    return;
  }
  for (int i = 0; i < Count(lv); ++i) SetOne(lv, i, state, mask);
}

void DeselectAllBut(ListView* lv, int keep) {
  if (OwnerData(lv)) {
    // Looks first whether another index is selected at all. A second tap on the only selected row
    // then sends nothing and repaints nothing.
    bool others = false;
    for (size_t k = 0; k < lv->odSelected.size(); ++k)
      if (lv->odSelected[k] && static_cast<int>(k) != keep) others = true;
    if (!others) return;
    // Remembered because SetAll clears `keep` too. The parent gets the deselection of all and then
    // a separate selection of this one.
    bool keepSelected = Valid(lv, keep) && lv->odSelected[static_cast<size_t>(keep)];
    SetAll(lv, 0, LVIS_SELECTED);
    if (keepSelected) SetOne(lv, keep, LVIS_SELECTED, LVIS_SELECTED);
    return;
  }
  for (int i = 0; i < Count(lv); ++i)
    if (i != keep && (lv->items[static_cast<size_t>(i)].state & LVIS_SELECTED)) SetOne(lv, i, 0, LVIS_SELECTED);
}

void SetFocusIndex(ListView* lv, int i) {
  if (Valid(lv, i)) SetOne(lv, i, LVIS_FOCUSED, LVIS_FOCUSED);
}

// Selects from..to (both included) and deselects the rest.
void SelectRange(ListView* lv, int from, int to, bool keepOthers) {
  // The ends may come in either order, as when a shift choice goes upwards from the mark. With
  // `keepOthers` the items outside the range keep their state.
  if (from > to) std::swap(from, to);
  if (OwnerData(lv)) {
    bool changed = false;
    for (int k = 0; k < Count(lv); ++k) {
      uint8_t v = (k >= from && k <= to) ? 1 : (keepOthers ? lv->odSelected[static_cast<size_t>(k)] : 0);
      if (lv->odSelected[static_cast<size_t>(k)] != v) {
        lv->odSelected[static_cast<size_t>(k)] = v;
        changed = true;
      }
    }
    if (changed) {
      InvalidateRect(lv->hwnd, nullptr, TRUE);
      NMLVODSTATECHANGE nm{};
      nm.iFrom = from;
      nm.iTo = to;
      nm.uNewState = LVIS_SELECTED;
      nm.uOldState = 0;
      ctl::Notify(lv->hwnd, LVN_ODSTATECHANGED, &nm.hdr);
    }
    return;
  }
  for (int k = 0; k < Count(lv); ++k) {
    if (k >= from && k <= to) SetOne(lv, k, LVIS_SELECTED, LVIS_SELECTED);
    else if (!keepOthers) SetOne(lv, k, 0, LVIS_SELECTED);
  }
}

void ToggleCheck(ListView* lv, int i) {
  // Owner data has no place to store a state image, so a check there is left alone.
  if (!(lv->exStyle & LVS_EX_CHECKBOXES) || !Valid(lv, i) || OwnerData(lv)) return;
  // The state image number sits in bits 12 to 15: 1 is an empty box and 2 a checked one, so
  // checked is 0x2000. Both 0 and 1 turn into 2.
  UINT image = (ItemState(lv, i) & LVIS_STATEIMAGEMASK) >> 12;
  SetOne(lv, i, INDEXTOSTATEIMAGEMASK(image == 2 ? 1 : 2), LVIS_STATEIMAGEMASK);
}

// A stylus or key choice of item i with the modifier keys.
void Choose(ListView* lv, int i, bool shift, bool ctrl) {
  bool single = (Style(lv) & LVS_SINGLESEL) != 0;
  // In a single selection list the modifiers are dropped, so each choice is a plain one and
  // replaces the one before.
  if (single) shift = ctrl = false;
  if (ctrl && !shift) {
    UINT s = ItemState(lv, i);
    // Ctrl alone flips this item and leaves the rest; the mark moves here so that a following
    // shift choice starts from it.
    SetOne(lv, i, (s & LVIS_SELECTED) ? 0 : LVIS_SELECTED, LVIS_SELECTED);
    SetFocusIndex(lv, i);
    lv->mark = i;
    return;
  }
  if (shift) {
    // The mark stays where it is. With the mark at 2, shift on 5 selects 2 to 5, and shift on 3
    // afterwards gives 2 to 3. An invalid mark, such as -1, makes the range just this item.
    int anchor = Valid(lv, lv->mark) ? lv->mark : i;
    SelectRange(lv, anchor, i, ctrl);
    SetFocusIndex(lv, i);
    return;
  }
  DeselectAllBut(lv, i);
  SetOne(lv, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  lv->mark = i;
}

// ---- Painting ----

struct Colors {
  COLORREF text, back;
};

Colors NormalColors(const ListView* lv) {
  // The text background falls back to the list background and then to the window colour, so
  // setting only the list's colour colours the rows too.
  COLORREF back = lv->textBk != CLR_NONE ? lv->textBk : (lv->bk != CLR_NONE ? lv->bk : GetSysColor(COLOR_WINDOW));
  COLORREF text = lv->text != CLR_NONE ? lv->text : GetSysColor(COLOR_WINDOWTEXT);
  return {text, back};
}

// Fills with a system colour's own brush when the colour is one, so the
// common case makes no brush.
void Fill(HDC dc, const RECT& r, COLORREF color) {
  for (int index : {COLOR_WINDOW, COLOR_HIGHLIGHT, COLOR_BTNFACE})
    if (GetSysColor(index) == color) {
      FillRect(dc, &r, GetSysColorBrush(index));
      return;
    }
  // Made for this one fill, so it has to be deleted again here; the system brushes above belong to
  // the system and must not be.
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

LRESULT CustomDraw(ListView* lv, NMLVCUSTOMDRAW* cd) { return ctl::Notify(lv->hwnd, NM_CUSTOMDRAW, &cd->nmcd.hdr); }

void DrawCell(HDC dc, const std::u16string& text, RECT r, int fmt) {
  r.left += kLabelMargin;
  r.right -= kLabelMargin;
  // A cell no wider than its two margins draws no text, where the inset rectangle would be turned
  // inside out.
  if (r.right <= r.left || text.empty()) return;
  unsigned align = (fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT    ? DT_RIGHT
                   : (fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER ? DT_CENTER
                                                                 : DT_LEFT;
  DrawText(dc, text.c_str(), static_cast<int>(text.size()), &r,
           align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void DrawStateIcon(ListView* lv, HDC dc, const RECT& r, UINT state) {
  // The number counts from 1 and 0 means no state image, while the image list counts from 0; hence
  // the 1 taken off when drawing.
  UINT image = (state & LVIS_STATEIMAGEMASK) >> 12;
  if (image == 0) return;
  if (lv->stateList) {
    SIZE s = ImageSize(lv->stateList);
    ImageList_Draw(lv->stateList, static_cast<int>(image) - 1, dc, r.left, r.top + (r.bottom - r.top - s.cy) / 2,
                   ILD_TRANSPARENT);
    return;
  }
  // 4 pixels free on each side: a cell of 32 x 32 gets a box of 24. In a column too narrow for
  // that nothing is drawn.
  int side = std::min(r.right - r.left, r.bottom - r.top) - 8;
  if (side <= 0) return;
  RECT box{r.left + 4, r.top + (r.bottom - r.top - side) / 2, r.left + 4 + side, 0};
  box.bottom = box.top + side;
  DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_FLAT | (image == 2 ? DFCS_CHECKED : 0));
}

// Draws one item in a fixed order: ask the parent, fill the background, highlight, state icon,
// image, the cells' text, focus frame. `prepaint` is the parent's answer for the whole list and
// decides whether it is asked about single items.
void PaintItem(ListView* lv, HDC dc, int i, LRESULT prepaint, const RECT& paintRect, int cellWidth) {
  const bool focused = GetFocus() == lv->hwnd;
  const bool report = View(lv) == LVS_REPORT;
  ItemParts p = Layout(lv, i, cellWidth);
  RECT row = p.bounds;
  if (report) {
    // A report row fills its background across the client, also to the right of the last column,
    // where Paint does not fill.
    row.left = std::min(row.left, 0);
    row.right = std::max(static_cast<int>(row.right), static_cast<int>(Client(lv).right));
  }
  RECT dummy{};
  // Leaves before the text is fetched, so an item outside the area being painted costs the parent
  // neither a question nor a custom draw call.
  if (!IntersectRect(&dummy, &row, &paintRect)) return;
  UINT state = ItemState(lv, i);
  Display d = ItemDisplay(lv, i, 0, LVIF_TEXT | LVIF_IMAGE);
  Colors normal = NormalColors(lv);

  NMLVCUSTOMDRAW cd{};
  cd.nmcd.hdc = dc;
  cd.nmcd.rc = p.bounds;
  cd.nmcd.dwItemSpec = static_cast<uintptr_t>(i);
  cd.nmcd.lItemlParam = ItemParam(lv, i);
  // The selection is reported whether or not the list has the focus, the focus bit only when it
  // has.
  cd.nmcd.uItemState = ((state & LVIS_SELECTED) ? CDIS_SELECTED : 0) | ((state & LVIS_FOCUSED) && focused ? CDIS_FOCUS : 0);
  cd.clrText = normal.text;
  cd.clrTextBk = normal.back;
  HFONT listFont = FontOf(lv);
  SelectObject(dc, listFont);
  LRESULT itemAnswer = CDRF_DODEFAULT;
  if (prepaint & CDRF_NOTIFYITEMDRAW) {
    cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
    itemAnswer = CustomDraw(lv, &cd);
    if (itemAnswer & CDRF_SKIPDEFAULT) {
      SelectObject(dc, listFont);
      return;
    }
  }
  // With CDRF_NEWFONT the parent has selected its font into the context, and this is where it is
  // picked up for all cells of the item.
  HFONT itemFont = (itemAnswer & CDRF_NEWFONT) ? static_cast<HFONT>(GetCurrentObject(dc, OBJ_FONT)) : listFont;
  // Read back from the structure and not from `state`, so a parent can clear CDIS_SELECTED in its
  // answer and colour a selected row itself. Without the focus the highlight shows only with
  // LVS_SHOWSELALWAYS, and then in the button face colour.
  const bool selected = (cd.nmcd.uItemState & CDIS_SELECTED) &&
                        (focused || (Style(lv) & LVS_SHOWSELALWAYS));
  Colors itemColors{cd.clrText, cd.clrTextBk};
  Colors highlight = focused ? Colors{GetSysColor(COLOR_HIGHLIGHTTEXT), GetSysColor(COLOR_HIGHLIGHT)}
                             : Colors{GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_BTNFACE)};
  RECT selRect = SelectBounds(lv, p);

  // Background: the row (report) or the item, then the selection.
  Fill(dc, report ? row : p.bounds, itemColors.back);
  // Drawn over the row's background, so that outside selRect the item's own colour stays visible,
  // as beside the label in a list that does not select full rows.
  if (selected) Fill(dc, selRect, highlight.back);
  if (HasStateIcons(lv)) DrawStateIcon(lv, dc, p.state, state);
  HIMAGELIST images = View(lv) == LVS_ICON ? lv->normal : lv->small;
  if (images && d.image >= 0) {
    SIZE s = ImageSize(images);
    int iy = p.icon.top + (p.icon.bottom - p.icon.top - s.cy) / 2;
    ImageList_Draw(images, d.image, dc, p.icon.left, iy,
                   ILD_TRANSPARENT | (selected && focused ? ILD_SELECTED : 0));
  }

  SetBkMode(dc, TRANSPARENT);
  // A report without columns still draws its first cell; the other views have just the label.
  size_t columns = report ? std::max<size_t>(1, lv->cols.size()) : 1;
  for (size_t c = 0; c < columns; ++c) {
    RECT cell = c == 0 ? p.label : SubItemRect(lv, i, static_cast<int>(c));
    // Cells outside the painted strip are passed over before their text is asked for or the parent
    // is called.
    if (cell.right <= paintRect.left || cell.left >= paintRect.right) continue;
    HFONT font = itemFont;
    Colors colors = itemColors;
    if ((itemAnswer & CDRF_NOTIFYSUBITEMDRAW) && report) {
      // Set again for each cell, so that a font the parent chose for one sub-item does not carry
      // over to the next.
      SelectObject(dc, itemFont);
      // A fresh copy for each cell: colours changed for one sub-item are gone at the next, which
      // starts from the item's colours.
      NMLVCUSTOMDRAW sc = cd;
      sc.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
      sc.iSubItem = static_cast<int>(c);
      sc.nmcd.rc = cell;
      LRESULT subAnswer = CustomDraw(lv, &sc);
      if (subAnswer & CDRF_SKIPDEFAULT) continue;
      if (subAnswer & CDRF_NEWFONT) font = static_cast<HFONT>(GetCurrentObject(dc, OBJ_FONT));
      colors = Colors{sc.clrText, sc.clrTextBk};
      // Filled only when the colour differs from the row already painted, and not in a selected
      // item, where it would cover the highlight.
      if (!selected && colors.back != itemColors.back) Fill(dc, cell, colors.back);
    }
    // Text takes the highlight colour only where the highlight was painted: the first column, or
    // all of them in a full-row list.
    bool inHighlight = selected && (c == 0 || (lv->exStyle & LVS_EX_FULLROWSELECT));
    SelectObject(dc, font);
    SetTextColor(dc, inHighlight ? highlight.text : colors.text);
    std::u16string text = c == 0 ? d.text : ItemDisplay(lv, i, static_cast<int>(c), LVIF_TEXT).text;
    int fmt = c < lv->cols.size() ? lv->cols[c].fmt : LVCFMT_LEFT;
    if (View(lv) == LVS_ICON) {
      RECT r = cell;
      DrawText(dc, text.c_str(), static_cast<int>(text.size()), &r,
               DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS);
    } else {
      // Clearing the alignment bits leaves LVCFMT_LEFT, so the first column is left-aligned
      // whatever its format says.
      DrawCell(dc, text, cell, c == 0 ? (fmt & ~LVCFMT_JUSTIFYMASK) : fmt);
    }
  }
  if ((state & LVIS_FOCUSED) && focused && (cd.nmcd.uItemState & CDIS_FOCUS)) DrawFocusRect(dc, &selRect);
  // Puts the list's font back in place of whatever a cell or the parent selected, before the
  // postpaint call and the next item.
  SelectObject(dc, listFont);
  if (itemAnswer & CDRF_NOTIFYPOSTPAINT) {
    cd.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
    CustomDraw(lv, &cd);
  }
}

void Paint(ListView* lv) {
  if (lv->header) {  // the header's own image list may have changed its height
    RECT hr{};
    GetWindowRect(lv->header, &hr);
    // Done before BeginPaint, so the header already has its new height when the rows below are
    // placed by it.
    if (hr.bottom - hr.top != HeaderHeight(lv)) LayoutHeader(lv);
  }
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(lv->hwnd, &ps);
  RECT c = Client(lv);
  Colors normal = NormalColors(lv);
  COLORREF bk = lv->bk != CLR_NONE ? lv->bk : GetSysColor(COLOR_WINDOW);
  HGDIOBJ oldFont = SelectObject(dc, FontOf(lv));
  NMLVCUSTOMDRAW cd{};
  cd.nmcd.hdc = dc;
  cd.nmcd.rc = c;
  cd.nmcd.dwDrawStage = CDDS_PREPAINT;
  cd.clrText = normal.text;
  cd.clrTextBk = normal.back;
  // The answer governs the whole pass: CDRF_SKIPDEFAULT leaves all drawing to the parent, the
  // background included, and its other bits ask for calls for each item and after painting.
  LRESULT pre = CustomDraw(lv, &cd);
  if (!(pre & CDRF_SKIPDEFAULT)) {
    const DWORD view = View(lv);
    int first = 0, last = Count(lv) - 1;
    // Worked out once here and handed to each PaintItem. It is -1 in the two views whose layout
    // does not need it.
    int cw = view == LVS_SMALLICON || view == LVS_LIST ? CellWidth(lv) : -1;
    RECT area = ps.rcPaint;
    int hh = HeaderHeight(lv);
    if (view == LVS_REPORT) {
      first = lv->top;
      // The quotient counts the whole rows, so adding it to `top` also takes in the one cut off at
      // the bottom: with 176 pixels and rows of 32, top + 5 is the sixth row. An empty list gives
      // -1 and the loop does not run.
      last = std::min(Count(lv) - 1, lv->top + (c.bottom - hh) / RowHeight(lv));
      // Keeps the background fill out of the header's strip.
      area.top = std::max(static_cast<int>(area.top), hh);
    } else if (view == LVS_SMALLICON) {
      int per = PerRow(c.right, cw), rh = RowHeight(lv);
      first = std::max(0, (lv->scrollY / rh) * per);
      // One more row than the division gives, because the first and the last row may both show in
      // part. The product is the first item of the row after that, hence the 1 taken off.
      last = std::min(Count(lv) - 1, ((lv->scrollY + c.bottom) / rh + 1) * per - 1);
    } else if (view == LVS_LIST) {
      int rows = RowsPerColumn(lv);
      first = std::max(0, (lv->scrollX / cw) * rows);
      last = std::min(Count(lv) - 1, ((lv->scrollX + c.right) / cw + 1) * rows - 1);
    } else {
      SIZE cell = IconCell(lv);
      int per = PerRow(c.right, cell.cx);
      first = std::max(0, (lv->scrollY / cell.cy) * per);
      last = std::min(Count(lv) - 1, ((lv->scrollY + c.bottom) / cell.cy + 1) * per - 1);
    }
    // Background: report rows fill themselves, so only below the last one.
    RECT fill = area;
    // With rows on screen the fill starts below the last one, so no pixel is painted twice and the
    // rows do not flicker. An empty report fills the whole area.
    if (view == LVS_REPORT && last >= first) fill.top = std::max(fill.top, Layout(lv, last).bounds.bottom);
    if (fill.bottom > fill.top) Fill(dc, fill, bk);
    // Sent before the rows are drawn, so the parent can load the range in one go and then answer
    // the single questions quickly.
    if (OwnerData(lv) && first <= last) {
      NMLVCACHEHINT hint{};
      hint.iFrom = first;
      hint.iTo = last;
      ctl::Notify(lv->hwnd, LVN_ODCACHEHINT, &hint.hdr);
    }
    if (view == LVS_REPORT) IntersectClipRect(dc, 0, hh, c.right, c.bottom);
    for (int i = first; i <= last; ++i) PaintItem(lv, dc, i, pre, area, cw);
    if (pre & CDRF_NOTIFYPOSTPAINT) {
      cd.nmcd.dwDrawStage = CDDS_POSTPAINT;
      CustomDraw(lv, &cd);
    }
  }
  SelectObject(dc, oldFont);
  EndPaint(lv->hwnd, &ps);
}

// ---- Columns ----

void SyncHeaderItem(ListView* lv, int index, bool insert) {
  if (!lv->header) return;
  // The column in `cols` must be up to date before the call. The header may answer with
  // HDN_ITEMCHANGED, and OnHeaderNotify finds the same width there and does nothing.
  const Column& col = lv->cols[static_cast<size_t>(index)];
  HDITEMW hdi{};
  hdi.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT | HDI_IMAGE | HDI_LPARAM;
  hdi.cxy = col.width;
  hdi.pszText = const_cast<char16_t*>(col.text.c_str());
  // These LVCFMT bits have the same values as the header's HDF bits and pass unchanged; HDF_STRING
  // makes the header show the text.
  hdi.fmt = (col.fmt & (LVCFMT_JUSTIFYMASK | LVCFMT_IMAGE | LVCFMT_BITMAP_ON_RIGHT)) | HDF_STRING;
  hdi.iImage = col.image;
  hdi.lParam = col.subItem;
  SendMessageW(lv->header, insert ? HDM_INSERTITEMW : HDM_SETITEMW, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(&hdi));
}

void StoreColumn(Column* col, const LVCOLUMNW* in) {
  // Only fields named in the mask are taken, so the same routine serves a new column, which keeps
  // its defaults, and a change to part of an old one.
  if (in->mask & LVCF_FMT) col->fmt = in->fmt;
  if (in->mask & LVCF_WIDTH) col->width = std::max(0, in->cx);
  if (in->mask & LVCF_TEXT) col->text = ctl::ReadText(in->pszText);
  if (in->mask & LVCF_SUBITEM) col->subItem = in->iSubItem;
  if (in->mask & LVCF_IMAGE) col->image = in->iImage;
}

int AutoWidth(ListView* lv, int column, bool useHeader) {
  int width = 0;
  int first = 0, last = Count(lv) - 1;
  if (OwnerData(lv)) {  // only rows on screen: never ask for every row
    first = lv->top;
    last = std::min(last, lv->top + RowsPerPage(lv));
  }
  for (int i = first; i <= last; ++i) {
    std::u16string t = ItemDisplay(lv, i, column, LVIF_TEXT).text;
    width = std::max(width, ctl::TextWidth(lv->hwnd, FontOf(lv), t));
  }
  width += 2 * kLabelMargin;
  // State cell and icon share the first column with its label, so they need room there as well.
  if (column == 0) width += StateWidth(lv) + (lv->small ? ImageSize(lv->small).cx : 0);
  if (useHeader) {
    const Column& col = lv->cols[static_cast<size_t>(column)];
    int hw = ctl::TextWidth(lv->hwnd, FontOf(lv), col.text) + 16;
    if (lv->header) {
      HIMAGELIST hil = reinterpret_cast<HIMAGELIST>(SendMessageW(lv->header, HDM_GETIMAGELIST, 0, 0));
      if (hil && (col.fmt & LVCFMT_IMAGE)) hw += ImageSize(hil).cx + 2;
    }
    width = std::max(width, hw);
    if (static_cast<size_t>(column) + 1 == lv->cols.size()) {  // the last column fills the rest
      int others = TotalColumnWidth(lv) - col.width;
      // What the other columns leave of the client: with 240 pixels and columns of 100 and 80, the
      // second gets at least 240 - 100 = 140.
      width = std::max(width, static_cast<int>(Client(lv).right) - others);
    }
  }
  return width;
}

bool SetColumnWidth(ListView* lv, int column, int width) {
  DWORD view = View(lv);
  if (view == LVS_LIST) return TRUE;  // one width for every column of a list: the cells'
  if (column < 0 || static_cast<size_t>(column) >= lv->cols.size()) return false;
  // The two special widths are negative numbers and have to be resolved before the clamp below,
  // which would make 0 of them.
  if (width == LVSCW_AUTOSIZE) width = AutoWidth(lv, column, false);
  else if (width == LVSCW_AUTOSIZE_USEHEADER) width = AutoWidth(lv, column, true);
  // Stored before the header hears of it, so that the header's own change notification meets an
  // equal width.
  lv->cols[static_cast<size_t>(column)].width = std::max(0, width);
  SyncHeaderItem(lv, column, false);
  Relayout(lv);
  return true;
}

// ---- Items (not owner data) ----

int InsertPosition(ListView* lv, int wanted, const std::u16string& text) {
  DWORD style = Style(lv);
  int n = Count(lv);
  if (style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
    // Goes to the first item that sorts after the new text, so equal texts keep the order in which
    // they were inserted. The comparison is by character code and tells upper from lower case.
    bool asc = (style & LVS_SORTASCENDING) != 0;
    for (int i = 0; i < n; ++i) {
      const std::u16string& t = lv->items[static_cast<size_t>(i)].text;
      if (asc ? text < t : text > t) return i;
    }
    return n;
  }
  // A wanted position beyond the end appends: 100 in a list of 3 becomes 3. A negative one goes to
  // the front.
  return std::clamp(wanted, 0, n);
}

int InsertItem(ListView* lv, const LVITEMW* in) {
  // Owner data lists hold no items, so there is nothing to insert into. The -1 tells the caller of
  // the failure, as 0 is a good index.
  if (!in || OwnerData(lv)) return -1;
  Item it;
  if (in->mask & LVIF_TEXT) {
    if (in->pszText == LPSTR_TEXTCALLBACKW) it.textCallback = true;
    else it.text = ctl::ReadText(in->pszText);
  }
  if (in->mask & LVIF_IMAGE) it.image = in->iImage;
  if (in->mask & LVIF_PARAM) it.lParam = in->lParam;
  if (in->mask & LVIF_INDENT) it.indent = in->iIndent;
  UINT state = (in->mask & LVIF_STATE) ? (in->state & in->stateMask) : 0;
  // Check boxes start out empty and not absent: state image 0 would draw no box at all.
  if ((lv->exStyle & LVS_EX_CHECKBOXES) && !(state & LVIS_STATEIMAGEMASK)) state |= INDEXTOSTATEIMAGEMASK(1);
  it.state = state & ~LVIS_FOCUSED;
  int at = InsertPosition(lv, in->iItem, it.text);
  lv->items.insert(lv->items.begin() + at, std::move(it));
  // A new label can only make the widest one wider, so one measurement keeps the cache right. It
  // comes after the insertion because the text is looked up by index; a cache of -1 is left for
  // CellWidth to fill.
  if (lv->labelWidth >= 0) lv->labelWidth = std::max(lv->labelWidth, ItemTextWidth(lv, at));
  // Focus and mark belong to items, so they move along when an item is put at or before them. This
  // must come before the new item may claim the focus in the line after next, or its index would
  // be moved too.
  if (lv->focus >= at) ++lv->focus;
  if (lv->mark >= at) ++lv->mark;
  if (state & LVIS_FOCUSED) lv->focus = at;
  NMLISTVIEW nm{};
  nm.iItem = at;
  // The item is in place by now, so the parent can already read it by the index it is given.
  ctl::Notify(lv->hwnd, LVN_INSERTITEM, &nm.hdr);
  Relayout(lv);
  return at;
}

bool DeleteItem(ListView* lv, int i) {
  if (!Valid(lv, i) || OwnerData(lv)) return false;
  NMLISTVIEW nm{};
  nm.iItem = i;
  nm.lParam = ItemParam(lv, i);
  // Sent while the item still exists, so the parent can read it and release what its lParam refers
  // to.
  ctl::Notify(lv->hwnd, LVN_DELETEITEM, &nm.hdr);
  lv->items.erase(lv->items.begin() + i);
  // The label that left may have been the widest, which only measuring them all again can tell.
  lv->labelWidth = -1;
  // The focus stays on the same index (the item that moved up into it).
  if (lv->focus > i || lv->focus >= Count(lv)) --lv->focus;
  // Moves down with the items behind i, and also when i was the last. Deleting the only item
  // leaves -1.
  if (lv->mark > i || lv->mark >= Count(lv)) --lv->mark;
  Relayout(lv);
  return true;
}

void DeleteAll(ListView* lv) {
  NMLISTVIEW nm{};
  // One notification with -1 stands for all the items; there is no LVN_DELETEITEM for each. It
  // goes out before anything is cleared.
  nm.iItem = -1;
  ctl::Notify(lv->hwnd, LVN_DELETEALLITEMS, &nm.hdr);
  lv->items.clear();
  lv->labelWidth = -1;
  lv->ownerCount = 0;
  lv->odSelected.clear();
  lv->focus = lv->mark = -1;
  lv->top = lv->scrollX = lv->scrollY = 0;
  Relayout(lv);
}

bool GetItem(ListView* lv, LVITEMW* out) {
  // The index comes in the caller's own structure, and nothing is written to it when the index is
  // bad. After that only the fields in the mask are filled.
  if (!out || !Valid(lv, out->iItem)) return false;
  int i = out->iItem;
  if (out->mask & LVIF_STATE) out->state = ItemState(lv, i) & out->stateMask;
  if (out->mask & LVIF_PARAM) out->lParam = ItemParam(lv, i);
  if (out->mask & LVIF_INDENT) out->iIndent = OwnerData(lv) ? 0 : lv->items[static_cast<size_t>(i)].indent;
  if (out->mask & (LVIF_TEXT | LVIF_IMAGE)) {
    Display d = ItemDisplay(lv, i, out->iSubItem, out->mask & (LVIF_TEXT | LVIF_IMAGE));
    if (out->mask & LVIF_TEXT) ctl::CopyText(d.text, out->pszText, out->cchTextMax);
    if (out->mask & LVIF_IMAGE) out->iImage = d.image;
  }
  return true;
}

bool SetItem(ListView* lv, const LVITEMW* in) {
  if (!in || !Valid(lv, in->iItem)) return false;
  int i = in->iItem;
  // For owner data the block is skipped: text, image and the rest belong to the parent, and only
  // the state below can be set.
  if (!OwnerData(lv)) {
    Item& it = lv->items[static_cast<size_t>(i)];
    if (in->mask & LVIF_TEXT) {
      if (in->iSubItem == 0) {
        // Callback and stored text exclude each other: setting a real text ends the callback, and
        // setting the callback drops the text.
        it.textCallback = in->pszText == LPSTR_TEXTCALLBACKW;
        it.text = it.textCallback ? std::u16string() : ctl::ReadText(in->pszText);
        lv->labelWidth = -1;
      } else if (in->iSubItem > 0) {
        const size_t n = static_cast<size_t>(in->iSubItem);
        // Both vectors are grown before they are indexed. Setting sub-item 3 first makes them 3
        // long, with 1 and 2 empty and not callbacks.
        if (it.sub.size() < n) it.sub.resize(n);
        if (it.subCallback.size() < n) it.subCallback.resize(n);
        it.subCallback[n - 1] = in->pszText == LPSTR_TEXTCALLBACKW;
        it.sub[n - 1] = it.subCallback[n - 1] ? std::u16string() : ctl::ReadText(in->pszText);
      }
    }
    if ((in->mask & LVIF_IMAGE) && in->iSubItem == 0) it.image = in->iImage;
    if (in->mask & LVIF_PARAM) it.lParam = in->lParam;
    if (in->mask & LVIF_INDENT) it.indent = in->iIndent;
    // Outside the report a changed text or image can alter the cells of all items, so the whole
    // view is laid out; a report row keeps its place.
    if (View(lv) != LVS_REPORT) Relayout(lv);
    else InvalidateItem(lv, i);
  }
  if (in->mask & LVIF_STATE) SetOne(lv, i, in->state, in->stateMask);
  return true;
}

int NextItem(ListView* lv, int start, UINT flags) {
  // The LVNI values for selected and focused equal the LVIS ones, so they can be compared with an
  // item's state directly. All the wanted bits must be set; with none wanted, any item matches.
  UINT want = flags & (LVNI_SELECTED | LVNI_FOCUSED);
  auto matches = [&](int i) { return (ItemState(lv, i) & want) == want; };
  UINT dir = flags & (LVNI_ABOVE | LVNI_BELOW | LVNI_TOLEFT | LVNI_TORIGHT);
  if (dir && Valid(lv, start)) {
    int step = 1;
    DWORD view = View(lv);
    if (view == LVS_ICON || view == LVS_SMALLICON) {
      RECT c = Client(lv);
      int per = view == LVS_ICON ? PerRow(c.right, IconCell(lv).cx) : PerRow(c.right, CellWidth(lv));
      // Up and down move by a whole row, sideways by one item. With 3 to a row, LVNI_BELOW from
      // item 4 looks at 7, then 10. In the list view it is the other way round, as its columns are
      // filled downwards.
      step = (dir & (LVNI_ABOVE | LVNI_BELOW)) ? per : 1;
    } else if (view == LVS_LIST) {
      step = (dir & (LVNI_TOLEFT | LVNI_TORIGHT)) ? RowsPerColumn(lv) : 1;
    } else if (dir & (LVNI_TOLEFT | LVNI_TORIGHT)) {
      return -1;
    }
    int sign = (dir & (LVNI_ABOVE | LVNI_TOLEFT)) ? -1 : 1;
    for (int i = start + sign * step; Valid(lv, i); i += sign * step)
      if (matches(i)) return i;
    return -1;
  }
  // At most one item has the focus, so no search is needed; it counts only if it lies after
  // `start`.
  if (want == LVNI_FOCUSED) return lv->focus > start ? lv->focus : -1;
  // The start item itself is not looked at, so passing the last result again walks through all
  // matches, and -1 begins at the top.
  for (int i = std::max(0, start + 1); i < Count(lv); ++i)
    if (matches(i)) return i;
  return -1;
}

int FindItem(ListView* lv, int start, const LVFINDINFOW* fi) {
  if (!fi) return -1;
  int n = Count(lv);
  std::u16string needle = (fi->flags & (LVFI_STRING | LVFI_PARTIAL)) ? ctl::ReadText(fi->psz) : std::u16string();
  auto fold = [](std::u16string s) {
    for (char16_t& ch : s)
      if (ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch - u'A' + u'a');
    return s;
  };
  needle = fold(needle);
  for (int k = 0; k < n; ++k) {
    // Begins after `start` and tries each index at most once. With n = 5, start 3 and LVFI_WRAP
    // the order is 4, 0, 1, 2, 3, so the start item comes last.
    int i = start + 1 + k;
    if (i >= n) {
      if (!(fi->flags & LVFI_WRAP)) break;
      i -= n;
    }
    // A search by lParam looks at nothing else, so the parent is not asked for any text.
    if (fi->flags & LVFI_PARAM) {
      if (ItemParam(lv, i) == fi->lParam) return i;
      continue;
    }
    std::u16string t = fold(ItemDisplay(lv, i, 0, LVIF_TEXT).text);
    if ((fi->flags & LVFI_PARTIAL) ? t.compare(0, needle.size(), needle) == 0 : t == needle) return i;
  }
  return -1;
}

void SortItems(ListView* lv, PFNLVCOMPARE compare, LPARAM data) {
  if (!compare || OwnerData(lv)) return;
  // The sort moves items about, so the focused one carries a mark through it and `focus` is set
  // again from where the mark ends up. The selection is part of each item's state and moves by
  // itself.
  if (Valid(lv, lv->focus)) lv->items[static_cast<size_t>(lv->focus)].state |= kSortMark;
  // The parent's function gets the lParams of two items and not their indices. Items it calls
  // equal keep their order.
  std::stable_sort(lv->items.begin(), lv->items.end(),
                   [&](const Item& a, const Item& b) { return compare(a.lParam, b.lParam, data) < 0; });
  for (size_t i = 0; i < lv->items.size(); ++i)
    if (lv->items[i].state & kSortMark) {
      lv->items[i].state &= ~kSortMark;
      lv->focus = static_cast<int>(i);
    }
  Relayout(lv);
}

void SetItemCount(ListView* lv, int count, UINT flags) {
  count = std::max(0, count);
  // With stored items the count is only a hint that reserves memory; no item is made.
  if (!OwnerData(lv)) {
    lv->items.reserve(static_cast<size_t>(count));
    return;
  }
  lv->ownerCount = count;
  // Indices that remain keep their selection and new ones start unselected. The size has to follow
  // ownerCount before anything below reads an item's state.
  lv->odSelected.resize(static_cast<size_t>(count), 0);
  if (lv->focus >= count) lv->focus = -1;
  if (lv->mark >= count) lv->mark = -1;
  // LVSICF_NOSCROLL skips only this step; UpdateScrollBars still brings `top` into range for the
  // new count.
  if (!(flags & LVSICF_NOSCROLL)) lv->top = std::min(lv->top, std::max(0, count - 1));
  UpdateScrollBars(lv);
  InvalidateRect(lv->hwnd, nullptr, TRUE);
}

// ---- Input ----

int PageStep(ListView* lv) {
  DWORD view = View(lv);
  // One row less than a page, so the row at the edge stays in sight as a guide: with 5 rows, page
  // down goes from 0 to 4.
  if (view == LVS_REPORT) return std::max(1, RowsPerPage(lv) - 1);
  return std::max(1, RowsPerColumn(lv) - 1);
}

bool OnKey(ListView* lv, UINT vk) {
  NMLVKEYDOWN kd{};
  kd.wVKey = static_cast<WORD>(vk);
  ctl::Notify(lv->hwnd, LVN_KEYDOWN, &kd.hdr);
  if (!IsWindow(lv->hwnd)) return true;
  int n = Count(lv);
  bool shift = ctl::KeyIsDown(VK_SHIFT), ctrl = ctl::KeyIsDown(VK_CONTROL);
  int cur = Valid(lv, lv->focus) ? lv->focus : -1;
  int next = cur;
  DWORD view = View(lv);
  RECT c = Client(lv);
  // How far a key moves in each direction: a whole row for up and down in the icon views, a whole
  // column for left and right in the list view. `across` is 0 in a report, which hands left and
  // right on to the default procedure.
  int across = 1, down = 1;
  if (view == LVS_SMALLICON) down = PerRow(c.right, CellWidth(lv));
  else if (view == LVS_ICON) down = PerRow(c.right, IconCell(lv).cx);
  else if (view == LVS_LIST) across = RowsPerColumn(lv);
  else across = 0;
  switch (vk) {
    // Without a focused item, the arrow and page keys begin at the first one.
    case VK_UP: next = cur < 0 ? 0 : cur - down; break;
    case VK_DOWN: next = cur < 0 ? 0 : cur + down; break;
    case VK_LEFT:
      if (!across) return false;
      next = cur < 0 ? 0 : cur - across;
      break;
    case VK_RIGHT:
      if (!across) return false;
      next = cur < 0 ? 0 : cur + across;
      break;
    case VK_HOME: next = 0; break;
    case VK_END: next = n - 1; break;
    case VK_PRIOR: next = cur < 0 ? 0 : cur - PageStep(lv); break;
    case VK_NEXT: next = cur < 0 ? 0 : cur + PageStep(lv); break;
    case VK_SPACE:
      // With check boxes the space bar flips the check of the focused item; otherwise it needs
      // ctrl and then flips the selection.
      if ((lv->exStyle & LVS_EX_CHECKBOXES) && cur >= 0) ToggleCheck(lv, cur);
      else if (ctrl && cur >= 0) Choose(lv, cur, false, true);
      return true;
    case VK_RETURN: ctl::Notify(lv->hwnd, NM_RETURN); return true;
    default: return false;
  }
  if (n == 0) return true;
  // A step past the end stops at the last item. With 10 items, 3 to a row, down from 8 gives 11
  // and so 9.
  next = std::clamp(next, 0, n - 1);
  // Ctrl with a movement key moves only the focus, so a person can reach another item and flip it
  // with ctrl and space without losing the selection.
  if (ctrl && !shift) SetFocusIndex(lv, next);
  else Choose(lv, next, shift, false);
  EnsureVisible(lv, next, false);
  return true;
}

UINT KeyFlags(WPARAM wParam) {
  return ((wParam & MK_SHIFT) ? LVKF_SHIFT : 0) | ((wParam & MK_CONTROL) ? LVKF_CONTROL : 0);
}

void OnStylusDown(ListView* lv, WPARAM wParam, LPARAM lParam, bool isDouble) {
  // A copy, because SetFocus runs the parent's code, which may destroy the window and free `lv`
  // with it. The test after the call must not go through `lv`.
  const HWND hwnd = lv->hwnd;
  if (GetFocus() != hwnd) {
    // Tells WM_SETFOCUS not to focus the first row, since the tap itself is about to choose one.
    lv->focusByStylus = true;
    SetFocus(hwnd);
    if (!IsWindow(hwnd)) return;
    lv->focusByStylus = false;
  }
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  UINT flags = 0;
  int sub = 0;
  int i = HitTest(lv, pt, &flags, &sub);
  bool shift = (wParam & MK_SHIFT) != 0, ctrl = (wParam & MK_CONTROL) != 0;
  if (i >= 0) {
    // A tap on the check box flips only the check and leaves selection and focus as they were.
    if (flags == LVHT_ONITEMSTATEICON && (lv->exStyle & LVS_EX_CHECKBOXES)) ToggleCheck(lv, i);
    else Choose(lv, i, shift, ctrl);
  } else if (!shift && !ctrl) {
    // A plain tap on free space clears the selection; with a modifier held it is kept.
    DeselectAllBut(lv, -1);
  }
  lv->pressed = true;
  lv->pressedDouble = isDouble;
  // -1 for a tap beside the items, which is kept too: the parent then hears of a click with no
  // item.
  lv->pressItem = i;
  lv->pressSub = sub;
  lv->pressPt = pt;
  lv->pressKeys = KeyFlags(wParam);
  // Brings the lift here even when the stylus has slid off the window by then.
  SetCapture(lv->hwnd);
}

void OnStylusUp(ListView* lv) {
  if (!lv->pressed) return;
  // Cleared before the capture is released, since the release itself sends WM_CAPTURECHANGED. Each
  // press gives at most one click.
  lv->pressed = false;
  if (GetCapture() == lv->hwnd) ReleaseCapture();
  NMITEMACTIVATE nm{};
  nm.iItem = lv->pressItem;
  nm.iSubItem = lv->pressSub;
  nm.ptAction = lv->pressPt;
  nm.uKeyFlags = lv->pressKeys;
  // The item may have been deleted between press and lift; then the notification goes out without
  // state and lParam.
  if (Valid(lv, nm.iItem)) {
    nm.uNewState = ItemState(lv, nm.iItem);
    nm.lParam = ItemParam(lv, nm.iItem);
  }
  ctl::Notify(lv->hwnd, lv->pressedDouble ? NM_DBLCLK : NM_CLICK, &nm.hdr);
}

void Scroll(ListView* lv, int bar, WORD code, int thumb) {
  DWORD view = View(lv);
  RECT c = Client(lv);
  int rh = RowHeight(lv);
  // Only this bar works in rows. The code below handles pixels for all other cases, including the
  // report's horizontal bar.
  if (bar == SB_VERT && view == LVS_REPORT) {
    int t = lv->top;
    switch (code) {
      case SB_LINEUP: --t; break;
      case SB_LINEDOWN: ++t; break;
      case SB_PAGEUP: t -= RowsPerPage(lv); break;
      case SB_PAGEDOWN: t += RowsPerPage(lv); break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: t = thumb; break;
      case SB_TOP: t = 0; break;
      case SB_BOTTOM: t = MaxTop(lv); break;
      default: return;
    }
    ScrollReportTo(lv, t);
    return;
  }
  int& offset = bar == SB_VERT ? lv->scrollY : lv->scrollX;
  int line = bar == SB_VERT ? rh : 32;
  int page = bar == SB_VERT ? c.bottom : c.right;
  int old = offset;
  switch (code) {
    case SB_LINEUP: offset -= line; break;
    case SB_LINEDOWN: offset += line; break;
    case SB_PAGEUP: offset -= page; break;
    case SB_PAGEDOWN: offset += page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: offset = thumb; break;
    case SB_TOP: offset = 0; break;
    // Far beyond any content; ClampScroll turns it into the real end, so that need not be computed
    // here.
    case SB_BOTTOM: offset = 1 << 28; break;
    default: return;
  }
  ClampScroll(lv);
  // Compared after clamping, so a step at either end causes no repaint.
  if (offset != old) Relayout(lv);
}

void OnHeaderNotify(ListView* lv, NMHDR* hdr) {
  // While OnCreate is still creating the header, its handle is not stored yet, so notifications
  // sent that early do not match and are dropped.
  if (!hdr || hdr->hwndFrom != lv->header) return;
  auto* nm = reinterpret_cast<NMHEADERW*>(hdr);
  switch (hdr->code) {
    case HDN_ITEMCHANGEDW:
    case HDN_ITEMCHANGEDA:
      // Takes over a width dragged in the header. A width that is already known stops here, which
      // is how the echo of the list's own SyncHeaderItem ends.
      if (nm->pitem && (nm->pitem->mask & HDI_WIDTH) && nm->iItem >= 0 &&
          static_cast<size_t>(nm->iItem) < lv->cols.size() && lv->cols[static_cast<size_t>(nm->iItem)].width != nm->pitem->cxy) {
        lv->cols[static_cast<size_t>(nm->iItem)].width = nm->pitem->cxy;
        Relayout(lv);
      }
      break;
    case HDN_ITEMCLICKW:
    case HDN_ITEMCLICKA: {
      if (Style(lv) & LVS_NOSORTHEADER) break;
      NMLISTVIEW cl{};
      // LVN_COLUMNCLICK concerns no item, hence -1; the column goes into iSubItem.
      cl.iItem = -1;
      cl.iSubItem = nm->iItem;
      ctl::Notify(lv->hwnd, LVN_COLUMNCLICK, &cl.hdr);
      break;
    }
    case HDN_DIVIDERDBLCLICKW:
    case HDN_DIVIDERDBLCLICKA: SetColumnWidth(lv, nm->iItem, LVSCW_AUTOSIZE); break;
    default: break;
  }
}

LRESULT OnCreate(ListView* lv) {
  DWORD style = Style(lv);
  DWORD hs = WS_CHILD | HDS_HORZ | ((style & LVS_NOSORTHEADER) ? 0 : HDS_BUTTONS);
  // Created without WS_VISIBLE and with no size; LayoutHeader places it and shows it only in a
  // report that wants a header.
  lv->header = CreateWindowExW(0, kHeaderClass, u"", hs, 0, 0, 0, 0, lv->hwnd, nullptr, nullptr, nullptr);
  // Must come before UpdateScrollBars, which needs the row height made from it.
  lv->fontHeight = ctl::FontHeight(lv->hwnd, FontOf(lv));
  UpdateScrollBars(lv);
  return 0;
}

}  // namespace

LRESULT ListViewWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ListView* lv = Get(hwnd);
  // Messages can arrive before WM_NCCREATE and after WM_NCDESTROY, when there is no state to work
  // on.
  if (!lv && msg != WM_NCCREATE) return DefWindowProcW(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_NCCREATE: {
      auto* created = new ListView;
      created->hwnd = hwnd;
      SetWindowLongW(hwnd, 0, reinterpret_cast<LONG_PTR>(created));
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    case WM_CREATE: return OnCreate(lv);
    case WM_NCDESTROY:
      // Image lists belong to whoever made them; the list never frees them.
      SetWindowLongW(hwnd, 0, 0);
      delete lv;
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_SETFONT:
      lv->font = reinterpret_cast<HFONT>(wParam);
      // Everything measured with the old font is renewed before the layout: the height here, and
      // the label width by marking it unmeasured.
      lv->fontHeight = ctl::FontHeight(hwnd, FontOf(lv));
      lv->labelWidth = -1;
      if (lv->header) SendMessageW(lv->header, WM_SETFONT, wParam, lParam);
      UpdateScrollBars(lv);
      if (LOWORD(static_cast<uintptr_t>(lParam))) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(lv->font);
    case WM_SIZE: UpdateScrollBars(lv); InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_STYLECHANGED: Relayout(lv); return 0;
    // Reports the background as done, because Paint fills it itself; erasing first would make the
    // list flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(lv); return 0;
    // Within a dialog, asks for the arrow keys and characters to come here instead of moving
    // between the controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
      // Focus that arrives by key with no focused row marks the first, so a
      // person sees where it is and the keys start from there.
      if (!lv->focusByStylus && !Valid(lv, lv->focus) && Count(lv) > 0) SetFocusIndex(lv, 0);
      // SetFocusIndex notifies the parent, which may have destroyed the window in reply; from here
      // on only `hwnd` is used.
      if (!IsWindow(hwnd)) return 0;
      InvalidateRect(hwnd, nullptr, TRUE);
      ctl::Notify(hwnd, NM_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      InvalidateRect(hwnd, nullptr, TRUE);
      ctl::Notify(hwnd, NM_KILLFOCUS);
      return 0;
    case WM_KEYDOWN:
      if (OnKey(lv, static_cast<UINT>(wParam))) return 0;
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_CHAR: return 0;
    case WM_LBUTTONDOWN: OnStylusDown(lv, wParam, lParam, false); return 0;
    case WM_LBUTTONDBLCLK: OnStylusDown(lv, wParam, lParam, true); return 0;
    case WM_LBUTTONUP: OnStylusUp(lv); return 0;
    // Losing the capture to another window cancels the press, so the lift that follows gives no
    // click.
    case WM_CAPTURECHANGED: lv->pressed = false; return 0;
    case WM_VSCROLL: Scroll(lv, SB_VERT, LOWORD(wParam), static_cast<int16_t>(HIWORD(wParam))); return 0;
    case WM_HSCROLL: Scroll(lv, SB_HORZ, LOWORD(wParam), static_cast<int16_t>(HIWORD(wParam))); return 0;
    case WM_NOTIFY: OnHeaderNotify(lv, reinterpret_cast<NMHDR*>(lParam)); return 0;

    case LVM_GETBKCOLOR: return static_cast<LRESULT>(lv->bk != CLR_NONE ? lv->bk : GetSysColor(COLOR_WINDOW));
    case LVM_SETBKCOLOR: lv->bk = static_cast<COLORREF>(lParam); InvalidateRect(hwnd, nullptr, TRUE); return TRUE;
    case LVM_GETTEXTCOLOR: return static_cast<LRESULT>(NormalColors(lv).text);
    case LVM_SETTEXTCOLOR: lv->text = static_cast<COLORREF>(lParam); InvalidateRect(hwnd, nullptr, TRUE); return TRUE;
    case LVM_GETTEXTBKCOLOR: return static_cast<LRESULT>(NormalColors(lv).back);
    case LVM_SETTEXTBKCOLOR: lv->textBk = static_cast<COLORREF>(lParam); InvalidateRect(hwnd, nullptr, TRUE); return TRUE;
    case LVM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(wParam == LVSIL_NORMAL ? lv->normal : wParam == LVSIL_SMALL ? lv->small
                                                                          : wParam == LVSIL_STATE ? lv->stateList
                                                                                                  : nullptr);
    case LVM_SETIMAGELIST: {
      HIMAGELIST* slot = wParam == LVSIL_NORMAL  ? &lv->normal
                         : wParam == LVSIL_SMALL ? &lv->small
                         : wParam == LVSIL_STATE ? &lv->stateList
                                                 : nullptr;
      if (!slot) return 0;
      // The previous list goes back to the caller, who still owns it and may want to destroy it.
      HIMAGELIST old = *slot;
      *slot = reinterpret_cast<HIMAGELIST>(lParam);
      Relayout(lv);
      return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETITEMCOUNT: return Count(lv);
    case LVM_SETITEMCOUNT: SetItemCount(lv, static_cast<int>(wParam), static_cast<UINT>(lParam)); return TRUE;
    case LVM_INSERTITEMW: return InsertItem(lv, reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_DELETEITEM: return DeleteItem(lv, static_cast<int>(wParam));
    case LVM_DELETEALLITEMS: DeleteAll(lv); return TRUE;
    case LVM_GETITEMW: return GetItem(lv, reinterpret_cast<LVITEMW*>(lParam));
    case LVM_SETITEMW: return SetItem(lv, reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_GETITEMTEXTW: {
      auto* item = reinterpret_cast<LVITEMW*>(lParam);
      int i = static_cast<int>(wParam);
      if (!item || !Valid(lv, i)) return 0;
      return ctl::CopyText(ItemDisplay(lv, i, item->iSubItem, LVIF_TEXT).text, item->pszText, item->cchTextMax);
    }
    case LVM_SETITEMTEXTW: {
      auto* item = reinterpret_cast<const LVITEMW*>(lParam);
      if (!item) return FALSE;
      // Works on a copy, since index and mask come from the message and the caller's structure is
      // not to be changed.
      LVITEMW copy = *item;
      copy.mask = LVIF_TEXT;
      copy.iItem = static_cast<int>(wParam);
      return SetItem(lv, &copy);
    }
    case LVM_GETITEMSTATE:
      return Valid(lv, static_cast<int>(wParam)) ? static_cast<LRESULT>(ItemState(lv, static_cast<int>(wParam)) & static_cast<UINT>(lParam)) : 0;
    case LVM_SETITEMSTATE: {
      auto* item = reinterpret_cast<const LVITEMW*>(lParam);
      if (!item) return FALSE;
      // Goes through a signed type, so that -1, meaning all items, is recognised.
      int i = static_cast<int>(static_cast<intptr_t>(wParam));
      if (i == -1) {
        SetAll(lv, item->state, item->stateMask);
        return TRUE;
      }
      if (!Valid(lv, i)) return FALSE;
      // Selecting by message keeps to one item as well in a single selection list: the others are
      // deselected first.
      if ((item->stateMask & LVIS_SELECTED) && (item->state & LVIS_SELECTED) && (Style(lv) & LVS_SINGLESEL))
        DeselectAllBut(lv, i);
      return SetOne(lv, i, item->state, item->stateMask);
    }
    case LVM_GETNEXTITEM: return NextItem(lv, static_cast<int>(static_cast<intptr_t>(wParam)), static_cast<UINT>(lParam));
    case LVM_GETSELECTEDCOUNT: {
      int n = 0;
      for (int i = 0; i < Count(lv); ++i)
        if (ItemState(lv, i) & LVIS_SELECTED) ++n;
      return n;
    }
    case LVM_GETSELECTIONMARK: return lv->mark;
    case LVM_SETSELECTIONMARK: {
      int old = lv->mark;
      lv->mark = static_cast<int>(lParam);
      return old;
    }
    case LVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      int i = static_cast<int>(wParam);
      if (!r || !Valid(lv, i)) return FALSE;
      ItemParts p = Layout(lv, i);
      // The rectangle carries the request in its left field, so that must be read before the
      // result overwrites it.
      switch (r->left) {
        case LVIR_ICON: *r = p.icon; break;
        case LVIR_LABEL: *r = p.label; break;
        case LVIR_SELECTBOUNDS: *r = SelectBounds(lv, p); break;
        default: *r = p.bounds; break;
      }
      return TRUE;
    }
    case LVM_GETSUBITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      int i = static_cast<int>(wParam);
      if (!r || !Valid(lv, i) || View(lv) != LVS_REPORT) return FALSE;
      // Both inputs, the sub-item in top and the part in left, are saved before the rectangle is
      // written.
      int sub = r->top, code = r->left;
      if (sub == 0) {
        ItemParts p = Layout(lv, i);
        *r = code == LVIR_ICON ? p.icon : code == LVIR_LABEL ? p.label : p.bounds;
      } else {
        // The cast also turns away a negative sub-item, which becomes a very large number.
        if (static_cast<size_t>(sub) >= lv->cols.size()) return FALSE;
        *r = SubItemRect(lv, i, sub);
      }
      return TRUE;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
      auto* ht = reinterpret_cast<LVHITTESTINFO*>(lParam);
      if (!ht) return -1;
      int sub = 0;
      ht->iItem = HitTest(lv, ht->pt, &ht->flags, &sub);
      ht->iSubItem = msg == LVM_SUBITEMHITTEST ? sub : 0;
      return ht->iItem;
    }
    case LVM_ENSUREVISIBLE: return EnsureVisible(lv, static_cast<int>(wParam), lParam != 0);
    case LVM_SCROLL: {
      int dx = static_cast<int>(wParam), dy = static_cast<int>(lParam);
      if (View(lv) == LVS_REPORT) {
        lv->scrollX += dx;
        // A report moves vertically by whole rows while the message counts pixels. With rows of
        // 32, a dy of 70 moves 2 rows; 10 would give 0 and is raised to 1, so that a small step
        // still moves. Relayout clamps the result.
        int rows = dy / RowHeight(lv);
        if (rows == 0 && dy != 0) rows = dy > 0 ? 1 : -1;
        lv->top += rows;
      } else {
        lv->scrollX += dx;
        lv->scrollY += dy;
      }
      Relayout(lv);
      return TRUE;
    }
    case LVM_REDRAWITEMS:
      for (int i = static_cast<int>(wParam); i <= static_cast<int>(lParam); ++i) InvalidateItem(lv, i);
      return TRUE;
    case LVM_UPDATE: InvalidateItem(lv, static_cast<int>(wParam)); return TRUE;
    case LVM_ARRANGE: Relayout(lv); return TRUE;
    case LVM_GETTOPINDEX: {
      DWORD view = View(lv);
      if (view == LVS_REPORT) return lv->top;
      // The first column on screen times the rows in each: scrolled by 400 with cells of 200 and 6
      // rows, the first item shown is 12.
      if (view == LVS_LIST) return (lv->scrollX / std::max(1, CellWidth(lv))) * RowsPerColumn(lv);
      return 0;
    }
    case LVM_GETCOUNTPERPAGE: {
      DWORD view = View(lv);
      RECT c = Client(lv);
      if (view == LVS_REPORT) return RowsPerPage(lv);
      if (view == LVS_LIST) return RowsPerColumn(lv) * std::max(1, static_cast<int>(c.right) / std::max(1, CellWidth(lv)));
      return Count(lv);
    }
    case LVM_GETORIGIN: {
      auto* pt = reinterpret_cast<POINT*>(lParam);
      if (!pt) return FALSE;
      DWORD view = View(lv);
      if (view == LVS_REPORT || view == LVS_LIST) {
        *pt = POINT{0, 0};
        return FALSE;
      }
      *pt = POINT{0, lv->scrollY};
      return TRUE;
    }
    case LVM_GETVIEWRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return FALSE;
      RECT c = Client(lv);
      SIZE all = ApproximateView(lv, Count(lv), c.right, c.bottom);
      *r = RECT{0, 0, all.cx, all.cy};
      return TRUE;
    }
    case LVM_APPROXIMATEVIEWRECT: {
      RECT c = Client(lv);
      int count = static_cast<int>(static_cast<intptr_t>(wParam));
      // A negative count stands for the current one, and a negative width or height below for that
      // of the client.
      if (count < 0) count = Count(lv);
      int cx = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam)));
      int cy = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam)));
      if (cx < 0) cx = c.right;
      if (cy < 0) cy = c.bottom;
      SIZE s = ApproximateView(lv, count, cx, cy);
      return MAKELONG(static_cast<WORD>(s.cx), static_cast<WORD>(s.cy));
    }
    case LVM_GETITEMSPACING: {
      if (wParam) return MAKELONG(static_cast<WORD>(CellWidth(lv)), static_cast<WORD>(RowHeight(lv)));
      SIZE cell = IconCell(lv);
      return MAKELONG(static_cast<WORD>(cell.cx), static_cast<WORD>(cell.cy));
    }
    case LVM_GETITEMPOSITION: {
      auto* pt = reinterpret_cast<POINT*>(lParam);
      if (!pt || !Valid(lv, static_cast<int>(wParam))) return FALSE;
      ItemParts p = Layout(lv, static_cast<int>(wParam));
      *pt = POINT{p.bounds.left, p.bounds.top};
      return TRUE;
    }
    case LVM_SETITEMPOSITION: return Valid(lv, static_cast<int>(wParam));  // always arranged
    case LVM_SORTITEMS: SortItems(lv, reinterpret_cast<PFNLVCOMPARE>(lParam), static_cast<LPARAM>(wParam)); return TRUE;
    case LVM_FINDITEMW: return FindItem(lv, static_cast<int>(static_cast<intptr_t>(wParam)), reinterpret_cast<const LVFINDINFOW*>(lParam));
    case LVM_GETSTRINGWIDTHW:
      return lParam ? ctl::TextWidth(hwnd, FontOf(lv), ctl::ReadText(reinterpret_cast<const char16_t*>(lParam))) : 0;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      DWORD old = lv->exStyle;
      // A mask of 0 means that all bits are replaced. Otherwise only the masked ones change: old
      // 0x21 with mask 0x04 and value 0x04 gives 0x25.
      DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
      lv->exStyle = (old & ~mask) | (static_cast<DWORD>(lParam) & mask);
      // Items from before the check boxes were switched on get an empty box, as InsertItem gives
      // to new ones; those with a state image keep it.
      if ((lv->exStyle & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES))
        for (Item& it : lv->items)
          if (!(it.state & LVIS_STATEIMAGEMASK)) it.state |= INDEXTOSTATEIMAGEMASK(1);
      Relayout(lv);
      return static_cast<LRESULT>(old);
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return static_cast<LRESULT>(lv->exStyle);
    case LVM_GETHEADER: return reinterpret_cast<LRESULT>(lv->header);
    case LVM_INSERTCOLUMNW: {
      auto* in = reinterpret_cast<const LVCOLUMNW*>(lParam);
      if (!in) return -1;
      int at = std::clamp(static_cast<int>(wParam), 0, static_cast<int>(lv->cols.size()));
      Column col;
      // The default when the caller names no sub-item; StoreColumn replaces it if the mask has
      // LVCF_SUBITEM.
      col.subItem = at;
      StoreColumn(&col, in);
      lv->cols.insert(lv->cols.begin() + at, col);
      SyncHeaderItem(lv, at, true);
      Relayout(lv);
      return at;
    }
    case LVM_SETCOLUMNW: {
      auto* in = reinterpret_cast<const LVCOLUMNW*>(lParam);
      // WPARAM is unsigned, so a negative index is very large here and fails the same test.
      if (!in || wParam >= lv->cols.size()) return FALSE;
      StoreColumn(&lv->cols[wParam], in);
      SyncHeaderItem(lv, static_cast<int>(wParam), false);
      Relayout(lv);
      return TRUE;
    }
    case LVM_GETCOLUMNW: {
      auto* out = reinterpret_cast<LVCOLUMNW*>(lParam);
      if (!out || wParam >= lv->cols.size()) return FALSE;
      const Column& col = lv->cols[wParam];
      if (out->mask & LVCF_FMT) out->fmt = col.fmt;
      if (out->mask & LVCF_WIDTH) out->cx = col.width;
      if (out->mask & LVCF_TEXT) ctl::CopyText(col.text, out->pszText, out->cchTextMax);
      if (out->mask & LVCF_SUBITEM) out->iSubItem = col.subItem;
      if (out->mask & LVCF_IMAGE) out->iImage = col.image;
      if (out->mask & LVCF_ORDER) out->iOrder = static_cast<int>(wParam);
      return TRUE;
    }
    case LVM_DELETECOLUMN:
      if (wParam >= lv->cols.size()) return FALSE;
      // Removed here and in the header at the same index, so the positions in both keep matching.
      lv->cols.erase(lv->cols.begin() + static_cast<std::ptrdiff_t>(wParam));
      if (lv->header) SendMessageW(lv->header, HDM_DELETEITEM, wParam, 0);
      Relayout(lv);
      return TRUE;
    case LVM_GETCOLUMNWIDTH: {
      if (View(lv) == LVS_LIST) return CellWidth(lv);
      return wParam < lv->cols.size() ? lv->cols[wParam].width : 0;
    }
    case LVM_SETCOLUMNWIDTH:
      // The low word is read as a signed number, which is what lets the negative LVSCW_AUTOSIZE
      // values through to SetColumnWidth.
      return SetColumnWidth(lv, static_cast<int>(wParam), static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam))));
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace plat
