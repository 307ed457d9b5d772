// Every file the program writes is private to its owner: one opened for
// writing that an older version, a copy or a person left readable to others
// (0644) loses the group and other bits. The hidden mark (sticky bit) and
// the owner's bits stay.
#pragma once
#include <sys/stat.h>

namespace plat::files {

inline void KeepPrivate(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0) ::fchmod(fd, st.st_mode & 07700);
}

}  // namespace plat::files
