// Content transfer encodings: streaming Base64 and quoted-printable codec
// objects (for encoded words and the HTML part), whole-string decoders for
// bodies and attachments (Base64, quoted-printable, uuencode) and the plain
// Base64 pair of the SMTP login. Every function returns or appends to a
// string sized by itself; nothing writes into a caller's buffer.
//
// Thread-safe: the functions are re-entrant; a codec object belongs to one
// conversion on one thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TransferCodec {
 public:
  virtual ~TransferCodec() = default;
  // Converts in, appending to out; with flush, Finish runs at the end.
  // joinAfterBlank is read by the quoted-printable encoder only.
  virtual void Process(std::string_view in, std::string& out, bool flush, bool joinAfterBlank) = 0;
  // Writes what the state still holds and resets it.
  virtual void Finish(std::string& out) = 0;
};

// 72-column lines ended by CR LF (written as soon as a line is full, so
// 18 x k groups end in CR LF); '=' padding.
class Base64Encoder final : public TransferCodec {
 public:
  void Process(std::string_view in, std::string& out, bool flush, bool joinAfterBlank) override;
  void Finish(std::string& out) override;

 private:
  int column_ = 0;
  uint8_t pending_[3] = {};
  int pendingCount_ = 0;
};

// LF line ends, soft breaks after column 72, '.' at a line start escaped.
// A blank before a line end is kept by a soft break; with joinAfterBlank the
// line end itself becomes the soft break (the decoder joins the lines).
class QuotedPrintableEncoder final : public TransferCodec {
 public:
  void Process(std::string_view in, std::string& out, bool flush, bool joinAfterBlank) override;
  void Finish(std::string& out) override;

 private:
  int column_ = 0;
  uint8_t last_ = 'x';
};

// Skips characters outside the alphabet; drops an incomplete final group.
class Base64Decoder final : public TransferCodec {
 public:
  void Process(std::string_view in, std::string& out, bool flush, bool joinAfterBlank) override;
  void Finish(std::string& out) override;

 private:
  uint8_t pending_[4] = {};
  int pendingCount_ = 0;
};

// Soft line breaks removed; a decoded CR is dropped.
class QuotedPrintableDecoder final : public TransferCodec {
 public:
  void Process(std::string_view in, std::string& out, bool flush, bool joinAfterBlank) override;
  void Finish(std::string& out) override;

 private:
  int escape_ = 0;  // 0 outside an escape, else the next digit's position
  uint8_t digits_[2] = {};
};

// SMTP login: plain Base64 without line breaks.
std::string Base64Encode(const void* bytes, size_t count);
// Reads groups of four; stops at a NUL or at a malformed group.
std::string Base64Decode(std::string_view text);

// Bodies and attachments.
std::string DecodeBase64Text(std::string_view text);
std::string DecodeQuotedPrintableText(std::string_view text);
// 1 when a "begin " line was found (out holds the bytes of the lines up to
// the first malformed one), 0 when not.
int DecodeUuencodedBlock(std::string_view text, std::string& out);
