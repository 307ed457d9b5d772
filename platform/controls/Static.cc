// The static control; see Static.h.
#include "platform/controls/Static.h"

#include "platform/controls/ControlState_private.h"
#include "platform/drawing/SystemColors.h"
#include "platform/windows/Dialog.h"
#include "platform/windows/DialogManager.h"
#include "platform/windows/Paint.h"

namespace plat {
namespace {

constexpr WPARAM kStaticBitmap = 0;
constexpr WPARAM kStaticIcon = 1;

// One of these hangs on each static window. The three handles are borrowed: nothing here deletes
// them, so whoever set them must keep them alive while they are set. Bitmap and icon have separate
// slots, and setting one leaves the other in place.
struct StaticState {
  HFONT font = nullptr;
  HBITMAP bitmap = nullptr;
  HICON icon = nullptr;
  HWND passTarget = nullptr;
};

SIZE ImageSize(const StaticState& s) {
  if (s.bitmap) {
    BITMAP bm{};
    GetObject(s.bitmap, sizeof bm, &bm);
    return SIZE{bm.bmWidth, bm.bmHeight};
  }
  if (s.icon) {
    // GetIconInfo hands back fresh copies of the icon's bitmaps, which belong to the caller. Both
    // must be deleted here, or each size query would leak two GDI bitmaps.
    ICONINFO ii{};
    if (!GetIconInfo(s.icon, &ii)) return SIZE{0, 0};
    BITMAP bm{};
    GetObject(ii.hbmColor ? ii.hbmColor : ii.hbmMask, sizeof bm, &bm);
    if (ii.hbmColor) DeleteObject(ii.hbmColor);
    if (ii.hbmMask) DeleteObject(ii.hbmMask);
    return SIZE{bm.bmWidth, bm.bmHeight};
  }
  return SIZE{0, 0};
}

// Swaps the handle in the slot for the type and answers the old one, so the caller can free it. An
// unknown type changes nothing and answers 0.
LRESULT SetImage(HWND hwnd, StaticState* s, WPARAM type, LPARAM handle) {
  LRESULT old = 0;
  if (type == kStaticBitmap) {
    old = reinterpret_cast<LRESULT>(s->bitmap);
    s->bitmap = reinterpret_cast<HBITMAP>(handle);
  } else if (type == kStaticIcon) {
    old = reinterpret_cast<LRESULT>(s->icon);
    s->icon = reinterpret_cast<HICON>(handle);
  } else {
    return 0;
  }
  if (!(ctl::StyleOf(hwnd) & SS_CENTERIMAGE)) {
    SIZE sz = ImageSize(*s);
    // A null handle measures 0 by 0, so clearing the image leaves the window at its last size. A
    // 32 by 32 bitmap put in a 100 by 20 control makes the window 32 by 32, its position and
    // z-order unchanged.
    if (sz.cx > 0 && sz.cy > 0) SetWindowPos(hwnd, nullptr, 0, 0, sz.cx, sz.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  InvalidateRect(hwnd, nullptr, TRUE);
  return old;
}

void Paint(HWND hwnd, StaticState* s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  RECT r{};
  GetClientRect(hwnd, &r);
  HBRUSH brush = ctl::ControlColors(hwnd, dc, WM_CTLCOLORSTATIC);
  // Covers the whole client area because WM_ERASEBKGND is answered without painting.
  FillRect(dc, &r, brush);
  const DWORD style = ctl::StyleOf(hwnd);
  const DWORD type = style & SS_TYPEMASK;
  if (type == SS_BITMAP || type == SS_ICON) {
    SIZE sz = ImageSize(*s);
    int x = 0, y = 0;
    if (style & SS_CENTERIMAGE) {
      // In a client 100 wide a 32-wide image starts at 34. A larger image gets a negative offset,
      // (20 - 32) / 2 = -6, and is cropped evenly on both sides.
      x = (r.right - sz.cx) / 2;
      y = (r.bottom - sz.cy) / 2;
    }
    if (type == SS_BITMAP && s->bitmap) {
      HDC mem = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(mem, s->bitmap);
      BitBlt(dc, x, y, sz.cx, sz.cy, mem, 0, 0, SRCCOPY);
      // The bitmap has to leave the memory DC before the DC goes, since it can be selected into
      // only one DC at a time and its owner may want it next.
      SelectObject(mem, old);
      DeleteDC(mem);
    } else if (type == SS_ICON && s->icon) {
      DrawIcon(dc, x, y, s->icon);
    }
    EndPaint(hwnd, &ps);
    return;
  }
  std::u16string text = GetWindowTextString(hwnd);
  if (!text.empty()) {
    // Types other than centre, right and left get no DT_WORDBREAK, so their text breaks only at
    // its own line breaks.
    unsigned format = DT_EXPANDTABS;
    if (type == SS_CENTER) format |= DT_CENTER | DT_WORDBREAK;
    else if (type == SS_RIGHT) format |= DT_RIGHT | DT_WORDBREAK;
    else if (type == SS_LEFT) format |= DT_LEFT | DT_WORDBREAK;
    if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
    // DT_VCENTER works only together with DT_SINGLELINE, so centring gives up word wrapping.
    if (style & SS_CENTERIMAGE) format = (format & ~DT_WORDBREAK) | DT_VCENTER | DT_SINGLELINE;
    HGDIOBJ oldFont = SelectObject(dc, ctl::FontOr(s->font));
    SetBkMode(dc, TRANSPARENT);
    // Set after ControlColors has run, so the grey of a disabled label wins over a text colour the
    // parent chose.
    if (style & WS_DISABLED) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawText(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
    SelectObject(dc, oldFont);
  }
  EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  StaticState* s = ctl::AttachState<StaticState>(hwnd, msg);
  if (!s) return DefWindowProcW(hwnd, msg, wParam, lParam);
  const bool notify = (ctl::StyleOf(hwnd) & SS_NOTIFY) != 0;
  switch (msg) {
    case WM_PAINT: Paint(hwnd, s); return 0;
    case WM_PAINTFILLSCLIENT:
      return ctl::CoversArea(ctl::ControlColors(hwnd, reinterpret_cast<HDC>(wParam), WM_CTLCOLORSTATIC));
    case WM_ERASEBKGND: return 1;  // the paint fills
    case WM_SETTEXT: {
      // The default procedure stores the text first; Paint reads it back from the window.
      LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wParam);
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_ENABLE:
      if (notify) ctl::NotifyParent(hwnd, wParam ? STN_ENABLE : STN_DISABLE);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_STYLECHANGED: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case STM_SETIMAGE: return SetImage(hwnd, s, wParam, lParam);
    case STM_GETIMAGE:
      return wParam == kStaticBitmap ? reinterpret_cast<LRESULT>(s->bitmap)
                                    : wParam == kStaticIcon ? reinterpret_cast<LRESULT>(s->icon) : 0;
    // This message carries its handle in wParam, where STM_SETIMAGE has it in lParam.
    case STM_SETICON: return SetImage(hwnd, s, kStaticIcon, static_cast<LPARAM>(wParam));
    case STM_GETICON: return reinterpret_cast<LRESULT>(s->icon);
    case WM_LBUTTONDOWN:
      if (notify) {
        ctl::NotifyParent(hwnd, STN_CLICKED);
        return 0;
      }
      break;
    case WM_LBUTTONDBLCLK:
      if (notify) {
        ctl::NotifyParent(hwnd, STN_DBLCLK);
        return 0;
      }
      break;
    default: break;
  }
  // Reached by taps only without SS_NOTIFY. The target is kept in the state, so it lasts from one
  // message to the next.
  if (!notify && ctl::PassStylusThrough(hwnd, msg, wParam, lParam, &s->passTarget)) return 0;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace plat
