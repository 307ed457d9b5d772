#include "corvane/store/NXOldMailTrimmer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXAccountCreator.h"
#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXClassifierTestSupport_test.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/NXStorageInterface.h"
#include "corvane/store/ServiceErrorCodes.h"

namespace {

using Folder = std::unique_ptr<NXFolderInterface>;
using Ids = std::vector<uint32_t>;
constexpr uint32_t kInbox = 1, kOutbox = 2, kSent = 3, kDrafts = 4;

// What a test message is: where, how old (day of the month; the hour breaks
// ties when given), read or not, protected or not.
struct Spec {
  uint32_t folder;
  int day;
  bool unread = false;
  bool protect = false;
  int hour = 12;
};

class TrimmerTest : public service_test::RamAccountTest {
 protected:
  void SetUp() override {
    RamAccountTest::SetUp();
    ASSERT_TRUE(NXAccountCreator().CreateFolders(u"mail")) << std::hex << GetCorvaneError();
    account_.reset(NXAccountInfoInterface::OpenAccountInfo(u"mail", u""));
    ASSERT_TRUE(account_);
    store_.reset(account_->OpenStorage());
    ASSERT_TRUE(store_);
    // A folder below the inbox, one below the sent tray, one at the top.
    Folder inbox(store_->OpenFolder(kInbox)), sent(store_->OpenFolder(kSent)), root(store_->OpenRootFolder());
    ASSERT_TRUE(inbox->CreateFolder(u"sub", &inboxSub_));
    ASSERT_TRUE(sent->CreateFolder(u"sub", &sentSub_));
    ASSERT_TRUE(root->CreateFolder(u"other", &other_));
  }
  void TearDown() override {
    store_.reset();
    account_.reset();
    RamAccountTest::TearDown();
  }
  void SetLimit(uint32_t limit) {
    NXAccountInfoInterface::Attributes a;
    a.mask0 = 1u << 24;
    a.ulRemoveOldMessageCnt = limit;
    ASSERT_TRUE(account_->SetAccountInfoAttributes(a));
  }
  uint32_t Put(const Spec& s) {
    Folder f(store_->OpenFolder(s.folder));
    uint32_t id = 0;
    EXPECT_TRUE(f && f->CreateMessage(&id));
    std::unique_ptr<NXMessageInterface> m(f->OpenMessage(id));
    NXMessageInterface::Attributes a;
    a.mask = NXMessageInterface::kUnread | NXMessageInterface::kProtect | NXMessageInterface::kDate;
    a.unread = s.unread;
    a.protect = s.protect;
    a.date = {2009, 3, 0, static_cast<uint16_t>(s.day), static_cast<uint16_t>(s.hour), 0, 0, 0};
    EXPECT_TRUE(m && m->SetAttributes(a));
    return id;
  }
  // Ids still in the store among `ids`.
  Ids Kept(const Ids& ids) {
    Ids all;
    for (uint32_t f : {kInbox, kOutbox, kSent, kDrafts, inboxSub_, sentSub_, other_}) {
      Folder folder(store_->OpenFolder(f));
      Ids in;
      EXPECT_TRUE(folder->GetMessageIds(&in));
      all.insert(all.end(), in.begin(), in.end());
    }
    Ids kept;
    for (uint32_t id : ids)
      if (std::find(all.begin(), all.end(), id) != all.end()) kept.push_back(id);
    return kept;
  }
  Ids Fill(uint32_t folder, int count, int firstDay, bool unread) {
    Ids ids;
    for (int i = 0; i < count; ++i) ids.push_back(Put({folder, firstDay + i % 20, unread}));
    return ids;
  }

  std::unique_ptr<NXAccountInfoInterface> account_;
  std::unique_ptr<NXStorageInterface> store_;
  uint32_t inboxSub_ = 0, sentSub_ = 0, other_ = 0;
};

// The limit scaled down from 500 to 20; held counts and newcomers likewise.
TEST_F(TrimmerTest, WithinTheLimitNothingGoes) {
  SetLimit(20);
  Ids old = Fill(kInbox, 10, 1, false);
  Fill(sentSub_, 8, 1, false);
  // Neither counted nor removed: outbox, drafts, a folder outside both trees.
  Ids outside = {Put({kOutbox, 1}), Put({kDrafts, 1}), Put({other_, 1})};
  NXOldMailTrimmer trimmer(store_.get(), account_.get());
  uint32_t count = 99;
  EXPECT_TRUE(trimmer.MakeRoom(2, &count));
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(Kept(old), old);
  EXPECT_EQ(Kept(outside), outside);
}

TEST_F(TrimmerTest, TheOldestReadUnprotectedMessagesOfBothTreesGo) {
  SetLimit(20);
  // 19 held; 5 coming: 4 must go.
  const uint32_t a = Put({kSent, 3});                      // 3rd oldest
  const uint32_t b = Put({inboxSub_, 1});                  // oldest, in a sub-folder
  const uint32_t c = Put({kInbox, 2, true});               // unread: kept
  const uint32_t d = Put({kInbox, 2, false, true});        // protected: kept
  const uint32_t e = Put({sentSub_, 5, false, false, 9});  // same second as f, collected after it
  const uint32_t f = Put({kInbox, 5, false, false, 9});
  const uint32_t g = Put({kInbox, 4});
  Ids newer = Fill(kInbox, 12, 10, false);
  Ids outside = {Put({kOutbox, 1}), Put({kDrafts, 1}), Put({other_, 1})};
  NXOldMailTrimmer trimmer(store_.get(), account_.get());
  uint32_t count = 0;
  ASSERT_TRUE(trimmer.MakeRoom(5, &count)) << std::hex << GetCorvaneError();
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(Kept({a, b, c, d, e, f, g}), (Ids{c, d, e}));
  EXPECT_EQ(Kept(newer), newer);
  EXPECT_EQ(Kept(outside), outside);
}

TEST_F(TrimmerTest, FewerCandidatesThanNeededAndOpenMessagesSkipped) {
  SetLimit(20);
  Ids unread = Fill(kInbox, 16, 1, true);
  const uint32_t open = Put({kSent, 1});
  const uint32_t x = Put({kSent, 2});
  const uint32_t y = Put({sentSub_, 3});
  // 19 held, 6 coming: 5 must go, but only 3 are candidates and one is open.
  std::unique_ptr<NXMessageInterface> held(store_->OpenMessage(open));
  NXOldMailTrimmer trimmer(store_.get(), account_.get());
  uint32_t count = 0;
  EXPECT_FALSE(trimmer.MakeRoom(6, &count));
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(Kept({open, x, y}), (Ids{open}));
  EXPECT_EQ(Kept(unread), unread);

  held.reset();
  EXPECT_FALSE(trimmer.MakeRoom(6, &count));
  EXPECT_EQ(count, 2u);  // the one that was open went now
  EXPECT_TRUE(Kept({open}).empty());
}

TEST_F(TrimmerTest, Failures) {
  NXOldMailTrimmer trimmer(store_.get(), account_.get());
  EXPECT_FALSE(trimmer.MakeRoom(1, nullptr));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_TRM_NULL_ARGUMENT);

  NXAccountInfoInterface::Attributes a;
  a.mask0 = 1u << 30;
  a.ulSousinZumiTrayID = 0x55;  // a sent tray that is not there
  ASSERT_TRUE(account_->SetAccountInfoAttributes(a));
  uint32_t count = 7;
  EXPECT_FALSE(trimmer.MakeRoom(1, &count));
  EXPECT_EQ(count, 0u);
}

}  // namespace
