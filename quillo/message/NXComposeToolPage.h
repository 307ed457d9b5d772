// The tab of a compose window: hosts the text compose page (buttons and bar
// hidden) or, with the HTML pages, the HTML compose page. Leaving the tab
// asks the page while check-on-leave is set. UI thread only.
#pragma once
#include "quillo/message/NXToolPage.h"

struct NXComposeData;

inline constexpr plat::UINT kTextComposeMenuBar = 181;
inline constexpr plat::UINT kTextComposeCanvasMenuBar = 182;  // beside a canvas tab

class NXComposeToolPage : public NXMessageToolPage {
 public:
  NXComposeToolPage(NXComposeData* data, bool html);
  ~NXComposeToolPage() override;

  plat::BOOL OnInitDialog() override;
  plat::BOOL OnSetActive() override;
  plat::BOOL OnKillActive() override;

  // The text page's menu bar: 181 when `textOnly`, else 182. Nothing for HTML.
  void SelectMenuBar(plat::BOOL textOnly);

 protected:
  void OnSize(plat::UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()

  bool m_leftOnce = false;  // the first leave only marks the page as seen
};
