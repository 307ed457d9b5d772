// Files by device path. The system names files by the phone's wide paths
// ("\My Documents\...", "\Application Data\..."); they live below one host
// folder, the device root (environment variable CORVANE_DEVICE_ROOT, default
// $XDG_DATA_HOME/corvane/device or ~/.local/share/corvane/device).
//
// Names are matched without case, as on the phone: an existing "ABC" is found
// as "abc", and creating "abc" beside "ABC" opens or clashes with "ABC" (in a
// folder this process made, only when "ABC" came through this layer).
// A path with a ".." component or a NUL is refused (ERROR_INVALID_NAME).
//
// Every failing call returns false (or null) and sets the platform last error
// (platform/errors/LastError.h). Thread-safe.
#pragma once
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/time/Time.h"

namespace plat {

inline constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
inline constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
// Kept as the host entry's sticky bit, which means nothing to its owner, so
// listings learn it from the status they read anyway.
inline constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x02;
inline constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
// Storage-card roots carry it on the phone; no folder of the device root does.
inline constexpr uint32_t FILE_ATTRIBUTE_TEMPORARY = 0x100;

// The host folder of the device root (created on first use). It is made
// private to its owner (0700), as every folder (0700) and file (0600) this
// layer creates is.
std::string DeviceRoot();
// The device's temporary folder "\Temp\" (with its trailing backslash),
// created when missing.
std::u16string GetTempPath();
// The host path of a device path; empty when the path is refused.
std::string HostPath(std::u16string_view devicePath);

// Opens a C stream. Modes: "r", "w", "a", each with optional "+" and "b" or "t"
// (text and binary are the same), and "x" with "w" to create a new file only
// (ERROR_FILE_EXISTS when it exists). Close with fclose. Null on failure.
std::FILE* WFopen(std::u16string_view path, std::u16string_view mode);
// Flushes the stream and forces its data to the disk.
bool FlushToDisk(std::FILE* stream);
// Allocates the blocks of the stream's file up to `bytes` without changing
// its size or content, so that a file appended to now and then over a long
// time lies in one run of blocks, not a piece per append (each a separate
// discard when it is deleted). False when the file system cannot.
bool ReserveSpace(std::FILE* stream, uint64_t bytes);

// Reads a whole file into *data (replacing it): no stream, one read for a
// file that does not grow meanwhile. ERROR_NOT_ENOUGH_MEMORY when no room
// for it can be had, ERROR_HANDLE_EOF when fewer bytes than its size came;
// *opened (when given) says whether the file could be opened.
bool ReadWholeFile(std::u16string_view path, std::string* data, bool* opened = nullptr);
// The same from byte `offset` to the end, read there (no copy of the bytes
// before it); *size (when given) gets the whole file's size. An offset at or
// past the end gives no bytes.
bool ReadFileFrom(std::u16string_view path, uint64_t offset, std::string* data, bool* opened = nullptr,
                  uint64_t* size = nullptr);
// Creates (or truncates) a file and writes the pieces in order with one
// call into the kernel. *opened says whether the file was made: a failed
// write leaves it for the caller to delete. `startWriteBack` has a thread of
// the file layer start writing the data to the disk meanwhile, so that a
// sync that comes later has less left to write (it makes nothing durable).
bool WriteWholeFile(std::u16string_view path, std::initializer_list<std::string_view> pieces, bool* opened,
                    bool startWriteBack = false);

// Makes a file hold exactly `data`, keeping the file it names (created when
// missing): the bytes go over the old ones and the rest is cut after. A file
// first cut to nothing would have its data written back at the close.
// *opened as WriteWholeFile.
bool OverwriteFile(std::u16string_view path, std::string_view data, bool* opened);
// Writes bytes at an offset of an existing file: no stream, nothing read
// first, one write after the open.
bool WriteFileAt(std::u16string_view path, uint64_t offset, std::string_view data);
// An existing file kept open for writes like WriteFileAt's, for a caller
// that writes it again soon: one open for all of them.
class FileWriter {
 public:
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;
  bool WriteAt(uint64_t offset, std::string_view data);
  // Cuts or extends the file to `size` bytes.
  bool SetSize(uint64_t size);
  // Whether this is the file's only open, in this process or any other (a
  // mapping counts as an open); false with ERROR_SHARING_VIOLATION when it
  // is not, with another error when that cannot be told.
  bool OpenOnlyHere();
  // Forces the file's data to the disk (fdatasync): over blocks written
  // before, and within the size, it changes no metadata and costs one write.
  bool Sync();

 private:
  friend std::unique_ptr<FileWriter> OpenFileWriter(std::u16string_view);
  FileWriter(int fd, size_t changeSlot) : fd_(fd), change_slot_(changeSlot) {}
  int fd_;
  size_t change_slot_;
};
// Null with the last error set when the file cannot be opened.
std::unique_ptr<FileWriter> OpenFileWriter(std::u16string_view path);
uint32_t GetFileAttributes(std::u16string_view path);  // INVALID_FILE_ATTRIBUTES on failure
// Sets or clears FILE_ATTRIBUTE_HIDDEN of a file or folder; other bits are
// ignored.
bool SetFileAttributes(std::u16string_view path, uint32_t attributes);
bool GetFileSize(std::u16string_view path, uint64_t* size);
// Cuts or extends a file to `size` bytes (extension reads as zero).
bool SetFileSize(std::u16string_view path, uint64_t size);

// Fails with ERROR_ALREADY_EXISTS when `to` exists: never replaces.
bool MoveFile(std::u16string_view from, std::u16string_view to);
// Replaces `to` when it exists.
bool MoveFileReplace(std::u16string_view from, std::u16string_view to);
// Swaps the names of two existing files in one step: each name then holds
// the other's file, and no file is freed.
bool ExchangeFiles(std::u16string_view a, std::u16string_view b);
bool DeleteFile(std::u16string_view path);
// Gives an existing file a second name, `newPath`: no file is made. Fails
// with ERROR_ALREADY_EXISTS when that name exists, and where the volume has
// no such names.
bool CreateHardLink(std::u16string_view newPath, std::u16string_view existingPath);
bool CopyFile(std::u16string_view from, std::u16string_view to, bool failIfExists);
// ERROR_ALREADY_EXISTS when the directory (or a file of that name) exists.
bool CreateDirectory(std::u16string_view path);
// ERROR_DIR_NOT_EMPTY when it holds anything.
bool RemoveDirectory(std::u16string_view path);

// True when the file exists and could be opened for reading with no sharing
// (a file held busy counts as absent; the last error then says why).
bool ProbeExclusive(std::u16string_view path);

// Forces a file's data (fdatasync), or a directory's entries, to the disk.
bool SyncFile(std::u16string_view path);
bool SyncDirectory(std::u16string_view path);
// A file whose data is to be forced to the disk soon: opened once, its
// write-back started at once, so that files synced together have their
// blocks in one journal commit instead of each waiting for its own.
class FileSync {
 public:
  ~FileSync();
  FileSync(const FileSync&) = delete;
  FileSync& operator=(const FileSync&) = delete;
  bool Sync();  // as SyncFile

 private:
  friend std::unique_ptr<FileSync> StartFileSync(std::u16string_view);
  explicit FileSync(int fd) : fd_(fd) {}
  int fd_;
};
// Null with the last error set when the file cannot be opened.
std::unique_ptr<FileSync> StartFileSync(std::u16string_view path);
// Forces everything of the volume that holds the path to the disk (syncfs):
// one durability point for many files and folders.
bool SyncVolume(std::u16string_view path);

// A count shared by every process that changes whenever a file of this path
// is written, cut, moved or deleted through this layer (a folder's own
// entries do not count). Equal counts mean the file is as it was; different
// counts say only that it may have changed (paths share counters).
uint64_t ChangeCount(std::u16string_view path);

// A folder in use by this process, as every process that uses it can see:
// a lock on the folder, shared by the users, gone with the object or with
// the process.
class FolderUse {
 public:
  ~FolderUse();
  FolderUse(const FolderUse&) = delete;
  FolderUse& operator=(const FolderUse&) = delete;
  // Ends the sole use that UseFolder gave (others may come in now).
  void Share();
  // For the last user's close: true when no other process uses the folder,
  // which is then in sole use (newcomers wait) until the object goes. On
  // false this process's use may already be gone.
  bool TrySole();

 private:
  friend std::unique_ptr<FolderUse> UseFolder(std::u16string_view, bool*);
  explicit FolderUse(int fd) : fd_(fd) {}
  int fd_;
};
// Starts using a folder. When no other process uses it, `alone` is true and
// the use is sole until Share(): the caller may tidy the folder first, while
// others wait here. Null when the folder cannot be opened.
std::unique_ptr<FolderUse> UseFolder(std::u16string_view path, bool* alone);

struct FindData {
  uint32_t dwFileAttributes;
  FILETIME ftLastWriteTime;
  uint64_t nFileSize;
  std::u16string cFileName;
};

class FindHandle;
// Lists the entries of a folder whose names match the pattern's last part
// ('*' and '?', without case); never "." or "..". Null with ERROR_FILE_NOT_FOUND
// (or ERROR_PATH_NOT_FOUND) when nothing matches.
FindHandle* FindFirstFile(std::u16string_view pattern, FindData* data);
// False with ERROR_NO_MORE_FILES at the end.
bool FindNextFile(FindHandle* handle, FindData* data);
void FindClose(FindHandle* handle);

// Free bytes available to the caller on the volume of a path.
bool GetDiskFreeSpaceEx(std::u16string_view path, uint64_t* freeToCaller, uint64_t* totalBytes,
                        uint64_t* totalFree);
// Free bytes of the object store (the volume of the device root).
bool GetStoreFreeSpace(uint64_t* freeBytes);

}  // namespace plat
