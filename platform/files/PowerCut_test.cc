// The power-cut mode of the file layer, the shared change counts and the
// kept folder resolution.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <string>
#include <vector>

#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"
#include "platform/files/MappedFile.h"
#include "platform/files/PowerCut_private.h"
#include "platform/testing/TestDeviceRoot.h"

namespace plat {
namespace {

class PowerCutTest : public test::DeviceRootTest {
 protected:
  ~PowerCutTest() override { test::StopPowerCutLog(); }
  void Write(std::u16string_view path, const std::string& bytes, bool sync = false) {
    FILE* f = WFopen(path, u"wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    if (sync) {
      ASSERT_TRUE(FlushToDisk(f));
    }
    ASSERT_EQ(std::fclose(f), 0);
  }
  std::string Host(const std::string& rel) {
    std::string p = root_.Host(rel);
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? test::ReadHostFile(p) : "<missing>";
  }
};

// A cut may keep a chosen subset of the writes not yet synced, applied in
// order over the synced contents; a kill loses nothing.
TEST_F(PowerCutTest, ACutKeepsTheChosenUnsyncedWrites) {
  Write(u"\\f", std::string(8, '-'), true);
  test::StartPowerCutLog();
  ASSERT_TRUE(WriteFileAt(u"\\f", 0, "ab"));
  ASSERT_TRUE(WriteFileAt(u"\\f", 10, "cd"));  // beyond the end: a hole before it
  ASSERT_TRUE(WriteFileAt(u"\\f", 4, "ef"));
  std::vector<std::string> seen;
  test::SetPowerCutKeep([&seen](const test::UnsyncedWrite& w) {
    seen.push_back(w.path + "@" + std::to_string(w.offset) + "+" + std::to_string(w.bytes) + " " +
                   std::to_string(w.index) + "/" + std::to_string(w.count));
    return w.index != 0;
  });
  test::CutPowerNow();
  EXPECT_EQ(seen, (std::vector<std::string>{"f@0+2 0/3", "f@10+2 1/3", "f@4+2 2/3"}));
  EXPECT_EQ(Host("/f"), std::string("----ef--") + std::string(2, '\0') + "cd");

  test::StartPowerCutLog();
  bool killed = false;
  test::SetKillAt(2, [&killed] { killed = true; });
  ASSERT_TRUE(WriteFileAt(u"\\f", 0, "x"));
  ASSERT_TRUE(WriteFileAt(u"\\f", 1, "y"));  // the kill comes before this one
  EXPECT_TRUE(killed);
  EXPECT_EQ(Host("/f").substr(0, 4), "xy--");
}

// A cut may keep a chosen subset of a folder's unsynced name changes: here
// a swap's renames and delete without the making of its "_tmp".
TEST_F(PowerCutTest, ACutKeepsTheChosenUnsyncedNameChanges) {
  ASSERT_TRUE(CreateDirectory(u"\\D"));
  Write(u"\\D\\x", "old", true);
  ASSERT_TRUE(SyncDirectory(u"\\D"));
  test::StartPowerCutLog();
  Write(u"\\D\\x_tmp", "new", true);
  ASSERT_TRUE(MoveFile(u"\\D\\x", u"\\D\\x_bak"));
  ASSERT_TRUE(MoveFile(u"\\D\\x_tmp", u"\\D\\x"));
  ASSERT_TRUE(DeleteFile(u"\\D\\x_bak"));
  std::vector<std::string> seen;
  test::SetPowerCutKeepNames([&seen](const test::UnsyncedNameChange& c) {
    seen.push_back(c.kind + " " + c.from + ">" + c.to);
    return c.index != 0;
  });
  test::CutPowerNow();
  EXPECT_EQ(seen, (std::vector<std::string>{"create >D/x_tmp", "rename D/x>D/x_bak", "rename D/x_tmp>D/x",
                                            "delete >D/x_bak"}));
  // Replayed without x_tmp: x went aside and then away, nothing came in.
  EXPECT_EQ(Host("/D/x"), "<missing>");
  EXPECT_EQ(Host("/D/x_tmp"), "<missing>");
  EXPECT_EQ(Host("/D/x_bak"), "<missing>");
}

TEST_F(PowerCutTest, UnsyncedDataAndNamesAreLost) {
  ASSERT_TRUE(CreateDirectory(u"\\D"));
  Write(u"\\D\\old", "old");
  Write(u"\\D\\moved", "m");
  Write(u"\\D\\gone", "g");
  test::StartPowerCutLog();

  Write(u"\\D\\old", "new, never synced");
  Write(u"\\D\\synced", "data synced, name not", true);
  Write(u"\\D\\named", "name synced, data not");
  ASSERT_TRUE(MoveFile(u"\\D\\moved", u"\\D\\moved2"));
  ASSERT_TRUE(DeleteFile(u"\\D\\gone"));
  ASSERT_TRUE(CreateDirectory(u"\\E"));
  Write(u"\\E\\in-new-folder", "x", true);
  ASSERT_TRUE(SyncDirectory(u"\\E"));  // the folder itself was never synced in its parent
  ASSERT_TRUE(SyncDirectory(u"\\D"));  // names of D: named, synced, moved2; gone deleted
  Write(u"\\D\\late", "after the folder sync", true);
  test::CutPowerNow();

  EXPECT_EQ(Host("/D/old"), "old");  // rewritten in place, never synced
  EXPECT_EQ(Host("/D/synced"), "data synced, name not");
  EXPECT_EQ(Host("/D/named"), "");
  EXPECT_EQ(Host("/D/moved"), "<missing>");
  EXPECT_EQ(Host("/D/moved2"), "m");
  EXPECT_EQ(Host("/D/gone"), "<missing>");
  EXPECT_EQ(Host("/D/late"), "<missing>");
  EXPECT_EQ(Host("/E/in-new-folder"), "<missing>");
}

TEST_F(PowerCutTest, AKeptWriterSyncsWhatItWrote) {
  Write(u"\\log", std::string(8, '0'), true);
  test::StartPowerCutLog();
  auto writer = OpenFileWriter(u"\\log");
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->WriteAt(2, "ab"));
  ASSERT_TRUE(writer->Sync());
  ASSERT_TRUE(writer->WriteAt(5, "c"));
  test::CutPowerNow();
  EXPECT_EQ(Host("/log"), "00ab0000");
}

TEST_F(PowerCutTest, NothingSyncedMeansTheStartingState) {
  ASSERT_TRUE(CreateDirectory(u"\\D"));
  Write(u"\\D\\a", "a0");
  test::StartPowerCutLog();
  Write(u"\\D\\a_tmp", "a1");
  ASSERT_TRUE(MoveFile(u"\\D\\a", u"\\D\\a_bak"));
  ASSERT_TRUE(MoveFile(u"\\D\\a_tmp", u"\\D\\a"));
  ASSERT_TRUE(DeleteFile(u"\\D\\a_bak"));
  test::CutPowerNow();
  EXPECT_EQ(Host("/D/a"), "a0");
  EXPECT_EQ(Host("/D/a_tmp"), "<missing>");
  EXPECT_EQ(Host("/D/a_bak"), "<missing>");
}

TEST_F(PowerCutTest, SyncVolumeKeepsEverythingAndAReusedInodeIsANewFile) {
  ASSERT_TRUE(CreateDirectory(u"\\D"));
  Write(u"\\D\\keep", "k");
  test::StartPowerCutLog();
  ASSERT_TRUE(CreateDirectory(u"\\D\\S"));
  Write(u"\\D\\S\\f", "f");
  ASSERT_TRUE(SyncVolume(u"\\D"));
  // "keep" goes; a new file may take its inode number and is synced by data
  // only: "keep" still comes back with its own content.
  ASSERT_TRUE(DeleteFile(u"\\D\\keep"));
  Write(u"\\D\\other", "other", true);
  test::CutPowerNow();
  EXPECT_EQ(Host("/D/S/f"), "f");
  EXPECT_EQ(Host("/D/keep"), "k");
  EXPECT_EQ(Host("/D/other"), "<missing>");
}

// Another thread writes while a volume sync runs: only what stood when the
// sync began, and what was synced by itself meanwhile, is sure to be on the
// disk when it ends.
TEST_F(PowerCutTest, AVolumeSyncKeepsWhatStoodWhenItBegan) {
  ASSERT_TRUE(CreateDirectory(u"\\D"));
  test::StartPowerCutLog();
  Write(u"\\D\\before", "b");
  const uint64_t token = powercut::BeginSyncAll();
  ASSERT_NE(token, 0u);
  Write(u"\\D\\during", "d");
  Write(u"\\D\\before", "rewritten during");
  Write(u"\\D\\synced", "s", true);
  ASSERT_TRUE(SyncDirectory(u"\\D"));
  powercut::SyncedAll(token);
  test::CutPowerNow();
  EXPECT_EQ(Host("/D/before"), "b");
  EXPECT_EQ(Host("/D/during"), "");  // its name was synced by the folder's sync, not its data
  EXPECT_EQ(Host("/D/synced"), "s");
}

TEST_F(PowerCutTest, TheCutComesAtTheChosenChange) {
  ASSERT_TRUE(CreateDirectory(u"\\D"));
  Write(u"\\D\\a", "a0");
  test::StartPowerCutLog();
  auto steps = [&] {
    Write(u"\\D\\b", "b", true);  // open, write, sync: three changes
    ASSERT_TRUE(SyncDirectory(u"\\D"));
    auto mapped = MappedFile::Open(u"\\D\\a", MappedFile::Mode::kOpenExisting, 0);
    ASSERT_NE(mapped, nullptr);
    mapped->data()[0] = 'X';
    ASSERT_TRUE(mapped->Flush(0, 1));
    mapped->data()[1] = 'Y';  // never flushed
  };
  steps();
  const uint64_t total = test::PowerCutChanges();
  EXPECT_EQ(total, 5u);
  test::CutPowerNow();
  EXPECT_EQ(Host("/D/a"), "X0");
  EXPECT_EQ(Host("/D/b"), "b");

  // Cut before the folder sync: "b" has its data but not its name.
  ASSERT_TRUE(DeleteFile(u"\\D\\b"));
  test::StartPowerCutLog();
  bool cut = false;
  test::SetPowerCutAt(4, [&] { cut = true; });
  steps();
  EXPECT_TRUE(cut);
  EXPECT_EQ(Host("/D/b"), "<missing>");
}

// A mapped file's flush keeps the pages holding its range, no others.
TEST_F(PowerCutTest, AMappedFlushKeepsThePagesOfItsRange) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  Write(u"\\m", std::string(4 * page, '0'), true);
  test::StartPowerCutLog();
  auto mapped = MappedFile::Open(u"\\m", MappedFile::Mode::kOpenExisting, 0);
  ASSERT_NE(mapped, nullptr);
  for (size_t i = 0; i < 4; ++i) mapped->data()[i * page + 1] = static_cast<uint8_t>('a' + i);
  ASSERT_TRUE(mapped->Flush(page + 1, page));
  mapped.reset();
  test::CutPowerNow();
  std::string want(4 * page, '0');
  want[page + 1] = 'b';
  want[2 * page + 1] = 'c';
  EXPECT_EQ(Host("/m"), want);
}

// The cut puts a changed file back while the process's other threads may
// still read its mapped view: the file never gets shorter on the way (a
// read past its end would kill the process before the cut's handler runs).
TEST_F(PowerCutTest, ACutRestoresAMappedFileWhileAnotherThreadReadsIt) {
  const size_t size = 8u << 20;
  Write(u"\\m", std::string(size, '0'), true);
  const pid_t child = ::fork();
  if (child == 0) {
    test::StartPowerCutLog();
    auto mapped = MappedFile::Open(u"\\m", MappedFile::Mode::kOpenExisting, 0);
    if (!mapped) _exit(2);
    mapped->data()[size - 1] = 'x';  // unsynced: the cut rewrites the file
    std::atomic<bool> reading{false};
    std::thread reader([&] {
      for (volatile uint8_t* last = mapped->data() + size - 1;; reading = true) (void)*last;
    });
    while (!reading) {
    }
    test::CutPowerNow();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(Host("/m"), std::string(size, '0'));
}

TEST_F(PowerCutTest, ChangeCountsFollowWritesMovesAndDeletes) {
  Write(u"\\f", "1");
  uint64_t c0 = ChangeCount(u"\\F");
  EXPECT_EQ(ChangeCount(u"\\f"), c0);
  Write(u"\\f", "2");
  uint64_t c1 = ChangeCount(u"\\f");
  EXPECT_NE(c1, c0);
  ASSERT_TRUE(MoveFile(u"\\f", u"\\g"));
  uint64_t c2 = ChangeCount(u"\\f");
  EXPECT_NE(c2, c1);
  ASSERT_TRUE(DeleteFile(u"\\g"));
  EXPECT_EQ(ChangeCount(u"\\f"), c2);
}

TEST_F(PowerCutTest, KeptFoldersFollowRemovalAndCase) {
  ASSERT_TRUE(CreateDirectory(u"\\Dir"));
  Write(u"\\dir\\a", "1");
  EXPECT_EQ(Host("/Dir/a"), "1");
  ASSERT_TRUE(DeleteFile(u"\\DIR\\A"));
  ASSERT_TRUE(RemoveDirectory(u"\\dir"));
  ASSERT_TRUE(CreateDirectory(u"\\dIR"));
  Write(u"\\dir\\a", "2");
  EXPECT_EQ(Host("/dIR/a"), "2");
  // A name missing in exact case is found through the folder's listing, also
  // after this process changed the folder.
  Write(u"\\dir\\Mixed", "m");
  FILE* f = WFopen(u"\\DIR\\MIXED", u"rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  ASSERT_TRUE(MoveFile(u"\\dir\\mixed", u"\\dir\\Other"));
  EXPECT_EQ(GetFileAttributes(u"\\dir\\mixed"), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributes(u"\\dir\\OTHER"), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace plat
