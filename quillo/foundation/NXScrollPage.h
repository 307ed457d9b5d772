// A property page whose content scrolls vertically and keeps the focused
// control in view, also when its data exchange refuses to let it go.
// UI thread only.
#pragma once
#include "platform/framework/PropertySheets.h"
#include "quillo/foundation/WidthFit.h"

class NXScrollPage : public plat::CPropertyPage {
 public:
  explicit NXScrollPage(plat::UINT templateId);

  // The rectangle to keep in view (screen coordinates): the focused child's.
  virtual bool GetScrollTargetRect(plat::RECT* out);

  plat::BOOL PreTranslateMessage(plat::MSG* msg) override;
  plat::BOOL OnKillActive() override;

  int scrollOffset() const { return m_scrollOffset; }

 protected:
  int m_scrollOffset = 0;
  // Off for pages that lay themselves out for each orientation.
  bool m_fitToWidth = true;

  // The Back key (Escape) reaches a page as its soft-key back command, unless
  // the focused control takes the key itself.
  bool IsBackKey(const plat::MSG* msg) const;

  void OnVScroll(plat::UINT code, plat::UINT pos, plat::CWnd* scrollBar);
  void OnSize(plat::UINT type, int cx, int cy);
  void OnLButtonDown(plat::UINT flags, plat::POINT pt);
  void OnBack();
  DECLARE_MESSAGE_MAP()

 private:
  WidthFit m_widthFit;
};
