// The library's progress listeners of a transfer, turned into messages for
// the progress dialog (WM_NX_PROGRESS, WM_NX_SUBPROGRESS, WM_NX_CHGTITLE).
// Each runs on the thread that calls the library and only posts and writes
// its own fields, which the transfer reads after the library call returned.
// Nothing is posted without an owner window.
#pragma once
#include <atomic>
#include <cstdint>

#include "corvane/store/NXMessageExporter.h"
#include "corvane/store/NXMessageImporter.h"
#include "corvane/transfer/NXRetriever.h"
#include "corvane/transfer/Sender.h"
#include "platform/windows/WinTypes.h"
#include "quillo/core/NXConnectionHolder.h"

// The progress dialog's title stage for a connection state: 1 -> 0
// connecting, 2 -> 1 operation title, 3 -> 2 finishing, else 3 blank.
plat::WPARAM StageOfConnectionState(long state);
// WM_NX_PROGRESS (done, total) to the owner, when there is one.
void PostProgress(plat::HWND owner, uint32_t done, uint32_t total);

// Export and import: one step per file, posted as it happens; the dialog's
// own thread paints it. No pause per file: 100 ms for each imported mail
// made a person wait 100 s for a thousand. The final count is posted once
// more at a complete end.
template <class Listener>
class NXFileStepProgress final : public Listener {
 public:
  explicit NXFileStepProgress(plat::HWND owner) : owner_(owner) {}
  void OnStart(uint32_t total) override {
    done_ = 0;
    total_ = total;
    PostProgress(owner_, 0, total);
  }
  void OnStep(uint32_t) override {
    ++done_;
    PostProgress(owner_, done_, total_);
  }
  void OnEnd(uint32_t) override {
    if (done_ == total_) PostProgress(owner_, done_, total_);
  }

 private:
  plat::HWND owner_;
  uint32_t done_ = 0, total_ = 0;
};
using NXExportProgress = NXFileStepProgress<NXMessageExporter::Notification>;
using NXImportProgress = NXFileStepProgress<NXMessageImporter::Notification>;

class NXRetrieveProgress final : public NXRetriever::Notify {
 public:
  explicit NXRetrieveProgress(plat::HWND owner) : owner_(owner) {}
  bool OnEvent(unsigned event, long wParam, long lParam) override;
  // Active when the device runs unattended or the main window has an
  // active window.
  bool QueryActive(bool* active) override;

  uint32_t errorCode() const { return errorCode_; }
  long detail() const { return detail_; }

 private:
  plat::HWND owner_;
  uint32_t done_ = 0, total_ = 1, secondTotal_ = 1;
  uint32_t errorCode_ = 0;
  long detail_ = -1;
};

class NXSendProgress final : public Sender::Notify {
 public:
  // Posts the first progress (0 of total) at once.
  NXSendProgress(std::atomic<bool>* sendFinished, plat::HWND owner, uint32_t total);
  void OnEvent(int kind, long code, long extra) override;

  uint32_t errorCode() const { return errorCode_; }
  long detail() const { return detail_; }

 private:
  std::atomic<bool>* sendFinished_;
  plat::HWND owner_;
  uint32_t done_ = 0, total_;
  uint32_t errorCode_ = 0;
  long detail_ = -1;
};

// The hang-up notices the connection holder runs: the progress dialog shows
// its finishing title.
class NXRetrieveHangUpNotice final : public NXHangUpNotice {
 public:
  explicit NXRetrieveHangUpNotice(NXRetrieveProgress* adaptor) : adaptor_(adaptor) {}
  void Announce() override { adaptor_->OnEvent(11, 3, 0); }

 private:
  NXRetrieveProgress* adaptor_;
};

class NXSendHangUpNotice final : public NXHangUpNotice {
 public:
  explicit NXSendHangUpNotice(NXSendProgress* adaptor) : adaptor_(adaptor) {}
  void Announce() override { adaptor_->OnEvent(4, 3, 0); }

 private:
  NXSendProgress* adaptor_;
};
