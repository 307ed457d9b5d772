// The code tables of the two pictogram sets: the carrier's picture characters
// as UTF-16 private-use codes, in glyph order (the order of the glyph strips
// and of the pads' grids). Each table ends with 0xFFFF.
//
// Thread-safe: constant tables.
#pragma once
#include <cstdint>

inline constexpr int kPictureCharCount = 163;
inline constexpr int kWebPictureCharCount = 252;

extern const uint16_t kPictureCharCodes[kPictureCharCount + 1];
extern const uint16_t kWebPictureCharCodes[kWebPictureCharCount + 1];

// The first index whose entry is `code`, scanning up to the end marker; -1
// when absent or when `table` is null.
int FindPictureCharCode(const uint16_t* table, int code);

// A code's index in the pictogram or web pictogram set, or -1. Known from
// the start: the tables do not wait for a glyph strip to be loaded, so text
// functions treat pictograms alike whatever was painted before.
int GetPictureCharIndex(int code);
int GetWebPictureCharIndex(int code);
