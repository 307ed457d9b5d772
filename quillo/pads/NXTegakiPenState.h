// The pen of the handwritten page as its tool page keeps it: the page writes
// it on every tool command, the pen state bar shows it. The canvas keeps its
// own copy of the same settings; the page changes both together.
#pragma once
#include <cstdint>

#include "platform/drawing/GdiTypes.h"

inline constexpr uint32_t kPenModePen = 1;
inline constexpr uint32_t kPenModeEraser = 2;

class NXTegakiPenState {
 public:
  virtual ~NXTegakiPenState() = default;

  uint32_t mode = kPenModePen;
  uint32_t width = 5;           // 2, 5 or 10 pixels
  plat::COLORREF colour = 0;    // black
};
