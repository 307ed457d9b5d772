// libFuzzer entry: the POP3 reply reader on any reply, cut into reads of any
// size, read in place or copied, into a fresh message buffer or over an
// earlier text full of terminators, against a plain reading of the same
// bytes: the same end, the bytes past it kept for the next reply, and a
// message text with its status line, terminator and stuffed dots removed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "corvane/transfer/PopReplyReader.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// The text of a whole message reply that ends at `end`, read plainly.
std::string PlainText(std::string_view data, size_t end) {
  const size_t start = data.find("\r\n") + 2;
  const size_t stop = end - 3;
  std::string text;
  for (size_t i = start; i < stop; ++i) {
    const bool stuffed = i >= 2 && data.substr(i - 2, 2) == "\r\n" && data[i] == '.' && data[i + 1] == '.';
    if (!stuffed) text += data[i];
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 4) return 0;
  const bool message = input[0] & 1;
  const bool multiLine = message || (input[0] & 2);
  const bool inPlace = input[0] & 4;
  const size_t cap = 1 + input[1] * 4;
  uint32_t seed = input[2] | (input[3] << 8);
  const std::string_view data(reinterpret_cast<const char*>(input + 4), size - 4);

  std::string rest, target;
  if (message && (input[0] & 8)) {
    // An earlier text, of any length, with room for this reply or not.
    for (size_t i = 0; i < input[3]; ++i) target += "\r\n.\r\n..";
    target.reserve(input[0] & 16 ? cap : 0);
  }
  transfer::PopReplyReader reader(&rest);
  if (message)
    reader.StartMessage(&target, cap, input[2], 64);
  else
    reader.Start(&target, cap, multiLine);
  size_t fed = 0;
  while (fed < data.size() && !reader.complete() && !reader.tooLong()) {
    seed = seed * 1103515245 + 12345;
    size_t n = std::min<size_t>(1 + (seed >> 16) % 24, data.size() - fed);
    reader.BeginRead();
    size_t room = 0;
    char* into = inPlace ? reader.Space(&room) : nullptr;
    if (into && room > 0) {
      n = std::min(n, room);
      std::memcpy(into, data.data() + fed, n);
      reader.Append(into, n);
    } else {
      reader.Append(data.data() + fed, n);
    }
    fed += n;
  }
  if (reader.tooLong() || data.empty()) return 0;

  const bool lines = multiLine && data[0] == '+';
  const std::string_view mark = lines ? "\r\n.\r\n" : "\r\n";
  const size_t found = data.find(mark);
  if (!reader.complete()) {
    Check(found == std::string_view::npos || found + mark.size() > fed);
    return 0;
  }
  Check(found != std::string_view::npos);
  const size_t end = found + mark.size();
  Check(reader.total() == end);
  Check(rest == data.substr(end, fed - end));
  if (reader.overflow()) {
    Check(reader.kept().size() <= 5 && reader.kept() == data.substr(0, reader.kept().size()));
    return 0;
  }
  Check(reader.kept() == data.substr(0, end));
  if (message && lines) {
    const std::string plain = PlainText(data, end);
    const size_t sent = reader.TakeText();
    Check(sent == end - 3 - (data.find("\r\n") + 2));
    Check(target == plain);
  }
  return 0;
}
