// Emptying a folder tree of an account (rule, signature folders) with the
// error codes of the caller's area. No lock: callers hold their own.
#pragma once
#include <cstdint>
#include <string_view>

struct NXClearCodes {
  uint32_t list;    // the folder cannot be listed
  uint32_t file;    // a file cannot be deleted
  uint32_t subdir;  // a sub-folder cannot be removed
};

// Deletes everything inside the folder (which stays). An empty folder is
// done. Goes on after a failure; returns the first failure's code, else
// 0x2000000.
uint32_t NXClearFolder(std::u16string_view folder, const NXClearCodes& codes);
