/*
 * Splits a command line into tokens and, the other way round, joins start words into such a line.
 * ReadCommandLineTokens works on a view that shrinks from the front: a branch takes its token off,
 * the rest is trimmed, and the loop ends when nothing is left or no branch fits. JoinCommandLine
 * escapes the blanks that would end a link there, so the two must agree on where a "mailto:" token
 * stops.
 */
#include "quillo/core/CommandLineTokens.h"

namespace {

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

bool StartsWithMailto(std::u16string_view text) {
  static constexpr std::u16string_view kScheme = u"mailto:";
  if (text.size() < kScheme.size()) return false;
  for (size_t i = 0; i < kScheme.size(); ++i) {
    char16_t c = text[i];
    // Folds ASCII letters only, so full-width look-alikes don't match.
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != kScheme[i]) return false;
  }
  return true;
}

std::u16string JoinCommandLine(const std::vector<std::u16string>& words) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string line;
  for (const std::u16string& word : words) {
    if (!line.empty()) line += u' ';
    if (!StartsWithMailto(word)) {
      line += word;
      continue;
    }
    for (char16_t c : word) {
      if (c <= u' ' || c == u'"' || c == 0x7F) {
        line += u'%';
        // The test above keeps `c` at 0x7F or below, so both indexes stay within the 16 digits: a
        // blank, 0x20, gives "%20".
        line += kHex[c >> 4];
        line += kHex[c & 0xF];
      } else {
        line += c;
      }
    }
  }
  return line;
}

bool TakeQuoted(std::u16string_view* rest, std::u16string* value) {
  const size_t open = rest->find(u'"');
  if (open == std::u16string_view::npos) return false;
  const size_t close = rest->find(u'"', open + 1);
  if (close == std::u16string_view::npos) return false;
  *value = std::u16string(rest->substr(open + 1, close - open - 1));
  rest->remove_prefix(close + 1);
  return true;
}

CommandLineTokens ReadCommandLineTokens(std::u16string_view line) {
  CommandLineTokens tokens;
  std::u16string_view rest = Trim(line);
  while (!rest.empty()) {
    // The blank is part of the match; without it "-attach" would be taken for "-a".
    if (rest.starts_with(u"-a ")) {
      std::u16string account;
      // A failed TakeQuoted has not moved `rest`, so the reported remainder still begins with the
      // switch.
      if (!TakeQuoted(&rest, &account)) break;
      tokens.account = std::move(account);
    } else if (StartsWithMailto(rest)) {
      const size_t blank = rest.find(u' ');
      tokens.mailto = std::u16string(rest.substr(0, blank));
      rest = blank == std::u16string_view::npos ? std::u16string_view() : rest.substr(blank + 1);
    } else if (rest.starts_with(u"-attach ")) {
      std::u16string path;
      if (!TakeQuoted(&rest, &path)) break;
      // A path past the limit is still taken off the line, so the tokens after it are read.
      if (tokens.attachments.size() < kMaxCommandLineAttachments) tokens.attachments.push_back(std::move(path));
    } else if (rest.starts_with(u"-i ") || rest == u"-i") {
      tokens.handwritten = true;
      rest.remove_prefix(2);
    } else {
      break;
    }
    rest = Trim(rest);
  }
  tokens.rest = std::u16string(rest);
  return tokens;
}
