// Reads every line of an arbitrary file as the template pad does.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/files/FileTestHooks.h"
#include "quillo/pads/NXLineFile.h"

// Each input is written out as a file and read back through the real Open and ReadLine.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Runs once per process; the process id in the name keeps parallel runs apart.
  static const std::filesystem::path root = [] {
    auto dir = std::filesystem::temp_directory_path() / ("fuzz_line_file." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    plat::test::SetDeviceRoot(dir.string());
    return dir;
  }();
  {
    // The enclosing block closes the stream, so the bytes are on disk before Open.
    std::ofstream out(root / "t.pad", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  NXLineFile file;
  if (!file.Open(u"\\t.pad", plat::CFile::modeRead)) return 0;
  plat::CString line;
  while (file.ReadLine(line)) {
    // Trapping makes an over-long line a crash.
    if (line.GetLength() > NXLineFile::kMaxLine) __builtin_trap();
  }
  return 0;
}
