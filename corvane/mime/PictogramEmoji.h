// The carrier's pictograms as Unicode text, for readers off the phone, and
// emoji that come in as the pictograms that stand for them. A pictogram's
// wide form is its private-use code (code page 932's vendor rows F040-F9FC
// are U+E000-U+E757), which no other program draws. The web pictograms are
// the emoji the Unicode data's carrier mapping (EmojiSources.txt, read at
// build time) names; the tag pictograms the emoji of their tags' meanings
// (PictogramPictures); a pictogram with neither is its word.
//
// Thread-safe: constant tables; the table of emoji is built once, on first
// use (a function-local static).
#pragma once
#include <string>
#include <string_view>

#include "corvane/store/CorvaneApi.h"

// True for a pictogram's private-use code (web or tag pictogram).
bool IsPictogramUnit(char16_t unit);
// Appends the Unicode text of a pictogram's private-use code; false, and
// nothing appended, when the unit is none or stands for nothing (a code of
// the pictogram rows without a tag).
bool AppendPictogramText(char16_t unit, std::u16string& out);
// text with every pictogram as its Unicode text.
CORVANE_API std::u16string PictogramsAsUnicode(std::u16string_view text);
// Received text into Shift_JIS: an emoji or keycap the code page lacks
// becomes the carrier pictogram that stands for it (its emoji selector
// dropped), any other character the code page lacks its best fit, else
// the geta mark.
std::string ReceivedWideToSjis(std::u16string_view wide);
