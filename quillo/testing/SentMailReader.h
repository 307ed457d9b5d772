// Test support: what a Python script prints about the first mail the SMTP
// test server took, read with Python's own email package.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/testing/TestDeviceRoot.h"
#include "tests/servers/TestServers.h"

namespace quillo_test {

// The script gets the mail's file as its argument, then `more`.
inline std::string ReadSentMailWith(const corvane::test::TestServers& servers, const char* script,
                                    const std::string& more = {}) {
  const std::string mail = servers.dir() + "/sent.eml", path = servers.dir() + "/read.py";
  plat::test::WriteHostFile(mail, servers.SmtpMessages()[0]);
  plat::test::WriteHostFile(path, script);
  std::FILE* python = ::popen(("/usr/bin/python3 " + path + " " + mail + " " + more).c_str(), "r");
  if (!python) {
    ADD_FAILURE() << "python3 did not start";
    return {};
  }
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, python)) out += buffer;
  EXPECT_EQ(::pclose(python), 0);
  return out;
}

}  // namespace quillo_test
