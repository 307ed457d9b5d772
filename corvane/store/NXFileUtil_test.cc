#include "corvane/store/NXFileUtil.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "corvane/store/CorvaneErrorCodes.h"
#include "corvane/store/NXMessageStoreIO.h"
#include "platform/debug/DebugCapture.h"
#include "platform/errors/LastError.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"
#include "platform/testing/TestDeviceRoot.h"

namespace {

using plat::test::ReadHostFile;
using plat::test::WriteHostFile;

constexpr char16_t kFile[] = u"\\Status.txt";
constexpr char16_t kTmp[] = u"\\Status.txt_tmp";

class ReplaceTest : public plat::test::DeviceRootTest {
 protected:
  std::string F() { return root_.Host("/Status.txt"); }
  std::string Tmp() { return F() + "_tmp"; }
  std::string Bak() { return F() + "_bak"; }
  bool Exists(const std::string& p) { return access(p.c_str(), F_OK) == 0; }
  // Writes and commits new content the way every owner does.
  uint32_t Rewrite(const std::string& content) {
    FILE* f = plat::WFopen(kTmp, u"wb");
    if (!f) return 1;
    bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
      plat::DeleteFile(kTmp);
      return 2;
    }
    return NXGU_CommitFile(kFile, kTmp);
  }
};

TEST_F(ReplaceTest, PreOpenRepairsEveryInterruptedState) {
  struct Case {
    const char* name;
    const char* file;  // nullptr = absent
    const char* tmp;
    const char* bak;
    uint32_t result;
    const char* after;  // content of F afterwards, nullptr = absent
  } cases[] = {
      {"F alone", "old", nullptr, nullptr, CRVN_SUCCESS, "old"},
      {"F and a partial tmp", "old", "ne", nullptr, CRVN_SUCCESS, "old"},
      {"tmp and bak", nullptr, "new", "old", CRVN_SUCCESS, "new"},
      {"F and bak", "new", nullptr, "old", CRVN_SUCCESS, "new"},
      {"bak alone", nullptr, nullptr, "old", CRVN_SUCCESS, "old"},
      {"nothing", nullptr, nullptr, nullptr, CRVN_INT_REPLACE_NO_FILE, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto p : {F(), Tmp(), Bak()}) unlink(p.c_str());
    if (c.file) WriteHostFile(F(), c.file);
    if (c.tmp) WriteHostFile(Tmp(), c.tmp);
    if (c.bak) WriteHostFile(Bak(), c.bak);
    EXPECT_EQ(NXGU_RepairFile(kFile, kTmp), c.result);
    EXPECT_EQ(Exists(F()), c.after != nullptr);
    if (c.after) {
      EXPECT_EQ(ReadHostFile(F()), c.after);
    }
    EXPECT_FALSE(Exists(Tmp()));
    EXPECT_FALSE(Exists(Bak()));
  }
}

// A file found whole is not looked at again while its change count stands;
// a cut swap that left no F (its moves went through the file layer, as every
// process's do) still gets the full repair, and a backup left beside F by
// another process's cut swap does not stop the next commit.
TEST_F(ReplaceTest, PreOpenProbesAFileFoundWholeOnlyForItself) {
  WriteHostFile(F(), "v1");
  ASSERT_EQ(NXGU_PreOpenFile(kFile, kTmp), CRVN_SUCCESS);
  WriteHostFile(Bak(), "v0");
  EXPECT_EQ(NXGU_PreOpenFile(kFile, kTmp), CRVN_SUCCESS);
  EXPECT_TRUE(Exists(Bak()));
  EXPECT_EQ(Rewrite("v2"), CRVN_SUCCESS);
  EXPECT_EQ(ReadHostFile(F()), "v2");
  EXPECT_FALSE(Exists(Bak()));

  ASSERT_TRUE(plat::MoveFile(kFile, NXGU_BackupPath(kFile)));
  WriteHostFile(Tmp(), "v3");
  EXPECT_EQ(NXGU_PreOpenFile(kFile, kTmp), CRVN_SUCCESS);
  EXPECT_EQ(ReadHostFile(F()), "v3");
  EXPECT_FALSE(Exists(Bak()));
  ASSERT_TRUE(plat::DeleteFile(kFile));
  EXPECT_EQ(NXGU_PreOpenFile(kFile, kTmp), CRVN_INT_REPLACE_NO_FILE);
}

TEST_F(ReplaceTest, CommitSwapsAndFailsAtOnceWithoutTheFile) {
  WriteHostFile(F(), "old");
  EXPECT_EQ(Rewrite("new"), CRVN_SUCCESS);
  EXPECT_EQ(ReadHostFile(F()), "new");
  EXPECT_FALSE(Exists(Bak()));

  unlink(F().c_str());
  WriteHostFile(Tmp(), "x");
  plat::DebugCapture capture;
  EXPECT_EQ(NXGU_CommitFile(kFile, kTmp), CRVN_INT_REPLACE_BAK_MOVE);
  EXPECT_TRUE(capture.Entries().empty());  // not busy: no retry
}

// A batch's swaps free no file: the old contents stay as siblings, and the
// temporary file is written in place only once it holds the content of two
// swaps back (the one no name on the disk can still give as the file).
TEST_F(ReplaceTest, BatchSwapsKeepOldFilesAndReuseOnlyTheOneTwoSwapsBack) {
  auto inode = [](const std::string& p) {
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
  };
  WriteHostFile(F(), "v0");
  ASSERT_EQ(NXGU_PreOpenFile(kFile, kTmp), CRVN_SUCCESS);
  std::vector<ino_t> held{inode(F())};  // the file F was after each swap
  for (int v = 1; v <= 5; ++v) {
    SCOPED_TRACE(v);
    const bool reuse = NXGU_TmpReusable(kFile);
    EXPECT_EQ(reuse, v >= 3);
    const ino_t before = inode(Tmp());
    ASSERT_EQ(nxstore::WriteTempFile(kFile, "v" + std::to_string(v), 1, 2), CRVN_SUCCESS);
    if (reuse) {
      EXPECT_EQ(inode(Tmp()), before);
      EXPECT_EQ(before, held[held.size() - 3]);
    }
    ASSERT_EQ(NXGU_SwapFile(kFile, kTmp), CRVN_SUCCESS);
    held.push_back(inode(F()));
    EXPECT_EQ(ReadHostFile(F()), "v" + std::to_string(v));
    if (v >= 2) {
      EXPECT_EQ(ReadHostFile(Tmp()), "v" + std::to_string(v - 2));
    }
    EXPECT_EQ(ReadHostFile(Bak()), "v" + std::to_string(v - 1));
  }
  // Another writer's replacement: the siblings are no longer known.
  EXPECT_EQ(Rewrite("w"), CRVN_SUCCESS);
  EXPECT_FALSE(NXGU_TmpReusable(kFile));
  // What a swap leaves is a state the repair knows.
  ASSERT_EQ(nxstore::WriteTempFile(kFile, "x", 1, 2), CRVN_SUCCESS);
  ASSERT_EQ(NXGU_SwapFile(kFile, kTmp), CRVN_SUCCESS);
  EXPECT_EQ(NXGU_RepairFile(kFile, kTmp), CRVN_SUCCESS);
  EXPECT_EQ(ReadHostFile(F()), "x");
  EXPECT_FALSE(Exists(Tmp()));
  EXPECT_FALSE(Exists(Bak()));
}

TEST_F(ReplaceTest, BusyFileRetriesExactlyAHundredTimes) {
  WriteHostFile(F(), "old");
  WriteHostFile(Tmp(), "new");
  plat::test::SetFileBusy(kFile, -1);
  plat::DebugCapture capture;
  EXPECT_EQ(NXGU_CommitFile(kFile, kTmp), CRVN_INT_REPLACE_BAK_MOVE);
  auto lines = capture.Entries();
  ASSERT_EQ(lines.size(), 100u);
  EXPECT_EQ(lines.front(), " Retry MoveFile():(1) /// Reason: file busy\r\n");
  EXPECT_EQ(lines.back(), " Retry MoveFile():(100) /// Reason: file busy\r\n");
  EXPECT_EQ(ReadHostFile(F()), "old");

  // Busy for a few attempts only: the retry gets through.
  plat::test::ResetFileFaults();
  plat::test::SetFileBusy(kFile, 3);
  capture.Clear();
  EXPECT_EQ(NXGU_CommitFile(kFile, kTmp), CRVN_SUCCESS);
  EXPECT_EQ(capture.Entries().size(), 3u);
  EXPECT_EQ(ReadHostFile(F()), "new");
}

TEST_F(ReplaceTest, DiskFullLeavesTheOldFileByteIdentical) {
  const std::string old_content(5000, 'o');
  WriteHostFile(F(), old_content);
  plat::test::SetWriteBudget(100);
  EXPECT_EQ(Rewrite(std::string(8000, 'n')), 2u);
  EXPECT_EQ(plat::GetLastError(), plat::ERROR_DISK_FULL);
  EXPECT_EQ(ReadHostFile(F()), old_content);
  EXPECT_FALSE(Exists(Tmp()));
}

TEST_F(ReplaceTest, FreeSpaceFloors) {
  plat::test::SetFreeSpace(kNXStoreFreeFloor);
  EXPECT_TRUE(NXGU_HasFreeSpace(kFile, kNXStoreFreeFloor));
  EXPECT_FALSE(NXGU_HasFreeSpace(kFile, kNXStoreFreeFloor + 1));
  plat::test::SetFreeSpaceQueryFails(true);
  EXPECT_FALSE(NXGU_HasFreeSpace(kFile, 1));
  EXPECT_EQ(NXGU_RoundUp8192(1), 8192u);
  EXPECT_EQ(NXGU_RoundUp8192(8192), 8192u);
}

// The budget answers from its last query only while what it wrote since
// leaves the slack above the need; nearer, after Forget and after a failed
// query, it asks the file system again.
TEST_F(ReplaceTest, FreeSpaceBudgetAsksAgainNearTheNeed) {
  constexpr uint64_t kNeed = kNXStoreFreeFloor;
  constexpr uint64_t kPlenty = kNeed + NXFreeSpaceBudget::kSlack + (8u << 20);
  NXFreeSpaceBudget budget;
  uint64_t free = 0;
  plat::test::SetFreeSpace(kPlenty);
  ASSERT_TRUE(budget.Free(kFile, kNeed, &free));
  EXPECT_EQ(free, kPlenty);
  plat::test::SetFreeSpace(0);
  budget.Spent(8u << 20);
  ASSERT_TRUE(budget.Free(kFile, kNeed, &free));
  EXPECT_EQ(free, kPlenty - (8u << 20));  // exactly the slack left: no query
  budget.Spent(1);
  ASSERT_TRUE(budget.Free(kFile, kNeed, &free));
  EXPECT_EQ(free, 0u);

  plat::test::SetFreeSpace(kPlenty);
  ASSERT_TRUE(budget.Free(kFile, kNeed, &free));
  plat::test::SetFreeSpace(kNeed);
  budget.Forget();
  ASSERT_TRUE(budget.Free(kFile, kNeed, &free));
  EXPECT_EQ(free, kNeed);

  plat::test::SetFreeSpaceQueryFails(true);
  EXPECT_FALSE(budget.Free(kFile, kNeed, &free));
  plat::test::SetFreeSpaceQueryFails(false);
  plat::test::SetFreeSpace(kPlenty);
  ASSERT_TRUE(budget.Free(kFile, kNeed, &free));
  EXPECT_EQ(free, kPlenty);
}

// A child rewrites the file in a loop and is killed at random moments; after
// each kill the repair yields one complete version, never a mix or nothing.
TEST_F(ReplaceTest, KilledWriterNeverLosesTheFile) {
  auto version = [](int n) { return std::string(3000 + n % 7 * 1000, static_cast<char>('A' + n % 26)); };
  WriteHostFile(F(), version(0));
  std::mt19937 rng(12345);
  for (int round = 0; round < 60; ++round) {
    pid_t child = fork();
    if (child == 0) {
      for (int n = 1;; ++n) {
        if (NXGU_PreOpenFile(kFile, kTmp) != CRVN_SUCCESS) _exit(3);
        Rewrite(version(n));
      }
    }
    usleep(std::uniform_int_distribution<int>(200, 5000)(rng));
    kill(child, SIGKILL);
    int status;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer failed on its own, round " << round;
    ASSERT_EQ(NXGU_RepairFile(kFile, kTmp), CRVN_SUCCESS) << "round " << round;
    std::string content = ReadHostFile(F());
    ASSERT_GE(content.size(), 3000u) << "round " << round;
    EXPECT_EQ(content, std::string(content.size(), content[0])) << "round " << round;
    EXPECT_FALSE(Exists(Tmp()));
    EXPECT_FALSE(Exists(Bak()));
  }
}

}  // namespace
