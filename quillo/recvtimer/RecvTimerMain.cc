// The receive-timer program's entry; see RecvTimerProgram.h.
#include <string>

#include "platform/text/CodePage.h"
#include "quillo/recvtimer/RecvTimerProgram.h"

int main(int argc, char** argv) {
  // The phone hands the program one command line; the words come back joined.
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return RunRecvTimer(plat::Utf8ToWide(line));
}
