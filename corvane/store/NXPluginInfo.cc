/*
 * Looks up the plug-in folder, then takes its *.dll entries one at a time: check the file, load
 * it, call its export, record name and path, unload. A file that fails a step is skipped and the
 * scan goes on, while a repeated name ends it. Names recorded before that stay in the caller's
 * map.
 */
#include "corvane/store/NXPluginInfo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "corvane/store/NXPluginInfoInterface.h"
#include "corvane/store/RegistryValues.h"
#include "platform/files/Files.h"
#include "platform/modules/Modules.h"

NXPluginInfo::NXPluginInfo() = default;
NXPluginInfo::~NXPluginInfo() = default;

namespace {

// Owned by us and not writable by group or others.
bool OwnedAndPrivate(const std::string& hostPath, bool directory) {
  struct stat st;
  // stat follows symbolic links, so type, owner and mode are those of the target. Mode 0755 passes
  // the last test; 0775 fails it on S_IWGRP.
  if (::stat(hostPath.c_str(), &st) != 0) return false;
  if (directory ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return false;
  return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

struct Module {
  explicit Module(std::u16string_view path) : handle(plat::LoadLibrary(path)) {}
  ~Module() {
    if (handle) plat::FreeLibrary(handle);
  }
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  plat::HMODULE handle;
};

}  // namespace

NXPluginInfoInterface::NXPluginInfoInterface() : info_(new NXPluginInfo) {}
NXPluginInfoInterface::~NXPluginInfoInterface() { delete info_; }

bool NXPluginInfoInterface::GetPluginDlls(std::map<std::u16string, std::u16string>* plugins,
                                          const std::u16string& key) {
  std::u16string folder;
  if (!GetRegistryValue(plat::HKEY_CURRENT_USER, key.empty() ? std::u16string(kNXProgramKey) : key, u"PluginPath",
                        &folder))
    return false;
  const std::string host_folder = plat::HostPath(folder);
  if (host_folder.empty() || !OwnedAndPrivate(host_folder, true)) return false;

  plat::FindData data;
  plat::FindHandle* find = plat::FindFirstFile(folder + u"\\*.dll", &data);
  // No match still counts as success, with the map left as it was.
  if (!find) return true;
  bool ok = true;
  // A continue in the body jumps to the FindNextFile condition, so skipped entries still advance
  // the scan, and the Module destructor unloads any library loaded in that round.
  do {
    if (data.dwFileAttributes == plat::FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::u16string path = folder + u"\\" + data.cFileName;
    const std::string host = plat::HostPath(path);
    if (host.empty() || !OwnedAndPrivate(host, false)) continue;
    Module module(path);
    if (!module.handle) continue;
    auto info = reinterpret_cast<NXGetPluginInfoFn>(plat::GetProcAddress(module.handle, u"GetPluginInfo"));
    if (!info) continue;
    // The results of the calls are ignored; a text left null is what marks a library as no
    // plug-in.
    const char16_t* marker = nullptr;
    const char16_t* name = nullptr;
    info(0, &marker);
    info(1, &name);
    if (!marker || std::u16string_view(marker) != kNXPluginMarker || !name) continue;
    // Copied before the library goes away.
    if (!plugins->emplace(std::u16string(name), path).second) {
      ok = false;
      // Leaves by break, not return, so that FindClose still runs.
      break;
    }
  } while (plat::FindNextFile(find, &data));
  plat::FindClose(find);
  return ok;
}
