// The feed retriever against the real nginx and the real store: items filed
// by their channel, old items pruned, stored items refetched and replaced,
// and runs that fail leaving the store as it was.
#include "corvane/feed/NXRssRetriever.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "corvane/feed/FeedErrorCodes.h"
#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXClassifier.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/NXStorageInterface.h"
#include "corvane/store/NXSystemInfoInterface.h"
#include "corvane/store/RegistryValues.h"
#include "corvane/transfer/NXRASController.h"
#include "platform/connmgr/ConnMgrTestHooks.h"
#include "platform/files/Files.h"
#include "platform/images/Image.h"
#include "platform/registry/Registry.h"
#include "platform/testing/TestDeviceRoot.h"
#include "tests/servers/TestServers.h"

namespace {

using corvane::test::ServerKind;
using corvane::test::TestServers;

// Records each event's number and wParam in order of arrival, so a test can compare the whole
// course of a run; lParam is dropped.
class Listener : public NXRssRetriever::Notify {
 public:
  bool OnEvent(unsigned event, long wParam, long) override {
    events.push_back({event, wParam});
    return true;
  }
  // Reports the main program as being in front, which keeps the phone's indicator untouched should
  // a test turn on periodic mode.
  bool QueryActive(bool* active) override {
    *active = true;
    return true;
  }
  std::vector<unsigned> Codes() const {
    std::vector<unsigned> c;
    for (auto& e : events) c.push_back(e.first);
    return c;
  }
  // Gives the code of the first error event, or 0 when there was none. With events {6,1}, {6,2},
  // {2,0x200230A} it returns 0x200230A; later errors do not show here.
  long ErrorCode() const {
    for (auto& e : events)
      if (e.first == 2) return e.second;
    return 0;
  }
  std::vector<std::pair<unsigned, long>> events;
};

// The title also forms the link and the description, and comes back as the stored message's
// Subject, which is what Subjects reads. Nothing is escaped, so the arguments must already be
// valid inside XML.
std::string Item(const std::string& title, const std::string& category, const std::string& extra = "") {
  return "<item><title>" + title + "</title><link>http://127.0.0.1/" + title + "</link><description>" + title +
         " body</description><category>" + category + "</category>" + extra + "</item>";
}

// Wraps the items in one channel. What decides an item's folder in these tests is its category,
// not the channel title, which is the same for all.
std::string Feed(const std::string& items) {
  return "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>Chan</title><link>http://127.0.0.1/</link>"
         "<description>d</description>" + items + "</channel></rss>\n";
}

class RssRetrieverTest : public plat::test::DeviceRootTest {
 protected:
  void SetUp() override {
    CORVANE_REQUIRE_TEST_SERVERS();
    ASSERT_TRUE(servers_.Start({ServerKind::Http}));
    // Parents stand before their children in the list, so each directory is created inside one
    // that exists.
    for (const char16_t* dir : {u"\\Application Data", u"\\Application Data\\Tidewire",
                                u"\\Application Data\\Tidewire\\System", u"\\Application Data\\Tidewire\\Accounts"})
      plat::CreateDirectory(dir);
    ASSERT_TRUE(SetRegistryValue(plat::HKEY_CURRENT_USER, kNXFeedKey, u"SystemInfoPath",
                                 u"\\Application Data\\Tidewire\\System\\"));
    ASSERT_TRUE(SetRegistryValue(plat::HKEY_CURRENT_USER, kNXFeedKey, u"DataPath",
                                 u"\\Application Data\\Tidewire\\Accounts\\"));
    std::u16string pop = u"http://127.0.0.1/setup";
    // Despite the variable's name this is the feed address: the runs below request /news/feed.xml
    // from the test server.
    std::u16string smtp = u"http://127.0.0.1/news/feed.xml";
    ASSERT_TRUE(NXSystemInfoInterface().SetFAccount(pop, smtp));
    // DeleteOldData opens an account by this same name, so what it prunes can be seen through
    // account_.
    account_.reset(NXAccountInfoInterface::OpenAccountInfo(u"Server", kNXFeedKey));
    ASSERT_TRUE(account_);
    ASSERT_TRUE(retriever_.registerNotify(&listener_));
  }
  // A successful run leaves its connection up, so the connection manager's state is reset before
  // the next test.
  void TearDown() override { plat::test::ResetConnMgr(); }

  // Subjects of the messages of the inbox ("" ) or of its child folder `name`.
  std::vector<std::string> Subjects(const std::u16string& name) {
    std::vector<std::string> out;
    auto folder = Folder(name);
    std::vector<uint32_t> ids;
    // A folder that is missing or unreadable gives {"?"}, so it cannot be mistaken for an empty
    // folder, which gives an empty list.
    if (!folder || !folder->GetMessageIds(&ids)) return {"?"};
    for (uint32_t id : ids) {
      std::string raw = Text(id);
      // The search text is 11 characters long, so the value starts at at + 11 and its length is
      // the next line end minus at minus 11. With at = 40 and the line end at 53, that is 2
      // characters, as in "n1". A message without the header gives an empty string.
      size_t at = raw.find("\r\nSubject: ");
      out.push_back(at == std::string::npos ? "" : raw.substr(at + 11, raw.find("\r\n", at + 11) - at - 11));
    }
    return out;
  }
  // The folder with its store: a store closed while one of its folders is
  // open stays in the process's set, and a later test would find it there.
  struct FolderHandle {
    std::unique_ptr<NXStorageInterface> store;
    // Declared after the store and therefore destroyed before it, which gives the closing order
    // this handle exists for.
    std::unique_ptr<NXFolderInterface> folder;
    NXFolderInterface* operator->() const { return folder.get(); }
    explicit operator bool() const { return folder != nullptr; }
  };
  FolderHandle Folder(const std::u16string& name) {
    FolderHandle h;
    h.store.reset(account_->OpenStorage());
    NXAccountInfoInterface::Attributes trays;
    trays.mask0 = 0x10000000;
    if (!h.store || !account_->GetAccountInfoAttributes(&trays)) return h;
    std::unique_ptr<NXFolderInterface> inbox(h.store->OpenFolder(trays.ulJusinTrayID));
    // An inbox that failed to open is moved as well, so the handle tests false and the caller sees
    // the failure.
    if (!inbox || name.empty()) {
      h.folder = std::move(inbox);
      return h;
    }
    std::vector<uint32_t> children;
    inbox->GetFolderIds(&children);
    for (uint32_t id : children) {
      NXFolderInterface::FolderAttributes a;
      if (inbox->ReadFolderAttributes(id, &a) && a.name == name) {
        // The inbox itself is closed on return, while the store that the child belongs to lives on
        // in the handle.
        h.folder.reset(inbox->OpenFolder(id));
        return h;
      }
    }
    return h;
  }
  // Opens the store afresh for each read and returns an empty string when the store or the message
  // cannot be opened.
  std::string Text(uint32_t messageId) {
    std::unique_ptr<NXStorageInterface> store(account_->OpenStorage());
    std::unique_ptr<NXMessageInterface> message(store ? store->OpenMessage(messageId) : nullptr);
    std::string raw;
    if (message) message->Read(&raw);
    return raw;
  }
  std::string LastUid() {
    // Narrowing unit by unit is enough because the ids are plain digits, such as "0000000004".
    std::u16string uid;
    account_->GetLastUID(&uid);
    return std::string(uid.begin(), uid.end());
  }

  TestServers servers_;
  std::unique_ptr<NXAccountInfoInterface> account_;
  NXRASController controller_;
  Listener listener_;
  // Declared last and so destroyed first, while the account, controller and listener it was given
  // still exist.
  NXRssRetriever retriever_;
};

TEST_F(RssRetrieverTest, ItemsAreFiledByChannelAndOldOnesPruned) {
  servers_.PutWebFile("news/feed.xml", Feed(Item("n1", "news") + Item("s1", "sports") + Item("w1", "weather")));
  ASSERT_TRUE(retriever_.RetrieveMessages(account_.get(), &controller_, 1));
  // The two 6 events are connecting and connected, followed by one 0 per stored item. There is no
  // third 6, because a successful run does not disconnect.
  EXPECT_EQ((std::vector<unsigned>{6, 6, 0, 0, 0}), listener_.Codes());
  // The news and weather items both land in News, while the sports item stays in the inbox itself.
  EXPECT_EQ((std::vector<std::string>{"n1", "w1"}), Subjects(u"News"));
  EXPECT_EQ((std::vector<std::string>{"s1"}), Subjects(u""));
  // Ids rise by one per item: three items end at 4 here, and the three of the next run end at 7.
  EXPECT_EQ("0000000004", LastUid());
  EXPECT_NE(std::string::npos, servers_.HttpAccessLog().find("GET /news/feed.xml?mode=manual"));

  // The next run empties News and Adv first; the inbox keeps its items.
  servers_.PutWebFile("news/feed.xml", Feed(Item("n2", "news") + Item("s2", "sports") + Item("k2", "kandori")));
  listener_.events.clear();
  // Mode 0 must show up in the request as mode=push, where mode 1 above gave mode=manual.
  ASSERT_TRUE(retriever_.RetrieveMessages(account_.get(), &controller_, 0));
  EXPECT_EQ((std::vector<std::string>{"n2"}), Subjects(u"News"));
  EXPECT_EQ((std::vector<std::string>{"k2"}), Subjects(u"Adv"));
  // The item s1 survives because the pruning empties only the inbox's child folders.
  EXPECT_EQ((std::vector<std::string>{"s1", "s2"}), Subjects(u""));
  EXPECT_EQ("0000000007", LastUid());
  EXPECT_NE(std::string::npos, servers_.HttpAccessLog().find("GET /news/feed.xml?mode=push"));
}

TEST_F(RssRetrieverTest, FailedRunsLeaveTheStoreAsItWas) {
  servers_.PutWebFile("news/feed.xml", Feed(Item("n1", "news")));
  // Stores one good item first, so the failing runs have something to lose: n1 in News, with last
  // id 2.
  ASSERT_TRUE(retriever_.RetrieveMessages(account_.get(), &controller_, 1));
  struct Case {
    const char* name;
    std::string feed;
    uint32_t code;
  } cases[] = {
      {"malformed", "<rss version=\"2.0\"><channel><title>t</titl", CRVN_ERR_FEED_INVALID},
      {"no channel", "<?xml version=\"1.0\"?><html/>", CRVN_ERR_FEED_INVALID},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    servers_.PutWebFile("news/feed.xml", c.feed);
    listener_.events.clear();
    EXPECT_FALSE(retriever_.RetrieveMessages(account_.get(), &controller_, 1));
    EXPECT_EQ(static_cast<long>(c.code), listener_.ErrorCode());
    // News is emptied when the client reports a parsed feed, so n1 still being there shows that
    // neither document got that far.
    EXPECT_EQ((std::vector<std::string>{"n1"}), Subjects(u"News"));
    EXPECT_EQ("0000000002", LastUid());
  }
  // A feed that is not there (404).
  ASSERT_EQ(0u, plat::RegSetString(plat::HKEY_CURRENT_USER, u"Software\\VARKEN\\Tidewire", u"PushUrl",
                                    u"http://127.0.0.1/missing.xml"));
  listener_.events.clear();
  // The PushUrl value now takes the place of the address from SetUp, and the server has no such
  // file.
  EXPECT_FALSE(retriever_.RetrieveMessages(account_.get(), &controller_, 1));
  EXPECT_EQ(static_cast<long>(CRVN_ERR_FEED_HTTP), listener_.ErrorCode());
  EXPECT_EQ((std::vector<std::string>{"n1"}), Subjects(u"News"));

  listener_.events.clear();
  // PushUrl still names the missing file, so an uncancelled run would report CRVN_ERR_FEED_HTTP;
  // getting CRVN_ERR_FEED_CANCELLED shows that the cancel took effect first.
  retriever_.CancelRetrieveMessages();
  EXPECT_FALSE(retriever_.RetrieveMessages(account_.get(), &controller_, 1));
  EXPECT_EQ(static_cast<long>(CRVN_ERR_FEED_CANCELLED), listener_.ErrorCode());
  // A cancelled retriever stays cancelled.
  listener_.events.clear();
  // The run before this one has already reset the retriever's own flag, so this checks the cancel
  // kept by the client.
  EXPECT_FALSE(retriever_.RetrieveMessages(account_.get(), &controller_, 1));
  EXPECT_EQ(static_cast<long>(CRVN_ERR_FEED_CANCELLED), listener_.ErrorCode());
  EXPECT_EQ((std::vector<std::string>{"n1"}), Subjects(u"News"));
}

// Builds the stored items by hand instead of running a feed, refetches them by message id, and
// checks that the same messages now carry the picture itself.
TEST_F(RssRetrieverTest, SelectedItemsAreFetchedAgainAndReplaced) {
  std::vector<uint8_t> jpeg;
  ASSERT_EQ(plat::ImageStatus::kOk, plat::EncodeJpeg(plat::MakeImage(64, 48, 24), &jpeg));
  servers_.PutWebFile("pics/p.jpg", std::string(jpeg.begin(), jpeg.end()));
  // Two stored items that still point at their pictures.
  std::vector<uint32_t> ids;
  // The header x-ml-name: news makes the classifier file both in News, and X-Feed-Image gives the
  // address the refetch loads the picture from.
  for (const char* id : {"0000000005", "0000000006"}) {
    std::string raw = std::string("X-Vkn-Tidewire\r\nFrom: Chan\r\nDate: D\r\nSubject: old ") + id +
                      "\r\nx-ml-name: news\r\nMime-Version: 1.0\r\nX-Feed-Image: http://127.0.0.1/pics/p.jpg\r\n"
                      "Content-Type: text/plain; charset=us-ascii\r\n\r\nbody";
    ASSERT_TRUE(NXClassifier().SaveToFolder(raw, id, false, account_.get()));
  }
  // Set to the higher of the two ids, so the check at the end would notice if the refetch of item
  // 5 had moved it back.
  ASSERT_TRUE(account_->SaveLastUID("0000000006"));
  auto news = Folder(u"News");
  // These are the store's message ids, not the item ids in the texts; RetrieveSelectedMessages
  // looks up the item ids itself.
  ASSERT_TRUE(news && news->GetMessageIds(&ids));
  ASSERT_EQ(2u, ids.size());
  ASSERT_TRUE(retriever_.RetrieveSelectedMessages(ids, account_.get(), &controller_, ""));
  // One 0 event for each replaced item, and no 1 event, since both came back with their picture.
  EXPECT_EQ((std::vector<unsigned>{6, 6, 0, 0}), listener_.Codes());
  for (uint32_t id : ids) {
    // Reading under the old message ids proves that the items were replaced in place and not filed
    // as new messages.
    std::string raw = Text(id);
    EXPECT_EQ(std::string::npos, raw.find("X-Feed-Image"));
    EXPECT_NE(std::string::npos, raw.find("name=\"image_large.jpg\""));
    std::unique_ptr<NXStorageInterface> store(account_->OpenStorage());
    std::unique_ptr<NXMessageInterface> message(store->OpenMessage(id));
    NXMessageInterface::Attributes a;
    a.mask = NXMessageInterface::kUnread | NXMessageInterface::kAttachment;
    ASSERT_TRUE(message && message->GetAttributes(&a));
    // ReplaceMessage sets this from the decoded new text; the stored originals had a plain text
    // body only.
    EXPECT_EQ(1, a.attachment);
  }
  EXPECT_EQ("0000000006", LastUid());
}

}  // namespace
