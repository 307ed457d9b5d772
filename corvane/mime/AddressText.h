// Mail address texts: splitting "Name <addr>", "addr (Name)" and '"Name"
// addr' into address and display name, address lists split at the commas
// outside quotes, and the From field of composed mail. Narrow text is
// Shift_JIS. Addresses that come out of these functions never hold CR, LF or
// NUL, so they are safe in header lines and SMTP commands.
//
// Thread-safe: all functions are re-entrant.
#pragma once
#include <string>
#include <string_view>
#include <vector>

void SplitAddress(std::string_view text, std::string& address, std::string& name);
void SplitAddressW(std::u16string_view text, std::u16string& address, std::u16string& name);
// The address part alone.
std::string ExtractAddress(std::string_view text);
// SplitAddressW, then the address in the code page.
std::string ExtractAddressW(std::u16string_view text);
// '"name" <address>' or the bare address when there is no name.
std::string NormalizeAddressField(std::string_view text);
// The From field of composed mail: the bare address, or the name (encoded
// words when not ASCII, UTF-8 ones with utf8: EncodeHeaderText; a plain
// name that holds a separator, quote or bracket becomes one quoted string,
// escaped) followed by " <address>".
std::string FormatAddressField(std::u16string_view address, std::u16string_view name, bool utf8 = false);
// Raw items between the commas outside quoted strings (whose backslash
// escapes and Shift_JIS characters are taken whole); not trimmed; a trailing
// comma gives a final empty item; an empty text gives no item.
std::vector<std::string> SplitAddressList(std::string_view text);
std::vector<std::string> ToAddressList(const std::vector<std::string>& items);
std::vector<std::string> ToAddressListW(const std::vector<std::u16string>& items);

// Address headers as they came (folds joined, encoded words still encoded).
// The structure is read before anything is decoded, so a decoded name never
// moves an address or splits a list. The raw text outside encoded words is
// made Shift_JIS first (ConvertTextOutsideWords, named: the charset the mail
// names for its text); a value that is one quoted string loses its quotes.
// Mailboxes end at the commas outside quoted strings, comments and angle
// brackets, and after an address in angle brackets that more text follows.
// An address loses its comments and the blanks beside its dots and '@'.
//
// The address of the first mailbox, and in name its display name: without
// comments (a name that is one comment keeps its text), the quotes of its
// quoted strings removed and their backslash escapes undone, then its
// encoded words decoded; quotes that enclose the whole decoded name go too.
std::string ReadHeaderAddress(std::string_view value, std::string* name, std::string_view named = {});
// The addresses of a list header, split as above, groups opened (a group's
// name is no address); mailboxes without an address are left out.
std::vector<std::string> ReadHeaderAddressList(std::string_view value, std::string_view named = {});
// The same mailboxes as they were written: the address, or "name <address>"
// (the name in double quotes when it holds a separator).
std::vector<std::string> ReadHeaderMailboxList(std::string_view value, std::string_view named = {});
