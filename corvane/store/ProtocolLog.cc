/*
 * Builds log entries from dialogue text, masks the secrets in them and writes them to a file.
 * start(), write() and write_free() pass their text through MaskSecrets() before put(), while
 * write_secret() puts a mask in place of its line by itself. put() opens the stream through
 * open(), writes one block and closes the stream again. The constructor settles enabled_ once, and
 * the writers return early while it is false.
 */
#include "corvane/store/ProtocolLog.h"

#include <algorithm>
#include <cstdarg>

#include "platform/files/Files.h"
#include "platform/text/CodePage.h"
#include "platform/time/Time.h"

namespace {
constexpr char16_t kLogPath[] = u"\\Application Data\\Pelagon\\QuilloLog.txt";
constexpr unsigned kMaxBlock = 2048;
constexpr std::string_view kDashes = "--------------------------------------------------\r\n";
constexpr std::string_view kMask = "********";

// Only s is folded to upper case, so prefix must be given in capitals: "pass x" matches "PASS ",
// but a prefix with small letters matches nothing.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != prefix[i]) return false;
  }
  return true;
}
}  // namespace

ProtocolLog::ProtocolLog() {
  std::u16string wide(kLogPath);
  if (wide.size() > 64) wide.resize(64);
  if (plat::GetFileAttributes(wide) != plat::INVALID_FILE_ATTRIBUTES) {
    path_ = plat::WideToSjis(wide);
    mode_ = "ab";
    enabled_ = true;
  }
}

ProtocolLog::ProtocolLog(const std::string& path, std::string mode)
    : path_(path), mode_(std::move(mode)), enabled_(true) {}

ProtocolLog::~ProtocolLog() { close(); }

bool ProtocolLog::open() {
  if (stream_) return true;
  stream_ = plat::WFopen(plat::SjisToWide(path_), plat::Utf8ToWide(mode_));
  return stream_ != nullptr;
}

void ProtocolLog::close() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
}

unsigned ProtocolLog::put(std::string_view bytes) {
  if (!enabled_ || !open()) return 0;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), stream_) == bytes.size();
  // fclose() flushes what fwrite() only buffered, so its result counts too. It stands first so
  // that the stream is closed even after a short write.
  ok = std::fclose(stream_) == 0 && ok;
  stream_ = nullptr;
  return ok ? 1 : 0;
}

std::string ProtocolLog::MaskSecrets(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    end = end == std::string_view::npos ? bytes.size() : end + 1;
    std::string_view line = bytes.substr(pos, end - pos);
    const size_t body_end = std::min(line.find_first_of("\r\n"), line.size());
    const std::string_view body = line.substr(0, body_end);
    // Where the secret starts: the password, the APOP digest (after the
    // user name), an AUTH command's initial answer (after the mechanism).
    size_t secret = std::string_view::npos;
    if (StartsWithNoCase(body, "PASS ")) {
      secret = 5;
    } else if (StartsWithNoCase(body, "APOP ")) {
      size_t blank = body.rfind(' ');
      // "APOP taro c4c9" has its last blank at 9, so masking starts at 10. With no user name the
      // last blank is at 4, and with a trailing blank nothing follows it; both fall back to 5,
      // which masks the whole argument.
      secret = blank > 4 && blank + 1 < body.size() ? blank + 1 : 5;
    } else if (StartsWithNoCase(body, "AUTH ")) {
      size_t blank = body.find(' ', 5);
      // A mechanism alone, as in "AUTH CRAM-MD5", has no second blank and stays readable.
      if (blank != std::string_view::npos && blank + 1 < body.size()) secret = blank + 1;
    }
    if (secret != std::string_view::npos) {
      out.append(line.substr(0, secret));
      out.append(kMask);
      out.append(line.substr(body_end));
    } else {
      out.append(line);
    }
    pos = end;
  }
  return out;
}

unsigned ProtocolLog::start(const char* bytes, unsigned count) {
  if (!enabled_) return 0;
  plat::SYSTEMTIME t;
  plat::GetLocalTime(&t);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, " [%4d/%02d/%02d %02d:%02d:%02d] ***\r\n", t.wYear, t.wMonth, t.wDay, t.wHour,
                t.wMinute, t.wSecond);
  std::string entry(kDashes);
  entry += MaskSecrets(std::string_view(bytes ? bytes : "", bytes ? count : 0));
  entry += stamp;
  entry += kDashes;
  return put(entry);
}

unsigned ProtocolLog::write(const char* bytes, unsigned count) {
  if (!enabled_ || !bytes) return 0;
  // The cut counts input bytes; masking comes after it and can change the length.
  return put(MaskSecrets(std::string_view(bytes, count < kMaxBlock ? count : kMaxBlock)));
}

unsigned ProtocolLog::write_secret(const char* bytes, unsigned count) {
  if (!enabled_) return 0;
  std::string_view line(bytes ? bytes : "", bytes ? count : 0);
  size_t end = line.find_first_of("\r\n");
  std::string entry(kMask);
  // Everything from the first CR or LF on is copied as it is, so a call takes one line.
  if (end != std::string_view::npos) entry.append(line.substr(end));
  return put(entry);
}

int ProtocolLog::write_free(const char* format, ...) {
  if (!enabled_ || !format || !open()) return 0;
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // This pass only measures and uses up its argument list, hence the copy; args stays fresh for
  // the second pass.
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (n > 0) {
    text.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(n));
  }
  va_end(args);
  if (n < 0) return n;
  // n is the length before masking, not the number of bytes in the file.
  return put(MaskSecrets(text)) ? n : -1;
}
