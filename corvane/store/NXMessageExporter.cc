// The exporter: stored messages' raw text into numbered .eml files. Runs on
// the caller's thread; Cancel only sets an atomic flag.
#include "corvane/store/NXMessageExporter.h"

#include <cstdio>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/ServiceErrorCodes.h"
#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/text/CodePage.h"

namespace {

// The directory must already end in a backslash, which SetDestination ensures. Padding is a
// minimum width: 7 gives EML00007.eml and 123456 gives EML123456.eml.
std::u16string ExportName(const std::u16string& directory, uint32_t number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "EML%05u.eml", number);
  std::u16string name = directory;
  for (const char* p = digits; *p; ++p) name += static_cast<char16_t>(*p);
  return name;
}

}  // namespace

NXMessageExporter::NXMessageExporter() = default;
NXMessageExporter::~NXMessageExporter() = default;

bool NXMessageExporter::SetSource(const std::vector<NXMessageInterface*>& messages) {
  if (messages.empty()) {
    SetCorvaneError(CRVN_ERR_EXP_EMPTY_SOURCE);
    return false;
  }
  // Cleared only after the empty check, so a refused empty list leaves the earlier source in
  // place, while a null entry has already replaced it.
  source_.clear();
  for (NXMessageInterface* m : messages) {
    if (!m) {
      SetCorvaneError(CRVN_ERR_EXP_NULL_MESSAGE);
      return false;
    }
    source_.push_back(m);
  }
  return true;
}

// Existence is not checked here; a missing directory shows up in Fire, when the first file cannot
// be created.
bool NXMessageExporter::SetDestination(const std::u16string& directory) {
  if (directory.empty()) {
    SetCorvaneError(CRVN_ERR_EXP_EMPTY_DESTINATION);
    return false;
  }
  destination_ = directory;
  if (destination_.back() != u'\\') destination_ += u'\\';
  return true;
}

bool NXMessageExporter::RegisterNotification(Notification* listener) {
  if (!listener) {
    SetCorvaneError(CRVN_ERR_EXP_NULL_LISTENER);
    return false;
  }
  // Kept as a plain pointer, so the listener must outlive every Fire that may call it.
  listener_ = listener;
  return true;
}

bool NXMessageExporter::Cancel() {
  cancel_.store(1);
  return true;
}

uint32_t NXMessageExporter::GetErrorInfo() { return GetCorvaneError(); }

// Both settings are checked before OnStart, so a refused run calls no listener. After OnStart each
// failure leaves by break, which pairs it with OnEnd.
bool NXMessageExporter::Fire() {
  if (source_.empty()) {
    SetCorvaneError(CRVN_ERR_EXP_NO_SOURCE);
    return false;
  }
  if (destination_.empty()) {
    SetCorvaneError(CRVN_ERR_EXP_NO_DESTINATION);
    return false;
  }
  if (listener_) listener_->OnStart(static_cast<uint32_t>(source_.size()));

  bool ok = true;
  uint32_t number = 0, written = 0;
  std::string text;
  for (NXMessageInterface* message : source_) {
    if (cancel_.load()) {
      SetCorvaneError(CRVN_ERR_EXP_CANCELLED);
      ok = false;
      break;
    }
    // The whole text, wherever an earlier reader left the shared position.
    message->SeekToHead();
    if (!message->Read(&text)) {
      ok = false;
      break;
    }
    std::u16string path;
    do {
      // The number advances past taken names too, so the next message goes on from there instead
      // of probing from 0 again.
      path = ExportName(destination_, number++);
    } while (plat::GetFileAttributes(path) != plat::INVALID_FILE_ATTRIBUTES);

    // "x": a file that appeared meanwhile is never overwritten.
    std::FILE* file = plat::WFopen(path, u"wbx");
    if (!file) {
      SetCorvaneError(plat::GetLastError() == plat::ERROR_DISK_FULL ? CRVN_ERR_EXP_DISK_FULL
                                                                    : CRVN_ERR_EXP_FILE_CREATE);
      ok = false;
      break;
    }
    bool wrote = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (!wrote) plat::SetLastErrorFromErrno();
    // Saved before fclose, which may change the last error.
    uint32_t writeError = plat::GetLastError();
    // A failed flush at close is a failed write too.
    if (std::fclose(file) != 0 && wrote) {
      wrote = false;
      writeError = plat::SetLastErrorFromErrno();
    }
    if (!wrote) {
      // Deleted only once closed, so no partial file remains under an export name.
      plat::DeleteFile(path);
      SetCorvaneError(writeError == plat::ERROR_DISK_FULL ? CRVN_ERR_EXP_DISK_FULL : CRVN_ERR_EXP_FILE_WRITE);
      ok = false;
      break;
    }
    ++written;
    if (listener_) listener_->OnStep(written);
  }
  // Taken from the flag, not from ok: a failed read or write reports 0, and the return value of
  // Fire tells of it.
  if (listener_) listener_->OnEnd(cancel_.load() ? 1 : 0);
  return ok;
}
