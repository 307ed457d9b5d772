// The POP3 client against the real Dovecot: command sequences for each way
// of finding new mail (read back from the protocol log), logins, TLS,
// deleting, partial and header-only fetching, memory rules, cancel. The
// scripted FAKE server covers what Dovecot cannot be made to do.
#include "corvane/transfer/PopClient.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corvane/store/RegistryValues.h"
#include "corvane/transfer/MailAccount.h"
#include "corvane/transfer/ConnectedTest_test.h"
#include "corvane/transfer/TransferErrorCodes.h"
#include "platform/connmgr/ConnMgrTestHooks.h"
#include "platform/debug/DebugCapture.h"
#include "platform/memory/MemoryTestHooks.h"
#include "platform/msgbox/MessageBoxTestHooks.h"
#include "platform/sockets/SocketTestHooks.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/text/CodePage.h"
#include "platform/time/TimeTestHooks.h"
#include "tests/servers/FakeServer.h"
#include "tests/servers/TestServers.h"

namespace {

using corvane::test::FakePeer;
using corvane::test::FakeServer;
using corvane::test::ServerKind;
using corvane::test::TestServers;
using namespace std::chrono_literals;

constexpr int kIdNo = 7;  // the answer to the certificate question


// One listener call as it came in, kept so that a test can compare the order of the codes and both
// parameters after the session has returned.
struct Event {
  int code;
  long w;
  long l;
};

// Records every event and the message handed over with events 0-2.
class Recorder : public PopClient::NotifyPop {
 public:
  // Registers itself and does not check the result, so a client must get one recorder only: a
  // second would be refused and stay empty. The tests declare the recorder after its client, and
  // no session may run once the recorder is gone, because nothing here unregisters it.
  explicit Recorder(PopClient* client) : client_(client) { client->registerNotifyPop(this); }
  bool OnEvent(int code, long w, long l) override {
    // Stored before `answer` is asked, so an event that the answer refuses still shows up in the
    // list.
    events.push_back({code, w, l});
    // Relies on the three message events being the lowest codes, 0 to 2. The getters give false
    // during any other event, so asking for the mail there would fail the expectation below.
    if (code <= PopClient::kEventHeaderOnly) {
      std::string text, uid;
      // The spent text is 500 times five bytes, 2500 in all, and full of end-of-message marks. A
      // client that looked past the bytes it had just read into the reused buffer would find an
      // end that the server never sent.
      if (giveSpares) {
        // A spent text full of terminators goes back as the next buffer.
        for (int i = 0; i < 500; ++i) text += "\r\n.\r\n";
        EXPECT_TRUE(client_->takeMail(&text, &uid));
      } else {
        EXPECT_TRUE(client_->getMail(&text, &uid));
      }
      // Both lists grow together, so texts[i] and uids[i] belong to the same message. They do not
      // line up with `events`, which also holds the calls that carry no message.
      texts.push_back(text);
      uids.push_back(uid);
    }
    return answer ? answer(code, w, l) : true;
  }
  // The codes of the events, progress left out.
  std::vector<int> Codes() const {
    // Event 10 is dropped along with progress. How many progress events come depends on how the
    // bytes arrive, so a list that kept them could not be compared with a fixed one.
    std::vector<int> out;
    for (const Event& e : events)
      if (e.code != PopClient::kEventProgress && e.code != PopClient::kEventNext) out.push_back(e.code);
    return out;
  }
  // Finds the first event with that code, or null. The pointer goes into `events`, so it must not
  // be kept across another session or a clear() of the list.
  const Event* Find(int code) const {
    for (const Event& e : events)
      if (e.code == code) return &e;
    return nullptr;
  }
  // Gives the code of the first error told, with 0 standing for none. A value here does not mean
  // that the session ended: a message left on the server is told as an error too, and the session
  // goes on to its end event.
  long ErrorCode() const {
    const Event* e = Find(PopClient::kEventError);
    return e ? e->w : 0;
  }
  // Decides the result of OnEvent, on the thread that runs the session and after the message has
  // been stored. Left empty, each event is answered with true, so the session runs on.
  std::function<bool(int, long, long)> answer;
  bool giveSpares = false;
  std::vector<Event> events;
  std::vector<std::string> texts, uids;

 private:
  PopClient* client_;
};

// The body has to bring its own final CR LF. The client hands a text over ending in one CR LF, and
// the tests compare it byte for byte with what was stored.
std::string Message(const std::string& subject, const std::string& body) {
  return "From: a@example.jp\r\nSubject: " + subject + "\r\n\r\n" + body;
}

// Fixture for the tests against the fakes and base of the one with the real server. It builds
// accounts, runs helper sessions and reads the commands sent back out of the protocol log. Tests
// that compare Commands() call MakeLogFile() before their first session.
class PopClientTest : public ConnectedTest {
 protected:
  // The memory figure is set through a global hook and would outlive the test. A later client
  // would then choose between whole message, header only and skipping by a number that its own
  // test never set.
  void TearDown() override {
    ConnectedTest::TearDown();
    plat::test::SetAvailablePhysicalMemory(std::nullopt);
  }
  // A plain account with no last UID, no UID list and no deleting set, so a session with it treats
  // the whole mailbox as new. Tests change the returned copy before they pass it to setAccount.
  MailAccount Account(uint32_t port, const std::u16string& host = u"127.0.0.1") {
    MailAccount a;
    a.popServerName = host;
    a.popServerPort = port;
    a.popUserName = u"testuser";
    a.popPassword = u"testpass";
    a.partialLines = 3;
    return a;
  }
  // The commands of the protocol log since the last call, without line ends.
  std::vector<std::string> Commands() {
    std::string text = LogText();
    std::vector<std::string> out;
    // An outgoing entry has the mark, something up to a closing bracket, and then the command up
    // to CR LF, so an entry ending in "]LIST 1" gives "LIST 1". Passwords are already masked in
    // the log, which is why the expected lists contain "PASS ********".
    for (size_t p = text.find("-[OUT(", logOffset_); p != std::string::npos; p = text.find("-[OUT(", p + 1)) {
      size_t start = text.find(']', p) + 1;
      out.push_back(text.substr(start, text.find("\r\n", start) - start));
    }
    // Moves past everything read so far, so the next call gives only the commands of later
    // sessions.
    logOffset_ = text.size();
    return out;
  }
  // One session that takes everything and leaves it on the server: the
  // UIDs handed over. Its commands are not kept for Commands().
  std::vector<std::string> ReceiveAll(uint32_t port) {
    PopClient all;
    Recorder rec(&all);
    MailAccount a = Account(port);
    all.setAccount(&a, connection_);
    all.newConnection();
    // Called for its effect on `logOffset_` alone. Without it the caller's next Commands() would
    // begin with the commands of this helper session.
    Commands();
    return rec.uids;
  }
  size_t logOffset_ = 0;
};

class PopClientServerTest : public PopClientTest {
 protected:
  void SetUp() override {
    CORVANE_REQUIRE_TEST_SERVERS();
    PopClientTest::SetUp();
    // Dovecot offers STLS: its CA is trusted, as a public one would be,
    // whatever servers a test starts.
    TestServers::TrustCaWhileRunning(plat::test::SetExtraTrustedCaFile);
    ASSERT_TRUE(servers_.Start({ServerKind::Pop3}));
  }
  TestServers servers_;
};

// ---- against Dovecot ----

TEST_F(PopClientServerTest, FindsNewMailByLastUidOrUidListWithTheirCommandSequences) {
  MakeLogFile();
  // The second message has body lines that begin with dots. POP3 sends ".starts" as "..starts" and
  // "..two" as "...two", so comparing the received text with this list shows whether exactly one
  // dot was taken off each.
  const std::vector<std::string> stored = {
      Message("one", "first\r\n"), Message("two", ".starts with a dot\r\n..two dots\r\n"),
      Message("three", "third\r\n"), Message("four", "fourth\r\n")};
  for (const auto& m : stored) servers_.AddPop3Message(m);

  // Nothing known: STAT measures the mailbox, everything is fetched.
  PopClient client;
  Recorder rec(&client);
  MailAccount a = Account(110);
  client.setAccount(&a, connection_);
  client.newConnection();
  ASSERT_EQ(0, rec.ErrorCode());
  EXPECT_EQ(stored, rec.texts) << "dot-stuffing undone";
  ASSERT_EQ(4u, rec.uids.size());
  // Dovecot offers STLS: taken before the login.
  EXPECT_EQ((std::vector<std::string>{"CAPA", "STLS", "USER testuser", "PASS ********", "UIDL", "STAT", "LIST 1",
                                      "RETR 1", "LIST 2", "RETR 2", "LIST 3", "RETR 3", "LIST 4", "RETR 4", "UIDL 4",
                                      "QUIT"}),
            Commands());
  // 7 is kEventMeasured, the four zeros are the messages and 4 is the end. kEventBeforeQuit is
  // absent because nothing was deleted, so the QUIT commits nothing.
  EXPECT_EQ((std::vector<int>{PopClient::kEventListed, 7, 0, 0, 0, 0, 4}), rec.Codes());
  EXPECT_EQ(4, rec.Find(PopClient::kEventEnd)->w);
  // This comes from the "UIDL 4" sent after the last RETR, so it has to match what the listing
  // gave for the fourth message.
  EXPECT_EQ(rec.uids[3], client.getLastRecvUid());
  std::vector<std::u16string> held;
  client.getUidlList(&held);
  ASSERT_EQ(4u, held.size());
  const std::vector<std::string> uid = rec.uids;
  // Every body was taken whole, so the entries are the bare UIDs, without the tab that marks a
  // message left untaken.
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(plat::SjisToWide(uid[i]), held[i]);

  struct Case {
    const char* name;
    std::string lastUid;
    std::vector<std::string> known;
    std::vector<std::string> commands;  // after UIDL
    std::vector<int> fetched;           // message indexes
  };
  // What differs is how the new mail is measured: a LIST per message for the run after the last
  // UID, one full LIST when the UID list picks out scattered lines, and STAT when everything is
  // new. The LIST before each RETR comes on top of that. Commands count messages from 1 and
  // `fetched` from 0, so {2, 3} goes with "RETR 3" and "RETR 4".
  const Case cases[] = {
      {"last UID in the middle", uid[1], {},
       {"LIST 3", "LIST 4", "LIST 3", "RETR 3", "LIST 4", "RETR 4", "UIDL 4", "QUIT"}, {2, 3}},
      {"last UID gone, some known", "gone", {uid[0], uid[2]},
       {"LIST", "LIST 2", "RETR 2", "LIST 4", "RETR 4", "UIDL 4", "QUIT"}, {1, 3}},
      {"last UID is the last line", uid[3], {}, {"QUIT"}, {}},
      // A UID is matched whole: "1" is part of every line, the known UID a
      // prefix of the first one's.
      {"partial UIDs match nothing", "1", {uid[0].substr(0, 8)},
       {"STAT", "LIST 1", "RETR 1", "LIST 2", "RETR 2", "LIST 3", "RETR 3", "LIST 4", "RETR 4", "UIDL 4", "QUIT"},
       {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PopClient client2;
    Recorder rec2(&client2);
    MailAccount b = Account(110);
    b.lastUid = plat::SjisToWide(c.lastUid);
    for (const auto& k : c.known) b.uidList.push_back(plat::SjisToWide(k));
    client2.setAccount(&b, connection_);
    client2.newConnection();
    std::vector<std::string> expected = {"CAPA", "STLS", "USER testuser", "PASS ********", "UIDL"};
    expected.insert(expected.end(), c.commands.begin(), c.commands.end());
    EXPECT_EQ(expected, Commands());
    std::vector<std::string> texts;
    for (int i : c.fetched) texts.push_back(stored[static_cast<size_t>(i)]);
    EXPECT_EQ(texts, rec2.texts);
    const Event* end = rec2.Find(PopClient::kEventEnd);
    ASSERT_NE(nullptr, end);
    EXPECT_EQ(static_cast<long>(c.fetched.size()), end->w);
    const Event* measured = rec2.Find(PopClient::kEventMeasured);
    // With nothing new the session goes from the listing straight to QUIT, so the listener is not
    // asked to approve a count of 0 here.
    EXPECT_EQ(!c.fetched.empty(), measured != nullptr);
    if (measured) {
      EXPECT_EQ(static_cast<long>(c.fetched.size()), measured->w);
    }
    held.clear();
    client2.getUidlList(&held);
    EXPECT_EQ(4u, held.size()) << "every message stays on the server and is held";
  }
}

TEST_F(PopClientServerTest, LoginsAndTls) {
  servers_.AddPop3Message(Message("hello", "body\r\n"));
  // The four rows that log in must all give the same events, whichever way they do it. The last
  // password contains a CR LF and would make two command lines if sent as it stands, the second
  // being "DELE 1"; its row expects a login error.
  struct Case {
    const char* name;
    uint32_t port;
    bool apop;
    std::u16string password;
    long error;
  } cases[] = {
      {"USER/PASS", 110, false, u"testpass", 0},
      {"APOP", 110, true, u"testpass", 0},
      {"implicit TLS", 995, false, u"testpass", 0},
      {"APOP over TLS", 995, true, u"testpass", 0},
      {"wrong password", 110, false, u"nope", CRVN_ERR_POP_LOGIN},
      {"line break in the password", 110, false, u"testpass\r\nDELE 1", CRVN_ERR_POP_LOGIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PopClient client;
    Recorder rec(&client);
    MailAccount a = Account(c.port, u"localhost");
    a.apopEnabled = c.apop;
    a.popPassword = c.password;
    client.setAccount(&a, connection_);
    client.newConnection();
    EXPECT_EQ(c.error, rec.ErrorCode());
    if (c.error == 0) {
      EXPECT_EQ((std::vector<int>{PopClient::kEventListed, 7, 0, 4}), rec.Codes());
    } else {
      // The login is refused before the mailbox is listed, so the error is the only event.
      EXPECT_EQ((std::vector<int>{3}), rec.Codes()) << "no end event after an error";
    }
  }
}

TEST_F(PopClientServerTest, DeleteOnServerDeletesHeldFirstThenEachFetched) {
  MakeLogFile();
  for (int i = 1; i <= 3; ++i) servers_.AddPop3Message(Message("m" + std::to_string(i), "x\r\n"));
  const std::vector<std::string> uids = ReceiveAll(110);
  ASSERT_EQ(3u, uids.size());
  PopClient client;
  Recorder rec(&client);
  MailAccount a = Account(110);
  a.deleteOnServer = true;
  // Only message 1 is known to the account. It is therefore deleted without being fetched, while 2
  // and 3 are new and each gets its DELE after its own RETR.
  a.uidList = {plat::SjisToWide(uids[0])};
  client.setAccount(&a, connection_);
  client.newConnection();
  EXPECT_EQ(0, rec.ErrorCode());
  EXPECT_EQ((std::vector<std::string>{uids[1], uids[2]}), rec.uids);
  EXPECT_EQ((std::vector<std::string>{"CAPA", "STLS", "USER testuser", "PASS ********", "UIDL", "LIST", "DELE 1",
                                      "LIST 2", "RETR 2", "DELE 2", "LIST 3", "RETR 3", "DELE 3", "QUIT"}),
            Commands())
      << "no final UIDL when deleting";
  std::vector<std::u16string> held;
  client.getUidlList(&held);
  // The QUIT carried out all three deletions, so no UID is left for the account to remember.
  EXPECT_TRUE(held.empty());

  // The mailbox is empty now: the listener hears a count of 0 and says stop.
  PopClient after;
  Recorder rec3(&after);
  // Refuses the measured event only when the count is 0. A false there stops the session, which is
  // told by kEventStopped in place of kEventEnd.
  rec3.answer = [](int code, long w, long) { return !(code == PopClient::kEventMeasured && w == 0); };
  MailAccount b = Account(110);
  after.setAccount(&b, connection_);
  after.newConnection();
  ASSERT_NE(nullptr, rec3.Find(PopClient::kEventMeasured));
  EXPECT_EQ(0, rec3.Find(PopClient::kEventMeasured)->w);
  // An empty mailbox is still measured, but no kEventListed comes before it, unlike a listing that
  // has new messages in it.
  EXPECT_EQ((std::vector<int>{7, 5}), rec3.Codes());
}

TEST_F(PopClientServerTest, ClearModeDeletesOnlyHeldMessages) {
  for (int i = 1; i <= 3; ++i) servers_.AddPop3Message(Message("m" + std::to_string(i), "x\r\n"));
  PopClient first;
  Recorder rec(&first);
  MailAccount a = Account(110);
  first.setAccount(&a, connection_);
  first.newConnection();
  ASSERT_EQ(3u, rec.uids.size());

  PopClient clear;
  Recorder recClear(&clear);
  MailAccount b = Account(110);
  // The last UID is that of the second message, so messages 1 and 2 count as held and 3 as new.
  // Clear mode deletes the first two and neither fetches nor deletes the third.
  b.lastUid = plat::SjisToWide(rec.uids[1]);
  clear.setAccount(&b, connection_);
  clear.setPopMode(PopClient::kModeClear);
  clear.newConnection();
  // Nothing is listed, measured or handed over. kEventBeforeQuit is missing as well, although
  // messages were deleted, because it is meant for mail handed over in the same session.
  EXPECT_EQ((std::vector<int>{4}), recClear.Codes());

  PopClient rest;
  Recorder recRest(&rest);
  // Account `a` knows no UIDs, so this session fetches whatever is still on the server and shows
  // what the clear session left there.
  rest.setAccount(&a, connection_);
  rest.newConnection();
  EXPECT_EQ((std::vector<std::string>{rec.uids[2]}), recRest.uids) << "only the unheld message is left";
}

TEST_F(PopClientServerTest, PartialHeaderOnlyAndMemoryRules) {
  std::string lines;
  for (int i = 0; i < 40; ++i) lines += "line " + std::to_string(i) + "\r\n";
  std::string big(4u << 20, 'x');
  // Overwrites two characters in each thousand with CR LF. That gives lines of 998 characters, the
  // most a mail line may have, without changing the total: `big` stays at 4194304 bytes, above the
  // 3 MB limit.
  for (size_t i = 998; i < big.size(); i += 1000) big.replace(i, 2, "\r\n");
  // 256000 bytes, under the 3 MB limit, so memory alone decides its fate. Twice that is 512000,
  // which is more than the 400000 of the third case, so only its header is taken there; with
  // 200000 it is skipped.
  std::string medium(250u << 10, 'y');
  for (size_t i = 998; i < medium.size(); i += 1000) medium.replace(i, 2, "\r\n");
  const std::string small = Message("small", "a\r\nb\r\n");
  const std::string longer = Message("longer", lines);
  const std::string mediumMsg = Message("medium", medium + "\r\n");
  const std::string bigMsg = Message("big", big + "\r\n");
  for (const auto& m : {small, longer, mediumMsg, bigMsg}) servers_.AddPop3Message(m);
  const std::string header = "From: a@example.jp\r\nSubject: ";

  struct Case {
    const char* name;
    int mode;
    std::optional<uint64_t> memory;
    std::vector<int> events;          // kinds handed over, in order
    std::vector<std::string> texts;
    long error = 0;                   // told once, the session going on
  };
  // The short message has two body lines, fewer than the three asked for in partial mode, so it
  // arrives as a whole message, event 0. In the critical case only two of the four messages are
  // handed over. An empty expected text is not compared.
  const Case cases[] = {
      {"partial: short whole, long cut", PopClient::kModePartial, std::nullopt, {0, 1, 1, 1},
       {small, Message("longer", "line 0\r\nline 1\r\nline 2\r\n"), "", ""}},
      {"normal: over 3 MB header only", PopClient::kModeNormal, std::nullopt, {0, 0, 0, 2},
       {small, longer, mediumMsg, header + "big\r\n\r\n"}},
      {"memory below twice the size: header only", PopClient::kModeNormal, 400000, {0, 0, 2, 2},
       {small, longer, header + "medium\r\n\r\n", header + "big\r\n\r\n"}},
      {"memory critical: large ones skipped", PopClient::kModeNormal, 200000, {0, 0}, {small, longer},
       CRVN_ERR_POP_TOO_LARGE},
      {"memory above 2 GiB", PopClient::kModeNormal, 0xC0000000u, {0, 0, 0, 2},
       {small, longer, mediumMsg, header + "big\r\n\r\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::test::SetAvailablePhysicalMemory(c.memory);
    plat::DebugCapture debug;
    PopClient client;
    Recorder rec(&client);
    MailAccount a = Account(110);
    client.setAccount(&a, connection_);
    client.setPopMode(c.mode);
    client.newConnection();
    ASSERT_EQ(c.error, rec.ErrorCode());
    const std::vector<int> codes = rec.Codes();
    // Two messages are skipped in the critical case, yet one error event is expected. The client
    // tells the listener once per session, not once per message.
    EXPECT_EQ(c.error ? 1 : 0, std::count(codes.begin(), codes.end(), PopClient::kEventError));
    std::vector<int> kinds;
    for (int code : codes)
      if (code <= PopClient::kEventHeaderOnly) kinds.push_back(code);
    EXPECT_EQ(c.events, kinds);
    for (size_t i = 0; i < c.texts.size() && i < rec.texts.size(); ++i)
      if (!c.texts[i].empty()) {
        EXPECT_EQ(c.texts[i], rec.texts[i]) << i;
      }
    ASSERT_NE(nullptr, rec.Find(PopClient::kEventEnd));
    // Partial and header-only messages count as handed over and skipped ones do not: 4 in most
    // cases, 2 in the critical one.
    EXPECT_EQ(static_cast<long>(c.events.size()), rec.Find(PopClient::kEventEnd)->w);
    // The memory lines show the whole amount, never a negative one.
    int memoryLines = 0;
    // 0xC0000000 has to appear as 3221225472. Printed as a signed 32-bit number it would be
    // -1073741824.
    for (const std::string& line : debug.Entries())
      if (line.find("dwAvailPhys:[") != std::string::npos) {
        ++memoryLines;
        if (c.memory) {
          EXPECT_NE(line.find("[" + std::to_string(*c.memory) + "]\r\n"), std::string::npos) << line;
        }
      }
    EXPECT_GE(memoryLines, 2);
  }
}

TEST_F(PopClientServerTest, CancelDuringRetrClosesAtOnceAndDropsTheMessage) {
  MakeLogFile();
  // 307200 bytes, long enough for progress to be reported while the message is still coming in,
  // which is the moment the cancel needs.
  std::string body(300u << 10, 'z');
  for (size_t i = 998; i < body.size(); i += 1000) body.replace(i, 2, "\r\n");
  servers_.AddPop3Message(Message("first", "a\r\n"));
  servers_.AddPop3Message(Message("second", body + "\r\n"));
  servers_.AddPop3Message(Message("third", "c\r\n"));
  PopClient client;
  Recorder rec(&client);
  bool cancelled = false;
  rec.answer = [&](int code, long, long) {
    // Once `texts` is not empty the first message has been handed over, so this progress belongs
    // to the second. The flag keeps the cancel to a single call.
    if (code == PopClient::kEventProgress && !cancelled && !rec.texts.empty()) {
      client.cancel();  // the second message is arriving
      cancelled = true;
    }
    // Answers true even after cancelling, so the session can end only through the cancel and not
    // through a refusal by the listener.
    return true;
  };
  MailAccount a = Account(110);
  client.setAccount(&a, connection_);
  client.newConnection();
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(1u, rec.texts.size()) << "the cancelled message is dropped";
  // A cancel is told twice, first as an error with the cancelled code and then as kEventCancelled.
  // No end event follows.
  EXPECT_EQ((std::vector<int>{PopClient::kEventListed, 7, 0, 3, 6}), rec.Codes());
  EXPECT_EQ(CRVN_ERR_POP_CANCELLED, rec.ErrorCode());
  auto cmds = Commands();
  ASSERT_LE(3u, cmds.size());
  EXPECT_EQ((std::vector<std::string>{"LIST 2", "RETR 2"}), std::vector<std::string>(cmds.end() - 2, cmds.end()))
      << "nothing after the cancelled message, no QUIT";
  std::vector<std::u16string> held;
  client.getUidlList(&held);
  // Only the first message was taken. The UIDs of the second and third are not remembered, so the
  // next session still finds them new.
  EXPECT_EQ(1u, held.size());

  // A cancel while no session runs cancels the next one only.
  client.cancel();
  // The recorder collects over several sessions, and both Codes() and ErrorCode() look at the
  // whole list. Each further session here needs an empty one.
  rec.events.clear();
  client.newConnection();
  // No kEventListed this time: the waiting cancel takes effect before the mailbox is listed.
  EXPECT_EQ((std::vector<int>{3, 6}), rec.Codes());
  rec.events.clear();
  rec.answer = nullptr;
  client.newConnection();
  EXPECT_EQ(0, rec.ErrorCode());
}

TEST_F(PopClientServerTest, UseUidlListAlwaysIgnoresTheLastUid) {
  for (int i = 1; i <= 2; ++i) servers_.AddPop3Message(Message("m" + std::to_string(i), "x\r\n"));
  PopClient first;
  Recorder rec(&first);
  MailAccount a = Account(110);
  first.setAccount(&a, connection_);
  first.newConnection();
  ASSERT_EQ(2u, rec.uids.size());
  uint32_t one = 1;
  // Has to be set before setAccount(), since that is the call that drops the last UID on account
  // of it.
  ASSERT_TRUE(SetRegistryDword(plat::HKEY_CURRENT_USER, kNXProgramKey, u"UseUidlListAlways", &one));
  PopClient client;
  Recorder rec2(&client);
  MailAccount b = Account(110);
  b.lastUid = plat::SjisToWide(rec.uids[1]);  // would mean: nothing new
  b.uidList = {plat::SjisToWide(rec.uids[0])};
  client.setAccount(&b, connection_);
  client.newConnection();
  // With the last UID dropped, only the first message is known, from the UID list, and the second
  // is fetched. Had the last UID counted, this list would be empty.
  EXPECT_EQ((std::vector<std::string>{rec.uids[1]}), rec2.uids);
}

// A message whose header alone overflows the reply buffer (a 5 MB header
// line) is left on the server and told once; the messages after it come,
// and a session that knows it from the UID list neither fetches nor deletes
// it again.
TEST_F(PopClientServerTest, AMessageTooLargeToTakeIsLeftOnTheServerAndSkippedAfterwards) {
  std::string longLine = "X-Long: " + std::string(5u << 20, 'h') + "\r\n";
  servers_.AddPop3Message(Message("first", "a\r\n"));
  servers_.AddPop3Message(Message("after", "c\r\n"));
  servers_.AddPop3Message(longLine + Message("huge", "b\r\n"));
  PopClient client;
  Recorder rec(&client);
  MailAccount a = Account(110);
  client.setAccount(&a, connection_);
  client.newConnection();
  // Two messages, then the error for the third, then the end. The error does not cut the session
  // short, and the end event still comes.
  EXPECT_EQ((std::vector<int>{12, 7, 0, 0, 3, 4}), rec.Codes());
  EXPECT_EQ(CRVN_ERR_POP_TOO_LARGE, rec.ErrorCode());
  ASSERT_EQ(2u, rec.texts.size());
  EXPECT_NE(std::string::npos, rec.texts[1].find("Subject: after"));
  std::vector<std::u16string> uids;
  client.getUidlList(&uids);
  ASSERT_EQ(3u, uids.size());
  // The marked entries follow the plain ones, so index 2 is the message that was not taken.
  EXPECT_EQ(u'\t', uids[2][0]) << "the message taken and not kept, marked";

  // Next session, deleting on the server, with what the first one left.
  servers_.AddPop3Message(Message("later", "d\r\n"));
  // The order of the rounds matters. The first one does not delete, so "later" is still there for
  // the second, which fetches it again and then deletes everything it may.
  for (bool byLastUid : {true, false}) {
    SCOPED_TRACE(byLastUid ? "by the last UID" : "by the UID list");
    PopClient next;
    Recorder rec2(&next);
    MailAccount b = Account(110);
    b.uidList = uids;
    // This is the UID of message 2. Message 3 comes after it and would count as new if the tab in
    // front of its entry in the UID list did not hold it back, so only message 4 is fetched.
    if (byLastUid) b.lastUid = plat::SjisToWide(rec.uids[1]);
    b.deleteOnServer = !byLastUid;
    next.setAccount(&b, connection_);
    next.newConnection();
    // A message known to be too large is passed over in silence; the error was told in the session
    // that first met it.
    EXPECT_EQ(0, rec2.ErrorCode());
    ASSERT_EQ(1u, rec2.texts.size());
    EXPECT_NE(std::string::npos, rec2.texts[0].find("Subject: later"));
    std::vector<std::u16string> after;
    next.getUidlList(&after);
    EXPECT_NE(std::find(after.begin(), after.end(), uids[2]), after.end()) << "still remembered";
  }
  // Deleting removed every message but the one not taken.
  const std::string box = servers_.dir() + "/pop3/home/" + TestServers::kUser + "/Maildir/";
  std::vector<uintmax_t> left;
  for (const char* sub : {"cur", "new"})
    for (auto& e : std::filesystem::directory_iterator(box + sub)) left.push_back(e.file_size());
  ASSERT_EQ(1u, left.size());
  EXPECT_GT(left[0], 5u << 20);
}

// Dovecot that cannot read the mailbox answers the login with "+OK" and
// then, unasked, "-ERR [SYS/TEMP] ..." and closes: told as a failing
// server, not read as the answer to UIDL. One message it cannot read is
// refused to RETR ("Message 2 expunged."): told with the server's words,
// left on the server and passed over, the others received.
TEST_F(PopClientServerTest, RefusalsAreToldAsTheServerSaysThem) {
  MakeLogFile();
  for (int i = 1; i <= 3; ++i) servers_.AddPop3Message(Message("m" + std::to_string(i), "x\r\n"));
  const std::string box = servers_.dir() + "/pop3/home/" + TestServers::kUser + "/Maildir/";
  // Dovecot keeps what it read of each message in its index.
  const std::vector<std::string> uids = ReceiveAll(110);
  ASSERT_EQ(3u, uids.size());
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(box + "cur")) files.push_back(e.path());
  // The directory is read in no particular order. The sorted names are taken as the order of
  // arrival, so that files[1] is message 2, the number that the refusal text and the "DELE 2"
  // check count on.
  std::sort(files.begin(), files.end());
  ASSERT_EQ(3u, files.size());
  // Works only while the server reads the mailbox as an ordinary user; file modes do not hold back
  // root.
  std::filesystem::permissions(files[1], std::filesystem::perms::none);
  std::vector<std::u16string> left;
  {
    PopClient client;
    Recorder rec(&client);
    MailAccount a = Account(110);
    a.deleteOnServer = true;
    client.setAccount(&a, connection_);
    client.newConnection();
    // Message 1, the refusal of 2, message 3, then the question before QUIT, because 1 and 3 were
    // deleted after being handed over, and at last the end.
    EXPECT_EQ((std::vector<int>{12, 7, 0, 3, 0, 11, 4}), rec.Codes());
    EXPECT_EQ(CRVN_ERR_POP_MESSAGE_REFUSED, rec.ErrorCode());
    EXPECT_EQ("Message 2 expunged.", client.serverRefusal());
    ASSERT_EQ(2u, rec.texts.size());
    EXPECT_NE(std::string::npos, rec.texts[1].find("Subject: m3"));
    client.getUidlList(&left);
    EXPECT_EQ((std::vector<std::u16string>{u"\t" + plat::SjisToWide(uids[1])}), left) << "kept, marked";
    const std::vector<std::string> commands = Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "DELE 2"), 0);
  }
  EXPECT_TRUE(std::filesystem::exists(files[1])) << "never deleted";
  {
    PopClient next;
    Recorder rec(&next);
    MailAccount a = Account(110);
    // The one message left on the server is also the one with a marked entry, so there is nothing
    // to fetch.
    a.uidList = left;
    next.setAccount(&a, connection_);
    next.newConnection();
    EXPECT_EQ(0, rec.ErrorCode());
    EXPECT_TRUE(rec.texts.empty()) << "not asked for again";
    Commands();
  }
  // Given back so that in the next part the directory alone is unreadable and not a file in it as
  // well.
  std::filesystem::permissions(files[1], std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // The mailbox itself unreadable.
  std::filesystem::permissions(box + "cur", std::filesystem::perms::none);
  PopClient client;
  Recorder rec(&client);
  MailAccount a = Account(110);
  client.setAccount(&a, connection_);
  client.newConnection();
  std::filesystem::permissions(box + "cur", std::filesystem::perms::all);
  // The login was answered with +OK, yet no listing is told: the late -ERR ends the session before
  // any mailbox event.
  EXPECT_EQ((std::vector<int>{3}), rec.Codes());
  EXPECT_EQ(CRVN_ERR_POP_SERVER_TEMP, rec.ErrorCode()) << servers_.Pop3Log();
  const std::vector<std::string> commands = Commands();
  EXPECT_EQ(std::find(commands.begin(), commands.end(), "STAT"), commands.end()) << "nothing after the refusal";
}

// A certificate the person refuses ends the session without a word more:
// the server speaks TLS by then, after STLS on 110 as on 995.
TEST_F(PopClientServerTest, ARefusedCertificateEndsTheSessionWithoutWriting) {
  corvane::test::ServerOptions o;
  o.cert = "selfsigned";
  // Takes the place of the server that the fixture started, whose certificate is trusted. This one
  // signs its own, so the person is asked.
  ASSERT_TRUE(servers_.Start({ServerKind::Pop3}, o));
  plat::test::ClearRecordedMessageBoxes();
  plat::test::SetRecordedMessageBoxAnswer(kIdNo);
  for (uint32_t port : {110u, 995u}) {
    SCOPED_TRACE(port);
    PopClient client;
    Recorder rec(&client);
    MailAccount a = Account(port, u"localhost");
    client.setAccount(&a, connection_);
    client.newConnection();
    EXPECT_EQ(CRVN_ERR_POP_CONNECT, rec.ErrorCode());
  }
  // One question for each port: the "no" given on 110 is not remembered for 995.
  EXPECT_EQ(2u, plat::test::RecordedMessageBoxes().size()) << "asked each time";
  plat::test::ClearRecordedMessageBoxes();
  const std::string log = TestServers::WaitForLog([&] { return servers_.Pop3Log(); }, "Disconnected", 2);
  // This is the TLS library's complaint when plain text arrives where a TLS record should be. A
  // QUIT written in the clear after the refusal would leave it in the server's log.
  EXPECT_EQ(std::string::npos, log.find("wrong version number")) << log;
}

// With Dovecot's session lock a second session is refused with [IN-USE]:
// told as a box in use, not as a wrong password.
TEST_F(PopClientServerTest, ALockedMailboxIsToldAsInUse) {
  corvane::test::ServerOptions locked;
  locked.pop3LockSession = true;
  ASSERT_TRUE(servers_.Start({ServerKind::Pop3}, locked));
  servers_.AddPop3Message(Message("hello", "body\r\n"));
  // Another session, logged in and holding the box.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(110);
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at));
  std::string seen;
  // Reads byte by byte, so nothing beyond the line is swallowed and lost to the next call. If the
  // server closes, it returns what came so far, and the check for "+OK" fails on it.
  auto readLine = [&] {
    char c;
    std::string line;
    while (read(fd, &c, 1) == 1 && (line += c).back() != '\n') {
    }
    seen += line;
    return line;
  };
  readLine();
  // STAT comes last because its answer shows that the mailbox is open in this session, and so
  // locked, before the client tries to log in.
  for (const char* command : {"USER testuser\r\n", "PASS testpass\r\n", "STAT\r\n"}) {
    ASSERT_EQ(static_cast<ssize_t>(std::strlen(command)), write(fd, command, std::strlen(command)));
    ASSERT_EQ(0u, readLine().rfind("+OK", 0)) << seen;
  }
  PopClient client;
  Recorder rec(&client);
  MailAccount a = Account(110);
  client.setAccount(&a, connection_);
  client.newConnection();
  EXPECT_EQ(CRVN_ERR_POP_IN_USE, rec.ErrorCode()) << servers_.Pop3Log();
  EXPECT_EQ((std::vector<int>{3}), rec.Codes());
  // Held open until the client's session is over: closing it earlier would release the lock the
  // test depends on.
  close(fd);
}

// ---- faults through the scripted FAKE server ----

// A server that knows no CAPA (so offers no STLS), as the fakes are.
constexpr char kNoCapa[] = "-ERR unknown command\r\n";

// Answers a login and then the given replies, one per command, in order
// (CAPA is answered as a server without it does, outside the order).
// After the last reply the script runs `then`, or holds the line.
FakeServer::Script Scripted(std::string greeting, std::vector<std::string> replies,
                            std::function<void(FakePeer&)> then = nullptr) {
  // The greeting, the replies and `then` are captured by value because the script runs after this
  // function has returned. Whatever `then` itself captures by reference must outlive the server.
  return [greeting, replies, then](FakePeer& p) {
    p.Send(greeting);
    // Counts the command lines already dealt with, CAPA included. received() holds everything sent
    // since the connection began, so this number is what tells an old line from a new one.
    long seen = 0;
    for (const std::string& r : replies) {
      // Not a reply but an order to hang up. It does not wait for a command, so the connection
      // drops right after the reply before it.
      if (r == "<close>") {
        p.Close();
        return;
      }
      // Wait for the next command line.
      for (;;) {
        // One more line end than `seen` means that a new command is complete. The byte 0x01 does
        // not occur in a command, so ReadUntil serves as a 20 ms wait between two looks.
        while (!p.Stopping() && std::count(p.received().begin(), p.received().end(), '\n') <= seen)
          p.ReadUntil("\x01", 20ms);
        const std::string& in = p.received();
        size_t at = 0;
        // Steps over the lines already answered: with "CAPA", CR LF, "USER x", CR LF received and
        // `seen` at 1, `at` becomes 6, the start of USER.
        for (long i = 0; i < seen; ++i) at = in.find('\n', at) + 1;
        ++seen;
        // A CAPA is answered here and the loop waits for the next line, so it uses up no entry of
        // `replies`. Any other command leaves the loop and gets the reply whose turn it is.
        if (p.Stopping() || in.compare(at, 6, "CAPA\r\n") != 0) break;
        p.Send(kNoCapa);
      }
      p.Send(r);
    }
    if (then)
      then(p);
    else
      p.HoldSilently();
  };
}

// Numbers the UIDs from 1, so {"a", "b"} gives "1 a" and "2 b" after the +OK line. Without
// `terminated` the closing dot line is missing, and a client goes on waiting for more of the
// listing.
std::string Uidl(const std::vector<std::string>& uids, bool terminated = true) {
  std::string r = "+OK\r\n";
  for (size_t i = 0; i < uids.size(); ++i) r += std::to_string(i + 1) + " " + uids[i] + "\r\n";
  if (terminated) r += ".\r\n";
  return r;
}

TEST_F(PopClientTest, FaultsOfTheServer) {
  const std::string ok = "+OK\r\n";
  const std::string msg = "+OK 12 octets\r\nSubject: x\r\n\r\n.\r\n";
  // The rows differ in where the dialogue breaks. The UID of 71 characters is one longer than POP3
  // allows. A plain -ERR to RETR costs only that message, while one with [SYS/TEMP] ends the
  // session.
  struct Case {
    const char* name;
    bool apop;
    std::string greeting;
    // The replies answer USER, PASS, UIDL and then the measuring and fetching commands; with APOP
    // a single login reply takes the place of the first two. After the last one the server holds
    // the line without a word.
    std::vector<std::string> replies;
    long error;
    bool fastClock = false;
    // UIDs the account already holds. The dropped LIST needs one: with "a" known and "b" new the
    // client asks for the whole listing, whereas with nothing known it would send STAT.
    std::vector<std::u16string> known = {};
    bool goesOn = false;  // the error did not end the session
  } cases[] = {
      {"-ERR greeting", false, "-ERR go away\r\n", {}, CRVN_ERR_POP_UNEXPECTED},
      {"APOP without a time stamp", true, "+OK ready\r\n", {}, CRVN_ERR_POP_NO_TIMESTAMP},
      {"71-character UID", false, ok, {ok, ok, Uidl({"a", std::string(71, 'u')})}, CRVN_ERR_POP_UNEXPECTED},
      {"non-numeric message number", false, ok, {ok, ok, "+OK\r\nx abc\r\n.\r\n"}, CRVN_ERR_POP_UNEXPECTED},
      {"listing without its final dot, then closed", false, ok, {ok, ok, Uidl({"a"}, false), "<close>"},
       CRVN_ERR_POP_UIDL_UNTERMINATED},
      {"listing without its final dot, then silence", false, ok, {ok, ok, Uidl({"a"}, false)}, CRVN_ERR_POP_TIMEOUT,
       true},
      {"drop during RETR", false, ok, {ok, ok, Uidl({"a"}), "+OK 1 40\r\n", "+OK 1 40\r\n", "+OK\r\nSubject: x\r\n", "<close>"},
       CRVN_ERR_POP_RECEIVE},
      {"silence after the greeting", false, ok, {}, CRVN_ERR_POP_TIMEOUT, true},
      {"drop during the LIST listing", false, ok, {ok, ok, Uidl({"a", "b"}), "+OK\r\n1 10\r\n", "<close>"},
       CRVN_ERR_POP_RECEIVE, false, {u"a"}},
      // A message the server will not give is passed over; the session goes on.
      {"RETR refused", false, ok,
       {ok, ok, Uidl({"a"}), "+OK 1 12\r\n", "+OK 1 12\r\n", "-ERR no\r\n", "+OK 1 a\r\n", ok},
       CRVN_ERR_POP_MESSAGE_REFUSED, false, {}, true},
      {"a refusal to UIDL that names its cause", false, ok, {ok, ok, "-ERR [SYS/PERM] broken\r\n"},
       CRVN_ERR_POP_SERVER_PERM},
      {"STAT refused", false, ok, {ok, ok, Uidl({"a"}), "-ERR no\r\n"}, CRVN_ERR_POP_STAT},
      {"QUIT refused", false, ok, {ok, ok, Uidl({"a"}), "+OK 1 12\r\n", "+OK 1 12\r\n", msg, "+OK 1 a\r\n", "-ERR\r\n"},
       CRVN_ERR_POP_QUIT},
      // Response codes (RFC 2449, RFC 3206) name the cause; only [AUTH] or
      // none is a wrong password.
      {"[IN-USE] to PASS", false, ok, {ok, "-ERR [IN-USE] locked\r\n"}, CRVN_ERR_POP_IN_USE},
      {"[LOGIN-DELAY] to PASS", false, ok, {ok, "-ERR [LOGIN-DELAY] wait 15 min\r\n"}, CRVN_ERR_POP_LOGIN_DELAY},
      {"[SYS/TEMP] to PASS", false, ok, {ok, "-ERR [SYS/TEMP] try later\r\n"}, CRVN_ERR_POP_SERVER_TEMP},
      {"[sys/perm] to APOP", true, "+OK <1.2@x>\r\n", {"-ERR [sys/perm] broken\r\n"}, CRVN_ERR_POP_SERVER_PERM},
      {"[AUTH] to PASS", false, ok, {ok, "-ERR [AUTH] bad password\r\n"}, CRVN_ERR_POP_LOGIN},
      {"unknown code to PASS", false, ok, {ok, "-ERR [XYZZY] no\r\n"}, CRVN_ERR_POP_LOGIN},
      {"unclosed bracket to PASS", false, ok, {ok, "-ERR [IN-USE no\r\n"}, CRVN_ERR_POP_LOGIN},
      {"[SYS/TEMP] to RETR", false, ok, {ok, ok, Uidl({"a"}), "+OK 1 12\r\n", "+OK 1 12\r\n", "-ERR [SYS/TEMP] no\r\n"},
       CRVN_ERR_POP_SERVER_TEMP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::function<void(FakePeer&)> then;
    // In these rows the silence has to last until the client's own time-out. The fast clock brings
    // that about without the real wait.
    if (c.fastClock) then = [](FakePeer& p) { p.HoldSilentlyOnAFastClock(); };
    FakeServer fake(Scripted(c.greeting, c.replies, then));
    PopClient client;
    Recorder rec(&client);
    MailAccount a = Account(fake.port());
    a.apopEnabled = c.apop;
    a.uidList = c.known;
    client.setAccount(&a, connection_);
    client.newConnection();
    // Set back before the next row, whose session would otherwise time out on a clock that still
    // runs fast.
    plat::test::SetClockSpeed(1);
    EXPECT_EQ(c.error, rec.ErrorCode());
    EXPECT_EQ(c.goesOn ? PopClient::kEventEnd : PopClient::kEventError, rec.Codes().back())
        << "no end event after an error that ends the session";
  }
}

// A cancel while a logged-in server has gone silent ends the session at
// once as cancelled, not after the ten-minute time-out.
TEST_F(PopClientTest, CancelWhileTheServerIsSilentEndsTheSession) {
  const std::string ok = "+OK\r\n";
  PopClient client;
  // The script calls the client by reference from the server's thread. The client is declared
  // first, so it is destroyed after the server.
  FakeServer fake(Scripted(ok, {ok, ok}, [&](FakePeer& p) {
    p.ReadUntil("UIDL\r\n");
    client.cancel();  // as the cancel button does, from another thread
    p.HoldSilentlyOnAFastClock();  // a cancel that did nothing ends in the time-out
  }));
  Recorder rec(&client);
  MailAccount a = Account(fake.port());
  client.setAccount(&a, connection_);
  client.newConnection();
  plat::test::SetClockSpeed(1);
  EXPECT_EQ(static_cast<long>(CRVN_ERR_POP_CANCELLED), rec.ErrorCode()) << "not the time-out";
  // The cancel falls while the reply to UIDL is awaited, so there is no listing event before the
  // two that tell of it.
  EXPECT_EQ((std::vector<int>{PopClient::kEventError, PopClient::kEventCancelled}), rec.Codes());
}

// A message that never ends (a line a second, forever): a cancel from
// another thread closes the connection at once. The message before it was
// handed over, the cut one is not, and no QUIT goes out, so nothing this
// session deleted is gone from the server.
TEST_F(PopClientTest, CancelEndsAMessageThatNeverEnds) {
  using Clock = std::chrono::steady_clock;
  const std::string ok = "+OK\r\n";
  const std::string first = "+OK 12 octets\r\nSubject: x\r\n\r\n.\r\n";
  // Set by the server's thread and polled by the cancelling one, hence atomic. `seen` is a plain
  // string because it is read only after the block below has destroyed the server.
  std::atomic<bool> dripping{false};
  std::string seen;
  Clock::duration took{};
  {
    // The replies answer USER, PASS, UIDL, STAT, LIST 1, RETR 1, DELE 1 and LIST 2, in that order;
    // the function then takes over at RETR 2. The STAT total of 100011 is the sum of the two
    // sizes, 12 and 99999.
    FakeServer fake(Scripted(ok, {ok, ok, Uidl({"a", "b"}), "+OK 2 100011\r\n", "+OK 1 12\r\n",
                                  first, ok, "+OK 2 99999\r\n"},
                             [&](FakePeer& p) {
                               p.ReadUntil("RETR 2\r\n");
                               p.Send("+OK\r\nSubject: endless\r\n\r\n");
                               for (;;) {
                                 const auto asked = Clock::now();
                                 // One call does two jobs. It paces the lines at one a second and
                                 // notices the end: a QUIT shows in its result, and a closed
                                 // connection makes it return well before the second is up.
                                 std::string r = p.ReadUntil("QUIT", 1s);
                                 // Stopped, QUIT, or the client closed (the read ended early).
                                 if (p.Stopping() || r.find("QUIT") != std::string::npos ||
                                     Clock::now() - asked < 900ms)
                                   break;
                                 p.Send("one more line\r\n");
                                 dripping = true;
                               }
                               seen = p.received();
                             }));
    PopClient client;
    Recorder rec(&client);
    MailAccount a = Account(fake.port());
    a.deleteOnServer = true;
    client.setAccount(&a, connection_);
    Clock::time_point cancelledAt;
    std::thread canceller([&] {
      // Gives up waiting after ten seconds and cancels all the same, so newConnection() returns
      // even if the message never started to come.
      for (auto end = Clock::now() + 10s; !dripping && Clock::now() < end;) std::this_thread::sleep_for(5ms);
      std::this_thread::sleep_for(1500ms);  // a few lines into the message
      // Taken just before the cancel, so `took` covers the whole way from the call to the return
      // of newConnection().
      cancelledAt = Clock::now();
      client.cancel();
    });
    client.newConnection();
    took = Clock::now() - cancelledAt;
    canceller.join();
    ASSERT_TRUE(dripping);
    EXPECT_EQ((std::vector<std::string>{"Subject: x\r\n\r\n"}), rec.texts) << "the cut message is not handed over";
    // There is no kEventBeforeQuit although a message was deleted: no QUIT is going to be sent, so
    // nothing has to be made durable first.
    EXPECT_EQ((std::vector<int>{PopClient::kEventListed, 7, 0, 3, 6}), rec.Codes());
    EXPECT_EQ(static_cast<long>(CRVN_ERR_POP_CANCELLED), rec.ErrorCode());
    std::vector<std::u16string> held;
    client.getUidlList(&held);
    EXPECT_EQ(std::vector<std::u16string>{u"a"}, held) << "deleted without QUIT: still on the server";
  }
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
  std::printf("cancel of an endless message ended the session in %lld ms\n", ms);
  EXPECT_LT(ms, 2000);
  EXPECT_NE(seen.find("DELE 1\r\n"), std::string::npos);
  EXPECT_EQ(seen.find("QUIT"), std::string::npos) << "without QUIT the server deletes nothing";
}

// A QUIT commits the DELEs sent before it, the QUIT after an error too: it
// goes only when the listener says the mail handed over is durable.
TEST_F(PopClientTest, QuitAfterAnErrorWaitsForTheListenerOnceMailWasDeleted) {
  const std::string ok = "+OK\r\n";
  // The bare `ok` after the first message answers DELE 1. The refusal of RETR 2 names a failing
  // server and so ends the session at a point where one deletion is waiting for its QUIT.
  const std::vector<std::string> replies = {ok, ok, Uidl({"a", "b"}), "+OK 2 24\r\n", "+OK 1 12\r\n",
                                            "+OK 12 octets\r\nSubject: x\r\n\r\n.\r\n", ok, "+OK 2 12\r\n",
                                            "-ERR [SYS/TEMP] no\r\n"};
  for (bool durable : {true, false}) {
    SCOPED_TRACE(durable ? "durable" : "not durable");
    std::promise<std::string> dialogue;
    std::future<std::string> seen = dialogue.get_future();
    // ReadUntil returns at the QUIT or, when none is sent, once the client has gone. Either way
    // the promise is fulfilled, and get() below does not read the dialogue before it is complete.
    FakeServer fake(Scripted(ok, replies, [&](FakePeer& p) { dialogue.set_value(p.ReadUntil("QUIT\r\n")); }));
    PopClient client;
    Recorder rec(&client);
    rec.answer = [&](int code, long, long) { return code != PopClient::kEventBeforeQuit || durable; };
    MailAccount a = Account(fake.port());
    a.deleteOnServer = true;
    client.setAccount(&a, connection_);
    client.newConnection();
    const std::string commands = seen.get();
    EXPECT_NE(std::string::npos, commands.find("DELE 1\r\n"));
    EXPECT_EQ(static_cast<long>(CRVN_ERR_POP_SERVER_TEMP), rec.ErrorCode());
    // The listener is asked before it is told of the error, and the events are the same for both
    // answers. Only the dialogue shows whether the QUIT went out.
    EXPECT_EQ((std::vector<int>{PopClient::kEventListed, 7, 0, PopClient::kEventBeforeQuit, PopClient::kEventError}), rec.Codes());
    EXPECT_EQ(durable, commands.find("QUIT") != std::string::npos) << commands;
  }
}

TEST_F(PopClientTest, ServerWithoutUidlGetsTimeAndSizeUids) {
  std::vector<std::string> commands;
  FakeServer fake([&](FakePeer& p) {
    p.Send("+OK\r\n");
    // With UIDL refused there is nothing to compare, so both messages count as new and STAT
    // measures them. No "UIDL 2" follows the last RETR either.
    const std::vector<std::pair<std::string, std::string>> dialogue = {
        {"CAPA", kNoCapa},             {"USER", "+OK\r\n"},           {"PASS", "+OK\r\n"},
        {"UIDL", "-ERR no UIDL\r\n"},   {"STAT", "+OK 2 30\r\n"},
        {"LIST 1", "+OK 1 14\r\n"},     {"RETR 1", "+OK\r\nSubject: 1\r\n\r\n.\r\n"},
        {"LIST 2", "+OK 2 16\r\n"},     {"RETR 2", "+OK\r\nSubject: 2\r\n\r\nb\r\n.\r\n"},
        {"QUIT", "+OK\r\n"}};
    size_t from = 0;
    for (const auto& [cmd, answer] : dialogue) {
      std::string got = p.ReadUntil(cmd, 2s);
      size_t at = got.find(cmd, from);
      if (at == std::string::npos) return;
      // The next search starts behind the command just answered, so commands must come in the
      // order of the table. At the first one that does not, the script ends and the session fails.
      from = at + cmd.size();
      p.Send(answer);
    }
    p.HoldSilently();
  });
  PopClient client;
  Recorder rec(&client);
  MailAccount a = Account(fake.port());
  client.setAccount(&a, connection_);
  client.newConnection();
  EXPECT_EQ(0, rec.ErrorCode());
  // No kEventListed, since there was no UID listing to read.
  EXPECT_EQ((std::vector<int>{7, 0, 0, 4}), rec.Codes());
  ASSERT_EQ(2u, rec.uids.size());
  // Time stamp (18 digits) and the size listed before it (8 digits).
  ASSERT_EQ(26u, rec.uids[0].size());
  EXPECT_EQ("00000000", rec.uids[0].substr(18));
  // LIST 2 gives 16 for the second message itself, so a 14 can only come from LIST 1.
  EXPECT_EQ("00000014", rec.uids[1].substr(18)) << "the previous message's size";
  EXPECT_EQ("", client.getLastRecvUid()) << "no UIDL with a number";
}

// A server that lies about a size (LIST says 200 bytes, RETR sends on
// without end): the mail is given up at the limit, told once, left on the
// server and remembered; the rest of the mailbox comes in a new session,
// which deletes what the first took. No real server sends this.
TEST_F(PopClientTest, AMessageLongerThanItsSizeWithoutEndIsSkippedAndTheRestReceived) {
  // Element 0 is a filler in all three arrays, so that the message number is the index. The size
  // of "200" for message 2 is the lie.
  const std::string uids[] = {"", "a", "b", "c"};
  const std::string mails[] = {"", "Subject: 1\r\n\r\none\r\n", "", "Subject: 3\r\n\r\nthree\r\n"};
  const std::string sizes[] = {"", std::to_string(mails[1].size()), "200", std::to_string(mails[3].size())};
  // `dialogue` is written on the server's thread, over two connections, and read by the test while
  // the server still exists.
  std::mutex mu;
  std::string dialogue;
  FakeServer fake([&](FakePeer& p) {
    p.Send("+OK ready\r\n");
    for (std::string line; !(line = p.ReadLine(10s)).empty();) {
      {
        std::lock_guard<std::mutex> lock(mu);
        dialogue += line;
      }
      // The digit after a four-letter command and its space: "RETR 2" gives 2. For a bare "UIDL"
      // position 5 is the line feed and for "USER testuser" a letter, so both give 0. One digit is
      // enough for three messages.
      const int n = line.size() > 5 && std::isdigit(static_cast<unsigned char>(line[5])) ? line[5] - '0' : 0;
      if (line == "CAPA\r\n") {
        p.Send(kNoCapa);
      } else if (line == "UIDL\r\n") {
        // The fake keeps no state, so the second session gets the same three UIDs as the first. It
        // is up to the client to know which messages it has already dealt with.
        p.Send(Uidl({"a", "b", "c"}));
      } else if (line == "STAT\r\n") {
        p.Send("+OK 3 400\r\n");
      } else if (line == "LIST\r\n") {
        p.Send("+OK\r\n1 " + sizes[1] + "\r\n2 200\r\n3 " + sizes[3] + "\r\n.\r\n");
      } else if (line.starts_with("LIST ") || line.starts_with("UIDL ")) {
        // Serves both forms with a number, telling them apart by the first letter: "LIST 3" gives
        // the size, "UIDL 3" the UID.
        p.Send("+OK " + std::to_string(n) + " " + (line[0] == 'L' ? sizes[n] : uids[n]) + "\r\n");
      } else if (line.starts_with("RETR ") && n == 2) {
        p.Send("+OK\r\n");
        const std::string chunk(1 << 20, 'x');
        for (int i = 0; i < 64 && !p.Stopping(); ++i) p.Send(chunk);  // 64 MB, no line end
        return;
      } else if (line.starts_with("RETR ")) {
        p.Send("+OK\r\n" + mails[n] + ".\r\n");
      } else if (line.starts_with("QUIT")) {
        p.Send("+OK\r\n");
        return;
      } else {
        p.Send("+OK\r\n");
      }
    }
  });
  PopClient client;
  Recorder rec(&client);
  MailAccount a = Account(fake.port());
  a.deleteOnServer = true;
  client.setAccount(&a, connection_);
  client.newConnection();
  EXPECT_EQ(static_cast<long>(CRVN_ERR_POP_TOO_LARGE), rec.ErrorCode());
  EXPECT_EQ((std::vector<std::string>{mails[1], mails[3]}), rec.texts);
  const Event* end = rec.Find(PopClient::kEventEnd);
  ASSERT_NE(nullptr, end);
  // The count runs over both connections: message 1 came in the first, message 3 in the second,
  // and the listener hears a single end.
  EXPECT_EQ(2, end->w);
  std::vector<std::u16string> left;
  client.getUidlList(&left);
  EXPECT_EQ(std::vector<std::u16string>{u"\tb"}, left) << "remembered, so no later receive stops at it";
  // One newConnection() call opened both. The rest of the endless reply still fills the first
  // connection, so no further command could be answered on it.
  EXPECT_EQ(2, fake.connections());
  std::lock_guard<std::mutex> lock(mu);
  EXPECT_EQ(std::string::npos, dialogue.find("DELE 2")) << dialogue;
  EXPECT_NE(std::string::npos, dialogue.find("DELE 1")) << dialogue;
  EXPECT_NE(std::string::npos, dialogue.find("DELE 3")) << dialogue;
}

// One command at a time: the LIST of the next message waits for the end of
// the message before it. The end and the stuffed dots are found wherever the
// reads cut the reply; a reply past its buffer is read to its end and
// fetched again as its header.
TEST_F(PopClientTest, RepliesCutAnywhereOneCommandAtATime) {
  const std::string ok = "+OK\r\n";
  const std::string one = "+OK 22 octets\r\nSubject: 1\r\n\r\n..dot\r\n.\r\n";
  const std::string big = "+OK\r\nSubject: 1\r\n\r\n" + std::string(3000, 'z') + "\r\n.\r\n";
  const std::string two = "+OK 16 octets\r\nSubject: 2\r\n\r\nb\r\n.\r\n";
  const size_t n = one.size();
  // Index of the second dot. A cut here parts the two stuffed dots, and the cut at `dots + 2`
  // falls after the "d" behind them.
  const size_t dots = one.find("..") + 1;
  struct Case {
    const char* name;
    std::string reply;         // to RETR 1
    std::vector<size_t> cuts;  // where its reads end
    std::string listed;        // size LIST 1 gives
    int event;
    std::string text;
  } cases[] = {
      {"one read", one, {}, "22", 0, "Subject: 1\r\n\r\n.dot\r\n"},
      {"terminator cut at every byte", one, {n - 5, n - 4, n - 3, n - 2, n - 1}, "22", 0,
       "Subject: 1\r\n\r\n.dot\r\n"},
      {"status line and stuffed dot cut", one, {2, 14, dots, dots + 2}, "22", 0, "Subject: 1\r\n\r\n.dot\r\n"},
      {"past its buffer, end cut", big, {1500, big.size() - 3, big.size() - 1}, "4", 2, "Subject: 1\r\n\r\n"},
  };
  // The first and last cases run again with `giveSpares`, so that the next reply is read into a
  // buffer full of old end marks, once in a single read and once past its size.
  const std::pair<const Case*, bool> runs[] = {{&cases[0], false}, {&cases[1], false}, {&cases[2], false},
                                               {&cases[3], false}, {&cases[0], true},  {&cases[3], true}};
  for (const auto& run : runs) {
    const Case& c = *run.first;
    const bool spares = run.second;
    SCOPED_TRACE(std::string(c.name) + (spares ? ", over spent texts" : ""));
    std::string early;
    PopClient client;
    Recorder rec(&client);
    rec.giveSpares = spares;
    {
      FakeServer fake([&](FakePeer& p) {
        p.Send(ok);
        p.ReadUntil("CAPA\r\n");
        p.Send(kNoCapa);
        for (const char* cmd : {"USER", "PASS"}) {
          p.ReadUntil(cmd);
          p.Send(ok);
        }
        p.ReadUntil("UIDL\r\n");
        p.Send(Uidl({"a", "b"}));
        p.ReadUntil("STAT\r\n");
        p.Send("+OK 2 50\r\n");
        p.ReadUntil("LIST 1\r\n");
        p.Send("+OK 1 " + c.listed + "\r\n");
        p.ReadUntil("RETR 1\r\n");
        // Apart, so that they arrive in reads of their own.
        size_t from = 0;
        // The cuts are offsets into the whole reply and must ascend. In the third case 2 splits
        // "+OK" itself and 14 falls between the CR and the LF of the status line.
        for (size_t cut : c.cuts) {
          p.Send(c.reply.substr(from, cut - from));
          from = cut;
          p.Pause(20ms);
        }
        // The end of the reply has not been sent yet, so a client that asks for the next message
        // ahead of time is caught here.
        early = p.ReadUntil("LIST 2", 20ms);
        p.Send(c.reply.substr(from));
        // LIST gave 4 bytes for a body of more than 3000, so the client reads the reply to its
        // end, drops it and asks for the header with TOP.
        if (c.event == PopClient::kEventHeaderOnly) {
          p.ReadUntil("TOP 1 0\r\n");
          p.Send("+OK\r\nSubject: 1\r\n\r\n.\r\n");
        }
        p.ReadUntil("LIST 2\r\n");
        p.Send("+OK 2 16\r\n");
        p.ReadUntil("RETR 2\r\n");
        p.Send(two);
        p.ReadUntil("UIDL 2\r\n");
        p.Send("+OK 2 b\r\n");
        p.ReadUntil("QUIT\r\n");
        p.Send(ok);
        p.HoldSilently();
      });
      MailAccount a = Account(fake.port());
      client.setAccount(&a, connection_);
      client.newConnection();
    }  // the script has ended
    EXPECT_EQ(0, rec.ErrorCode());
    EXPECT_EQ((std::vector<int>{PopClient::kEventListed, 7, c.event, 0, 4}), rec.Codes());
    EXPECT_EQ((std::vector<std::string>{c.text, "Subject: 2\r\n\r\nb\r\n"}), rec.texts);
    EXPECT_EQ("b", client.getLastRecvUid());
    EXPECT_EQ(std::string::npos, early.find("LIST 2")) << "sent before the message was read";
  }
}

TEST_F(PopClientTest, DroppedDataConnectionEndsTheWait) {
  FakeServer fake([](FakePeer& p) { p.HoldSilently(); });
  PopClient client;
  Recorder rec(&client);
  MailAccount a = Account(fake.port());
  client.setAccount(&a, connection_);
  // The socket stays open and the server stays silent. Only the connection status, polled while
  // waiting, can end this session early.
  std::thread drop([] {
    std::this_thread::sleep_for(300ms);
    plat::test::SetConnectionStatus(plat::CONNMGR_STATUS_DISCONNECTED);
  });
  auto start = std::chrono::steady_clock::now();
  client.newConnection();
  drop.join();
  EXPECT_EQ(static_cast<long>(CRVN_ERR_CONNECTION_LOST), rec.ErrorCode());
  // Five seconds is far below the reply time-out, so passing shows that the lost connection ended
  // the wait and not the clock.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST_F(PopClientTest, NoSessionWithoutServerOrDownloadList) {
  PopClient client;
  Recorder rec(&client);
  MailAccount a = Account(110, u"");
  client.setAccount(&a, connection_);
  client.newConnection();
  // The server is named this time, so what stops the session is the selected mode with an empty
  // download list. An attempt to connect to port 1 would be expected to show up as an error event.
  MailAccount b = Account(1);
  client.setAccount(&b, connection_);
  client.setPopMode(PopClient::kModeSelected);
  client.newConnection();
  // Neither case tells the listener anything, not even an error or an end, so a caller that waits
  // for an event would get none.
  EXPECT_TRUE(rec.events.empty());
}

}  // namespace
