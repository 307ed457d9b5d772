// The contacts file format: vCard 3.0 in UTF-8 with CRLF lines, folded at
// 75 octets. The reader keeps what the contacts calls need (names, the
// formatted name, e-mail addresses, the numeric UID that serves as object
// id) and where each card lies in the file, so that changes rewrite one card
// and leave every other byte as it was. Plain functions; thread-safe.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat::vcard {

struct Limits {
  size_t maxLineBytes = 8192;      // one unfolded property line
  size_t maxFileBytes = 4 << 20;   // what is read of a file
  size_t maxEmails = 3;            // e-mail addresses kept per card
};

// Object ids: a card's UID when it is a decimal number below this base and
// no earlier card has it; the other cards are numbered from the base in file
// order. New cards get UIDs, so adding one never renumbers the others.
inline constexpr uint32_t kAssignedOidBase = 0x40000000;

struct Card {
  uint32_t oid = 0;
  std::u16string lastName;          // N, first component
  std::u16string firstName;         // N, second component
  std::u16string formattedName;     // FN (empty: none)
  std::vector<std::u16string> emails;  // EMAIL lines in file order, at most maxEmails
  // Where the card lies in the file: from its BEGIN line to after its END line.
  size_t begin = 0;
  size_t end = 0;
};

struct ParseResult {
  std::vector<Card> cards;
  size_t skipped = 0;      // malformed cards left out
  bool truncated = false;  // the file was longer than maxFileBytes
};

// Reads every well-formed card. A card is malformed (and skipped, the
// reader going on after its END line or at the next BEGIN line) when a line
// has no ':' or is longer than the limit, a name or e-mail value is not
// UTF-8, VERSION is not 3.0, or the file ends inside it.
ParseResult Parse(std::string_view bytes, const Limits& limits = {});

// The bytes of a card with its UID, N, FN (when not empty) and EMAIL lines.
std::string Serialize(const Card& card);

// The card's own bytes with its N, FN and EMAIL lines replaced by the card's
// fields (written where the old N line was, else before END); other lines
// stay as they were.
std::string Rewrite(std::string_view cardBytes, const Card& card);

}  // namespace plat::vcard
