// Screenshot checks; see ScreenshotCompare.h.
#include "platform/display/ScreenshotCompare.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace plat {

// Compares a picture with a reference PNG, after rewriting the reference first if the environment
// asks for it. Checks run from cheap to costly: an empty picture, an unreadable reference, a
// different size, then the pixels. From the reference check on, a failure also saves the picture
// beside the reference.
bool MatchesReference(const Image& shot, const std::string& referencePath, int tolerance, std::string* why) {
  // Returns false so that a failing check can report and leave in one statement.
  auto say = [&](const std::string& s) {
    if (why) *why = s;
    return false;
  };
  if (shot.empty()) return say("empty picture");
  // An empty value counts as not set. After writing, the comparison still runs against the new
  // file.
  if (const char* update = std::getenv("CORVANE_UPDATE_SCREENSHOTS"); update && *update)
    if (SavePngHostFile(shot, referencePath) != ImageStatus::kOk) return say("cannot write " + referencePath);
  std::ifstream f(referencePath, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(f), {}};
  Image ref;
  const std::string actual = referencePath + ".actual.png";
  if (bytes.empty() || DecodeImage(bytes.data(), bytes.size(), 24, &ref) != ImageStatus::kOk) {
    SavePngHostFile(shot, actual);
    return say("no reference " + referencePath + "; picture written to " + actual);
  }
  if (ref.width != shot.width || ref.height != shot.height) {
    SavePngHostFile(shot, actual);
    return say("size " + std::to_string(shot.width) + "x" + std::to_string(shot.height) + " against " +
               std::to_string(ref.width) + "x" + std::to_string(ref.height) + "; written to " + actual);
  }
  long differ = 0;
  int firstX = -1, firstY = -1;
  for (int y = 0; y < ref.height; ++y)
    for (int x = 0; x < ref.width; ++x) {
      uint32_t a = ref.At(x, y), b = shot.At(x, y);
      for (int s = 0; s < 24; s += 8) {
        if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > tolerance) {
          // The old count is zero just once, so the position kept is the first in reading order.
          if (!differ++) firstX = x, firstY = y;
          // One channel over the limit is enough; leaving here counts the pixel once.
          break;
        }
      }
    }
  if (!differ) return true;
  SavePngHostFile(shot, actual);
  return say(std::to_string(differ) + " pixels differ, the first at (" + std::to_string(firstX) + ", " +
             std::to_string(firstY) + "); written to " + actual);
}

}  // namespace plat
