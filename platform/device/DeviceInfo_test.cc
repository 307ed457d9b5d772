// Tests of the OEM string query: where the setting comes from, and its failures.
#include "platform/device/DeviceInfo.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/testing/TestDeviceRoot.h"

namespace plat {
namespace {

// Clears the variable before and after each test, so a value from the surrounding environment
// cannot hide the file and none is carried into the next test.
class OemInfoTest : public test::DeviceRootTest {
 protected:
  OemInfoTest() { unsetenv("CORVANE_OEM_INFO"); }
  ~OemInfoTest() override { unsetenv("CORVANE_OEM_INFO"); }

  // May be called repeatedly: the result of CreateDirectory is ignored, so an existing folder does
  // no harm.
  void WriteFile(const std::string& bytes) {
    CreateDirectory(u"\\Windows");
    test::WriteHostFile(root_.Host("\\Windows\\OemInfo.txt"), bytes);
  }

  // The OEM string, or nullopt with the last error in error_.
  std::optional<std::u16string> Query(uint32_t outBytes = 1024) {
    // The '#' filling lets a failed call show, through untouched_, whether it wrote to the buffer.
    std::u16string buf(outBytes / 2, u'#');
    uint32_t what = SPI_GETOEMINFO, returned = 0;
    if (!KernelIoControl(IOCTL_HAL_GET_DEVICE_INFO, &what, sizeof what, buf.data(), outBytes,
                         &returned)) {
      error_ = GetLastError();
      untouched_ = buf == std::u16string(outBytes / 2, u'#');
      return std::nullopt;
    }
    std::u16string text(buf.c_str());
    // The count includes the terminator, so a string of 14 characters reports 30 bytes.
    EXPECT_EQ(returned, (text.size() + 1) * 2);
    return text;
  }

  uint32_t error_ = 0;
  bool untouched_ = false;
};

TEST_F(OemInfoTest, EnvironmentComesBeforeTheFileAndIsTakenAsItStands) {
  // The file stays in place throughout, so each answer below also shows that the variable wins,
  // even when empty.
  WriteFile("FROM FILE\r\n");
  setenv("CORVANE_OEM_INFO", "VARKEN RT580KV ", 1);
  EXPECT_EQ(Query(), u"VARKEN RT580KV ");
  setenv("CORVANE_OEM_INFO", "", 1);
  EXPECT_EQ(Query(), u"");
  setenv("CORVANE_OEM_INFO", "端末", 1);
  EXPECT_EQ(Query(), u"端末");
}

TEST_F(OemInfoTest, FileDropsOneLineEndOnly) {
  // The blank before a line end survives, a second line end survives, and an empty file gives an
  // empty string rather than a failure.
  const struct { const char* bytes; const char16_t* oem; } cases[] = {
      {"VARKEN RT580KV\r\n", u"VARKEN RT580KV"},
      {"VARKEN RT580KV\n", u"VARKEN RT580KV"},
      {"VARKEN RT580KV", u"VARKEN RT580KV"},
      {"VARKEN RT580KV \n", u"VARKEN RT580KV "},
      {"VARKEN RT580KV\n\n", u"VARKEN RT580KV\n"},
      {"", u""},
  };
  for (const auto& c : cases) {
    WriteFile(c.bytes);
    EXPECT_EQ(Query(), c.oem) << c.bytes;
  }
}

TEST_F(OemInfoTest, Failures) {
  // Neither the variable nor the file exists yet, so this query has to come before any setting is
  // made.
  EXPECT_EQ(Query(), std::nullopt);
  EXPECT_EQ(error_, ERROR_FILE_NOT_FOUND);

  // 511 units and the terminator fill 1024 bytes exactly; one more does not fit.
  setenv("CORVANE_OEM_INFO", std::string(511, 'M').c_str(), 1);
  EXPECT_EQ(Query()->size(), 511u);
  setenv("CORVANE_OEM_INFO", std::string(512, 'M').c_str(), 1);
  EXPECT_EQ(Query(), std::nullopt);
  EXPECT_EQ(error_, ERROR_INSUFFICIENT_BUFFER);
  EXPECT_TRUE(untouched_);

  // The byte 0xFF cannot occur in UTF-8, so the strict conversion fails.
  setenv("CORVANE_OEM_INFO", "VARKEN \xff", 1);
  EXPECT_EQ(Query(), std::nullopt);
  EXPECT_EQ(error_, ERROR_NO_UNICODE_TRANSLATION);

  setenv("CORVANE_OEM_INFO", "VARKEN RT580KV", 1);
  // The buffer has 16 bytes and the setting needs 30, yet none of the calls below may report
  // ERROR_INSUFFICIENT_BUFFER: their arguments are refused before the setting is read.
  char16_t out[8];
  uint32_t other = 257, what = SPI_GETOEMINFO;
  EXPECT_FALSE(KernelIoControl(IOCTL_HAL_GET_DEVICE_INFO, &other, 4, out, sizeof out, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  EXPECT_FALSE(KernelIoControl(0x01010000, &what, 4, out, sizeof out, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  // The input word is right here, but its stated size is 2 and must be exactly 4.
  EXPECT_FALSE(KernelIoControl(IOCTL_HAL_GET_DEVICE_INFO, &what, 2, out, sizeof out, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  EXPECT_FALSE(KernelIoControl(IOCTL_HAL_GET_DEVICE_INFO, &what, 4, nullptr, 1024, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
}  // namespace plat
