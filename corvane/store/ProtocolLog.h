// Appends the POP3, SMTP and feed dialogues to one log file for diagnosis.
// Logging is on only when the file already exists: objects made without it
// write nothing and create nothing. The file is opened and closed around each
// entry. No lock: each client owns its log object.
//
// Nothing that gives the password away reaches the file: the argument of a
// "PASS " line, the digest of an "APOP " line and an AUTH command's initial
// answer are written masked, and write_secret() stands for lines that are
// secret as a whole (the AUTH LOGIN and CRAM-MD5 answers).
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

#include "corvane/store/CorvaneApi.h"

class CORVANE_API ProtocolLog {
 public:
  // Enabled when "\Application Data\Pelagon\QuilloLog.txt" exists now.
  ProtocolLog();
  // Enabled always, for the given device path (code page 932) and open mode.
  ProtocolLog(const std::string& path, std::string mode);
  ~ProtocolLog();
  ProtocolLog(const ProtocolLog&) = delete;
  ProtocolLog& operator=(const ProtocolLog&) = delete;

  // Writes a dashed line, the bytes, a local time stamp and a dashed line.
  // 1 when written, else 0.
  unsigned start(const char* bytes, unsigned count);
  // Writes at most the first 2048 bytes as one block; 1 when written, else 0.
  unsigned write(const char* bytes, unsigned count);
  // Writes "********" in place of a secret line, keeping its line end.
  unsigned write_secret(const char* bytes, unsigned count);
  // printf-style; the format must be the caller's own constant text.
  int write_free(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // The bytes with every secret named above replaced by "********".
  static std::string MaskSecrets(std::string_view bytes);

 private:
  bool open();
  void close();
  unsigned put(std::string_view bytes);

  std::string path_;
  std::string mode_;
  std::FILE* stream_ = nullptr;
  bool enabled_ = false;
};
