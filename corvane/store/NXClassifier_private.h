// Internals of the classifier shared with the importer and the tests: the
// case folding of rule texts, rule matching on a decoded record, and the
// attributes a newly filed message gets. No store access; pure functions.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/store/NXClassificationParamInterface.h"
#include "corvane/store/NXMessageInterface.h"

struct Email;

// Lower-cases one UTF-16 unit by the library's own table: ASCII A-Z and the
// full-width Latin capitals U+FF21-U+FF3A. Everything else is kept, so the
// result does not depend on the process locale. Widths are not folded into
// each other.
char16_t NXFoldCase(char16_t c);
std::u16string NXFoldCase(std::u16string_view text);

// Whether a rule of `type` (1 received, 2 sent, 3 both) applies in `mode`.
bool NXRuleAppliesToMode(uint32_t type, uint32_t mode);

// The mode a stored message of origin `kind` is classified in: kinds 1 and 4
// received (1), kind 0 sent (2), kind 3 mode 4, others 0 (4 and 0 match no
// rule).
uint32_t NXModeForOriginKind(uint32_t kind);

// Whether `rule` (keyword already folded) matches the record: the texts of
// its header field ("From": from then fromName; "To", "Cc": each entry;
// "件名": subject; "X-ML-name": mlName) are folded and searched for the
// keyword. An empty keyword occurs in every text; an empty list never
// matches; any other field name never matches.
bool NXRuleMatches(const NXClassificationParamInterface::Attributes& rule, const Email& email);

// The first rule that applies to `mode` and matches; null when none.
const NXClassificationParamInterface::Attributes* NXFindRule(
    const std::vector<NXClassificationParamInterface::Attributes>& rules, const Email& email, uint32_t mode);

// All thirteen attributes (mask 0x1FFF) of a message filed from `email`:
// unread, the attachment flag from the record, `partial`, not protected,
// `kind`, `uid`, the record's local date as UTC for both dates, and the
// header-cache texts (bare address of the first To, From, display name,
// subject).
NXMessageInterface::Attributes NXFiledMessageAttributes(const Email& email, uint32_t kind, const std::string& uid,
                                                        bool partial);
