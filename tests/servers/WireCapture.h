// Test helper: what a client puts on the loopback wire, as a packet capture
// sees it (a raw packet socket on "lo"). It keeps the TCP payload of every
// packet leaving for one of the given server ports, in capture order, so a
// test can tell what crossed in the clear: after a TLS handshake only
// ciphertext is left. Needs root in the test namespace (TestServers), where
// the servers' ports carry only this process's sessions (their lock).
//
// Not thread-safe: one capture per test, used from the test's thread.
#pragma once
#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>

namespace corvane::test {

class WireCapture {
 public:
  explicit WireCapture(std::set<uint16_t> serverPorts) : ports_(std::move(serverPorts)) {
    fd_ = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
    if (fd_ < 0) return;
    int size = 8 << 20;  // a whole session waits here until Take()
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_ll at{};
    at.sll_family = AF_PACKET;
    at.sll_protocol = htons(ETH_P_ALL);
    at.sll_ifindex = static_cast<int>(if_nametoindex("lo"));
    if (at.sll_ifindex == 0 || bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~WireCapture() {
    if (fd_ >= 0) close(fd_);
  }
  WireCapture(const WireCapture&) = delete;
  WireCapture& operator=(const WireCapture&) = delete;

  bool ok() const { return fd_ >= 0; }

  // The client's bytes captured since the last call, every connection to the
  // server ports run together.
  std::string Take() {
    std::string out;
    unsigned char packet[70000];
    for (;;) {
      sockaddr_ll from{};
      socklen_t fromLength = sizeof from;
      ssize_t n = recvfrom(fd_, packet, sizeof packet, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                           &fromLength);
      if (n < 0) break;
      // Loopback shows each packet leaving and arriving: keep one copy.
      if (from.sll_pkttype != PACKET_OUTGOING) continue;
      Append(packet, static_cast<size_t>(n), &out);
    }
    return out;
  }

 private:
  // The headers are copied out: after the 14-byte Ethernet header they are
  // not aligned for their types.
  void Append(const unsigned char* p, size_t n, std::string* out) const {
    ether_header eth;
    iphdr ip;
    if (n < sizeof eth + sizeof ip) return;
    std::memcpy(&eth, p, sizeof eth);
    if (ntohs(eth.ether_type) != ETHERTYPE_IP) return;
    p += sizeof eth;
    n -= sizeof eth;
    std::memcpy(&ip, p, sizeof ip);
    const size_t ipLength = ip.ihl * 4u;
    const size_t total = ntohs(ip.tot_len);
    tcphdr tcp;
    if (ip.protocol != IPPROTO_TCP || total > n || ipLength + sizeof tcp > total) return;
    std::memcpy(&tcp, p + ipLength, sizeof tcp);
    const size_t tcpLength = tcp.doff * 4u;
    if (!ports_.count(ntohs(tcp.dest)) || ipLength + tcpLength > total) return;
    out->append(reinterpret_cast<const char*>(p + ipLength + tcpLength), total - ipLength - tcpLength);
  }

  std::set<uint16_t> ports_;
  int fd_ = -1;
};

}  // namespace corvane::test
