// String utilities of the feed document library, on NUL-terminated UTF-16
// texts (and a few on 8-bit texts). Every function accepts null pointers
// without failing. Copies come from the counted allocator (mfd_common.h).
// Thread-safe (no state).
#pragma once
#include <cstddef>
#include <cstdint>

#include "corvane/feed/src/mfd_common.h"

size_t MFD_StrLen(const MFD_WCHAR* text);  // null gives 0
// Ordinal comparison of 16-bit units; a null text compares as an empty one.
int MFD_StrCmp(const MFD_WCHAR* a, const MFD_WCHAR* b);
int MFD_StrNCmp(const MFD_WCHAR* a, const MFD_WCHAR* b, size_t n);
// Copies src with its terminator into dst (a null src gives an empty text).
// REQUIRES: dst has room for it.
MFD_WCHAR* MFD_StrCpy(MFD_WCHAR* dst, const MFD_WCHAR* src);
// Copies at most n characters; adds no terminator.
MFD_WCHAR* MFD_StrNCpy(MFD_WCHAR* dst, const MFD_WCHAR* src, size_t n);
// Appends src (a null or empty src leaves dst alone). REQUIRES: room in dst.
MFD_WCHAR* MFD_StrCat(MFD_WCHAR* dst, const MFD_WCHAR* src);
// Index of the first / last occurrence of pattern; -1 when either is null or
// empty, the pattern is longer, or it does not occur.
int32_t MFD_StrIndexOf(const MFD_WCHAR* text, const MFD_WCHAR* pattern);
int32_t MFD_StrLastIndexOf(const MFD_WCHAR* text, const MFD_WCHAR* pattern);
// Number of leading characters of text that are not in set.
size_t MFD_StrCSpn(const MFD_WCHAR* text, const MFD_WCHAR* set);
// A counted copy of count characters from start (fewer when the text ends
// first); null when the text is empty, start is at or past its end, count
// is 0, or memory runs out.
MFD_WCHAR* MFD_StrSubstr(const MFD_WCHAR* text, size_t start, size_t count);
// Replaces count characters at index by replacement, in place, moving the
// tail. -1 when index + count passes the end. REQUIRES: room in text.
int MFD_StrReplace(MFD_WCHAR* text, size_t index, size_t count, const MFD_WCHAR* replacement);
// Base 10, or 16 with an optional "0x"/"0X"; stops at the first character
// that is not a digit of the base; *end (optional) is where it stopped, the
// start when there was no digit. Other bases give 0. Saturates on overflow.
long MFD_StrToLong(const MFD_WCHAR* text, const MFD_WCHAR** end, int base);
// A counted copy; null gives null (and so does a failed allocation).
MFD_WCHAR* MFD_StrDup(const MFD_WCHAR* text);

// 8-bit variants with the same rules.
int32_t MFD_StrIndexOfA(const char* text, const char* pattern);
int32_t MFD_StrLastIndexOfA(const char* text, const char* pattern);
// Index of the last character of text that is in set; -1 when none.
int32_t MFD_StrLastOfSetA(const char* text, const char* set);
