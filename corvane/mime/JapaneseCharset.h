// Conversions between the Japanese character sets the library meets: Shift_JIS
// (code page 932, the library's narrow text), ISO-2022-JP (mail on the wire),
// EUC-JP and UTF-8, plus wide (UTF-16) text through the platform code page.
// The JIS and EUC forms are computed by the pair arithmetic below, which also
// carries the vendor rows F040-F9FC through (the C library's converters reject
// them). Character-set guessing and the repair of unmappable Shift_JIS codes
// live here too.
//
// Thread-safe: all functions are re-entrant; the validity map behind
// ReplaceInvalidSjis is built once, on first use (a function-local static).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "corvane/store/CorvaneApi.h"

// Results of DetectCharset.
inline constexpr int kCharsetAscii = 1;  // nothing decided
inline constexpr int kCharsetJis = 2;    // ISO-2022-JP
inline constexpr int kCharsetSjis = 3;
inline constexpr int kCharsetEuc = 4;
inline constexpr int kCharsetUtf8 = 5;  // DetectIncomingCharset only

// --- byte classes -----------------------------------------------------------

// Lead 0x81-0x9F or 0xE0-0xFC and trail 0x40-0xFC (0x7F included).
bool IsSjisDoubleByte(uint8_t lead, uint8_t trail);
// The carrier's web pictograms that travel as two raw bytes everywhere.
bool IsPassThroughPictogram(uint8_t lead, uint8_t trail);
// Pictograms that outgoing mail writes as "<#NAME>" tags.
bool IsPictogramCode(uint8_t lead, uint8_t trail);
// Widens half-width katakana at s (n bytes available) into a full-width
// Shift_JIS pair, merging a following voiced or semi-voiced mark where one
// full-width character exists. Returns the bytes consumed: 0 (not katakana),
// 1 or 2.
int HalfToFullKana(const uint8_t* s, size_t n, uint8_t out[2]);

// --- pair arithmetic (no range checks, so the vendor rows pass through) ---

void SjisToJisPair(uint8_t& b1, uint8_t& b2);
void JisToSjisPair(uint8_t& b1, uint8_t& b2);
void EucToSjisPair(uint8_t& b1, uint8_t& b2);
void SjisToEucPair(uint8_t& b1, uint8_t& b2);

// --- stream conversions -----------------------------------------------------

// Upper bound helper: 2 per double-byte pair and per half-width katakana, 1
// per other byte. 3 x this + 5 always holds the ISO-2022-JP form.
size_t MeasureJisLength(std::string_view sjis);
// Appends the ISO-2022-JP form of sjis to out: only ESC $ B and ESC ( B are
// written, half-width katakana is widened, pass-through pictograms stay raw,
// and the text always ends in ASCII mode.
void ConvertSjisToJis(std::string_view sjis, std::string& out);
std::string ConvertSjisToJis(std::string_view sjis);
// In place, same length: the IBM extension codes (leads 0xFA-0xFC), which
// have no ISO-2022-JP form, become the code page's other code of the same
// character (JIS X 0208, NEC row 13 or the NEC-selected rows 89-92).
void UseNecFormsOfIbmCodes(std::string& sjis);
// In place (never longer). Understands ESC $ B, ESC $ @, ESC ( B, ESC ( J,
// ESC ( I, SO and SI; other escapes are copied as bytes.
void ConvertJisToSjis(std::string& text);
// In place (never longer): every byte >= 0x80 starts a pair, except the
// single shift 0x8E (the half-width katakana byte after it is kept) and
// 0x8F (a JIS X 0212 character, which Shift_JIS lacks: the geta mark).
void ConvertEucToSjis(std::string& text);
// In place, same length: every byte >= 0x80 starts a pair.
void ConvertSjisToEuc(std::string& text);

// --- detection and repair ---------------------------------------------------

// kCharsetAscii, kCharsetJis, kCharsetSjis or kCharsetEuc.
int DetectCharset(std::string_view text);
// As DetectCharset, but pass-through pictograms do not count as Shift_JIS.
int DetectCharsetIgnoringPictograms(std::string_view text);
// For text that came in without a usable label: ISO-2022-JP when its escapes
// come first, kCharsetUtf8 for valid UTF-8 with at least one non-ASCII
// character (Shift_JIS and EUC-JP text almost never is), else as
// DetectCharset (or DetectCharsetIgnoringPictograms).
int DetectIncomingCharset(std::string_view text, bool ignoringPictograms);
// Valid UTF-8 holding at least one character above ASCII.
bool IsUtf8Text(std::string_view text);
// True for a double-byte code the code page cannot map (the vendor rows F0,
// F1 and F4-FC count as valid with a normal trail; F2 and F3 never do).
bool IsInvalidSjis(uint8_t lead, uint8_t trail);
// Overwrites each invalid pair with the geta mark 0x81 0xAC.
void ReplaceInvalidSjis(std::string& text);

// --- wide and UTF-8 ---------------------------------------------------------

// out = code-page form of wide (up to its first NUL); unmappable characters
// become the code page's default character. Returns the bytes written
// including the terminator; 0 for an empty input, -1 on failure (out is
// untouched in both cases).
CORVANE_API int ConvertWtoS(const std::u16string& wide, std::string& out);
// out = code-page form; unmappable characters become the geta mark.
void ConvertWideToSjis(std::u16string_view wide, std::string& out);
// out = wide form of the text up to its first NUL. Returns the characters
// written including the terminator.
int ConvertStringToWide(std::string_view sjis, std::u16string& out);
int ConvertCharsToWide(const char* sjis, std::u16string& out);
// out = wide form of the text up to its first NUL with a CR put before each
// LF that has none: the form of the record's bodies, made in one pass.
void ConvertStringToWideCrLf(std::string_view sjis, std::u16string& out);
// In place UTF-8 -> Shift_JIS for received text: emoji the code page lacks
// become the carrier's pictograms, other characters it lacks their best fit
// (ReceivedWideToSjis), else the geta mark.
void ConvertUtf8ToSjis(std::string& text);
// out = ISO-2022-JP form of wide (code page default character for
// unmappable characters). Returns 1.
int ConvertWideToJis(std::u16string_view wide, std::string& out);
std::string ConvertWideToJisText(std::u16string_view wide);
// True when text holds a character that code page 932 has and ISO-2022-JP
// lacks: NEC's row 13 (①, ㈱) and the IBM extensions (髙, 﨑). Pictograms
// and characters the code page lacks do not count.
bool HasCharactersBeyondJis(std::u16string_view wide);
// Every character below 0x80 (true when empty).
bool IsAsciiText(std::u16string_view text);
bool IsAsciiText(std::string_view text);
