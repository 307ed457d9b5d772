// Screenshot checks of the window tests: the screen against a reference PNG
// in testdata/, every channel of every pixel within 8. With
// CORVANE_UPDATE_SCREENSHOTS set the reference is written instead; a
// mismatch writes the actual screen beside the build for a person to look at.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/display/Presenter.h"
#include "platform/images/Image.h"

namespace plat::test {

// `shot` against the reference testdata/<name>.png.
inline void ExpectLooksLike(const Image& shot, const std::string& name) {
  const std::string reference = std::string(WINDOWS_TESTDATA) + "/" + name + ".png";
  ASSERT_FALSE(shot.empty());
  if (std::getenv("CORVANE_UPDATE_SCREENSHOTS")) {
    ASSERT_EQ(SavePngHostFile(shot, reference), ImageStatus::kOk);
  }
  std::ifstream f(reference, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(f), {}};
  Image ref;
  ASSERT_EQ(DecodeImage(bytes.data(), bytes.size(), 24, &ref), ImageStatus::kOk) << reference;
  ASSERT_EQ(ref.width, shot.width);
  ASSERT_EQ(ref.height, shot.height);
  int64_t off = 0;
  for (int y = 0; y < ref.height; ++y)
    for (int x = 0; x < ref.width; ++x) {
      uint32_t a = ref.At(x, y), b = shot.At(x, y);
      for (int s = 0; s < 24; s += 8)
        if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > 8) {
          ++off;
          break;
        }
    }
  if (off) SavePngHostFile(shot, name + "_actual.png");
  EXPECT_EQ(off, 0) << "pixels differ from " << reference << "; the screen is in " << name << "_actual.png";
}

// The screen surface against the reference.
inline void ExpectScreenLooksLike(const std::string& name) { ExpectLooksLike(CaptureScreen(), name); }

}  // namespace plat::test
