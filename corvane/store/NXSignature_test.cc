/*
 * Runs the signature handle against real files under a test device root and compares what it
 * reports with the bytes on disk. Each test starts with two empty files and one open handle, whose
 * count in the process-wide set is part of the last test's arithmetic. Failures are provoked
 * through oversized or missing files and through hooks that limit space and writes.
 */
#include "corvane/store/NXSignature.h"

#include <gtest/gtest.h>

#include "corvane/store/AccountErrorCodes.h"
#include "corvane/store/CorvaneError.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"
#include "platform/testing/TestDeviceRoot.h"

namespace {

using plat::test::ReadHostFile;
using plat::test::WriteHostFile;
using Attr = NXSignatureInterface::Attributes;

class SignatureTest : public plat::test::DeviceRootTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plat::CreateDirectory(kFolder));
    ASSERT_TRUE(NXSignatureSet::CreateFiles(kFolder));
    // The handle takes over the count from Open, so resetting it gives that count back.
    handle_ = std::make_unique<NXSignatureInterface>(NXSignatureSet::Instance().Open(kFolder));
  }
  std::string File(int n) { return root_.Host(n == 1 ? "/Sig/Data1.txt" : "/Sig/Data2.txt"); }

  static constexpr char16_t kFolder[] = u"\\Sig";
  std::unique_ptr<NXSignatureInterface> handle_;
};

TEST_F(SignatureTest, TextsRoundTripAsRawUnits) {
  Attr out{0x3, u"署名１\r\n--", u"second"};
  ASSERT_TRUE(handle_->WriteAttributes(out));
  // Six ASCII letters take 12 bytes, each followed by a zero high byte.
  EXPECT_EQ(ReadHostFile(File(2)), std::string("s\0e\0c\0o\0n\0d\0", 12));
  Attr in{0x3, u"", u""};
  ASSERT_TRUE(handle_->ReadAttributes(in));
  EXPECT_EQ(in.text1, out.text1);
  EXPECT_EQ(in.text2, u"second");

  // Mask 0 touches nothing; only bit 1 touches only Data2.txt.
  Attr none{0, u"keep", u"keep"};
  ASSERT_TRUE(handle_->ReadAttributes(none));
  EXPECT_EQ(none.text1, u"keep");
  ASSERT_TRUE(handle_->WriteAttributes({0x2, u"ignored", u"two"}));
  in = {0x3, u"", u""};
  ASSERT_TRUE(handle_->ReadAttributes(in));
  EXPECT_EQ(in.text1, out.text1);
  EXPECT_EQ(in.text2, u"two");

  // The units are a, b, U+0000, c: reading stops at the third and never reaches c.
  WriteHostFile(File(1), std::string("a\0b\0\0\0c\0", 8));
  ASSERT_TRUE(handle_->ReadAttributes(in));
  EXPECT_EQ(in.text1, u"ab");
}

TEST_F(SignatureTest, SizeLimitsAndFailuresNameTheFile) {
  ASSERT_TRUE(handle_->WriteAttributes({0x1, std::u16string(4096, u'x'), u""}));
  Attr in{0x1, u"", u""};
  ASSERT_TRUE(handle_->ReadAttributes(in));
  EXPECT_EQ(in.text1.size(), 4096u);

  EXPECT_FALSE(handle_->WriteAttributes({0x1, std::u16string(4097, u'y'), u""}));
  EXPECT_EQ(handle_->GetErrorInfo(), CRVN_ERR_SIG_TOO_LARGE_1);
  // The refused text left the earlier 4096 units in place.
  EXPECT_EQ(ReadHostFile(File(1)).size(), 8192u);

  // One byte over the limit. Text1 still reads well, so the code is file 2's.
  WriteHostFile(File(2), std::string(8193, 'z'));
  in = {0x3, u"", u""};
  EXPECT_FALSE(handle_->ReadAttributes(in));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_SIG_TOO_LARGE_1 + 1);

  // A write replaces an existing file and does not create a missing one.
  ASSERT_TRUE(plat::DeleteFile(u"\\Sig\\Data2.txt"));
  EXPECT_FALSE(handle_->WriteAttributes({0x2, u"", u"x"}));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_SIG_NO_FILE_1 + 1);

  plat::test::SetFreeSpace(511999);
  EXPECT_FALSE(handle_->WriteAttributes({0x1, u"a", u""}));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_SIG_DISK_FULL);
  plat::test::SetFreeSpace(std::nullopt);

  // The text needs 12 bytes, so the write fails in the temp and Data1.txt keeps its 8192 bytes.
  plat::test::SetWriteBudget(2);
  EXPECT_FALSE(handle_->WriteAttributes({0x1, u"longer", u""}));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_SIG_DISK_FULL);
  plat::test::SetWriteBudget(std::nullopt);
  EXPECT_EQ(ReadHostFile(File(1)).size(), 8192u);

  NXSignatureInterface empty(nullptr);
  EXPECT_FALSE(empty.ReadAttributes(in));
  EXPECT_EQ(empty.GetErrorInfo(), CRVN_SUCCESS);
}

TEST_F(SignatureTest, OneObjectPerFolderUntilTheLastHandleGoes) {
  auto& set = NXSignatureSet::Instance();
  NXSignature* second = set.Open(kFolder);
  // The count is now 3 with the fixture's handle: Release leaves 2, the handle's reset 1, and the
  // next Release 0, which frees the folder.
  EXPECT_EQ(second, set.Open(u"\\Sig"));
  EXPECT_TRUE(set.Release(second));
  EXPECT_FALSE(set.IsFree(kFolder));
  handle_.reset();
  EXPECT_FALSE(set.IsFree(kFolder));
  EXPECT_TRUE(set.Release(second));
  EXPECT_TRUE(set.IsFree(kFolder));
  EXPECT_FALSE(set.Release(second));

  ASSERT_TRUE(NXSignatureSet::ClearDirectory(kFolder));
  EXPECT_FALSE(NXSignatureSet::ClearDirectory(u"\\Nowhere"));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_SIG_CLEAR_LIST);
}

}  // namespace
