// Texts of the resource library: numbered messages loaded through the
// application's resource handle, and their printf-style formatting with one
// string argument. Thread-safe.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// The string of that id; empty when the resource library is not loaded or
// holds no such string.
std::u16string LoadResourceText(uint32_t id);

// The text with its first "%s" replaced by `argument` and "%%" turned into
// "%". Only these two are read: a message text never drives a real printf.
std::u16string FormatResourceText(std::u16string_view format, std::u16string_view argument);
// The same with one argument for each "%s" in turn.
std::u16string FormatResourceText(std::u16string_view format, std::initializer_list<std::u16string_view> arguments);
