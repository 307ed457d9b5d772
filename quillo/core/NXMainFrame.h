// The main window: the hub of the program's windows. At this step an empty
// frame of its own class (found by other processes as "WCE_QuilloMainFrame")
// with the exact title a second start looks for; out of sight for the two
// background starts. Registers itself with the data layer. Closing runs the
// close-dialogs chain: the program's dialogs finish or close first, then the
// frame's orderly close (WM_NX_HOOK) ends the program. UI thread only.
#pragma once
#include "platform/framework/Frame.h"

class NXMainFrame : public plat::CFrameWnd {
 public:
  NXMainFrame() = default;
  plat::BOOL PreCreateWindow(plat::CREATESTRUCTW& cs) override;
  plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;

 protected:
  int OnCreate(plat::CREATESTRUCTW* cs);
  void OnDestroy();
  void OnClose();
  plat::LRESULT OnOrderlyClose(plat::WPARAM, plat::LPARAM);
  DECLARE_MESSAGE_MAP()
};
