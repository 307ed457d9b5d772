// Lets a page laid out for the portrait screen use the landscape one: controls
// that end at the layout's right edge follow the window's right edge (push
// buttons and controls of the right half move, the others grow), and a
// control that ends just before a moved one grows with it. Only left edges
// and widths change; heights and the scroll position stay. UI thread only.
#pragma once
#include <vector>

#include "platform/windows/WinTypes.h"

class WidthFit {
 public:
  // Run on every WM_SIZE. The first call that finds children takes their
  // places as the layout; later calls place them from it again, so turning
  // back gives the layout's own places.
  void Apply(plat::HWND window);

 private:
  enum class How { kKeep, kGrow, kMove };
  struct Child {
    plat::HWND hwnd;
    int left;
    int width;
    How how;
  };
  void Record(plat::HWND window);

  std::vector<Child> m_children;
  int m_layoutWidth = 0;
};
