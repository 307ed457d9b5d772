// Test support for HTTP clients: the access log of the real test web server
// (extra locations come with ServerOptions::httpLocations), and a FAKE
// server for what nginx cannot be made to do (a body shorter or longer than its Content-Length, a
// reply that never comes, a connection cut mid-body).
// Header-only; one test thread uses each object.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/servers/TestServers.h"

namespace corvane::test {

// The web server's access log once it holds `text` (nginx writes a line
// after the response has gone, so a client can be faster); bounded: 5 s.
inline std::string WaitForAccessLog(const TestServers& servers, const std::string& text) {
  std::string log;
  for (int i = 0; i < 250; ++i) {
    log = servers.HttpAccessLog();
    if (log.find(text) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return log;
}

// A FAKE HTTP server on an ephemeral loopback port: for each connection it
// reads the request head, then sends `reply` and either closes or, with
// `holdOpen`, keeps the connection silent until destroyed. An empty reply
// with holdOpen is a server that never answers.
class FakeHttpServer {
 public:
  FakeHttpServer(std::string reply, bool holdOpen) : reply_(std::move(reply)), hold_(holdOpen) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener_, 8);
    socklen_t len = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~FakeHttpServer() {
    stopping_ = true;
    thread_.join();
    close(listener_);
  }
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  uint16_t port() const { return port_; }
  // Request heads received so far.
  std::vector<std::string> requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  void Run() {
    std::vector<int> open;
    while (!stopping_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::string head;
      auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (head.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < end && !stopping_) {
        pollfd q{fd, POLLIN, 0};
        if (poll(&q, 1, 20) <= 0) continue;
        char buf[2048];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, static_cast<size_t>(n));
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(head);
      }
      if (!reply_.empty()) send(fd, reply_.data(), reply_.size(), MSG_NOSIGNAL);
      if (hold_)
        open.push_back(fd);
      else
        close(fd);
    }
    for (int fd : open) close(fd);
  }

  std::string reply_;
  bool hold_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

}  // namespace corvane::test
