// The start-up protection, in a child process of its own: the test process
// keeps its limits.
#include "quillo/core/ProcessProtection.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(ProcessProtectionTest, NoCoreFileNoPeekingAndPrivateFiles) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Start from what a shell gives, core files allowed.
    rlimit some{};
    getrlimit(RLIMIT_CORE, &some);
    some.rlim_cur = some.rlim_max;
    setrlimit(RLIMIT_CORE, &some);
    prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    umask(022);
    int failed = ProtectProcessSecrets() ? 0 : 1;
    rlimit core{};
    if (getrlimit(RLIMIT_CORE, &core) != 0 || core.rlim_cur != 0 || core.rlim_max != 0) failed |= 2;
    if (prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) failed |= 4;
    if (umask(0) != 077) failed |= 8;
    _exit(failed);
  }
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status)) << "1 a step failed, 2 core limit, 4 dumpable, 8 umask";
}

}  // namespace
