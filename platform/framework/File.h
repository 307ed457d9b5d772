// CFile: a file by device path (platform/files), read and written in bytes.
// Open answers FALSE (with the reason in the optional CFileException) where
// the constructor, Read past a failure and Write throw a CFileException*.
// One object per thread at a time.
#pragma once
#include <cstdint>
#include <cstdio>

#include "platform/framework/Exceptions.h"
#include "platform/framework/String.h"

namespace plat {

class CFileException : public CException {
  DECLARE_DYNAMIC(CFileException)
 public:
  enum Cause { none = 0, genericException, fileNotFound, badPath, tooManyOpenFiles, accessDenied,
               invalidFile, removeCurrentDir, directoryFull, badSeek, hardIO, sharingViolation,
               lockViolation, diskFull, endOfFile };
  CFileException() = default;
  CFileException(int cause, uint32_t osError, const char16_t* fileName = nullptr)
      : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}
  BOOL GetErrorMessage(char16_t* buffer, UINT capacity, UINT* helpContext = nullptr) const override;
  // The cause of a platform last-error value.
  static int OsErrorToException(uint32_t osError);

  int m_cause = none;
  uint32_t m_lOsError = 0;
  CString m_strFileName;
};

class CFile : public CObject {
  DECLARE_DYNAMIC(CFile)
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };

  CFile() = default;
  // Throws CFileException* when the file cannot be opened.
  CFile(const char16_t* fileName, UINT openFlags);
  ~CFile() override;
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // modeCreate makes the file (emptied unless modeNoTruncate); without it
  // the file must exist. FALSE when it cannot be opened.
  virtual BOOL Open(const char16_t* fileName, UINT openFlags, CFileException* error = nullptr);
  virtual void Close();
  // Bytes read (0 at the end); throws on a read error.
  virtual UINT Read(void* buffer, UINT count);
  // Throws when not everything could be written.
  virtual void Write(const void* buffer, UINT count);
  // The new position; throws for a position before the start.
  virtual uint64_t Seek(int64_t offset, UINT from);
  uint64_t SeekToEnd() { return Seek(0, end); }
  void SeekToBegin() { Seek(0, begin); }
  uint64_t GetPosition() const;
  uint64_t GetLength() const;
  void SetLength(uint64_t length);
  void Flush();
  const CString& GetFilePath() const { return m_strFileName; }
  bool IsOpen() const { return m_file != nullptr; }

  static void Remove(const char16_t* fileName);
  static void Rename(const char16_t* oldName, const char16_t* newName);

 protected:
  std::FILE* m_file = nullptr;
  CString m_strFileName;
};

}  // namespace plat
