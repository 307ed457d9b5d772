// The device's contacts: one vCard file, "\Application Data\Contacts\contacts.vcf"
// below the device root, shared by every process. Reads follow the file when
// another process changed it; changes rewrite it whole beside the target
// ("_tmp") and swap it in by renames (the old file kept as "_bak" until the
// new one is in place), so a cut leaves the old or the new file. Every read
// and change holds the named mutex "Contacts Mutex". Bytes the reader does not
// understand, malformed cards included, are written back as they were.
// A store object is used from one thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/contacts/VCard.h"

namespace plat {

class ContactStore {
 public:
  static constexpr const char16_t* kPath = u"\\Application Data\\Contacts\\contacts.vcf";

  ContactStore() = default;
  ContactStore(const ContactStore&) = delete;
  ContactStore& operator=(const ContactStore&) = delete;

  // Reads the file again when it changed since the last read (a missing file
  // is an empty store). False with the last error when it cannot be read.
  bool Refresh();
  const std::vector<vcard::Card>& cards() const { return parsed_.cards; }
  const vcard::Card* Find(uint32_t oid) const;

  // Appends a card (its oid is given here) or replaces an existing card's
  // names and addresses. False with the last error when the file cannot be
  // written, or with ERROR_FILE_TOO_LARGE when it was longer than the
  // reader reads (changes would lose its end) or would become so.
  bool Add(vcard::Card* card);
  bool Update(const vcard::Card& card);

 private:
  bool Write(const std::string& bytes);

  std::string bytes_;
  vcard::ParseResult parsed_;
  uint64_t changeCount_ = 0;
  bool loaded_ = false;
};

inline constexpr uint32_t ERROR_FILE_TOO_LARGE = 223;

}  // namespace plat
