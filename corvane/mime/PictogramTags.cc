// Pictogram tag table and the tag conversions in both directions.
// Re-entrant; the table is read-only.
#include "corvane/mime/PictogramTags.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "corvane/mime/JapaneseCharset.h"
#include "corvane/mime/PictogramPictures.h"
#include "corvane/store/CorvaneErrorCodes.h"
#include "platform/text/CodePage.h"

// Writes tag pictograms as tags such as "<#HEART>" and reads them back. On the way out,
// ConvertWideToJisWithTags makes Shift_JIS of the wide text, MeasurePictogramExpansion sizes the
// result, ExpandPictogramTags writes the tags and doubles each plain '<', and the outcome becomes
// JIS. ExpandPictogramTagsWide does the same replacement on wide text, and CollapsePictogramTags
// goes the other way. Text without a tag pictogram keeps its '<' single, so the return values tell
// which form was made. The rows must stay in ascending order of code.
const PictogramTag PictogramTagTable[] = {
    {0xF040, "<#HEART>", 8},
    {0xF041, "<#CLOCK>", 8},
    {0xF042, "<#TELEPHONE>", 12},
    {0xF043, "<#CUP>", 6},
    {0xF044, "<#STAR>", 7},
    {0xF045, "<#VSEL>", 7},
    {0xF046, "<#HSEL>", 7},
    {0xF047, "<#DENPA>", 8},
    {0xF048, "<#FINE>", 7},
    {0xF049, "<#RAIN>", 7},
    {0xF04A, "<#CLOUD>", 8},
    {0xF04B, "<#TEAR>", 7},
    {0xF04C, "<#SMILE>", 8},
    {0xF04D, "<#KISS>", 7},
    {0xF04E, "<#MELODY>", 9},
    {0xF04F, "<#CAR>", 6},
    {0xF050, "<#TRAIN>", 8},
    {0xF051, "<#PLANE>", 8},
    {0xF052, "<#BIKE>", 7},
    {0xF053, "<#HOME>", 7},
    {0xF054, "<#BUIL>", 7},
    {0xF055, "<#PEACE>", 8},
    {0xF056, "<#DINNER>", 9},
    {0xF057, "<#GLASS>", 8},
    {0xF058, "<#CRY>", 6},
    {0xF059, "<#TULIP>", 8},
    {0xF05A, "<#BASEBALL>", 11},
    {0xF05B, "<#BALL>", 7},
    {0xF05C, "<#PUNCH>", 8},
    {0xF05D, "<#THUNDER>", 10},
    {0xF05E, "<#ANGRY>", 8},
    {0xF05F, "<#BEER>", 7},
    {0xF060, "<#NOTE>", 7},
    {0xF061, "<#PEN>", 6},
    {0xF062, "<#DOKURO>", 9},
    {0xF063, "<#MAIL>", 7},
    {0xF064, "<#NOSMOKING>", 12},
    {0xF065, "<#BELL>", 7},
    {0xF066, "<#FLOWER>", 9},
    {0xF067, "<#SPA>", 6},
    {0xF068, "<#MOON>", 7},
    {0xF069, "<#FLAG>", 7},
    {0xF06A, "<#MASK>", 7},
    {0xF06B, "<#RECORD>", 9},
    {0xF06C, "<#MEAT>", 7},
    {0xF06D, "<#DOG>", 6},
    {0xF06E, "<#CAT>", 6},
    {0xF06F, "<#MONKEY>", 9},
    {0xF070, "<#ELEPHANT>", 11},
    {0xF071, "<#TAKO>", 7},
    {0xF072, "<#NOODLE>", 9},
    {0xF073, "<#MIC>", 6},
    {0xF074, "<#PIKI>", 7},
    {0xF075, "<#PIYOPIYO>", 11},
    {0xF076, "<#SLEEP>", 8},
    {0xF077, "<#COFFEE>", 9},
    {0xF078, "<#TABACCO>", 10},
    {0xF079, "<#AUAU>", 7},
    {0xF07A, "<#ONIGIRI>", 10},
    {0xF07B, "<#BAG>", 6},
    {0xF07C, "<#UNCHI>", 8},
    {0xF07D, "<#TIE>", 6},
    {0xF07E, "<#SHIRT>", 8},
    {0xF080, "<#SUIKA>", 8},
    {0xF081, "<#ICE>", 6},
    {0xF082, "<#BIKINI>", 9},
    {0xF083, "<#HASAMI>", 9},
    {0xF084, "<#CHUSHA>", 9},
    {0xF085, "<#MARINE>", 9},
    {0xF086, "<#FROG>", 7},
    {0xF087, "<#BYEBYE>", 9},
    {0xF088, "<#BHEART>", 9},
    {0xF089, "<#DIA>", 6},
    {0xF08A, "<#CLUBS>", 8},
    {0xF08B, "<#SPADE>", 8},
    {0xF08C, "<#CLIP>", 7},
    {0xF08D, "<#SNOWMAN>", 10},
    {0xF08E, "<#CAKE>", 7},
    {0xF08F, "<#APPLE>", 8},
    {0xF090, "<#PRESENT>", 10},
    {0xF091, "<#MONEY>", 8},
    {0xF092, "<#EXIT>", 7},
    {0xF093, "<#DOOR>", 7},
    {0xF094, "<#OYAJI>", 8},
    {0xF095, "<#PHS>", 6},
    {0xF096, "<#HOSHI>", 8},
    {0xF097, "<#TICKET>", 9},
    {0xF098, "<#LOVELOVE>", 11},
    {0xF099, "<#HIRAMEKI>", 11},
    {0xF09A, "<#PETA>", 7},
    {0xF09B, "<#NIKONIKO>", 11},
    {0xF09C, "<#TENNIS>", 9},
    {0xF09D, "<#MOVIE>", 8},
    {0xF09E, "<#SKI>", 6},
    {0xF09F, "<#!!>", 5},
    {0xF0A0, "<#!?>", 5},
    {0xF0A1, "<#?>", 4},
    {0xF0A2, "<#DOWN>", 7},
    {0xF0A3, "<#UP>", 5},
    {0xF0A4, "<#GOOD>", 7},
    {0xF0A5, "<#MORIMORI>", 11},
    {0xF0A6, "<#CHEART>", 9},
    {0xF0A7, "<#UZUMAKI>", 10},
    {0xF0A8, "<#TYPHOON>", 10},
    {0xF0A9, "<#SEA>", 6},
    {0xF0AA, "<#SURF>", 7},
    {0xF0AB, "<#YAMA>", 7},
    {0xF0AC, "<#FUJI>", 7},
    {0xF0AD, "<#CAMP>", 7},
    {0xF0AE, "<#OCHIBA>", 9},
    {0xF0AF, "<#BUS>", 6},
    {0xF0B0, "<#SOCCER>", 9},
    {0xF0B1, "<#BEGINNER>", 11},
    {0xF0B2, "<#REW>", 6},
    {0xF0B3, "<#FF>", 5},
    {0xF0B4, "<#IMPORTANT>", 12},
    {0xF0B5, "<#18KIN>", 8},
    {0xF0B6, "<#CAUTION>", 10},
    {0xF0B7, "<#RECICLE>", 10},
    {0xF0B8, "<#BARI3>", 8},
    {0xF0B9, "<#DEMPA>", 8},
    {0xF0BA, "<#PEKE>", 7},
    {0xF0BB, "<#COPY>", 7},
    {0xF0BC, "<#REG>", 6},
    {0xF0BD, "<#777>", 6},
    {0xF0BE, "<#0>", 4},
    {0xF0BF, "<#1>", 4},
    {0xF0C0, "<#2>", 4},
    {0xF0C1, "<#3>", 4},
    {0xF0C2, "<#4>", 4},
    {0xF0C3, "<#5>", 4},
    {0xF0C4, "<#6>", 4},
    {0xF0C5, "<#7>", 4},
    {0xF0C6, "<#8>", 4},
    {0xF0C7, "<#9>", 4},
    {0xF0C8, "<#ARIES>", 8},
    {0xF0C9, "<#TAURUS>", 9},
    {0xF0CA, "<#GEMINI>", 9},
    {0xF0CB, "<#CANCER>", 9},
    {0xF0CC, "<#LEO>", 6},
    {0xF0CD, "<#VIRGO>", 8},
    {0xF0CE, "<#LIBLA>", 8},
    {0xF0CF, "<#SCORPIO>", 10},
    {0xF0D0, "<#OPHIUCHUS>", 12},
    {0xF0D1, "<#SAGITTA>", 10},
    {0xF0D2, "<#CAPRICO>", 10},
    {0xF0D3, "<#AQUARIUS>", 11},
    {0xF0D4, "<#PISCES>", 9},
    {0xF0D5, "<#JIZOU>", 8},
    {0xF0D6, "<#MAKUDO>", 9},
    {0xF0D7, "<#MOS>", 6},
    {0xF0D9, "<#LOTTE>", 8},
    {0xF0DB, "<#DOUTOR>", 9},
    {0xF0E0, "<#PEACH>", 8},
    {0xF0E3, "<#!DONKEY>", 10},
    {0xF0E7, "<#LAWSON>", 9},
    {0xF0E9, "<#AM/PM>", 8},
    {0xF0F0, "<#SEIBU>", 8},
    {0xF0FC, "<#85>", 5},
    {0xF140, "<#MOYAI>", 8},
    {0xF148, "<#UFJ>", 6},
    {0xF14D, "<#EXIT2>", 8},
    {0xF150, "<#TS-CRY>", 9},
};
// The length column is used both to write a tag and to compare one, so it must match the tag
// exactly: "<#HEART>" is 8.
const size_t PictogramTagCount = sizeof PictogramTagTable / sizeof PictogramTagTable[0];

namespace {

// A longer tag added to the table must raise this too, or the measured size may come out too
// small.
constexpr size_t kLongestTag = 12;
constexpr size_t kProbeFloor = 51200;  // smaller buffers are taken for granted
// The longest tags have their '>' at offset 11, so even they may carry 14 stray bytes and still be
// found.
constexpr size_t kMaxCandidate = 25;   // offset of the furthest '>' looked for

// A trial allocation so that a shortage is reported instead of failing
// inside the conversion.
bool CanAllocate(size_t size) {
  if (size < kProbeFloor) return true;
  void* probe = std::malloc(size + 100);
  if (!probe) return false;
  std::free(probe);
  return true;
}

}  // namespace

const PictogramTag* FindPictogramTag(uint8_t lead, uint8_t trail) {
  const uint32_t code = static_cast<uint32_t>(lead) << 8 | trail;
  // This shortcut relies on the order of the table. Web codes such as F89F lie beyond the last
  // row, F150, and need no scan.
  if (code < PictogramTagTable[0].code || code > PictogramTagTable[PictogramTagCount - 1].code) return nullptr;
  for (size_t i = 0; i < PictogramTagCount; ++i)
    if (PictogramTagTable[i].code == code) return &PictogramTagTable[i];
  // Gaps within the range end here, such as F0D8 between "<#MOS>" and "<#LOTTE>".
  return nullptr;
}

// Returns an upper bound in bytes for ExpandPictogramTags, 0 when there is nothing to expand, or
// -1 when the memory cannot be had.
long MeasurePictogramExpansion(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  size_t pictograms = 0, brackets = 0;
  for (size_t i = 0; i < n;) {
    // Both bytes are stepped over together, so a trail byte is not taken for a lead. A lead byte
    // at the very end has no partner and counts as a single byte.
    if (plat::IsDBCSLeadByte(s[i]) && i + 1 < n) {
      if (IsPictogramCode(s[i], s[i + 1])) ++pictograms;
      i += 2;
    } else {
      if (s[i] == '<') ++brackets;
      ++i;
    }
  }
  if (pictograms == 0) return 0;
  // For '<' followed by F040 this gives 3 + 1 + 12 = 16, while "<<<#HEART>" takes 10.
  const size_t needed = n + brackets + kLongestTag * pictograms;
  if (!CanAllocate(needed)) return -1;
  return static_cast<long>(needed);
}

// room only sets the first reservation; with 0 a guess is used, and the string grows if either is
// too small.
std::string ExpandPictogramTags(std::string_view text, size_t room) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  std::string out;
  out.reserve(room ? room : n + n / 8 + 16);
  for (size_t i = 0; i < n;) {
    const uint8_t c = s[i];
    if (plat::IsDBCSLeadByte(c) && i + 1 < n) {
      // A pictogram code without a row in the table stays as its two bytes.
      const PictogramTag* row = IsPictogramCode(c, s[i + 1]) ? FindPictogramTag(c, s[i + 1]) : nullptr;
      if (row) out.append(row->tag, row->length);
      else out.append(text.substr(i, 2));
      i += 2;
      continue;
    }
    if (c == '<') out.push_back('<');
    out.push_back(static_cast<char>(c));
    ++i;
  }
  return out;
}

// Returns 1 when tags were expanded, 0 when the text had no tag pictogram, and -1 on failure, with
// out left untouched.
int ConvertWideToJisWithTags(std::u16string_view wide, std::string& out) {
  std::string sjis;
  // One pass: code page 932 takes at most two bytes a unit.
  if (!wide.empty()) {
    sjis.resize(wide.size() * 2);
    const int n = plat::WideCharToMultiByte(plat::CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                            sjis.data(), static_cast<int>(sjis.size()), nullptr, nullptr);
    // A result of 0 counts as failure, which is why empty text must skip the call.
    if (n <= 0) return -1;
    // Without this cut the unused zero bytes would be converted as text.
    sjis.resize(static_cast<size_t>(n));
  }
  // Before the pictogram count: the IBM codes share the vendor leads.
  UseNecFormsOfIbmCodes(sjis);
  const long needed = MeasurePictogramExpansion(sjis);
  if (needed < 0) return -1;
  if (needed == 0) {
    ConvertSjisToJis(sjis, out);
    return 0;
  }
  ConvertSjisToJis(ExpandPictogramTags(sjis, static_cast<size_t>(needed)), out);
  return 1;
}

// wide must not be a view of out, which is cleared before wide is read.
bool ExpandPictogramTagsWide(std::u16string_view wide, std::u16string& out) {
  // 0 can stand for "no tag pictogram" because real codes start at F040.
  auto tagCode = [](char16_t unit) -> uint16_t {
    if (unit < 0xE000 || unit > 0xE757) return 0;
    const uint16_t code = PictogramSjisCode(unit);
    return IsPictogramCode(static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)) ? code : 0;
  };
  // This has to be known before anything is written, since a '<' ahead of the first pictogram must
  // be doubled as well.
  if (std::none_of(wide.begin(), wide.end(), [&](char16_t c) { return tagCode(c) != 0; })) {
    out.assign(wide);
    return false;
  }
  out.clear();
  out.reserve(wide.size() + wide.size() / 8 + 16);
  for (char16_t c : wide) {
    const uint16_t code = tagCode(c);
    const PictogramTag* row = code ? FindPictogramTag(static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)) : nullptr;
    if (row) out.append(row->tag, row->tag + row->length);
    else out += c;
    if (c == u'<') out += c;
  }
  return true;
}

uint32_t CollapsePictogramTags(std::string& text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  std::string out;
  out.reserve(n);
  bool pairOpen = true;  // the next "<<" collapses
  // Going byte by byte works because Shift_JIS trail bytes start at 40, above '<', '#' and '>'.
  for (size_t i = 0; i < n;) {
    const uint8_t c = s[i];
    if (c != '<') {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    size_t close = 0;
    bool hash = false;
    // A candidate runs to the first '>' and needs a '#' before it; "<b>" has none and falls to the
    // pair rule.
    for (size_t j = 1; j <= kMaxCandidate && i + j < n; ++j) {
      const uint8_t d = s[i + j];
      if (d == 0 || d == '<') break;
      if (d == '#') hash = true;
      if (d == '>') {
        if (hash) close = j;
        break;
      }
    }
    if (close) {
      char cleaned[kMaxCandidate + 2];
      size_t len = 0;
      for (size_t j = 0; j <= close; ++j) {
        const uint8_t d = s[i + j];
        // Dropping control and non-ASCII bytes lets a tag broken by a line end match:
        // "<#HE\r\nART>" has 10 bytes, is cleaned to 8 and gives F040. Spaces are kept and prevent
        // a match.
        if (d >= 0x20 && d <= 0x7E) cleaned[len++] = static_cast<char>(d);
      }
      const PictogramTag* match = nullptr;
      for (size_t t = 0; t < PictogramTagCount && !match; ++t)
        if (PictogramTagTable[t].length == len && std::memcmp(PictogramTagTable[t].tag, cleaned, len) == 0)
          match = &PictogramTagTable[t];
      if (match) {
        out.push_back(static_cast<char>(match->code >> 8));
        out.push_back(static_cast<char>(match->code & 0xFF));
        // Skips the candidate at its uncleaned length, stray bytes included.
        i += close + 1;
      } else {
        // Only the '<' is written; the rest of the candidate is then read as ordinary text.
        out.push_back('<');
        ++i;
      }
      continue;
    }
    // The last '<' of the text follows the pair rule too: a text ending in
    // "<<" was sent for one '<'.
    if (!out.empty() && out.back() == '<' && pairOpen) {
      pairOpen = false;
    } else {
      // The flag makes pairs fold one at a time: in "<<<<" the first and third are written, the
      // second and fourth dropped, leaving "<<".
      out.push_back('<');
      pairOpen = true;
    }
    ++i;
  }
  // s points into text, so text may be replaced only after the loop.
  text = std::move(out);
  return CRVN_SUCCESS;
}
