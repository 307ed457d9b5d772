// Screenshot checks for window tests: a picture against a reference PNG kept
// beside the tests. Run with CORVANE_UPDATE_SCREENSHOTS=1 to rewrite the
// references after a meant change (then look at them).
#pragma once
#include <string>

#include "platform/images/Image.h"

namespace plat {

inline constexpr int kScreenshotTolerance = 8;  // per channel

// True when both have one size and every channel of every pixel differs by
// at most `tolerance`. On a mismatch the picture is written next to the
// reference as <reference>.actual.png and `why` (if given) says how many
// pixels differ and where the first one is.
bool MatchesReference(const Image& shot, const std::string& referencePath, int tolerance = kScreenshotTolerance,
                      std::string* why = nullptr);

}  // namespace plat
