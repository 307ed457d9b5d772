// The importer: mail files into a folder as new messages. Stores on the
// caller's thread, reading and decoding ahead on a thread of its own; Cancel
// only sets an atomic flag.
#include "corvane/store/NXMessageImporter.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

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

const std::vector<NXMessageImporter::Skipped>& NXMessageImporter::GetSkippedFiles() const { return skipped_; }

namespace {

// One file read and checked ahead of the store, or why the run stops there.
struct Prepared {
  std::string text;
  NXMessageInterface::Attributes attributes;
  uint32_t code = CRVN_SUCCESS;
};

Prepared Prepare(const std::u16string& path) {
  Prepared p;
  p.code = NXReadMailFile(path, &p.text);
  if (p.code != CRVN_SUCCESS) return p;
  Email email;
  if (!NXDecodeImportedMail(p.text, &email)) {
    // This thread's own code: the storing thread may set the shared word.
    p.code = GetThreadCorvaneError() ? GetThreadCorvaneError() : GetCorvaneError();
    return p;
  }
  // A mail without a readable date is dated by its file, not by the import.
  if (!email.dateLine.empty()) NXFileLocalTime(path, &email.date);
  p.attributes = NXFiledMessageAttributes(email, NXMessageInterface::kOriginImported, "", false);
  return p;
}

// Reads and checks the files in order on a thread of its own, a few ahead
// of the caller that stores them, each whether or not the one before it
// could be imported. Without
// a thread the caller prepares each file as it takes it.
class ReadAhead {
 public:
  static constexpr size_t kMaxReady = 16;
  static constexpr size_t kMaxBytes = 8u << 20;

  explicit ReadAhead(const std::vector<std::u16string>& paths) : paths_(paths) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
    }
  }
  ~ReadAhead() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    room_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

  Prepared Next() {
    if (!thread_.joinable()) return Prepare(paths_[taken_++]);
    std::unique_lock<std::mutex> lock(mutex_);
    ready_cv_.wait(lock, [this] { return !ready_.empty(); });
    Prepared p = std::move(ready_.front());
    ready_.pop_front();
    bytes_ -= p.text.size();
    lock.unlock();
    room_.notify_one();
    return p;
  }

 private:
  void Run() {
    for (const std::u16string& path : paths_) {
      Prepared p = Prepare(path);
      std::unique_lock<std::mutex> lock(mutex_);
      // One file larger than the byte bound still goes, alone.
      room_.wait(lock, [this] { return quit_ || ready_.empty() || (ready_.size() < kMaxReady && bytes_ < kMaxBytes); });
      if (quit_) return;
      bytes_ += p.text.size();
      ready_.push_back(std::move(p));
      lock.unlock();
      ready_cv_.notify_one();
    }
  }

  const std::vector<std::u16string>& paths_;
  size_t taken_ = 0;
  std::mutex mutex_;
  std::condition_variable ready_cv_, room_;
  std::deque<Prepared> ready_;
  size_t bytes_ = 0;  // of the texts in ready_
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace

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

  uint32_t failure = CRVN_SUCCESS;
  uint32_t skippedCode = CRVN_SUCCESS;
  uint32_t imported = 0;
  skipped_.clear();
  // Lists, caches and counts are written once per batch, not per file.
  NXStoreBatch batch(destination_);
  {
    // Files are read and decoded while the ones before them are stored.
    ReadAhead files(source_);
    for (size_t i = 0; i < source_.size(); ++i) {
      if (cancel_.load()) {
        failure = CRVN_ERR_IMP_CANCELLED;
        break;
      }
      Prepared p = files.Next();
      if (p.code != CRVN_SUCCESS) {
        // A file that cannot be read or is no mail is passed over; the
        // caller names it when the run is over.
        if (skippedCode == CRVN_SUCCESS) skippedCode = p.code;
        skipped_.push_back(Skipped{source_[i], p.code});
        continue;
      }
      uint32_t id = 0;
      if (!destination_->StoreMessage(p.attributes, p.text, &id) || !batch.CommitIfDue()) {
        // This thread's code: the reading thread may set the shared word.
        failure = GetThreadCorvaneError() ? GetThreadCorvaneError() : GetCorvaneError();
        break;
      }
      ++imported;
      if (listener_) listener_->OnStep(imported);
    }
  }
  // What was imported before a failure stays.
  bool ok = batch.Commit();
  if (failure == CRVN_SUCCESS) failure = skippedCode;
  if (ok && failure != CRVN_SUCCESS) {
    SetCorvaneError(failure);
    ok = false;
  }
  if (listener_) listener_->OnEnd(cancel_.load() ? 1 : 0);
  return ok;
}
