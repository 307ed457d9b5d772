/*
 * Maps a device file as shared memory and keeps its descriptor open beside the view for the life
 * of the object. Flush works on the view, while Write and SyncVolume go through the descriptor.
 * Each failure sets the last error, and a failed Open leaves neither descriptor nor object behind.
 */
#include "platform/files/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/files/Files_private.h"
#include "platform/files/PowerCut_private.h"
#include "platform/files/PrivateFile.h"

namespace plat {

std::unique_ptr<MappedFile> MappedFile::Open(std::u16string_view path, Mode mode, uint64_t size) {
  std::string host = HostPath(path);
  if (host.empty()) return nullptr;  // the file layer set the last error
  int flags = O_RDWR | O_CLOEXEC | (mode == Mode::kCreateNew ? O_CREAT | O_EXCL : 0);
  const bool changes = mode == Mode::kCreateNew && powercut::On();
  if (changes) powercut::EnterChange();
  int fd = ::open(host.c_str(), flags, 0600);
  if (changes) powercut::LeaveChange();
  if (fd < 0) {
    // With O_CREAT the file itself may be absent, so ENOENT then means that a folder of the path
    // is.
    if (errno == EEXIST) SetLastError(ERROR_FILE_EXISTS);
    else if (errno == ENOENT && mode == Mode::kCreateNew) SetLastError(ERROR_PATH_NOT_FOUND);
    else SetLastErrorFromErrno();
    return nullptr;
  }
  if (mode == Mode::kCreateNew) files::NoteName(host, true);
  files::KeepPrivate(fd);
  // The argument is worked out before the body runs, so close and unlink cannot disturb the errno
  // it came from. Only a file this call created is unlinked.
  auto fail = [&](uint32_t code) -> std::unique_ptr<MappedFile> {
    ::close(fd);
    if (mode == Mode::kCreateNew && ::unlink(host.c_str()) == 0) files::NoteName(host, false);
    SetLastError(code);
    return nullptr;
  };
  if (mode == Mode::kCreateNew) {
    if (size == 0) return fail(ERROR_INVALID_PARAMETER);
    // Returns its error instead of setting errno.
    int r = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
    if (r != 0) return fail(ErrorFromErrno(r));
  } else {
    struct stat st;
    if (::fstat(fd, &st) != 0) return fail(ErrorFromErrno(errno));
    uint64_t file_size = static_cast<uint64_t>(st.st_size);
    if (size == 0) size = file_size;
    // Touching mapped pages wholly past the end of the file would raise SIGBUS.
    if (size == 0 || size > file_size) return fail(ERROR_INVALID_DATA);
  }
  void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) return fail(ErrorFromErrno(errno));
  return std::unique_ptr<MappedFile>(new MappedFile(fd, static_cast<uint8_t*>(view), size));
}

MappedFile::~MappedFile() {
  ::munmap(data_, size_);
  ::close(fd_);
}

bool MappedFile::Flush(uint64_t offset, uint64_t length) {
  // Subtracting keeps a huge length from wrapping offset + length past the check.
  if (offset > size_ || length > size_ - offset) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  // msync needs a page-aligned start: with 4096-byte pages, offset 5000 and length 100 sync from
  // 4096 up to 5100. A zero length counts as one byte.
  uint64_t first = offset / page * page;
  uint64_t end = offset + (length ? length : 1);
  if (end > size_) end = size_;
  const bool changes = powercut::On();
  if (changes) powercut::EnterChange();
  const bool ok = ::msync(data_ + first, end - first, MS_SYNC) == 0;
  if (!ok) SetLastErrorFromErrno();
  else if (powercut::On()) powercut::SyncedRange(fd_, offset, length);
  if (changes) powercut::LeaveChange();
  return ok;
}

bool MappedFile::Write(uint64_t offset, const void* bytes, uint64_t length) {
  if (offset > size_ || length > size_ - offset) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const char* from = static_cast<const char*>(bytes);
  uint64_t done = 0;
  // pwrite may store fewer bytes than asked, so the loop resumes after them; a later failure
  // leaves those already stored.
  while (done < length) {
    ssize_t w = ::pwrite(fd_, from + done, length - done, static_cast<off_t>(offset + done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      SetLastErrorFromErrno();
      return false;
    }
    done += static_cast<uint64_t>(w);
  }
  return true;
}

bool MappedFile::SyncVolume() {
  if (files::SyncVolumeOf(fd_)) return true;
  SetLastErrorFromErrno();
  return false;
}

}  // namespace plat
