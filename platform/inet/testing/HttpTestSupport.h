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

#include "tests/servers/FakeServer.h"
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
  FakeHttpServer(std::string reply, bool holdOpen)
      : reply_(std::move(reply)), hold_(holdOpen), server_([this](FakePeer& peer) { Serve(peer); }) {}
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  uint16_t port() const { return server_.port(); }
  // Request heads received so far.
  std::vector<std::string> requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  void Serve(FakePeer& peer) {
    std::string head = peer.ReadUntil("\r\n\r\n");
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(head);
    }
    if (!reply_.empty()) peer.Send(reply_);
    if (hold_)
      peer.HoldSilently();
    else
      peer.Close();
  }

  std::string reply_;
  bool hold_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  FakeServer server_;  // last: its threads use the members above
};

}  // namespace corvane::test
