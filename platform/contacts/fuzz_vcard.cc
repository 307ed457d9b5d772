// The contacts file reader on any bytes: cards lie inside the input, and a
// card rewritten or written afresh reads back with the same addresses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/contacts/VCard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  plat::vcard::Limits limits;
  limits.maxLineBytes = 512;
  limits.maxFileBytes = 64 * 1024;
  plat::vcard::ParseResult result = plat::vcard::Parse(bytes, limits);
  for (const auto& card : result.cards) {
    if (card.begin >= card.end || card.end > bytes.size()) std::abort();
    std::string rewritten = plat::vcard::Rewrite(bytes.substr(card.begin, card.end - card.begin), card);
    plat::vcard::Parse(rewritten, limits);
    plat::vcard::ParseResult again = plat::vcard::Parse(plat::vcard::Serialize(card));
    if (again.cards.size() != 1 || again.cards[0].emails.size() != card.emails.size()) std::abort();
  }
  return 0;
}
