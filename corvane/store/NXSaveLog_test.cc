// The save log: a single save is durable by its record alone, a start after a
// cut puts back what the record says, torn records and those of an earlier
// generation are not replayed, both halves replay in the order of their
// generations (and a log of one area as one), a half synced behind the saves
// is voided only while it keeps its generation, and a cut at any change
// around saves (half switches and the syncs behind them among them), the
// checkpoints that later changes cause, and the replay itself leaves what was
// acknowledged.
#include "corvane/store/NXSaveLog.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/NXPowerCutTestSupport_test.h"
#include "corvane/store/NXStorageInterface.h"
#include "corvane/store/NXStorageSet.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"
#include "platform/sync/NamedMutex.h"
#include "platform/testing/TestDeviceRoot.h"

namespace savelog_test {

namespace fs = std::filesystem;
using Folder = std::unique_ptr<NXFolderInterface>;
using Message = std::unique_ptr<NXMessageInterface>;
using I = NXMessageInterface;

using store_test::CutStride;
using store_test::MakeStoreWithTrays;
using store_test::OpenStore;
using store_test::SubjectOf;

// Subjects from "L" on are mails of 300 KB: three fill a half of the log.
std::string Text(const std::string& subject) {
  return "Subject: " + subject + "\r\n\r\n" + std::string(subject[0] == 'L' ? 300000 : 700, subject.back()) + "\r\n";
}

bool Save(NXStorageInterface& store, uint32_t folder, const std::string& subject) {
  Folder f(store.OpenFolder(folder));
  I::Attributes a;
  a.mask = I::kUnread;
  a.unread = 0;
  uint32_t id = 0;
  return f && f->StoreMessage(a, Text(subject), &id);
}

struct Listed {
  uint32_t folder;
  uint32_t id;
  uint8_t unread;
};

// subject -> where it is listed; failures for anything listed twice, not
// reading, or not reading as written.
std::map<std::string, Listed> Walk(NXStorageInterface& store) {
  std::map<std::string, Listed> seen;
  for (uint32_t folder = 1; folder <= 4; ++folder) {
    Folder f(store.OpenFolder(folder));
    if (!f) {
      ADD_FAILURE() << "folder " << folder << " does not open: " << std::hex << store.GetErrorInfo();
      continue;
    }
    std::vector<uint32_t> ids;
    EXPECT_TRUE(f->GetMessageIds(&ids));
    std::vector<NXFolderInterface::FolderMsgHeader> headers(ids.size() + 1);
    EXPECT_TRUE(f->LoadMessageHeader(headers.data(), static_cast<uint32_t>(ids.size())));
    for (uint32_t id : ids) {
      Message m(store.OpenMessage(id));
      std::string text;
      if (!m || !m->Read(&text)) {
        ADD_FAILURE() << "message " << id << " does not read";
        continue;
      }
      const std::string subject = SubjectOf(text);
      EXPECT_EQ(text, Text(subject)) << "message " << id << " empty or mixed";
      I::Attributes a;
      a.mask = I::kUnread;
      m->GetAttributes(&a);
      EXPECT_TRUE(seen.emplace(subject, Listed{folder, id, a.unread}).second) << subject << " listed twice";
    }
  }
  return seen;
}

class SaveLogTest : public plat::test::DeviceRootTest {
 protected:
  void SetUp() override {
    auto store = MakeStoreWithTrays();
    ASSERT_TRUE(store);
    ASSERT_TRUE(Save(*store, 1, "old"));
  }
  void TearDown() override { plat::test::StopPowerCutLog(); }

  std::string Host(const std::string& rel) { return root_.Host(rel); }
  void CopyTree(const std::string& from, const std::string& to) {
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive);
  }

  using Work = std::function<int(const std::function<void(const std::string&)>&)>;
  // Cuts `work` before each change in turn (by the stride) and checks that
  // the store then holds what was acknowledged; the number of cuts made.
  int CutAtEveryChange(const Work& work);

  // Runs `work` in a child in power-cut mode, cut before change `cut` (0:
  // never; the child cuts the power itself at the end). Its acknowledged
  // steps; the child's exit code in *code.
  std::string InChild(uint64_t cut, const std::function<int(const std::function<void(const std::string&)>&)>& work,
                      int* code) {
    int ack[2];
    EXPECT_EQ(::pipe(ack), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(ack[0]);
      plat::test::StartPowerCutLog();
      if (cut) plat::test::SetPowerCutAt(cut, [] { _exit(0); });
      auto note = [&](const std::string& line) {
        const std::string l = line + "\n";
        if (::write(ack[1], l.data(), l.size()) != static_cast<ssize_t>(l.size())) _exit(5);
      };
      const int r = work(note);
      if (r != 0) _exit(r);
      if (!cut) {
        plat::test::CutPowerNow();
        _exit(0);
      }
      _exit(1);  // the work ended uncut
    }
    ::close(ack[1]);
    std::string acks;
    *code = plat::test::CollectChild(child, ack[0], &acks);
    return acks;
  }
};

// The tests that cut at every change: a suite of their own, which CTest
// splits into entries run side by side (CORVANE_CUT_SHARD).
class SaveLogCutTest : public SaveLogTest {};

TEST_F(SaveLogTest, ASaveThatACutLostInItsFilesIsPutBackAtTheNextStart) {
  const std::string list_before = plat::test::ReadHostFile(Host("/S/TREE/01/00.msg"));
  int code = 0;
  const std::string acks = InChild(
      0,
      [](const auto& note) {
        auto store = OpenStore();
        if (!store || !Save(*store, 1, "A") || !Save(*store, 2, "B")) return 10;
        note("saved");
        (void)store.release();  // the power goes with the store still open
        return 0;
      },
      &code);
  ASSERT_EQ(code, 0);
  ASSERT_EQ(acks, "saved\n");
  // The saves synced nothing of the store's own files: the cut took them.
  EXPECT_EQ(plat::test::ReadHostFile(Host("/S/TREE/01/00.msg")), list_before);

  auto store = OpenStore();
  ASSERT_TRUE(store);
  auto seen = Walk(*store);
  EXPECT_EQ(seen.count("A") ? seen["A"].folder : 0u, 1u);
  EXPECT_EQ(seen.count("B") ? seen["B"].folder : 0u, 2u);
  EXPECT_EQ(seen.size(), 3u);
  // Replayed once: a second start finds the same.
  store.reset();
  store = OpenStore();
  ASSERT_TRUE(store);
  EXPECT_EQ(Walk(*store).size(), 3u);
}

TEST_F(SaveLogTest, AMailTooLargeForTheLogIsSavedWithItsOwnSyncs) {
  const std::string big = Text("B") + std::string(NXSaveLog::kLogBytes, 'b');
  int code = 0;
  InChild(
      0,
      [&](const auto&) {
        auto store = OpenStore();
        Folder inbox(store ? store->OpenFolder(1) : nullptr);
        I::Attributes a;
        a.mask = I::kUnread;
        uint32_t id = 0;
        if (!inbox || !Save(*store, 1, "A") || !inbox->StoreMessage(a, big, &id)) return 10;
        (void)store.release();
        return 0;
      },
      &code);
  ASSERT_EQ(code, 0);
  // Synced by the save itself, the small one before it with the log's
  // checkpoint: a start without the log would find both.
  fs::remove(Host("/S/SaveLog.dat"));
  auto store = OpenStore();
  ASSERT_TRUE(store);
  Folder inbox(store->OpenFolder(1));
  std::vector<uint32_t> ids;
  ASSERT_TRUE(inbox && inbox->GetMessageIds(&ids));
  std::set<std::string> texts;
  for (uint32_t id : ids) {
    Message m(store->OpenMessage(id));
    std::string text;
    if (m && m->Read(&text)) texts.insert(text);
  }
  EXPECT_TRUE(texts.count(big));
  EXPECT_TRUE(texts.count(Text("A")));
}

TEST_F(SaveLogTest, ALogOfAnotherSizeIsMadeAfreshAndStopsNoSave) {
  plat::test::WriteHostFile(Host("/S/SaveLog.dat"), "short");
  auto store = OpenStore();
  ASSERT_TRUE(store);
  EXPECT_TRUE(Save(*store, 1, "A"));
  EXPECT_EQ(fs::file_size(Host("/S/SaveLog.dat")), NXSaveLog::kLogBytes);
  EXPECT_EQ(Walk(*store).count("A"), 1u);
}

TEST_F(SaveLogTest, TornRecordsAndThoseOfAnEarlierGenerationAreNotReplayed) {
  // The log as a save leaves it, then closed (a checkpoint: the next generation).
  {
    auto store = OpenStore();
    ASSERT_TRUE(store && Save(*store, 1, "A"));
  }
  const std::string log = Host("/S/SaveLog.dat");
  auto generation = [&] {
    const std::string head = plat::test::ReadHostFile(log);
    uint64_t g = 0;
    for (int i = 7; i >= 0; --i) g = g << 8 | static_cast<uint8_t>(head[8 + i]);
    return g;
  };
  auto write = [](const char16_t* path, const std::string& data) {
    NXSaveLog::Write w;
    w.path = path;
    w.data = data;
    return std::vector<NXSaveLog::Write>{w};
  };
  auto put = [&](const std::string& records) {
    std::string bytes = plat::test::ReadHostFile(log);
    bytes.replace(NXSaveLog::kHeaderBytes, records.size(), records);
    plat::test::WriteHostFile(log, bytes);
  };
  struct Case {
    const char* what;
    int torn;          // record number whose body is spoilt, 0 none
    int generation;    // added to the log's generation
    int second;        // number of the second record
    bool first_kept, second_kept;
  } cases[] = {
      {"both whole", 0, 0, 2, true, true},
      {"earlier generation", 0, -1, 2, false, false},
      {"second torn", 2, 0, 2, true, false},
      {"first torn: the second is not reached", 1, 0, 2, false, false},
      {"second out of number", 0, 0, 3, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::DeleteFile(u"\\S\\x1");
    plat::DeleteFile(u"\\S\\x2");
    const uint64_t g = generation() + c.generation;
    std::string first = NXSaveLog::EncodeRecord(write(u"\\S\\x1", "one"), g, 1);
    std::string second = NXSaveLog::EncodeRecord(write(u"\\S\\x2", "two"), g, c.second);
    if (c.torn == 1) first.back() ^= 1;
    if (c.torn == 2) second.back() ^= 1;
    put(first + second);
    auto store = OpenStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(fs::exists(Host("/S/x1")), c.first_kept);
    EXPECT_EQ(fs::exists(Host("/S/x2")), c.second_kept);
    if (c.first_kept) {
      EXPECT_EQ(plat::test::ReadHostFile(Host("/S/x1")), "one");
    }
  }
  // A replayed record is void afterwards: what changed the file since stays.
  plat::test::WriteHostFile(Host("/S/x1"), "later");
  auto store = OpenStore();
  ASSERT_TRUE(store);
  EXPECT_EQ(plat::test::ReadHostFile(Host("/S/x1")), "later");
}

// The work around the log: saves (records), then changes of the same files
// that are not saves (each first checkpoints the log, or a replay would put
// the older content back over them), then more saves and the close.
int LogWork(const std::function<void(const std::string&)>& note) {
  auto store = OpenStore();
  if (!store) return 10;
  if (!Save(*store, 1, "A")) return 11;
  note("C A 1");
  std::map<std::string, Listed> seen = Walk(*store);
  if (!seen.count("A") || !store->MoveMessage(seen["A"].id, 3)) return 12;
  note("M A 3");
  if (!Save(*store, 1, "B") || !Save(*store, 1, "C")) return 13;
  note("C B 1");
  note("C C 1");
  seen = Walk(*store);
  {
    Message m(store->OpenMessage(seen["B"].id));
    I::Attributes a;
    a.mask = I::kUnread;
    a.unread = 1;
    if (!m || !m->SetAttributes(a)) return 14;
  }
  note("U B");
  if (!store->RemoveMessage(seen["old"].id)) return 15;
  note("R old");
  if (!Save(*store, 1, "D")) return 16;
  note("C D 1");
  store.reset();
  return 0;
}

// Acknowledged: C (saved into a folder), M (moved; under way: either folder),
// U (marked unread), R (removed; under way: either).
void CheckAcknowledged(NXStorageInterface& store, const std::string& acks) {
  std::map<std::string, Listed> seen = Walk(store);
  std::istringstream in(acks);
  std::string op, what;
  std::map<std::string, uint32_t> saved, moved;
  std::set<std::string> done;
  while (in >> op >> what) {
    done.insert(op + " " + what);
    if (op == "C") in >> saved[what];
    if (op == "M") in >> moved[what];
  }
  for (const auto& [subject, folder] : saved) {
    const uint32_t at = seen.count(subject) ? seen[subject].folder : 0u;
    if (moved.count(subject)) {
      EXPECT_EQ(at, moved[subject]) << subject;
    } else if (subject == "A") {
      EXPECT_TRUE(at == folder || at == 3) << subject << " in " << at;
    } else {
      EXPECT_EQ(at, folder) << subject;
    }
  }
  if (done.count("U B")) {
    EXPECT_EQ(seen.count("B") ? seen["B"].unread : 0, 1) << "B unread";
  }
  if (done.count("R old")) {
    EXPECT_EQ(seen.count("old"), 0u) << "old removed";
  }
  // A save cut after its record may be there unacknowledged; nothing else.
  for (const auto& [subject, listed] : seen)
    EXPECT_TRUE(std::string("ABCD").find(subject) != std::string::npos || subject == "old" || subject[0] == 'L')
        << subject;
}

int SaveLogTest::CutAtEveryChange(const Work& work) {
  const std::string start = Host("/start");
  CopyTree(Host("/S"), start);
  int cuts = 0;
  const store_test::CutPoints points = store_test::CutPointsOfThisRun();
  for (uint64_t n = points.first;; n += points.step) {
    SCOPED_TRACE("cut before change " + std::to_string(n));
    CopyTree(start, Host("/S"));
    int code = 0;
    const std::string acks = InChild(n, work, &code);
    EXPECT_TRUE(code == 0 || code == 1) << "the work failed on its own: " << code;
    auto store = OpenStore();
    EXPECT_TRUE(store) << std::hex << GetCorvaneError();
    if (!store || HasFailure()) break;
    CheckAcknowledged(*store, acks);
    store.reset();
    if (HasFailure() || code == 1) break;
    ++cuts;
  }
  return cuts;
}

TEST_F(SaveLogCutTest, EveryCutAroundSavesCheckpointsAndCloseKeepsWhatWasAcknowledged) {
  EXPECT_GT(CutAtEveryChange(LogWork), 20 / static_cast<int>(CutStride() * store_test::CutPointsOfThisRun().shards));
}

// Large saves, into two folders in turn: the log's halves fill and switch
// twice, each full half synced behind the saves that follow (or by the save
// that finds it still live), then the close.
int HalvesWork(const std::function<void(const std::string&)>& note) {
  auto store = OpenStore();
  if (!store) return 10;
  for (int i = 1; i <= 7; ++i) {
    const uint32_t folder = 1 + i % 2;
    const std::string subject = "L" + std::to_string(i);
    if (!Save(*store, folder, subject)) return 11;
    note("C " + subject + " " + std::to_string(folder));
  }
  store.reset();
  return 0;
}

TEST_F(SaveLogCutTest, EveryCutWhileHalvesSwitchAndSyncBehindKeepsWhatWasAcknowledged) {
  EXPECT_GT(CutAtEveryChange(HalvesWork), 60 / static_cast<int>(CutStride() * store_test::CutPointsOfThisRun().shards));
}

// The log file as a test writes it: a slot per half and records from each
// half's start.
struct HalfState {
  uint64_t generation;
  bool live;
  std::vector<std::string> records;  // of this generation, numbered from 1
};

std::vector<NXSaveLog::Write> WholeWrite(const char16_t* path, const std::string& data) {
  NXSaveLog::Write w;
  w.path = path;
  w.data = data;
  return {w};
}

std::vector<NXSaveLog::Write> RangeWrite(const char16_t* path, uint64_t offset, const std::string& data) {
  NXSaveLog::Write w;
  w.path = path;
  w.whole = false;
  w.offset = offset;
  w.data = data;
  return {w};
}

TEST_F(SaveLogTest, BothHalvesReplayLowerGenerationFirstAndALogOfOneAreaAsOne) {
  using W = std::vector<NXSaveLog::Write>;
  auto records = [](uint64_t g, const std::vector<W>& writes) {
    std::vector<std::string> out;
    for (size_t i = 0; i < writes.size(); ++i) out.push_back(NXSaveLog::EncodeRecord(writes[i], g, i + 1));
    return out;
  };
  // Larger than a half: only a log of one area holds it.
  const std::string big(NXSaveLog::kHalfBytes + 1000, 'g');
  struct Case {
    const char* what;
    HalfState halves[2];
    std::string legacy;  // records of a one-area log of generation 3 (then no halves)
    std::string x, y;    // \S\x and \S\y afterwards ("-": absent)
  } cases[] = {
      {"half 1 newer: its whole file, after half 0's",
       {{5, true, records(5, {WholeWrite(u"\\S\\x", "aaaa"), WholeWrite(u"\\S\\y", "y0")})},
        {6, true, records(6, {WholeWrite(u"\\S\\x", "bbbb")})}},
       "", "bbbb", "y0"},
      {"half 0 newer: its bytes over half 1's whole file",
       {{8, true, records(8, {RangeWrite(u"\\S\\x", 1, "B")})},
        {7, true, records(7, {WholeWrite(u"\\S\\x", "aaaa")})}},
       "", "aBaa", "-"},
      {"half 1 newer with the bytes",
       {{7, true, records(7, {WholeWrite(u"\\S\\x", "aaaa")})},
        {8, true, records(8, {RangeWrite(u"\\S\\x", 2, "C")})}},
       "", "aaCa", "-"},
      {"older half voided: its records stay out",
       {{5, false, records(5, {WholeWrite(u"\\S\\x", "aaaa"), WholeWrite(u"\\S\\y", "y0")})},
        {6, true, records(6, {WholeWrite(u"\\S\\x", "bbbb")})}},
       "", "bbbb", "-"},
      {"a log of one area, a record past the first half",
       {{0, false, {}}, {0, false, {}}},
       NXSaveLog::EncodeRecord(WholeWrite(u"\\S\\x", "aaaa"), 3, 1) +
           NXSaveLog::EncodeRecord(WholeWrite(u"\\S\\y", big), 3, 2),
       "aaaa", big},
  };
  const std::string log = Host("/S/SaveLog.dat");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::DeleteFile(u"\\S\\x");
    plat::DeleteFile(u"\\S\\y");
    std::string bytes(NXSaveLog::kLogBytes, '\0');
    if (!c.legacy.empty()) {
      std::string head = "CRVNSLG1";
      for (int i = 0; i < 8; ++i) head.push_back(static_cast<char>(i == 0 ? 3 : 0));
      uint32_t crc = 0;
      {
        // The zip CRC-32 of the 16 bytes, bit by bit.
        crc = ~0u;
        for (unsigned char ch : head) {
          crc ^= ch;
          for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }
        crc = ~crc;
      }
      for (int i = 0; i < 4; ++i) head.push_back(static_cast<char>(crc >> (8 * i)));
      bytes.replace(0, head.size(), head);
      bytes.replace(NXSaveLog::kHeaderBytes, c.legacy.size(), c.legacy);
    }
    for (int h = 0; h < 2; ++h) {
      const HalfState& half = c.halves[h];
      if (half.generation == 0) continue;
      const std::string slot = NXSaveLog::EncodeSlot(half.generation, half.live);
      bytes.replace(NXSaveLog::kSlotAt[h], slot.size(), slot);
      uint64_t at = NXSaveLog::kHeaderBytes + h * NXSaveLog::kHalfBytes;
      for (const std::string& r : half.records) {
        bytes.replace(at, r.size(), r);
        at += r.size();
      }
    }
    plat::test::WriteHostFile(log, bytes);
    {
      auto store = OpenStore();
      ASSERT_TRUE(store);
    }
    for (const auto& [name, want] : {std::pair{"/S/x", c.x}, std::pair{"/S/y", c.y}}) {
      if (want == "-") {
        EXPECT_FALSE(fs::exists(Host(name))) << name;
      } else {
        EXPECT_TRUE(plat::test::ReadHostFile(Host(name)) == want) << name;
      }
    }
    // Replayed once, and the log is left in halves: what changes a file
    // afterwards stays.
    plat::test::WriteHostFile(Host("/S/x"), "later");
    {
      auto store = OpenStore();
      ASSERT_TRUE(store);
      EXPECT_TRUE(Save(*store, 1, "A"));
    }
    EXPECT_EQ(plat::test::ReadHostFile(Host("/S/x")), "later");
    EXPECT_EQ(plat::test::ReadHostFile(log).substr(0, 8), "CRVNSLG2");
  }
}

// Two users of one store, as two processes are: the first fills half 0 and
// leaves it to its thread, whose void must wait (the test holds the lock);
// the second, knowing nothing of that thread, fills half 1, finds half 0
// still live and checkpoints it itself, then saves into it with a new
// generation. The thread, let go, must leave that half alone; after a cut
// every save is there.
TEST_F(SaveLogTest, AHalfSyncedBehindIsVoidedOnlyWhileItKeepsItsGeneration) {
  const std::string big(NXSaveLog::kHalfBytes / 3 - 200, 'x');  // three records to a half
  auto save = [](NXSaveLog& log, const char16_t* path, const std::string& data) {
    if (!log.Append(WholeWrite(path, data))) return false;
    bool opened = false;
    const bool ok = plat::WriteWholeFile(path, {data}, &opened);  // unsynced, as a save writes
    log.EndApply();
    return ok;
  };
  int code = 0;
  const std::string acks = InChild(
      0,
      [&](const auto& note) {
        auto first = NXSaveLog::Open(u"\\S");
        auto second = NXSaveLog::Open(u"\\S");
        plat::NamedMutex mutex(u"NXSaveLog Mutex");
        if (!first || !second || !first->Settle()) return 10;
        const uint64_t on_save = NXSaveLog::Checkpoints().onSave;
        if (!mutex.Lock()) return 11;
        for (const char16_t* p : {u"\\S\\a", u"\\S\\b", u"\\S\\c", u"\\S\\d"})
          if (!save(*first, p, big + char(p[3]))) return 12;
        // Half 1 now; half 0 waits for its void.
        for (const char16_t* p : {u"\\S\\e", u"\\S\\f", u"\\S\\g", u"\\S\\a"})
          if (!save(*second, p, big + char(p[3]) + "2")) return 13;
        if (NXSaveLog::Checkpoints().onSave != on_save + 1) return 14;
        mutex.Unlock();
        first->WaitBehind();
        second->WaitBehind();
        // The first's thread left half 0 live: it holds the second's saves.
        note(plat::test::ReadHostFile(Host("/S/SaveLog.dat"))[16] == 1 ? "live" : "void");
        // The power goes with both open.
        (void)first.release();
        (void)second.release();
        return 0;
      },
      &code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(acks, "live\n");
  auto log = NXSaveLog::Open(u"\\S");
  ASSERT_TRUE(log && log->Replay());
  for (const auto& [name, want] : {std::pair{"/S/a", big + "a2"}, std::pair{"/S/b", big + "b"},
                                   std::pair{"/S/d", big + "d"}, std::pair{"/S/g", big + "g2"}})
    EXPECT_TRUE(plat::test::ReadHostFile(Host(name)) == want) << name;
}

// A child forked while the log's thread syncs a full half would find that
// sync under way with no thread to end it, and wait for it for ever.
TEST_F(SaveLogTest, AForkWaitsForTheSyncBehindTheSaves) {
  const std::string big(NXSaveLog::kHalfBytes / 3 - 200, 'x');
  auto log = NXSaveLog::Open(u"\\S");
  ASSERT_TRUE(log);
  for (const char16_t* p : {u"\\S\\a", u"\\S\\b", u"\\S\\c", u"\\S\\d"}) {
    ASSERT_TRUE(log->Append(WholeWrite(p, big)));
    bool opened = false;
    EXPECT_TRUE(plat::WriteWholeFile(p, {big}, &opened));
    log->EndApply();
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(30);
    _exit(log->Settle() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

TEST_F(SaveLogCutTest, ACutDuringTheReplayReplaysAgain) {
  // Saves whose files a cut took: the log alone holds them.
  int code = 0;
  std::string acks = InChild(
      0,
      [](const auto& note) {
        auto store = OpenStore();
        for (const char* s : {"A", "B", "C"}) {
          if (!store || !Save(*store, 1, s)) return 10;
          note(std::string("C ") + s + " 1");
        }
        (void)store.release();
        return 0;
      },
      &code);
  ASSERT_EQ(code, 0);
  const std::string cut_state = Host("/cut");
  CopyTree(Host("/S"), cut_state);
  int cuts = 0;
  const store_test::CutPoints points = store_test::CutPointsOfThisRun();
  for (uint64_t n = points.first;; n += points.step) {
    SCOPED_TRACE("cut before change " + std::to_string(n));
    CopyTree(cut_state, Host("/S"));
    const std::string none = InChild(
        n,
        [](const auto&) {
          auto store = OpenStore();  // the replay
          return store ? 0 : 10;
        },
        &code);
    ASSERT_TRUE(code == 0 || code == 1) << code;
    auto store = OpenStore();
    ASSERT_TRUE(store) << std::hex << GetCorvaneError();
    CheckAcknowledged(*store, acks);
    store.reset();
    if (HasFailure() || code == 1) break;
    ++cuts;
  }
  // A shard of a short replay may hold only its uncut end.
  EXPECT_GE(cuts, 10 / static_cast<int>(CutStride() * points.shards));
}

}  // namespace savelog_test
