// A name server that answers late, for the lookups a transfer makes before
// it connects: it takes the addresses the system's resolver asks
// (/etc/resolv.conf's IPv4 name servers, else 127.0.0.1) on the loopback
// device of the test namespace, listens on their port 53, and answers an A
// query for a name in kLateDomain with 127.0.0.1 once `delay` has passed
// since it came (other queries of such names with no address). Any other
// name is unknown at once, so the other tests of the namespace that look
// names up meanwhile see what they would without it. Only inside the
// private network namespace
// (TestServers::Available()); one process of the namespace at a time holds
// it (a lock file), as with the other servers. Stops and gives the addresses
// back when destroyed.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace corvane::test {

class SlowNameServer {
 public:
  static constexpr std::string_view kLateDomain = "late.example.jp";

  explicit SlowNameServer(std::chrono::milliseconds delay) : delay_(delay) {
    struct stat st{};
    stat("/proc/self/ns/net", &st);
    lockFd_ = open(("/tmp/corvane-servers-ns" + std::to_string(st.st_ino) + "-dns.lock").c_str(),
                   O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0 || flock(lockFd_, LOCK_EX) != 0) return;
    for (const std::string& address : NameServers()) {
      in_addr a{};
      if (inet_pton(AF_INET, address.c_str(), &a) != 1) continue;
      if ((ntohl(a.s_addr) >> 24) != 127) {
        // Ours only while we hold the lock: the namespace's loopback takes it.
        if (std::system(("ip addr add " + address + "/32 dev lo 2>/dev/null").c_str()) == 0) added_.push_back(address);
      }
      int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      sockaddr_in sa{};
      sa.sin_family = AF_INET;
      sa.sin_port = htons(53);
      sa.sin_addr = a;
      if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
        fds_.push_back(fd);
      } else if (fd >= 0) {
        close(fd);
      }
    }
    if (!fds_.empty()) thread_ = std::thread([this] { Serve(); });
  }
  ~SlowNameServer() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    for (int fd : fds_) close(fd);
    for (const std::string& address : added_)
      [[maybe_unused]] int r = std::system(("ip addr del " + address + "/32 dev lo 2>/dev/null").c_str());
    if (lockFd_ >= 0) close(lockFd_);
  }
  SlowNameServer(const SlowNameServer&) = delete;
  SlowNameServer& operator=(const SlowNameServer&) = delete;

  bool listening() const { return !fds_.empty(); }
  // Queries for names in kLateDomain received so far.
  int queries() const { return queries_.load(); }
  // Waits (bounded) for a query after the first `seen`: a lookup is under way.
  bool WaitForQueryAfter(int seen, std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (queries_ <= seen && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return queries_ > seen;
  }

 private:
  static std::vector<std::string> NameServers() {
    std::vector<std::string> out;
    std::ifstream in("/etc/resolv.conf");
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string key, value;
      in_addr a{};
      if (words >> key >> value && key == "nameserver" && inet_pton(AF_INET, value.c_str(), &a) == 1)
        out.push_back(value);
    }
    if (out.empty()) out.push_back("127.0.0.1");  // the resolver's own default
    return out;
  }

  struct Pending {
    int fd;
    sockaddr_in from;
    std::string reply;
    std::chrono::steady_clock::time_point due;
  };

  // The answer to a query: its question again; for a name in kLateDomain
  // (`*late` set) and an A question of class IN one address, 127.0.0.1; for
  // any other name "no such name".
  static std::string Answer(const std::string& query, bool* late) {
    *late = false;
    if (query.size() < 12) return {};
    size_t at = 12;
    std::string name;
    while (at < query.size() && query[at] != 0) {
      const size_t length = static_cast<unsigned char>(query[at]);
      if (!name.empty()) name += '.';
      name += query.substr(at + 1, length);
      at += 1 + length;
    }
    if (at + 5 > query.size()) return {};
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    *late = name.size() >= kLateDomain.size() && name.compare(name.size() - kLateDomain.size(), std::string::npos,
                                                               kLateDomain) == 0;
    const std::string question = query.substr(12, at + 5 - 12);
    const bool a = *late && query[at + 1] == 0 && query[at + 2] == 1 && query[at + 3] == 0 && query[at + 4] == 1;
    std::string r = query.substr(0, 2);
    r += std::string(*late ? "\x81\x80" : "\x81\x83", 2);  // a response, recursion; NXDOMAIN for others
    r += std::string("\x00\x01\x00", 3) + (a ? '\x01' : '\x00') + std::string(4, '\0');
    r += question;
    if (a) r += std::string("\xC0\x0C\x00\x01\x00\x01\x00\x00\x00\x3C\x00\x04\x7F\x00\x00\x01", 16);
    return r;
  }

  void Serve() {
    std::vector<Pending> pending;
    std::vector<pollfd> polls;
    for (int fd : fds_) polls.push_back({fd, POLLIN, 0});
    while (!stopping_) {
      if (poll(polls.data(), polls.size(), 10) > 0) {
        for (const pollfd& p : polls) {
          if (!(p.revents & POLLIN)) continue;
          char buffer[512];
          sockaddr_in from{};
          socklen_t length = sizeof from;
          const ssize_t n = recvfrom(p.fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
          if (n <= 0) continue;
          bool late = false;
          std::string reply = Answer(std::string(buffer, static_cast<size_t>(n)), &late);
          if (late) ++queries_;
          pending.push_back({p.fd, from, std::move(reply),
                             std::chrono::steady_clock::now() + (late ? delay_ : std::chrono::milliseconds(0))});
        }
      }
      const auto now = std::chrono::steady_clock::now();
      for (auto it = pending.begin(); it != pending.end();) {
        if (it->due > now) {
          ++it;
          continue;
        }
        sendto(it->fd, it->reply.data(), it->reply.size(), 0, reinterpret_cast<const sockaddr*>(&it->from),
               sizeof it->from);
        it = pending.erase(it);
      }
    }
  }

  std::chrono::milliseconds delay_;
  int lockFd_ = -1;
  std::vector<int> fds_;
  std::vector<std::string> added_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> queries_{0};
  std::thread thread_;
};

}  // namespace corvane::test
