// Module loading over dlopen; see Modules.h. Thread-safe: dlopen/dlsym/dlclose
// are, and the count of frees is atomic.
#include "platform/modules/Modules.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/text/CodePage.h"

namespace plat {
namespace {

constexpr char kSearchVariable[] = "CORVANE_MODULE_PATH";

std::atomic<uint64_t> g_freeings{0};

// stat follows links, so a link to a regular file counts, while a folder with a module's name does
// not.
bool IsRegularFile(const std::string& hostPath) {
  struct stat st;
  return !hostPath.empty() && ::stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The candidate host files for a module name, in search order.
std::vector<std::string> Candidates(std::u16string_view name) {
  std::vector<std::string> out;
  if (name.find_first_of(u"\\/") != std::u16string_view::npos) {
    // A name with a separator has this one candidate and gets no ".dll" appended.
    out.push_back(HostPath(name));
    return out;
  }
  std::u16string file(name);
  // A dot anywhere in the name counts as an extension, so "a.b" is looked for as it is.
  if (file.find(u'.') == std::u16string::npos) file += u".dll";
  const std::string fileUtf8 = WideToUtf8(file);
  if (const char* dirs = std::getenv(kSearchVariable)) {
    std::string_view rest(dirs);
    while (!rest.empty()) {
      size_t colon = rest.find(':');
      std::string_view dir = rest.substr(0, colon);
      // Empty pieces, as in ":/a::/b", are skipped; joined with the name they would point at the
      // host's root folder.
      if (!dir.empty()) out.push_back(std::string(dir) + "/" + fileUtf8);
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  // Added last, so a module in a listed host folder wins over one of the same name here.
  out.push_back(HostPath(u"\\Windows\\" + file));
  return out;
}

}  // namespace

HMODULE LoadLibrary(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u".." ||
      name.find(u'\0') != std::u16string_view::npos) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  for (const std::string& path : Candidates(name)) {
    if (path.empty()) {  // a device path the file layer refuses
      SetLastError(ERROR_INVALID_NAME);
      return nullptr;
    }
    // A missing file or a folder lets the search go on, whereas a file that dlopen refuses ends it
    // below.
    if (!IsRegularFile(path)) continue;
    // RTLD_NOW resolves the module's functions at once, so a missing one fails here and not at its
    // first call. RTLD_LOCAL keeps its symbols from serving libraries loaded later.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      SetLastError(ERROR_BAD_EXE_FORMAT);
      return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return static_cast<HMODULE>(handle);
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

void* GetProcAddress(HMODULE module, std::u16string_view procName) {
  if (!module) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // A name with a NUL inside is no export name.
  void* address = procName.find(u'\0') == std::u16string_view::npos
                      ? ::dlsym(module, WideToUtf8(procName).c_str())
                      : nullptr;
  // A symbol whose address is null is reported as not found too.
  if (!address) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return address;
}

bool FreeLibrary(HMODULE module) {
  if (!module) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // The count goes up before and after dlclose, by two in all and also when dlclose fails. A
  // caller that compares values thus notices a free that has begun but not finished.
  g_freeings.fetch_add(1);
  const bool closed = ::dlclose(module) == 0;
  g_freeings.fetch_add(1);
  if (!closed) SetLastError(ERROR_INVALID_HANDLE);
  return closed;
}

uint64_t ModuleFreeings() { return g_freeings.load(); }

}  // namespace plat
