// Screenshot checks of the window tests: the screen against a reference PNG
// in testdata/, every channel of every pixel within 8 (the display layer's
// comparer: CORVANE_UPDATE_SCREENSHOTS rewrites, a mismatch is written
// beside the reference for a person to look at).
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/display/Presenter.h"
#include "platform/display/ScreenshotCompare.h"
#include "platform/images/Image.h"

namespace plat::test {

// `shot` against the reference testdata/<name>.png.
inline void ExpectLooksLike(const Image& shot, const std::string& name) {
  std::string why;
  EXPECT_TRUE(MatchesReference(shot, std::string(WINDOWS_TESTDATA) + "/" + name + ".png", kScreenshotTolerance, &why))
      << why;
}

// The screen surface against the reference.
inline void ExpectScreenLooksLike(const std::string& name) { ExpectLooksLike(CaptureScreen(), name); }

}  // namespace plat::test
