// System colours and metrics; see SystemColors.h.
#include "platform/drawing/SystemColors.h"

#include <atomic>

#include "platform/drawing/Gdi_private.h"
#include "platform/drawing/Metrics.h"
#include "platform/drawing/Screen.h"
#include "platform/drawing/Surface.h"

namespace plat {
namespace {

constexpr COLORREF kDefaults[kSysColorCount] = {
    RGB(200, 200, 200),  // scroll bar
    RGB(0, 102, 153),    // background
    RGB(0, 72, 160),     // active caption
    RGB(160, 184, 216),  // inactive caption
    RGB(255, 255, 255),  // menu
    RGB(255, 255, 255),  // window
    RGB(0, 0, 0),        // window frame
    RGB(0, 0, 0),        // menu text
    RGB(0, 0, 0),        // window text
    RGB(255, 255, 255),  // caption text
    RGB(192, 192, 192),  // active border
    RGB(192, 192, 192),  // inactive border
    RGB(128, 128, 128),  // application workspace
    RGB(0, 90, 200),     // highlight
    RGB(255, 255, 255),  // highlight text
    RGB(216, 224, 240),  // button face
    RGB(128, 136, 160),  // button shadow
    RGB(128, 128, 128),  // grey text
    RGB(0, 0, 0),        // button text
    RGB(224, 224, 224),  // inactive caption text
    RGB(255, 255, 255),  // button highlight
    RGB(64, 64, 64),     // 3-D dark shadow
    RGB(232, 236, 248),  // 3-D light
    RGB(0, 0, 0),        // info text
    RGB(255, 255, 225),  // info background
    RGB(216, 224, 240),  // static
    RGB(0, 0, 0),        // static text
    RGB(0, 112, 200),    // gradient active caption
    RGB(184, 204, 232),  // gradient inactive caption
    RGB(0, 48, 120),     // title bar gradient, left
    RGB(0, 96, 176),     // title bar gradient, right
    RGB(255, 255, 255),  // title bar text
    RGB(48, 64, 96),     // soft-key bar
    RGB(255, 255, 255),  // soft-key bar text
};

std::atomic<COLORREF>* Colors() {
  static std::atomic<COLORREF>* c = [] {
    auto* a = new std::atomic<COLORREF>[kSysColorCount];
    for (int i = 0; i < kSysColorCount; ++i) a[i] = kDefaults[i];
    return a;
  }();
  return c;
}

int Index(int index) { return index & ~SYS_COLOR_INDEX_FLAG; }

}  // namespace

COLORREF GetSysColor(int index) {
  int i = Index(index);
  if (i < 0 || i >= kSysColorCount) return 0;
  return Colors()[i].load();
}

HBRUSH GetSysColorBrush(int index) {
  // Made once for every index, so any thread may ask.
  static gdi::BrushObj* const* brushes = [] {
    auto** b = new gdi::BrushObj*[kSysColorCount];
    for (int i = 0; i < kSysColorCount; ++i) {
      b[i] = new gdi::BrushObj;
      b[i]->lb = {BS_SOLID, 0, 0};
      b[i]->sysColor = i;
      b[i]->stock = true;
    }
    return b;
  }();
  int i = Index(index);
  if (i < 0 || i >= kSysColorCount) return nullptr;
  return brushes[i];
}

bool SetSysColors(int count, const int* indices, const COLORREF* colors) {
  if (count < 0 || (count > 0 && (!indices || !colors))) return false;
  for (int n = 0; n < count; ++n) {
    int i = Index(indices[n]);
    if (i >= 0 && i < kSysColorCount) Colors()[i] = colors[n] & 0xFFFFFF;
  }
  return true;
}

int GetSystemMetrics(int index) {
  const Surface* s = GetScreenSurface();
  using namespace metrics;
  switch (index) {
    case SM_CXSCREEN: return s->width();
    case SM_CYSCREEN: return s->height();
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return kScrollBar;
    case SM_CYCAPTION: return kCaption;
    case SM_CYMENU: return kSoftKeyBar;
    case SM_CXBORDER:
    case SM_CYBORDER: return kBorder;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return kDlgFrame;
    case SM_CXEDGE:
    case SM_CYEDGE: return kEdge;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 64;
    case SM_CXSMICON:
    case SM_CYSMICON: return 32;
    case SM_CXFULLSCREEN: return s->width();
    case SM_CYFULLSCREEN: return s->height() - kTitleBar - kSoftKeyBar;
    case SM_MOUSEPRESENT: return 0;
    case SM_DEBUG: return 0;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 8;
    case SM_CYTITLEBAR_PHONE: return kTitleBar;
    case SM_CYSOFTKEYBAR_PHONE: return kSoftKeyBar;
  }
  return 0;
}

}  // namespace plat
