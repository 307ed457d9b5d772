// A dialog whose content scrolls vertically and keeps the focused control
// in view; ends with IDOK when a worker reports its run done. UI thread only.
#pragma once
#include "platform/framework/Dialog.h"
#include "quillo/foundation/WidthFit.h"

class NXScrollDlg : public plat::CDialog {
 public:
  NXScrollDlg(plat::UINT templateId, plat::CWnd* parent);

  virtual void EndOK();
  // The rectangle to keep in view (screen coordinates): the focused child's.
  virtual bool GetScrollTargetRect(plat::RECT* out);

  plat::BOOL PreTranslateMessage(plat::MSG* msg) override;
  plat::BOOL OnInitDialog() override;

  int scrollOffset() const { return m_scrollOffset; }

 protected:
  int m_scrollOffset = 0;

  void OnVScroll(plat::UINT code, plat::UINT pos, plat::CWnd* scrollBar);
  void OnSize(plat::UINT type, int cx, int cy);
  void OnDestroy();
  void OnLButtonDown(plat::UINT flags, plat::POINT pt);
  void OnWorkDone();
  void OnBack();
  DECLARE_MESSAGE_MAP()

 private:
  plat::HWND m_lastFocus = nullptr;
  WidthFit m_widthFit;
};
