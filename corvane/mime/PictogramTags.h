// The carrier's pictogram characters (vendor rows of code page 932) as the
// ASCII tags outgoing mail carries ("<#HEART>"), and back. Where a text holds
// a pictogram, every '<' of it travels doubled so that typed text cannot be
// read as a tag. Thread-safe: re-entrant, the table is read-only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct PictogramTag {
  uint32_t code;    // Shift_JIS code, lead byte in bits 8-15
  const char* tag;  // "<#NAME>"
  uint32_t length;  // bytes of tag
};

// The 163 rows in ascending code order.
extern const PictogramTag PictogramTagTable[];
extern const size_t PictogramTagCount;

// The row of a code, or null.
const PictogramTag* FindPictogramTag(uint8_t lead, uint8_t trail);

// The buffer size ExpandPictogramTags needs for sjis, or 0 when it holds no
// tag pictogram (then nothing is expanded). -1 when a large expansion cannot
// get the memory.
long MeasurePictogramExpansion(std::string_view sjis);
// Tag pictograms with a table row become their tags, single-byte '<' are
// doubled, everything else is copied. room: what MeasurePictogramExpansion
// gave (0: a guess, grown as needed).
std::string ExpandPictogramTags(std::string_view sjis, size_t room = 0);

// Appends the ISO-2022-JP form of wide to out, pictograms as tags. Returns 1
// when a tag pictogram was found, 0 when none, -1 when memory is short
// (nothing appended).
int ConvertWideToJisWithTags(std::u16string_view wide, std::string& out);

// The same on wide text, for a body that goes out in UTF-8: out = wide with
// its tag pictograms as tags and, when it holds one, every '<' doubled.
// True when a tag pictogram was found.
bool ExpandPictogramTagsWide(std::u16string_view wide, std::u16string& out);

// Incoming Shift_JIS text: tags become pictogram codes (control bytes such as
// a line break inside a tag are ignored; names are case-sensitive) and each
// doubled '<' becomes one. Returns the success code.
uint32_t CollapsePictogramTags(std::string& text);
