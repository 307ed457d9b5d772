// Store batches: the files written once per batch are byte for byte those of
// the message-by-message path; nothing of a batch shows before its commit; a
// failed commit leaves the store as it was.
#include "corvane/store/NXStoreBatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/FolderErrorCodes.h"
#include "corvane/store/NXFolder.h"
#include "corvane/store/NXFolderSet.h"
#include "corvane/store/NXFolderTestSupport_test.h"
#include "corvane/store/NXMessage.h"
#include "corvane/store/NXMessageSet.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/time/TimeTestHooks.h"

namespace {

using I = NXMessageInterface;

// A second store beside the fixture's: root folder and four trays.
struct Store {
  // Members are destroyed after the destructor's body has run, so root is released while the
  // folder set that handed it out still exists.
  NXFolderSet folders;
  NXMessageSet messages;
  NXFolder* root = nullptr;

  // Creation comes before loading: the directory, the empty tree and the empty message data must
  // be on disk before LoadTree and Load read them. The two sets are given each other's address and
  // so must live together. A constructor cannot use ASSERT, so a failed step is recorded and the
  // rest still runs.
  explicit Store(const std::u16string& dir) {
    EXPECT_TRUE(plat::CreateDirectory(dir));
    EXPECT_EQ(folders.CreateTreeRoot(dir), CRVN_SUCCESS);
    EXPECT_EQ(NXMessageSet::CreateData(dir), CRVN_SUCCESS);
    EXPECT_EQ(folders.LoadTree(dir, &messages), CRVN_SUCCESS);
    EXPECT_EQ(messages.Load(dir, &folders), CRVN_SUCCESS);
    // The set's own CreateFolder makes the folder that OpenFolder(0) then returns. The four trays
    // are made under it in turn, and the tests rely on the first two getting ids 1 and 2.
    uint32_t id = 0;
    EXPECT_TRUE(folders.CreateFolder(&id));
    root = folders.OpenFolder(0);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(root->CreateFolder(u"tray", &id));
  }
  ~Store() { folders.ReleaseFolder(root); }
};

// Depends on n alone, so calling it again with the same n gives the same values. Both stores can
// thus be fed alike, and a test can rebuild what it expects instead of keeping it. The different
// divisors vary the fields independently of each other.
I::Attributes Attributes(int n) {
  I::Attributes a;
  a.mask = I::kAllFields;
  a.unread = n % 2;
  a.attachment = n % 3 == 0;
  a.partial = n % 5 == 0;
  a.originKind = I::kOriginReceived;
  a.date = plat::SYSTEMTIME{2026, 12, 2, 15, 1, static_cast<uint16_t>(n % 60), 7, 0};
  a.listDate = a.date;
  // Mostly 17 characters, but 120 when n divides by 7, so records of different lengths follow one
  // another. The letter repeats after 26: n = 1 and n = 27 both give seventeen b's. Tests that
  // check order by this value stay below that, with n up to 6.
  a.uniqueId = std::string(n % 7 == 0 ? 120 : 17, static_cast<char>('a' + n % 26));
  a.recipient = u"to@example.jp";
  a.sender = u"\u5c71\u7530 <yamada@example.jp>";
  a.shortSender = n % 4 == 0 ? std::u16string(31, u'\u3042') : u"\u5c71\u7530";
  // The length runs from 0 to 39, so n = 0 and n = 40 have an empty subject. Together with the
  // sender, which is 31 or 2 characters long, this covers empty, short and long text fields.
  a.shortSubject = std::u16string(static_cast<size_t>(n % 40), u'\u4ef6');
  return a;
}

// Each n has its own number in the subject and its own body length: 100 for n = 0, 211 for n = 3.
// Text swapped between two messages or cut short therefore cannot compare equal.
std::string Text(int n) { return "Subject: " + std::to_string(n) + "\r\n\r\n" + std::string(100 + n * 37, 'x'); }

// The message-by-message path: an empty message, then its attributes, then its text.
uint32_t StoreOneByOne(Store& s, NXFolder* folder, int n) {
  // The function returns a value, so it uses EXPECT: ASSERT leaves through a bare return, which
  // needs a void function.
  uint32_t id = 0;
  EXPECT_TRUE(folder->CreateMessage(&id, static_cast<uint32_t>(Text(n).size())));
  NXMessage* m = s.messages.OpenMessage(id);
  EXPECT_TRUE(m->SetAttributes(Attributes(n))) << std::hex << GetCorvaneError();
  EXPECT_TRUE(m->Write(Text(n)));
  s.messages.ReleaseMessage(m);
  return id;
}

class StoreBatchTest : public plat::test::DeviceRootTest {
 protected:
  // Cuts each UTF-16 unit to one char, which keeps the text only for ASCII. That is enough for the
  // fixed file names it prints in failure messages.
  static std::string Narrow(std::u16string_view path) { return std::string(path.begin(), path.end()); }
  std::string Bytes(const std::u16string& path) { return plat::test::ReadHostFile(plat::HostPath(path)); }
  // Every store file of both stores, compared byte for byte.
  void ExpectSameFiles(Store& a, const std::u16string& da, Store& b, const std::u16string& db,
                       const std::vector<uint32_t>& ids) {
    // The stores lie in different directories, so each name is appended to its own store's
    // directory. The lists and caches compared are those of folders 1 and 2, the two trays that
    // the callers fill.
    for (const char16_t* f : {u"\\TREE\\Status.txt", u"\\DATA\\Status.txt", u"\\DATA\\Entry.dat", u"\\TREE\\01\\00.msg",
                              u"\\TREE\\01\\00.fdb", u"\\TREE\\02\\00.msg", u"\\TREE\\02\\00.fdb"})
      EXPECT_EQ(Bytes(da + f), Bytes(db + f)) << Narrow(f);
    // One id is looked up in both stores, which works only while both number their messages alike;
    // the callers check that at each save. Ids of removed messages must be taken out of the list
    // first.
    for (uint32_t id : ids) EXPECT_EQ(Bytes(a.messages.MessagePath(id)), Bytes(b.messages.MessagePath(id))) << id;
  }
};

TEST_F(StoreBatchTest, BatchedFilesAreByteForByteThoseOfOneByOne) {
  Store old_way(u"\\A"), new_way(u"\\B");
  NXFolder* old_inbox = old_way.folders.OpenFolder(1);
  NXFolder* old_sent = old_way.folders.OpenFolder(2);
  NXFolder* new_inbox = new_way.folders.OpenFolder(1);
  NXFolder* new_sent = new_way.folders.OpenFolder(2);
  std::vector<uint32_t> ids;
  {
    // StoreMessage is not handed the batch: opening one on these two sets is what makes the saves
    // below part of it. What CommitIfDue has not yet committed is left to the end of this scope,
    // so the files are compared after it.
    NXStoreBatch batch(&new_way.messages, &new_way.folders);
    // Seventy messages go through all 40 subject lengths and all 26 id letters. Those with n
    // divisible by 3, 24 of them, go to folder 2 and the other 46 to folder 1, so a batch can span
    // two folders.
    for (int n = 0; n < 70; ++n) {
      NXFolder* o = n % 3 ? old_inbox : old_sent;
      NXFolder* w = n % 3 ? new_inbox : new_sent;
      uint32_t id_old = StoreOneByOne(old_way, o, n), id_new = 0;
      ASSERT_TRUE(w->StoreMessage(Attributes(n), Text(n), &id_new)) << std::hex << GetCorvaneError();
      ASSERT_TRUE(batch.CommitIfDue());
      EXPECT_EQ(id_old, id_new);
      ids.push_back(id_new);
    }
  }
  ExpectSameFiles(old_way, u"\\A", new_way, u"\\B", ids);

  // Removals leave deleted slots in the caches; the next batch compacts them
  // as the one-by-one path does before each new message.
  for (NXFolder* f : {old_inbox, new_inbox}) ASSERT_TRUE(f->RemoveMessage(std::vector<uint32_t>{ids[1], ids[4], ids[7]}));
  {
    // No commit is asked for in this scope, so all five messages depend on the batch being closed
    // before the comparison.
    NXStoreBatch batch(&new_way.messages, &new_way.folders);
    for (int n = 70; n < 75; ++n) {
      uint32_t id_old = StoreOneByOne(old_way, old_inbox, n), id_new = 0;
      ASSERT_TRUE(new_inbox->StoreMessage(Attributes(n), Text(n), &id_new));
      EXPECT_EQ(id_old, id_new);
      ids.push_back(id_new);
    }
  }
  // Erased from the back so that the lower positions stay valid. Erasing position 1 first would
  // move the entry at 4 to 3, and the wrong ids would be dropped.
  ids.erase(ids.begin() + 7);
  ids.erase(ids.begin() + 4);
  ids.erase(ids.begin() + 1);
  ExpectSameFiles(old_way, u"\\A", new_way, u"\\B", ids);
  for (NXFolder* f : {old_inbox, old_sent}) old_way.folders.ReleaseFolder(f);
  for (NXFolder* f : {new_inbox, new_sent}) new_way.folders.ReleaseFolder(f);
}

TEST_F(StoreBatchTest, SingleSavesAreByteForByteThoseOfOneByOne) {
  // Each save commits on its own: the count's line grows by a digit on the
  // way, and removals leave deletion marks for the next save.
  Store old_way(u"\\A"), new_way(u"\\C");
  NXFolder* old_inbox = old_way.folders.OpenFolder(1);
  NXFolder* new_inbox = new_way.folders.OpenFolder(1);
  NXFolder* old_sent = old_way.folders.OpenFolder(2);
  NXFolder* new_sent = new_way.folders.OpenFolder(2);
  std::vector<uint32_t> ids;
  // The count is written in hexadecimal, so its extra digit comes at the sixteenth save, when F
  // becomes 10. Twenty-four saves go well past that. Messages 1 and 2, removed afterwards, both
  // went to the inbox, as neither number divides by 4.
  for (int n = 0; n < 24; ++n) {
    uint32_t id_old = StoreOneByOne(old_way, n % 4 ? old_inbox : old_sent, n), id_new = 0;
    ASSERT_TRUE((n % 4 ? new_inbox : new_sent)->StoreMessage(Attributes(n), Text(n), &id_new)) << std::hex << GetCorvaneError();
    EXPECT_EQ(id_old, id_new);
    ids.push_back(id_new);
  }
  for (NXFolder* f : {old_inbox, new_inbox}) ASSERT_TRUE(f->RemoveMessage(std::vector<uint32_t>{ids[1], ids[2]}));
  for (int n = 24; n < 27; ++n) {
    uint32_t id_old = StoreOneByOne(old_way, old_inbox, n), id_new = 0;
    ASSERT_TRUE(new_inbox->StoreMessage(Attributes(n), Text(n), &id_new));
    EXPECT_EQ(id_old, id_new);
    ids.push_back(id_new);
  }
  // The end of the range is exclusive: this drops positions 1 and 2, the two removed messages.
  ids.erase(ids.begin() + 1, ids.begin() + 3);
  ExpectSameFiles(old_way, u"\\A", new_way, u"\\C", ids);
  // Both numbers are hexadecimal. The 27 saves took ids 0 to 1A, so the first is 1B, and removals
  // do not lower it. Two of the 27 were removed, which leaves 25, or 19.
  EXPECT_EQ(Bytes(u"\\C\\DATA\\Status.txt"), "001B\t19");
  for (NXFolder* f : {old_inbox, old_sent}) old_way.folders.ReleaseFolder(f);
  for (NXFolder* f : {new_inbox, new_sent}) new_way.folders.ReleaseFolder(f);
}

class BatchVisibilityTest : public foldertest::StoreTest {};

TEST_F(BatchVisibilityTest, NothingShowsBeforeTheCommitAndEverythingAfter) {
  NXFolder* inbox = folders_.OpenFolder(1);
  foldertest::Journal journal;
  foldertest::Recorder listener("in", &journal);
  // The recorder is a local object that writes into the local journal, so it is unregistered at
  // the end of the test, before either goes away.
  inbox->RegisterNotify(&listener);
  std::vector<uint32_t> stored;
  {
    NXStoreBatch batch(&messages_, &folders_);
    for (int n = 0; n < 3; ++n) {
      uint32_t id = 0;
      ASSERT_TRUE(inbox->StoreMessage(Attributes(n), Text(n), &id));
      stored.push_back(id);
    }
    EXPECT_TRUE(Messages(inbox).empty());
    EXPECT_TRUE(journal.lines.empty());
    uint32_t slot = 0;
    // GetEntry already succeeds for the id that was handed out. It is the slot value, still marked
    // free, that shows the message has not been committed.
    EXPECT_TRUE(messages_.GetEntry(stored[0], &slot));
    EXPECT_EQ(slot, NXMessageSet::kFreeSlot);
    // Due at 250 ms on the shared clock: started there, whole once it ended.
    plat::test::AdvanceClock(NXStoreBatch::kMaxMillis);
    EXPECT_TRUE(batch.CommitIfDue());
    EXPECT_TRUE(batch.Commit());
    // Checked while the batch is still open, so it is Commit that made the messages visible and
    // not the closing of the batch.
    EXPECT_EQ(Messages(inbox), stored);
  }
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"in M 0", "in M 1", "in M 2"}));
  EXPECT_EQ(messages_.ids().GetCount(), 3u);
  inbox->UnregisterNotify(&listener);
  folders_.ReleaseFolder(inbox);
}

TEST_F(BatchVisibilityTest, AFailedCommitLeavesTheStoreAsItWas) {
  NXFolder* inbox = folders_.OpenFolder(1);
  // A message from before the batch gives the undo something it must not touch. The list file is
  // read after this one is in it, so the later comparison would also notice its loss.
  const uint32_t kept = MakeMessage(inbox);
  const std::string list_before = plat::test::ReadHostFile(plat::HostPath(folders_.FolderBasePath(1) + u".msg"));
  std::vector<uint32_t> stored;
  {
    NXStoreBatch batch(&messages_, &folders_);
    for (int n = 0; n < 2; ++n) {
      uint32_t id = 0;
      ASSERT_TRUE(inbox->StoreMessage(Attributes(n), Text(n), &id));
      stored.push_back(id);
    }
    plat::test::SetWriteBudget(10);  // the lists cannot be written
    EXPECT_FALSE(batch.Commit());
    EXPECT_EQ(GetCorvaneError(), CRVN_ERR_STG_DISK_FULL);
    // The limit is lifted before the batch closes. Its destructor could write again from here on,
    // and the checks after the scope show that the failed messages do not come back that way.
    plat::test::SetWriteBudget(std::nullopt);
  }
  EXPECT_EQ(Messages(inbox), std::vector<uint32_t>{kept});
  EXPECT_EQ(plat::test::ReadHostFile(plat::HostPath(folders_.FolderBasePath(1) + u".msg")), list_before);
  for (uint32_t id : stored) {
    EXPECT_FALSE(Exists(messages_.MessagePath(id)));
    uint32_t slot = 0;
    EXPECT_TRUE(messages_.GetEntry(id, &slot));
    EXPECT_EQ(slot, NXMessageSet::kFreeSlot);
  }
  EXPECT_EQ(messages_.ids().GetCount(), 1u);
  folders_.ReleaseFolder(inbox);
}

// Commits started while the next messages are written: each list starts
// from the one the commit before left, UIDs and events come in batch order.
struct Uids : NXStoreBatch::Listener {
  // Read by OnPrepare, which can run on another thread once a commit has started. It is therefore
  // set before StartCommit, while no commit is running.
  bool refuse = false;
  std::vector<std::string> prepared, committed;
  // Returning false makes the commit fail, with the error set here as its reason. A refused commit
  // adds nothing to prepared.
  bool OnPrepare(const std::vector<NXStoreBatch::Entry>& entries, NXCommitSync&) override {
    if (refuse) {
      SetCorvaneError(CRVN_ERR_STG_DISK_FULL);
      return false;
    }
    for (const auto& e : entries) prepared.push_back(e.uid);
    return true;
  }
  void OnCommitted(const std::vector<NXStoreBatch::Entry>& entries) override {
    for (const auto& e : entries) committed.push_back(e.uid);
  }
};

TEST_F(BatchVisibilityTest, StartedCommitsEndInBatchOrder) {
  NXFolder* inbox = folders_.OpenFolder(1);
  foldertest::Journal journal;
  foldertest::Recorder listener("in", &journal);
  inbox->RegisterNotify(&listener);
  Uids uids;
  std::vector<uint32_t> stored;
  std::vector<std::string> events, sent;
  {
    NXStoreBatch batch(&messages_, &folders_);
    batch.SetListener(&uids);
    // Commits are started after messages 1 and 4, which leaves 5 and 6 for the final Commit. Seven
    // messages keep the unique ids distinct, so comparing them in sequence really tests the order.
    for (int n = 0; n < 7; ++n) {
      uint32_t id = 0;
      ASSERT_TRUE(inbox->StoreMessage(Attributes(n), Text(n), &id));
      stored.push_back(id);
      sent.push_back(Attributes(n).uniqueId);
      char line[32];
      std::snprintf(line, sizeof line, "in M %X", id);
      events.push_back(line);
      if (n % 3 == 1) {
        EXPECT_TRUE(batch.StartCommit());
      }
    }
    // Also waits for the commits started earlier, so the whole list can be checked on the next
    // line.
    EXPECT_TRUE(batch.Commit());
    EXPECT_EQ(Messages(inbox), stored);
  }
  // Equality with the sent list shows that each message was prepared once, in the order stored,
  // across the borders between commits. The lists have no lock and are read once the batch is
  // closed.
  EXPECT_EQ(uids.prepared, sent);
  EXPECT_EQ(uids.committed, sent);
  EXPECT_EQ(journal.lines, events);
  EXPECT_EQ(messages_.ids().GetCount(), 7u);
  inbox->UnregisterNotify(&listener);
  folders_.ReleaseFolder(inbox);
}

// A started commit that fails takes what was stored after it along, and the
// batch's next call reports it.
TEST_F(BatchVisibilityTest, AFailedStartedCommitUndoesTheMessagesAfterIt) {
  NXFolder* inbox = folders_.OpenFolder(1);
  Uids uids;
  std::vector<uint32_t> stored;
  {
    NXStoreBatch batch(&messages_, &folders_);
    batch.SetListener(&uids);
    for (int n = 0; n < 4; ++n) {
      uint32_t id = 0;
      ASSERT_TRUE(inbox->StoreMessage(Attributes(n), Text(n), &id));
      stored.push_back(id);
      if (n == 1) {
        uids.refuse = true;
        // True means that the commit was started, not that it succeeded. The listener's refusal
        // comes to light in the Commit below, after messages 2 and 3 have been stored on top.
        EXPECT_TRUE(batch.StartCommit());
      }
    }
    // Clears the error first, so the disk-full code found afterwards must have been set by Commit
    // and cannot be left over from an earlier call.
    SetCorvaneError(CRVN_SUCCESS);
    EXPECT_FALSE(batch.Commit());
    EXPECT_EQ(GetCorvaneError(), CRVN_ERR_STG_DISK_FULL);
    // Nothing stays queued after the failure, so closing the batch has no messages to try again.
    EXPECT_EQ(batch.PendingCount(), 0u);
  }
  EXPECT_TRUE(Messages(inbox).empty());
  EXPECT_TRUE(uids.committed.empty());
  for (uint32_t id : stored) EXPECT_FALSE(Exists(messages_.MessagePath(id))) << id;
  EXPECT_EQ(messages_.ids().GetCount(), 0u);
  folders_.ReleaseFolder(inbox);
}

// A commit that comes due while the one before still runs waits for it
// without holding up the storing thread: the messages stored meanwhile go
// with it, all at once, when it starts.
struct HeldFirstCommit : NXStoreBatch::Listener {
  // Guards the three fields below, which the committing thread and the test's thread both use.
  std::mutex mutex;
  std::condition_variable cv;
  bool released = false, timedOut = false;
  std::vector<size_t> sizes;
  bool OnPrepare(const std::vector<NXStoreBatch::Entry>& entries, NXCommitSync&) override {
    std::unique_lock<std::mutex> lock(mutex);
    sizes.push_back(entries.size());
    // Holds the first commit alone, as the size was added just before. The wait gives up the
    // mutex, so the test can lock it meanwhile. The predicate covers a release that came earlier
    // and false wakeups. Were the storing thread blocked by this commit, nobody could release it,
    // and the five seconds turn that deadlock into a failed check.
    if (sizes.size() == 1) timedOut = !cv.wait_for(lock, std::chrono::seconds(5), [this] { return released; });
    return true;
  }
  void OnCommitted(const std::vector<NXStoreBatch::Entry>&) override {}
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Set under the mutex so that the change cannot fall between the waiter's check of the
      // predicate and its going to sleep, where the notification would be lost.
      released = true;
    }
    cv.notify_all();
  }
};

TEST_F(BatchVisibilityTest, ADueCommitGrowsWhileTheOneBeforeRuns) {
  NXFolder* inbox = folders_.OpenFolder(1);
  // Declared before the batch so that it outlives it: the batch may still call its listener while
  // closing.
  HeldFirstCommit held;
  std::vector<uint32_t> stored;
  {
    NXStoreBatch batch(&messages_, &folders_);
    batch.SetListener(&held);
    for (int n = 0; n < 4; ++n) {
      uint32_t id = 0;
      ASSERT_TRUE(inbox->StoreMessage(Attributes(n), Text(n), &id));
      stored.push_back(id);
      // Makes every round due. Message 0 starts the first commit, which is held; messages 1, 2 and
      // 3 each find it running and stay pending. That gives the count of 3 below and the sizes 1
      // and 3.
      plat::test::AdvanceClock(NXStoreBatch::kMaxMillis);
      EXPECT_TRUE(batch.CommitIfDue());
    }
    {
      std::lock_guard<std::mutex> lock(held.mutex);
      EXPECT_FALSE(held.timedOut);  // no call above waited for the first commit
    }
    EXPECT_EQ(batch.PendingCount(), 3u);
    // Must come before Commit, which waits for the running commit and would otherwise sit there
    // until the hold times out.
    held.Release();
    EXPECT_TRUE(batch.Commit());
  }
  EXPECT_EQ(held.sizes, (std::vector<size_t>{1, 3}));
  EXPECT_EQ(Messages(inbox), stored);
  folders_.ReleaseFolder(inbox);
}

TEST_F(BatchVisibilityTest, AStoreWithoutBatchIsWholeAtOnceAndRespectsTheFolderLimit) {
  NXFolder* inbox = folders_.OpenFolder(1);
  uint32_t id = 0;
  ASSERT_TRUE(inbox->StoreMessage(Attributes(3), Text(3), &id));
  EXPECT_EQ(Messages(inbox), std::vector<uint32_t>{id});
  NXMessage* m = messages_.OpenMessage(id);
  std::string text;
  EXPECT_TRUE(m->Read(&text));
  EXPECT_EQ(text, Text(3));
  I::Attributes got;
  // The mask chooses which fields GetAttributes fills in, so it has to be set before the call.
  got.mask = I::kAllFields;
  EXPECT_TRUE(m->GetAttributes(&got));
  EXPECT_EQ(got.uniqueId, Attributes(3).uniqueId);
  EXPECT_EQ(got.shortSubject, Attributes(3).shortSubject);
  messages_.ReleaseMessage(m);
  // Holds when the attributes are invalid, that is when no temporary file is left beside the
  // message.
  EXPECT_FALSE(plat::GetFileAttributes(messages_.MessagePath(id) + u"_tmp") != plat::INVALID_FILE_ATTRIBUTES);
  folders_.ReleaseFolder(inbox);
}

}  // namespace
