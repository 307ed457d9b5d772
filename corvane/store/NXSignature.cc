// Data1.txt and Data2.txt: the raw UTF-16LE units of each text, no byte-order
// mark, no terminator, at most 8192 bytes; read up to the end or the first
// U+0000.
#include "corvane/store/NXSignature.h"

#include <cstdio>

#include "corvane/store/AccountErrorCodes.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXCommitSync.h"
#include "corvane/store/NXAccountFolderTree_private.h"
#include "corvane/store/NXFileUtil.h"
#include "platform/errors/LastError.h"
#include "platform/files/Files.h"

namespace {

// The read side's form of kMaxUnits: 4096 units of two bytes. The two limits must change together,
// or a text that was written could not be read back.
constexpr uint64_t kMaxBytes = 8192;

std::u16string FilePath(const std::u16string& folder, int file) {
  return folder + (file == 1 ? u"\\Data1.txt" : u"\\Data2.txt");
}

// The code of a failure for file 1; file 2's is the next one (except the
// shared disk-full and memory codes).
uint32_t Code(uint32_t file1Code, int file) { return file1Code + (file == 2 ? 1 : 0); }

// Turns the file helpers' internal codes into the code for this file: CRVN_INT_REPLACE_TMP_MOVE on
// file 2 gives CRVN_ERR_SIG_TMP_MOVE_1 + 1. Success falls to the default, so Place can map a
// result without testing it first.
uint32_t MapReplace(uint32_t internal, int file) {
  switch (internal) {
    case CRVN_INT_REPLACE_TMP_DELETE: return Code(CRVN_ERR_SIG_TMP_DELETE_1, file);
    case CRVN_INT_REPLACE_BAK_DELETE: return Code(CRVN_ERR_SIG_BAK_DELETE_1, file);
    case CRVN_INT_REPLACE_TMP_MOVE: return Code(CRVN_ERR_SIG_TMP_MOVE_1, file);
    case CRVN_INT_REPLACE_BAK_RESTORE: return Code(CRVN_ERR_SIG_BAK_RESTORE_1, file);
    case CRVN_INT_REPLACE_BAK_MOVE: return Code(CRVN_ERR_SIG_BAK_MOVE_1, file);
    case CRVN_INT_REPLACE_NO_FILE: return Code(CRVN_ERR_SIG_NO_FILE_1, file);
    default: return CRVN_SUCCESS;
  }
}

uint32_t ReadFile(const std::u16string& folder, int file, std::u16string* text) {
  const std::u16string path = FilePath(folder, file);
  const uint32_t pre = NXGU_PreOpenFile(path, path + u"_tmp");
  if (pre != CRVN_SUCCESS) return MapReplace(pre, file);
  std::FILE* f = plat::WFopen(path, u"rb");
  if (!f) return Code(CRVN_ERR_SIG_OPEN_1, file);
  uint64_t size = 0;
  if (!plat::GetFileSize(path, &size)) size = 0;
  // Checked before the buffer is allocated: 8192 bytes pass, 8193 are refused unread.
  if (size > kMaxBytes) {
    std::fclose(f);
    return Code(CRVN_ERR_SIG_TOO_LARGE_1, file);
  }
  std::string bytes(static_cast<size_t>(size), '\0');
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  if (got < bytes.size()) return Code(CRVN_ERR_SIG_SHORT_READ_1, file);
  // Cleared only once the whole file is in memory, so a failed read leaves the caller's text as it
  // was.
  text->clear();
  // The bound drops an odd last byte: 5 bytes give at most two units. An empty file gives an empty
  // text.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // Low byte first. The casts to uint8_t keep bytes from 0x80 up from being sign-extended: FF 00
    // must give 0x00FF, not 0xFFFF.
    const char16_t u = static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
    if (u == 0) break;
    text->push_back(u);
  }
  return CRVN_SUCCESS;
}

// The new text beside its file ("_tmp"), not yet synced.
uint32_t WriteTemp(const std::u16string& folder, int file, const std::u16string& text) {
  // Refused before any file is touched, so an overlong text leaves no temp behind.
  if (text.size() > NXSignatureInterface::kMaxUnits) return Code(CRVN_ERR_SIG_TOO_LARGE_1, file);
  const std::u16string path = FilePath(folder, file);
  const std::u16string tmp = path + u"_tmp";
  const uint32_t pre = NXGU_PreOpenFile(path, tmp);
  if (pre != CRVN_SUCCESS) return MapReplace(pre, file);
  std::FILE* f = plat::WFopen(tmp, u"wb");
  if (!f) return plat::GetLastError() == plat::ERROR_DISK_FULL ? CRVN_ERR_SIG_DISK_FULL : Code(CRVN_ERR_SIG_OPEN_1, file);
  const std::string bytes = NXGU_Utf16LeBytes(text);
  uint32_t failure = CRVN_SUCCESS;
  // The flush pushes buffered bytes out here, where a full disk can still be told from other write
  // errors. An empty text passes, as 0 bytes written equals 0 asked for.
  if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fflush(f) != 0)
    failure = plat::GetLastError() == plat::ERROR_DISK_FULL ? CRVN_ERR_SIG_DISK_FULL : Code(CRVN_ERR_SIG_WRITE_1, file);
  // Closing can fail as well, but an earlier failure keeps its more exact code.
  if (std::fclose(f) != 0 && failure == CRVN_SUCCESS) failure = Code(CRVN_ERR_SIG_WRITE_1, file);
  if (failure != CRVN_SUCCESS) {
    // Deleted after the close, so that no half-written text stays beside the file.
    plat::DeleteFile(tmp);
    return failure;
  }
  return CRVN_SUCCESS;
}

bool Masked(uint32_t mask, int file) {
  return mask & (file == 1 ? NXSignatureInterface::kText1 : NXSignatureInterface::kText2);
}

}  // namespace

// Unmasked texts are left untouched. When file 2 fails, text1 has already been filled in.
bool NXSignature::Read(NXSignatureInterface::Attributes& attributes) {
  for (int file = 1; file <= 2; ++file) {
    if (!(attributes.mask & (file == 1 ? NXSignatureInterface::kText1 : NXSignatureInterface::kText2))) continue;
    const uint32_t code = ReadFile(folder_, file, file == 1 ? &attributes.text1 : &attributes.text2);
    if (code != CRVN_SUCCESS) {
      SetCorvaneError(code);
      return false;
    }
  }
  return true;
}

// The order carries the guarantee: the temps are written and synced before Place swaps them in, so
// a file is not replaced by content that was never flushed.
bool NXSignature::Write(const NXSignatureInterface::Attributes& attributes) {
  NXCommitSync sync;
  if (!Prepare(attributes, sync)) return false;
  sync.Run();  // a failure surfaces in the moves
  if (!Place(attributes)) return false;
  // The swaps change the folder's entries, and Place leaves syncing those to its caller.
  plat::SyncDirectory(folder_);
  return true;
}

bool NXSignature::Prepare(const NXSignatureInterface::Attributes& attributes, NXCommitSync& sync) {
  const uint32_t mask = attributes.mask;
  // Nothing to write: mask 0 succeeds even on a full disk and adds nothing to the sync.
  if (!Masked(mask, 1) && !Masked(mask, 2)) return true;
  // One check serves both texts, since both files lie in the same folder; file 1's path is used
  // even when only text2 is masked.
  if (!NXGU_HasFreeSpace(FilePath(folder_, 1), kNXStoreFreeFloor)) {
    SetCorvaneError(CRVN_ERR_SIG_DISK_FULL);
    return false;
  }
  for (int file = 1; file <= 2; ++file) {
    if (!Masked(mask, file)) continue;
    const uint32_t code = WriteTemp(folder_, file, file == 1 ? attributes.text1 : attributes.text2);
    if (code != CRVN_SUCCESS) {
      // At file 2 the temp of text1 may already be complete and has to go too. A failure at file 1
      // has no earlier temp to clear.
      if (file == 2) Drop(attributes);
      SetCorvaneError(code);
      return false;
    }
    sync.AddFile(FilePath(folder_, file) + u"_tmp");
  }
  // The new files' names too: the swap moves each old file aside first.
  sync.AddFolder(folder_);
  return true;
}

// Needs the temps from Prepare, with the same mask. Text1 goes first, so a failure at file 2 comes
// after text1 has been replaced.
bool NXSignature::Place(const NXSignatureInterface::Attributes& attributes) {
  for (int file = 1; file <= 2; ++file) {
    if (!Masked(attributes.mask, file)) continue;
    const std::u16string path = FilePath(folder_, file);
    const uint32_t code = MapReplace(NXGU_CommitSyncedFile(path, path + u"_tmp"), file);
    if (code != CRVN_SUCCESS) {
      // Text2 will not be swapped in any more, so its waiting temp is removed.
      if (file == 1 && Masked(attributes.mask, 2)) plat::DeleteFile(FilePath(folder_, 2) + u"_tmp");
      SetCorvaneError(code);
      return false;
    }
  }
  return true;
}

std::vector<std::u16string> NXSignature::Files(const NXSignatureInterface::Attributes& attributes) const {
  std::vector<std::u16string> files;
  for (int file = 1; file <= 2; ++file)
    if (Masked(attributes.mask, file)) files.push_back(FilePath(folder_, file));
  return files;
}

// The results of the deletes are ignored, so a temp that was never written does no harm.
void NXSignature::Drop(const NXSignatureInterface::Attributes& attributes) {
  for (int file = 1; file <= 2; ++file)
    if (Masked(attributes.mask, file)) plat::DeleteFile(FilePath(folder_, file) + u"_tmp");
}

NXSignatureSet& NXSignatureSet::Instance() {
  static NXSignatureSet set;
  return set;
}

// The set owns the object; the pointer holds until the Release that brings the count to zero. Two
// calls with one path return the same pointer with count 2, while a path spelled differently gets
// an object of its own.
NXSignature* NXSignatureSet::Open(const std::u16string& folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A new entry starts with count 0 and no signature; both are filled in below under the same
  // lock.
  auto [it, inserted] = map_.try_emplace(folder);
  if (inserted) it->second.signature = std::make_unique<NXSignature>(folder);
  ++it->second.count;
  return it->second.signature.get();
}

// Searches by address and never looks into the object, so a pointer the set no longer holds just
// gives false.
bool NXSignatureSet::Release(NXSignature* signature) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = map_.begin(); it != map_.end(); ++it) {
    if (it->second.signature.get() != signature) continue;
    // Erasing destroys the signature and invalidates the iterator, so the loop must be left right
    // after.
    if (--it->second.count < 1) map_.erase(it);
    return true;
  }
  return false;
}

// Presence in the map is enough, because Release erases an entry when its count runs out. The
// answer can be outdated once the lock is dropped.
bool NXSignatureSet::IsFree(const std::u16string& folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  return map_.count(folder) == 0;
}

// Opening with "wb" empties files that already exist. If the second file fails, the first one
// stays.
bool NXSignatureSet::CreateFiles(const std::u16string& folder) {
  for (int file = 1; file <= 2; ++file) {
    std::FILE* f = plat::WFopen(FilePath(folder, file), u"wb");
    if (!f || std::fclose(f) != 0) {
      SetCorvaneError(file == 1 ? CRVN_ERR_SIG_CREATE_1 : CRVN_ERR_SIG_CREATE_2);
      return false;
    }
  }
  return true;
}

bool NXSignatureSet::ClearDirectory(const std::u16string& folder) {
  // The signature's own codes are handed in, so a failure comes back ready for the error word.
  const uint32_t code =
      NXClearFolder(folder, {CRVN_ERR_SIG_CLEAR_LIST, CRVN_ERR_SIG_CLEAR_FILE, CRVN_ERR_SIG_CLEAR_SUBDIR});
  if (code != CRVN_SUCCESS) {
    SetCorvaneError(code);
    return false;
  }
  return true;
}

// Takes over one count from NXSignatureSet::Open and adds none, so two handles must not be built
// from a single Open.
NXSignatureInterface::NXSignatureInterface(NXSignature* signature) : signature_(signature) {}

NXSignatureInterface::~NXSignatureInterface() {
  if (signature_) NXSignatureSet::Instance().Release(signature_);
}

// An empty handle gives false without setting the error word.
bool NXSignatureInterface::ReadAttributes(Attributes& attributes) {
  return signature_ && signature_->Read(attributes);
}

bool NXSignatureInterface::WriteAttributes(const Attributes& attributes) {
  return signature_ && signature_->Write(attributes);
}

// The word is not stored in the handle, so ask right after the failing call, before other store
// calls change it.
uint32_t NXSignatureInterface::GetErrorInfo() const { return signature_ ? GetCorvaneError() : CRVN_SUCCESS; }
