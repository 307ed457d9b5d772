// The page that writes a plain-text mail: the compose base over a
// clickable body in edit mode. Pastes only Unicode text, so no formatting
// comes in with a paste. UI thread only.
#pragma once
#include "quillo/message/NXBaseComposePage.h"
#include "quillo/message/NXRichClickableView.h"

inline constexpr uint32_t kPictureRoomInHandwritten = 81920;

class NXTextComposePage : public NXBaseComposePage {
 public:
  explicit NXTextComposePage(NXComposeData* data);
  ~NXTextComposePage() override;

  // Menu bar 181 when `textOnly`, else 182 (beside a canvas tab).
  void SelectMenuBar(plat::BOOL textOnly);

  uint64_t GetPictureSize(int* count) override;
  void Paste() override;
  void InsertSignature() override;

  NXRichClickableView& BodyView() { return m_bodyView; }

 private:
  NXRichClickableView m_bodyView;
};

// The maker the message sheet's tabs use.
NXMessagePage* MakeTextComposePage(NXComposeData* data);
