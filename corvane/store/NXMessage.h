// One stored message: a file DATA\LL\HH.eml of a fixed 256-byte header (flags,
// date, unique id, origin kind) followed by the raw message text. One object
// per message id and process is shared by every user through the message
// set's registry; all users share its reading position.
//
// File operations hold the system-wide named mutex "NXMessage Mutex" for the
// file work only: list flags and header-cache records are updated after it
// is released, so this lock never waits for another store lock (which is
// what keeps recovery, that opens messages under other locks, deadlock-free).
// Every rewrite goes through the file's "_tmp" sibling and the safe commit.
// Failures return false with the error word set.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corvane/store/NXMessageHeaderRecord.h"
#include "corvane/store/NXMessageInterface.h"

namespace plat {
class NamedMutex;
}
class NXMessageSet;
struct Email;

class NXMessage {
 public:
  static constexpr uint32_t kHeaderSize = 256;
  static constexpr uint32_t kVersion1000 = 0x1000;
  static constexpr uint32_t kVersion1001 = 0x1001;
  static constexpr uint32_t kVersion1002 = 0x1002;
  static constexpr uint32_t kBadVersion = 0xFFF;

  NXMessage(uint32_t id, NXMessageSet* set, std::u16string path);
  ~NXMessage();
  NXMessage(const NXMessage&) = delete;
  NXMessage& operator=(const NXMessage&) = delete;

  bool Read(std::string* text);
  bool SeekToHead() {
    position_ = kHeaderSize;
    return true;
  }
  bool Write(const std::string& text);
  // Replaces the raw text and sets the header fields of `fields` (its
  // kHeaderFields bits) in the same write.
  bool WriteWithFields(const std::string& text, const NXMessageInterface::Attributes& fields);
  bool WriteEmail(const Email* email);
  // After a WriteEmail that failed: its text was stored, only the list's
  // record of it was not.
  bool EmailTextStored() const { return email_text_stored_; }
  bool SetAttributes(const NXMessageInterface::Attributes& attributes);
  bool GetAttributes(NXMessageInterface::Attributes* attributes);
  // Sets the header fields of `attributes` (its kHeaderFields bits; other
  // bits are ignored) in each message of one set, made durable together:
  // every temporary copy synced at once, then the swaps, then their folders
  // at once, where one message at a time waits for each file and folder on
  // its own. The list flags are left to the caller: `listFlags` gets the
  // id, unread and partial of each message whose flags changed (also on
  // failure, for the messages already written). False with the error word
  // set at the first failure; the messages before it keep their change.
  struct ListFlags {
    uint32_t id;
    uint8_t unread;
    uint8_t partial;
  };
  static bool SetHeaderFieldsMany(const std::vector<NXMessage*>& messages,
                                  const NXMessageInterface::Attributes& attributes, std::vector<ListFlags>* listFlags);
  // Strips the attachments of a complete message that has some (else 0x2004722).
  bool RemoveAttachments();

  // The header's version, or kBadVersion for a wrong magic or version.
  static uint32_t CheckVersion(const uint8_t* header);
  // A fresh header: magic, version 0x1002, the given date, zeros elsewhere.
  static void MakeHeader(uint8_t* header, const plat::SYSTEMTIME& date);
  // Sets the header fields the mask names (version 0x1002).
  static void ApplyHeaderFields(uint8_t* header, const NXMessageInterface::Attributes& attributes);
  // Sets the header-cache fields the mask names, cut as the cache keeps them.
  static void ApplyHeaderCacheFields(NXFolderMsgHeader* record, const NXMessageInterface::Attributes& attributes);
  // A composed record as the store keeps it: its text by the current codec,
  // and every field (kAllFields) of a message written here. False with the
  // error word set when the codec fails or the disk lacks room for the text.
  static bool EncodeEmail(const Email& email, const std::u16string& folder, std::string* raw,
                          NXMessageInterface::Attributes* attributes);

  uint32_t GetId() const { return id_; }
  NXMessageSet* GetMessageSet() const { return set_; }
  const std::u16string& GetPath() const { return path_; }

 private:
  // Reads the text from `offset` to the end; false with the error word set.
  bool ReadText(uint32_t offset, std::string* text, uint32_t* bytesRead);

  NXMessageSet* set_;
  std::atomic<uint32_t> position_{kHeaderSize};
  uint32_t id_;
  std::u16string path_;
  plat::NamedMutex* lock_;  // the set's: one open per store, not per message
  std::atomic<bool> email_text_stored_{false};
};
