// Mail text that comes in from outside (POP3, imported files, feeds) as the
// store keeps it. A stored message's text is read up to its first zero
// byte, so each zero byte of incoming text becomes a space before the text
// is stored; nothing after it is lost. A zero byte is never part of a
// Shift_JIS character, so no character is split.
//
// Thread-safe: re-entrant.
#pragma once
#include <string>

// In place: each zero byte of text replaced by a space.
void CleanIncomingText(std::string* text);
