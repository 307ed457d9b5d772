/*
 * Sets up the format's defaults and switches single style bits through SetBit, leaving the others
 * alone.
 */
#include "platform/htmledit/NXCharFormat.h"

NXCharFormat::NXCharFormat()
    : m_size(kDefaultSize), m_composition(0), m_attribute(0), m_color(0), m_hyperLink(nullptr) {}

NXCharFormat::~NXCharFormat() = default;

void NXCharFormat::SetBold(int on) { SetBit(kBold, on); }
void NXCharFormat::SetItalic(int on) { SetBit(kItalic, on); }
void NXCharFormat::SetUnderLine(int on) { SetBit(kUnderLine, on); }
void NXCharFormat::SetStrikeOut(int on) { SetBit(kStrikeOut, on); }
void NXCharFormat::SetBlink(int on) { SetBit(kBlink, on); }

// Keeps the composition state and the link; the font argument is not used.
void NXCharFormat::SetDefaultFormat(plat::HFONT) {
  m_size = kDefaultSize;
  m_attribute = 0;
  m_color = 0;
}
