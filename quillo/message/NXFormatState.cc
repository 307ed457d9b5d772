/*
 * Splits the editing control's packed format report into separate fields and restores the start
 * values, in full or for the character style alone.
 */
#include "quillo/message/NXFormatState.h"

void NXFormatState::Reset() {
  // Clears the whole record first; ResetCharacter then fills in only size and style.
  m_font = plat::LOGFONT{};
  m_scrolling = 0;
  m_swinging = 0;
  m_alignment = 1;
  m_backColor = kWhite;
  m_enableMask = kEnableAll;
  ResetCharacter();
}

void NXFormatState::ResetCharacter() {
  m_font.lfHeight = 3;
  m_font.lfWeight = plat::FW_NORMAL;
  m_font.lfItalic = 0;
  m_font.lfUnderline = 0;
  m_font.lfStrikeOut = 0;
  m_blink = 0;
  m_textColor = 0;
  m_reportedColor = 0;
}

void NXFormatState::TakeReport(const plat::NXHtmlFormatNotify& report) {
  // Only the low byte is the size index: 0x107 gives 7.
  m_font.lfHeight = static_cast<int>(report.size & 0xFF);
  m_font.lfWeight = (report.attribute & 0x04) ? plat::FW_BOLD : plat::FW_NORMAL;
  m_font.lfItalic = (report.attribute & 0x08) ? 1 : 0;
  m_font.lfUnderline = (report.attribute & 0x10) ? 1 : 0;
  m_font.lfStrikeOut = (report.attribute & 0x20) ? 1 : 0;
  m_blink = (report.attribute & 0x80) ? 1 : 0;
  // One report in this range rewrites all three fields, so paragraph 4 also ends swinging.
  if (report.paragraph >= 1 && report.paragraph <= 5) {
    m_scrolling = report.paragraph == 4 ? 1 : 0;
    m_swinging = report.paragraph == 5 ? 1 : 0;
    // Scrolling and swinging paragraphs are laid out from the left.
    m_alignment = report.paragraph <= 3 ? static_cast<int>(report.paragraph) : 1;
  }
  m_textColor = report.color;
  m_reportedColor = report.color;
  m_backColor = report.background;
  m_enableMask = report.enable;
}
