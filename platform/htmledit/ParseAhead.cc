// The worker thread parses only copies it owns and calls nothing but the
// caller's resolver; a control's load takes the result under the worker's
// lock, so the document changes hands once, whole. A fork takes the lock
// first, so the child never inherits it held.
#include "platform/htmledit/ParseAhead.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/htmledit/HtmlEditCtrl.h"
#include "platform/htmledit/HtmlEditMessages.h"
#include "platform/htmledit/HtmlEditTestHooks.h"
#include "platform/htmledit/NXHtmlFileList.h"
#include "platform/htmledit/Scrivlet.h"

namespace scrivlet {
namespace {

// How long a load checks for a running parse's end before it sleeps.
constexpr std::chrono::milliseconds kSpinLimit{2};

std::atomic<bool> g_awaitQueued{false};
std::atomic<size_t> g_adopted{0};

struct Request {
  std::u16string html;
  size_t limit = 0;
  bool view = false;
  std::optional<NXHtmlFileList> inlineFiles, attachments;
  std::vector<std::u16string> insertedPictures;
  HtmlPictureResolver resolve;

  enum class State { kQueued, kRunning, kDone } state = State::kQueued;
  std::atomic<bool> done{false};     // state is kDone, read without the lock
  std::optional<AheadParse> result;  // when kDone and the parse went through
};

const NXHtmlFileList* Pointer(const std::optional<NXHtmlFileList>& list) { return list ? &*list : nullptr; }

bool SameList(const std::optional<NXHtmlFileList>& copy, const NXHtmlFileList* list) {
  return copy ? list && *copy == *list : !list;
}

// What the notification buffer would bring back of the page's answer.
std::optional<std::u16string> AsNotified(std::u16string_view reference, std::u16string answer) {
  answer.erase(std::find(answer.begin(), answer.end(), u'\0'), answer.end());
  if (answer.empty() || answer == reference || answer.size() >= static_cast<size_t>(plat::kHtmlNotifyTextUnits))
    return std::nullopt;
  return answer;
}

std::optional<AheadParse> Parse(const Request& request) {
  AheadParse out;
  ParseOptions options;
  options.maxLength = request.limit;
  options.messageFiles = {Pointer(request.inlineFiles), Pointer(request.attachments)};
  options.insertedPictures = request.insertedPictures;
  AskPage ask = [&](std::u16string_view reference) {
    return request.resolve ? AsNotified(reference, request.resolve(reference)) : std::nullopt;
  };
  options.resolvePicture = [&](std::u16string_view reference) {
    std::u16string path = ResolveReference(reference, ask, Pointer(request.attachments), nullptr);
    out.lookups.push_back({std::u16string(reference), path});
    return path;
  };
  try {
    out.model = EditModel::FromDocument(ParseHtml(request.html, options).document);
  } catch (const std::exception&) {
    return std::nullopt;  // the load parses it itself
  }
  return out;
}

class Worker {
 public:
  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }

  void Post(std::shared_ptr<Request> request) {
    std::shared_ptr<Request> old;  // freed after the lock
    {
      std::lock_guard<std::mutex> lock(mutex_);
      old = std::move(request_);
      if (!thread_.joinable()) {
        try {
          thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
          return;  // no thread: nothing is done ahead
        }
      }
      request_ = std::move(request);
    }
    wake_.notify_all();
  }

  std::shared_ptr<Request> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::move(request_);
  }

  // Waits for a taken request the worker is parsing. False when it had not
  // started: a worker that got no processor yet is not waited for.
  bool Finish(const std::shared_ptr<Request>& request) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (request->state == Request::State::kRunning) {
      // The rest of a parse under way is shorter than what a UI thread that
      // sleeps loses on a busy machine before it runs again (0.2 ms).
      lock.unlock();
      const auto until = std::chrono::steady_clock::now() + kSpinLimit;
      while (!request->done.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
      lock.lock();
    }
    if (request->state == Request::State::kQueued) {
      if (!g_awaitQueued) return false;
      request_ = request;  // given back to the worker for the tests
      wake_.notify_all();
    }
    wake_.wait(lock, [&] { return request->state == Request::State::kDone; });
    if (request_ == request) request_.reset();
    return true;
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      request_.reset();
      stop_ = true;
      wake_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    thread_ = std::thread();
    stop_ = false;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || (request_ && request_->state == Request::State::kQueued); });
      if (stop_) return;
      std::shared_ptr<Request> request = request_;
      request->state = Request::State::kRunning;
      lock.unlock();
      std::optional<AheadParse> result = Parse(*request);
      lock.lock();
      request->result = std::move(result);
      request->state = Request::State::kDone;
      request->done.store(true, std::memory_order_release);
      wake_.notify_all();
      // A request dropped meanwhile is freed here, after the lock.
      lock.unlock();
      request.reset();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::shared_ptr<Request> request_;  // the one waiting to be taken
  std::thread thread_;
  bool stop_ = false;
};

// Set before any other thread can use it, and again only in a forked child,
// which has no other thread yet.
Worker* g_worker = nullptr;

// Never destroyed: at exit its thread may still be parsing. A forked child
// gets one of its own, as the thread stays with the parent; the old one is
// left as it is, its condition variable may count the parent's thread.
Worker& TheWorker() {
  static const bool made = [] {
    g_worker = new Worker;
    pthread_atfork([] { g_worker->Lock(); }, [] { g_worker->Unlock(); },
                   [] {
                     g_worker->Unlock();
                     g_worker = new Worker;
                   });
    return true;
  }();
  (void)made;
  return *g_worker;
}

}  // namespace

std::u16string ResolveReference(std::u16string_view reference, const AskPage& ask, const NXHtmlFileList* attachments,
                                std::vector<size_t>* shownInline) {
  std::u16string path;
  if (reference.size() < static_cast<size_t>(plat::kHtmlNotifyTextUnits))
    if (std::optional<std::u16string> answer = ask(reference)) path = std::move(*answer);
  if (attachments) {
    // An attachment that the body shows is not listed again by the page.
    auto it = attachments->find(reference);
    if (it == attachments->end() && !path.empty()) it = attachments->findByPath(path);
    if (it != attachments->end()) {
      size_t index = static_cast<size_t>(std::distance(attachments->begin(), it));
      if (shownInline && std::find(shownInline->begin(), shownInline->end(), index) == shownInline->end())
        shownInline->push_back(index);
      if (path.empty()) path = it->GetPath();
    }
  }
  return path;
}

std::optional<AheadParse> TakeAheadParse(std::u16string_view html, size_t limit, bool view,
                                         const NXHtmlFileList* inlineFiles, const NXHtmlFileList* attachments,
                                         const std::vector<std::u16string>& insertedPictures) {
  std::shared_ptr<Request> request = TheWorker().Take();
  if (!request || request->view != view || request->limit != limit || request->html != html ||
      !SameList(request->inlineFiles, inlineFiles) || !SameList(request->attachments, attachments) ||
      request->insertedPictures != insertedPictures)
    return std::nullopt;
  if (!TheWorker().Finish(request)) return std::nullopt;
  return std::move(request->result);
}

void CountAdoptedAheadParse() { ++g_adopted; }

namespace test {
void AwaitAheadParses(bool on) { g_awaitQueued = on; }
size_t AdoptedAheadParses() { return g_adopted; }
}  // namespace test

void DropAheadParse() { TheWorker().Take(); }

void StopAheadWorker() { TheWorker().Stop(); }

}  // namespace scrivlet

void ParseHtmlAhead(std::u16string_view html, size_t textLimit, bool view, const NXHtmlFileList* inlineFiles,
                    const NXHtmlFileList* attachments, HtmlPictureResolver resolve) {
  try {
    auto request = std::make_shared<scrivlet::Request>();
    request->html = html;
    request->limit = textLimit;
    request->view = view;
    if (inlineFiles) request->inlineFiles = *inlineFiles;
    if (attachments) request->attachments = *attachments;
    request->insertedPictures = scrivlet::KnownPictures();
    request->resolve = std::move(resolve);
    scrivlet::TheWorker().Post(std::move(request));
  } catch (const std::bad_alloc&) {
    scrivlet::DropAheadParse();  // the load parses as it would have
  }
}
