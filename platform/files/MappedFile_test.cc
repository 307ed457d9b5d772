/*
 * Exercises mapped files against real files below a per-test device root: each case opens views by
 * device path, stores through the mapping or through Write, then checks a second view, another
 * process or the host file itself. Failing opens return null and leave their reason in
 * GetLastError, which is read straight after the call. The last case covers SetFileSize, which
 * works by path without a view.
 */
#include "platform/files/MappedFile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/testing/TestDeviceRoot.h"

namespace plat {
namespace {

using MappedFileTest = test::DeviceRootTest;

TEST_F(MappedFileTest, NewFileIsZeroedAndChangesReachTheFileAndOtherViews) {
  auto made = MappedFile::Open(u"\\T.dat", MappedFile::Mode::kCreateNew, 8192);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->size(), 8192u);
  EXPECT_EQ(made->data()[0], 0);
  // The name differs only in case and still reaches the same file; a size of 0 takes the length
  // the file already has, here 8192.
  auto other = MappedFile::Open(u"\\t.DAT", MappedFile::Mode::kOpenExisting, 0);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->size(), 8192u);

  std::memcpy(made->data() + 5000, "ABCD", 4);
  EXPECT_TRUE(made->Flush(5000, 4));
  EXPECT_EQ(std::memcmp(other->data() + 5000, "ABCD", 4), 0);
  made.reset();
  other.reset();
  EXPECT_EQ(test::ReadHostFile(root_.Host("/T.dat")).substr(5000, 4), "ABCD");
  // The range would end at 8194, two bytes past the 8192-byte file, so the flush is refused.
  EXPECT_FALSE(MappedFile::Open(u"\\T.dat", MappedFile::Mode::kOpenExisting, 0)->Flush(8190, 4));
}

// A store through the file shows in every view at once and reaches the file.
TEST_F(MappedFileTest, WritesThroughTheFileShowInTheViews) {
  auto made = MappedFile::Open(u"\\W.dat", MappedFile::Mode::kCreateNew, 8192);
  ASSERT_NE(made, nullptr);
  auto other = MappedFile::Open(u"\\W.dat", MappedFile::Mode::kOpenExisting, 0);
  ASSERT_NE(other, nullptr);
  // With 4096-byte pages, bytes 4094 and 4095 end the first page and 4096 and 4097 begin the
  // second.
  EXPECT_TRUE(made->Write(4094, "WXYZ", 4));  // across two pages
  EXPECT_EQ(std::memcmp(made->data() + 4094, "WXYZ", 4), 0);
  EXPECT_EQ(std::memcmp(other->data() + 4094, "WXYZ", 4), 0);
  EXPECT_FALSE(made->Write(8190, "WXYZ", 4));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  made.reset();
  other.reset();
  EXPECT_EQ(test::ReadHostFile(root_.Host("/W.dat")).substr(4094, 4), "WXYZ");
}

TEST_F(MappedFileTest, RefusalsAndTheirCodes) {
  EXPECT_EQ(MappedFile::Open(u"\\none", MappedFile::Mode::kOpenExisting, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  test::WriteHostFile(root_.Host("/short"), "12");
  EXPECT_EQ(MappedFile::Open(u"\\short", MappedFile::Mode::kCreateNew, 4096), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(test::ReadHostFile(root_.Host("/short")), "12");  // a refused create leaves it alone
  // For an existing file the size is a minimum: two bytes cannot satisfy 4096.
  EXPECT_EQ(MappedFile::Open(u"\\short", MappedFile::Mode::kOpenExisting, 4096), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  test::WriteHostFile(root_.Host("/empty"), "");
  // An empty file is refused even when no minimum is asked for.
  EXPECT_EQ(MappedFile::Open(u"\\empty", MappedFile::Mode::kOpenExisting, 0), nullptr);
  // Here the parent folder is absent, which gives a different code from a missing file in an
  // existing folder.
  EXPECT_EQ(MappedFile::Open(u"\\no\\dir", MappedFile::Mode::kCreateNew, 4096), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(MappedFileTest, AnotherProcessSeesAStoreAtOnce) {
  auto view = MappedFile::Open(u"\\shared", MappedFile::Mode::kCreateNew, 4096);
  ASSERT_NE(view, nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    auto own = MappedFile::Open(u"\\shared", MappedFile::Mode::kOpenExisting, 0);
    // The child leaves through _exit, so it never runs the parent's test teardown; status 1 means
    // the open failed, 2 the flush.
    if (!own) _exit(1);
    own->data()[100] = 0x5A;
    _exit(own->Flush(100, 1) ? 0 : 2);
  }
  int status = 0;
  // Waiting first guarantees that the child's store came before the parent's read below.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(view->data()[100], 0x5A);
}

TEST_F(MappedFileTest, SetFileSizeCutsAndExtends) {
  test::WriteHostFile(root_.Host("/f"), "abcdef");
  EXPECT_TRUE(SetFileSize(u"\\F", 3));
  EXPECT_EQ(test::ReadHostFile(root_.Host("/f")), "abc");
  EXPECT_TRUE(SetFileSize(u"\\f", 5));
  // The explicit length 5 keeps the two zero bytes added by the extension; without it the string
  // would stop at "abc".
  EXPECT_EQ(test::ReadHostFile(root_.Host("/f")), std::string("abc\0\0", 5));
  EXPECT_FALSE(SetFileSize(u"\\missing", 1));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace plat
