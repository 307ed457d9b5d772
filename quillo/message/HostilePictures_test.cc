// Received mail whose pictures are built to take the memory: opened in the
// program one after another, as a person reads them, the program's peak
// memory stays within the bound the README states.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "corvane/mime/TransferCodec.h"
#include "corvane/store/NXFolderInterface.h"
#include "platform/testing/GifCodes.h"
#include "quillo/testing/ProgramTestSupport.h"

using namespace plat;

namespace {

// A GIF whose logical screen is 4096 x 4096 (within the pixel limit) and
// whose one frame declares 30000 x 30000 pixels of one colour, LZW-coded as
// tightly as the format allows (a 12-bit code stands for up to 4,091
// pixels): 334 KB that decode to 900 million pixels.
std::vector<uint8_t> BombGif() {
  constexpr int kScreen = 4096, kFrame = 30000;
  std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  auto put16 = [&](int x) { out.insert(out.end(), {uint8_t(x), uint8_t(x >> 8)}); };
  put16(kScreen), put16(kScreen);
  out.insert(out.end(), {0x81, 0, 0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0});  // four colours
  out.push_back(0x2C);
  put16(0), put16(0), put16(kFrame), put16(kFrame);
  out.push_back(0);
  out.push_back(2);  // minimum code size: clear 4, end 5, first entry 6
  plat::test::GifCodes codes;
  int size = 3;
  auto emit = [&](int code) { codes.Put(uint32_t(code), size); };
  emit(4);
  emit(1);
  int64_t left = int64_t(kFrame) * kFrame - 1;
  int next = 6, length = 1;
  // Each code is the entry being defined: the last run and one pixel more.
  while (next < 4096 && left >= length + 1) {
    emit(next);
    left -= ++length;
    if (++next == (1 << size) && size < 12) ++size;
  }
  for (; left >= length; left -= length) emit(next - 1);  // the table is full: its longest run
  if (left >= 2) emit(int(left) + 4);
  if (left == 1) emit(1);
  emit(5);
  codes.AppendBlocks(&out);
  out.push_back(0x3B);
  return out;
}

// An HTML mail showing the picture three times, as three parts (1.4 MB).
std::string BombMail(int n, const std::vector<uint8_t>& gif) {
  const std::string flat = Base64Encode(gif.data(), gif.size());
  std::string b64;
  for (size_t i = 0; i < flat.size(); i += 76) b64 += flat.substr(i, 76) + "\r\n";
  std::string m = "From: sender@example.jp\r\nTo: me@example.jp\r\nSubject: pictures " + std::to_string(n) +
                  "\r\nDate: Tue, 15 Dec 2026 08:00:00 +0900\r\nMIME-Version: 1.0\r\n"
                  "Content-Type: multipart/related; boundary=\"b0\"\r\n\r\n"
                  "--b0\r\nContent-Type: text/html; charset=us-ascii\r\n\r\n"
                  "<html><body><img src=\"cid:a@x\"><img src=\"cid:b@x\"><img src=\"cid:c@x\"></body></html>\r\n";
  for (const char* id : {"a", "b", "c"})
    m += std::string("--b0\r\nContent-Type: image/gif; name=\"") + id + ".gif\"\r\nContent-ID: <" + id +
         "@x>\r\nContent-Transfer-Encoding: base64\r\n\r\n" + b64;
  return m + "--b0--\r\n";
}

// A field of /proc/self/status in kB.
int64_t StatusKb(const std::string& field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1));
  return -1;
}

class HostilePicturesTest : public quillo_test::ProgramWindowTest {};

TEST_F(HostilePicturesTest, TwentyPictureBombsStayWithinTheMemoryBound) {
  // The README's bound on what opening a received mail adds to the program.
  constexpr int64_t kBoundKb = 512 * 1024;
  const std::vector<uint8_t> gif = BombGif();
  {
    std::unique_ptr<NXFolderInterface> folder(OpenStoreFolder(inbox_));
    ASSERT_TRUE(folder);
    for (int i = 0; i < 20; ++i) {
      uint32_t id = kNoMessage;
      ASSERT_TRUE(folder->StoreMessage(
          MailAttributes(1, true, "sender@example.jp", "me@example.jp", "pictures " + std::to_string(i)),
          BombMail(i, gif), &id));
    }
  }
  ASSERT_NE(Start(), nullptr);
  ASSERT_EQ(Frame()->MessageList().GetItemCount(), 20);
  // The peak from here on (the kernel's high-water mark, reset).
  std::ofstream("/proc/self/clear_refs") << "5";
  const int64_t before = StatusKb("VmRSS");
  for (int row = 0; row < 20; ++row) {
    ASSERT_TRUE(OpenRow(row, [&](HWND sheet) {
      driver_->Capture(sheet);  // drawn, pictures and all
    }));
  }
  const int64_t peak = StatusKb("VmHWM");
  ASSERT_GT(before, 0);
  RecordProperty("peak_above_start_kb", std::to_string(peak - before));
  std::printf("peak memory above the start: %lld kB\n", static_cast<long long>(peak - before));
  // Under AddressSanitizer freed memory is held back in quarantine and the
  // resident size is no longer the program's own.
  bool sanitized = false;
#if defined(__SANITIZE_ADDRESS__)
  sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  sanitized = true;
#endif
#endif
  if (!sanitized) {
    EXPECT_LT(peak - before, kBoundKb);
  }
}

}  // namespace
