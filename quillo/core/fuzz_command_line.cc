// Reads the tokens of an arbitrary command line (UTF-16LE bytes) as a
// starting instance does; the same text as one desktop word after "mailto:"
// is one link and nothing else.
#include <cstddef>
#include <cstdint>
#include <string>

#include "quillo/core/CommandLineTokens.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string line(size / 2, u'\0');
  for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  const CommandLineTokens tokens = ReadCommandLineTokens(line);
  if (tokens.attachments.size() > kMaxCommandLineAttachments) __builtin_trap();
  // Reading only ever stops inside the line.
  if (tokens.rest.size() > line.size() || line.find(tokens.rest) == std::u16string::npos) __builtin_trap();
  if (!tokens.mailto.empty() && !StartsWithMailto(tokens.mailto)) __builtin_trap();

  const std::u16string joined = JoinCommandLine({u"mailto:" + line});
  const CommandLineTokens link = ReadCommandLineTokens(joined);
  if (link.mailto != joined || !link.attachments.empty() || !link.account.empty() || link.handwritten ||
      !link.rest.empty())
    __builtin_trap();
  return 0;
}
