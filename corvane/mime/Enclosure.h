// One MIME part of a message as the parser lists it and the composer reads
// it. A plain value shared by the program and the library, so the field order
// is part of the interface. Not thread-safe (a value).
#pragma once
#include <cstdint>
#include <string>

struct Enclosure {
  uint32_t index = 0;               // parser's part counter when listed
  std::u16string displayName;       // fileName, else name
  std::u16string name;              // Content-Type "name" (decoded); the file name when composing
  std::u16string folder;            // folder to save into / read from
  std::u16string auxText;           // carried for the feed client
  std::u16string type;              // lower case: "text", "image", ...
  std::u16string subtype;           // lower case: "plain", "jpeg", ...
  std::u16string transferEncoding;  // lower case
  std::u16string auxText2;          // carried, never read by the library
  bool feedImage = false;           // feed picture downloaded
  bool isInline = false;
  uint32_t offset = 0;              // of the encoded data in the LF form of the message
  uint32_t length = 0;              // of that data, including the line end before the boundary
  std::u16string charset;           // "US-ASCII" when given empty
  std::u16string boundary;          // "--" + boundary parameter
  std::u16string disposition;       // lower case
  std::u16string fileName;          // "filename" parameter (decoded) or a made-up name
  std::u16string contentId;         // without angle brackets, lower case
  std::u16string contentBase;       // lower case
  std::u16string contentLocation;   // lower case, no "cid: ", no angle brackets
};
