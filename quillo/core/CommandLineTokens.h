// The tokens of a command line that is not one of the two background
// switches: "-a" with a quoted account name, a "mailto:" URL, "-attach" with
// a quoted path, "-i"; switches exact and case-sensitive, the "mailto:"
// scheme in any letter case. A later "-a" or "mailto:" replaces an earlier
// one. Any thread: no state.
#pragma once
#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t kMaxCommandLineAttachments = 64;

// The attachment list file a command line hands over, directly after the
// system temporary folder's path.
inline constexpr char16_t kAttachListFileName[] = u"_tmpQuilloAttachFiles";

// What the tokens of one line asked for. Reading stops at the first token it
// does not know (or at an unpaired quote); what was read so far counts.
struct CommandLineTokens {
  std::u16string account;  // empty: none named
  std::u16string mailto;   // the whole URL, "mailto:" included; empty: none
  std::vector<std::u16string> attachments;
  bool handwritten = false;  // "-i"
  // The text where reading stopped, trimmed.
  std::u16string rest;
};
CommandLineTokens ReadCommandLineTokens(std::u16string_view line);

// The one line the phone's programs hand over, made from the words a desktop
// start gives: joined with spaces, each control character, blank and double
// quote inside a "mailto:" word percent-escaped, so that a link stays one
// token and nothing in it reads as a switch or a quoted path.
std::u16string JoinCommandLine(const std::vector<std::u16string>& words);

// True when `text` begins with the "mailto:" scheme, in any letter case.
bool StartsWithMailto(std::u16string_view text);

// The text between the first two double quotes; `rest` goes on after the
// second. False (nothing changed) without two quotes.
bool TakeQuoted(std::u16string_view* rest, std::u16string* value);
