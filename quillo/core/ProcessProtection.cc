#include "quillo/core/ProcessProtection.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

bool ProtectProcessSecrets() {
  // A core file would hold the passwords in the clear, readable wherever
  // the system keeps core files.
  const rlimit none{0, 0};
  bool ok = setrlimit(RLIMIT_CORE, &none) == 0;
  // Also keeps /proc/<pid>/mem and ptrace from other processes of the user.
  ok = prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && ok;
  umask(077);
  return ok;
}
