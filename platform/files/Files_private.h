// What the file layer's other parts tell Files.cc. Thread-safe.
#pragma once
#include <string>

namespace plat::files {
// A name was added to (`exists`) or removed from the folder of a host path
// outside Files.cc: kept listings of every process follow.
void NoteName(const std::string& host, bool exists);
// Forces everything of the volume of an open file or folder to the disk.
bool SyncVolumeOf(int fd);
}  // namespace plat::files
