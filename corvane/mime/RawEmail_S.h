// An outgoing message ready for SMTP: envelope sender, recipients and the
// raw text. The text string belongs to the caller, who points `text` at it
// before the record is filled; the record never frees it. Not thread-safe
// (a value).
#pragma once
#include <string>
#include <vector>

struct RawEmail_S {
  std::string envelopeSender;           // bare address (MAIL FROM)
  std::vector<std::string> recipients;  // bare To, Cc and Bcc addresses in header order
  std::string* text = nullptr;          // CR LF text, owned by the caller
};
