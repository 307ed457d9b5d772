// The first tab of a handwritten compose window: hosts the handwritten
// compose page, owns the pen state the page changes and the bar shows, and
// turns its five buttons into the page's drawing commands. UI thread only.
#pragma once
#include "quillo/pads/NXCanvasToolPage.h"
#include "quillo/pads/NXTegakiPenState.h"

struct NXComposeData;
class NXTegakiComposePage;

inline constexpr plat::UINT kPenWidthMenu = 144;

class NXTegakiToolPage : public NXCanvasToolPage {
 public:
  explicit NXTegakiToolPage(NXComposeData* data);
  ~NXTegakiToolPage() override;

  plat::BOOL OnInitDialog() override;
  plat::BOOL OnSetActive() override;
  plat::BOOL OnKillActive() override;
  plat::BOOL PreTranslateMessage(plat::MSG* msg) override;

  NXTegakiComposePage* ComposePage() const;
  const NXTegakiPenState& PenState() const { return m_pen; }

 protected:
  void OnSize(plat::UINT type, int cx, int cy);
  void OnPen();
  void OnEraser();
  void OnWidthMenu();
  void OnColour();
  void OnLoadPicture();
  plat::LRESULT OnFocusTabs(plat::WPARAM, plat::LPARAM);
  plat::LRESULT OnFocusToButton(plat::WPARAM, plat::LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  bool IsToolButton(plat::HWND wnd) const;
  void FocusTabs();

  bool m_firstActivation = true;
  bool m_focusToButton = false;  // the To button takes the focus after the next layout
  NXTegakiPenState m_pen;
};
