// Keeps one network connection across the transfers of one user request
// (send and receive, receiving several accounts) and tells the progress
// dialog when it hangs up. Lives on the stack of the function that shows
// the progress dialog; the worker uses it while the dialog runs.
#pragma once
#include <cstdint>
#include <memory>

class NXRASController;

// The adaptor call that makes the progress dialog show its finishing title.
class NXHangUpNotice {
 public:
  virtual ~NXHangUpNotice() = default;
  virtual void Announce() = 0;
};

class NXConnectionHolder {
 public:
  // 0 releases after each transfer, 1 holds after a success, 2 holds.
  explicit NXConnectionHolder(uint32_t mode = 0);
  ~NXConnectionHolder();
  NXConnectionHolder(const NXConnectionHolder&) = delete;
  NXConnectionHolder& operator=(const NXConnectionHolder&) = delete;

  // Made on first use; null when it cannot be made.
  NXRASController* GetController();
  void SetMode(uint32_t mode);
  uint32_t mode() const { return mode_; }
  // The notice run at the next hang-up (replaces an earlier one).
  void SetHangUpNotice(std::unique_ptr<NXHangUpNotice> notice);
  void EndOfTransfer(bool succeeded);
  // Announces the hang-up, then ends the connection.
  void Release();
  bool holdsConnection() const { return controller_ != nullptr; }

 private:
  uint32_t mode_;
  std::unique_ptr<NXRASController> controller_;
  std::unique_ptr<NXHangUpNotice> notice_;
};
