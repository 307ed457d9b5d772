/*
 * Checks the named lock between threads of one process and between processes made with fork(). A
 * forked child takes the lock and then writes one byte to a pipe, so the parent goes on once the
 * lock is held, and steady-clock times show whether it had to wait. The descriptor case compares
 * counts before and after many open and close rounds.
 */
#include "platform/sync/NamedMutex.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/testing/TestDeviceRoot.h"

namespace plat {
namespace {

using Clock = std::chrono::steady_clock;

class NamedMutexTest : public test::DeviceRootTest {};

TEST_F(NamedMutexTest, RecursiveWithinAThreadExclusiveAcrossThreads) {
  NamedMutex m(u"NXMessage Mutex");
  ASSERT_TRUE(m.Lock());
  ASSERT_TRUE(m.Lock());
  bool other_got_it = false;
  std::thread t([&] {
    NamedMutex m2(u"NXMessage Mutex");
    m2.Lock();
    other_got_it = true;
    m2.Unlock();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The first of two unlocks takes the depth from 2 to 1, so the other thread must still be
  // waiting after the next sleep.
  m.Unlock();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(other_got_it);
  m.Unlock();
  t.join();
  EXPECT_TRUE(other_got_it);
}

// A child holds the lock for a while; the parent must wait for it.
TEST_F(NamedMutexTest, TwoProcessesSerialiseAndExistenceIsSeen) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // Parent and child construct their own NamedMutex after the fork; an inherited descriptor would
  // share its open file description, and with it the flock() lock.
  pid_t child = fork();
  if (child == 0) {
    NamedMutex m(u"shared");
    m.Lock();
    char c = 1;
    (void)!write(ready[1], &c, 1);
    usleep(300000);
    m.Unlock();
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  NamedMutex m(u"shared");
  EXPECT_TRUE(m.AlreadyExisted());
  auto t0 = Clock::now();
  ASSERT_TRUE(m.Lock());
  // The child sleeps 300 ms; asking for 150 leaves room for the time between its pipe byte and t0.
  EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(150));
  m.Unlock();
  int status;
  waitpid(child, &status, 0);
  NamedMutex fresh(u"never used");
  EXPECT_FALSE(fresh.AlreadyExisted());
}

TEST_F(NamedMutexTest, HolderKilledFreesTheLock) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    NamedMutex m(u"victim");
    m.Lock();
    char c = 1;
    (void)!write(ready[1], &c, 1);
    pause();
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  NamedMutex m(u"victim");
  auto t0 = Clock::now();
  ASSERT_TRUE(m.Lock());
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(2));
  m.Unlock();
}

TEST_F(NamedMutexTest, ANameOpenedAndClosedAgainKeepsNoFileOpen) {
  auto open_fds = [] {
    int n = 0;
    // The iterator's own descriptor is counted too, but in both counts, so it cancels out.
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) n += e.path().empty() ? 0 : 1;
    return n;
  };
  const int before = open_fds();
  for (int i = 0; i < 50; ++i) {
    NamedMutex m(u"Passing Mutex");
    ASSERT_TRUE(m.Lock());
    m.Unlock();
  }
  EXPECT_EQ(open_fds(), before);
}

}  // namespace
}  // namespace plat
