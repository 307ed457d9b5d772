// Closes every stream it opened when the guard ends. One call's local object.
#pragma once
#include <cstdio>
#include <string_view>
#include <vector>

class NXFileGuard {
 public:
  NXFileGuard() = default;
  ~NXFileGuard();
  NXFileGuard(const NXFileGuard&) = delete;
  NXFileGuard& operator=(const NXFileGuard&) = delete;

  // Opens a device path; null on failure (nothing recorded, caller stores its code).
  std::FILE* OpenW(std::u16string_view path, std::u16string_view mode);
  // Closes a stream this guard opened; the guard will not close it again.
  void Close(std::FILE* stream);

 private:
  std::vector<std::FILE*> streams_;
};
