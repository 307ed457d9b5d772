// Test helper: a plain connection to a loopback port, kept open while the
// object lives (a server's per-client connection limit then refuses the
// next one).
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace corvane::test {

class HeldConnection {
 public:
  explicit HeldConnection(uint32_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) Close();
  }
  ~HeldConnection() { Close(); }
  // The server's greeting has come: it counts this connection.
  bool Greeted() {
    std::string got;
    char buffer[512];
    while (fd_ >= 0 && got.find("220 ") == std::string::npos) {
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      got.append(buffer, static_cast<size_t>(n));
    }
    return fd_ >= 0;
  }

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_;
};

}  // namespace corvane::test
