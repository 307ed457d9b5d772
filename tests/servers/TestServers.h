// Test helper: runs the real POP3 (Dovecot), SMTP (aiosmtpd or Postfix) and
// HTTP (nginx) servers of tests/servers/ for one test process, on their
// well-known ports.
//
// Only inside the private network namespace that scripts/test.sh makes
// (CORVANE_NETNS=1, root); elsewhere Available() is false and the test skips.
// ctest runs test processes in parallel, so each kind of server is guarded
// by a lock file of the namespace: one process at a time has it, from
// Start() until the servers stop. A start costs about a CPU-second (Dovecot's
// processes, Python's imports), more than most tests: when a test ends, its
// servers are kept for the next test of the process that asks for the same
// ones with the same options, which gets them with their mail, messages,
// web files and logs emptied; they stop when another set is asked for, on
// Stop() and when the process ends. The servers die with the test process
// (parent-death signal), so a crashing test leaves nothing running. Every
// wait is bounded.
//
// Not thread-safe: one TestServers per test, used from the test's thread.
#pragma once
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <functional>
#include <vector>

namespace corvane::test {

// Smtp and Postfix share their ports (and so their lock): one at a time.
enum class ServerKind { Pop3, Smtp, Http, Postfix };

struct ServerOptions {
  // Certificate the TLS ports present: "valid" (test CA, localhost),
  // "wrongname", "expired" or "selfsigned".
  std::string cert = "valid";
  // AUTH mechanisms the SMTP server offers.
  std::string smtpMechs = "LOGIN,PLAIN,CRAM-MD5";
  // Whether 25 and 587 offer STARTTLS.
  bool smtpStartTls = true;
  // nginx location blocks added to its server block from the start, e.g.
  // "location = /status/204 { return 204; }" (saves a reload).
  std::string httpLocations;
  // Dovecot's pop3_lock_session: a second session of the box is refused
  // with [IN-USE] while one is logged in (after some ten seconds of waiting
  // for the lock).
  bool pop3LockSession = false;
  // Dovecot with TLS (STLS offered on 110, 995 open); without it 110 offers
  // no STLS and 995 stays closed.
  bool pop3Tls = true;
  // Postfix: lines added to main.cf (e.g. "message_size_limit = 200000"),
  // per-recipient answers ("b@example.jp 450 4.2.1 Mailbox busy" lines) and
  // postscreen in front of port 25.
  std::string postfixMain;
  std::string postfixRecipientAccess;
  bool postfixPostscreen = false;
};

class TestServers {
 public:
  static constexpr const char* kUser = "testuser";
  static constexpr const char* kPassword = "testpass";

  TestServers() = default;
  ~TestServers() { Keep(); }
  TestServers(const TestServers&) = delete;
  TestServers& operator=(const TestServers&) = delete;

  // Given a way to trust a CA file ("" to stop), the test CA is a trusted
  // issuer of the process while servers run, as a public one is for a
  // program talking to real servers (the program's tests: a mail on 25 waits
  // for the STARTTLS offered there). Empty: the CA is left untrusted.
  static void TrustCaWhileRunning(std::function<void(const std::string& caFile)> trust) {
    TrustCa() = std::move(trust);
  }

  // True inside the test namespace, where the real ports may be used.
  static bool Available() {
    const char* ns = std::getenv("CORVANE_NETNS");
    return ns && std::string(ns) == "1" && geteuid() == 0;
  }

  // Starts the given servers and waits until every port answers. False (with
  // the servers' output on stderr) when one does not come up in time.
  bool Start(std::initializer_list<ServerKind> kinds, const ServerOptions& options = {}) {
    Stop();
    std::vector<ServerKind> sorted(kinds);
    std::sort(sorted.begin(), sorted.end());  // one lock order for every test
    std::string key = Key(sorted, options);
    if (Kept& kept = KeptServers(); kept.key == key && kept.pid == getpid()) {
      running_.swap(kept.running);
      dir_.swap(kept.dir);
      kept.key.clear();
      if (Reusable()) {
        key_ = key;
        return Started();
      }
      Stop();
    } else {
      kept.Drop();
    }
    char pattern[] = "/tmp/corvane-servers-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    dir_ = pattern;
    chmod(dir_.c_str(), 0755);  // Dovecot's auth process must reach the users file
    if (!CopyCertificates()) return Fail("certificates could not be made");
    for (ServerKind kind : sorted) {
      Running r;
      r.kind = kind;
      if (!Lock(&r)) return Fail("lock for " + Name(kind) + " not obtained in time");
      running_.push_back(r);
      if (!WaitPortsClosed(kind)) return Fail(Name(kind) + " ports still held by an earlier run");
      if (kind == ServerKind::Http && !options.httpLocations.empty()) {
        std::filesystem::create_directories(dir_ + "/http");
        std::ofstream(dir_ + "/http/locations-test.conf") << options.httpLocations << "\n";
      }
      if (kind == ServerKind::Pop3 && (options.pop3LockSession || !options.pop3Tls)) {
        std::filesystem::create_directories(dir_ + "/pop3");
        std::ofstream(dir_ + "/pop3/settings-test.conf")
            << (options.pop3LockSession ? "pop3_lock_session = yes\n" : "") << (options.pop3Tls ? "" : "ssl = no\n");
        if (!options.pop3Tls) running_.back().ports = {110};
      }
      if (kind == ServerKind::Postfix) {
        std::filesystem::create_directories(dir_ + "/postfix");
        std::ofstream(dir_ + "/postfix/main-test.cf") << options.postfixMain << "\n";
        std::ofstream(dir_ + "/postfix/recipient_access") << options.postfixRecipientAccess << "\n";
        if (options.postfixPostscreen) std::ofstream(dir_ + "/postfix/postscreen") << "\n";
      }
      if (!Spawn(&running_.back(), options)) return Fail(Name(kind) + " could not be started");
    }
    key_ = key;
    // Generous, because a loaded CI machine can take seconds to start Python;
    // a server that died ends the wait at once.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (const Running& r : running_)
      for (int port : r.Ports())
        while (!PortOpen(port)) {
          if (waitpid(r.pid, nullptr, WNOHANG) != 0) return Fail(Name(r.kind) + " exited while starting");
          if (std::chrono::steady_clock::now() > end)
            return Fail(Name(r.kind) + " did not open port " + std::to_string(port));
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    return Started();
  }

  // Stops every server (SIGTERM to its process group, SIGKILL after 2 s), waits for the ports
  // to close, releases the locks and removes the folder. The servers are
  // gone when it returns (a test may stop them to see them go).
  void Stop() {
    for (Running& r : running_) {
      if (r.pid > 0) {
        // The whole group at once: Dovecot's master, asked alone while its
        // children are still starting, can take seconds to wind them down.
        kill(-r.pid, SIGTERM);
        if (!WaitExit(r.pid, std::chrono::seconds(2))) {
          kill(r.pid, SIGKILL);
          WaitExit(r.pid, std::chrono::seconds(5));
        }
        kill(-r.pid, SIGKILL);  // children that outlive their master
        WaitPortsClosed(r.kind);
        std::filesystem::remove(PidFile(r.kind));
      }
      if (r.lockFd >= 0) close(r.lockFd);
    }
    running_.clear();
    key_.clear();
    if (TrustCa()) TrustCa()("");
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
      dir_.clear();
    }
  }

  const std::string& dir() const { return dir_; }
  std::string CaFile() const { return dir_ + "/certs/ca.pem"; }
  std::string CertFile(const std::string& name) const { return dir_ + "/certs/" + name + ".pem"; }

  // POP3: puts a message into the test user's mailbox (seen at the next
  // login). Store CR LF line ends to have exact sizes in LIST.
  void AddPop3Message(const std::string& bytes) {
    std::string md = dir_ + "/pop3/home/" + kUser + "/Maildir";
    char name[64];
    std::snprintf(name, sizeof name, "%010d.M%06dP%d.corvane", 1700000000 + serial_, serial_, getpid());
    ++serial_;
    std::string tmp = md + "/tmp/" + name;
    { std::ofstream(tmp, std::ios::binary) << bytes; }
    chown(tmp.c_str(), 65534, 65534);
    std::filesystem::rename(tmp, md + "/new/" + name);
  }
  std::string Pop3Log() const { return ReadFile(dir_ + "/pop3/dovecot.log"); }

  // SMTP: the messages received so far, oldest first, byte for byte.
  std::vector<std::string> SmtpMessages() const { return ReadAll(".eml"); }
  // Their envelopes: "MAIL FROM:<a>\n" then "RCPT TO:<b>\n" per recipient.
  std::vector<std::string> SmtpEnvelopes() const { return ReadAll(".env"); }
  // Waits (bounded) until at least `count` messages arrived.
  bool WaitSmtpMessages(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
    auto end = std::chrono::steady_clock::now() + limit;
    while (ReadAll(".eml").size() < count) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  // Postfix: the messages delivered so far (oldest first, as Postfix stores
  // them: its Return-Path, Delivered-To and Received lines first), and its log.
  std::vector<std::string> PostfixMessages() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const char* sub : {"/new", "/cur"})
      for (auto& e : std::filesystem::directory_iterator(dir_ + "/postfix/mail/box" + sub, ec))
        names.push_back(e.path().string());
    // Maildir names begin with the delivery time in seconds and a counter.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      return std::filesystem::path(a).filename() < std::filesystem::path(b).filename();
    });
    std::vector<std::string> out;
    for (auto& n : names) out.push_back(ReadFile(n));
    return out;
  }
  bool WaitPostfixMessages(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    auto end = std::chrono::steady_clock::now() + limit;
    while (PostfixMessages().size() < count) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  std::string PostfixLog() const { return ReadFile(dir_ + "/postfix/postfix.log"); }
  // The log `read` gives, once it says `text` `count` times or after `limit`
  // (servers write their logs after the connection ends).
  static std::string WaitForLog(const std::function<std::string()>& read, const std::string& text, size_t count,
                                std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      std::string log = read();
      size_t seen = 0;
      for (size_t p = log.find(text); p != std::string::npos; p = log.find(text, p + 1)) ++seen;
      if (seen >= count || std::chrono::steady_clock::now() > end) return log;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // HTTP: writes a file below the web root (world-readable, as nginx needs).
  void PutWebFile(const std::string& relativePath, const std::string& bytes) {
    std::filesystem::path p = std::filesystem::path(dir_) / "http/www" / relativePath;
    std::filesystem::create_directories(p.parent_path());
    for (auto d = p.parent_path(); d.string().size() > dir_.size(); d = d.parent_path()) chmod(d.c_str(), 0755);
    { std::ofstream(p, std::ios::binary) << bytes; }
    chmod(p.c_str(), 0644);
  }
  std::string WebRoot() const { return dir_ + "/http/www"; }
  std::string HttpAccessLog() const { return ReadFile(dir_ + "/http/logs/access.log"); }

  static std::vector<int> Ports(ServerKind kind) {
    switch (kind) {
      case ServerKind::Pop3: return {110, 995};
      case ServerKind::Smtp: return {25, 587, 465};
      case ServerKind::Http: return {80};
      case ServerKind::Postfix: return {25, 587, 465};
    }
    return {};
  }

 private:
  struct Running {
    ServerKind kind;
    int lockFd = -1;
    pid_t pid = -1;
    std::vector<int> ports;  // the ports it opens, when not all of its kind's
    std::vector<int> Ports() const { return ports.empty() ? TestServers::Ports(kind) : ports; }
  };

  // The servers of the last test of this process, running, for the next.
  struct Kept {
    std::vector<Running> running;
    std::string dir, key;
    pid_t pid = 0;
    // Stops them; a forked child only forgets them.
    void Drop() {
      TestServers t;
      t.running_.swap(running);
      t.dir_.swap(dir);
      key.clear();
      if (pid == getpid()) t.Stop();
      t.running_.clear();
      t.dir_.clear();
    }
    ~Kept() { Drop(); }
  };
  static std::function<void(const std::string&)>& TrustCa() {
    static std::function<void(const std::string&)> trust;
    return trust;
  }
  bool Started() {
    if (TrustCa()) TrustCa()(CaFile());
    return true;
  }
  static Kept& KeptServers() {
    static Kept kept;
    return kept;
  }
  static std::string Key(const std::vector<ServerKind>& kinds, const ServerOptions& o) {
    std::string key;
    for (ServerKind k : kinds) key += Name(k) + ",";
    return key + "\n" + o.cert + "\n" + o.smtpMechs + "\n" + (o.smtpStartTls ? "starttls" : "") + "\n" +
           o.httpLocations + (o.pop3LockSession ? "\npop3-lock" : "") + (o.pop3Tls ? "" : "\npop3-plain") + "\n" +
           o.postfixMain + "\n" +
           o.postfixRecipientAccess + "\n" + (o.postfixPostscreen ? "postscreen" : "");
  }
  // Hands the running servers to the process for the next test.
  void Keep() {
    if (running_.empty() || key_.empty()) return Stop();
    Kept& kept = KeptServers();
    kept.Drop();
    kept.running.swap(running_);
    kept.dir.swap(dir_);
    kept.key = key_;
    kept.pid = getpid();
    key_.clear();
  }
  // True when every server still runs and its state is emptied as a fresh
  // start would leave it: the mailbox with Dovecot's indexes and UID list,
  // the received messages, the web files, the logs. Dovecot after a failed
  // login is not: it delays the next logins from the address for seconds.
  bool Reusable() {
    for (const Running& r : running_) {
      if (r.pid <= 0 || waitpid(r.pid, nullptr, WNOHANG) != 0) return false;
      for (int port : r.Ports())
        if (!PortOpen(port)) return false;
      if (r.kind == ServerKind::Pop3) {
        const std::string log = Pop3Log();
        for (const char* failed : {"auth failed", "Password mismatch", "unknown user"})
          if (log.find(failed) != std::string::npos) return false;
      }
    }
    std::error_code ec;
    auto empty = [&ec](const std::string& folder) {
      for (auto& e : std::filesystem::directory_iterator(folder, ec)) std::filesystem::remove_all(e.path(), ec);
    };
    for (const Running& r : running_) {
      switch (r.kind) {
        case ServerKind::Pop3: {
          std::string md = dir_ + "/pop3/home/" + kUser + "/Maildir";
          empty(md);
          for (const char* sub : {"/new", "/cur", "/tmp"}) {
            std::filesystem::create_directory(md + sub, ec);
            chown((md + sub).c_str(), 65534, 65534);
          }
          truncate((dir_ + "/pop3/dovecot.log").c_str(), 0);
          break;
        }
        case ServerKind::Smtp: empty(dir_ + "/smtp/mail"); break;
        case ServerKind::Postfix:
          for (const char* sub : {"/new", "/cur"}) empty(dir_ + "/postfix/mail/box" + sub);
          truncate((dir_ + "/postfix/postfix.log").c_str(), 0);
          break;
        case ServerKind::Http:
          empty(dir_ + "/http/www");
          truncate((dir_ + "/http/logs/access.log").c_str(), 0);
          break;
      }
    }
    return !ec;
  }

  static std::string Name(ServerKind kind) {
    switch (kind) {
      case ServerKind::Pop3: return "pop3";
      case ServerKind::Smtp: return "smtp";
      case ServerKind::Http: return "http";
      case ServerKind::Postfix: return "postfix";
    }
    return "?";
  }
  static std::string ScriptDir() {
    return std::string(CORVANE_SOURCE_DIR) + "/tests/servers";
  }
  // Lock and pid files are per network namespace: other namespaces have
  // ports of their own.
  static std::string StatePrefix(const std::string& name) {
    struct stat st{};
    stat("/proc/self/ns/net", &st);
    return "/tmp/corvane-servers-ns" + std::to_string(st.st_ino) + "-" + name;
  }
  // Per port set: Postfix takes the SMTP server's ports.
  static std::string StatePrefix(ServerKind kind) {
    return StatePrefix(Name(kind == ServerKind::Postfix ? ServerKind::Smtp : kind));
  }
  static std::string PidFile(ServerKind kind) { return StatePrefix(kind) + ".pid"; }

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> ReadAll(const std::string& suffix) const {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(dir_ + "/smtp/mail", ec)) {
      std::string n = e.path().filename().string();
      if (n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
        names.push_back(e.path().string());
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> out;
    for (auto& n : names) out.push_back(ReadFile(n));
    return out;
  }

  bool Fail(const std::string& why) {
    std::fprintf(stderr, "test servers: %s\n", why.c_str());
    for (const char* k : {"pop3", "smtp", "http", "postfix"}) {
      std::string out = ReadFile(dir_ + "/" + k + ".out");
      if (!out.empty()) std::fprintf(stderr, "--- %s output:\n%s\n", k, out.c_str());
    }
    std::string log = ReadFile(dir_ + "/pop3/dovecot.log");
    if (!log.empty()) std::fprintf(stderr, "--- dovecot log:\n%s\n", log.c_str());
    log = PostfixLog();
    if (!log.empty()) std::fprintf(stderr, "--- postfix log:\n%s\n", log.c_str());
    Stop();
    return false;
  }

  // The certificates are made once per namespace (every test run gets a
  // fresh one) and shared by its tests: making them is the slowest part of a
  // start on a loaded machine.
  bool CopyCertificates() {
    std::string shared = StatePrefix("certs");
    int lock = open((shared + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) {
      if (lock >= 0) close(lock);
      return false;
    }
    // A later namespace may reuse the number: certificates older than a few
    // hours (they are valid for two days) are made again.
    struct stat st{};
    bool ok = stat((shared + "/certs/done").c_str(), &st) == 0 && time(nullptr) - st.st_mtime < 6 * 3600;
    if (!ok) {
      std::error_code ec;
      std::filesystem::remove_all(shared, ec);
      mkdir(shared.c_str(), 0755);
      std::string cmd = "'" + ScriptDir() + "/run-server.sh' '" + shared + "' certs </dev/null >'" + dir_ +
                        "/certs.out' 2>&1";
      ok = std::system(cmd.c_str()) == 0;
    }
    // A copy, not a link: a later run that finds them stale makes them again
    // in place, and the servers of this one must not see that half done.
    std::error_code ec;
    if (ok) std::filesystem::copy(shared + "/certs", dir_ + "/certs", std::filesystem::copy_options::recursive, ec);
    close(lock);
    return ok && !ec;
  }

  // Tests wait their turn for up to nine minutes (ctest ends an entry after
  // ten): another process may keep the servers for all its tests.
  bool Lock(Running* r) {
    r->lockFd = open((StatePrefix(r->kind) + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (r->lockFd < 0) return false;
    for (int i = 0; i < 10800; ++i) {
      if (flock(r->lockFd, LOCK_EX | LOCK_NB) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  static bool PortOpen(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool open = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return open;
  }
  // 100 x 50 ms for the state to be reached.
  static bool WaitPort(int port, bool open) {
    for (int i = 0; i < 100; ++i) {
      if (PortOpen(port) == open) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // A run that died without stopping its servers left its pid behind; we
  // hold the lock, so that server is stale.
  static bool WaitPortsClosed(ServerKind kind) {
    std::string stale = ReadFile(PidFile(kind));
    if (!stale.empty()) {
      pid_t pid = static_cast<pid_t>(std::atoi(stale.c_str()));
      if (pid > 1) kill(pid, SIGKILL);
      std::filesystem::remove(PidFile(kind));
    }
    for (int port : Ports(kind))
      if (!WaitPort(port, false)) return false;
    return true;
  }

  static bool WaitExit(pid_t pid, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      pid_t r = waitpid(pid, nullptr, WNOHANG);
      if (r == pid || (r < 0 && errno == ECHILD)) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  bool Spawn(Running* r, const ServerOptions& options) {
    std::string script = ScriptDir() + "/run-server.sh";
    std::vector<std::string> args = {"/bin/bash", script, dir_, Name(r->kind), options.cert, options.smtpMechs,
                                     options.smtpStartTls ? "starttls" : "nostarttls"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string out = dir_ + "/" + Name(r->kind) + ".out";
    int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (outFd < 0 || nullFd < 0) return false;
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
      // Only async-signal-safe calls until exec.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      setpgid(0, 0);  // its own group, so Stop() can end every child with it
      if (getppid() != parent) _exit(1);
      dup2(nullFd, 0);
      dup2(outFd, 1);
      dup2(outFd, 2);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(outFd);
    close(nullFd);
    if (pid < 0) return false;
    r->pid = pid;
    std::ofstream(PidFile(r->kind)) << pid;
    return true;
  }

  std::string dir_;
  std::string key_;
  std::vector<Running> running_;
  int serial_ = 0;
};

}  // namespace corvane::test

// Skips the current test outside the test namespace.
#define CORVANE_REQUIRE_TEST_SERVERS()                                                        \
  do {                                                                                        \
    if (!::corvane::test::TestServers::Available())                                           \
      GTEST_SKIP() << "needs the real servers: run through scripts/test.sh (root, netns)";    \
  } while (0)
