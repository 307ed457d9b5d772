// The command-line handler: reads the application's command line and tells
// the target main window (another process's, or this one's once it exists)
// with private messages. The two background starts ("-t", "-receiveKmail")
// are whole lines; without a target they set the start flags. Other lines
// are tokens; what a compose window will need is stored where the running
// instance finds it: the "mailto:" text in CmdArgs, the account name in
// LastSelectAccount, attachment paths in the list file. UI thread.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/windows/WinTypes.h"

// The attachment list file, directly after the temporary folder's path.
inline constexpr char16_t kAttachListFileName[] = u"_tmpQuilloAttachFiles";
inline constexpr size_t kMaxCommandLineAttachments = 64;

// What the tokens of one line asked for. Reading stops at the first token it
// does not know (or at an unpaired quote); what was read so far counts.
struct CommandLineTokens {
  std::u16string account;  // empty: none named
  std::u16string mailto;   // the whole URL, "mailto:" included; empty: none
  std::vector<std::u16string> attachments;
  bool handwritten = false;  // "-i"
  // The text where reading stopped, trimmed.
  std::u16string rest;
};
CommandLineTokens ReadCommandLineTokens(std::u16string_view line);

// TRUE lets a starting instance go on (or, handed over, be brought forward);
// FALSE ends it without bringing the running instance forward.
plat::BOOL HandleCommandLine(plat::HWND target);
