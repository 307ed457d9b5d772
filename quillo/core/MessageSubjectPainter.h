// The subject cell of the message list: one line, each character at its
// own advance, pictograms as their glyphs (over the cell of U+3013 that the
// measuring gives them), cut from the end with "..." when it
// is wider than its cell. Uses the context's font and colours. UI thread only.
#pragma once
#include <string>
#include <string_view>

#include "platform/drawing/GdiTypes.h"

// The text as it fits `width` pixels: whole, or cut from its end with "..."
// appended; one character that does not fit still keeps that character.
std::u16string FitSubjectText(plat::HDC dc, std::u16string_view text, int width);
// Draws the fitted text from the top left of `area`, clipped to it.
void DrawSubjectText(plat::HDC dc, std::u16string_view text, const plat::RECT& area);
