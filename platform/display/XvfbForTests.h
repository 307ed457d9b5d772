// A private X server for window tests that show the screen through the SDL2
// presenter: started on a free display number, stopped with the object.
// Test code only.
#pragma once
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

// X and SDL keep allocations to the end of the process. SDL unloads the X
// libraries when it quits; keeping them loaded lets the leak report name
// them. Weak, so that another test file of the program may say the same.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  return "leak:libX11\nleak:libSDL2\nleak:libxcb\nleak:libdbus\nleak:libXext\nleak:libXcursor\n"
         "leak:libXi\nleak:libXrandr\nleak:libXss\nleak:libXinerama\nleak:libXxf86vm\n"
         "leak:libxkbcommon\nleak:libXfixes\nleak:libXrender\n";
}

namespace plat::test {

inline const bool kXLibrariesKeptLoaded = [] {
  for (const char* lib : {"libX11.so.6", "libX11-xcb.so.1", "libXext.so.6", "libXcursor.so.1",
                          "libXi.so.6", "libXrandr.so.2", "libXss.so.1", "libXinerama.so.1",
                          "libXxf86vm.so.1", "libxkbcommon.so.0", "libXfixes.so.3", "libXrender.so.1"})
    dlopen(lib, RTLD_NOW | RTLD_NODELETE);
  return true;
}();

class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      int null = open("/dev/null", O_WRONLY);
      if (null >= 0) {
        dup2(null, 1);
        dup2(null, 2);
      }
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x800x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      return;
    }
    // Wait (bounded) for the display number.
    std::string number;
    for (int i = 0; i < 100; ++i) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c;
      ssize_t n = read(fds[0], &c, 1);
      if (n <= 0) break;
      if (c == '\n') {
        display_ = ":" + number;
        break;
      }
      number += c;
    }
    close(fds[0]);
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};


}  // namespace plat::test
