// The exported handle of one stored message. It holds one reference of the
// shared message object of its store and releases it when deleted; every
// method forwards to that object. A handle without a message returns false
// and stores nothing. Handles are made by the storage and folder handles.
// Thread-safety: as the shared message (file operations are serialised by a
// system-wide lock); a handle itself belongs to one thread at a time.
#pragma once
#include <cstdint>
#include <string>

#include "corvane/store/CorvaneApi.h"
#include "platform/time/Time.h"

class NXMessage;
struct Email;

class CORVANE_API NXMessageInterface {
 public:
  // Field mask bits of Attributes.
  enum : uint32_t {
    kUnread = 0x1,
    kAttachment = 0x2,
    kPartial = 0x4,
    kProtect = 0x8,
    kDate = 0x10,
    kUniqueId = 0x20,
    kRecipient = 0x40,
    kSender = 0x80,
    kShortSender = 0x100,
    kShortSubject = 0x200,
    kListDate = 0x400,
    kOriginKind = 0x800,
    kAttachmentsRemoved = 0x1000,
    kHeaderFields = 0x183F,       // kept in the message file's header
    kHeaderCacheFields = 0x7C0,   // kept in the folder's header cache
    kAllFields = 0x1FFF,
    // Not among the fields above: the reason an outbox mail was last refused,
    // kept in the header's spare bytes, which older programs leave alone.
    kSendNote = 0x2000,
  };

  // Origin kinds.
  enum : uint32_t { kOriginOutgoing = 0, kOriginReceived = 1, kOriginUnknown = 2, kOriginWritten = 3, kOriginImported = 4 };

  struct Attributes {
    uint32_t mask = 0;      // fields a call reads or writes
    uint32_t missing = 0;   // set by GetAttributes: mask bits an old file lacks
    uint32_t unused = 0;    // neither read nor written by the library
    uint32_t textSize = 0;  // output: bytes of raw text, filled with any header field
    uint8_t unread = 0;
    uint8_t attachment = 0;
    uint8_t partial = 0;
    uint8_t protect = 0;
    uint32_t originKind = 0;
    uint8_t attachmentsRemoved = 0;
    plat::SYSTEMTIME date{};  // UTC
    std::string uniqueId;     // POP3 unique id, at most 100 bytes kept
    std::u16string recipient;     // address of the first To entry
    std::u16string sender;        // the From text
    std::u16string shortSender;   // display name, 30 characters and U+2026 at most
    std::u16string shortSubject;  // likewise
    plat::SYSTEMTIME listDate{};  // UTC
    std::string sendNote;         // at most 112 bytes kept, no zero byte
  };

  // Takes over one reference of an opened message (null: an empty handle).
  explicit NXMessageInterface(NXMessage* message);
  ~NXMessageInterface();
  NXMessageInterface(const NXMessageInterface&) = delete;
  NXMessageInterface& operator=(const NXMessageInterface&) = delete;

  // The raw text from the reading position to the end; the position moves on.
  bool Read(std::string* text);
  // The reading position goes back to the start of the text.
  bool SeekToHead();
  // Replaces the raw text, keeping the header.
  bool Write(const std::string& text);
  // Replaces the raw text and sets the header fields named in the mask
  // (kHeaderFields) in one write of the file.
  bool Write(const std::string& text, const Attributes& fields);
  // Composes the record and stores it with fresh header fields and a fresh
  // header-cache record.
  bool Write(const Email* email);
  // After a Write of a record that returned false: true when the message
  // itself was stored and only the folder's list record of it (what a list
  // shows) could not be written, as on a nearly full disk.
  bool WasEmailStored() const;
  bool SetAttributes(const Attributes& attributes);
  // False with 0x2004721 for an older file: the fields it lacks are named in
  // `missing` and the record is filled all the same.
  bool GetAttributes(Attributes* attributes) const;

  // Local time <-> UTC by the zone offset of the moment of the call.
  static plat::SYSTEMTIME LocalTimeToSystemTime(const plat::SYSTEMTIME& local);
  static plat::SYSTEMTIME SystemTimeToLocalTime(const plat::SYSTEMTIME& utc);

  // 0x2000000 for an empty handle, else the library's error word.
  uint32_t GetErrorInfo() const;

 private:
  NXMessage* message_;
};
