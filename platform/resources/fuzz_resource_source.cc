// Fuzzes the resource source parser and, on what it accepts, the compiled
// data's reader; the input is also read as compiled data itself.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/resources/ResourceModule_format.h"
#include "platform/resources/ResourceSource.h"

namespace {

// Every step here must cope with any bytes. A module whose list cannot be read ends the run, and a
// resource that is listed but not found is passed over.
void ReadAll(const uint8_t* module, size_t size) {
  std::vector<std::pair<uint32_t, uint32_t>> all;
  if (!plat::res::ListModuleData(module, size, &all)) return;
  for (auto [type, id] : all) {
    const uint8_t* data;
    size_t length;
    if (!plat::res::FindInModuleData(module, size, type, id, &data, &length)) continue;
    // Each resource goes through all four decoders whatever its type, and the results are dropped:
    // only a crash or a sanitizer report counts.
    std::u16string s;
    std::vector<plat::res::MenuItem> menu;
    plat::res::Dialog dialog;
    std::vector<plat::res::Accel> accels;
    plat::res::DecodeString(data, length, &s);
    plat::res::DecodeMenu(data, length, &menu);
    plat::res::DecodeDialog(data, length, &dialog);
    plat::res::DecodeAccelerators(data, length, &accels);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Any file name yields the same eight bytes, the PNG signature, so the disk is not read and a
  // run depends on its input alone.
  plat::res::FileReader reader = [](const std::string&, std::vector<uint8_t>* out) {
    *out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return true;
  };
  std::vector<plat::res::Resource> resources;
  std::string error;
  if (plat::res::ParseResourceSource(std::string_view(reinterpret_cast<const char*>(data), size), reader, &resources,
                                     &error)) {
    std::vector<uint8_t> module;
    if (plat::res::BuildModuleData(std::move(resources), &module)) ReadAll(module.data(), module.size());
  }
  // Runs even if the parse above failed.
  ReadAll(data, size);
  return 0;
}
