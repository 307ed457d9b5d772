/*
 * Exercises ProtocolLog against real files and compares their bytes with what the calls should
 * leave. The fixture supplies a device root, and LogFile() gives the host path behind the log's
 * fixed device path. A test that needs the default constructor to enable logging calls CreateLog()
 * before it makes the object, because the file's presence is checked there alone. The masking
 * table needs no file and calls the static method directly.
 */
#include "corvane/store/ProtocolLog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "platform/testing/TestDeviceRoot.h"

namespace {

using plat::test::ReadHostFile;
using plat::test::WriteHostFile;

class ProtocolLogTest : public plat::test::DeviceRootTest {
 protected:
  std::string LogFile() { return root_.Host("/Application Data/Pelagon/QuilloLog.txt"); }
  // mkdir() makes one level at a time, so the parent comes first.
  void CreateLog() {
    mkdir(root_.Host("/Application Data").c_str(), 0700);
    mkdir(root_.Host("/Application Data/Pelagon").c_str(), 0700);
    WriteHostFile(LogFile(), "");
  }
};

TEST_F(ProtocolLogTest, WithoutTheFileNothingIsWrittenOrCreated) {
  ProtocolLog log;
  EXPECT_EQ(log.start("x", 1), 0u);
  EXPECT_EQ(log.write("x", 1), 0u);
  EXPECT_EQ(log.write_free("%d", 5), 0);
  CreateLog();  // made after the object: it stays disabled
  EXPECT_EQ(log.write("x", 1), 0u);
  EXPECT_EQ(ReadHostFile(LogFile()), "");
}

TEST_F(ProtocolLogTest, EntriesAreFramedCutAndAppended) {
  CreateLog();
  ProtocolLog log;
  ASSERT_EQ(log.start("POP3 mail.example.jp\r\n", 22), 1u);
  std::string dashes(50, '-');
  // The brackets and asterisks are escaped as literals; the digits of the stamp are left open
  // because the clock supplies them.
  std::regex frame(dashes + "\r\nPOP3 mail.example.jp\r\n \\[\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\] \\*\\*\\*\r\n" +
                   dashes + "\r\n");
  EXPECT_TRUE(std::regex_match(ReadHostFile(LogFile()), frame)) << ReadHostFile(LogFile());

  unlink(LogFile().c_str());  // removed later: the next write creates it again
  std::string big(5000, 'z');
  EXPECT_EQ(log.write(big.data(), 5000), 1u);
  EXPECT_EQ(ReadHostFile(LogFile()), std::string(2048, 'z'));
  // The result counts the formatted text: "+OK 3 messages" is 14 characters and the line end adds
  // 2.
  EXPECT_EQ(log.write_free("+OK %d messages\r\n", 3), 16);
  EXPECT_EQ(ReadHostFile(LogFile()).substr(2048), "+OK 3 messages\r\n");
}

// A log an older version or a person left readable to others is the
// owner's alone once something is written to it.
TEST_F(ProtocolLogTest, ALogReadableToOthersBecomesPrivateWhenWritten) {
  CreateLog();
  ASSERT_EQ(chmod(LogFile().c_str(), 0644), 0);
  ProtocolLog log;
  ASSERT_EQ(log.start("POP3\r\n", 6), 1u);
  struct stat st{};
  ASSERT_EQ(stat(LogFile().c_str(), &st), 0);
  // The mask drops the file type bits. ProtocolLog sets no permissions itself, so the result comes
  // from the platform calls it makes.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ProtocolLogTest, PasswordsNeverReachTheFile) {
  CreateLog();
  ProtocolLog log;
  log.write("USER taro\r\nPASS hunter2\r\n", 25);
  // The secret arrives through %s and in small letters, so masking has to work on the formatted
  // text and ignore case.
  log.write_free("%s", "pass hunter2\r\n");
  log.write_secret("aHVudGVyMg==\r\n", 14);  // an AUTH LOGIN answer
  // No line end here: the mask must run to the end of the input.
  log.start("PASS hunter2", 12);
  std::string text = ReadHostFile(LogFile());
  EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
  EXPECT_EQ(text.find("aHVudGVyMg"), std::string::npos) << text;
  EXPECT_NE(text.find("USER taro\r\nPASS ********\r\n"), std::string::npos);
  EXPECT_NE(text.find("********\r\n"), std::string::npos);
}

// Answers a word list turns back into the password: the APOP digest, an
// AUTH command's initial answer.
TEST(ProtocolLogMaskTest, EveryAuthenticationAnswerIsMasked) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"APOP taro c4c9334bac560ecc979e58001b3e22fb\r\n", "APOP taro ********\r\n"},
      {"apop taro c4c9334bac560ecc979e58001b3e22fb\r\n", "apop taro ********\r\n"},
      {"APOP c4c9334bac560ecc979e58001b3e22fb\r\n", "APOP ********\r\n"},
      {"AUTH PLAIN AHRhcm8AaHVudGVyMg==\r\n", "AUTH PLAIN ********\r\n"},
      {"AUTH LOGIN dGFybw==\r\n", "AUTH LOGIN ********\r\n"},
      {"AUTH CRAM-MD5\r\n", "AUTH CRAM-MD5\r\n"},
      {"USER taro\r\nPASS hunter2\r\nUIDL\r\n", "USER taro\r\nPASS ********\r\nUIDL\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, ProtocolLog::MaskSecrets(c.in)) << c.in;
}

TEST_F(ProtocolLogTest, ExplicitPathIsAlwaysEnabled) {
  ProtocolLog log("\\trace.txt", "ab");
  EXPECT_EQ(log.write("abc", 3), 1u);
  // The file is reopened for this call, so "abcdef" shows that "ab" mode appends.
  EXPECT_EQ(log.write("def", 3), 1u);
  EXPECT_EQ(ReadHostFile(root_.Host("/trace.txt")), "abcdef");
}

}  // namespace
