#include "platform/notify/DeviceProgram.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/text/CodePage.h"

extern char** environ;

namespace plat {
namespace {

constexpr char kRootVariable[] = "CORVANE_DEVICE_ROOT=";

// The real host file of a device program; empty with the last error set when
// it is missing, leads out of the device root or cannot be run.
std::string RealProgramPath(std::u16string_view application) {
  const std::string host = application.empty() ? std::string() : HostPath(application);
  char realRoot[PATH_MAX], realFile[PATH_MAX];
  if (host.empty() || !::realpath(host.c_str(), realFile)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return {};
  }
  if (!::realpath(DeviceRoot().c_str(), realRoot)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return {};
  }
  const std::string_view root(realRoot), file(realFile);
  struct stat st{};
  const bool below = file.size() > root.size() && file.starts_with(root) && file[root.size()] == '/';
  if (!below || ::stat(realFile, &st) != 0 || !S_ISREG(st.st_mode) || ::access(realFile, X_OK) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return {};
  }
  return realFile;
}

// This process's environment, on this process's device root (a test's root
// is set in the process, not in its environment).
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e)
    if (std::string_view(*e).rfind(kRootVariable, 0) != 0) env.emplace_back(*e);
  env.push_back(kRootVariable + DeviceRoot());
  return env;
}

int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

bool StartDeviceProgram(std::u16string_view application, std::u16string_view arguments, int* exitCode) {
  std::string program = RealProgramPath(application);
  if (program.empty()) return false;
  std::string line = WideToUtf8(arguments);
  std::vector<char*> argv{program.data()};
  if (!line.empty()) argv.push_back(line.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = ChildEnvironment();
  std::vector<char*> envp;
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);

  // The program starts with no signal blocked, whatever this thread blocks.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  const int error = ::posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  if (error != 0) {
    errno = error;
    SetLastErrorFromErrno();
    return false;
  }
  if (!exitCode) {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return true;
  }
  int status = 0;
  pid_t done;
  while ((done = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  *exitCode = done == pid ? ExitCodeOf(status) : -1;
  return true;
}

}  // namespace plat
