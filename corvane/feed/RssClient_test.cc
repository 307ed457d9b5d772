// The feed client against the real nginx: feeds with pictures, the mode
// suffix and agent, the PushUrl override, item ids, and the run failures.
#include "corvane/feed/RssClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "corvane/feed/FeedErrorCodes.h"
#include "corvane/mime/Email.h"
#include "corvane/mime/EmlCompose.h"
#include "corvane/mime/JapaneseCharset.h"
#include "corvane/transfer/MailAccount.h"
#include "platform/connmgr/ConnMgr.h"
#include "platform/connmgr/ConnMgrTestHooks.h"
#include "platform/files/Files.h"
#include "platform/images/Image.h"
#include "platform/inet/testing/HttpTestSupport.h"
#include "platform/memory/MemoryTestHooks.h"
#include "platform/registry/Registry.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/text/CodePage.h"
#include "platform/time/TimeTestHooks.h"
#include "tests/servers/TestServers.h"

namespace {

using corvane::test::FakeHttpServer;
using corvane::test::ServerKind;
using corvane::test::TestServers;
using corvane::test::WaitForAccessLog;
using namespace std::chrono_literals;

// One OnEvent call as the recorder saw it. raw and id stay empty for events that carry no item;
// for the failures checked below, wParam is the error code.
struct Event {
  int code;
  long wParam;
  std::string raw, id;
};

// Stands in for the program that owns the client: it logs every event and answers the client's
// questions from inside the callback. The tests then compare the whole sequence of codes, so an
// extra or missing event fails as surely as a wrong one.
class Recorder : public RssClient::NotifyRss {
 public:
  explicit Recorder(RssClient* client) : client_(client) {}
  bool OnEvent(int code, long wParam, long) override {
    Event e{code, wParam, {}, {}};
    if (code == RssClient::MSG_RssNewMessage || code == RssClient::MSG_RssNewPartMessage) client_->getData(e.raw, e.id);
    // The client asks for the stored text of the id that getData returns, and the answer has to be
    // set before this callback returns. An id missing from stored is answered with an empty text,
    // because operator[] creates the entry.
    if (code == RssClient::MSG_RssStoredTextWanted) {
      client_->getData(e.raw, e.id);
      std::string text = stored[e.id];
      client_->setRawMailData(text);
    }
    events.push_back(e);
    return true;
  }
  std::vector<int> Codes() const {
    std::vector<int> c;
    for (auto& e : events) c.push_back(e.code);
    return c;
  }
  std::vector<Event> events;
  std::map<std::string, std::string> stored;  // what the store answers for event 3, by id

 private:
  RssClient* client_;
};

// Uses EXPECT rather than ASSERT because a fatal assertion cannot be used in a function that
// returns a value.
std::string Jpeg(int w, int h) {
  std::vector<uint8_t> bytes;
  EXPECT_EQ(plat::ImageStatus::kOk, plat::EncodeJpeg(plat::MakeImage(w, h, 24), &bytes));
  return std::string(bytes.begin(), bytes.end());
}

// Wraps raw item XML in a channel. The items are inserted unescaped, and the channel link is the
// address that later shows up in In-Reply-To.
std::string Rss20(const std::string& items) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>天気と話題</title>"
         "<link>http://127.0.0.1/</link><description>Today</description>" + items + "</channel></rss>\n";
}

class RssClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CORVANE_REQUIRE_TEST_SERVERS();
    corvane::test::ServerOptions options;
    // The URLs in these tests name no port, so nginx has to answer on port 80. The two extra
    // locations give a success without a body and a redirect, which plain files cannot produce.
    options.httpLocations =
        "        location = /status/204 { return 204; }\n"
        "        location = /moved { return 302 http://127.0.0.1/x; }\n";
    ASSERT_TRUE(servers_.Start({ServerKind::Http}, options));
    plat::CONNMGR_CONNECTIONINFO request{};
    request.size = sizeof request;
    uint32_t status = 0;
    ASSERT_EQ(0, plat::ConnMgrEstablishConnectionSync(&request, &connection_, 30000, &status));
    // Both names matter: smtpServerName holds the feed address, and an account with an empty
    // popServerName is refused as having no address.
    account_.popServerName = u"feed";
    account_.smtpServerName = u"http://127.0.0.1/news/feed.xml";
    client_.registerNotifyRss(&recorder_);
    client_.setAccount(&account_, connection_);
    // Mode 1 makes the request end in mode=manual; mode 0, set in the PushUrl test, gives
    // mode=push.
    client_.setRssMode(1);
  }
  // Runs even when an assertion in SetUp failed, hence the null check on the connection. The clock
  // and memory settings are made through free functions, not through the fixture, so they are put
  // back here for the next test.
  void TearDown() override {
    plat::test::SetClockSpeed(1);
    plat::test::SetAvailablePhysicalMemory(std::nullopt);
    if (connection_) plat::ConnMgrReleaseConnection(connection_, 0);
    plat::test::ResetConnMgr();
  }
  // The load result is dropped, so a missing or unreadable file has to be caught by the caller's
  // size checks.
  static plat::Image Load(const std::u16string& path) {
    plat::Image im;
    plat::LoadImageFile(path, 24, &im);
    return im;
  }

  // Members are built in this order and destroyed in reverse: the device root exists before the
  // client and outlasts it, and recorder_ comes after the client whose address it takes.
  plat::test::TestDeviceRoot root_;
  TestServers servers_;
  plat::HCONNECTION connection_ = nullptr;
  MailAccount account_;
  RssClient client_;
  Recorder recorder_{&client_};
};

TEST_F(RssClientTest, Rss20ItemsWithPicturesBecomeFeedItemText) {
  servers_.PutWebFile("pics/p1.jpg", Jpeg(640, 480));
  servers_.PutWebFile("news/feed.xml",
                      Rss20("<item><title>晴れのち雨</title><link>http://127.0.0.1/a/1</link>"
                            "<description>午後から雨\\r\\nです</description><category>sports</category>"
                            "<pubDate>Mon, 14 Dec 2026 09:00:00 +0900</pubDate>"
                            "<image><title>pic</title><url>http://127.0.0.1/pics/p1.jpg</url>"
                            "<width>640</width><height>480</height></image></item>"
                            "<item><title>No body</title><link>http://127.0.0.1/a/2</link></item>"));
  client_.GetRDF();
  // One event 0 for the feed, then one event 1 per item in feed order.
  ASSERT_EQ((std::vector<int>{0, 1, 1}), recorder_.Codes());
  const Event& first = recorder_.events[1];
  // The fixture sets no lastUid, and the first item then gets 2. Each delivered item takes the
  // next number, and getLastRecvUid follows the latest one.
  EXPECT_EQ("0000000002", first.id);
  EXPECT_EQ("0000000003", recorder_.events[2].id);
  EXPECT_EQ("0000000003", client_.getLastRecvUid());
  // Compares with position 0 rather than mere presence: the item text must open with the marker
  // line, directly followed by From.
  EXPECT_EQ(0u, first.raw.find("X-Vkn-Tidewire\r\nFrom: " + ConvertWideToJisText(u"").substr(0, 0)));
  EXPECT_NE(std::string::npos, first.raw.find("\r\nDate: Mon, 14 Dec 2026 09:00:00 +0900\r\n"));
  EXPECT_NE(std::string::npos, first.raw.find("\r\nx-ml-name: sports\r\n"));
  EXPECT_NE(std::string::npos, first.raw.find("\r\nReply-To: http://127.0.0.1/a/1\r\n"));
  EXPECT_NE(std::string::npos, first.raw.find("\r\nIn-Reply-To: http://127.0.0.1/\r\n"));
  // The doubled backslashes put the literal characters \r\n into the XML, not a line break; the
  // client must turn that written-out sequence into <br>.
  EXPECT_NE(std::string::npos, first.raw.find(ConvertWideToJisText(u"午後から雨<br>です")));
  EXPECT_NE(std::string::npos, first.raw.find("boundary=\"next_bound_m4345\""));
  EXPECT_NE(std::string::npos, first.raw.find("name=\"image_small.jpg\""));
  EXPECT_NE(std::string::npos, first.raw.find("name=\"image_large.jpg\""));
  // The second item has neither description nor category: a fixed sentence replaces the body and
  // the group name falls back to news.
  EXPECT_NE(std::string::npos, recorder_.events[2].raw.find(ConvertWideToJisText(u"本文はありません")));
  EXPECT_NE(std::string::npos, recorder_.events[2].raw.find("\r\nx-ml-name: news\r\n"));
  plat::Image small = Load(u"Application Data/Tidewire/Tmp/image_small.jpg");
  plat::Image large = Load(u"Application Data/Tidewire/Tmp/image_large.jpg");
  // Both sizes keep the 4:3 shape of the 640x480 original: 480 * 48 / 640 = 36 and 480 * 104 / 640
  // = 78.
  EXPECT_EQ(48, small.width);
  EXPECT_EQ(36, small.height);
  EXPECT_EQ(104, large.width);
  EXPECT_EQ(78, large.height);
  // The picture's address is known only once the feed has been read, so waiting for the picture's
  // log line covers the earlier feed request too.
  std::string log = WaitForAccessLog(servers_, "/pics/p1.jpg");
  EXPECT_NE(std::string::npos, log.find("\"GET /news/feed.xml?mode=manual HTTP/1.1\" 200")) << log;
  EXPECT_NE(std::string::npos, log.find("\"Tidewire Middle\""));
}

TEST_F(RssClientTest, PushUrlOverridesTheAddressAndTheFeedIsKeptAsReceived) {
  std::string feed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
                     "xmlns=\"http://purl.org/rss/1.0/\"><channel rdf:about=\"x\"><title>ニュース</title>"
                     "<link>http://127.0.0.1/</link><description>d</description></channel>"
                     "<item rdf:about=\"i\"><title>記事 ☃</title><link>http://127.0.0.1/n/1</link>"
                     "<description>本文</description></item></rdf:RDF>\n";
  // In this RDF form the items stand beside the channel, not inside it as in Rss20, and must be
  // found there as well.
  servers_.PutWebFile("push/feed.rdf", feed);
  ASSERT_EQ(0u, plat::RegSetString(plat::HKEY_CURRENT_USER, u"Software\\VARKEN\\Tidewire", u"PushUrl",
                                    u"http://127.0.0.1/push/feed.rdf"));
  // Ids are ten upper-case hexadecimal digits, so the item after 9 is 000000000A, not 10.
  account_.lastUid = u"0000000009";
  client_.setAccount(&account_, connection_);
  client_.setRssMode(0);
  client_.GetRDF();
  ASSERT_EQ((std::vector<int>{0, 1}), recorder_.Codes());
  EXPECT_EQ("000000000A", recorder_.events[1].id);
  EXPECT_NE(std::string::npos, WaitForAccessLog(servers_, "push").find("GET /push/feed.rdf?mode=push"));
  // Byte for byte: the saved file holds the UTF-8 text as sent, with no conversion and no padding
  // from the receive buffer.
  EXPECT_EQ(feed, plat::test::ReadHostFile(root_.Host("\\Application Data\\Tidewire\\Tmp\\recv.rss")));

  // "0" means: no override.
  ASSERT_EQ(0u, plat::RegSetString(plat::HKEY_CURRENT_USER, u"Software\\VARKEN\\Tidewire", u"PushUrl", u"0"));
  recorder_.events.clear();
  // No setAccount or initialize comes before this run, so the client has to notice the changed
  // registry value by itself.
  client_.GetRDF();
  ASSERT_EQ((std::vector<int>{4}), recorder_.Codes());  // /news/feed.xml is not there
  EXPECT_EQ(static_cast<long>(CRVN_ERR_FEED_HTTP), recorder_.events[0].wParam);
}

TEST_F(RssClientTest, RunFailuresReportTheirCodeAndDeliverNoItem) {
  // The first file breaks off inside a closing tag; the second is well-formed XML but has no
  // channel. Both count as an invalid feed.
  servers_.PutWebFile("bad.xml", "<rss version=\"2.0\"><channel><title>t</titl");
  servers_.PutWebFile("nochannel.xml", "<?xml version=\"1.0\"?><html><body/></html>");
  // A 204 needs the client's own check, since the transport, when given no abort watch, returns it
  // like any other 2xx. The last two addresses fail for their form: one is not plain http, the
  // other has no path after the host.
  struct Case {
    const char16_t* address;
    uint32_t code;
  } cases[] = {
      {u"http://127.0.0.1/missing.xml", CRVN_ERR_FEED_HTTP},
      {u"http://127.0.0.1/moved", CRVN_ERR_FEED_HTTP},
      {u"http://127.0.0.1/status/204", CRVN_ERR_FEED_HTTP},
      {u"http://127.0.0.1/bad.xml", CRVN_ERR_FEED_INVALID},
      {u"http://127.0.0.1/nochannel.xml", CRVN_ERR_FEED_INVALID},
      {u"https://127.0.0.1/feed.xml", CRVN_ERR_FEED_NO_ADDRESS},
      {u"http://127.0.0.1", CRVN_ERR_FEED_NO_ADDRESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::WideToUtf8(c.address));
    recorder_.events.clear();
    account_.smtpServerName = c.address;
    client_.setAccount(&account_, connection_);
    client_.GetRDF();
    // Event 0 is absent too, even for the two files that did arrive: it is sent only for a feed
    // that could be read.
    ASSERT_EQ((std::vector<int>{4}), recorder_.Codes());
    EXPECT_EQ(static_cast<long>(c.code), recorder_.events[0].wParam);
  }
  // A server that never answers: the transport's waits run out.
  FakeHttpServer silent("", true);
  // The transport gives up after 600 waits of 1000 ms; at 2000 times the speed those 600 seconds
  // pass in about 0.3.
  plat::test::SetClockSpeed(2000);
  std::string address = "http://127.0.0.1:" + std::to_string(silent.port()) + "/feed.xml";
  account_.smtpServerName.assign(address.begin(), address.end());
  client_.setAccount(&account_, connection_);
  recorder_.events.clear();
  client_.GetRDF();
  ASSERT_EQ((std::vector<int>{4}), recorder_.Codes());
  EXPECT_EQ(static_cast<long>(CRVN_ERR_FEED_TIMEOUT), recorder_.events[0].wParam);

  recorder_.events.clear();
  // smtpServerName still holds a well-formed address, so the empty popServerName alone must cause
  // the refusal. A new client with its own recorder keeps state from the earlier runs out of it.
  account_.popServerName.clear();
  RssClient other;
  Recorder rec(&other);
  other.registerNotifyRss(&rec);
  other.setAccount(&account_, connection_);
  other.GetRDF();
  ASSERT_EQ((std::vector<int>{4}), rec.Codes());
  EXPECT_EQ(static_cast<long>(CRVN_ERR_FEED_NO_ADDRESS), rec.events[0].wParam);
}

TEST_F(RssClientTest, PictureFaultsDropOrStopWithoutHalfItems) {
  // Announces 5000 bytes, sends four and then holds the connection open, so a download from here
  // can end only through the client's side.
  FakeHttpServer silent("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\npart", true);
  std::string slowUrl = "http://127.0.0.1:" + std::to_string(silent.port()) + "/slow.jpg";
  servers_.PutWebFile("pics/p1.jpg", Jpeg(64, 48));
  auto item = [](const std::string& title, const std::string& url) {
    return "<item><title>" + title + "</title><link>http://127.0.0.1/" + title + "</link>" +
           (url.empty() ? "" : "<image><url>" + url + "</url></image>") + "</item>";
  };
  // Low memory before a picture: that item is left out, the others come.
  servers_.PutWebFile("news/feed.xml", Rss20(item("a", "http://127.0.0.1/pics/p1.jpg") + item("b", "")));
  plat::test::SetAvailablePhysicalMemory(1024 * 1024);
  client_.GetRDF();
  ASSERT_EQ((std::vector<int>{0, 1}), recorder_.Codes());
  // The item left out uses up no id: b gets 2, the number a would have had.
  EXPECT_EQ("0000000002", recorder_.events[1].id);
  EXPECT_NE(std::string::npos, recorder_.events[1].raw.find("Subject: b\r\n"));
  // Needed before the next part: with memory still low, item d would be skipped and its download
  // never started.
  plat::test::SetAvailablePhysicalMemory(std::nullopt);

  // The connection drops during a picture download: the run stops there.
  recorder_.events.clear();
  servers_.PutWebFile("news/feed.xml", Rss20(item("c", "") + item("d", slowUrl) + item("e", "")));
  // One wait step now takes 100 ms and the 600-step limit 60 s. The drop after 400 ms leaves time
  // to fetch the feed and deliver c, yet comes long before the time-out.
  plat::test::SetClockSpeed(10);
  std::thread flip([] {
    std::this_thread::sleep_for(400ms);
    plat::test::SetConnectionStatus(plat::CONNMGR_STATUS_DISCONNECTED);
  });
  client_.GetRDF();
  // Joined before the assertions, because a failing ASSERT returns at once and destroying a thread
  // that is still joinable ends the process.
  flip.join();
  // Unlike low memory, a lost connection ends the whole run: c was already delivered, d is not
  // delivered half done, and e is never reached.
  ASSERT_EQ((std::vector<int>{0, 1, 4}), recorder_.Codes());
  EXPECT_NE(std::string::npos, recorder_.events[1].raw.find("Subject: c\r\n"));
  EXPECT_EQ(static_cast<long>(CRVN_ERR_FEED_DISCONNECTED), recorder_.events[2].wParam);
}

TEST_F(RssClientTest, CancelStaysUntilInitialize) {
  servers_.PutWebFile("news/feed.xml", Rss20("<item><title>x</title></item>"));
  // RssHttp forgets a cancel at its next OpenURL, so the lasting effect has to come from the
  // client. Both runs must fail with 4 and then 7, without a request reaching the server.
  client_.cancel();
  client_.GetRDF();
  client_.GetRDF();
  ASSERT_EQ((std::vector<int>{4, 7, 4, 7}), recorder_.Codes());
  EXPECT_EQ(static_cast<long>(CRVN_ERR_FEED_CANCELLED), recorder_.events[0].wParam);
  EXPECT_EQ(std::string::npos, servers_.HttpAccessLog().find("feed.xml"));
  recorder_.events.clear();
  client_.initialize();
  client_.GetRDF();
  EXPECT_EQ((std::vector<int>{0, 1}), recorder_.Codes());
}

// A stored item that still points at its picture or contents.
std::string StoredItem(const std::string& extra) {
  // extra goes in among the headers, so each line in it must end with CRLF; otherwise it would run
  // into Content-Type.
  return "X-Vkn-Tidewire\r\nFrom: Chan\r\nDate: D1\r\nSubject: Stored\r\nx-ml-name: news\r\n"
         "Reply-To: http://127.0.0.1/a/1\r\nIn-Reply-To: http://127.0.0.1/\r\nMime-Version: 1.0\r\n" +
         extra + "Content-Type: text/plain; charset=us-ascii\r\n\r\nBody text";
}

TEST_F(RssClientTest, ReGetRebuildsStoredItemsWithWhatTheyPointAt) {
  servers_.PutWebFile("pics/p1.jpg", Jpeg(64, 48));
  const std::string contents = "Subject: K news\r\nContent-Type: text/plain\r\n\r\nfull story\r\n";
  servers_.PutWebFile("k/c1.eml", contents);
  recorder_.stored["0000000004"] = StoredItem("X-Feed-Image: http://127.0.0.1/pics/p1.jpg\r\n");
  recorder_.stored["0000000007"] =
      StoredItem("X-Feed-Download: cin-1\r\nX-Feed-Contents: http://127.0.0.1/k/c1.eml\r\n");
  client_.setDownloadList({"0000000004", "0000000007"});
  client_.ReGet();
  // The items are handled one at a time: the stored text of an id is asked for, and its rebuilt
  // item delivered, before the next id is asked for.
  ASSERT_EQ((std::vector<int>{3, 1, 3, 1}), recorder_.Codes());
  // Rebuilding items 4 and 7 does not make either the last received id, so later feed items keep
  // their own numbering.
  EXPECT_EQ("00000001", client_.getLastRecvUid());

  const Event& picture = recorder_.events[1];
  EXPECT_EQ("0000000004", picture.id);
  // Once the picture is part of the item, the header pointing at it must be gone, while the other
  // headers are kept.
  EXPECT_EQ(std::string::npos, picture.raw.find("X-Feed-Image"));
  EXPECT_NE(std::string::npos, picture.raw.find("\r\nIn-Reply-To: http://127.0.0.1/\r\n"));
  Email back;
  ASSERT_TRUE(EmlCompose().Decode(&back, &picture.raw));
  EXPECT_EQ(u"Stored", back.subject);
  EXPECT_EQ(u"Body text", back.textBody);
  ASSERT_EQ(3u, back.attachments.size());
  EXPECT_EQ(u"image_large.jpg", back.attachments[2].name);
  // The page is made anew and shows the fetched picture.
  EXPECT_NE(std::u16string::npos, back.htmlBody.find(u"Tmp/image.jpg\">"));

  const Event& story = recorder_.events[3];
  EXPECT_EQ("0000000007", story.id);
  // The fetched text is appended unchanged to a new head. No blank line separates them, so its
  // Subject and Content-Type join the same header block. Of the stored item only Reply-To and
  // X-Feed-Download survive; the group name is replaced.
  EXPECT_EQ("X-Vkn-Tidewire: contents\r\nx-ml-name: kandori\r\nReply-To: http://127.0.0.1/a/1\r\n"
            "X-Feed-Download: cin-1\r\n" + contents,
            story.raw);
}

TEST_F(RssClientTest, ReGetFailuresStopTheRunAndReplaceNothing) {
  // An item with no pointer has a code of its own. The other three share one: no stored text, a
  // picture answered with 404, and contents that arrive but lack a Subject header.
  struct Case {
    const char* name;
    std::string stored;
    uint32_t code;
  } cases[] = {
      {"nothing to fetch", StoredItem(""), CRVN_ERR_FEED_NOTHING_TO_REGET},
      {"no stored text", "", CRVN_ERR_FEED_REGET},
      {"picture gone", StoredItem("X-Feed-Image: http://127.0.0.1/pics/gone.jpg\r\n"), CRVN_ERR_FEED_REGET},
      {"contents without subject", StoredItem("X-Feed-Contents: http://127.0.0.1/k/bad.eml\r\n"),
       CRVN_ERR_FEED_REGET},
  };
  servers_.PutWebFile("k/bad.eml", "no header here");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder_.events.clear();
    recorder_.stored["0000000002"] = c.stored;
    // The second id is there to show that the run stops: a single event 3 means it was never asked
    // for, and no event 1 means no stored item is replaced. The same client serves every case, so
    // a failure must not block the next run as a cancel does.
    client_.setDownloadList({"0000000002", "0000000003"});
    client_.ReGet();
    ASSERT_EQ((std::vector<int>{3, 4}), recorder_.Codes());
    EXPECT_EQ(static_cast<long>(c.code), recorder_.events[1].wParam);
  }
}

}  // namespace
