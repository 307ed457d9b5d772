// Threads of the long operations: the transfer workers a progress dialog
// starts (each runs one transfer and posts ID_NX_WORKDONE or
// ID_NX_WORKFAILED to the dialog), the tickers, and the main window's two
// background receives (carrier mail, unattended periodic receive).
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corvane/store/NXMessageImporter.h"
#include "platform/windows/WinTypes.h"

class NXConnectionHolder;

class NXTransferThread {
 public:
  NXTransferThread() = default;
  NXTransferThread(const NXTransferThread&) = delete;
  NXTransferThread& operator=(const NXTransferThread&) = delete;

  // Runs Run on a thread of its own; a thread that cannot be made counts as
  // a failed run, so the dialog still ends.
  void Start(plat::HWND owner, NXConnectionHolder* holder);
  virtual bool Cancel() = 0;

  uint32_t errorCode() const { return m_errorCode; }
  long detail() const { return m_detail; }
  bool succeeded() const { return m_succeeded; }

 protected:
  // Waits for the thread; derived destructors call Join first.
  ~NXTransferThread() { Join(); }
  void Join();
  virtual void Run() = 0;

  uint32_t m_errorCode = 0;
  long m_detail = -1;
  uint32_t m_count = 0;
  plat::HWND m_owner = nullptr;
  bool m_succeeded = false;
  NXConnectionHolder* m_holder = nullptr;

 private:
  std::thread thread_;
};

class NXImportThread final : public NXTransferThread {
 public:
  NXImportThread(uint32_t folderId, std::vector<std::u16string> paths)
      : folderId_(folderId), paths_(std::move(paths)) {}
  ~NXImportThread() { Join(); }
  bool Cancel() override;
  // The files the run passed over (no mail, unreadable), read after it ended.
  const std::vector<NXMessageImporter::Skipped>& skipped() const { return skipped_; }

 private:
  void Run() override;
  uint32_t folderId_;
  std::vector<std::u16string> paths_;
  std::vector<NXMessageImporter::Skipped> skipped_;
};

class NXExportThread final : public NXTransferThread {
 public:
  // Takes the ids; the caller's list is emptied.
  NXExportThread(std::u16string directory, std::vector<uint32_t>* ids);
  ~NXExportThread() { Join(); }
  bool Cancel() override;

 private:
  void Run() override;
  std::u16string directory_;
  std::vector<uint32_t> ids_;
};

class NXSendThread final : public NXTransferThread {
 public:
  ~NXSendThread() { Join(); }
  bool Cancel() override;
  // The mails the server refused, for the person (empty when none).
  const std::u16string& refused() const { return refused_; }
  // The server's words behind the error code (empty when none).
  const std::u16string& serverText() const { return serverText_; }

 private:
  void Run() override;
  std::u16string refused_;
  std::u16string serverText_;
};

class NXReceiveThread final : public NXTransferThread {
 public:
  explicit NXReceiveThread(std::u16string account) : account_(std::move(account)) {}
  // Partly received messages of the current account, fetched whole.
  explicit NXReceiveThread(std::vector<uint32_t> ids) : ids_(std::move(ids)), selected_(true) {}
  ~NXReceiveThread() { Join(); }
  bool Cancel() override;
  // The server's words on a mail it would not give (empty when none).
  const std::u16string& serverText() const { return serverText_; }

 private:
  void Run() override;
  std::u16string serverText_;
  std::u16string account_;
  std::vector<uint32_t> ids_;
  bool selected_ = false;
};

// Calls OnTick every interval of the shared clock until stopped.
class NXTicker {
 public:
  explicit NXTicker(uint32_t intervalMs = 1000) : interval_(intervalMs) {}
  virtual ~NXTicker();
  NXTicker(const NXTicker&) = delete;
  NXTicker& operator=(const NXTicker&) = delete;
  // Starts the thread; call once the object is complete.
  void Begin();
  // Ends the ticks and waits for the thread; a derived destructor calls it
  // so no tick reaches a half-destroyed object.
  void Stop();

 protected:
  virtual void OnTick() = 0;

 private:
  void Run();
  uint32_t interval_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::thread thread_;
};

// Keeps the device from sleeping while the unattended receive runs.
class NXKeepAwakeTicker final : public NXTicker {
 public:
  NXKeepAwakeTicker() : NXTicker(8000) { Begin(); }
  ~NXKeepAwakeTicker() override { Stop(); }

 protected:
  void OnTick() override;
};

// The main window's background receives are declared in ReceiveThreads.h.
