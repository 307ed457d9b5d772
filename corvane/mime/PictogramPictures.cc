// The pictures of the pictograms, written from each tag's meaning.
#include "corvane/mime/PictogramPictures.h"

// Gives each tagged pictogram, and a few web pictograms, its emoji or word, and turns a
// private-use unit into its Shift_JIS code. AppendPictogramText takes that code first. A tag
// pictogram then goes through FindPictogramTag to its tag, which is the key into this table; a web
// pictogram that the carrier mapping lacks is looked up by its code in hex. Both lookups run the
// same search over constant rows, so no call has to come first. A row fills either the emoji or
// the word and leaves the other null.
const PictogramPicture kTagPictures[] = {
    {"<#HEART>", U"\u2764", nullptr},
    {"<#CLOCK>", U"\U0001F552", nullptr},
    {"<#TELEPHONE>", U"\u260E", nullptr},
    {"<#CUP>", U"\U0001F375", nullptr},
    {"<#STAR>", U"\u2B50", nullptr},
    {"<#VSEL>", U"\u2195", nullptr},  // choose up or down
    {"<#HSEL>", U"\u2194", nullptr},  // choose left or right
    {"<#DENPA>", U"\U0001F4E1", nullptr},  // radio waves
    {"<#FINE>", U"\u2600", nullptr},
    {"<#RAIN>", U"\u2614", nullptr},
    {"<#CLOUD>", U"\u2601", nullptr},
    {"<#TEAR>", U"\U0001F622", nullptr},
    {"<#SMILE>", U"\U0001F60A", nullptr},
    {"<#KISS>", U"\U0001F48B", nullptr},
    {"<#MELODY>", U"\U0001F3B5", nullptr},
    {"<#CAR>", U"\U0001F697", nullptr},
    {"<#TRAIN>", U"\U0001F683", nullptr},
    {"<#PLANE>", U"\u2708", nullptr},
    {"<#BIKE>", U"\U0001F6B2", nullptr},
    {"<#HOME>", U"\U0001F3E0", nullptr},
    {"<#BUIL>", U"\U0001F3E2", nullptr},
    {"<#PEACE>", U"\u270C", nullptr},
    {"<#DINNER>", U"\U0001F374", nullptr},
    {"<#GLASS>", U"\U0001F378", nullptr},
    {"<#CRY>", U"\U0001F62D", nullptr},
    {"<#TULIP>", U"\U0001F337", nullptr},
    {"<#BASEBALL>", U"\u26BE", nullptr},
    {"<#BALL>", U"\U0001F3C0", nullptr},
    {"<#PUNCH>", U"\U0001F44A", nullptr},
    {"<#THUNDER>", U"\u26A1", nullptr},
    {"<#ANGRY>", U"\U0001F620", nullptr},
    {"<#BEER>", U"\U0001F37A", nullptr},
    {"<#NOTE>", U"\U0001F4D3", nullptr},
    {"<#PEN>", U"\U0001F58A", nullptr},
    {"<#DOKURO>", U"\U0001F480", nullptr},  // skull
    {"<#MAIL>", U"\u2709", nullptr},
    {"<#NOSMOKING>", U"\U0001F6AD", nullptr},
    {"<#BELL>", U"\U0001F514", nullptr},
    {"<#FLOWER>", U"\U0001F338", nullptr},
    {"<#SPA>", U"\u2668", nullptr},
    {"<#MOON>", U"\U0001F319", nullptr},
    {"<#FLAG>", U"\U0001F6A9", nullptr},
    {"<#MASK>", U"\U0001F637", nullptr},
    {"<#RECORD>", U"\U0001F4BF", nullptr},
    {"<#MEAT>", U"\U0001F356", nullptr},
    {"<#DOG>", U"\U0001F436", nullptr},
    {"<#CAT>", U"\U0001F431", nullptr},
    {"<#MONKEY>", U"\U0001F435", nullptr},
    {"<#ELEPHANT>", U"\U0001F418", nullptr},
    {"<#TAKO>", U"\U0001F419", nullptr},  // octopus
    {"<#NOODLE>", U"\U0001F35C", nullptr},
    {"<#MIC>", U"\U0001F3A4", nullptr},
    {"<#PIKI>", U"\U0001F4A2", nullptr},  // the vein of anger
    {"<#PIYOPIYO>", U"\U0001F424", nullptr},  // chick
    {"<#SLEEP>", U"\U0001F4A4", nullptr},
    {"<#COFFEE>", U"\u2615", nullptr},
    {"<#TABACCO>", U"\U0001F6AC", nullptr},
    {"<#AUAU>", U"\U0001F616", nullptr},  // flustered
    {"<#ONIGIRI>", U"\U0001F359", nullptr},
    {"<#BAG>", U"\U0001F45C", nullptr},
    {"<#UNCHI>", U"\U0001F4A9", nullptr},
    {"<#TIE>", U"\U0001F454", nullptr},
    {"<#SHIRT>", U"\U0001F455", nullptr},
    {"<#SUIKA>", U"\U0001F349", nullptr},  // watermelon
    {"<#ICE>", U"\U0001F366", nullptr},
    {"<#BIKINI>", U"\U0001F459", nullptr},
    {"<#HASAMI>", U"\u2702", nullptr},  // scissors
    {"<#CHUSHA>", U"\U0001F489", nullptr},  // injection
    {"<#MARINE>", U"\u2693", nullptr},
    {"<#FROG>", U"\U0001F438", nullptr},
    {"<#BYEBYE>", U"\U0001F44B", nullptr},
    {"<#BHEART>", U"\U0001F494", nullptr},  // broken heart
    {"<#DIA>", U"\u2666", nullptr},
    {"<#CLUBS>", U"\u2663", nullptr},
    {"<#SPADE>", U"\u2660", nullptr},
    {"<#CLIP>", U"\U0001F4CE", nullptr},
    {"<#SNOWMAN>", U"\u26C4", nullptr},
    {"<#CAKE>", U"\U0001F382", nullptr},
    {"<#APPLE>", U"\U0001F34E", nullptr},
    {"<#PRESENT>", U"\U0001F381", nullptr},
    {"<#MONEY>", U"\U0001F4B0", nullptr},
    {"<#EXIT>", nullptr, "EXIT"},
    {"<#DOOR>", U"\U0001F6AA", nullptr},
    {"<#OYAJI>", U"\U0001F474", nullptr},  // old man
    {"<#PHS>", U"\U0001F4F1", nullptr},
    {"<#HOSHI>", U"\U0001F31F", nullptr},  // shining star
    {"<#TICKET>", U"\U0001F3AB", nullptr},
    {"<#LOVELOVE>", U"\U0001F60D", nullptr},
    {"<#HIRAMEKI>", U"\U0001F4A1", nullptr},  // a bright idea
    {"<#PETA>", U"\u270B", nullptr},  // a hand laid flat
    {"<#NIKONIKO>", U"\U0001F604", nullptr},  // beaming
    {"<#TENNIS>", U"\U0001F3BE", nullptr},
    {"<#MOVIE>", U"\U0001F3AC", nullptr},
    {"<#SKI>", U"\U0001F3BF", nullptr},
    {"<#!!>", U"\u203C", nullptr},
    {"<#!?>", U"\u2049", nullptr},
    {"<#?>", U"\u2753", nullptr},
    {"<#DOWN>", U"\u2935", nullptr},
    {"<#UP>", U"\u2934", nullptr},
    {"<#GOOD>", U"\U0001F44D", nullptr},
    {"<#MORIMORI>", U"\U0001F4AA", nullptr},  // full of strength
    {"<#CHEART>", U"\U0001F495", nullptr},
    {"<#UZUMAKI>", U"\U0001F365", nullptr},  // the spiral of the fish cake
    {"<#TYPHOON>", U"\U0001F300", nullptr},
    {"<#SEA>", U"\U0001F30A", nullptr},
    {"<#SURF>", U"\U0001F3C4", nullptr},
    {"<#YAMA>", U"\u26F0", nullptr},  // mountain
    {"<#FUJI>", U"\U0001F5FB", nullptr},
    {"<#CAMP>", U"\u26FA", nullptr},
    {"<#OCHIBA>", U"\U0001F342", nullptr},  // fallen leaves
    {"<#BUS>", U"\U0001F68C", nullptr},
    {"<#SOCCER>", U"\u26BD", nullptr},
    {"<#BEGINNER>", U"\U0001F530", nullptr},
    {"<#REW>", U"\u23EA", nullptr},
    {"<#FF>", U"\u23E9", nullptr},
    {"<#IMPORTANT>", U"\u2757", nullptr},
    {"<#18KIN>", U"\U0001F51E", nullptr},  // adults only
    {"<#CAUTION>", U"\u26A0", nullptr},
    {"<#RECICLE>", U"\u267B", nullptr},
    {"<#BARI3>", U"\U0001F4F6", nullptr},  // full signal
    {"<#DEMPA>", U"\U0001F4FB", nullptr},  // radio
    {"<#PEKE>", U"\u274C", nullptr},  // a cross: wrong
    {"<#COPY>", U"\u00A9", nullptr},
    {"<#REG>", U"\u00AE", nullptr},
    {"<#777>", U"\U0001F3B0", nullptr},
    {"<#0>", U"0\u20E3", nullptr},
    {"<#1>", U"1\u20E3", nullptr},
    {"<#2>", U"2\u20E3", nullptr},
    {"<#3>", U"3\u20E3", nullptr},
    {"<#4>", U"4\u20E3", nullptr},
    {"<#5>", U"5\u20E3", nullptr},
    {"<#6>", U"6\u20E3", nullptr},
    {"<#7>", U"7\u20E3", nullptr},
    {"<#8>", U"8\u20E3", nullptr},
    {"<#9>", U"9\u20E3", nullptr},
    {"<#ARIES>", U"\u2648", nullptr},
    {"<#TAURUS>", U"\u2649", nullptr},
    {"<#GEMINI>", U"\u264A", nullptr},
    {"<#CANCER>", U"\u264B", nullptr},
    {"<#LEO>", U"\u264C", nullptr},
    {"<#VIRGO>", U"\u264D", nullptr},
    {"<#LIBLA>", U"\u264E", nullptr},
    {"<#SCORPIO>", U"\u264F", nullptr},
    {"<#OPHIUCHUS>", U"\u26CE", nullptr},
    {"<#SAGITTA>", U"\u2650", nullptr},
    {"<#CAPRICO>", U"\u2651", nullptr},
    {"<#AQUARIUS>", U"\u2652", nullptr},
    {"<#PISCES>", U"\u2653", nullptr},
    {"<#JIZOU>", nullptr, "地蔵"},
    {"<#MAKUDO>", nullptr, "MAKU\nDO"},
    {"<#MOS>", nullptr, "MOS"},
    {"<#LOTTE>", nullptr, "LOT\nTE"},
    {"<#DOUTOR>", nullptr, "DOU\nTOR"},
    {"<#PEACH>", U"\U0001F351", nullptr},
    {"<#!DONKEY>", nullptr, "DON\nKEY"},
    {"<#LAWSON>", nullptr, "LAW\nSON"},
    {"<#AM/PM>", nullptr, "AM\nPM"},
    {"<#SEIBU>", nullptr, "SEI\nBU"},
    {"<#85>", nullptr, "85"},
    {"<#MOYAI>", U"\U0001F5FF", nullptr},
    {"<#UFJ>", nullptr, "UFJ"},
    {"<#EXIT2>", U"\U0001F3C3", nullptr},  // the running figure of exit signs
    {"<#TS-CRY>", U"\U0001F625", nullptr},
};
// The header declares the array without a size, so sizeof works only here and other files need
// this count. Rows are found by name, so their order is free, but a name must be spelled as in
// PictogramTagTable, or the lookup returns null and the pictogram gets no text. An emoji may take
// up to three code points, which is what EmojiTable::Add keeps; the keycap of "<#0>" takes two,
// the digit and U+20E3.
const int kTagPictureCount = sizeof(kTagPictures) / sizeof(kTagPictures[0]);

// The names must be four upper-case hex digits, because AppendPictogramText builds its key with
// "%04X"; a row named "f975" would not be found. It looks here only after FindCarrierEmoji finds
// nothing, so a row for a code in the carrier mapping would have no effect there. The line break
// is for the drawing and is removed in text: "i\nアプリ" reads "iアプリ".
const PictogramPicture kWebPictureWords[] = {
    {"F975", nullptr, "i"},             // the carrier's web service
    {"F976", nullptr, "[i]"},           // the same, framed
    {"F978", nullptr, "ドコモ\n提供"},  // offered by the carrier
    {"F979", nullptr, "ドコモ\nポイント"},
    {"F984", nullptr, "フリー\nダイヤル"},  // toll-free number
    {"F986", nullptr, "モバQ"},
    {"F9B1", nullptr, "i\nアプリ"},  // the carrier's phone applications
    {"F9B2", nullptr, "[i]\nアプリ"},
};
// Both counts are constant expressions, set before any code runs, so a lookup made while static
// objects are being built already sees them.
const int kWebPictureWordCount = sizeof(kWebPictureWords) / sizeof(kWebPictureWords[0]);

namespace {

// Compares the whole name, case included: "<#EXIT" matches neither "<#EXIT>" nor "<#EXIT2>". The
// result points into a constant table, so it stays valid for the whole run and must not be freed.
const PictogramPicture* Find(const PictogramPicture* rows, int count, std::string_view name) {
  // The first match wins, so a second row of the same name would be unreachable.
  for (int i = 0; i < count; ++i)
    if (name == rows[i].name) return &rows[i];
  return nullptr;
}

}  // namespace

// The tag is passed with its brackets and '#', as PictogramTagTable holds it: "<#STAR>" finds
// U+2B50, "STAR" finds nothing.
const PictogramPicture* FindTagPicture(std::string_view tag) { return Find(kTagPictures, kTagPictureCount, tag); }

// Null means only that this list has no word for the code; the pictogram may still have an emoji
// in the carrier mapping, as F89F has.
const PictogramPicture* FindWebPictureWord(std::string_view sjisHex) {
  return Find(kWebPictureWords, kWebPictureWordCount, sjisHex);
}

// The reverse of PrivateUseOf in PictogramEmoji.cc. The range is not checked here, so a caller
// must first make sure that the unit lies in U+E000 to U+E757, as IsPictogramUnit and
// ExpandPictogramTagsWide do.
uint16_t PictogramSjisCode(uint16_t privateUse) {
  const int n = privateUse - 0xE000;
  // A row has 188 places because its trail bytes are 40 to 7E (63 of them) and 80 to FC (125).
  const int trail = n % 188;
  // 7F is no trail byte, so places from 63 on move up by one: U+E03E is place 62 and gives F07E,
  // U+E03F is place 63 and gives F080. For U+E63E, n is 1598, row 8 and place 94: the lead is F0 +
  // 8 = F8, the trail 40 + 5E + 1 = 9F.
  return uint16_t(((0xF0 + n / 188) << 8) | (0x40 + trail + (trail >= 63 ? 1 : 0)));
}
