// A presenter without a window: the screen exists only in memory and in the
// screenshots written on request. Tests and the test driver use it; input
// comes from the test driver directly. UI thread only.
#pragma once
#include "platform/display/Presenter.h"

namespace plat {

class OffscreenPresenter final : public Presenter {
 public:
  void SetInput(DisplayInput* input) override { input_ = input; }
  void Present() override {}
  bool PumpEvents(int) override { return true; }
  Image Capture() override { return CaptureScreen(); }

 private:
  DisplayInput* input_ = nullptr;
};

}  // namespace plat
