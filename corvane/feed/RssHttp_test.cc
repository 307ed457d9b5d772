// The feed transport against the real nginx (feeds, pictures, status
// answers, chunked bodies) and a fake server for what nginx cannot do
// (lying lengths, silence), with the Connection Manager stand-in.
#include "corvane/feed/RssHttp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/connmgr/ConnMgr.h"
#include "platform/connmgr/ConnMgrTestHooks.h"
#include "platform/inet/testing/HttpTestSupport.h"
#include "platform/time/TimeTestHooks.h"
#include "tests/servers/FakeServer.h"
#include "tests/servers/TestServers.h"

namespace {

using corvane::test::FakeHttpServer;
using corvane::test::ServerKind;
using corvane::test::TestServers;
using namespace std::chrono_literals;

std::string BodyOf(const RssHttp& http) {
  return std::string(reinterpret_cast<const char*>(http.Body()), http.BodySize());
}

std::u16string Port(uint16_t port) {
  std::string s = "127.0.0.1:" + std::to_string(port);
  return std::u16string(s.begin(), s.end());
}

class RssHttpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CORVANE_REQUIRE_TEST_SERVERS();
    corvane::test::ServerOptions options;
    options.httpLocations =
        "        location = /moved { return 302 http://127.0.0.1/feed.xml; }\n"
        "        location /chunked/ { sub_filter_types *; sub_filter 'zz' 'zz'; }\n";
    ASSERT_TRUE(servers_.Start({ServerKind::Http}, options));
    servers_.PutWebFile("feed.xml", feed_);
    servers_.PutWebFile("chunked/feed.xml", feed_);
    servers_.PutWebFile("image.jpg", std::string("\xff\xd8\xff\xe0jpeg\0bytes", 15));
  }
  TestServers servers_;
  std::string feed_ = "<rss version=\"2.0\"><channel><title>t</title></channel></rss>";
};

TEST_F(RssHttpServerTest, FetchesTextAndBinaryBodies) {
  RssHttp http(u"Tidewire Middle");
  // A host with ":80" connects to that port with the name alone.
  ASSERT_EQ(200, http.OpenURL(u"127.0.0.1:80", u"/feed.xml?mode=manual", u"", nullptr, 0));
  EXPECT_EQ(feed_, BodyOf(http));
  std::u16string watch = u"http://127.0.0.1/image.jpg";
  ASSERT_EQ(200, http.OpenURL(u"127.0.0.1", u"/image.jpg", u"", &watch, 0));
  EXPECT_EQ(15u, http.BodySize());
  EXPECT_EQ(std::string("\xff\xd8\xff\xe0jpeg\0bytes", 15), BodyOf(http));
  http.ClearBuf();
  EXPECT_EQ(nullptr, http.Body());
}

TEST_F(RssHttpServerTest, StatusAnswersReadNothing) {
  RssHttp http(u"Tidewire Middle");
  EXPECT_EQ(RSSHTTP_NOT_FOUND, http.OpenURL(u"127.0.0.1", u"/missing.xml", u"", nullptr, 0));
  EXPECT_EQ(nullptr, http.Body());
  EXPECT_EQ(302, http.OpenURL(u"127.0.0.1", u"/moved", u"", nullptr, 0));
  EXPECT_EQ(nullptr, http.Body());
  // GET only: a request text (a POST) is refused by the transport.
  EXPECT_EQ(RSSHTTP_REQUEST_ERR, http.OpenURL(u"127.0.0.1", u"/feed.xml", u"a=b", nullptr, 0));
}

TEST_F(RssHttpServerTest, NoContentLengthGivesTheDefaultBufferForTextAndFailsBinary) {
  RssHttp http(u"Tidewire Middle");
  ASSERT_EQ(200, http.OpenURL(u"127.0.0.1", u"/chunked/feed.xml", u"", nullptr, 0));
  ASSERT_EQ(RssHttp::kDefaultBody, http.BodySize());
  EXPECT_EQ(feed_.size(), http.ReceivedSize());
  std::string body = BodyOf(http);
  EXPECT_EQ(feed_, body.substr(0, feed_.size()));
  EXPECT_EQ(std::string::npos, body.find_first_not_of('\0', feed_.size()));
  std::u16string watch = u"http://127.0.0.1/chunked/feed.xml";
  EXPECT_EQ(RSSHTTP_QUERY_ERR, http.OpenURL(u"127.0.0.1", u"/chunked/feed.xml", u"", &watch, 0));
}

class RssHttpFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::CONNMGR_CONNECTIONINFO request{};
    request.size = sizeof request;
    uint32_t status = 0;
    ASSERT_EQ(0, plat::ConnMgrEstablishConnectionSync(&request, &connection_, 30000, &status));
  }
  void TearDown() override {
    plat::test::SetClockSpeed(1);
    plat::ConnMgrReleaseConnection(connection_, 0);
    plat::test::ResetConnMgr();
  }
  plat::HCONNECTION connection_ = nullptr;
};

TEST_F(RssHttpFaultTest, LyingLengthsNeverPadOrOverrun) {
  struct Case {
    std::string reply;
    bool binary;
    int result;
    std::string body;
  } cases[] = {
      // Shorter than announced: a failure, for text and pictures alike.
      {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789", true, RSSHTTP_BODY_CUT, ""},
      {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789", false, RSSHTTP_BODY_CUT, ""},
      // Longer: the announced bytes only.
      {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nabcdEXTRA", true, 200, "abcd"},
      // A length that is no allocation size.
      {"HTTP/1.1 200 OK\r\nContent-Length: 4000000000\r\n\r\nabcd", false, RSSHTTP_QUERY_ERR, ""},
      // No length, close-delimited: text takes the default buffer.
      {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nhello", false, 200, "hello"},
      {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(RssHttp::kDefaultBody, 'f'), false, 200,
       std::string(RssHttp::kDefaultBody, 'f')},
      {"HTTP/1.1 204 No Content\r\n\r\n", false, 204, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply.substr(0, 80));
    FakeHttpServer server(c.reply, false);
    RssHttp http(u"Tidewire Middle");
    std::u16string watch = u"http://x/";
    int result = http.OpenURL(connection_, Port(server.port()), u"/f", u"", c.binary ? &watch : nullptr, 0);
    EXPECT_EQ(c.result, result);
    if (result == 200) {
      EXPECT_EQ(c.body, BodyOf(http).substr(0, http.ReceivedSize()));
      EXPECT_EQ(c.body.size(), http.ReceivedSize());
    } else if (result < 0) {
      EXPECT_EQ(nullptr, http.Body());  // nothing half-read is left behind
    }
  }
}

// A body without a length that goes on past the default buffer (here it
// never ends: the server keeps the connection open) is cut, not a success.
TEST_F(RssHttpFaultTest, BodyThatDoesNotEndInTheDefaultBufferFails) {
  const std::string more(RssHttp::kDefaultBody + 1, 'x');
  std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (size_t i = 0; i < more.size(); i += 4096) {
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", std::min<size_t>(4096, more.size() - i));
    chunked += size + more.substr(i, 4096) + "\r\n";
  }
  for (bool holdOpen : {true, false}) {
    for (const std::string& reply : {chunked, "HTTP/1.1 200 OK\r\n\r\n" + more}) {
      SCOPED_TRACE(reply.substr(0, reply.find("\r\n\r\n")) + (holdOpen ? " (held open)" : " (closed)"));
      FakeHttpServer server(reply, holdOpen);
      RssHttp http(u"Tidewire Middle");
      EXPECT_EQ(RSSHTTP_BODY_CUT, http.OpenURL(connection_, Port(server.port()), u"/f", u"", nullptr, 0));
      EXPECT_EQ(nullptr, http.Body());
    }
  }
}

TEST_F(RssHttpFaultTest, EmptiedAbortWatchStopsTheTransfer) {
  FakeHttpServer server("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789", false);
  RssHttp http(u"Tidewire Middle");
  std::u16string watch;  // already emptied by its owner
  EXPECT_EQ(RSSHTTP_ABORTED, http.OpenURL(connection_, Port(server.port()), u"/f", u"", &watch, 0));
  EXPECT_EQ(nullptr, http.Body());
}

// A body that drips slower than the transport reads: a cancel ends the
// transfer within a step, not at the next piece or the time-out.
TEST_F(RssHttpFaultTest, CancelStopsADrippingBody) {
  corvane::test::FakeServer server([](corvane::test::FakePeer& peer) {
    peer.ReadUntil("\r\n\r\n");
    peer.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nx");
    while (!peer.Stopping()) {
      peer.Pause(5s);
      peer.Send("x");
    }
  });
  RssHttp http(u"Tidewire Middle");
  std::chrono::steady_clock::time_point emptied;
  std::thread canceller([&] {
    std::this_thread::sleep_for(1500ms);
    emptied = std::chrono::steady_clock::now();
    http.Cancel();  // as the feed client's cancel does
  });
  EXPECT_EQ(RSSHTTP_ABORTED, http.OpenURL(connection_, Port(server.port()), u"/f", u"", nullptr, 0));
  const auto took = std::chrono::steady_clock::now() - emptied;
  canceller.join();
  std::printf("feed download: ended %lld ms after the cancel\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  EXPECT_LT(took, 2s);
  EXPECT_EQ(nullptr, http.Body());
}

TEST_F(RssHttpFaultTest, SilentServerTimesOutAfterSixHundredWaits) {
  FakeHttpServer server("", true);
  plat::test::SetClockSpeed(2000);  // 600 s pass in 0.3 s
  RssHttp http(u"Tidewire Middle");
  auto start = std::chrono::steady_clock::now();
  const uint32_t ticks = plat::GetTickCount();
  EXPECT_EQ(RSSHTTP_TIMEOUT, http.OpenURL(connection_, Port(server.port()), u"/f", u"", nullptr, 0));
  EXPECT_GE(plat::GetTickCount() - ticks, 600u * 1000u) << "600 waits of the device clock";
  // Each of the 600 waits is a wake-up that a busy host may make late.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST_F(RssHttpFaultTest, ConnectionLostMidTransferEndsWithinAStep) {
  FakeHttpServer server("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart", true);
  plat::test::SetClockSpeed(10);  // one step is 100 ms
  std::thread flip([] {
    std::this_thread::sleep_for(250ms);
    plat::test::SetConnectionStatus(plat::CONNMGR_STATUS_DISCONNECTED);
  });
  RssHttp http(u"Tidewire Middle");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RSSHTTP_DISCONNECTED, http.OpenURL(connection_, Port(server.port()), u"/f", u"", nullptr, 0));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  flip.join();
  // The connection stays watched for later calls of the first form.
  FakeHttpServer other("", true);
  EXPECT_EQ(RSSHTTP_DISCONNECTED, http.OpenURL(Port(other.port()), u"/f", u"", nullptr, 0));
}

TEST(RssHttpTextTest, EscapeAndAddParam) {
  EXPECT_EQ(u"a%20b%26c%3Dd%25", RssHttp::Escape(u"a b&c=d%"));
  EXPECT_EQ(u"%3F%3C%3E%0D%0A日本", RssHttp::Escape(u"?<>\r\n日本"));
  std::u16string url = u"http://h/p";
  RssHttp::AddParam(url, u"k", u"v w");
  EXPECT_EQ(u"http://h/p?k=v%20w", url);
  RssHttp::AddParam(url, u"k", u"v w");
  EXPECT_EQ(u"http://h/p?k=v%20w&k=v%20w", url);
}

}  // namespace
