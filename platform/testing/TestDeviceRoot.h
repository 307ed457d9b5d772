// Test support: every test gets a fresh device root and clean fault hooks.
#pragma once
#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>

namespace plat::test {

// Makes a fresh temporary device root and points the file layer at it; on
// destruction resets the file, memory and clock hooks and removes the folder.
class TestDeviceRoot {
 public:
  TestDeviceRoot();
  ~TestDeviceRoot();
  TestDeviceRoot(const TestDeviceRoot&) = delete;
  TestDeviceRoot& operator=(const TestDeviceRoot&) = delete;

  const std::string& host() const { return host_; }
  // Host path of a device path below the root ("\A\B" -> host()/A/B).
  std::string Host(const std::string& devicePathUtf8) const;

 private:
  std::string host_;
};

// Fixture form.
class DeviceRootTest : public ::testing::Test {
 protected:
  TestDeviceRoot root_;
};

// Reads / writes a whole host file (for byte-exact checks of stored files).
std::string ReadHostFile(const std::string& hostPath);
void WriteHostFile(const std::string& hostPath, const std::string& bytes);

// Reads what a forked child writes to `fd` until it is closed by every
// writer, closes it, and waits for the child: its exit code, or -1 when it
// did not exit on its own.
int CollectChild(pid_t child, int fd, std::string* written);

}  // namespace plat::test
