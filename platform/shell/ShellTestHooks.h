// What the shell was asked to open or start, for tests. Thread-safe.
#pragma once
#include <string>
#include <vector>

namespace plat::test {

struct ShellRecord {
  enum Kind { kExecute, kCreateProcess } kind;
  std::u16string verb;        // kExecute: as given ("" for none)
  std::u16string file;        // the file or URL; kCreateProcess: the program
  std::u16string parameters;  // kExecute: lpParameters; kCreateProcess: the command line
  bool accepted;
  std::vector<std::string> hostArgv;  // what went to the host: xdg-open and its one argument
};

// The records since the last call (the newest 1000), oldest first; the list
// is emptied.
std::vector<ShellRecord> TakeShellRecords();

}  // namespace plat::test
