// Stored message file and its shared object; see the header.
//
//   0    12  magic "QUILLOEMLFMT"        20   16  date, SYSTEMTIME, UTC
//   12    4  version 0x1000/1001/1002    36  100  POP3 unique id, zero-padded
//   16    1  unread                      136   4  origin kind (from 0x1001)
//   17    1  has attachments             140   1  attachments removed (0x1002)
//   18    1  partially received          141   3  zero
//   19    1  protected                   144 112  send note, zero-padded
//                                        256  ..  raw text, never a zero byte
// The send note sits in bytes that were zero in every version: older
// programs read such a file as before and keep the note when they rewrite
// the header.
#include "corvane/store/NXMessage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "corvane/mime/Email.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXCommitSync.h"
#include "corvane/store/NXFileUtil.h"
#include "corvane/store/NXMessageCodec.h"
#include "corvane/store/NXMessageHeaderRecord.h"
#include "corvane/store/NXMessageSet.h"
#include "corvane/store/NXMessageStoreIO.h"
#include "platform/debug/DebugOutput.h"
#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/sync/NamedMutex.h"

namespace {

constexpr char kMagic[12] = {'Q', 'U', 'I', 'L', 'L', 'O', 'E', 'M', 'L', 'F', 'M', 'T'};
// The fields end exactly at the header's end: the unique id fills 36 to 135, and the note fills
// 144 to 255. Moving or widening one breaks files already stored.
constexpr size_t kOffVersion = 12, kOffUnread = 16, kOffAttachment = 17, kOffPartial = 18, kOffProtect = 19,
                 kOffDate = 20, kOffUid = 36, kUidBytes = 100, kOffOrigin = 136, kOffRemoved = 140, kOffNote = 144,
                 kNoteBytes = 112;

// Turns the internal codes of the step before opening into message-file codes. Codes not listed
// pass through unchanged, CRVN_CRVN_SUCCESS included. Two of them map differently in MapCommit, so
// the error word tells at which stage a replacement went wrong.
uint32_t MapPreOpen(uint32_t r) {
  switch (r) {
    case CRVN_INT_REPLACE_BAK_DELETE: return CRVN_ERR_STG_REPLACE_BAK_DELETE_PREOPEN_EML;
    case CRVN_INT_REPLACE_BAK_RESTORE: return CRVN_ERR_STG_REPLACE_BAK_RESTORE_EML;
    case CRVN_INT_REPLACE_TMP_DELETE: return CRVN_ERR_STG_REPLACE_TMP_DELETE_EML;
    case CRVN_INT_REPLACE_TMP_MOVE: return CRVN_ERR_STG_REPLACE_TMP_MOVE_PREOPEN_EML;
    case CRVN_INT_REPLACE_NO_FILE: return CRVN_ERR_STG_REPLACE_NO_FILE_EML;
    default: return r;
  }
}

uint32_t MapCommit(uint32_t r) {
  switch (r) {
    case CRVN_INT_REPLACE_BAK_MOVE: return CRVN_ERR_STG_REPLACE_BAK_MOVE_EML;
    case CRVN_INT_REPLACE_BAK_DELETE: return CRVN_ERR_STG_REPLACE_BAK_DELETE_EML;
    case CRVN_INT_REPLACE_TMP_MOVE: return CRVN_ERR_STG_REPLACE_TMP_MOVE_EML;
    default: return r;
  }
}

// The result is false by design, so that a caller can set the error word and leave in one return
// statement.
bool Fail(uint32_t code) {
  SetCorvaneError(code);
  return false;
}

bool FailTrace(uint32_t code, const char* line) {
  plat::OutputDebugStringA(line);
  return Fail(code);
}

// memcpy lets the number sit at any offset of a byte buffer without an aligned access; the value
// keeps the machine's own byte order.
uint32_t Get32(const uint8_t* h, size_t off) {
  uint32_t v;
  std::memcpy(&v, h + off, 4);
  return v;
}

void Put32(uint8_t* h, size_t off, uint32_t v) { std::memcpy(h + off, &v, 4); }

}  // namespace

// The lock is borrowed from the set and not owned, so the set must outlive its messages.
NXMessage::NXMessage(uint32_t id, NXMessageSet* set, std::u16string path)
    : set_(set), id_(id), path_(std::move(path)), lock_(set->TextLock()) {}

NXMessage::~NXMessage() = default;

// kBadVersion is 0xFFF, below each valid version, so callers can reject a bad header with one test
// against kVersion1000.
uint32_t NXMessage::CheckVersion(const uint8_t* header) {
  if (std::memcmp(header, kMagic, sizeof kMagic) != 0) return kBadVersion;
  uint32_t v = Get32(header, kOffVersion);
  return v == kVersion1000 || v == kVersion1001 || v == kVersion1002 ? v : kBadVersion;
}

void NXMessage::MakeHeader(uint8_t* header, const plat::SYSTEMTIME& date) {
  std::memset(header, 0, kHeaderSize);
  std::memcpy(header, kMagic, sizeof kMagic);
  Put32(header, kOffVersion, kVersion1002);
  std::memcpy(header + kOffDate, &date, sizeof date);
}

// Changes a header in place: fields the mask leaves out keep their bytes. The version becomes
// 0x1002 whatever the mask holds, so a caller with an older header must first make sure the fields
// that version lacks are given; otherwise leftover bytes would pass for real values.
void NXMessage::ApplyHeaderFields(uint8_t* h, const NXMessageInterface::Attributes& a) {
  using I = NXMessageInterface;
  std::memcpy(h, kMagic, sizeof kMagic);
  Put32(h, kOffVersion, kVersion1002);
  if (a.mask & I::kUnread) h[kOffUnread] = a.unread;
  if (a.mask & I::kAttachment) h[kOffAttachment] = a.attachment;
  if (a.mask & I::kPartial) h[kOffPartial] = a.partial;
  if (a.mask & I::kProtect) h[kOffProtect] = a.protect;
  if (a.mask & I::kDate) std::memcpy(h + kOffDate, &a.date, sizeof a.date);
  if (a.mask & I::kOriginKind) Put32(h, kOffOrigin, a.originKind);
  if (a.mask & I::kAttachmentsRemoved) h[kOffRemoved] = a.attachmentsRemoved;
  if (a.mask & I::kUniqueId) {
    // Cleared first so that a shorter id leaves no tail of a longer one. An id of 100 bytes or
    // more fills the field with no closing zero, which is why GetAttributes reads it with strnlen.
    std::memset(h + kOffUid, 0, kUidBytes);
    std::memcpy(h + kOffUid, a.uniqueId.data(), std::min(a.uniqueId.size(), kUidBytes));
  }
  if (a.mask & I::kSendNote) {
    std::memset(h + kOffNote, 0, kNoteBytes);
    std::memcpy(h + kOffNote, a.sendNote.data(), std::min(a.sendNote.size(), kNoteBytes));
  }
}

// Changes just the named fields, so the caller supplies a record that already holds the right id
// and the values to keep.
void NXMessage::ApplyHeaderCacheFields(NXFolderMsgHeader* rec, const NXMessageInterface::Attributes& a) {
  using I = NXMessageInterface;
  if (a.mask & I::kRecipient) NXSetRecordText(rec->recipient, a.recipient);
  if (a.mask & I::kSender) NXSetRecordText(rec->sender, a.sender);
  if (a.mask & I::kShortSender) NXSetRecordShortText(rec->shortSender, a.shortSender);
  if (a.mask & I::kShortSubject) NXSetRecordShortText(rec->shortSubject, a.shortSubject);
  if (a.mask & I::kListDate) rec->date = a.listDate;
}

// Takes no lock itself: Read and RemoveAttachments hold it around the call. bytesRead counts the
// file's bytes from the offset to its end, even when the text is cut at a zero byte. In a file of
// 1000 bytes read from 256 it is 744.
bool NXMessage::ReadText(uint32_t offset, std::string* text, uint32_t* bytesRead) {
  uint32_t r = NXGU_PreOpenFile(path_, path_ + u"_tmp");
  if (r != CRVN_SUCCESS) {
    char line[96];
    std::snprintf(line, sizeof line, "----NXMessage::Read() Error NXGU_PreOpenFile() ret is [%x]\r\n", MapPreOpen(r));
    return FailTrace(MapPreOpen(r), line);
  }
  // One read from the offset into the text: the header is never copied.
  std::string data;
  bool opened = false;
  uint64_t size = 0;
  // The opened flag separates a file that could not be opened from one that failed while being
  // read, since the two report different codes.
  if (!plat::ReadFileFrom(path_, offset, &data, &opened, &size)) {
    if (!opened && plat::GetLastError() == plat::ERROR_DISK_FULL)
      return FailTrace(CRVN_ERR_STG_DISK_FULL, "----NXMessage::Read() Error wfopen() CRVN_ERR_STG_DISK_FULL\r\n");
    if (!opened)
      return FailTrace(CRVN_ERR_STG_FILEIO_FILE_OPEN_EML,
                       "----NXMessage::Read() Error wfopen() CRVN_ERR_STG_FILEIO_FILE_OPEN_EML\r\n");
    if (plat::GetLastError() == plat::ERROR_NOT_ENOUGH_MEMORY)
      return FailTrace(CRVN_ERR_STG_NOT_ENOUGH_MEMORY, "----NXMessage::fseek() Error malloc() CRVN_ERR_STG_NOT_ENOUGH_MEMORY\r\n");
    return FailTrace(CRVN_ERR_STG_FILEIO_FILE_READ_EML, "----NXMessage::fseek() Error fread() CRVN_ERR_STG_FILEIO_FILE_READ_EML\r\n");
  }
  if (size < kHeaderSize)
    return FailTrace(CRVN_ERR_STG_FILE_FMTILLGL_EML, "----NXMessage::fseek() Error wfopen() CRVN_ERR_STG_FILE_FMTILLGL_EML\r\n");
  // An offset equal to the size is valid: Read leaves the position there, and a further Read then
  // succeeds with an empty text.
  if (offset > size)
    return FailTrace(CRVN_ERR_STG_FILE_FMTILLGL_EML,
                     "----NXMessage::fseek() Error wfopen() CRVN_ERR_STG_FILE_FMTILLGL_EML 2\r\n");
  const size_t end = data.find('\0');  // the text ends at its first zero byte
  if (end != std::string::npos) data.resize(end);
  *text = std::move(data);
  *bytesRead = static_cast<uint32_t>(size - offset);
  return true;
}

// Returns everything from the shared position to the end. The position moves only after success,
// so a failed read can be repeated from the same place; SeekToHead starts the text over.
bool NXMessage::Read(std::string* text) {
  if (!text) return FailTrace(CRVN_INT_MISSING_ARGUMENT, "----NXMessage::Read() Error (NULL == pstrData)\r\n");
  plat::NamedMutexLock hold(*lock_);
  uint32_t got = 0;
  if (!ReadText(position_, text, &got)) return false;
  position_ += got;
  return true;
}

bool NXMessage::Write(const std::string& text) {
  NXMessageInterface::Attributes none;
  return WriteWithFields(text, none);
}

// Builds the whole new file in memory, the 256 header bytes followed by the text, and replaces the
// old file in one step. Without header fields in the mask the old header bytes are carried over as
// they are.
bool NXMessage::WriteWithFields(const std::string& text, const NXMessageInterface::Attributes& fields) {
  using I = NXMessageInterface;
  const std::u16string dir = nxstore::DirectoryOf(path_);
  if (!NXGU_HasFreeSpace(dir, NXGU_RoundUp8192(text.size()) + kNXStoreFreeFloor)) return Fail(CRVN_ERR_STG_DISK_FULL);
  // Both pairs stay equal when no header fields are asked for, and then the list is not touched at
  // the end.
  uint8_t old_flags[2] = {0, 0}, new_flags[2] = {0, 0};  // unread, partial
  {
    plat::NamedMutexLock hold(*lock_);
    uint32_t r = NXGU_PreOpenFile(path_, path_ + u"_tmp");
    if (r != CRVN_SUCCESS) return Fail(MapPreOpen(r));
    std::FILE* f = plat::WFopen(path_, u"rb");
    if (!f) return Fail(nxstore::DiskFullOr(CRVN_ERR_STG_FILEIO_FILE_OPEN_EML));
    std::string content(kHeaderSize, '\0');
    uint8_t* h = reinterpret_cast<uint8_t*>(content.data());
    uint64_t size = 0;
    bool ok = nxstore::StreamSize(f, &size);
    // A complete header is kept, since it holds the flags, date and unique id that the new text
    // does not bring along.
    if (ok && size >= kHeaderSize) {
      ok = nxstore::ReadAt(f, 0, h, kHeaderSize);
    } else if (ok) {
      // A file cut short before its header was complete gets a fresh one.
      plat::SYSTEMTIME now;
      plat::GetSystemTime(&now);
      MakeHeader(h, now);
    }
    std::fclose(f);
    if (!ok) return Fail(CRVN_ERR_STG_FILE_FMTILLGL_EML);
    if (fields.mask & I::kHeaderFields) {
      const uint32_t version = CheckVersion(h);
      if (version < kVersion1000) return Fail(CRVN_ERR_STG_FILE_FMTILLGL_EML);
      // As SetAttributes: an older header is upgraded only with the fields it lacks.
      if ((version == kVersion1000 && (fields.mask & (I::kOriginKind | I::kAttachmentsRemoved)) !=
                                          (I::kOriginKind | I::kAttachmentsRemoved)) ||
          (version == kVersion1001 && !(fields.mask & I::kAttachmentsRemoved)))
        return Fail(CRVN_INT_OLD_HEADER_FORMAT);
      old_flags[0] = h[kOffUnread];
      old_flags[1] = h[kOffPartial];
      ApplyHeaderFields(h, fields);
      new_flags[0] = h[kOffUnread];
      new_flags[1] = h[kOffPartial];
    }
    content += text;
    // The old position could lie beyond the new text, so reading starts over at the first text
    // byte. This happens before the replacement, and so also when that fails.
    position_ = kHeaderSize;
    r = nxstore::ReplaceFileContent(path_, content, CRVN_ERR_STG_FILEIO_FILE_OPEN_EML,
                                    CRVN_ERR_STG_FILEIO_FILE_WRITE_EML);
    if (r != CRVN_SUCCESS) return Fail(MapCommit(r));
  }
  // The lock is released and the file already replaced here. A false from this point means the
  // list did not take the flags, while the new text stays.
  if ((old_flags[0] != new_flags[0] || old_flags[1] != new_flags[1]) &&
      !set_->SetListFlags(id_, new_flags[0], new_flags[1]))
    return false;
  return true;
}

// Works in two stages: the file's header first, then the list's header-cache record. A failure in
// the first returns before the second starts; a failure in the second leaves the header change in
// place.
bool NXMessage::SetAttributes(const NXMessageInterface::Attributes& a) {
  using I = NXMessageInterface;
  uint64_t file_size = 0;
  if (!plat::GetFileSize(path_, &file_size)) return Fail(CRVN_ERR_STG_DISK_FULL);
  // A header change goes through a full copy of the file, so room is needed for its whole size and
  // not just for 256 bytes.
  if (!NXGU_HasFreeSpace(nxstore::DirectoryOf(path_), file_size + kNXStoreFreeFloor)) return Fail(CRVN_ERR_STG_DISK_FULL);

  if (a.mask & (I::kHeaderFields | I::kSendNote)) {
    uint8_t old_flags[2] = {0, 0}, new_flags[2] = {0, 0};  // unread, partial
    {
      plat::NamedMutexLock hold(*lock_);
      const std::u16string tmp = path_ + u"_tmp";
      uint32_t r = NXGU_PreOpenFile(path_, tmp);
      if (r != CRVN_SUCCESS) return Fail(MapPreOpen(r));
      std::FILE* f = plat::WFopen(path_, u"rb");
      if (!f) return Fail(nxstore::DiskFullOr(CRVN_ERR_STG_FILEIO_FILE_OPEN_EML));
      uint8_t old_header[kHeaderSize];
      size_t n = std::fread(old_header, 1, kHeaderSize, f);
      bool read_error = std::ferror(f) != 0;
      std::fclose(f);
      if (read_error) return Fail(CRVN_ERR_STG_FILEIO_FILE_READ_EML);
      if (n < kHeaderSize) {
        // A file of 1 to 255 bytes is refused as damaged. An empty one has no old values to keep,
        // so it is accepted only when the mask gives every header field.
        if (n != 0 || (a.mask & I::kHeaderFields) != I::kHeaderFields) return Fail(CRVN_ERR_STG_FILE_FMTILLGL_EML);
        std::memset(old_header, 0, kHeaderSize);  // an empty file takes a whole new header
        std::memcpy(old_header, kMagic, sizeof kMagic);
        Put32(old_header, kOffVersion, kVersion1002);
      }
      const uint32_t version = CheckVersion(old_header);
      if (version < kVersion1000) return Fail(CRVN_ERR_STG_FILE_FMTILLGL_EML);
      // Version 0x1000 lacks origin kind and attachments removed; 0x1001 lacks just the latter.
      // Setting only unread on a 0x1001 file is refused, while unread together with attachments
      // removed goes through and upgrades it. The error tells the caller to supply the missing
      // values and try again.
      if ((version == kVersion1000 && (a.mask & (I::kOriginKind | I::kAttachmentsRemoved)) !=
                                          (I::kOriginKind | I::kAttachmentsRemoved)) ||
          (version == kVersion1001 && !(a.mask & I::kAttachmentsRemoved)))
        return Fail(CRVN_INT_OLD_HEADER_FORMAT);

      uint8_t h[kHeaderSize];
      std::memcpy(h, old_header, kHeaderSize);
      ApplyHeaderFields(h, a);
      old_flags[0] = old_header[kOffUnread];
      old_flags[1] = old_header[kOffPartial];
      new_flags[0] = h[kOffUnread];
      new_flags[1] = h[kOffPartial];

      // When nothing changes, the copy and the commit are skipped. An older header differs at
      // least in its version, so it is written.
      if (std::memcmp(h, old_header, kHeaderSize) != 0) {
        // The copy is the temporary file: the old file stays whole until the commit.
        if (!plat::CopyFile(path_, tmp, false)) {
          // The code is chosen before the delete, because the delete could change the error state
          // it is drawn from.
          uint32_t code = nxstore::DiskFullOr(CRVN_ERR_STG_FILEIO_FILE_OPEN_EML);
          plat::DeleteFile(tmp);
          return Fail(code);
        }
        // Mode r+b writes over the first 256 bytes and keeps the copied text behind them; a w mode
        // would empty the copy.
        std::FILE* t = plat::WFopen(tmp, u"r+b");
        if (!t) {
          uint32_t code = nxstore::DiskFullOr(CRVN_ERR_STG_FILEIO_FILE_OPEN_EML);
          plat::DeleteFile(tmp);
          return Fail(code);
        }
        bool ok = nxstore::WriteAt(t, 0, h, kHeaderSize);
        uint32_t code = nxstore::DiskFullOr(CRVN_ERR_STG_FILEIO_FILE_WRITE_EML);
        // fclose stands first so that it runs even after a failed write. Its result counts too,
        // because buffered bytes may reach the file only then.
        ok = std::fclose(t) == 0 && ok;
        if (!ok) {
          plat::DeleteFile(tmp);
          return Fail(code);
        }
        r = NXGU_CommitFile(path_, tmp);
        if (r != CRVN_SUCCESS) return Fail(MapCommit(r));
      }
    }
    if ((old_flags[0] != new_flags[0] || old_flags[1] != new_flags[1]) &&
        !set_->SetListFlags(id_, new_flags[0], new_flags[1]))
      return false;
  }

  if (a.mask & I::kHeaderCacheFields) {
    // The id tells ReadHeaderRecord which record to fetch. If there is none to read, the change is
    // applied to a blank record carrying just the id.
    NXFolderMsgHeader old_rec{};
    old_rec.messageId = id_;
    if (!set_->ReadHeaderRecord(&old_rec)) {
      old_rec = NXFolderMsgHeader{};
      old_rec.messageId = id_;
    }
    NXFolderMsgHeader rec = old_rec;
    ApplyHeaderCacheFields(&rec, a);
    if (std::memcmp(&rec, &old_rec, sizeof rec) != 0 && !set_->WriteHeaderRecord(rec)) return false;
  }
  return true;
}

// Handles the messages in groups of 64, each passing through copy, sync, swap and folder sync
// under one hold of the lock. With 150 messages the groups are 0 to 63, 64 to 127 and 128 to 149.
// A failure in the second group leaves the first one changed and its flags reported.
bool NXMessage::SetHeaderFieldsMany(const std::vector<NXMessage*>& messages, const NXMessageInterface::Attributes& a,
                                    std::vector<ListFlags>* listFlags) {
  using I = NXMessageInterface;
  listFlags->clear();
  if (messages.empty() || !(a.mask & I::kHeaderFields)) return true;
  uint64_t needed = 0;
  for (NXMessage* m : messages) {
    uint64_t size = 0;
    if (!plat::GetFileSize(m->path_, &size)) return Fail(CRVN_ERR_STG_DISK_FULL);
    needed = std::max(needed, size);
  }
  // The copies live until their swap: room for a group of them at once.
  constexpr size_t kGroup = 64;
  // The largest file times the group size is an upper bound for the copies: files of 4, 10 and 6
  // KB ask for 30 KB, though the copies take 20.
  needed *= std::min(messages.size(), kGroup);
  if (!NXGU_HasFreeSpace(nxstore::DirectoryOf(messages[0]->path_), needed + kNXStoreFreeFloor))
    return Fail(CRVN_ERR_STG_DISK_FULL);

  struct Pending {
    NXMessage* message;
    std::u16string tmp;
    ListFlags flags;
    bool flagsChanged;
  };
  for (size_t first = 0; first < messages.size(); first += kGroup) {
    const size_t end = std::min(messages.size(), first + kGroup);
    std::vector<Pending> pending;
    uint32_t code = CRVN_SUCCESS;
    {
      // One message's lock covers the group because all messages must belong to one set. It is
      // released between groups, so other users get a turn.
      plat::NamedMutexLock hold(*messages[first]->lock_);
      // Used only before the first swap of a group, while the old files are all still in place;
      // deleting the copies then undoes the whole group.
      auto drop = [&pending] {
        for (const Pending& p : pending) plat::DeleteFile(p.tmp);
      };
      NXCommitSync copies;
      for (size_t i = first; i < end && code == CRVN_SUCCESS; ++i) {
        NXMessage* m = messages[i];
        const std::u16string tmp = m->path_ + u"_tmp";
        uint32_t r = NXGU_PreOpenFile(m->path_, tmp);
        if (r != CRVN_SUCCESS) {
          code = MapPreOpen(r);
          break;
        }
        uint8_t old_header[kHeaderSize];
        std::FILE* f = plat::WFopen(m->path_, u"rb");
        if (!f) {
          code = nxstore::DiskFullOr(CRVN_ERR_STG_FILEIO_FILE_OPEN_EML);
          break;
        }
        const size_t n = std::fread(old_header, 1, kHeaderSize, f);
        const bool read_error = std::ferror(f) != 0;
        std::fclose(f);
        if (read_error) code = CRVN_ERR_STG_FILEIO_FILE_READ_EML;
        else if (n < kHeaderSize) code = CRVN_ERR_STG_FILE_FMTILLGL_EML;  // one at a time mends these
        else if (CheckVersion(old_header) != kVersion1002) code = CRVN_INT_OLD_HEADER_FORMAT;
        if (code != CRVN_SUCCESS) break;
        uint8_t h[kHeaderSize];
        std::memcpy(h, old_header, kHeaderSize);
        ApplyHeaderFields(h, a);
        // An unchanged message gets no copy and no entry, so pending can be shorter than the
        // group, or empty.
        if (std::memcmp(h, old_header, kHeaderSize) == 0) continue;
        if (!plat::CopyFile(m->path_, tmp, false)) {
          code = nxstore::DiskFullOr(CRVN_ERR_STG_FILEIO_FILE_OPEN_EML);
          plat::DeleteFile(tmp);
          break;
        }
        std::FILE* t = plat::WFopen(tmp, u"r+b");
        bool ok = t && nxstore::WriteAt(t, 0, h, kHeaderSize);
        if (!ok) code = nxstore::DiskFullOr(t ? CRVN_ERR_STG_FILEIO_FILE_WRITE_EML : CRVN_ERR_STG_FILEIO_FILE_OPEN_EML);
        // The stream is closed even after a failed write, but a close error sets the code only if
        // the write went well, so the first error is the one reported.
        if (t && std::fclose(t) != 0 && ok) code = nxstore::DiskFullOr(CRVN_ERR_STG_FILEIO_FILE_WRITE_EML);
        // Added even when the write failed, so that drop also deletes this unfinished copy.
        pending.push_back({m, tmp, ListFlags{m->id_, h[kOffUnread], h[kOffPartial]},
                           h[kOffUnread] != old_header[kOffUnread] || h[kOffPartial] != old_header[kOffPartial]});
        copies.AddFile(tmp);
        copies.AddFolder(nxstore::DirectoryOf(tmp));  // its name too, before the swap's moves
      }
      if (code != CRVN_SUCCESS) {
        drop();
        return Fail(code);
      }
      // Every new content and its name on the disk before any old one is
      // moved aside.
      if (!copies.Run()) {
        drop();
        return Fail(nxstore::DiskFullOr(CRVN_ERR_STG_FILEIO_FILE_WRITE_EML));
      }
      NXCommitSync folders;
      // Counts the finished swaps; after a failure it is also the index of the entry that failed.
      size_t swapped = 0;
      for (; swapped < pending.size(); ++swapped) {
        const Pending& p = pending[swapped];
        const uint32_t r = NXGU_CommitSyncedFile(p.message->path_, p.tmp);
        if (r != CRVN_SUCCESS) {
          code = MapCommit(r);
          break;
        }
        folders.AddFolder(nxstore::DirectoryOf(p.message->path_));
      }
      // The swaps durable before any list flag names them.
      if (!folders.Empty() && !folders.Run() && code == CRVN_SUCCESS)
        code = nxstore::DiskFullOr(CRVN_ERR_STG_FILEIO_FILE_WRITE_EML);
      // Runs after a failure as well, because the finished swaps stand and the caller must still
      // bring the list in line with them.
      for (size_t i = 0; i < swapped; ++i)
        if (pending[i].flagsChanged) listFlags->push_back(pending[i].flags);
      // Skips the entry whose commit failed and leaves its files as the commit left them. With
      // five entries and a failure at index 2, flags are reported for 0 and 1, and the copies of 3
      // and 4 are deleted. After full success the loop has nothing to do.
      for (size_t i = swapped + 1; i < pending.size(); ++i) plat::DeleteFile(pending[i].tmp);
    }
    if (code != CRVN_SUCCESS) return Fail(code);
  }
  return true;
}

// The mask says which fields to fill. For an older header the result is false with
// CRVN_INT_OLD_HEADER_FORMAT, yet the requested fields are filled in, so a caller must look at the
// error word before discarding them.
bool NXMessage::GetAttributes(NXMessageInterface::Attributes* a) {
  using I = NXMessageInterface;
  if (!a) return Fail(CRVN_INT_MISSING_ARGUMENT);
  bool old_format = false;
  if (a->mask & (I::kHeaderFields | I::kSendNote)) {
    plat::NamedMutexLock hold(*lock_);
    uint32_t r = NXGU_PreOpenFile(path_, path_ + u"_tmp");
    if (r != CRVN_SUCCESS) return Fail(MapPreOpen(r));
    std::FILE* f = plat::WFopen(path_, u"rb");
    if (!f) return Fail(nxstore::DiskFullOr(CRVN_ERR_STG_FILEIO_FILE_OPEN_EML));
    // Only the header is read: the stream's own buffer took the text
    // behind it as well.
    char buffer[kHeaderSize];
    // setvbuf has to come before the first read, and the buffer has to live until fclose; both
    // stay within this block.
    std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
    uint64_t size = 0;
    uint8_t h[kHeaderSize];
    uint32_t code = CRVN_SUCCESS;
    if (!nxstore::StreamSize(f, &size) || size < kHeaderSize) code = CRVN_ERR_STG_FILE_FMTILLGL_EML;
    else if (!nxstore::ReadAt(f, 0, h, kHeaderSize)) code = CRVN_ERR_STG_FILEIO_FILE_READ_EML;
    else if (CheckVersion(h) < kVersion1000) code = CRVN_ERR_STG_FILE_UNKNOWN_FORMAT_EML;
    // The checks above only collect a code, so the stream is closed on every path before the
    // function returns.
    std::fclose(f);
    if (code != CRVN_SUCCESS) return Fail(code);
    const uint32_t version = CheckVersion(h);
    // Taken from the file size, so a file of 1000 bytes reports 744, bytes behind a zero byte
    // included.
    a->textSize = static_cast<uint32_t>(size - kHeaderSize);
    a->missing = 0;
    if (a->mask & I::kUnread) a->unread = h[kOffUnread];
    if (a->mask & I::kAttachment) a->attachment = h[kOffAttachment];
    if (a->mask & I::kPartial) a->partial = h[kOffPartial];
    if (a->mask & I::kProtect) a->protect = h[kOffProtect];
    if (a->mask & I::kDate) std::memcpy(&a->date, h + kOffDate, sizeof a->date);
    if (a->mask & I::kUniqueId) {
      const char* uid = reinterpret_cast<const char*>(h + kOffUid);
      a->uniqueId.assign(uid, strnlen(uid, kUidBytes));
    }
    if (a->mask & I::kSendNote) {
      const char* note = reinterpret_cast<const char*>(h + kOffNote);
      a->sendNote.assign(note, strnlen(note, kNoteBytes));
    }
    // This applies whatever the mask asks for: reading just the unread flag of an older file also
    // ends in the old-format error.
    if (version < kVersion1002) {
      // Older files lack these fields (a 0x1001 origin kind is not trusted
      // either): report them so the caller can choose values and upgrade.
      a->originKind = I::kOriginUnknown;
      a->attachmentsRemoved = 0;
      a->missing = I::kOriginKind | I::kAttachmentsRemoved;
      old_format = true;
    } else {
      if (a->mask & I::kOriginKind) a->originKind = Get32(h, kOffOrigin);
      if (a->mask & I::kAttachmentsRemoved) a->attachmentsRemoved = h[kOffRemoved];
    }
  }
  // The header block has ended, so the lock is no longer held while the set reads its record.
  if (a->mask & I::kHeaderCacheFields) {
    NXFolderMsgHeader rec{};
    rec.messageId = id_;
    if (!set_->ReadHeaderRecord(&rec)) return false;
    if (a->mask & I::kRecipient) a->recipient = NXRecordText(rec.recipient);
    if (a->mask & I::kSender) a->sender = NXRecordText(rec.sender);
    if (a->mask & I::kShortSender) a->shortSender = NXRecordText(rec.shortSender);
    if (a->mask & I::kShortSubject) a->shortSubject = NXRecordText(rec.shortSubject);
    if (a->mask & I::kListDate) a->listDate = rec.date;
  }
  return old_format ? Fail(CRVN_INT_OLD_HEADER_FORMAT) : true;
}

// Prepares raw text and attributes without touching a message file. The mask names every field, so
// those not assigned below are written with their default values and replace whatever the file
// held.
bool NXMessage::EncodeEmail(const Email& email, const std::u16string& folder, std::string* raw,
                            NXMessageInterface::Attributes* a) {
  using I = NXMessageInterface;
  NXMessageCodec& codec = NXMessageCodec::Current();
  // The stored date is the one the composer stamps (a new mail has none).
  Email stamped = email;
  if (!codec.Encode(&stamped, raw)) return false;
  // Checked after encoding, because the size of the text is not known earlier.
  if (!NXGU_HasFreeSpace(folder, NXGU_RoundUp8192(raw->size()) + kNXStoreFreeFloor)) return Fail(CRVN_ERR_STG_DISK_FULL);
  *a = I::Attributes{};
  // A mail written anew carries no reason from an earlier send.
  a->mask = I::kAllFields | I::kSendNote;
  a->attachment = email.attachments.empty() ? 0 : 1;
  a->originKind = I::kOriginWritten;
  // The composer's date is local time while the header keeps UTC. The same converted date later
  // serves as the list date.
  a->date = I::LocalTimeToSystemTime(stamped.date);
  std::u16string address;
  // Just the first recipient goes to the list. If there is none or it cannot be parsed, the field
  // keeps its default.
  if (!email.to.empty() && codec.ParseAddress(email.to.front(), &address)) a->recipient = address;
  a->sender = email.from;
  a->shortSender = email.fromName;
  a->shortSubject = email.subject;
  a->listDate = a->date;
  return true;
}

// Stores a composed mail in three steps: header and text in one replacement, then the list flags,
// then the header-cache record. The last two run without the lock.
bool NXMessage::WriteEmail(const Email* email) {
  using I = NXMessageInterface;
  if (!email) return Fail(CRVN_INT_MISSING_ARGUMENT);
  std::string raw;
  I::Attributes a;
  // Reset before the first step that can fail after the argument check, so that EmailTextStored
  // does not answer for an earlier write.
  email_text_stored_ = false;
  if (!EncodeEmail(*email, nxstore::DirectoryOf(path_), &raw, &a)) return false;
  // Header and text are written together, once.
  uint8_t old_flags[2] = {0, 0};
  {
    plat::NamedMutexLock hold(*lock_);
    uint32_t r = NXGU_PreOpenFile(path_, path_ + u"_tmp");
    if (r != CRVN_SUCCESS) return Fail(MapPreOpen(r));
    std::FILE* f = plat::WFopen(path_, u"rb");
    if (!f) return Fail(nxstore::DiskFullOr(CRVN_ERR_STG_FILEIO_FILE_OPEN_EML));
    std::string content(kHeaderSize, '\0');
    uint8_t* h = reinterpret_cast<uint8_t*>(content.data());
    uint64_t size = 0;
    bool ok = nxstore::StreamSize(f, &size);
    // An older version is accepted here without the missing-field check of SetAttributes, because
    // EncodeEmail gives every field. A wrong magic or version is still refused.
    if (ok && size >= kHeaderSize) ok = nxstore::ReadAt(f, 0, h, kHeaderSize) && CheckVersion(h) >= kVersion1000;
    else if (ok) MakeHeader(h, a.date);  // every header field is given
    std::fclose(f);
    if (!ok) return Fail(CRVN_ERR_STG_FILE_FMTILLGL_EML);
    old_flags[0] = h[kOffUnread];
    old_flags[1] = h[kOffPartial];
    ApplyHeaderFields(h, a);
    content += raw;
    position_ = kHeaderSize;
    r = nxstore::ReplaceFileContent(path_, content, CRVN_ERR_STG_FILEIO_FILE_OPEN_EML, CRVN_ERR_STG_FILEIO_FILE_WRITE_EML);
    if (r != CRVN_SUCCESS) return Fail(MapCommit(r));
  }
  // Set as soon as the file is replaced, so a later false from the list updates can be told apart
  // from a lost text.
  email_text_stored_ = true;
  // The new mail has both flags at zero, so the list needs a change only if one was set before.
  if ((old_flags[0] != 0 || old_flags[1] != 0) && !set_->SetListFlags(id_, 0, 0)) return false;

  // Starts blank without reading the old record, since every cache field is given.
  NXFolderMsgHeader rec{};
  rec.messageId = id_;
  ApplyHeaderCacheFields(&rec, a);
  return set_->WriteHeaderRecord(rec);
}

// Reads the text, lets the codec strip it, writes it back and then marks the header. The lock is
// taken anew for each step and is not held while the codec works.
bool NXMessage::RemoveAttachments() {
  using I = NXMessageInterface;
  I::Attributes a;
  a.mask = I::kAttachment | I::kPartial;
  // The old-format error is passed on so that the caller can upgrade the header first. After other
  // failures the zeros lead to the no-attachments code below.
  if (!GetAttributes(&a)) {
    if (GetCorvaneError() == CRVN_INT_OLD_HEADER_FORMAT) return false;
    a.attachment = a.partial = 0;
  }
  if (a.attachment == 0 || a.partial == 1) return Fail(CRVN_INT_NO_ATTACHMENTS);
  std::string raw, stripped;
  uint32_t got = 0;
  {
    plat::NamedMutexLock hold(*lock_);
    // Reads from the start of the text and not from position_, which other users share and may
    // have moved.
    if (!ReadText(kHeaderSize, &raw, &got)) return false;
  }
  if (!NXMessageCodec::Current().RemoveAttachments(raw, &stripped)) return false;
  // The text goes first and the flags follow. If the second step fails, the stripped text stays
  // while the header still reports attachments.
  if (!Write(stripped)) return false;
  I::Attributes after;
  after.mask = I::kAttachment | I::kAttachmentsRemoved;
  after.attachment = 0;
  after.attachmentsRemoved = 1;
  return SetAttributes(after);
}
