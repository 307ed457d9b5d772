// A binary of its own that uses the message codec and nothing of the feed
// item code: saving a part of a stored feed item must still reach that code,
// so no link that leaves the feed item object out can make it fail.
#include <gtest/gtest.h>

#include <string>

#include "corvane/mime/Email.h"
#include "corvane/mime/EmlCompose.h"
#include "corvane/store/CorvaneError.h"
#include "platform/testing/TestDeviceRoot.h"

namespace {

class FeedEnclosureLinkTest : public plat::test::DeviceRootTest {};

TEST_F(FeedEnclosureLinkTest, FeedItemPartIsSavedThroughTheCodecAlone) {
  const std::string raw =
      "X-Vkn-Tidewire\r\nSubject: s\r\nMime-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
      "--B\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
      "--B\r\nContent-Type: image/jpeg; name=\"pic.jpg\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
      "aGVsbG8=\r\n--B--\r\n";
  EmlCompose codec;
  Email mail;
  ASSERT_TRUE(codec.Decode(&mail, &raw)) << std::hex << GetCorvaneError();
  ASSERT_EQ(1u, mail.attachments.size());
  ASSERT_TRUE(codec.GetEnclosure(raw, mail.attachments[0])) << std::hex << GetCorvaneError();
  EXPECT_EQ("hello", plat::test::ReadHostFile(root_.Host("\\Application Data\\Tidewire\\Tmp\\pic.jpg")));
}

}  // namespace
