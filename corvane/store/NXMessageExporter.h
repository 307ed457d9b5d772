// Writes the raw text of stored messages into numbered files
// "<directory>EML%05d.eml", each under the first free number from 0 up, so
// existing files are never touched. Configure with SetSource, SetDestination
// and RegisterNotification, then run Fire on the caller's thread.
// Thread-safety: Cancel may be called from any thread (it only sets a flag
// that Fire reads before each message); everything else from one thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "corvane/store/CorvaneApi.h"

class NXMessageInterface;

class CORVANE_API NXMessageExporter {
 public:
  // Progress of a run, called synchronously on the thread of Fire.
  struct Notification {
    virtual ~Notification() = default;
    virtual void OnStart(uint32_t total) = 0;
    virtual void OnStep(uint32_t done) = 0;          // after each file written
    virtual void OnEnd(uint32_t cancelled) = 0;      // 1 when cancelled, else 0
  };

  NXMessageExporter();
  ~NXMessageExporter();  // the message handles stay the caller's
  NXMessageExporter(const NXMessageExporter&) = delete;
  NXMessageExporter& operator=(const NXMessageExporter&) = delete;

  // The messages to export, in order (not owned). 0x2004001 for an empty
  // list; a null entry stops the copy with 0x2004002 (those before it stay).
  bool SetSource(const std::vector<NXMessageInterface*>& messages);
  // The target directory; a backslash is added when missing. 0x2004003 empty.
  bool SetDestination(const std::u16string& directory);
  // Replaces any earlier listener. 0x2004004 for null.
  bool RegisterNotification(Notification* listener);
  // Stops a run before its next message; never cleared.
  bool Cancel();
  // Exports every source message. True only when all were written; files
  // written before a failure stay, a file whose write failed is deleted.
  bool Fire();
  uint32_t GetErrorInfo();

 private:
  std::vector<NXMessageInterface*> source_;
  std::u16string destination_;
  std::atomic<uint8_t> cancel_{0};
  Notification* listener_ = nullptr;
};
