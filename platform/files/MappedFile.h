// Memory-mapped files by device path. The view is shared with every process
// that maps the same file, so a store written through one process's view is
// seen at once by the others; Flush() forces only the pages that hold a
// changed range to the disk. A MappedFile object is not thread-safe; callers
// serialise access to the mapped bytes themselves (the store uses a named
// mutex). Failures return null or false and set the platform last error.
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>

namespace plat {

class MappedFile {
 public:
  enum class Mode {
    kOpenExisting,  // the file must exist (ERROR_FILE_NOT_FOUND otherwise)
    kCreateNew,     // the file must not exist (ERROR_FILE_EXISTS otherwise)
  };

  // Opens the file for reading and writing and maps `size` bytes of it.
  // kOpenExisting with size 0 maps the whole file (an empty file is refused
  // with ERROR_INVALID_DATA); a larger size than the file is refused too.
  // kCreateNew makes the file `size` bytes long with its blocks reserved, so
  // a full disk shows here (ERROR_DISK_FULL) rather than as a fault on a later
  // store through the view; the new bytes read as zero.
  static std::unique_ptr<MappedFile> Open(std::u16string_view path, Mode mode, uint64_t size);

  ~MappedFile();  // unmaps and closes; unflushed changes still reach the file
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  uint8_t* data() const { return data_; }
  uint64_t size() const { return size_; }

  // Forces the pages holding [offset, offset + length) to the disk and waits.
  bool Flush(uint64_t offset, uint64_t length);
  // Stores bytes through the file rather than the view, unflushed: the view
  // shows them at once (both are the same cached pages), and a page that a
  // sync wrote back takes them without the write fault that a store through
  // the view costs, dearer than the call on a virtual machine.
  bool Write(uint64_t offset, const void* bytes, uint64_t length);
  // Forces everything of the file's volume to the disk, as SyncVolume does,
  // through the open file: no path to look up and open.
  bool SyncVolume();

 private:
  MappedFile(int fd, uint8_t* data, uint64_t size) : fd_(fd), data_(data), size_(size) {}
  int fd_;
  uint8_t* data_;
  uint64_t size_;
};

}  // namespace plat
