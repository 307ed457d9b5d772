// Code-page conversion as the phone offers it: code page 932 (Shift_JIS with
// the vendor rows; 0xF040-0xF9FC map to U+E000-U+E757) and UTF-8 to and from
// UTF-16. Thread-safe; the 932 tables are built once, on first use.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

inline constexpr uint32_t CP_ACP = 0;  // the device's code page, 932
inline constexpr uint32_t CP_932 = 932;
inline constexpr uint32_t CP_UTF8 = 65001;

// MultiByteToWideChar flag: fail (0, ERROR_NO_UNICODE_TRANSLATION) on any
// invalid or unmapped input instead of replacing it with U+30FB.
inline constexpr uint32_t MB_ERR_INVALID_CHARS = 0x8;

// Converts src (srcLen bytes, or up to and including its NUL when srcLen is -1)
// into dst. With dstLen 0 only the needed size is returned. Returns the number
// of UTF-16 units written, or 0 on failure with the last error set
// (ERROR_INSUFFICIENT_BUFFER, ERROR_NO_UNICODE_TRANSLATION, ERROR_INVALID_PARAMETER).
int MultiByteToWideChar(uint32_t codePage, uint32_t flags, const char* src, int srcLen,
                        char16_t* dst, int dstLen);

// Converts UTF-16 into the code page. An unmappable character (one unit, or a
// surrogate pair) becomes defaultChar (a NUL-terminated one- or two-byte
// character of the code page; "?" when null) and *usedDefaultChar is set. For CP_UTF8 defaultChar must be null and a lone
// surrogate becomes U+FFFD. Size query, result and failures as above.
int WideCharToMultiByte(uint32_t codePage, uint32_t flags, const char16_t* src, int srcLen,
                        char* dst, int dstLen, const char* defaultChar, bool* usedDefaultChar);

// True for the lead bytes of code page 932: 0x81-0x9F and 0xE0-0xFC. Inline:
// text walkers call it for every byte.
inline bool IsDBCSLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Text in the charset that label names, as the system's converter (iconv)
// knows it, into UTF-16; bytes that do not decode become the geta mark U+3013.
// False, out untouched, when the converter knows no such charset.
bool CharsetToWide(std::string_view label, std::string_view bytes, std::u16string& out);

// Code page 932 form of text that came from outside: a character the code
// page lacks becomes its best fit where there is one (the system's
// transliteration: a non-breaking space a blank, an accented letter its base
// letter, an em dash the code page's dash), else defaultChar.
std::string WideToSjisBestFit(std::u16string_view wide, const char* defaultChar);

// Whole-string forms for the system's own code.
std::u16string Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::u16string_view wide);
std::u16string SjisToWide(std::string_view sjis);
std::string WideToSjis(std::u16string_view wide, const char* defaultChar = nullptr);

}  // namespace plat
