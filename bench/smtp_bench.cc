// Sending throughput: 500 composed messages (Japanese text, a few KB each)
// in one SMTP session to the real test server, beside Python's smtplib
// sending the same raw messages over one session to the same server. The
// last line gives the ratio of the two rates.
//
// Needs the real servers: run as root inside a private network namespace,
//   unshare --net bash -c 'ip link set lo up; CORVANE_NETNS=1 build/bench/bench_smtp'
// Elsewhere it says so and exits.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "corvane/mime/Email.h"
#include "corvane/mime/EmlCompose.h"
#include "corvane/mime/RawEmail_S.h"
#include "corvane/transfer/MailAccount.h"
#include "corvane/transfer/SmtpClient.h"
#include "platform/connmgr/ConnMgr.h"
#include "tests/servers/TestServers.h"

namespace {

constexpr int kMessages = 500;
constexpr int kRuns = 3;

struct Outgoing {
  std::string text;
  RawEmail_S raw;
};

std::vector<std::unique_ptr<Outgoing>>& Mails() {
  static std::vector<std::unique_ptr<Outgoing>> mails;
  return mails;
}

void MakeMails() {
  EmlCompose codec;
  for (int i = 0; i < kMessages; ++i) {
    Email m;
    m.from = u"testuser@localhost";
    m.to = {u"b@localhost"};
    m.cc = {u"c@localhost"};
    m.subject = u"ベンチマークの件名 " + std::u16string(1, u'0' + i % 10);
    for (int line = 0; line < 40; ++line)
      m.textBody += u"本日は晴天なり。送信の速さを測るための本文です。 line " + std::u16string(1, u'a' + line % 26) +
                    (line % 7 == 0 ? u"\r\n.dot line\r\n" : u"\r\n");
    std::string stored;
    RawEmail_S ignored;
    codec.Encode(&m, &stored, &ignored);
    auto out = std::make_unique<Outgoing>();
    out->raw.text = &out->text;
    codec.EmlToRawEmailS(&stored, &out->raw);
    Mails().push_back(std::move(out));
  }
}

struct Counter final : SmtpClient::NotifySmtp {
  void OnEvent(int kind, long code, long) override {
    if (kind == 0)
      ++accepted;
    else
      failure = code;
  }
  int accepted = 0;
  long failure = 0;
};

double g_clientBest = 0;  // messages per second

void BM_SmtpClientSession(benchmark::State& state) {
  plat::CONNMGR_CONNECTIONINFO request{};
  request.size = 64;
  plat::HCONNECTION connection = nullptr;
  uint32_t status = 0;
  plat::ConnMgrEstablishConnectionSync(&request, &connection, 30000, &status);
  MailAccount account;
  account.senderAddress = u"testuser@localhost";
  account.smtpServerName = u"127.0.0.1";
  account.smtpServerPort = 25;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    SmtpClient client;
    Counter counter;
    client.registerNotifySmtp(&counter);
    client.setAccount(&account, connection);
    for (int i = 0; i < kMessages && counter.failure == 0; ++i) {
      client.setMail(&Mails()[i]->raw);
      if (i == 0)
        client.newConnection();
      else
        client.sendEmail();
    }
    client.quit();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (counter.accepted != kMessages) {
      state.SkipWithError(("session failed, code " + std::to_string(counter.failure)).c_str());
      break;
    }
    g_clientBest = std::max(g_clientBest, kMessages / seconds);
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
  plat::ConnMgrReleaseConnection(connection, 0);
}

// smtplib over one session, timed inside Python; the best of kRuns.
double PythonRate(const std::string& dir) {
  const std::string data = dir + "/bench-messages.bin";
  {
    std::ofstream out(data, std::ios::binary);
    for (auto& m : Mails()) out << m->text.size() << "\n" << m->text;
  }
  const std::string script = dir + "/bench-smtplib.py";
  std::ofstream(script) << R"(import smtplib, sys, time
msgs = []
with open(sys.argv[1], "rb") as f:
    while True:
        n = f.readline()
        if not n:
            break
        msgs.append(f.read(int(n)))
best = 0.0
for _ in range(int(sys.argv[2])):
    start = time.perf_counter()
    s = smtplib.SMTP("127.0.0.1", 25)
    s.helo("bench")
    for m in msgs:
        s.sendmail("testuser@localhost", ["b@localhost", "c@localhost"], m)
    s.quit()
    best = max(best, len(msgs) / (time.perf_counter() - start))
print(best)
)";
  const std::string cmd = "/usr/bin/python3 '" + script + "' '" + data + "' " + std::to_string(kRuns);
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return 0;
  char line[64] = {};
  double rate = fgets(line, sizeof line, p) ? std::atof(line) : 0;
  pclose(p);
  return rate;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!corvane::test::TestServers::Available()) {
    std::fprintf(stderr, "bench_smtp needs the real test servers: run it as root with CORVANE_NETNS=1 inside "
                         "`unshare --net` (see the comment at the top of bench/smtp_bench.cc)\n");
    return 0;
  }
  corvane::test::TestServers servers;
  // Plain on both sides: the client takes an offered STARTTLS, smtplib here
  // does not.
  corvane::test::ServerOptions plain;
  plain.smtpStartTls = false;
  if (!servers.Start({corvane::test::ServerKind::Smtp}, plain)) return 1;
  MakeMails();
  benchmark::RegisterBenchmark("BM_SmtpClientSession/500", BM_SmtpClientSession)
      ->Iterations(kRuns)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  const double python = PythonRate(servers.dir());
  std::printf("500 messages in one session: SmtpClient %.0f msg/s, smtplib %.0f msg/s, ratio %.2f\n", g_clientBest,
              python, python > 0 ? g_clientBest / python : 0.0);
  benchmark::Shutdown();
  return 0;
}
