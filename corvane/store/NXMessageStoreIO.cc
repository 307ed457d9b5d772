// File helpers of the message store; see the header.
#include "corvane/store/NXMessageStoreIO.h"

#include "corvane/store/CorvaneErrorCodes.h"
#include "corvane/store/NXFileUtil.h"
#include "platform/errors/LastError.h"
#include "platform/files/Files.h"

namespace nxstore {

// Reads the last error, so it has to be called before any other platform call can replace it.
uint32_t DiskFullOr(uint32_t otherwise) {
  return plat::GetLastError() == plat::ERROR_DISK_FULL ? CRVN_ERR_STG_DISK_FULL : otherwise;
}

// When the file does not open, `out` keeps its old content; after a read error it holds the part
// read so far.
bool ReadWholeFile(std::u16string_view path, std::string* out) {
  std::FILE* f = plat::WFopen(path, u"rb");
  if (!f) return false;
  out->clear();
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  bool ok = std::ferror(f) == 0;
  std::fclose(f);
  // Set after fclose, so that closing the stream cannot overwrite it.
  if (!ok) plat::SetLastError(plat::ERROR_INVALID_DATA);
  return ok;
}

bool ReadAt(std::FILE* f, uint64_t offset, void* buf, size_t n) {
  if (std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0) return false;
  if (std::fread(buf, 1, n, f) != n) {
    // A short read at the end of the file is no stream error, so the last error has to be set
    // here. The buffer may be partly filled by then.
    if (!std::ferror(f)) plat::SetLastError(plat::ERROR_HANDLE_EOF);
    return false;
  }
  return true;
}

bool WriteAt(std::FILE* f, uint64_t offset, const void* buf, size_t n) {
  if (std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0) return false;
  if (std::fwrite(buf, 1, n, f) != n) return false;
  return std::fflush(f) == 0;
}

// Leaves the stream at its end; ReadAt and WriteAt seek for themselves, so they are not affected.
bool StreamSize(std::FILE* f, uint64_t* size) {
  if (std::fseek(f, 0, SEEK_END) != 0) return false;
  long pos = std::ftell(f);
  if (pos < 0) return false;
  *size = static_cast<uint64_t>(pos);
  return true;
}

uint32_t WriteTempFile(std::u16string_view path, std::string_view content, uint32_t openCode, uint32_t writeCode) {
  const std::u16string tmp = std::u16string(path) + u"_tmp";
  if (NXGU_TmpReusable(path)) {
    bool opened = false;
    if (plat::OverwriteFile(tmp, content, &opened)) return CRVN_SUCCESS;
    NXGU_ForgetTmp(path);
    // The code is taken before DeleteFile, which may change the last error.
    const uint32_t code = DiskFullOr(opened ? writeCode : openCode);
    plat::DeleteFile(tmp);
    return code;
  }
  plat::DeleteFile(tmp);  // stale: its file may still be F's on the disk
  std::FILE* f = plat::WFopen(tmp, u"wb");
  if (!f) return DiskFullOr(openCode);
  bool ok = content.empty() || std::fwrite(content.data(), 1, content.size(), f) == content.size();
  // The call stands before `&& ok`, so the flush, and below it the close, run even after a failed
  // write.
  ok = std::fflush(f) == 0 && ok;
  uint32_t code = DiskFullOr(writeCode);
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    plat::DeleteFile(tmp);
    return code;
  }
  return CRVN_SUCCESS;
}

uint32_t ReplaceFileContent(std::u16string_view path, std::string_view content, uint32_t openCode,
                            uint32_t writeCode) {
  const std::u16string tmp = std::u16string(path) + u"_tmp";
  if (uint32_t r = WriteTempFile(path, content, openCode, writeCode); r != CRVN_SUCCESS) return r;
  // Only a name that is not there takes the move; if the attributes fail for another reason, the
  // commit deals with the path.
  if (plat::GetFileAttributes(path) == plat::INVALID_FILE_ATTRIBUTES &&
      plat::GetLastError() == plat::ERROR_FILE_NOT_FOUND) {
    // The content is synced before the move and the directory after it, so the new name should not
    // reach the disk ahead of its bytes.
    plat::SyncFile(tmp);
    if (!NXGU_MoveFileRetry(tmp, path)) return CRVN_INT_REPLACE_TMP_MOVE;
    plat::SyncDirectory(DirectoryOf(path));
    return CRVN_SUCCESS;
  }
  return NXGU_CommitFile(path, tmp);
}

// Tries ".damaged", then ".damaged2" up to ".damaged99", and never writes over an earlier copy. A
// failed write at the first free name ends the search.
bool KeepAside(std::u16string_view path, std::string_view content) {
  for (int n = 1; n <= 99; ++n) {
    std::u16string to = std::u16string(path) + u".damaged";
    if (n > 1) {
      const std::string digits = std::to_string(n);
      to.append(digits.begin(), digits.end());
    }
    if (plat::GetFileAttributes(to) != plat::INVALID_FILE_ATTRIBUTES) continue;
    return ReplaceFileContent(to, content, CRVN_ERR_GENERAL, CRVN_ERR_GENERAL) == CRVN_SUCCESS;
  }
  return false;
}

namespace {
// Joins the two halves into one count of 100 ns units: high 1 and low 5 give 4294967301.
int64_t Ticks(const plat::FILETIME& ft) {
  return static_cast<int64_t>(static_cast<uint64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime);
}
}  // namespace

// Both times come from one reading of the clock, so the difference is the zone offset alone: two
// hours ahead of UTC gives 72000000000. A failed conversion counts as no offset.
int64_t LocalMinusUtcNow() {
  plat::SYSTEMTIME now;
  plat::GetSystemTime(&now);
  plat::FILETIME utc, local;
  if (!plat::SystemTimeToFileTime(&now, &utc) || !plat::FileTimeToLocalFileTime(&utc, &local)) return 0;
  return Ticks(local) - Ticks(utc);
}

// Works on ticks so that the carry into day, month and year comes from the conversion back: 23:30
// plus 36000000000 is 00:30 on the next day.
bool ShiftTime(plat::SYSTEMTIME* time, int64_t delta) {
  plat::FILETIME ft;
  if (!plat::SystemTimeToFileTime(time, &ft)) return false;
  uint64_t v = static_cast<uint64_t>(Ticks(ft) + delta);
  plat::FILETIME out{static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32)};
  plat::SYSTEMTIME shifted;
  if (!plat::FileTimeToSystemTime(&out, &shifted)) return false;
  *time = shifted;
  return true;
}

// "\S\DATA\Status.txt" gives "\S\DATA\"; a path without a backslash comes back whole, not empty.
std::u16string DirectoryOf(std::u16string_view path) {
  size_t cut = path.find_last_of(u'\\');
  return cut == std::u16string_view::npos ? std::u16string(path) : std::u16string(path.substr(0, cut + 1));
}

}  // namespace nxstore
