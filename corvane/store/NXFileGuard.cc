/*
 * Keeps the open streams in a list; Close takes one off before closing it, so the destructor
 * closes only what is left.
 */
#include "corvane/store/NXFileGuard.h"

#include <algorithm>

#include "platform/files/Files.h"

NXFileGuard::~NXFileGuard() {
  for (std::FILE* f : streams_) std::fclose(f);
}

std::FILE* NXFileGuard::OpenW(std::u16string_view path, std::u16string_view mode) {
  std::FILE* f = plat::WFopen(path, mode);
  if (f) streams_.push_back(f);
  return f;
}

void NXFileGuard::Close(std::FILE* stream) {
  auto it = std::find(streams_.begin(), streams_.end(), stream);
  // Null or a stream opened elsewhere is ignored.
  if (it == streams_.end()) return;
  streams_.erase(it);
  std::fclose(stream);
}
