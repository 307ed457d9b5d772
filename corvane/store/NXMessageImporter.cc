// The importer: mail files into a folder as new messages. Runs on the
// caller's thread; Cancel only sets an atomic flag.
#include "corvane/store/NXMessageImporter.h"

#include <memory>

#include "corvane/mime/Email.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXClassifier_private.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXMessageImporter_private.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/NXStoreBatch.h"
#include "corvane/store/ServiceErrorCodes.h"

NXMessageImporter::NXMessageImporter() = default;
NXMessageImporter::~NXMessageImporter() = default;

bool NXMessageImporter::SetSource(const std::vector<std::u16string>& paths) {
  if (paths.empty()) {
    SetCorvaneError(CRVN_ERR_IMP_EMPTY_SOURCE);
    return false;
  }
  source_.clear();
  for (const std::u16string& path : paths) {
    if (path.empty()) {
      SetCorvaneError(CRVN_ERR_IMP_EMPTY_PATH);
      return false;
    }
    source_.push_back(path);
  }
  return true;
}

bool NXMessageImporter::SetDestination(NXFolderInterface* folder) {
  if (!folder) {
    SetCorvaneError(CRVN_ERR_IMP_NULL_FOLDER);
    return false;
  }
  destination_ = folder;
  return true;
}

bool NXMessageImporter::RegisterNotification(Notification* listener) {
  if (!listener) {
    SetCorvaneError(CRVN_ERR_IMP_NULL_LISTENER);
    return false;
  }
  listener_ = listener;
  return true;
}

bool NXMessageImporter::Cancel() {
  cancel_.store(1);
  return true;
}

uint32_t NXMessageImporter::GetErrorInfo() { return GetCorvaneError(); }

bool NXMessageImporter::Fire(int*) {
  if (source_.empty()) {
    SetCorvaneError(CRVN_ERR_IMP_NO_SOURCE);
    return false;
  }
  if (!destination_) {
    SetCorvaneError(CRVN_ERR_IMP_NO_DESTINATION);
    return false;
  }
  if (listener_) listener_->OnStart(static_cast<uint32_t>(source_.size()));

  bool ok = true;
  uint32_t imported = 0;
  std::string text;
  // Lists, caches and counts are written once per batch, not per file.
  NXStoreBatch batch(destination_);
  for (const std::u16string& path : source_) {
    if (cancel_.load()) {
      SetCorvaneError(CRVN_ERR_IMP_CANCELLED);
      ok = false;
      break;
    }
    const uint32_t code = NXReadMailFile(path, &text);
    if (code != CRVN_SUCCESS) {
      SetCorvaneError(code);
      ok = false;
      break;
    }
    Email email;
    uint32_t id = 0;
    if (!NXDecodeImportedMail(text, &email) ||
        !destination_->StoreMessage(NXFiledMessageAttributes(email, NXMessageInterface::kOriginImported, "", false),
                                    text, &id) ||
        !batch.CommitIfDue()) {
      ok = false;
      break;
    }
    ++imported;
    if (listener_) listener_->OnStep(imported);
  }
  // What was imported before a failure stays.
  const uint32_t failure = GetCorvaneError();
  if (!batch.Commit()) ok = false;
  else if (!ok) SetCorvaneError(failure);
  if (listener_) listener_->OnEnd(cancel_.load() ? 1 : 0);
  return ok;
}
