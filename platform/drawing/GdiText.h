// Fonts and text drawing. Face names map onto the installed Japanese Gothic
// fonts: a face with a proportional mark (Ｐ / P, as "ＭＳ Ｐゴシック") or any
// unknown face takes the proportional Gothic, fixed faces ("ＭＳ ゴシック",
// "Courier New", FIXED_PITCH) the fixed one. Glyphs are rendered by FreeType
// with whole-pixel advances, so measuring and drawing agree exactly; characters
// the font lacks (the pictogram private-use range) take its fallback glyph.
// Bold is emboldened, italic slanted. UI thread only for contexts; the glyph
// cache is locked and may be shared.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/drawing/GdiTypes.h"

namespace plat {

inline constexpr int LF_FACESIZE = 32;
inline constexpr int FW_DONTCARE = 0;
inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;
inline constexpr uint8_t ANSI_CHARSET = 0;
inline constexpr uint8_t DEFAULT_CHARSET = 1;
inline constexpr uint8_t SHIFTJIS_CHARSET = 128;
inline constexpr uint8_t DEFAULT_PITCH = 0;
inline constexpr uint8_t FIXED_PITCH = 1;
inline constexpr uint8_t VARIABLE_PITCH = 2;

struct LOGFONT {
  int32_t lfHeight;  // < 0: character height in pixels; > 0: cell height
  int32_t lfWidth;
  int32_t lfEscapement;
  int32_t lfOrientation;
  int32_t lfWeight;
  uint8_t lfItalic;
  uint8_t lfUnderline;
  uint8_t lfStrikeOut;
  uint8_t lfCharSet;
  uint8_t lfOutPrecision;
  uint8_t lfClipPrecision;
  uint8_t lfQuality;
  uint8_t lfPitchAndFamily;
  char16_t lfFaceName[LF_FACESIZE];
};

struct TEXTMETRIC {
  int32_t tmHeight;
  int32_t tmAscent;
  int32_t tmDescent;
  int32_t tmInternalLeading;
  int32_t tmExternalLeading;
  int32_t tmAveCharWidth;
  int32_t tmMaxCharWidth;
  int32_t tmWeight;
  int32_t tmOverhang;
  int32_t tmDigitizedAspectX;
  int32_t tmDigitizedAspectY;
  char16_t tmFirstChar;
  char16_t tmLastChar;
  char16_t tmDefaultChar;
  char16_t tmBreakChar;
  uint8_t tmItalic;
  uint8_t tmUnderlined;
  uint8_t tmStruckOut;
  uint8_t tmPitchAndFamily;
  uint8_t tmCharSet;
};

HFONT CreateFontIndirect(const LOGFONT* lf);
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight,
                 unsigned italic, unsigned underline, unsigned strikeOut, unsigned charSet,
                 unsigned outPrecision, unsigned clipPrecision, unsigned quality,
                 unsigned pitchAndFamily, const char16_t* face);

bool GetTextMetrics(HDC dc, TEXTMETRIC* tm);
// Sum of the advances of the first `count` units.
bool GetTextExtentPoint32(HDC dc, const char16_t* text, int count, SIZE* size);
// *fit = how many units fit within maxExtent (when fit is given); dx[i] = the
// extent of the first i + 1 units (when dx is given).
bool GetTextExtentExPoint(HDC dc, const char16_t* text, int count, int maxExtent, int* fit,
                          int* dx, SIZE* size);
bool GetCharWidth32(HDC dc, unsigned first, unsigned last, int* widths);

inline constexpr unsigned TA_LEFT = 0;
inline constexpr unsigned TA_RIGHT = 2;
inline constexpr unsigned TA_CENTER = 6;
inline constexpr unsigned TA_TOP = 0;
inline constexpr unsigned TA_BOTTOM = 8;
inline constexpr unsigned TA_BASELINE = 24;
unsigned SetTextAlign(HDC dc, unsigned align);
unsigned GetTextAlign(HDC dc);

inline constexpr unsigned ETO_OPAQUE = 0x2;
inline constexpr unsigned ETO_CLIPPED = 0x4;
// A glyph run: dx (optional) gives each unit's advance.
bool ExtTextOut(HDC dc, int x, int y, unsigned options, const RECT* rect, const char16_t* text,
                unsigned count, const int* dx);
bool TextOut(HDC dc, int x, int y, const char16_t* text, int count);

inline constexpr unsigned DT_TOP = 0x0;
inline constexpr unsigned DT_LEFT = 0x0;
inline constexpr unsigned DT_CENTER = 0x1;
inline constexpr unsigned DT_RIGHT = 0x2;
inline constexpr unsigned DT_VCENTER = 0x4;
inline constexpr unsigned DT_BOTTOM = 0x8;
inline constexpr unsigned DT_WORDBREAK = 0x10;
inline constexpr unsigned DT_SINGLELINE = 0x20;
inline constexpr unsigned DT_EXPANDTABS = 0x40;
inline constexpr unsigned DT_TABSTOP = 0x80;
inline constexpr unsigned DT_NOCLIP = 0x100;
inline constexpr unsigned DT_EXTERNALLEADING = 0x200;
inline constexpr unsigned DT_CALCRECT = 0x400;
inline constexpr unsigned DT_NOPREFIX = 0x800;
inline constexpr unsigned DT_INTERNAL = 0x1000;
inline constexpr unsigned DT_EDITCONTROL = 0x2000;
inline constexpr unsigned DT_PATH_ELLIPSIS = 0x4000;
inline constexpr unsigned DT_END_ELLIPSIS = 0x8000;
inline constexpr unsigned DT_MODIFYSTRING = 0x10000;
inline constexpr unsigned DT_WORD_ELLIPSIS = 0x40000;

// count -1: up to the NUL. Returns the height of the text (0 on failure); with
// DT_CALCRECT only measures: rect's right and bottom become the text's extent
// (single line: its width; word break: the widest line within the width).
int DrawText(HDC dc, const char16_t* text, int count, RECT* rect, unsigned format);

// One line of a laid-out text: units [start, start + length) of the text
// (without the line break that ends it), drawn `width` pixels wide.
struct TextLine {
  int start;
  int length;
  int width;
};
// The line breaking DrawText uses for the flags (DT_WORDBREAK, DT_EDITCONTROL,
// DT_SINGLELINE, DT_EXPANDTABS), in the context's font: an edit control lays
// out with it, so that its text and DrawText agree. Line breaks are CR, LF and
// CR LF. Word breaking breaks after blanks and between Japanese characters
// (not before closing punctuation or small kana, not after opening brackets);
// a word wider than the width is cut at the width only with DT_EDITCONTROL.
// A control may break its lines by a rule of its own: whether a line may
// break between text[i - 1] and text[i] (i > 0). It replaces the blank and
// Japanese rule. A kIfLonger break is taken only on a line that has no kYes
// break to go back to: it splits a unit that is longer than a line, not one
// that merely no longer fits after others. The cut of a too-wide word stays.
enum class LineBreak { kNo, kIfLonger, kYes };
// The Japanese line-start rule of the word breaking above, for every place
// that wraps text of its own: a line never begins with closing punctuation
// or a small kana (「。」「、」「っ」...) and never ends with an opening bracket.
bool MayStartLine(char16_t c);
bool MayEndLine(char16_t c);
// A line of [first, ...) cut inside a word at `cut` (< end), where
// `noStart(i)` tells that unit i may not begin a line: the cut moves back
// to a unit that may, or, where the line has nothing to give, forward past
// the marks, which then hang past the width.
template <class NoStart>
size_t CutBeforeLineStart(size_t first, size_t cut, size_t end, NoStart noStart) {
  size_t back = cut;
  while (back > first + 1 && noStart(back)) --back;
  if (!noStart(back)) return back;
  while (cut < end && noStart(cut)) ++cut;
  return cut;
}
using LineBreakRule = LineBreak (*)(std::u16string_view text, size_t i);
std::vector<TextLine> LayoutText(HDC dc, std::u16string_view text, int width, unsigned format,
                                 LineBreakRule rule = nullptr);

}  // namespace plat
