// Test support: a fresh device root with one established connection, the
// starting point of every protocol client test.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/connmgr/ConnMgr.h"
#include "platform/connmgr/ConnMgrTestHooks.h"
#include "platform/sockets/SocketTestHooks.h"
#include "platform/testing/TestDeviceRoot.h"

class ConnectedTest : public plat::test::DeviceRootTest {
 protected:
  void SetUp() override {
    plat::test::ResetConnMgr();
    plat::CONNMGR_CONNECTIONINFO request{};
    request.size = 64;
    uint32_t status = 0;
    ASSERT_EQ(0, plat::ConnMgrEstablishConnectionSync(&request, &connection_, 30000, &status));
  }
  void TearDown() override {
    plat::test::ResetConnMgr();
    plat::test::SetExtraTrustedCaFile("");
  }

  // Logging is on when the file exists as the client is made.
  static constexpr char kLogPath[] = "/Application Data/Pelagon/QuilloLog.txt";
  void MakeLogFile() {
    std::filesystem::create_directories(root_.Host("/Application Data/Pelagon"));
    plat::test::WriteHostFile(root_.Host(kLogPath), "");
  }
  std::string LogText() { return plat::test::ReadHostFile(root_.Host(kLogPath)); }

  plat::HCONNECTION connection_ = nullptr;
};
