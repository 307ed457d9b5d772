// The header control: items, painting, taps and divider tracking.
#include "platform/controls/Header.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/controls/CommonControls_private.h"
#include "platform/drawing/GdiFrames.h"
#include "platform/drawing/SystemColors.h"
#include "platform/windows/Paint.h"

namespace plat {
namespace {

// Runs a row of column headers from a heap-allocated Header kept in the window's extra bytes, made
// at WM_NCCREATE and freed at WM_NCDESTROY. Columns store no position: painting, hit tests and
// rectangles add up the widths from the left. A press goes through HitTest and becomes either a
// divider drag or a possible tap, and the Header's fields carry that choice to the move and lift
// handlers. Drag widths go through ChangeWidth, which asks the parent before storing and tells it
// afterwards.
constexpr int kDividerSlop = 8;  // pixels either side of a divider that grab it
constexpr int kTextMargin = 8;

// The defaults stand for whatever an insert leaves out of its mask. An image of -1 draws none,
// even with HDF_IMAGE set.
struct HeaderItem {
  int width = 0;
  int fmt = HDF_LEFT | HDF_STRING;
  std::u16string text;
  int image = -1;
  LPARAM lParam = 0;
};

// The font and image list are borrowed handles: deleting this struct does not delete them.
struct Header {
  std::vector<HeaderItem> items;
  HIMAGELIST images = nullptr;
  HFONT font = nullptr;
  int tracking = -1;     // item whose divider is dragged
  // Each drag width is worked out from these two start values, not from the previous move, so a
  // clamped or refused step leaves no drift.
  int trackStartX = 0;
  int trackStartWidth = 0;
  int pressed = -1;      // item under a stylus down (for the tap)
  int height = -1;       // HeaderHeightFor, -1 until measured for the font and images
};

Header* Get(HWND hwnd) { return reinterpret_cast<Header*>(GetWindowLongW(hwnd, 0)); }

HFONT FontOf(const Header* h) { return h->font ? h->font : ctl::DefaultFont(); }

// The index must be valid; callers check it first. With widths 50, 80 and 30, index 2 spans x 130
// to 160.
RECT ItemRect(HWND hwnd, const Header* h, int index) {
  RECT c{};
  GetClientRect(hwnd, &c);
  int x = 0;
  for (int i = 0; i < index; ++i) x += h->items[static_cast<size_t>(i)].width;
  return RECT{x, 0, x + h->items[static_cast<size_t>(index)].width, c.bottom};
}

// The item under a point and whether the point is on its right divider.
int HitTest(HWND hwnd, const Header* h, POINT p, UINT* flags) {
  int x = 0;
  // Dividers first, from the right, so a zero-width column can be grown.
  for (int i = static_cast<int>(h->items.size()) - 1; i >= 0; --i) {
    int right = 0;
    for (int k = 0; k <= i; ++k) right += h->items[static_cast<size_t>(k)].width;
    // The test is half open and ignores y: a divider at 100 is grabbed from x 92 to 107. With
    // widths 100 and 0 both dividers lie at 100, and the scan from the right returns the
    // zero-width column.
    if (p.x >= right - kDividerSlop && p.x < right + kDividerSlop) {
      *flags = HHT_ONDIVIDER;
      return i;
    }
  }
  RECT c{};
  GetClientRect(hwnd, &c);
  for (size_t i = 0; i < h->items.size(); ++i) {
    int w = h->items[i].width;
    if (p.x >= x && p.x < x + w && p.y >= 0 && p.y < c.bottom) {
      *flags = HHT_ONHEADER;
      return static_cast<int>(i);
    }
    x += w;
  }
  *flags = HHT_NOWHERE;
  return -1;
}

// Returns the parent's answer, which callers read as a refusal when nonzero. hdr is the first
// member of NMHEADERW, so the receiver can cast its address back to the whole struct; hdi is null
// for taps.
LRESULT NotifyItem(HWND hwnd, UINT code, int item, HDITEMW* hdi) {
  NMHEADERW nm{};
  nm.iItem = item;
  nm.iButton = 0;
  nm.pitem = hdi;
  return ctl::Notify(hwnd, code, &nm.hdr);
}

// Width change with HDN_ITEMCHANGING (TRUE refuses) and HDN_ITEMCHANGED.
void ChangeWidth(HWND hwnd, Header* h, int item, int width) {
  width = std::max(0, width);
  HDITEMW hdi{};
  hdi.mask = HDI_WIDTH;
  hdi.cxy = width;
  if (NotifyItem(hwnd, HDN_ITEMCHANGINGW, item, &hdi)) return;
  // Stores the clamped width, not hdi.cxy, so a handler can refuse a width but cannot replace it
  // by editing the struct.
  h->items[static_cast<size_t>(item)].width = width;
  InvalidateRect(hwnd, nullptr, TRUE);
  NotifyItem(hwnd, HDN_ITEMCHANGEDW, item, &hdi);
}

// Writes only the fields named in the caller's mask; the others keep what the caller had in them.
void FillItem(const HeaderItem& it, HDITEMW* out) {
  if (out->mask & HDI_WIDTH) out->cxy = it.width;
  if (out->mask & HDI_FORMAT) out->fmt = it.fmt;
  if (out->mask & HDI_LPARAM) out->lParam = it.lParam;
  if (out->mask & HDI_IMAGE) out->iImage = it.image;
  if (out->mask & HDI_TEXT) ctl::CopyText(it.text, out->pszText, out->cchTextMax);
}

// Fields outside the mask keep their values, so the same code serves a fresh item with defaults
// and a partial update of an old one.
void StoreItem(HeaderItem* it, const HDITEMW* in) {
  if (in->mask & HDI_WIDTH) it->width = std::max(0, in->cxy);
  if (in->mask & HDI_FORMAT) it->fmt = in->fmt;
  if (in->mask & HDI_LPARAM) it->lParam = in->lParam;
  if (in->mask & HDI_IMAGE) it->image = in->iImage;
  if (in->mask & HDI_TEXT) it->text = ctl::ReadText(in->pszText);
}

void Paint(HWND hwnd, Header* h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT c{};
  GetClientRect(hwnd, &c);
  // The whole client area is filled here because WM_ERASEBKGND erases nothing; this also covers
  // the strip right of the last column.
  FillRect(dc, &c, GetSysColorBrush(COLOR_BTNFACE));
  HGDIOBJ oldFont = SelectObject(dc, FontOf(h));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  int imgW = 0, imgH = 0;
  if (h->images) ImageList_GetIconSize(h->images, &imgW, &imgH);
  int x = 0;
  for (const HeaderItem& it : h->items) {
    RECT r{x, 0, x + it.width, c.bottom};
    // x moves on before the skip below, or the columns after a skipped one would be drawn too far
    // left.
    x += it.width;
    if (r.right <= ps.rcPaint.left || r.left >= ps.rcPaint.right || it.width <= 0) continue;
    RECT edge = r;
    DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT | BF_SOFT);
    RECT text{r.left + kTextMargin, r.top, r.right - kTextMargin, r.bottom};
    bool image = h->images && (it.fmt & HDF_IMAGE) && it.image >= 0;
    if (image) {
      int iy = r.top + (c.bottom - imgH) / 2;
      if (it.fmt & HDF_BITMAP_ON_RIGHT) {
        // For a column from 0 to 100 the text area is 8 to 92, so a 16-pixel image starts at 76
        // and the text ends at 74. In a narrow column the image starts at the left margin instead.
        int ix = std::max(text.left, text.right - imgW);
        ImageList_Draw(h->images, it.image, dc, ix, iy, ILD_TRANSPARENT);
        text.right = ix - 2;
      } else {
        ImageList_Draw(h->images, it.image, dc, text.left, iy, ILD_TRANSPARENT);
        // With the same column and image, the text starts at 8 + 16 + 2 = 26.
        text.left += imgW + 2;
      }
    }
    unsigned align = (it.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT    ? DT_RIGHT
                     : (it.fmt & HDF_JUSTIFYMASK) == HDF_CENTER ? DT_CENTER
                                                                : DT_LEFT;
    // A narrow column can leave no room between the margins and the image, and then no text is
    // drawn.
    if (text.right > text.left)
      DrawText(dc, it.text.c_str(), static_cast<int>(it.text.size()), &text,
               align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
  SelectObject(dc, oldFont);
  EndPaint(hwnd, &ps);
}

}  // namespace

int HeaderHeightFor(HWND header) {
  Header* h = Get(header);
  if (!h) return 0;
  // Measured on first use and kept; WM_SETFONT and HDM_SETIMAGELIST put back -1 to force a new
  // measurement. A 16-pixel font with 20-pixel images gives 28.
  if (h->height < 0) {
    int imgW = 0, imgH = 0;
    if (h->images) ImageList_GetIconSize(h->images, &imgW, &imgH);
    h->height = std::max(ctl::FontHeight(header, FontOf(h)), imgH) + 8;
  }
  return h->height;
}

LRESULT HeaderWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Header* h = Get(hwnd);
  // Messages that arrive before WM_NCCREATE or after WM_NCDESTROY find no Header and get default
  // handling.
  if (!h && msg != WM_NCCREATE) return DefWindowProcW(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_NCCREATE:
      SetWindowLongW(hwnd, 0, reinterpret_cast<LONG_PTR>(new Header));
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_NCDESTROY:
      // The slot is cleared before the delete, so a later message finds null and not a dangling
      // pointer.
      SetWindowLongW(hwnd, 0, 0);
      delete h;
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_SETFONT:
      h->font = reinterpret_cast<HFONT>(wParam);
      h->height = -1;
      if (LOWORD(static_cast<uintptr_t>(lParam))) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(h->font);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(hwnd, h); return 0;
    case HDM_GETITEMCOUNT: return static_cast<LRESULT>(h->items.size());
    case HDM_INSERTITEMW: {
      auto* in = reinterpret_cast<const HDITEMW*>(lParam);
      if (!in) return -1;
      // An index past the end appends: 10 in a header of three items becomes 3, and 3 is returned.
      size_t at = std::min(static_cast<size_t>(wParam), h->items.size());
      HeaderItem it;
      StoreItem(&it, in);
      h->items.insert(h->items.begin() + static_cast<std::ptrdiff_t>(at), it);
      InvalidateRect(hwnd, nullptr, TRUE);
      return static_cast<LRESULT>(at);
    }
    case HDM_DELETEITEM:
      if (wParam >= h->items.size()) return FALSE;
      h->items.erase(h->items.begin() + static_cast<std::ptrdiff_t>(wParam));
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case HDM_GETITEMW: {
      auto* out = reinterpret_cast<HDITEMW*>(lParam);
      if (!out || wParam >= h->items.size()) return FALSE;
      FillItem(h->items[wParam], out);
      return TRUE;
    }
    case HDM_SETITEMW: {
      auto* in = reinterpret_cast<const HDITEMW*>(lParam);
      if (!in || wParam >= h->items.size()) return FALSE;
      // Both notifications get this copy while StoreItem reads the caller's struct, so a handler's
      // edits to the copy's own fields are not stored.
      HDITEMW copy = *in;
      if (NotifyItem(hwnd, HDN_ITEMCHANGINGW, static_cast<int>(wParam), &copy)) return FALSE;
      StoreItem(&h->items[wParam], in);
      InvalidateRect(hwnd, nullptr, TRUE);
      NotifyItem(hwnd, HDN_ITEMCHANGEDW, static_cast<int>(wParam), &copy);
      return TRUE;
    }
    case HDM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r || wParam >= h->items.size()) return FALSE;
      *r = ItemRect(hwnd, h, static_cast<int>(wParam));
      return TRUE;
    }
    case HDM_SETIMAGELIST: {
      HIMAGELIST old = h->images;
      // The previous list is handed back to the caller, not destroyed here.
      h->images = reinterpret_cast<HIMAGELIST>(lParam);
      h->height = -1;
      InvalidateRect(hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case HDM_GETIMAGELIST: return reinterpret_cast<LRESULT>(h->images);
    case HDM_LAYOUT: {
      auto* lay = reinterpret_cast<HDLAYOUT*>(lParam);
      if (!lay || !lay->prc || !lay->pwpos) return FALSE;
      // A hidden header takes no height, so the caller's rectangle stays as it was. Otherwise a
      // rectangle with top 0 and a height of 24 puts the header at 0 and leaves the remaining area
      // starting at 24.
      int height = (GetWindowLongW(hwnd, GWL_STYLE) & HDS_HIDDEN) ? 0 : HeaderHeightFor(hwnd);
      *lay->pwpos = WINDOWPOS{hwnd, nullptr, lay->prc->left, lay->prc->top, lay->prc->right - lay->prc->left, height, 0};
      lay->prc->top += height;
      return TRUE;
    }
    case HDM_HITTEST: {
      auto* ht = reinterpret_cast<HDHITTESTINFO*>(lParam);
      if (!ht) return -1;
      ht->iItem = HitTest(hwnd, h, ht->pt, &ht->flags);
      return ht->iItem;
    }
    case WM_LBUTTONDOWN: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      UINT flags = 0;
      int item = HitTest(hwnd, h, p, &flags);
      h->pressed = -1;
      if (item < 0) return 0;
      if (flags == HHT_ONDIVIDER) {
        HDITEMW hdi{};
        hdi.mask = HDI_WIDTH;
        hdi.cxy = h->items[static_cast<size_t>(item)].width;
        // A refusal returns before tracking and capture are set, so the moves that follow change
        // nothing.
        if (NotifyItem(hwnd, HDN_BEGINTRACKW, item, &hdi)) return 0;
        h->tracking = item;
        h->trackStartX = p.x;
        h->trackStartWidth = h->items[static_cast<size_t>(item)].width;
      } else {
        h->pressed = item;
      }
      // Capture keeps the moves and the lift coming here when the stylus leaves the header.
      SetCapture(hwnd);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (h->tracking >= 0 && GetCapture() == hwnd) {
        // A drag begun at x 98 on a 100-pixel column gives 132 at x 130; far to the left it stops
        // at 0.
        int width = std::max(0, h->trackStartWidth + GET_X_LPARAM(lParam) - h->trackStartX);
        HDITEMW hdi{};
        hdi.mask = HDI_WIDTH;
        hdi.cxy = width;
        // A nonzero answer to HDN_TRACK skips this step only, and the next move asks again.
        if (!NotifyItem(hwnd, HDN_TRACKW, h->tracking, &hdi)) ChangeWidth(hwnd, h, h->tracking, width);
      }
      return 0;
    case WM_LBUTTONUP: {
      // Capture goes last: WM_CAPTURECHANGED forgets the drag.
      int tracking = h->tracking, pressed = h->pressed;
      h->tracking = h->pressed = -1;
      if (GetCapture() == hwnd) ReleaseCapture();
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (tracking >= 0) {
        int item = tracking;
        int width = std::max(0, h->trackStartWidth + p.x - h->trackStartX);
        // The last move has usually set this width already, and the test avoids a second pair of
        // change notifications.
        if (width != h->items[static_cast<size_t>(item)].width) ChangeWidth(hwnd, h, item, width);
        HDITEMW hdi{};
        hdi.mask = HDI_WIDTH;
        // Reports the stored width, so a parent that refused the change sees the width still in
        // force.
        hdi.cxy = h->items[static_cast<size_t>(item)].width;
        NotifyItem(hwnd, HDN_ENDTRACKW, item, &hdi);
        return 0;
      }
      UINT flags = 0;
      int item = HitTest(hwnd, h, p, &flags);
      // A tap counts only when press and lift hit the same item away from its dividers; sliding to
      // a neighbour cancels it.
      if (pressed >= 0 && item == pressed && flags == HHT_ONHEADER &&
          (GetWindowLongW(hwnd, GWL_STYLE) & HDS_BUTTONS))
        NotifyItem(hwnd, HDN_ITEMCLICKW, item, nullptr);
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      UINT flags = 0;
      int item = HitTest(hwnd, h, p, &flags);
      if (item >= 0 && flags == HHT_ONDIVIDER) NotifyItem(hwnd, HDN_DIVIDERDBLCLICKW, item, nullptr);
      else if (item >= 0) NotifyItem(hwnd, HDN_ITEMDBLCLICKW, item, nullptr);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // A drag that loses capture this way sends no HDN_ENDTRACK and keeps the last width stored.
      h->tracking = -1;
      h->pressed = -1;
      return 0;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace plat
