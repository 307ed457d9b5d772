// Stand-in for the maker's receive-timer program "\Windows\NXRecvTimer.exe",
// which the time notification of timed receiving starts with "-t". A time
// notification fires once, so while timed receiving is on it first sets the
// next one for the configured interval, then starts the mail program with
// "-t" and waits for it: a running Quillo takes the line over and receives
// unattended; otherwise Quillo starts hidden, receives and ends.
#pragma once
#include <string_view>

inline constexpr char16_t kMailProgramPath[] = u"\\Program Files\\Quillo\\Quillo.exe";

// Runs the program on its command line; its exit code (0 also when timed
// receiving is off or the line is not "-t", which do nothing).
int RunRecvTimer(std::u16string_view commandLine);
