// A dialog shown centred at a size of its own instead of full screen, above
// the input panel when that is shown; placed again when the screen turns or
// the panel comes or goes, and a resize by the platform is undone. UI thread
// only.
#pragma once
#include "platform/framework/Dialog.h"

class NXUnFullScreenDlg : public plat::CDialog {
 public:
  NXUnFullScreenDlg(plat::UINT templateId, plat::CWnd* parent);

  void SetSize(int width, int height);
  plat::BOOL OnInitDialog() override;

 protected:
  int m_width = 0;
  int m_height = 0;
  bool m_caption = false;

  void OnWindowPosChanged(plat::WINDOWPOS* wp);
  void OnSettingChange(plat::UINT flags, const char16_t* section);
  DECLARE_MESSAGE_MAP()
};
