// Shared by the tests of the classifier, the trimmer and the importer: an
// account test whose device root lies on a RAM disk when there is one. The
// store syncs every change to disk; on a RAM disk those syncs cost nothing,
// which keeps runs over hundreds of messages quick. Falls back to the
// ordinary test root.
#pragma once
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/statvfs.h>
#include <time.h>

#include <string>

#include "corvane/store/NXAccountTestSupport_test.h"
#include "platform/files/FileTestHooks.h"

namespace service_test {

class RamAccountTest : public account_test::AccountTest {
 protected:
  void SetUp() override {
    // The store syncs every change: a RAM disk keeps tests that fill folders
    // with hundreds of messages quick. Only when it has ample room.
    struct statvfs fs{};
    std::string templ = "/dev/shm/corvane-test-XXXXXX";
    if (::statvfs("/dev/shm", &fs) == 0 && uint64_t{fs.f_bavail} * fs.f_frsize >= (uint64_t{512} << 20) &&
        ::mkdtemp(templ.data())) {
      ram_ = templ;
      plat::test::SetDeviceRoot(ram_);
    }
    setenv("TZ", "JST-9", 1);
    tzset();
    AccountTest::SetUp();
  }
  void TearDown() override {
    AccountTest::TearDown();
    if (!ram_.empty())
      ::nftw(ram_.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
             FTW_DEPTH | FTW_PHYS);
  }
  // Host path of a device path below the root in use.
  std::string Root(const std::string& devicePath) const {
    if (ram_.empty()) return root_.Host(devicePath);
    std::string out = ram_;
    for (char c : devicePath) out.push_back(c == '\\' ? '/' : c);
    return out;
  }

 private:
  std::string ram_;
};

}  // namespace service_test
