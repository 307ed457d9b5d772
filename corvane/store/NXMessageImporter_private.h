// Internals of the importer: reading one mail file and checking that it is
// a mail. No store access. Thread-safe.
#pragma once
#include <cstdint>
#include <string>

struct Email;
namespace plat {
struct SYSTEMTIME;
}

// Reads the whole file at device path `path` into *text, each zero byte
// made a space (the store reads a message up to its first). Returns 0x2000000 or the importer's code: 0x2000005 (or
// 0x2000203 on a full disk) when it cannot be opened, 0x2004107 when it is
// empty, 0x2000403 when no memory can be had, 0x2000006 on a short read.
uint32_t NXReadMailFile(const std::u16string& path, std::string* text);

// Decodes the text into *email, its bodies not converted. False with the
// error word set: the parser's code, or 0x2000805 when the record has no
// From or no date (year 0).
bool NXDecodeImportedMail(const std::string& text, Email* email);
// The time the file at device path `path` was last written, as local time;
// false when it cannot be read.
bool NXFileLocalTime(const std::u16string& path, plat::SYSTEMTIME* time);
