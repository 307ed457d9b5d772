// Display names of mail addresses from the phone's contacts.
#pragma once
#include <string>
#include <string_view>

// The contact name of an address; false when no contact has it.
bool FindContactDisplayName(std::u16string_view address, std::u16string* name);

// Forgets every name looked up so far (the header cache holds names too) and
// asks the main window to refill its list with the names as they are now.
void ResetContactNameCaches();
