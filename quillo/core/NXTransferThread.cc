#include "quillo/core/NXTransferThread.h"

#include "quillo/core/ReceiveThreads.h"

#include <atomic>
#include <exception>
#include <memory>
#include <system_error>

#include "platform/debug/DebugOutput.h"
#include "platform/power/Power.h"
#include "platform/time/Time.h"
#include "platform/windows/Messages.h"
#include "quillo/core/DataLayerTransfers.h"
#include "quillo/core/WindowMessages.h"

// ---- Transfer workers ----

void NXTransferThread::Start(plat::HWND owner, NXConnectionHolder* holder) {
  m_owner = owner;
  m_holder = holder;
  try {
    thread_ = std::thread([this] {
      Run();
      plat::UINT id = m_succeeded ? ID_NX_WORKDONE : ID_NX_WORKFAILED;
      if (m_owner) plat::PostMessageW(m_owner, plat::WM_COMMAND, id, reinterpret_cast<plat::LPARAM>(m_owner));
    });
  } catch (const std::system_error&) {
    m_succeeded = false;
    if (m_owner)
      plat::PostMessageW(m_owner, plat::WM_COMMAND, ID_NX_WORKFAILED, reinterpret_cast<plat::LPARAM>(m_owner));
  }
}

void NXTransferThread::Join() {
  if (thread_.joinable()) thread_.join();
}

bool NXImportThread::Cancel() { return CancelImport(); }
void NXImportThread::Run() { m_succeeded = ImportMessages(folderId_, paths_, m_owner, &m_errorCode, &skipped_); }

NXExportThread::NXExportThread(std::u16string directory, std::vector<uint32_t>* ids)
    : directory_(std::move(directory)), ids_(std::move(*ids)) {
  ids->clear();
}
bool NXExportThread::Cancel() { return CancelExport(); }
void NXExportThread::Run() { m_succeeded = ExportMessages(ids_, directory_, m_owner, &m_errorCode); }

bool NXSendThread::Cancel() { return CancelSend(); }
void NXSendThread::Run() { m_succeeded = SendOutbox(m_owner, &m_errorCode, &m_detail, m_holder, &refused_, &serverText_);
}

bool NXReceiveThread::Cancel() { return CancelReceive(); }
void NXReceiveThread::Run() {
  m_succeeded = selected_ ? ReceiveSelectedMessages(ids_, m_owner, &m_errorCode, &m_detail, m_holder)
                          : ReceiveAccountMail(account_, m_owner, &m_errorCode, &m_detail, m_holder, &serverText_);
}

// ---- Tickers ----

NXTicker::~NXTicker() { Stop(); }

void NXTicker::Begin() {
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
}

void NXTicker::Stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void NXTicker::Run() {
  // A test that moves the clock wakes the wait to look at the new time.
  int listener = plat::AddClockListener([this] {
    std::lock_guard<std::mutex> lock(mu_);
    cv_.notify_all();
  });
  for (;;) {
    OnTick();
    const uint32_t start = plat::GetTickCount();
    std::unique_lock<std::mutex> lock(mu_);
    while (!stop_) {
      uint32_t elapsed = plat::GetTickCount() - start;
      if (elapsed >= interval_) break;
      cv_.wait_for(lock, plat::RealDuration(interval_ - elapsed));
    }
    if (stop_) break;
  }
  plat::RemoveClockListener(listener);
}

void NXKeepAwakeTicker::OnTick() { plat::SystemIdleTimerReset(); }

// ---- Background receives ----

namespace {

// A background thread's state. The thread is detached: a stop waits on the
// running flag, which the thread clears last, so no waiter ever holds a
// handle that is closed under it.
struct Background {
  std::mutex mu;
  std::condition_variable cv;
  bool running = false;
  bool threaded = false;  // a thread of ours runs (not just a test's mark)
  bool stop = false;      // asked to end early (a close, the time bound)
};
Background& Kmail() {
  static Background b;
  return b;
}
Background& Timed() {
  static Background b;
  return b;
}

bool IsRunning(Background& b) {
  std::lock_guard<std::mutex> lock(b.mu);
  return b.running;
}

void Finish(Background& b) {
  {
    std::lock_guard<std::mutex> lock(b.mu);
    b.running = false;
    b.threaded = false;
  }
  b.cv.notify_all();
}

template <class Body>
void StartBackground(Background& b, Body body) {
  {
    std::lock_guard<std::mutex> lock(b.mu);
    if (b.running) return;
    b.running = true;
    b.threaded = true;
    b.stop = false;
  }
  try {
    std::thread([&b, body] {
      body();
      Finish(b);
    }).detach();
  } catch (const std::system_error&) {
    Finish(b);  // not made: not running
  }
}

// Waits for the thread's end; the UI thread keeps answering messages sent
// to it meanwhile (a retrieval asks the main window whether it is active).
void WaitForEnd(Background& b) {
  std::unique_lock<std::mutex> lock(b.mu);
  while (b.threaded) {
    b.cv.wait_for(lock, std::chrono::milliseconds(10));
    lock.unlock();
    plat::MSG msg;
    plat::PeekMessageW(&msg, nullptr, 0, 0, plat::PM_NOREMOVE);
    lock.lock();
  }
}

bool StopAsked(Background& b) {
  std::lock_guard<std::mutex> lock(b.mu);
  return b.stop;
}

// Waits `ms` of the shared clock, or less once a stop is asked.
void PauseUnlessStopped(Background& b, uint32_t ms) {
  int listener = plat::AddClockListener([&b] {
    std::lock_guard<std::mutex> lock(b.mu);
    b.cv.notify_all();
  });
  const uint32_t start = plat::GetTickCount();
  {
    std::unique_lock<std::mutex> lock(b.mu);
    while (!b.stop) {
      const uint32_t elapsed = plat::GetTickCount() - start;
      if (elapsed >= ms) break;
      b.cv.wait_for(lock, plat::RealDuration(ms - elapsed));
    }
  }
  plat::RemoveClockListener(listener);
}

// Ends the unattended receive once it has run for its bound, whatever the
// servers do: nobody is there to cancel it.
class NXReceiveDeadline final : public NXTicker {
 public:
  NXReceiveDeadline() : NXTicker(kTimedReceiveBoundMs) { Begin(); }
  ~NXReceiveDeadline() override { Stop(); }

 protected:
  void OnTick() override {
    // The first tick comes at once; the second once the bound has passed.
    if (!started_) {
      started_ = true;
      return;
    }
    plat::OutputDebugString(u"Timed receive: time is up\r\n");
    StopTimedReceive();
  }

 private:
  bool started_ = false;
};

}  // namespace

void StartKmailReceiveThread() {
  StartBackground(Kmail(), [] { KmailAutoReceive(); });
}

bool IsKmailReceiveRunning() { return IsRunning(Kmail()); }

void StopKmailReceive() {
  if (!IsRunning(Kmail())) return;
  StopAutoRetrieverWaiting();
}

void StopKmailReceiveThread() {
  if (!IsRunning(Kmail())) return;
  StopKmailReceive();
  WaitForEnd(Kmail());
}

void StartTimedReceiveThread() {
  StartBackground(Timed(), [] {
    auto ticker = std::make_unique<NXKeepAwakeTicker>();
    auto deadline = std::make_unique<NXReceiveDeadline>();
    try {
      TimedReceive([] { return StopAsked(Timed()); });
      // The main window sees the end only after this pause; a stop ends it.
      PauseUnlessStopped(Timed(), 6000);
    } catch (...) {
      plat::OutputDebugString(u"exception!!\r\n");
    }
    deadline.reset();
    ticker.reset();
  });
}

bool IsTimedReceiveRunning() { return IsRunning(Timed()); }

void StopTimedReceive() {
  Background& b = Timed();
  {
    std::lock_guard<std::mutex> lock(b.mu);
    if (!b.running) return;
    b.stop = true;
  }
  b.cv.notify_all();
  CancelReceive();
}

void StopTimedReceiveThread() {
  if (!IsRunning(Timed())) return;
  StopTimedReceive();
  WaitForEnd(Timed());
}

void MarkKmailReceiveRunning(bool running) {
  std::lock_guard<std::mutex> lock(Kmail().mu);
  if (!Kmail().threaded) Kmail().running = running;
}

void MarkTimedReceiveRunning(bool running) {
  std::lock_guard<std::mutex> lock(Timed().mu);
  if (!Timed().threaded) Timed().running = running;
}

void StopBackgroundReceives() {
  StopKmailReceiveThread();
  StopTimedReceiveThread();
}
