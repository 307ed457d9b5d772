// Turns a decoded message into the start of a reply, a reply to all or a
// forward (and their follow-up variants, modes 4 to 6): subject prefix,
// addresses, a quoted text body under a Japanese attribution line, and the
// attachments a reply keeps or the program marked as inline files.
//
// Thread-safe: the class has no state; the record is the caller's.
#pragma once
#include <string>

#include "corvane/store/CorvaneApi.h"

struct Email;

class CORVANE_API QuoteEmail {
 public:
  QuoteEmail();
  virtual ~QuoteEmail();

  // Converts mail in place. mode: 1 reply, 2 reply to all, 3 forward, 4 to 6
  // the same as follow-ups that keep the recipients of a reply. sender
  // becomes the From address. Reports nothing; the last-error word is left
  // as it was.
  void Convertmaildata(int mode, std::u16string sender, Email* mail);

 private:
  void Editmail_header(int mode, std::u16string sender, Email* mail);
  void Editmail_bodydata(int mode, std::u16string line1, std::u16string name, std::u16string* body);
};
