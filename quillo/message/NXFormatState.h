// The decoration at the caret of the HTML compose body, as the compose tool
// page's buttons and popups, the decoration bar and the colour dialogs need
// it. Written by the HTML compose page after each decoration command and each
// format report of the HTML editing control. The size index lives in the
// font record's height and the style in its weight, italic, underline and
// strike-out fields; the rest of the font record stays zero.
// A plain value; UI thread only.
#pragma once
#include <cstdint>

#include "platform/drawing/GdiText.h"
#include "platform/htmledit/HtmlEditMessages.h"
#include "platform/drawing/GdiTypes.h"

class NXFormatState {
 public:
  // Bits of the enable mask: a set bit means the command or button is usable.
  static constexpr uint32_t kEnableTextColor = 1u << 0;
  static constexpr uint32_t kEnableSize = 1u << 1;
  static constexpr uint32_t kEnableBlink = 1u << 7;
  static constexpr uint32_t kEnableScrollingOn = 1u << 8;   // paragraph attribute 4
  static constexpr uint32_t kEnableSwingingOn = 1u << 9;    // paragraph attribute 5
  static constexpr uint32_t kEnableBackground = 1u << 12;
  static constexpr uint32_t kEnableAlignment = 1u << 14;
  static constexpr uint32_t kEnableRule = 1u << 16;         // command 40174
  static constexpr uint32_t kEnablePicture = 1u << 17;
  static constexpr uint32_t kEnableScrollingOff = 1u << 20;
  static constexpr uint32_t kEnableSwingingOff = 1u << 21;
  static constexpr uint32_t kEnableAll = 0x37F3BF;

  static constexpr plat::COLORREF kWhite = 0xFFFFFF;

  NXFormatState() { Reset(); }

  // Every field to its start value: size 3, normal weight, no style, left
  // alignment (1), black text on white, everything enabled.
  void Reset();
  // The character decoration back to its start; alignment, the paragraph
  // flags, the background and the enable mask stay.
  void ResetCharacter();
  // Takes the control's report of the caret's format. A paragraph attribute
  // outside 1..5 leaves alignment and the paragraph flags as they are.
  void TakeReport(const plat::NXHtmlFormatNotify& report);

  int GetSize() const { return m_font.lfHeight; }
  void SetSize(int size) { m_font.lfHeight = size; }
  int GetWeight() const { return m_font.lfWeight; }
  void SetWeight(int weight) { m_font.lfWeight = weight; }
  int GetItalic() const { return m_font.lfItalic; }
  void SetItalic(int on) { m_font.lfItalic = on ? 1 : 0; }
  int GetUnderline() const { return m_font.lfUnderline; }
  void SetUnderline(int on) { m_font.lfUnderline = on ? 1 : 0; }
  int GetStrikeOut() const { return m_font.lfStrikeOut; }
  void SetStrikeOut(int on) { m_font.lfStrikeOut = on ? 1 : 0; }
  int GetBlink() const { return m_blink; }
  void SetBlink(int on) { m_blink = on; }
  int GetScrolling() const { return m_scrolling; }  // paragraph attribute 4
  void SetScrolling(int on) { m_scrolling = on; }
  int GetSwinging() const { return m_swinging; }  // paragraph attribute 5
  void SetSwinging(int on) { m_swinging = on; }
  // 1 left, 2 right, 3 centre (the control's paragraph attributes 1..3).
  int GetAlignment() const { return m_alignment; }
  void SetAlignment(int alignment) { m_alignment = alignment; }
  plat::COLORREF GetTextColor() const { return m_textColor; }
  void SetTextColor(plat::COLORREF color) { m_textColor = color; }
  plat::COLORREF GetBackColor() const { return m_backColor; }
  void SetBackColor(plat::COLORREF color) { m_backColor = color; }
  plat::COLORREF GetReportedColor() const { return m_reportedColor; }
  void SetReportedColor(plat::COLORREF color) { m_reportedColor = color; }
  uint32_t GetEnableMask() const { return m_enableMask; }
  void SetEnableMask(uint32_t mask) { m_enableMask = mask; }
  bool IsEnabled(uint32_t bit) const { return (m_enableMask & bit) != 0; }

 private:
  plat::LOGFONT m_font{};
  int m_blink = 0;
  int m_scrolling = 0;
  int m_swinging = 0;
  int m_alignment = 1;
  plat::COLORREF m_textColor = 0;
  plat::COLORREF m_backColor = kWhite;
  plat::COLORREF m_reportedColor = 0;
  uint32_t m_enableMask = kEnableAll;
};
