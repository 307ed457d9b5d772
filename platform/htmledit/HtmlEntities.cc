/*
 * Turns the name of an HTML character entity into its code point. Three arrays hold names whose
 * place gives the code point, and a fourth pairs names with explicit values. The first lookup
 * pours them into two hash maps, one keyed by exact spelling and one by lower-cased spelling,
 * which are only read afterwards. A lookup tries the exact map first, because case can tell two
 * characters apart, and falls back to the lower-cased one.
 */
#include "platform/htmledit/HtmlEntities.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>

namespace scrivlet {
namespace {

// U+00A0 to U+00FF in order.
constexpr std::string_view kLatin1[] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",
    "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",
    "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12",
    "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
    "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde",
    "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",
    "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",
    "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
    "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};
// The code point is 0xA0 plus the index, so a missing or extra entry would shift every name after
// it. "eacute" at index 73 gives 0xE9. The check catches a wrong count, not two names swapped.
static_assert(std::size(kLatin1) == 0x100 - 0xA0);

// U+0391 to U+03A9 (U+03A2 has no letter) and U+03B1 to U+03C9.
constexpr std::string_view kGreekUpper[] = {"Alpha", "Beta", "Gamma",   "Delta", "Epsilon", "Zeta",  "Eta",
                                            "Theta", "Iota", "Kappa",   "Lambda", "Mu",     "Nu",    "Xi",
                                            "Omicron", "Pi", "Rho",     "",      "Sigma",   "Tau",   "Upsilon",
                                            "Phi",   "Chi",  "Psi",     "Omega"};
// "sigmaf" fills index 17 (0x3C2), the place left empty in the upper-case array, so both arrays
// keep sigma at index 18.
constexpr std::string_view kGreekLower[] = {"alpha", "beta", "gamma",   "delta", "epsilon", "zeta",  "eta",
                                            "theta", "iota", "kappa",   "lambda", "mu",     "nu",    "xi",
                                            "omicron", "pi", "rho",     "sigmaf", "sigma",  "tau",   "upsilon",
                                            "phi",   "chi",  "psi",     "omega"};

struct Named {
  std::string_view name;
  char32_t c;
};
// Place means nothing for the value here, but order still matters where two names differ only in
// case: the earlier one answers for other spellings. With "larr" ahead of "lArr", "LARR" gives
// 0x2190.
constexpr Named kOthers[] = {
    {"quot", 0x22},     {"amp", 0x26},     {"apos", 0x27},    {"lt", 0x3C},       {"gt", 0x3E},
    {"OElig", 0x152},   {"oelig", 0x153},  {"Scaron", 0x160}, {"scaron", 0x161},  {"Yuml", 0x178},
    {"fnof", 0x192},    {"circ", 0x2C6},   {"tilde", 0x2DC},  {"thetasym", 0x3D1}, {"upsih", 0x3D2},
    {"piv", 0x3D6},     {"ensp", 0x2002},  {"emsp", 0x2003},  {"thinsp", 0x2009}, {"zwnj", 0x200C},
    {"zwj", 0x200D},    {"lrm", 0x200E},   {"rlm", 0x200F},   {"ndash", 0x2013},  {"mdash", 0x2014},
    {"lsquo", 0x2018},  {"rsquo", 0x2019}, {"sbquo", 0x201A}, {"ldquo", 0x201C},  {"rdquo", 0x201D},
    {"bdquo", 0x201E},  {"dagger", 0x2020}, {"Dagger", 0x2021}, {"bull", 0x2022}, {"hellip", 0x2026},
    {"permil", 0x2030}, {"prime", 0x2032}, {"Prime", 0x2033}, {"lsaquo", 0x2039}, {"rsaquo", 0x203A},
    {"oline", 0x203E},  {"frasl", 0x2044}, {"euro", 0x20AC},  {"image", 0x2111},  {"weierp", 0x2118},
    {"real", 0x211C},   {"trade", 0x2122}, {"alefsym", 0x2135}, {"larr", 0x2190}, {"uarr", 0x2191},
    {"rarr", 0x2192},   {"darr", 0x2193},  {"harr", 0x2194},  {"crarr", 0x21B5},  {"lArr", 0x21D0},
    {"uArr", 0x21D1},   {"rArr", 0x21D2},  {"dArr", 0x21D3},  {"hArr", 0x21D4},   {"forall", 0x2200},
    {"part", 0x2202},   {"exist", 0x2203}, {"empty", 0x2205}, {"nabla", 0x2207},  {"isin", 0x2208},
    {"notin", 0x2209},  {"ni", 0x220B},    {"prod", 0x220F},  {"sum", 0x2211},    {"minus", 0x2212},
    {"lowast", 0x2217}, {"radic", 0x221A}, {"prop", 0x221D},  {"infin", 0x221E},  {"ang", 0x2220},
    {"and", 0x2227},    {"or", 0x2228},    {"cap", 0x2229},   {"cup", 0x222A},    {"int", 0x222B},
    {"there4", 0x2234}, {"sim", 0x223C},   {"cong", 0x2245},  {"asymp", 0x2248},  {"ne", 0x2260},
    {"equiv", 0x2261},  {"le", 0x2264},    {"ge", 0x2265},    {"sub", 0x2282},    {"sup", 0x2283},
    {"nsub", 0x2284},   {"sube", 0x2286},  {"supe", 0x2287},  {"oplus", 0x2295},  {"otimes", 0x2297},
    {"perp", 0x22A5},   {"sdot", 0x22C5},  {"lceil", 0x2308}, {"rceil", 0x2309},  {"lfloor", 0x230A},
    {"rfloor", 0x230B}, {"lang", 0x2329},  {"rang", 0x232A},  {"loz", 0x25CA},    {"spades", 0x2660},
    {"clubs", 0x2663},  {"hearts", 0x2665}, {"diams", 0x2666},
};

// Folds ASCII letters only, whatever the locale; other bytes pass through unchanged.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

struct Tables {
  // The keys are views of the string literals above, which live as long as the program, so nothing
  // is copied.
  std::unordered_map<std::string_view, char32_t> exact;
  // These keys must own their text, since Lower returns a temporary.
  std::unordered_map<std::string, char32_t> folded;  // first name of each folded spelling

  Tables() {
    auto add = [&](std::string_view name, char32_t c) {
      // Skips the gap at 0x3A2; otherwise an empty name would be found and yield that code point.
      if (name.empty()) return;
      exact.emplace(name, c);
      // emplace leaves an existing key alone, so the order of the loops below decides ties.
      // "Agrave" comes before "agrave", so "AGRAVE" gives 0xC0, while the exact map still tells
      // the two apart.
      folded.emplace(Lower(name), c);
    };
    for (size_t i = 0; i < std::size(kLatin1); ++i) add(kLatin1[i], static_cast<char32_t>(0xA0 + i));
    for (size_t i = 0; i < std::size(kGreekUpper); ++i) add(kGreekUpper[i], static_cast<char32_t>(0x391 + i));
    for (size_t i = 0; i < std::size(kGreekLower); ++i) add(kGreekLower[i], static_cast<char32_t>(0x3B1 + i));
    for (const Named& n : kOthers) add(n.name, n.c);
  }
};

}  // namespace

// Takes the bare name, without the ampersand or semicolon, and returns 0 when neither map has it,
// as for an empty name. The tables are built once, on the first call, and the language makes that
// initialization thread-safe. The lower-cased copy is made only after the exact search misses.
char32_t LookUpEntity(std::string_view name) {
  static const Tables tables;
  if (auto it = tables.exact.find(name); it != tables.exact.end()) return it->second;
  if (auto it = tables.folded.find(Lower(name)); it != tables.folded.end()) return it->second;
  return 0;
}

}  // namespace scrivlet
