// The partial-receive and unread trays over the whole folder tree.
#include "corvane/store/NXTrayFolder.h"

#include <gtest/gtest.h>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXFolderTestSupport_test.h"

namespace {

using foldertest::Journal;
using foldertest::Recorder;

// Keeps the inbox and both trays open for a whole test and releases them before the base class
// tears down, since they belong to its folder set.
class TrayTest : public foldertest::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    inbox_ = folders_.OpenFolder(1);
    unread_ = folders_.OpenFolder(NXFolderInterface::kUnreadTrayId);
    partial_ = folders_.OpenFolder(NXFolderInterface::kPartialTrayId);
    ASSERT_TRUE(inbox_ && unread_ && partial_);
  }
  void TearDown() override {
    for (NXFolder* f : {inbox_, unread_, partial_}) folders_.ReleaseFolder(f);
    StoreTest::TearDown();
  }
  NXFolder* inbox_ = nullptr;
  NXFolder* unread_ = nullptr;
  NXFolder* partial_ = nullptr;
};

TEST_F(TrayTest, ListsSubFoldersFirstAndFollowTheFlags) {
  // The second argument of MakeMessage sets the unread state and the third the partial one; the
  // next message has neither and must appear in no tray.
  uint32_t five = MakeMessage(inbox_, 1);
  MakeMessage(inbox_);
  uint32_t seven = MakeMessage(inbox_, 1, 1);
  NXFolder* sub = folders_.OpenFolder(MakeFolder(inbox_));
  uint32_t nine = MakeMessage(sub, 1);
  uint32_t rootOwn = MakeMessage(top_, 0, 1);
  folders_.ReleaseFolder(sub);
  // The sub-folder was filled after the inbox, yet its message comes first, because the walk goes
  // down before it lists a folder's own messages. For the same reason the message in top_ ends the
  // partial list.
  EXPECT_EQ(Messages(unread_), (std::vector<uint32_t>{nine, five, seven}));
  EXPECT_EQ(Messages(partial_), (std::vector<uint32_t>{seven, rootOwn}));

  Journal journal;
  Recorder tray("unread", &journal);
  unread_->RegisterNotify(&tray);
  // The flag is cleared through the inbox, but the tray's listener hears of it too, and the next
  // listing drops the message with no refresh.
  EXPECT_TRUE(inbox_->SetMessageFlags(five, 0, 0));
  EXPECT_EQ(journal.lines, std::vector<std::string>{"unread M " + std::to_string(five)});
  EXPECT_EQ(Messages(unread_), (std::vector<uint32_t>{nine, seven}));
  unread_->UnregisterNotify(&tray);

  uint32_t id = 0;
  // Creating, moving and listing sub-folders fail on a tray; compaction is overridden to succeed.
  EXPECT_FALSE(unread_->CreateMessage(&id));
  EXPECT_FALSE(unread_->MoveMessage(nine, inbox_));
  std::vector<uint32_t> children{1};
  EXPECT_FALSE(unread_->GetFolderIds(&children));
  EXPECT_TRUE(unread_->CompactMessageHeader());
}

TEST_F(TrayTest, RemovingThroughATrayRemovesFromTheOwner) {
  // Carries both flags and so lies in both trays; the other two are only unread.
  uint32_t a = MakeMessage(inbox_, 1, 1);
  uint32_t b = MakeMessage(inbox_, 1);
  uint32_t c = MakeMessage(inbox_, 1);
  Journal journal;
  Recorder box("inbox", &journal), ptray("partial", &journal), utray("unread", &journal);
  inbox_->RegisterNotify(&box);
  partial_->RegisterNotify(&ptray);
  unread_->RegisterNotify(&utray);
  ASSERT_TRUE(unread_->RemoveMessage(a)) << std::hex << GetCorvaneError();
  const std::string id = " M " + std::to_string(a);
  // The order is part of the check: the owning folder reports first, then the partial tray, then
  // the unread tray.
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"inbox" + id, "partial" + id, "unread" + id}));
  uint32_t owner = 0;
  ASSERT_TRUE(messages_.GetEntry(a, &owner));
  EXPECT_EQ(owner, NXMessageSet::kFreeSlot);

  // A list stops at the first id that is gone, after removing those before.
  EXPECT_FALSE(unread_->RemoveMessage(std::vector<uint32_t>{b, a, c}));
  EXPECT_EQ(Messages(inbox_), std::vector<uint32_t>{c});
  EXPECT_EQ(Messages(unread_), std::vector<uint32_t>{c});
  // The recorders are locals, so they must be unregistered before they go out of scope.
  inbox_->UnregisterNotify(&box);
  partial_->UnregisterNotify(&ptray);
  unread_->UnregisterNotify(&utray);
}

}  // namespace
