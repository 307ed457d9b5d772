// Mail text that comes in from outside (POP3, imported files, feeds) as the
// store keeps it and as the library reads it: zero bytes made harmless, and
// text in any charset made Shift_JIS.
//
// Thread-safe: re-entrant.
#pragma once
#include <string>
#include <string_view>

// In place: each zero byte of text replaced by a space. A stored message's
// text is read up to its first zero byte, so this runs before the text is
// stored; nothing after it is lost. A zero byte is never part of a
// Shift_JIS character, so no character is split.
void CleanIncomingText(std::string* text);

// In place: text received under the MIME charset label (any case, an RFC 2231
// language suffix "*ja" allowed) made Shift_JIS. The Japanese sets go through
// our own converters (they carry the carrier's rows); no label or "us-ascii"
// is detected (ISO-2022-JP, UTF-8, EUC-JP, else Shift_JIS as it is; html
// leaves pass-through pictograms out of the guess); any other label goes
// through the system's converter. Characters Shift_JIS lacks become the
// carrier's pictogram of an emoji, else their best fit or the geta mark. Under a label nothing knows, ASCII is kept and every
// other byte is the geta mark: a guess would show the wrong text. An html
// text without a label is read in the charset its document declares in a
// meta element within its first 1024 bytes, found as browsers find it (one
// nothing knows is passed over); without one it is detected. Text under
// ISO-2022-JP that holds valid UTF-8 and no escape is UTF-8.
//
// fallback: the charset the mail names for its other text. 8-bit text
// without a label of its own that is not UTF-8 is read in it before the
// Japanese sets are guessed, when it is a set IsFallbackCharset takes.
void ConvertIncomingText(std::string& text, std::string_view label, bool html = false,
                         std::string_view fallback = {});
// Which conversion ConvertIncomingText runs on text under label:
// kCharsetJis, kCharsetEuc, kCharsetUtf8, kCharsetSjis (text kept as it is)
// or 0 (the system's converter, or ASCII kept under an unknown label).
int IncomingCharset(std::string_view label, std::string_view text, bool html = false, std::string_view fallback = {});
// Whether a label may stand for unlabelled text (see ConvertIncomingText):
// an 8-bit set the system knows that reads ASCII as ASCII, not a Japanese
// set nor UTF-8, which detection tells apart better than a name.
bool IsFallbackCharset(std::string_view label);
// Whether a label names a charset at all ("us-ascii" and the like do not).
bool NamesCharset(std::string_view label);
