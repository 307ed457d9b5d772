// The decoded message record: what the program shows and composes, what the
// store and the classifier decode received mail into. A plain value shared by
// the program and the library, so the field order is part of the interface.
// Wide strings are UTF-16; text bodies use CR LF line ends. Not thread-safe
// (a value).
#pragma once
#include <string>
#include <vector>

#include "corvane/mime/Enclosure.h"
#include "corvane/store/CorvaneApi.h"
#include "platform/time/Time.h"

struct Email {
  std::u16string from;                  // bare sender address
  std::vector<std::u16string> to;       // one address per entry
  std::vector<std::u16string> cc;
  std::vector<std::u16string> bcc;
  std::u16string replyTo;               // bare address
  std::u16string auxText1;              // the program's own; the library never touches it
  std::u16string auxText2;              // likewise
  plat::SYSTEMTIME date{};              // local time of the message
  std::u16string timeZone;              // "+0900", belongs to date
  std::u16string messageId;             // never with angle brackets
  std::u16string inReplyTo;             // first id, no angle brackets
  std::u16string references;            // first id, no angle brackets
  std::u16string subject;
  std::u16string textBody;              // CR LF line ends
  std::u16string htmlBody;              // CR LF line ends
  std::vector<Enclosure> attachments;
  std::u16string fromName;              // display name, without the quotes round it
  std::u16string dateText;              // Date value as received
  std::u16string mlName;                // "x-ml-name:" value
  std::u16string auxText3;              // attribution name for reply and forward quoting
  std::vector<Enclosure> inlineFiles;   // parts the HTML body refers to by Content-ID
  bool pictureMail = false;
  bool feed = false;
  bool feedDownload = false;            // an "X-Feed-Download:" header was present
  std::u16string feedDownloadValue;
  bool simpleDecode = false;            // stop after the first text part
  // Decoding for filing (DecodeForFiling): the bodies are not converted to
  // wide text; only whether each is present is kept, as it decides which
  // parts are attached.
  bool skipBodies = false;
  bool textBodySkipped = false;         // a text body is present but not in textBody
  bool htmlBodySkipped = false;         // the same for htmlBody
  std::string dateLine;                 // "Date: ...\r\n" made when the header had no usable date
  std::u16string nestedBodyKind;        // "html" or "text", embedded messages only
  bool nested = false;                  // record of an embedded message
  bool partsCut = false;                // parts nested past the decoder's depth were left out
};

// Empties a record for reuse. auxText1-3, mlName and inlineFiles are kept:
// callers that reuse a record across decodes empty those themselves.
CORVANE_API void ClearEmail(Email* email);
