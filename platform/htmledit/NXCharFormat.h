// The character format of a run in the HTML editing control: size index,
// composition state, style bits, colour and the link the run belongs to. The
// program exchanges it with the control (HCM_SETCHARFORMAT) and builds its
// own copies, so the layout is fixed; the inline accessors are compiled into
// the program. A plain value; not synchronised.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/drawing/GdiTypes.h"
#include "platform/htmledit/ScrivletApi.h"

// A link of the document, owned by the document (scrivlet::Document).
struct NXHyperLink;

class SCRIVLET_API NXCharFormat {
 public:
  // Attribute bits; also the mask bits of HCM_SETCHARFORMAT.
  static constexpr uint32_t kColor = 0x01;
  static constexpr uint32_t kSize = 0x02;
  static constexpr uint32_t kBold = 0x04;
  static constexpr uint32_t kItalic = 0x08;
  static constexpr uint32_t kUnderLine = 0x10;
  static constexpr uint32_t kStrikeOut = 0x20;
  static constexpr uint32_t kBlink = 0x80;
  static constexpr uint32_t kStyleBits = kBold | kItalic | kUnderLine | kStrikeOut | kBlink;
  static constexpr uint32_t kAllMask = 0xF3BF;

  static constexpr uint8_t kMinSize = 1;
  static constexpr uint8_t kDefaultSize = 3;
  static constexpr uint8_t kMaxSize = 7;

  // Size 3, black, no style, no link.
  NXCharFormat();
  ~NXCharFormat();
  NXCharFormat(const NXCharFormat&) = default;

  // 1 = on, 0 = off.
  void SetBold(int on);
  void SetItalic(int on);
  void SetUnderLine(int on);
  void SetStrikeOut(int on);
  void SetBlink(int on);
  // The control's default format: size 3 (the font's own size), black, no
  // style. The font is the control's; its height is what size 3 means.
  void SetDefaultFormat(plat::HFONT font);

  // Sizes outside 1..7 are clamped.
  void SetFontSize(int size) {
    m_size = static_cast<uint8_t>(size < kMinSize ? kMinSize : size > kMaxSize ? kMaxSize : size);
  }
  int GetFontSize() const { return m_size; }
  void SetComposition(int composition) { m_composition = static_cast<uint8_t>(composition); }
  int GetComposition() const { return m_composition; }
  void SetColorRef(plat::COLORREF color) { m_color = color; }
  plat::COLORREF GetColorRef() const { return m_color; }
  uint32_t GetAttribute() const { return m_attribute; }
  NXHyperLink* GetHyperLink() const { return m_hyperLink; }
  NXCharFormat& operator=(const NXCharFormat& other) {
    m_size = other.m_size;
    m_composition = other.m_composition;
    m_attribute = other.m_attribute;
    m_color = other.m_color;
    m_hyperLink = other.m_hyperLink;
    return *this;
  }

  // Used by the control itself.
  void SetAttribute(uint32_t bits) { m_attribute = bits & kStyleBits; }
  void SetHyperLink(NXHyperLink* link) { m_hyperLink = link; }
  bool operator==(const NXCharFormat& o) const {
    return m_size == o.m_size && m_composition == o.m_composition && m_attribute == o.m_attribute &&
           m_color == o.m_color && m_hyperLink == o.m_hyperLink;
  }

 private:
  void SetBit(uint32_t bit, int on) { m_attribute = on ? (m_attribute | bit) : (m_attribute & ~bit); }

  uint8_t m_size;
  uint8_t m_composition;
  uint32_t m_attribute;
  plat::COLORREF m_color;
  NXHyperLink* m_hyperLink;

  friend struct NXCharFormatLayout;
};

// The layout the program was built against.
struct NXCharFormatLayout {
  static constexpr size_t kSizeOffset = offsetof(NXCharFormat, m_size);
  static constexpr size_t kCompositionOffset = offsetof(NXCharFormat, m_composition);
  static constexpr size_t kAttributeOffset = offsetof(NXCharFormat, m_attribute);
  static constexpr size_t kColorOffset = offsetof(NXCharFormat, m_color);
  static constexpr size_t kHyperLinkOffset = offsetof(NXCharFormat, m_hyperLink);
};
static_assert(NXCharFormatLayout::kSizeOffset == 0 && NXCharFormatLayout::kCompositionOffset == 1 &&
              NXCharFormatLayout::kAttributeOffset == 4 && NXCharFormatLayout::kColorOffset == 8 &&
              NXCharFormatLayout::kHyperLinkOffset == (sizeof(void*) == 8 ? 16 : 12));
static_assert(sizeof(NXCharFormat) == (sizeof(void*) == 8 ? 24 : 16));
