// Brings plain RFC 822 mail files into a folder: each file is read, checked
// with the message parser (it must have a From and a date), stored as a new
// unread message of origin kind "imported" with its attributes taken from
// the decoded record. Configure with SetSource, SetDestination and
// RegisterNotification, then run Fire: it stores on the caller's thread
// while a thread of its own reads and checks the next files. Files that are
// no mail are skipped and listed (GetSkippedFiles).
// Thread-safety: Cancel may be called from any thread (it only sets a flag
// that Fire reads before each file); everything else from one thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "corvane/store/CorvaneApi.h"

class NXFolderInterface;

class CORVANE_API NXMessageImporter {
 public:
  // Progress of a run, called synchronously on the thread of Fire.
  struct Notification {
    virtual ~Notification() = default;
    virtual void OnStart(uint32_t total) = 0;
    virtual void OnStep(uint32_t done) = 0;          // after each file imported
    virtual void OnEnd(uint32_t cancelled) = 0;      // 1 when cancelled, else 0
  };

  NXMessageImporter();
  ~NXMessageImporter();
  NXMessageImporter(const NXMessageImporter&) = delete;
  NXMessageImporter& operator=(const NXMessageImporter&) = delete;

  // Device paths of the files, in order. 0x2004101 for an empty list; an
  // empty path stops the copy with 0x2004102 (those before it stay).
  bool SetSource(const std::vector<std::u16string>& paths);
  // The folder that receives the messages (not owned). 0x2004103 for null.
  bool SetDestination(NXFolderInterface* folder);
  // Replaces any earlier listener. 0x2004104 for null.
  bool RegisterNotification(Notification* listener);
  // Stops a run before its next file; never cleared.
  bool Cancel();
  // Imports every file. A file that cannot be read or holds no mail (no
  // From) is skipped and the rest are imported; a store failure stops the
  // run. True only when all were imported, else the error word holds the
  // failure, or the first skipped file's code. Messages imported before a
  // failure stay, the one being imported is removed again. A mail without a
  // readable Date is dated by its file's time. `unused` is not read.
  bool Fire(int* unused = nullptr);
  uint32_t GetErrorInfo();
  // A file the last Fire skipped: its path and why (the importer's code).
  struct Skipped {
    std::u16string path;
    uint32_t code;
  };
  // The files the last Fire skipped, in order.
  const std::vector<Skipped>& GetSkippedFiles() const;

 private:
  std::vector<std::u16string> source_;
  std::vector<Skipped> skipped_;
  std::atomic<uint8_t> cancel_{0};
  NXFolderInterface* destination_ = nullptr;
  Notification* listener_ = nullptr;
};
