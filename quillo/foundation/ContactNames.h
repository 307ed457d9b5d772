// Names of mail addresses from the phone's contacts.
//
// A contact's name is its last name followed by its first name; the display
// variant prefers the name the contact is shown by. An address matches only
// a contact that holds it exactly (letter case counts).
//
// While a session is open (OpenContactSession .. CloseContactSession) one
// connection serves every look-up and the names found are cached per
// finder, keyed by the exact address; a cache that grows past 100 entries
// is emptied. Outside a session each look-up connects on its own and
// nothing is cached.
//
// UI thread only: the connection and the caches are plain process state.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr size_t kContactNameCacheLimit = 100;

// Connects (when not connected yet) and switches the caches on; they stay
// off when the contacts cannot be reached.
void OpenContactSession();
// Switches the caches off and drops the connection; the caches keep their
// entries for the next session.
void CloseContactSession();

// The contact name of an address; false (and an empty name) when no
// contact holds it or its name is empty. Outside a session `objectId`
// names the contact to read instead of searching by address.
bool FindContactName(std::u16string_view address, std::u16string* name,
                     std::optional<uint32_t> objectId = std::nullopt);
// The same with the contact's display name, when it has one, in place of
// the last and first names; a cache of its own.
bool FindContactDisplayName(std::u16string_view address, std::u16string* name);

// Forgets every name looked up so far (the header cache holds names too) and
// asks the main window to refill its list with the names as they are now.
void ResetContactNameCaches();

// '"name"<address>': a backslash or double quote inside the name is escaped
// with a backslash, so that the name cannot end the quotes early.
std::u16string QuoteContactAddress(std::u16string_view name, std::u16string_view address);

// Holds a session for one scope (a list fill).
class ContactSessionScope {
 public:
  ContactSessionScope() { OpenContactSession(); }
  ~ContactSessionScope() { CloseContactSession(); }
  ContactSessionScope(const ContactSessionScope&) = delete;
  ContactSessionScope& operator=(const ContactSessionScope&) = delete;
};
