// Shared inside the contacts object model: the session behind an application
// object and its items, property and name rules, restriction texts.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/contacts/ContactStore.h"
#include "platform/contacts/Pim.h"

namespace plat::pim {

struct Session {
  ContactStore store;
  bool loggedOn = false;
};

bool EqualNoCase(std::u16string_view a, std::u16string_view b);  // ASCII letters without case
// The name a contact is shown by: its formatted name, else last name then first name.
std::u16string NameOf(const vcard::Card& card);
// A string property of the card; nullopt for an id the model does not know.
std::optional<std::u16string> PropertyOf(const vcard::Card& card, CEPROPID id);

// A parsed restriction text (IPOutlookItemCollection::Find): OR of ANDs.
class Restriction {
 public:
  static std::optional<Restriction> Parse(std::u16string_view text);
  bool Matches(const vcard::Card& card) const;

 private:
  struct Compare {
    int field = 0;
    bool equal = true;
    std::u16string value;
  };
  std::vector<std::vector<Compare>> any_;
};

}  // namespace plat::pim
