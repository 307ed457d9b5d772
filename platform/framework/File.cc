/*
 * Reads and writes files through a C stdio stream and reports failures as CFileException. Open
 * turns the flags into a stdio mode and keeps the path. Read, Write, Seek and SetLength need the
 * stream it left and throw for an invalid handle without one, while GetPosition and GetLength
 * answer 0. GetLength and SetLength work on the path, not on the stream, so they flush first to
 * bring buffered writes into the file.
 */
#include "platform/framework/File.h"

#include <algorithm>

#include "platform/errors/LastError.h"
#include "platform/files/Files.h"

namespace plat {

IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CFile, CObject)

namespace {

[[noreturn]] void ThrowFile(uint32_t osError, const CString& name) {
  throw new CFileException(CFileException::OsErrorToException(osError), osError, name.GetString());
}

}  // namespace

int CFileException::OsErrorToException(uint32_t osError) {
  switch (osError) {
    case ERROR_SUCCESS: return none;
    case ERROR_FILE_NOT_FOUND: return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return badPath;
    case ERROR_ACCESS_DENIED: return accessDenied;
    case ERROR_INVALID_HANDLE: return invalidFile;
    case ERROR_SHARING_VIOLATION: return sharingViolation;
    case ERROR_DISK_FULL: return diskFull;
    case ERROR_HANDLE_EOF: return endOfFile;
    // ERROR_INVALID_DATA from Read and ERROR_INVALID_PARAMETER from Seek end up here; m_lOsError
    // still tells them apart.
    default: return genericException;
  }
}

BOOL CFileException::GetErrorMessage(char16_t* buffer, UINT capacity, UINT* helpContext) const {
  if (helpContext) *helpContext = 0;
  // Zero capacity has to be turned away here, as capacity - 1 below would wrap round to the
  // largest UINT.
  if (!buffer || !capacity) return FALSE;
  CString text;
  text.Format(u"ファイル %s を使えません (%u)。", m_strFileName, m_lOsError);
  UINT n = std::min<UINT>(static_cast<UINT>(text.GetLength()), capacity - 1);
  std::copy_n(text.GetString(), n, buffer);
  buffer[n] = 0;
  return TRUE;
}

CFile::CFile(const char16_t* fileName, UINT openFlags) {
  CFileException error;
  // Inside a constructor the virtual Open is CFile's own, even for a derived class. The local
  // exception only carries the error; the thrown one is on the heap for Delete().
  if (!Open(fileName, openFlags, &error)) ThrowFile(error.m_lOsError, CString(fileName));
}

CFile::~CFile() {
  if (m_file) std::fclose(m_file);
}

BOOL CFile::Open(const char16_t* fileName, UINT openFlags, CFileException* error) {
  Close();
  m_strFileName = fileName ? fileName : u"";
  const UINT access = openFlags & 3;
  const char16_t* mode = u"rb";
  if (openFlags & modeCreate) {
    if (openFlags & modeNoTruncate) {
      // Open as it is, making it first when it is missing.
      if (GetFileAttributes(m_strFileName.str()) == INVALID_FILE_ATTRIBUTES) {
        if (std::FILE* made = WFopen(m_strFileName.str(), u"wb")) std::fclose(made);
      }
      // Writing gets r+b because the stdio w modes would empty the file that modeNoTruncate is to
      // keep.
      mode = access == modeRead ? u"rb" : u"r+b";
    } else {
      // Reading gets w+b too, since rb would not make the file.
      mode = access == modeRead ? u"w+b" : access == modeWrite ? u"wb" : u"w+b";
    }
  } else {
    mode = access == modeRead ? u"rb" : u"r+b";
  }
  m_file = WFopen(m_strFileName.str(), mode);
  if (!m_file) {
    if (error) {
      error->m_lOsError = GetLastError();
      error->m_cause = CFileException::OsErrorToException(error->m_lOsError);
      error->m_strFileName = m_strFileName;
    }
    return FALSE;
  }
  return TRUE;
}

void CFile::Close() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
}

UINT CFile::Read(void* buffer, UINT count) {
  if (!m_file) ThrowFile(ERROR_INVALID_HANDLE, m_strFileName);
  if (count == 0) return 0;
  size_t got = std::fread(buffer, 1, count, m_file);
  // A short count alone is no error: asking for 10 bytes with 4 left answers 4, and the next call
  // 0.
  if (got < count && std::ferror(m_file)) ThrowFile(ERROR_INVALID_DATA, m_strFileName);
  return static_cast<UINT>(got);
}

// On a stream open both ways, stdio wants a Seek or Flush between a Write and a following Read,
// and a Seek between a Read and a following Write.
void CFile::Write(const void* buffer, UINT count) {
  if (!m_file) ThrowFile(ERROR_INVALID_HANDLE, m_strFileName);
  if (count && std::fwrite(buffer, 1, count, m_file) != count) ThrowFile(ERROR_DISK_FULL, m_strFileName);
}

uint64_t CFile::Seek(int64_t offset, UINT from) {
  if (!m_file) ThrowFile(ERROR_INVALID_HANDLE, m_strFileName);
  const int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
  if (fseeko(m_file, static_cast<off_t>(offset), whence) != 0) ThrowFile(ERROR_INVALID_PARAMETER, m_strFileName);
  return GetPosition();
}

uint64_t CFile::GetPosition() const {
  if (!m_file) return 0;
  off_t at = ftello(m_file);
  return at < 0 ? 0 : static_cast<uint64_t>(at);
}

uint64_t CFile::GetLength() const {
  if (!m_file) return 0;
  std::fflush(m_file);
  uint64_t size = 0;
  return GetFileSize(m_strFileName.str(), &size) ? size : 0;
}

void CFile::SetLength(uint64_t length) {
  if (!m_file) ThrowFile(ERROR_INVALID_HANDLE, m_strFileName);
  std::fflush(m_file);
  if (!SetFileSize(m_strFileName.str(), length)) ThrowFile(GetLastError(), m_strFileName);
}

void CFile::Flush() {
  if (m_file) std::fflush(m_file);
}

void CFile::Remove(const char16_t* fileName) {
  if (!DeleteFile(fileName ? fileName : u"")) ThrowFile(GetLastError(), CString(fileName));
}

void CFile::Rename(const char16_t* oldName, const char16_t* newName) {
  if (!MoveFile(oldName ? oldName : u"", newName ? newName : u"")) ThrowFile(GetLastError(), CString(oldName));
}

}  // namespace plat
