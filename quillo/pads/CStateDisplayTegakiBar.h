// The strip of five icons on a canvas tool page: pen or eraser, width, colour
// and the end piece, from the pen state of the handwritten page; or a fixed
// viewing set on the picture view page. Portrait shows them side by side,
// landscape stacked, unless the tab lays the bar out as a row. UI thread only.
#pragma once
#include <cstdint>
#include <optional>

#include "platform/framework/ButtonCtrls.h"
#include "quillo/pads/NXTegakiPenState.h"

class CStateDisplayTegakiBar : public plat::CStatic {
  DECLARE_DYNAMIC(CStateDisplayTegakiBar)
 public:
  enum Icon { kPenIcon, kEraserIcon, kColourIcon, kWidthIcon, kEndIcon, kIconCount };

  CStateDisplayTegakiBar();

  void SetPenState(NXTegakiPenState* state) { m_penState = state; }
  // 1 the drawing icons, 0 the viewing icons.
  void SetDrawingMode(int drawing) { m_drawingMode = drawing != 0; }
  // Side by side (the portrait set) or stacked (the landscape set), as the
  // tab lays the bar out; until told, as the screen is turned.
  void SetHorizontal(bool horizontal) { m_horizontal = horizontal; }
  bool IsHorizontal() const;
  // Recomputes the icons from the pen state and paints them.
  void Refresh();
  // The width icon of the set shown.
  uint16_t GetWidthIcon() const;

  // The five bitmap ids of the set and mode shown in the order
  // painted: pen, eraser, width, colour, end.
  void GetShownIcons(uint16_t icons[kIconCount]) const;
  const uint16_t* portraitIcons() const { return m_portrait; }
  const uint16_t* landscapeIcons() const { return m_landscape; }

 protected:
  void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  void Paint(plat::CDC* dc);

  NXTegakiPenState* m_penState = nullptr;
  uint16_t m_shown[kIconCount] = {};  // painted last
  uint16_t m_portrait[kIconCount] = {325, 330, 352, 326, 333};
  uint16_t m_landscape[kIconCount] = {407, 408, 415, 412, 438};
  bool m_drawingMode = true;
  std::optional<bool> m_horizontal;
};

// The pen width a width icon stands for (either orientation); 0 for another id.
int PenWidthFromIcon(uint16_t icon);
