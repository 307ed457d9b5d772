// Loading shared libraries by module name at run time, in the phone's manner.
// A module file keeps its phone name ("Firmprobe.dll", "QuilloRes.dll") and
// holds a host shared object.
//
// A bare name gets ".dll" appended when it has no extension and is looked for
//   1. in each host folder listed in CORVANE_MODULE_PATH (':'-separated, read
//      on every call), then
//   2. in the device's \Windows folder below the device root (name without case).
// A name with a '\' or '/' is a device path below the device root.
// The first file found is loaded; a file that is not a loadable library stops
// the search (ERROR_BAD_EXE_FORMAT), as on the phone.
//
// Loads and frees are counted: a module stays loaded until every LoadLibrary
// has its FreeLibrary. Failing calls return null (or false) and set the last
// error. Thread-safe.
#pragma once
#include <cstdint>
#include <string_view>

namespace plat {

struct ModuleTag;
using HMODULE = ModuleTag*;

// Null with ERROR_MOD_NOT_FOUND when no file is found, ERROR_BAD_EXE_FORMAT when
// the file found cannot be loaded, ERROR_INVALID_NAME for an empty or refused name.
HMODULE LoadLibrary(std::u16string_view name);

// The address of an exported symbol (C linkage names); null with
// ERROR_PROC_NOT_FOUND when the module has no such export, ERROR_INVALID_HANDLE
// for a null module.
void* GetProcAddress(HMODULE module, std::u16string_view procName);

// REQUIRES: module is null or came from LoadLibrary and is not freed yet.
// False with ERROR_INVALID_HANDLE for a null module.
bool FreeLibrary(HMODULE module);

// Moves at every FreeLibrary and is odd while one is under way: what a
// caller found in a module while it was even still holds while it is the
// same (a handle is never taken by another module meanwhile).
uint64_t ModuleFreeings();

}  // namespace plat
