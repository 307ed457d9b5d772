// The four message-format services the store needs: composing an Email
// record into raw text, decoding raw text into one, splitting an address
// text, and stripping a message's attachments. The store reaches them only
// through this seam, so the message classes stay testable on their own; the
// built-in codec forwards to the library's MIME composer and parser.
//
// Every operation returns false with the error word set on failure.
// Install() is for tests and is not thread-safe against running operations.
#pragma once
#include <string>

struct Email;

class NXMessageCodec {
 public:
  virtual ~NXMessageCodec() = default;
  // Stamps the record's date and time zone with the time of composing, as
  // the composer does.
  virtual bool Encode(Email* email, std::string* raw) = 0;
  virtual bool Decode(const std::string& raw, Email* email) = 0;
  // The bare address of one address text ("Name <a@b>" -> "a@b").
  virtual bool ParseAddress(const std::u16string& text, std::u16string* address) = 0;
  virtual bool RemoveAttachments(const std::string& raw, std::string* out) = 0;

  // The codec in use: the installed one, else the built-in one.
  static NXMessageCodec& Current();
  // Installs a codec (null: back to the built-in one); returns the previous.
  static NXMessageCodec* Install(NXMessageCodec* codec);
};
