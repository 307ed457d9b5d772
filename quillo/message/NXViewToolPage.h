// The tab of a view window: hosts the text or the HTML view page below the
// title area, buttons and bar hidden. UI thread only.
#pragma once
#include "quillo/message/NXToolPage.h"

struct NXComposeData;

class NXViewToolPage : public NXMessageToolPage {
 public:
  NXViewToolPage(NXComposeData* data, bool html);
  ~NXViewToolPage() override;

  plat::BOOL OnInitDialog() override;
  plat::BOOL OnSetActive() override;
  plat::BOOL OnKillActive() override;
  bool ShowsButtons() const override { return false; }

 protected:
  void OnSize(plat::UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()
};
