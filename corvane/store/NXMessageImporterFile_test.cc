/*
 * Checks the two steps a mail file goes through before it is stored: reading it into text with a
 * result code, and decoding that text with a yes or no answer. The first test writes real files
 * under a temporary device root and compares code and text. The second needs no file and looks at
 * the error word as well.
 */
#include <gtest/gtest.h>

#include "corvane/mime/Email.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXMessageImporter_private.h"
#include "corvane/store/ServiceErrorCodes.h"
#include "platform/testing/TestDeviceRoot.h"

namespace {

using ImportFileTest = plat::test::DeviceRootTest;

TEST_F(ImportFileTest, ReadingAFile) {
  struct Case {
    const char* what;
    const char* name;  // null: no file
    std::string bytes, text;
    uint32_t code;
  } cases[] = {
      {"missing", nullptr, "", "", CRVN_ERR_IMP_FILE_OPEN},
      {"empty", "empty.eml", "", "", CRVN_ERR_IMP_EMPTY_FILE},
      {"whole text", "a.eml", "From: a@b\r\n\r\nx\r\n", "From: a@b\r\n\r\nx\r\n", CRVN_SUCCESS},
      {"zero bytes become spaces", "z.eml", std::string("From: a\0tail\0", 13), "From: a tail ", CRVN_SUCCESS},
  };
  for (const Case& c : cases) {
    // The names are plain ASCII, so the path can later be widened character by character. With no
    // name, none.eml is asked for and was never written.
    std::string path = std::string("\\") + (c.name ? c.name : "none.eml");
    if (c.name) plat::test::WriteHostFile(root_.Host(path), c.bytes);
    // Old content shows that a successful read replaces the string instead of adding to it.
    std::string text = "stale";
    EXPECT_EQ(NXReadMailFile(std::u16string(path.begin(), path.end()), &text), c.code) << c.what;
    if (c.code == CRVN_SUCCESS) {
      EXPECT_EQ(text, c.text) << c.what;
    }
  }
}

TEST(ImportCheck, AMailNeedsASenderAndADate) {
  struct Case {
    const char* what;
    std::string text;
    bool ok;
  } cases[] = {
      {"complete", "From: Taro <taro@example.jp>\r\nDate: Tue, 1 Dec 2009 10:00:00 +0900\r\nSubject: s\r\n\r\nhi\r\n",
       true},
      {"no From", "Date: Tue, 1 Dec 2009 10:00:00 +0900\r\nSubject: s\r\n\r\nhi\r\n", false},
      // The parser dates a mail without a Date line at the time of reading.
      {"no Date line", "From: taro@example.jp\r\nSubject: s\r\n\r\nhi\r\n", true},
      {"not a mail at all", "just some words\r\n", false},
  };
  for (const Case& c : cases) {
    Email mail;
    // Cleared so that a code found below was set by this case and not by the one before.
    SetCorvaneError(0);
    EXPECT_EQ(NXDecodeImportedMail(c.text, &mail), c.ok) << c.what;
    if (!c.ok) {
      EXPECT_EQ(GetCorvaneError(), CRVN_ERR_IMP_NOT_A_MAIL) << c.what;
    }
  }
}

}  // namespace
