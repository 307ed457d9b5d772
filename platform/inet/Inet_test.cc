// The internet library against the real nginx (status answers, chunked and
// large bodies, the agent name in its access log) and, for replies nginx
// cannot produce, a fake server.
#include "platform/inet/Inet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/errors/LastError.h"
#include "platform/text/CodePage.h"
#include "platform/inet/testing/HttpTestSupport.h"
#include "tests/servers/TestServers.h"

namespace plat {
namespace {

using corvane::test::FakeHttpServer;
using corvane::test::ServerKind;
using corvane::test::TestServers;
using corvane::test::WaitForAccessLog;
using namespace std::chrono_literals;

// One request's handles, closed in reverse order.
struct Exchange {
  // Each handle stays null until its step in Open succeeds, so the destructor closes just what was
  // opened. A test that closes one of them itself must null the member first.
  HINTERNET session = nullptr, connect = nullptr, request = nullptr;
  ~Exchange() {
    if (request) InternetCloseHandle(request);
    if (connect) InternetCloseHandle(connect);
    if (session) InternetCloseHandle(session);
  }
  // Each handle is made from the one before, and the first failure leaves the later ones null. The
  // request is only prepared here: a test has to send it before it asks for a status or a body.
  bool Open(const char16_t* host, uint16_t port, const char16_t* path) {
    // The tests search nginx's log and the fake server's request head for this agent name, so they
    // change together.
    session = InternetOpenW(u"Tidewire Middle", INTERNET_OPEN_TYPE_DIRECT, u"", u"", 0);
    if (!session) return false;
    connect = InternetConnectW(session, host, port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    if (!connect) return false;
    request = HttpOpenRequestW(connect, u"GET", path, nullptr, nullptr, nullptr, INTERNET_FLAG_RELOAD, 0);
    return request != nullptr;
  }
  long Status() {
    uint32_t status = 0, len = sizeof status;
    // HTTP_QUERY_FLAG_NUMBER asks for a binary number instead of text, hence the four-byte buffer.
    // The -1 cannot be mistaken for an HTTP status.
    if (!HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &len, nullptr)) return -1;
    return status;
  }
  // The Content-Length text, or "-" with the last error when there is none.
  std::u16string ContentLength() {
    char16_t buf[32];
    // The length goes in as bytes and comes back as the bytes of the text without its terminator.
    // For "100" that is 6, and len / 2 gives the 3 units.
    uint32_t len = sizeof buf;
    if (!HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH, buf, &len, nullptr)) return u"-";
    return std::u16string(buf, len / 2);
  }
  // Reads in pieces of 1023 until the end; false when a read fails.
  bool ReadAll(std::string* body) {
    // The size does not divide evenly into the large test body: 3145745 bytes are 3075 full pieces
    // and 20 bytes more.
    char piece[1023];
    for (;;) {
      uint32_t got = 0;
      // Earlier pieces are already in the body when a read fails, so a test can still compare what
      // came before the failure.
      if (!InternetReadFile(request, piece, sizeof piece, &got)) return false;
      // A successful read of zero bytes is the end of the body; a shorter piece than asked for is
      // not.
      if (got == 0) return true;
      body->append(piece, got);
    }
  }
};

// Gives each test its own nginx, as gtest builds a new fixture for every TEST_F. Tests that need
// only a canned reply do without it.
class InetServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CORVANE_REQUIRE_TEST_SERVERS();
    corvane::test::ServerOptions options;
    // The filter replaces 'zz' with itself, so the body stays the same, but nginx drops
    // Content-Length from a response it may rewrite and sends it chunked. The type "*" is needed
    // because by default only text/html is filtered.
    options.httpLocations =
        "        location = /status/204 { return 204; }\n"
        "        location = /status/302 { return 302 http://127.0.0.1/feed.xml; }\n"
        "        location /chunked/ { sub_filter_types *; sub_filter 'zz' 'zz'; }\n";
    ASSERT_TRUE(servers_.Start({ServerKind::Http}, options));
  }
  TestServers servers_;
};

// Checks one exchange from both ends: status, length and body as the client sees them, then the
// request line with its query and the agent as nginx logged them.
TEST_F(InetServerTest, GetSendsAgentAndPathAndReadsTheWholeBody) {
  std::string feed = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel/></rss>\n";
  servers_.PutWebFile("feed.xml", feed);
  Exchange x;
  ASSERT_TRUE(x.Open(u"127.0.0.1", 80, u"/feed.xml?mode=manual"));
  ASSERT_TRUE(HttpSendRequestW(x.request, nullptr, 0, nullptr, 0)) << GetLastError();
  EXPECT_EQ(200, x.Status());
  EXPECT_EQ(Utf8ToWide(std::to_string(feed.size())), x.ContentLength());
  std::string body;
  ASSERT_TRUE(x.ReadAll(&body));
  EXPECT_EQ(feed, body);
  std::string log = WaitForAccessLog(servers_, "Tidewire Middle");
  EXPECT_NE(std::string::npos, log.find("\"GET /feed.xml?mode=manual HTTP/1.1\" 200")) << log;
  EXPECT_NE(std::string::npos, log.find("\"Tidewire Middle\"")) << log;
}

// An error status, a redirect and an answer without a body all count as successful sends; only the
// status tells them apart.
TEST_F(InetServerTest, StatusAnswersAreReturnedAsTheyCome) {
  struct Case {
    const char16_t* path;
    // The 204 case has to stay last. The final check waits for its log line, and a followed
    // redirect would have asked for feed.xml before that.
    long status;
  } cases[] = {{u"/missing.xml", 404}, {u"/status/302", 302}, {u"/status/204", 204}};
  for (const Case& c : cases) {
    Exchange x;
    ASSERT_TRUE(x.Open(u"localhost", 80, c.path));
    ASSERT_TRUE(HttpSendRequestW(x.request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(c.status, x.Status()) << WideToUtf8(c.path);
  }
  // The redirect was not followed.
  EXPECT_EQ(std::string::npos, WaitForAccessLog(servers_, "/status/204").find("GET /feed.xml"));
}

TEST_F(InetServerTest, ChunkedBodyComesDecodedWithoutContentLength) {
  std::string text(5000, 'a');
  // Every seventh letter depends on its position (index 7 is 'h', index 28 is 'c'), so pieces lost
  // or joined in the wrong order show in the comparison.
  for (size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<char>('a' + i % 26);
  servers_.PutWebFile("chunked/feed.xml", text);
  Exchange x;
  ASSERT_TRUE(x.Open(u"127.0.0.1", 80, u"/chunked/feed.xml"));
  ASSERT_TRUE(HttpSendRequestW(x.request, nullptr, 0, nullptr, 0));
  EXPECT_EQ(200, x.Status());
  EXPECT_EQ(u"-", x.ContentLength());
  // Read straight after the failed header query, before another call can set a different error.
  EXPECT_EQ(ERROR_HTTP_HEADER_NOT_FOUND, GetLastError());
  std::string body;
  ASSERT_TRUE(x.ReadAll(&body));
  EXPECT_EQ(text, body);
}

TEST_F(InetServerTest, LargeBodyReadInSmallPiecesArrivesIntact) {
  std::string big(3 * 1024 * 1024 + 17, '\0');
  // The pattern runs through all 256 byte values, NUL and line ends included, so a body handled as
  // text anywhere on the way would not match.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131) >> 3);
  servers_.PutWebFile("big.bin", big);
  Exchange x;
  ASSERT_TRUE(x.Open(u"127.0.0.1", 80, u"/big.bin"));
  ASSERT_TRUE(HttpSendRequestW(x.request, nullptr, 0, nullptr, 0));
  std::string body;
  ASSERT_TRUE(x.ReadAll(&body));
  // Compared inside EXPECT_TRUE so that a failure prints the size and not megabytes of binary
  // data.
  EXPECT_TRUE(body == big) << body.size();
}

TEST_F(InetServerTest, PathWithSpacesAndJapaneseIsEscapedOnTheWire) {
  servers_.PutWebFile("a b/画像.jpg", "x");
  Exchange x;
  ASSERT_TRUE(x.Open(u"127.0.0.1", 80, u"/a b/画像.jpg"));
  ASSERT_TRUE(HttpSendRequestW(x.request, nullptr, 0, nullptr, 0));
  EXPECT_EQ(200, x.Status());
  // In UTF-8 画 is E7 94 BB and 像 is E5 83 8F; each of these bytes becomes one %XX, and the space
  // becomes %20. The slash stays as the separator.
  std::string escaped = "GET /a%20b/%E7%94%BB%E5%83%8F.jpg";
  EXPECT_NE(std::string::npos, WaitForAccessLog(servers_, escaped).find(escaped));
}

TEST(InetFakeServerTest, BodyShorterThanItsLengthFailsAfterTheBytesThatCame) {
  // Ten of the promised 100 bytes arrive before the server closes. The client must report that as
  // a failure and not as the end of the body.
  FakeHttpServer server("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789", false);
  Exchange x;
  ASSERT_TRUE(x.Open(u"127.0.0.1", server.port(), u"/img.jpg"));
  ASSERT_TRUE(HttpSendRequestW(x.request, nullptr, 0, nullptr, 0));
  EXPECT_EQ(u"100", x.ContentLength());
  std::string body;
  EXPECT_FALSE(x.ReadAll(&body));
  EXPECT_EQ(ERROR_INTERNET_CONNECTION_ABORTED, GetLastError());
  EXPECT_EQ("0123456789", body);
  // Exactly one head means that the client did not send the request again after the cut.
  ASSERT_EQ(1u, server.requests().size());
  // Searching backwards from position 0 can match only at the start, so a result of 0 means the
  // head begins with this line.
  EXPECT_EQ(0u, server.requests()[0].rfind("GET /img.jpg HTTP/1.1\r\n", 0));
  EXPECT_NE(std::string::npos, server.requests()[0].find("User-Agent: Tidewire Middle\r\n"));
}

TEST(InetFakeServerTest, BytesBeyondTheLengthAreNotDelivered) {
  // Nine bytes follow the head but the length says 4, so "EXTRA" must stay out of the body.
  FakeHttpServer server("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nabcdEXTRA", false);
  Exchange x;
  ASSERT_TRUE(x.Open(u"127.0.0.1", server.port(), u"/"));
  ASSERT_TRUE(HttpSendRequestW(x.request, nullptr, 0, nullptr, 0));
  std::string body;
  // The result is not checked here; the test is only about which bytes are delivered.
  x.ReadAll(&body);
  EXPECT_EQ("abcd", body);
}

TEST(InetFakeServerTest, ClosingTheSessionEndsAPendingSendFromAnotherThread) {
  FakeHttpServer server("", true);  // never answers
  Exchange x;
  ASSERT_TRUE(x.Open(u"127.0.0.1", server.port(), u"/feed.xml"));
  // The thread captures its own copy of the handle and so never touches x, which this thread goes
  // on using.
  HINTERNET session = x.session;
  std::thread closer([session] {
    // The pause gives the send time to reach its wait for a reply. The server stays silent, so the
    // close is what has to end that wait.
    std::this_thread::sleep_for(200ms);
    InternetCloseHandle(session);
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(HttpSendRequestW(x.request, nullptr, 0, nullptr, 0));
  EXPECT_EQ(ERROR_INTERNET_OPERATION_CANCELLED, GetLastError());
  // The pause takes about 200 ms of this, which leaves the cancelled send some 700 ms to return.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms);
  closer.join();
  // The session is closed already, so the destructor must not close it again. It still closes the
  // connection and the request.
  x.session = nullptr;
  uint32_t got = 0;
  char b[4];
  // The request handle has not been closed itself, yet reading through it must fail once its
  // session is gone.
  EXPECT_FALSE(InternetReadFile(x.request, b, sizeof b, &got));
}

TEST(InetTest, RefusesWhatTheFeedTransportNeverAsksFor) {
  HINTERNET s = InternetOpenW(u"a", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  ASSERT_TRUE(s);
  EXPECT_FALSE(InternetConnectW(s, u"host/evil", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
  // Names under .invalid never resolve, so a handle here shows that this step does not depend on
  // the host being found.
  HINTERNET c = InternetConnectW(s, u"example.invalid", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  ASSERT_TRUE(c);
  EXPECT_FALSE(HttpOpenRequestW(c, u"POST", u"/", nullptr, nullptr, nullptr, 0, 0));
  EXPECT_EQ(ERROR_NOT_SUPPORTED, GetLastError());
  // A connection handle is no request handle, and the null pointers with it must not be used.
  EXPECT_FALSE(InternetReadFile(c, nullptr, 0, nullptr));
  EXPECT_TRUE(InternetCloseHandle(c));
  // The second close of the same handle has to be recognised and refused.
  EXPECT_FALSE(InternetCloseHandle(c));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
  EXPECT_TRUE(InternetCloseHandle(s));
}

TEST(InetTest, ConnectionRefusedFailsTheSend) {
  // The port belonged to a fake server that is destroyed at the end of the inner block, so nothing
  // should be listening on it any more.
  uint16_t port;
  { FakeHttpServer gone("", false); port = gone.port(); }
  Exchange x;
  // Opening succeeds all the same: the refused connection shows only at the send.
  ASSERT_TRUE(x.Open(u"127.0.0.1", port, u"/"));
  EXPECT_FALSE(HttpSendRequestW(x.request, nullptr, 0, nullptr, 0));
  EXPECT_EQ(ERROR_INTERNET_CANNOT_CONNECT, GetLastError());
}

TEST(InetTest, CanonicalizeDecodesEscapesAndEncodesNothing) {
  struct Case {
    // A run of escapes is decoded as a whole. In %93%FA%96%7B the last byte alone would be "{",
    // but after 0x96 it is the second half of a code page 932 character. 0x93 cannot start a UTF-8
    // sequence, which is what sends the run to that code page.
    std::u16string in, out;
  } cases[] = {
      {u"http://h/a%20b?x=%41", u"http://h/a b?x=A"},
      {u"%E6%97%A5%E6%9C%AC", u"日本"},              // UTF-8 run
      {u"%93%FA%96%7B", u"日本"},                    // code page 932 run
      {u"100%OFF 50% %4", u"100%OFF 50% %4"},        // not escapes
      {u"a%00b", u"a%00b"},                          // would cut the text
      {u"space stays <b>", u"space stays <b>"},      // nothing encoded
      {u"", u""},
  };
  for (const Case& c : cases) {
    char16_t buf[64];
    // Goes in as the capacity in units and comes back as the length without the terminator, so it
    // is set anew for each case.
    uint32_t len = 64;
    ASSERT_TRUE(InternetCanonicalizeUrlW(c.in.c_str(), buf, &len, ICU_DECODE | ICU_NO_ENCODE));
    EXPECT_EQ(c.out, std::u16string(buf, len));
  }
  // No length limit: the caller learns the size it needs.
  std::u16string longUrl = u"http://h/" + std::u16string(5000, u'x');
  uint32_t len = 10;
  char16_t small[10];
  EXPECT_FALSE(InternetCanonicalizeUrlW(longUrl.c_str(), small, &len, ICU_DECODE | ICU_NO_ENCODE));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  // The URL has 9 + 5000 units. The failing call reports 5010, with the terminator, while the
  // successful one below reports 5009.
  EXPECT_EQ(longUrl.size() + 1, len);
  std::u16string out(len, u'\0');
  EXPECT_TRUE(InternetCanonicalizeUrlW(longUrl.c_str(), out.data(), &len, ICU_DECODE | ICU_NO_ENCODE));
  EXPECT_EQ(longUrl.size(), len);
}

}  // namespace
}  // namespace plat
