// A scripted FAKE server, for faults no real server can be made to produce:
// a greeting that never comes, a reply that drips or stops half-way, a
// connection dropped in the middle, a peer that stops reading. It listens on
// an ephemeral loopback port and runs the test's script on each accepted
// connection in a thread of its own. Not a protocol implementation.
//
// The script gets a FakePeer and should end when Stopping() turns true (every
// wait in it is bounded); the destructor stops and joins everything.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/time/TimeTestHooks.h"

namespace corvane::test {

class FakePeer {
 public:
  FakePeer(int fd, const std::atomic<bool>* stopping) : fd_(fd), stopping_(stopping) {}
  void Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }
  // Reads until `text` was seen, the peer closed, or the limit passed.
  std::string ReadUntil(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (received_.find(text) == std::string::npos && std::chrono::steady_clock::now() < end && !Stopping()) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buf[4096];
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      received_.append(buf, static_cast<size_t>(n));
    }
    return received_;
  }
  // The next line (with its CR LF) after the last one this returned; empty
  // when none is complete within the limit or the peer closed.
  std::string ReadLine(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      size_t eol = received_.find("\r\n", lineStart_);
      if (eol != std::string::npos) {
        std::string line = received_.substr(lineStart_, eol + 2 - lineStart_);
        lineStart_ = eol + 2;
        return line;
      }
      if (std::chrono::steady_clock::now() >= end || Stopping()) return {};
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buf[4096];
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return {};
      received_.append(buf, static_cast<size_t>(n));
    }
  }
  // Sleeps in small steps; returns early when the server stops.
  void Pause(std::chrono::milliseconds d) {
    auto end = std::chrono::steady_clock::now() + d;
    while (!Stopping() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Waits (bounded by the server's life) without reading anything.
  void HoldSilently() {
    while (!Stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The same, with the shared clock `factor` times fast from here on: a
  // client's ten-minute time-out comes in a fraction of a second, while the
  // replies before ran on the real clock, where a busy host's scheduling
  // cannot make them late.
  void HoldSilentlyOnAFastClock(double factor = 2000) {
    plat::test::SetClockSpeed(factor);
    HoldSilently();
  }
  // The bytes and the close in one segment: the close follows them at once,
  // however late a busy host runs this thread.
  void SendAndClose(const std::string& bytes) {
    int on = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_CORK, &on, sizeof on);
    Send(bytes);
    Close();
  }
  void SetReceiveBuffer(int bytes) { setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes); }
  void Close() { ::shutdown(fd_, SHUT_RDWR); }
  bool Stopping() const { return stopping_->load(); }
  const std::string& received() const { return received_; }

 private:
  int fd_;
  const std::atomic<bool>* stopping_;
  std::string received_;
  size_t lineStart_ = 0;
};

class FakeServer {
 public:
  using Script = std::function<void(FakePeer&)>;

  explicit FakeServer(Script script, int receiveBuffer = 0) : script_(std::move(script)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (receiveBuffer > 0) setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener_, 8);
    socklen_t len = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
  }
  ~FakeServer() {
    stopping_ = true;
    acceptor_.join();
    for (auto& t : peers_) t.join();
    for (int fd : fds_) close(fd);
    close(listener_);
  }
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  uint16_t port() const { return port_; }
  int connections() const { return accepted_.load(); }

 private:
  void AcceptLoop() {
    while (!stopping_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++accepted_;
      fds_.push_back(fd);
      peers_.emplace_back([this, fd] {
        FakePeer peer(fd, &stopping_);
        script_(peer);
      });
    }
  }

  Script script_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::thread acceptor_;
  std::vector<std::thread> peers_;  // touched by the acceptor only until it is joined
  std::vector<int> fds_;
};

}  // namespace corvane::test
