#include "quillo/foundation/ContactNames.h"

// The contacts look-up is not there yet: every address is unknown, so the
// lists show the names the messages carry.
bool FindContactDisplayName(std::u16string_view, std::u16string*) { return false; }
