// The detail popup: a small floating panel over the message list showing
// the selected message's other party, subject and a one-line preview of its
// body after the greeting lines. It never keeps the focus, can be dragged
// (it stays wholly inside the main window) and tells the
// main window where a drag ended; the position is stored per orientation.
// UI thread only.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework/ButtonCtrls.h"
#include "platform/framework/Wnd.h"
#include "quillo/foundation/NXStaticLine.h"

inline constexpr int kDetailPopupWidth = 300;
inline constexpr int kDetailPopupHeight = 225;
// The body is decoded only this far for the preview.
inline constexpr int kDetailPreviewDecodeMode = 337;

// The body from the first line that is no greeting on, as one line: lines
// holding a greeting word are skipped from the top; when none or all are,
// the whole text. CR dropped, LF turned into a blank. `cut`: the body was
// cut at the decode limit, so its last line may be a fragment.
std::u16string DetailPreviewText(std::u16string_view body, bool cut = false);
// The preview's lines as the popup draws them at `width` in the context's
// font: views into `text`, which they cover in order.
std::vector<std::u16string_view> WrapPreviewLines(plat::HDC dc, std::u16string_view text, int width);
// A popup position kept so that all of it stays inside `client`.
plat::POINT ClampDetailPopupPosition(plat::POINT position, const plat::RECT& client);

class NXDetailPopup : public plat::CWnd {
 public:
  // The frame and the lines: a tap on them starts a drag of the popup.
  class Frame : public plat::CStatic {
   protected:
    plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;
  };
  class Line : public NXStaticLine {
   public:
    void Configure(int penStyle, int lineWidth, plat::UINT textFormat);

   protected:
    plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;

   private:
    void PaintWithPictograms(std::u16string_view text);
  };

  NXDetailPopup();
  ~NXDetailPopup() override;

  // A hidden child of the main window with its frame and lines; false when
  // any part cannot be made.
  plat::BOOL Create(plat::CWnd* parent);

  // Fills and shows the popup; nothing changes when the message cannot be
  // loaded.
  void ShowMessage(uint32_t messageId, std::u16string_view otherParty);
  // Moves to the stored position of the orientation, else to the default
  // place the main window gives; nothing when it is the one applied.
  void ApplyOrientation(bool portrait, plat::POINT defaultPlace);
  // Moves to this default place unless a position is stored for the
  // orientation (the person placed the popup).
  void MoveToDefault(plat::POINT defaultPlace);
  uint32_t GetMessageId() const { return m_messageId; }

 protected:
  void OnSetFocus(plat::CWnd* old);
  void OnLButtonDown(plat::UINT flags, plat::POINT pt);
  void OnMouseMove(plat::UINT flags, plat::POINT pt);
  void OnLButtonUp(plat::UINT flags, plat::POINT pt);
  void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  void Layout(bool withSubject);
  plat::RECT ParentClient() const;

  Frame m_frame;
  Line m_title;
  Line m_subject;
  Line m_preview;
  bool m_orientationPending = true;
  bool m_portrait = true;
  bool m_dragging = false;
  plat::POINT m_dragStart{};
  uint32_t m_messageId = 0;
};
