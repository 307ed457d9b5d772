// Registry bridge of the library: string and 32-bit values under a root key.
// Thread-safe (the registry layer locks its files itself).
#pragma once
#include <cstdint>
#include <string>

#include "corvane/store/CorvaneApi.h"
#include "platform/errors/LastError.h"
#include "platform/registry/Registry.h"

// The program key; static account and settings operations given an empty key
// string use it.
inline constexpr char16_t kNXProgramKey[] = u"Software\\Varken\\Quillo";

// Reads a string value of at most 259 characters into *value (the text up to
// its first NUL). False with 0x20000CE when the key cannot be opened, with
// 0x20000CD when the value is missing, not a string or too long.
CORVANE_API bool GetRegistryValue(const plat::RegRoot& root, const std::u16string& key, const std::u16string& name,
                                  std::u16string* value);

// Write a string or 32-bit value, creating the key when needed. False with
// 0x20000CD when the key or the value cannot be written.
bool SetRegistryValue(plat::RegRoot root, const std::u16string& key, const std::u16string& name,
                      const std::u16string& value);
bool SetRegistryDword(plat::RegRoot root, const std::u16string& key, const std::u16string& name,
                      const uint32_t* value);
// True only when the key opened and a 32-bit value was read; stores no code.
bool GetRegistryDword(plat::RegRoot root, const std::u16string& key, const std::u16string& name,
                      uint32_t* value);
