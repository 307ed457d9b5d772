// The tab of a compose window: hosts the text compose page (buttons and bar
// hidden) or the HTML compose page with its twelve decoration buttons, the
// decoration bar and the panel behind them, laid out for portrait and
// landscape. It owns the format state that the HTML page writes and the
// buttons and bar read. Leaving the tab asks the page while check-on-leave
// is set. UI thread only.
#pragma once
#include <array>
#include <cstdint>

#include "quillo/message/NXFormatState.h"
#include "quillo/message/NXToolPage.h"

struct NXComposeData;

inline constexpr plat::UINT kTextComposeMenuBar = 181;
inline constexpr plat::UINT kTextComposeCanvasMenuBar = 182;  // beside a canvas tab

// The panel behind the HTML buttons: with a focused button / without.
inline constexpr plat::UINT kPanelLandscapeFocused = 507;
inline constexpr plat::UINT kPanelLandscape = 611;
inline constexpr plat::UINT kPanelPortraitFocused = 508;
inline constexpr plat::UINT kPanelPortrait = 609;

// Room a picture needs besides the attachments.
inline constexpr uint64_t kPictureRoomBytes = 81920;

class NXComposeToolPage : public NXMessageToolPage {
 public:
  // One button of the HTML grid: what a tap does and the enable-mask bit
  // that governs it (-1: always usable).
  struct GridCell {
    int id;
    plat::UINT command;  // sent to the page; 0 for a popup or the focus button
    plat::UINT menu;     // popup menu; 0 for none
    int enableBit;
  };
  static const std::array<GridCell, 12> kGrid;  // row 0, then row 1

  NXComposeToolPage(NXComposeData* data, bool html);
  ~NXComposeToolPage() override;

  plat::BOOL OnInitDialog() override;
  plat::BOOL OnSetActive() override;
  plat::BOOL OnKillActive() override;
  plat::BOOL PreTranslateMessage(plat::MSG* msg) override;
  plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;

  // The text page's menu bar: 181 when `textOnly`, else 182. Nothing for HTML.
  void SelectMenuBar(plat::BOOL textOnly);
  // The attachments plus a picture's room fit the page's size limit; else
  // the page's size warning and FALSE.
  plat::BOOL CheckPictureRoom() override;

  NXFormatState& FormatState() { return m_format; }
  // The enable mask the buttons show; 0xF3BF after initialisation.
  uint32_t ShownMask() const { return m_shownMask; }
  bool PanelHighlighted() const { return m_panelHighlighted; }
  // The grid index of the focused button, or -1.
  int FocusedButton() const;
  // Grid index of a control id, or -1.
  static int GridIndex(int id);

 protected:
  void OnSize(plat::UINT type, int cx, int cy);
  void OnPaint();
  DECLARE_MESSAGE_MAP()

  void LayoutHtml();
  // Client point the panel and page are laid out from, for this client height.
  plat::POINT LayoutOrigin(int height);
  // Landscape: how many buttons one column of the side panel holds at this
  // client height (six when the whole panel fits).
  int LandscapeRows(int height);
  void OnGridClicked(int index);
  void TrackGridPopup(int index);
  void OnButtonFocus(bool set);
  void OnFocusDecorationBar();
  void ApplyEnableMask(uint32_t mask);
  bool IsCellUsable(int index) const;
  // Arrow moves among the buttons; false when the key is not theirs.
  bool MoveButtonFocus(plat::UINT vk);
  void RepaintPanel();
  static bool IsPortrait();

  bool m_leftOnce = false;  // the first leave only marks the page as seen
  NXFormatState m_format;
  uint32_t m_shownMask = 0;
  bool m_panelHighlighted = false;
  bool m_repaintArmed = false;
  bool m_actionRunning = false;         // 1193 or 1202 runs
  std::array<bool, 12> m_popupOpen{};   // a popup is not opened twice
};
