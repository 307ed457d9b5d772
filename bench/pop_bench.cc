// POP3 retrieval of 1000 messages of 20 KB (Japanese text, every fourth with
// an attachment) from the real Dovecot, measured in the same run three ways:
// a bare POP3 loop that RETRs every message over one connection and discards
// it (the transfer floor), fetchmail delivering into a Maildir through
// procmail as its MDA, and PopClient handing every message to a listener.
// A second bare loop sends LIST before each RETR and waits for each reply,
// as the POP3 client does: the floor of its command sequence, one more
// round trip per message.
// Messages per second and MB per second are printed for each, with the
// ratios of PopClient to the other two. NXRetriever fetches the same
// mailbox into a fresh account store (best of seven runs, each taking its
// turn with the two bare loops), filing every message by the account's rules: the library's whole road from the server to the store (targets: at
// least 0.5 times the bare loop's rate and 10 times fetchmail's).
//
// System calls per stored message: the same retrieval runs once more in a
// process of its own under `strace -f -c` (the bench starts itself again
// with CORVANE_BENCH_RETRIEVE_DIR set, so Dovecot's calls are not counted);
// the total of the summary divided by the messages stored (target <= 40).
// By hand, with Dovecot running and its Maildir filled by
//   CORVANE_BENCH_FILL_MAILDIR=DIR/pop3/home/testuser/Maildir build/bench/bench_pop
//   CORVANE_BENCH_RETRIEVE_DIR=/tmp/x strace -f -c -o /tmp/x.strace build/bench/bench_pop
//
// Needs the test servers: run as root inside a private network namespace,
//   unshare --net bash -c 'ip link set lo up; CORVANE_NETNS=1 build/bench/bench_pop'
// CORVANE_BENCH_NO_FETCHMAIL=1 leaves fetchmail out (a quick run while
// working on the library; the fetchmail ratios are then not printed).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "corvane/mime/JapaneseCharset.h"
#include "corvane/store/NXAccountCreator.h"
#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXAccountInfoSet.h"
#include "corvane/store/NXClassificationParamInterface.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXStorageInterface.h"
#include "corvane/store/RegistryValues.h"
#include "corvane/mime/TransferCodec.h"
#include "corvane/transfer/MailAccount.h"
#include "corvane/transfer/NXRASController.h"
#include "corvane/transfer/NXRetriever.h"
#include "corvane/transfer/PopClient.h"
#include "platform/connmgr/ConnMgr.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"
#include "platform/text/CodePage.h"
#include "tests/servers/TestServers.h"

namespace {

using corvane::test::ServerKind;
using corvane::test::TestServers;

constexpr int kMessages = 1000;
// The floors and the retriever take turns this many times. On a shared host
// one run's turns of the same loop spread by half their time (bare loop
// 193-346 ms): three turns often kept none of one side's quiet moments.
constexpr int kRounds = 7;
constexpr size_t kSize = 20 * 1024;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// ISO-2022-JP text of about `bytes` bytes in lines of at most 76 bytes.
std::string JapaneseBody(size_t bytes, int seed) {
  const std::u16string line = u"日本語のメール本文です。受信の速さを測ります。番号";
  std::string out;
  for (int i = 0; out.size() < bytes; ++i) {
    std::string sjis = plat::WideToSjis(line) + std::to_string(seed * 1000 + i);
    out += ConvertSjisToJis(sjis) + "\r\n";
  }
  return out;
}

std::string Message(int i) {
  std::string subject = ConvertSjisToJis(plat::WideToSjis(u"ベンチマーク") + std::to_string(i));
  std::string head = "From: sender" + std::to_string(i) + "@example.jp\r\nTo: you@example.jp\r\n" +
                     "Subject: =?ISO-2022-JP?B?" + Base64Encode(subject.data(), subject.size()) + "?=\r\n" +
                     "Message-ID: <bench" + std::to_string(i) + "@example.jp>\r\nMIME-Version: 1.0\r\n";
  std::string msg;
  if (i % 4 == 0) {
    std::string attachment(6000, '\0');
    for (size_t k = 0; k < attachment.size(); ++k) attachment[k] = static_cast<char>((k * 31 + i) & 0xFF);
    std::string b64 = Base64Encode(attachment.data(), attachment.size());
    std::string wrapped;
    for (size_t k = 0; k < b64.size(); k += 76) wrapped += b64.substr(k, 76) + "\r\n";
    std::string top = head + "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n" +
                      "Content-Type: text/plain; charset=ISO-2022-JP\r\nContent-Transfer-Encoding: 7bit\r\n\r\n";
    std::string tail = "--b\r\nContent-Type: application/octet-stream; name=\"data.bin\"\r\n"
                       "Content-Transfer-Encoding: base64\r\n\r\n" + wrapped + "--b--\r\n";
    size_t room = kSize > top.size() + tail.size() ? kSize - top.size() - tail.size() : 0;
    msg = top + JapaneseBody(room, i) + tail;
  } else {
    std::string top = head + "Content-Type: text/plain; charset=ISO-2022-JP\r\nContent-Transfer-Encoding: 7bit\r\n\r\n";
    msg = top + JapaneseBody(kSize - top.size(), i);
  }
  return msg;
}

// ---- (a) the floor: one connection, RETR after RETR, nothing kept ----

bool ReadUntil(int fd, std::string& buf, const char* end) {
  char chunk[65536];
  while (buf.find(end) == std::string::npos) {
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buf.append(chunk, static_cast<size_t>(n));
  }
  return true;
}

bool Command(int fd, const std::string& line, std::string& buf, const char* end) {
  buf.clear();
  if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) return false;
  return ReadUntil(fd, buf, end);
}

// Where a run's time went: from its start to the first message's reply,
// from there to the last message's reply (its message phase), and after it.
struct Phases {
  std::chrono::steady_clock::time_point start, first, last, end;
  double before() const { return std::chrono::duration<double>(first - start).count(); }
  double perMessage(int n) const { return n > 1 ? std::chrono::duration<double>(last - first).count() / (n - 1) : 0; }
  double after() const { return std::chrono::duration<double>(end - last).count(); }
};

uint64_t BareLoop(bool listFirst, Phases* phases = nullptr) {
  Phases p;
  p.start = std::chrono::steady_clock::now();
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(110);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  uint64_t bytes = 0;
  std::string buf;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ReadUntil(fd, buf, "\r\n") &&
      Command(fd, "USER testuser\r\n", buf, "\r\n") && Command(fd, "PASS testpass\r\n", buf, "\r\n")) {
    for (int i = 1; i <= kMessages; ++i) {
      if (listFirst && !Command(fd, "LIST " + std::to_string(i) + "\r\n", buf, "\r\n")) break;
      if (!Command(fd, "RETR " + std::to_string(i) + "\r\n", buf, "\r\n.\r\n")) break;
      bytes += buf.size();
      if (i == 1) p.first = std::chrono::steady_clock::now();
    }
    p.last = std::chrono::steady_clock::now();
    Command(fd, "QUIT\r\n", buf, "\r\n");
  }
  ::close(fd);
  p.end = std::chrono::steady_clock::now();
  if (phases) *phases = p;
  return bytes;
}

// ---- (b) fetchmail into a Maildir through procmail ----

int Fetchmail(const std::string& dir) {
  std::string maildir = dir + "/fm/Maildir/";
  for (const char* d : {"/fm", "/fm/Maildir", "/fm/Maildir/tmp", "/fm/Maildir/new", "/fm/Maildir/cur"})
    ::mkdir((dir + d).c_str(), 0700);
  std::ofstream(dir + "/fm/procmailrc") << "DEFAULT=" << maildir << "\n";
  std::string rc = dir + "/fm/fetchmailrc";
  std::ofstream(rc) << "set no syslog\n"
                    << "poll 127.0.0.1 protocol pop3 port 110 user \"testuser\" password \"testpass\" "
                    << "sslproto '' keep fetchall mda \"/usr/bin/procmail -m " << dir << "/fm/procmailrc\"\n";
  ::chmod(rc.c_str(), 0600);
  std::string cmd = "HOME='" + dir + "/fm' fetchmail -s -N -f '" + rc + "' --idfile '" + dir +
                    "/fm/ids' >'" + dir + "/fm/out' 2>&1";
  std::system(cmd.c_str());
  int count = 0;
  for (auto& e : std::filesystem::directory_iterator(maildir + "new")) count += e.is_regular_file();
  return count;
}

// ---- (c) PopClient ----

class Sink : public PopClient::NotifyPop {
 public:
  explicit Sink(PopClient* c) : client_(c) {}
  bool OnEvent(int code, long, long) override {
    if (code <= PopClient::kEventHeaderOnly) {
      client_->getMail(&text_, &uid_);
      bytes += text_.size();
      ++messages;
    }
    if (code == PopClient::kEventError) ++errors;
    return true;
  }
  uint64_t bytes = 0;
  int messages = 0;
  int errors = 0;

 private:
  PopClient* client_;
  std::string text_, uid_;
};

// ---- (d) NXRetriever into a fresh store ----

struct Counter : NXRetriever::Notify {
  bool OnEvent(unsigned event, long, long) override {
    if (event <= NXRetriever::kEventHeaderOnly) {
      // A message is handed over when its reply is in: the run's first and
      // last ones bound its message phase.
      phases.last = std::chrono::steady_clock::now();
      if (stored++ == 0) phases.first = phases.last;
    }
    if (event == NXRetriever::kEventError) ++errors;
    return true;
  }
  bool QueryActive(bool* active) override {
    *active = true;
    return true;
  }
  int stored = 0;
  int errors = 0;
  Phases phases;
};

// Seconds for one retrieval of the whole mailbox into a new account with two
// rules (one sender's mail and mail to the test address go to folders of
// their own); -1 when the account could not be made.
double RetrieveIntoStore(const std::string& dir, Counter* counter) {
  std::filesystem::create_directories(dir + "/device");
  plat::test::SetDeviceRoot(dir + "/device");
  if (!SetRegistryValue(plat::HKEY_CURRENT_USER, kNXProgramKey, u"DataPath", u"\\Accounts\\") ||
      !plat::CreateDirectory(u"\\Accounts"))
    return -1;
  NXAccountCreator creator;
  if (!creator.CreateFolders(u"bench")) return -1;
  std::unique_ptr<NXAccountInfoInterface> account(NXAccountInfoInterface::OpenAccountInfo(u"bench", u""));
  if (!account) return -1;
  NXAccountInfoInterface::Attributes a;
  a.mask0 = (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5);
  a.strPopServerName = u"127.0.0.1";
  a.uiPopServerPort = 110;
  a.strPopUserName = u"testuser";
  a.strPopPasswd = u"testpass";
  if (!account->SetAccountInfoAttributes(a)) return -1;
  {
    std::unique_ptr<NXStorageInterface> storage(account->OpenStorage());
    std::unique_ptr<NXFolderInterface> inbox(storage ? storage->OpenFolder(1) : nullptr);
    uint32_t one = 0, two = 0;
    if (!inbox || !inbox->CreateFolder(u"Sender7", &one) || !inbox->CreateFolder(u"Bench", &two)) return -1;
    std::unique_ptr<NXClassificationParamInterface> rules(account->OpenClassificationParamInterface());
    NXClassificationParamInterface::Attributes r1{u"s7", u"From", u"sender7@", one, 1, 0};
    NXClassificationParamInterface::Attributes r2{u"b", u"To", u"you@example.jp", two, 1, 0};
    if (!rules || !rules->SetAttributes({r1, r2})) return -1;
  }
  NXRASController ras;
  NXRetriever retriever;
  retriever.registerNotify(counter);
  auto start = counter->phases.start = std::chrono::steady_clock::now();
  retriever.RetrieveMessages(account.get(), &ras, "");
  counter->phases.end = std::chrono::steady_clock::now();
  double seconds = Seconds(start);
  account.reset();
  NXAccountForgetNames();
  return seconds;
}

// The retrieval alone, in a process started for it (under strace); its
// count and seconds go to DIR/stored.
int RetrieveOnlyIfAsked() {
  const char* dir = std::getenv("CORVANE_BENCH_RETRIEVE_DIR");
  if (!dir) return 0;
  Counter counter;
  double seconds = RetrieveIntoStore(dir, &counter);
  std::FILE* out = std::fopen((std::string(dir) + "/stored").c_str(), "w");
  if (out) {
    std::fprintf(out, "%d\n%.3f s\n", counter.stored, seconds);
    std::fclose(out);
  }
  _exit(seconds > 0 ? 0 : 1);
}
const int kRetrieveOnly = RetrieveOnlyIfAsked();

// Fills a Maildir with the bench's mailbox and exits (for profiling by hand).
int FillOnlyIfAsked() {
  const char* dir = std::getenv("CORVANE_BENCH_FILL_MAILDIR");
  if (!dir) return 0;
  for (int i = 0; i < kMessages; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "%010d.M%06dP0.bench", 1700000000 + i, i);
    const std::string tmp = std::string(dir) + "/tmp/" + name;
    { std::ofstream(tmp, std::ios::binary) << Message(i); }
    const std::string target = std::string(dir) + "/new/" + name;
    if (::chown(tmp.c_str(), 65534, 65534) != 0 || std::rename(tmp.c_str(), target.c_str()) != 0) _exit(1);
  }
  _exit(0);
}
const int kFillOnly = FillOnlyIfAsked();

// Calls per stored message of a retrieval in a process of its own; -1 when
// strace is missing or the run failed.
double SyscallsPerMessage(const std::string& dir) {
  std::filesystem::create_directories(dir);
  const std::string summary = dir + "/strace.txt";
  std::string cmd = "CORVANE_BENCH_RETRIEVE_DIR='" + dir + "' strace -f -c -o '" + summary +
                    "' /proc/" + std::to_string(::getpid()) + "/exe >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return -1;
  std::ifstream in(summary);
  std::string line, last_total;
  while (std::getline(in, line))
    if (line.find("total") != std::string::npos) last_total = line;
  int stored = 0;
  std::ifstream(dir + "/stored") >> stored;
  double seconds = 0, usecs = 0;
  long calls = 0;
  if (stored <= 0 || std::sscanf(last_total.c_str(), " %*f %lf %lf %ld", &seconds, &usecs, &calls) != 3) {
    // Without a usecs/call column the calls come second.
    if (std::sscanf(last_total.c_str(), " %*f %lf %ld", &seconds, &calls) != 2 || stored <= 0) return -1;
  }
  return static_cast<double>(calls) / stored;
}

void Report(benchmark::State& state, const char* name, int messages, uint64_t bytes, double seconds) {
  double rate = messages / seconds;
  std::printf("%-34s %5d messages in %6.3f s: %8.1f messages/s, %6.2f MB/s\n", name, messages, seconds, rate,
              bytes / seconds / 1e6);
  state.counters[std::string(name).substr(0, std::string(name).find(' ')) + "_msgs_per_s"] = rate;
}

void BM_PopBesideBareLoopAndFetchmail(benchmark::State& state) {
  if (!TestServers::Available()) {
    state.SkipWithError("needs the test servers: root, CORVANE_NETNS=1 in a private network namespace");
    return;
  }
  TestServers servers;
  if (!servers.Start({ServerKind::Pop3})) {
    state.SkipWithError("Dovecot did not start");
    return;
  }
  uint64_t mailboxBytes = 0;
  for (int i = 0; i < kMessages; ++i) {
    std::string m = Message(i);
    mailboxBytes += m.size();
    servers.AddPop3Message(m);
  }
  plat::CONNMGR_CONNECTIONINFO request{};
  request.size = 64;
  plat::HCONNECTION connection = nullptr;
  uint32_t status = 0;
  plat::ConnMgrEstablishConnectionSync(&request, &connection, 30000, &status);

  for (auto _ : state) {
    // Warm Dovecot's index and the page cache once. The floors and the
    // retriever then take turns, so each ratio compares runs made under the
    // same load of a shared machine; the best of each is kept, and each
    // turn's own retriever/bare ratio is printed with their median.
    BareLoop(false);
    double bare = 1e9, bareList = 1e9;
    Phases barePhases, listPhases;
    uint64_t bareBytes = 0;
    Counter counter;
    double store = -1;
    std::vector<double> turnRatios;
    for (int run = 0; run < kRounds; ++run) {
      auto start = std::chrono::steady_clock::now();
      Phases phases;
      bareBytes = BareLoop(false, &phases);
      const double turnBare = Seconds(start);
      if (turnBare < bare) {
        bare = turnBare;
        barePhases = phases;
      }
      start = std::chrono::steady_clock::now();
      BareLoop(true, &phases);
      if (Seconds(start) < bareList) {
        bareList = Seconds(start);
        listPhases = phases;
      }
      // Each run into a fresh store of its own.
      Counter c;
      double t = RetrieveIntoStore(servers.dir() + "/retriever" + std::to_string(run), &c);
      if (t > 0 && c.stored > 0) turnRatios.push_back((c.stored / t) / (kMessages / turnBare));
      if (t > 0 && (store < 0 || t < store)) {
        store = t;
        counter = c;
      }
    }

    const bool withFetchmail = std::getenv("CORVANE_BENCH_NO_FETCHMAIL") == nullptr;
    auto start = std::chrono::steady_clock::now();
    int fetched = withFetchmail ? Fetchmail(servers.dir()) : 0;
    double fetchmail = Seconds(start);

    double pop = 1e9;
    Sink sink(nullptr);
    for (int run = 0; run < 3; ++run) {
      PopClient client;
      Sink s(&client);
      client.registerNotifyPop(&s);
      MailAccount account;
      account.popServerName = u"127.0.0.1";
      account.popServerPort = 110;
      account.popUserName = u"testuser";
      account.popPassword = u"testpass";
      client.setAccount(&account, connection);
      start = std::chrono::steady_clock::now();
      client.newConnection();
      double t = Seconds(start);
      if (t < pop) {
        pop = t;
        sink.bytes = s.bytes;
        sink.messages = s.messages;
        sink.errors = s.errors;
      }
    }

    std::printf("\nmailbox: %d messages, %.2f MB\n", kMessages, mailboxBytes / 1e6);
    Report(state, "bare RETR loop (floor)", kMessages, bareBytes, bare);
    Report(state, "LIST+RETR loop (command floor)", kMessages, bareBytes, bareList);
    if (withFetchmail) Report(state, "fetchmail + procmail into Maildir", fetched, mailboxBytes, fetchmail);
    Report(state, "PopClient", sink.messages, sink.bytes, pop);
    if (sink.errors) std::printf("PopClient reported %d errors\n", sink.errors);
    if (withFetchmail)
      std::printf("PopClient / fetchmail rate: %.2f (target >= 1)\n", (sink.messages / pop) / (fetched / fetchmail));
    std::printf("bare loop / PopClient time: %.2f (target <= 2)\n", pop / bare);
    if (store > 0) {
      Report(state, "NXRetriever into a fresh store", counter.stored, mailboxBytes, store);
      if (counter.errors) std::printf("NXRetriever reported %d errors\n", counter.errors);
      const double vsFetchmail = (counter.stored / store) / (fetched / fetchmail);
      const double vsBare = (counter.stored / store) / (kMessages / bare);
      if (withFetchmail) std::printf("NXRetriever / fetchmail rate: %.2f (target >= 10)\n", vsFetchmail);
      std::printf("NXRetriever / bare loop rate: %.2f (target >= 0.5)\n", vsBare);
      std::printf("NXRetriever / LIST+RETR loop rate: %.2f\n", (counter.stored / store) / (kMessages / bareList));
      if (!turnRatios.empty()) {
        std::sort(turnRatios.begin(), turnRatios.end());
        std::printf("NXRetriever / bare loop rate, each turn (sorted):");
        for (double r : turnRatios) std::printf(" %.2f", r);
        std::printf("; median %.2f\n", turnRatios[turnRatios.size() / 2]);
        state.counters["retriever_vs_bare_turn_median"] = turnRatios[turnRatios.size() / 2];
      }
      // The best run of each, split: what comes before the first message's
      // reply (connect, login, listing, the store's start), the time per
      // message while they come, and what comes after the last (QUIT, the
      // final commit and the UID record).
      const Phases& r = counter.phases;
      std::printf("phases (before / per message / after): bare loop %.1f ms / %.0f us / %.1f ms, "
                  "LIST+RETR loop %.1f ms / %.0f us / %.1f ms, NXRetriever %.1f ms / %.0f us / %.1f ms\n",
                  barePhases.before() * 1e3, barePhases.perMessage(kMessages) * 1e6, barePhases.after() * 1e3,
                  listPhases.before() * 1e3, listPhases.perMessage(kMessages) * 1e6, listPhases.after() * 1e3,
                  r.before() * 1e3, r.perMessage(counter.stored) * 1e6, r.after() * 1e3);
      if (withFetchmail) state.counters["retriever_vs_fetchmail"] = vsFetchmail;
      state.counters["retriever_vs_bare_loop"] = vsBare;
      const double calls = SyscallsPerMessage(servers.dir() + "/strace");
      if (calls >= 0) {
        std::printf("system calls per stored message: %.1f (target <= 40)\n\n", calls);
        state.counters["syscalls_per_message"] = calls;
      } else {
        std::printf("system calls per stored message: not measured (strace missing or failed)\n\n");
      }
    } else {
      std::printf("NXRetriever: the account could not be made\n\n");
    }
  }
  plat::ConnMgrReleaseConnection(connection, 0);
}

BENCHMARK(BM_PopBesideBareLoopAndFetchmail)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
