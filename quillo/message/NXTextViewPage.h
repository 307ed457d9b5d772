// The page that shows a stored text mail: the view page over the clickable
// body, whose links are found whenever the body is loaded. UI thread only.
#pragma once
#include "quillo/message/NXRichClickableView.h"
#include "quillo/message/NXViewMessagePage.h"

inline constexpr plat::UINT kTextViewMenu = 173;

class NXTextViewPage : public NXViewMessagePage {
 public:
  explicit NXTextViewPage(NXComposeData* data);
  ~NXTextViewPage() override;

  void LoadBody(plat::BOOL first) override;
  void RemoveAttachments() override;

  NXRichClickableView& BodyView() { return m_bodyView; }

 protected:
  void OnEditAsNew();
  DECLARE_MESSAGE_MAP()

  NXRichClickableView m_bodyView;
};
