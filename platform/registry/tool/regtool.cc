// The registry of a device root from the host's shell, as the phone's image
// and its maker's set-up tools fill it. CORVANE_DEVICE_ROOT names the device.
//   regtool get ROOT KEY NAME             prints the value (UTF-8)
//   regtool set ROOT KEY NAME TEXT        writes a string value
//   regtool preset ROOT KEY NAME TEXT     writes it only when the value is missing
//   regtool dword ROOT KEY NAME NUMBER    writes a 32-bit value
// ROOT is HKCU, HKLM or HKCR. Exit status 0 on success, 1 on failure, 2 on misuse.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/errors/LastError.h"
#include "platform/registry/Registry.h"
#include "platform/text/CodePage.h"

namespace {

int Usage() {
  std::fputs("usage: regtool get|set|preset|dword HKCU|HKLM|HKCR KEY NAME [VALUE]\n", stderr);
  return 2;
}

bool ParseRoot(const std::string& s, plat::RegRoot* root) {
  if (s == "HKCU") *root = plat::HKEY_CURRENT_USER;
  else if (s == "HKLM") *root = plat::HKEY_LOCAL_MACHINE;
  else if (s == "HKCR") *root = plat::HKEY_CLASSES_ROOT;
  else return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return Usage();
  const std::string verb = argv[1];
  plat::RegRoot root;
  if (!ParseRoot(argv[2], &root)) return Usage();
  const std::u16string key = plat::Utf8ToWide(argv[3]);
  const std::u16string name = plat::Utf8ToWide(argv[4]);
  if (verb == "get" && argc == 5) {
    plat::RegValue value;
    if (plat::RegQueryValue(root, key, name, &value) != plat::ERROR_SUCCESS) return 1;
    if (value.type == plat::REG_DWORD)
      std::printf("%u\n", value.dword);
    else
      std::printf("%s\n", plat::WideToUtf8(value.text).c_str());
    return 0;
  }
  if (argc != 6) return Usage();
  const std::u16string text = plat::Utf8ToWide(argv[5]);
  if (verb == "set") return plat::RegSetString(root, key, name, text) == plat::ERROR_SUCCESS ? 0 : 1;
  if (verb == "preset") {
    plat::RegValue value;
    if (plat::RegQueryValue(root, key, name, &value) == plat::ERROR_SUCCESS) return 0;
    return plat::RegSetString(root, key, name, text) == plat::ERROR_SUCCESS ? 0 : 1;
  }
  if (verb == "dword") {
    char* end = nullptr;
    unsigned long n = std::strtoul(argv[5], &end, 0);
    if (!end || *end || n > 0xFFFFFFFFul) return Usage();
    return plat::RegSetDword(root, key, name, static_cast<uint32_t>(n)) == plat::ERROR_SUCCESS ? 0 : 1;
  }
  return Usage();
}
