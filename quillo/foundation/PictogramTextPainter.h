// The own painting of the edit fields that show pictograms (address
// fields, the subject, the message body): the text is cut into runs at
// line ends, tabs, pictograms and changes of drawing state; text runs go
// through DrawText, pictograms are drawn as glyphs of their set ("〓"
// without it), and the margins and the rest of the control are filled.
// Positions come from the control, so the runs land where it laid its
// characters out. UI thread only.
#pragma once
#include <functional>
#include <string_view>

#include "platform/framework/EditCtrls.h"
#include "platform/framework/GdiObjects.h"

enum class TextRunState { kNormal, kSelected, kLink, kCurrentLink };

// What the painter reads of the control.
struct PaintedText {
  std::u16string_view text;
  std::function<plat::POINT(long)> posFromChar;
  std::function<int(long)> lineFromChar;
  std::function<long(int)> lineIndex;
  int lineCount = 0;
  std::function<bool(long)> isPictogram;
  std::function<TextRunState(long)> stateOf;
};

struct TextPaintStyle {
  plat::CFont* font = nullptr;
  plat::CFont* linkFont = nullptr;  // links in the body font without it
  plat::UINT format = 0;            // DrawText flags of text runs
  plat::COLORREF text = 0x000000, back = 0xFFFFFF;
  plat::COLORREF linkText = 0xFF0000, linkBack = 0xFFFFFF;
  plat::COLORREF highText = 0xFFFFFF, highBack = 0x000000;
  int lineHeight = 0;
  int glyphSize = 0;
  // The body's way: pictogram cells a whole row tall in their run's
  // background, tab gaps filled, a quarter-row block for a line's end, text
  // runs drawn in their own cell box.
  bool rowCells = false;
  // Characters [frameFirst, frameLast] get a dotted frame in this colour.
  long frameFirst = -1, frameLast = -1;
  plat::COLORREF frameColor = 0;
};

// The size of "〓" in the font selected into dc.
plat::SIZE PictogramCellSize(plat::CDC* dc);

// Paints characters [first, last] that lie inside the client rectangle.
void PaintPictogramText(plat::CDC* dc, const plat::RECT& client, const PaintedText& source,
                        const TextPaintStyle& style, long first, long last);

// A one-font edit field's own painting (the address fields, the subject):
// positions from the field, its selection shown while it has the focus, a
// plain field's colours; lineHeight 0 leaves rows to the font.
void PaintFieldText(plat::CDC* dc, plat::CEdit& field, std::u16string_view text, bool focused,
                    const std::function<bool(char16_t)>& isPictogram, int lineHeight, int glyphSize, long first,
                    long last);
