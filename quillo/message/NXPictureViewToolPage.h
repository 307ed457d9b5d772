// The first tab of a picture mail's view window: the picture view page over
// the canvas tab's greyed buttons and the bar's viewing icons. UI thread
// only.
#pragma once
#include "quillo/pads/NXCanvasToolPage.h"

struct NXComposeData;

class NXPictureViewToolPage : public NXCanvasToolPage {
 public:
  explicit NXPictureViewToolPage(NXComposeData* data);
  ~NXPictureViewToolPage() override;

  plat::BOOL OnInitDialog() override;
  plat::BOOL OnSetActive() override;
  plat::BOOL OnKillActive() override;

 protected:
  void OnSize(plat::UINT type, int cx, int cy);
  plat::LRESULT OnFocusTabs(plat::WPARAM, plat::LPARAM);
  DECLARE_MESSAGE_MAP()
};
