// A FAKE SMTP peer for the SMTP client and sender tests, for faults a real
// server cannot be made to produce (a refused EHLO, a refused recipient on a
// chosen mail, an error after the data, a peer that stops reading). It
// answers line by line; what a test changes is a field. Serve() runs on the
// fake server's connection thread; read the records after the client ended.
#pragma once
#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tests/servers/FakeServer.h"

namespace corvane::test {

struct FakeDialogue {
  std::string greeting = "220 fake ready\r\n";
  std::string ehlo = "250-fake\r\n250 AUTH LOGIN CRAM-MD5\r\n";
  std::string helo = "250 fake\r\n";
  std::function<std::string(int mail, const std::string& rcpt)> rcpt = [](int, const std::string&) {
    return std::string("250 ok\r\n");
  };
  std::function<std::string(int mail)> afterData = [](int) { return std::string("250 queued\r\n"); };
  bool stopReadingInData = false;

  std::vector<std::string> commands;  // every command line, in order
  std::vector<std::string> data;      // each mail's data up to and including the terminator
  std::mutex mutex;
  std::atomic<bool> done{false};

  void Serve(FakePeer& p) {
    Dialogue(p);
    done = true;
  }
  void Dialogue(FakePeer& p) {
    p.Send(greeting);
    int mail = 0;
    for (;;) {
      std::string line = p.ReadLine();
      if (line.empty()) return;
      {
        std::lock_guard<std::mutex> lock(mutex);
        commands.push_back(line);
      }
      if (line.rfind("EHLO", 0) == 0) {
        p.Send(ehlo);
      } else if (line.rfind("HELO", 0) == 0) {
        p.Send(helo);
      } else if (line == "RSET\r\n") {
        ++mail;  // the refused mail is over
        p.Send("250 ok\r\n");
      } else if (line.rfind("RCPT", 0) == 0) {
        p.Send(rcpt(mail, line));
      } else if (line == "DATA\r\n") {
        p.Send("354 go\r\n");
        if (stopReadingInData) return p.HoldSilently();
        std::string body;
        for (std::string l; (l = p.ReadLine()) != ".\r\n";) {
          if (l.empty()) return;
          body += l;
        }
        {
          std::lock_guard<std::mutex> lock(mutex);
          data.push_back(body + ".\r\n");
        }
        p.Send(afterData(mail++));
      } else if (line.rfind("QUIT", 0) == 0) {
        p.Send("221 bye\r\n");
        return;
      } else {
        p.Send("250 ok\r\n");
      }
    }
  }
  bool Saw(const std::string& command) {
    std::lock_guard<std::mutex> lock(mutex);
    return std::find(commands.begin(), commands.end(), command) != commands.end();
  }
};

}  // namespace corvane::test
