#include "quillo/foundation/WidthFit.h"

#include <algorithm>

#include "platform/windows/Controls.h"
#include "platform/windows/Metrics.h"
#include "platform/windows/Windows.h"

using namespace plat;

namespace {

// Pixels within which an edge counts as the layout's right edge, and the
// gap between a field and the button beside it.
constexpr int kEdgeSlack = 4;
constexpr int kBesideGap = 12;

RECT ClientRectOf(HWND window, HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
  MapWindowPoints(nullptr, window, corners, 2);
  return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

bool IsPushButton(HWND child) {
  if (GetClassNameString(child) != u"Button") return false;
  const DWORD type = static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE)) & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

}  // namespace

void WidthFit::Record(HWND window) {
  std::vector<RECT> rects;
  int minLeft = 0x7fffffff, maxRight = 0;
  for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const RECT r = ClientRectOf(window, c);
    m_children.push_back({c, static_cast<int>(r.left), static_cast<int>(r.right - r.left), How::kKeep});
    rects.push_back(r);
    minLeft = std::min(minLeft, static_cast<int>(r.left));
    maxRight = std::max(maxRight, static_cast<int>(r.right));
  }
  if (m_children.empty()) return;
  // The layout is as wide as its content with the same margin on both sides.
  m_layoutWidth = maxRight + std::max(0, minLeft);
  for (size_t i = 0; i < m_children.size(); ++i) {
    if (rects[i].right < maxRight - kEdgeSlack) continue;
    const bool move = IsPushButton(m_children[i].hwnd) || rects[i].left > m_layoutWidth / 2;
    m_children[i].how = move ? How::kMove : How::kGrow;
  }
  // A field beside a moved button grows up to it.
  for (size_t i = 0; i < m_children.size(); ++i) {
    if (m_children[i].how != How::kKeep) continue;
    for (size_t j = 0; j < m_children.size(); ++j) {
      if (m_children[j].how != How::kMove) continue;
      const RECT& a = rects[i];
      const RECT& b = rects[j];
      const bool beside = a.right <= b.left && b.left - a.right <= kBesideGap;
      const bool sameRows = a.top < b.bottom && b.top < a.bottom;
      if (beside && sameRows) m_children[i].how = How::kGrow;
    }
  }
}

void WidthFit::Apply(HWND window) {
  if (!window) return;
  if (m_children.empty()) Record(window);
  if (m_children.empty()) return;
  // Portrait keeps the layout as drawn: it was made for that screen.
  const bool landscape = GetSystemMetrics(SM_CXSCREEN) > GetSystemMetrics(SM_CYSCREEN);
  RECT client{};
  GetClientRect(window, &client);
  const int extra = landscape ? std::max(0, static_cast<int>(client.right) - m_layoutWidth) : 0;
  for (const Child& c : m_children) {
    if (c.how == How::kKeep || !IsWindow(c.hwnd)) continue;
    const RECT now = ClientRectOf(window, c.hwnd);
    const int left = c.how == How::kMove ? c.left + extra : c.left;
    const int width = c.how == How::kGrow ? c.width + extra : c.width;
    if (now.left == left && now.right - now.left == width) continue;
    SetWindowPos(c.hwnd, nullptr, left, now.top, width, now.bottom - now.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}
