// Text helpers for raw message headers: trimming and case, logical header
// lines, values with comments and quoted strings, name=value parameters,
// the time-of-day clean-up of Date values, safe attachment file names and a
// diagnostic memory print. Narrow text is Shift_JIS with LF line ends; a
// position is an index into it that readers advance in place. Blank means a
// space or a tab.
//
// Thread-safe: all functions are re-entrant.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// --- trimming and case ------------------------------------------------------

std::string TrimBlanks(std::string_view text);
std::u16string TrimBlanksW(std::u16string_view text);
// Trimmed, every run of spaces made one space (tabs inside are kept).
std::string TrimAndCollapseSpaces(std::string_view text);
// ASCII letters only, byte by byte (Shift_JIS trail bytes are never letters
// that matter in header names and parameter values).
std::string ToLowerCopy(std::string_view text);
std::string ToUpperCopy(std::string_view text);
// Letters of the Latin, Greek and Cyrillic blocks and the full-width forms.
std::u16string ToLowerCopyW(std::u16string_view text);
std::u16string ToUpperCopyW(std::u16string_view text);
// True when text, from offset on, begins with prefix, A-Z folded. True for
// an empty prefix; false when the text is too short.
bool StartsWithNoCase(std::string_view text, std::string_view prefix, size_t offset = 0);
// Replaces every occurrence of what, left to right; inserted text is not
// scanned again. An empty what changes nothing.
void ReplaceAllW(std::u16string& text, std::u16string_view what, std::u16string_view with);

// --- header text readers ----------------------------------------------------

// 1 and out = the next logical line (continuation lines included, trimmed,
// inner folds kept); 0 at the end of the text, at the empty or blank line
// that ends the header (pos then moves past it) or at a line that is no
// field ("Name:"), where the body begins (pos stays at its start).
int ReadHeaderLine(std::string_view text, size_t& pos, std::string& out);
// Where a header that starts at pos has its first line: past the lines of
// blanks (not empty ones) a sender put before the first field.
size_t SkipBlankLinesBeforeHeader(std::string_view text, size_t pos);
// out = the rest of the text, trimmed, one enclosing pair of double quotes
// removed; pos moves to the end.
void ReadRestValue(std::string_view text, size_t& pos, std::string& out);
// out = the rest of the text, trimmed, without comments (nested) and quoted
// strings. A text without '(' comes back trimmed and unchanged.
void ReadCommentFreeValue(std::string_view text, size_t pos, std::string& out);
// 1 with the next name=value pair, 0 when no '=' follows pos. Empty
// parameters and names without a value before it are skipped, comments
// round the name dropped.
int ReadParameter(std::string_view text, size_t& pos, std::string& name, std::string& value);
// out = the value up to the next ';' outside quotes and comments, trimmed; a
// quoted string gives its content and ends the value; pos moves past the ';'.
void ReadParameterValue(std::string_view text, size_t& pos, std::string& out);
void ReadParameterValueLower(std::string_view text, size_t& pos, std::string& out);
// The bytes of the Shift_JIS character at text[i]: 2 for a lead byte with a
// byte after it, else 1.
size_t SjisCharSize(std::string_view text, size_t i);
// The index of the quote that closes the quoted string opening at
// text[open], or text.size() when none does. Walks by Shift_JIS characters:
// a trail byte 0x5C (in "ソ", "表", "能") escapes nothing, and a backslash
// escapes the whole character after it.
size_t QuotedStringEnd(std::string_view text, size_t open);
// Removes the blanks inside the time of day after pos ("10 : 00 : 00" ->
// "10:00:00"); text up to and including pos is kept.
void CompactTimeField(std::string& text, size_t pos);

// --- other ------------------------------------------------------------------

// out = name made safe as a file name: no path separators, reserved
// characters or control characters (also none from a broken double-byte
// pair), at most 200 characters, never "." or "..", "NoName" when nothing is
// left. Returns the success code.
uint32_t MakeSafeFileName(std::string_view name, std::u16string& out);
// Two lines on the debug output with the available physical memory.
void PrintMemoryInfo(int tag);
