// Mail addresses in the program's wide text: the address around the last at
// sign, the check of one typed address, and the entries of an address field.
//
// Thread-safe: no state; nothing outlives a call.
#pragma once
#include <string_view>
#include <vector>

// An address's place in a text. Clear it before a search: a search that
// finds nothing leaves it unchanged.
struct NXAddressRange {
  int start = 0;   // character index
  int length = 0;  // characters
  int found = 0;   // 1 when an address was found
};

inline constexpr int kMaxValidAddressLength = 64;

// True for a character that ends an address (the at sign, blanks and every
// non-ASCII character among them).
bool IsMailAddressDelimiter(char16_t c);

// Looks at text[start..] for the address around its last at sign; with
// `limitLength` an address of more than 64 characters is not reported.
// On success range = {base + start + index of the address, its length, 1}.
void FindMailAddress(std::u16string_view text, int base, int start, NXAddressRange& range, bool limitLength);

// 0 the trimmed text is one address, alone or as "display <address>" with
// only spaces after; 1 no address; 2 an address that neither fills the text
// nor stands in angle brackets; 3 something other than spaces after the '>'.
// `range` gives the address in the trimmed text.
int ValidateMailAddress(std::u16string_view text, NXAddressRange& range);

// Appends one record (found 0) per entry of an address field: entries end at
// commas and semicolons outside double quotes (where a backslash escapes the
// next character) and parentheses; blanks around
// them are cut; empty middle entries are kept, an empty last one is not.
void SplitAddressList(std::u16string_view text, std::vector<NXAddressRange>& entries);
