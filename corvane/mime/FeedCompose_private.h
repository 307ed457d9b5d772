// The composer steps that the feed item text shares with ordinary mail:
// multipart headers and delimiters, the text part, and Base64 file parts.
// Kept here until the message composer exists, which then provides them.
// Text is built with LF line ends. Re-entrant.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Email;
struct Enclosure;

namespace feedcompose {

inline constexpr char kMixed[] = "next_bound_m4345";
inline constexpr char kAlternative[] = "next_bound_a3234";
inline constexpr char kFeedRelated[] = "-----2123=next_bound=8273----";

// "Content-Type: multipart/<subtype>;" with its boundary, the preamble when
// asked, then the opening delimiter.
void AddMimeHeader(std::string& out, const char* boundary, const char* subtype, bool preamble);
// "\n--boundary" and LF when more parts follow, "--" for the closing one.
void AddBoundary(std::string& out, const char* boundary, bool more);
// The text part's header and body (no line rule for feed items).
void MakeBodyField(std::string& out, const Email& mail, bool hasHtml);
// One Base64 part per entry (folder + name); 0 or the failure code. Every
// file must exist before anything is written.
uint32_t EncodeMimeFiles(std::string& out, const char* boundary, const std::vector<Enclosure>& files);

}  // namespace feedcompose
