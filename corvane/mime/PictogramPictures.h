// What each pictogram is drawn as in the glyph strips and written as in
// text for other programs (PictogramEmoji). The carrier pictograms go by
// their tags ("<#HEART>" is a red heart), the web pictograms by the carrier
// mapping of the Unicode data (EmojiSources.txt); a pictogram with no emoji
// of its meaning is drawn as a word.
//
// Thread-safe: constant tables.
#pragma once
#include <cstdint>
#include <string_view>

struct PictogramPicture {
  const char* name;       // the tag, or for a web pictogram its Shift_JIS code in hex
  const char32_t* emoji;  // the emoji's code points, or null
  const char* word;       // drawn when there is no emoji; '\n' splits it into lines
};

// One row for every tag of the library's tag table.
extern const PictogramPicture kTagPictures[];
extern const int kTagPictureCount;

// Words for the web pictograms the carrier mapping leaves out (the carrier's
// own service marks).
extern const PictogramPicture kWebPictureWords[];
extern const int kWebPictureWordCount;

// The row of a tag or of a web pictogram's code ("F975"), or null.
const PictogramPicture* FindTagPicture(std::string_view tag);
const PictogramPicture* FindWebPictureWord(std::string_view sjisHex);

// The Shift_JIS code of a pictogram's private-use code (the vendor rows
// F040-F9FC of code page 932 in order, 188 codes a row): U+E000 is F040,
// U+E63E is F89F.
uint16_t PictogramSjisCode(uint16_t privateUse);
