// RFC 2047 encoded words in header values: the composer's ISO-2022-JP "B"
// words, the quoted-printable ISO-2022-JP HTML part, header unfolding and the
// decoder of encoded words (the bytes of adjacent words of one charset are
// joined before conversion, so a character or escape sequence split between
// two words survives). Narrow text is Shift_JIS with LF line ends.
//
// Header safety: text given to the encoders and text decoded from words never
// puts CR, LF or NUL into a header line; CR and LF become a space, and the
// encoders drop every other control character but tab (an ESC would switch
// a reader's ISO-2022-JP decoder).
//
// Thread-safe: all functions are re-entrant.
#pragma once
#include <string>
#include <string_view>

// text with each CR and LF replaced by a space and every other control
// character but tab dropped.
std::u16string HeaderSafeText(std::u16string_view text);
// ASCII text as it stands; anything else as "=?iso-2022-jp?b?...?=" words of
// whole characters, each a complete ISO-2022-JP sequence ending in ASCII
// mode, the words after the first on continuation lines ("\n "). Pictograms,
// which ISO-2022-JP lacks, go as their Unicode text in "=?UTF-8?B?...?="
// words; with utf8 the whole text does.
std::string EncodeHeaderText(std::u16string_view text, bool utf8 = false);
// The ISO-2022-JP form of text, quoted-printable; a blank at a line end makes
// that line end a soft break.
std::string EncodeQuotedPrintableJis(std::u16string_view text);
// The same for bytes already in the part's charset.
std::string EncodeQuotedPrintable(std::string_view bytes);
// In place: each LF followed by a blank is a fold, made one space
// (joinWithSpace) or removed with its blank; with decode, encoded words are
// then decoded (DecodeHeaderWords, with named).
void UnfoldHeaderValue(std::string& value, bool joinWithSpace, bool decode, std::string_view named = {});
// value with its encoded words decoded into Shift_JIS. Charset names are
// compared without case; Base64 with short padding is read. The text outside
// the words is read run by run as unlabelled text (ConvertIncomingText with
// named as the fallback: UTF-8 when valid, else the charset the mail names
// for its text, else the Japanese sets, ISO-2022-JP and EUC-JP included).
std::string DecodeHeaderWords(std::string value, bool joinWithSpace, std::string_view named = {});
// The same, the text outside the words taken as Shift_JIS already.
std::string DecodeHeaderWordsOnly(std::string value, bool joinWithSpace);
// value with the text outside its encoded words read as DecodeHeaderWords
// reads it and the words left as written: a structured value's raw text is
// made Shift_JIS before its structure is read.
std::string ConvertTextOutsideWords(std::string_view value, std::string_view named = {});
// Appends the decoded run ("b" or "q"; charsets iso-2022-jp, euc-jp and
// utf-8 converted, others taken as Shift_JIS) to out.
void DecodeWordRun(std::string& out, std::string_view encoded, std::string_view encoding, std::string_view charset);
