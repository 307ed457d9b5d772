// The tab of a picture page: the canvas page above, the pen state bar and
// five bitmap buttons below it in portrait or beside it in landscape
// (template 136). What the buttons do belongs to the derived tab: the
// handwritten tab draws with them, the picture view tab greys them.
// UI thread only.
#pragma once
#include <array>
#include <memory>

#include "platform/framework/ButtonCtrls.h"
#include "quillo/message/NXToolPage.h"
#include "quillo/pads/NXCanvasToolButton.h"
#include "quillo/pads/CStateDisplayTegakiBar.h"

class NXBasePictureCanvasPage;

inline constexpr plat::UINT kCanvasToolPageTemplate = 136;
inline constexpr int kPenButton = 1159;
inline constexpr int kEraserButton = 1160;
inline constexpr int kWidthButton = 1161;
inline constexpr int kColourButton = 1162;
inline constexpr int kLoadPictureButton = 1191;
inline constexpr int kPenStateBar = 1164;
// The strips behind the buttons.
inline constexpr plat::UINT kButtonStripPortrait = 309;
inline constexpr plat::UINT kButtonStripLandscape = 439;

class NXCanvasToolPage : public NXToolPage {
 public:
  struct ButtonSpec {
    int id;
    plat::UINT up, down, focus, disabled;
  };
  static const std::array<ButtonSpec, 5> kButtons;

  NXCanvasToolPage();
  ~NXCanvasToolPage() override;

  plat::BOOL OnInitDialog() override;
  plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;

  plat::BOOL DestroyPageMenuBar() override;
  plat::BOOL CommitPage(plat::BOOL active) override;
  void DeleteTempImage() override;
  void ReloadContent() override;
  plat::BOOL StoreFields(plat::BOOL check) override;
  plat::BOOL SaveTegakiImage() override;
  void FocusFirstField(plat::BOOL focus) override;
  void SetValidateOnExchange(plat::BOOL validate) override;

  NXBasePictureCanvasPage* HostedPage() const { return m_page.get(); }
  bool IsPageCreated() const { return m_created; }
  plat::CBitmapButton& Button(size_t index) { return m_buttons[index]; }
  CStateDisplayTegakiBar& Bar() { return m_bar; }
  bool IsPortrait() const;
  // The bar and the buttons in a row below the page (always in portrait)
  // rather than in a column beside it.
  bool ToolsBelowPage() const;

 protected:
  // Lays out page, bar and buttons when the client size changed; false when
  // nothing was laid out.
  bool LayOut();
  void EnableButtons(bool enable);
  void OnSize(plat::UINT type, int cx, int cy);
  void OnPaint();
  DECLARE_MESSAGE_MAP()

  std::array<NXCanvasToolButton, 5> m_buttons;
  CStateDisplayTegakiBar m_bar;
  std::unique_ptr<NXBasePictureCanvasPage> m_page;  // made by the derived tab
  bool m_created = false;
};
