// Address splitting and address fields. Re-entrant.
#include "corvane/mime/AddressText.h"

#include <algorithm>

#include "corvane/mime/EncodedWords.h"
#include "corvane/mime/HeaderText.h"
#include "corvane/mime/JapaneseCharset.h"

namespace {

template <typename Char>
std::basic_string<Char> Trimmed(std::basic_string_view<Char> text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  return std::basic_string<Char>(text.substr(b, e - b));
}

template <typename Char>
std::basic_string<Char> Between(std::basic_string_view<Char> text, size_t open, size_t close) {
  return Trimmed(text.substr(open + 1, close - open - 1));
}

template <typename Char>
void RemoveLineBreaks(std::basic_string<Char>& s) {
  std::erase_if(s, [](Char c) { return c == '\r' || c == '\n' || c == 0; });
}

// rawName, when given, gets the text before the angle brackets as written,
// its quotes or parentheses still on.
template <typename Char>
void Split(std::basic_string_view<Char> text, std::basic_string<Char>& address, std::basic_string<Char>& name,
           std::basic_string<Char>* rawName = nullptr) {
  using View = std::basic_string_view<Char>;
  constexpr size_t npos = View::npos;
  address.clear();
  name.clear();
  const size_t a = text.rfind(Char('<'));
  const size_t b = text.rfind(Char('>'));
  bool done = false;
  if (a != npos && b != npos && b > a) {
    address = Between(text, a, b);
    if (a > 0) {
      name = Trimmed(text.substr(0, a));
      if (rawName) *rawName = name;
      if (name.size() >= 2 && ((name.front() == Char('(') && name.back() == Char(')')) ||
                               (name.front() == Char('"') && name.back() == Char('"'))))
        name = name.substr(1, name.size() - 2);
      done = true;
    }
  }
  if (!done) {
    const size_t po = text.find(Char('(')), pc = text.find(Char(')'));
    if (po != npos && pc != npos && pc > po) name = Between(text, po, pc);
    const size_t q1 = text.find(Char('"'));
    const size_t q2 = q1 == npos ? npos : text.find(Char('"'), q1 + 1);
    if (q2 != npos) name = Between(text, q1, q2);
    if (address.empty()) {
      if (po != npos && po >= 1 && pc != npos) address = Trimmed(text.substr(0, po));
      else if (q1 != npos && q1 >= 1 && q2 != npos) address = Trimmed(text.substr(0, q1));
      else address = Trimmed(text);
    }
    const size_t lt = text.find(Char('<'));
    if (name.empty() && lt != npos && lt >= 1) name = Trimmed(text.substr(0, lt));
  }
  RemoveLineBreaks(address);
  if (rawName && !done) *rawName = name;
}

// A phrase with its quoted strings opened: the quotes dropped, a backslash
// inside them keeping the character after it.
std::string Unquoted(std::string_view phrase) {
  std::string out;
  bool quoted = false;
  for (size_t i = 0; i < phrase.size();) {
    if (quoted && phrase[i] == '\\' && i + 1 < phrase.size()) ++i;
    else if (phrase[i] == '"') {
      quoted = !quoted;
      ++i;
      continue;
    }
    const size_t n = SjisCharSize(phrase, i);
    out.append(phrase.substr(i, n));
    i += n;
  }
  return Trimmed(std::string_view(out));
}

bool Enclosed(std::string_view text, char open, char close) {
  return text.size() >= 2 && text.front() == open && text.back() == close;
}

// Blanks beside a '.' or '@' of an address (obsolete forms fold there:
// "jdoe@test   . example") are no part of it.
std::string WithoutBlanksAroundDots(std::string address) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  if (std::none_of(address.begin(), address.end(), blank)) return address;
  std::string out;
  for (size_t i = 0; i < address.size();) {
    if (!blank(address[i])) {
      out += address[i++];
      continue;
    }
    size_t end = i;
    while (end < address.size() && blank(address[end])) ++end;
    const bool beside = (!out.empty() && (out.back() == '.' || out.back() == '@')) ||
                        (end < address.size() && (address[end] == '.' || address[end] == '@'));
    if (!beside) out.append(address, i, end - i);
    i = end;
  }
  return out;
}

// What the readers start from: the raw text outside encoded words made
// Shift_JIS (named: the charset the mail names for its text), a value that
// is one quoted string opened.
std::string Prepared(std::string_view value, std::string_view named) {
  const std::string v = ConvertTextOutsideWords(value, named);
  size_t pos = 0;
  std::string out;
  ReadRestValue(v, pos, out);
  return out;
}

// Text without its comments (outside quoted strings; nested, with
// backslash escapes), for an address written "pete(his account)@silly.test".
std::string WithoutComments(std::string_view text) {
  std::string out;
  int comment = 0;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    size_t n = SjisCharSize(text, i);
    if (comment == 0 && c == '"') n = std::min(text.size(), QuotedStringEnd(text, i) + 1) - i;
    else if (comment > 0 && c == '\\' && i + 1 < text.size()) n = 1 + SjisCharSize(text, i + 1);
    else if (c == '(') ++comment;
    if (comment == 0) out.append(text.substr(i, n));
    if (c == ')' && comment > 0) --comment;
    i += n;
  }
  return Trimmed(std::string_view(out));
}

// A display name as read: a name that is all one comment ("addr (Name)")
// loses its parentheses; otherwise comments are no part of it and quoted
// strings are opened. Then its encoded words are decoded.
std::string DisplayName(std::string_view raw) {
  std::string name = Trimmed(raw);
  if (Enclosed(name, '(', ')'))
    name = Trimmed(std::string_view(name).substr(1, name.size() - 2));
  else
    name = Unquoted(name.find('(') == std::string::npos ? name : WithoutComments(name));
  if (name.find("=?") == std::string::npos) return name;
  name = TrimBlanks(DecodeHeaderWordsOnly(name, true));
  // Some mailers encode the quotes with the name.
  return Enclosed(name, '"', '"') ? Unquoted(name) : name;
}

std::string AddressOf(std::string_view item, std::string* name) {
  std::string address, splitName, rawName;
  Split(item, address, splitName, &rawName);
  if (const size_t lt = item.rfind('<'); lt == std::string_view::npos || item.find('>', lt) == std::string_view::npos) {
    // A bare address: its comments are not part of it.
    if (item.find('(') != std::string_view::npos) {
      address = WithoutComments(item);
      // Blanks, folds and stray control bytes are no part of an address either.
      std::erase_if(address, [](char c) { return static_cast<unsigned char>(c) <= ' '; });
    }
  } else {
    // Comments inside the brackets are no part of it either.
    if (address.find('(') != std::string::npos) address = WithoutComments(address);
    if (!address.empty() && address[0] == '@') {
      // An obsolete route "<@relay.tld:mary@example.net>" is ignored.
      const size_t colon = address.rfind(':');
      address = colon == std::string::npos ? std::string() : address.substr(colon + 1);
    }
  }
  address = WithoutBlanksAroundDots(std::move(address));
  if (address.find("=?") != std::string::npos) {
    address = DecodeHeaderWordsOnly(std::move(address), false);
    RemoveLineBreaks(address);
  }
  if (name) *name = DisplayName(rawName);
  return address;
}

// The mailboxes of an address header as spans of text: split at the commas
// outside quoted strings, comments and angle brackets; a group's name (up
// to its ':') and its closing ';' are not part of any mailbox.
std::vector<std::string_view> Mailboxes(std::string_view text) {
  std::vector<std::string_view> out;
  auto add = [&](size_t from, size_t to) {
    const std::string_view item = text.substr(from, to - from);
    if (item.find_first_not_of(" \t\r\n") != std::string_view::npos) out.push_back(item);
  };
  bool angle = false;
  int comment = 0;  // depth of nested parentheses
  size_t start = 0;
  // Just past the '>' that closed a mailbox's address: anything but a
  // separator or a comment after it begins the next mailbox, though no
  // comma stands between ("Bob <bob@x> Bobby <bobby@x>").
  size_t closed = std::string_view::npos;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (comment == 0 && closed != std::string_view::npos && c != ' ' && c != '\t' && c != '\r' && c != '\n' &&
        c != ',' && c != ';' && c != '(') {
      add(start, closed);
      start = closed;
      closed = std::string_view::npos;
    }
    if (comment == 0 && c == '"') {
      i = std::min(text.size(), QuotedStringEnd(text, i) + 1);
      continue;
    }
    if (comment > 0 && c == '\\' && i + 1 < text.size()) {
      i += 1 + SjisCharSize(text, i + 1);
      continue;
    }
    if (c == '(') ++comment;
    if (c == ')' && comment > 0) --comment;
    if (comment == 0) {
      if (c == '<') angle = true;
      else if (c == '>' && angle) {
        angle = false;
        closed = i + 1;
      }
      // A group's name ends at its colon; "http://" (a feed item's link
      // kept as its Reply-To) is no group.
      else if (!angle && c == ':' && text.substr(i + 1, 1) != "/") start = i + 1;
      else if (!angle && (c == ',' || c == ';')) {
        add(start, i);
        start = i + 1;
        closed = std::string_view::npos;
      }
    }
    i += SjisCharSize(text, i);
  }
  add(start, text.size());
  return out;
}

}  // namespace

std::string ReadHeaderAddress(std::string_view value, std::string* name, std::string_view named) {
  // A From of several mailboxes: the first is the sender's.
  const std::string text = Prepared(value, named);
  for (std::string_view item : Mailboxes(text)) {
    std::string address = AddressOf(item, name);
    if (!address.empty()) return address;
  }
  if (name) name->clear();
  return std::string();
}

std::vector<std::string> ReadHeaderAddressList(std::string_view value, std::string_view named) {
  const std::string text = Prepared(value, named);
  std::vector<std::string> out;
  for (std::string_view item : Mailboxes(text)) {
    std::string address = AddressOf(item, nullptr);
    if (!address.empty()) out.push_back(std::move(address));
  }
  return out;
}

std::vector<std::string> ReadHeaderMailboxList(std::string_view value, std::string_view named) {
  const std::string text = Prepared(value, named);
  std::vector<std::string> out;
  for (std::string_view item : Mailboxes(text)) {
    std::string name;
    std::string address = AddressOf(item, &name);
    if (address.empty()) continue;
    RemoveLineBreaks(name);
    std::erase(name, '"');
    // Only a name before an address in angle brackets is a display name; a
    // half-typed entry kept in a draft ("name <addr") stays as it was.
    const size_t lt = item.rfind('<');
    if (name.empty() || name == address || lt == std::string_view::npos ||
        item.find('>', lt) == std::string_view::npos) {
      out.push_back(std::move(address));
      continue;
    }
    // Quoted when the name holds what would split or end the entry.
    const bool quote = name.find_first_of(",;:<>()") != std::string::npos;
    out.push_back((quote ? "\"" + name + "\"" : name) + " <" + address + ">");
  }
  return out;
}

void SplitAddress(std::string_view text, std::string& address, std::string& name) { Split(text, address, name); }

void SplitAddressW(std::u16string_view text, std::u16string& address, std::u16string& name) {
  Split(text, address, name);
}

std::string ExtractAddress(std::string_view text) {
  std::string address, name;
  Split(text, address, name);
  return address;
}

std::string ExtractAddressW(std::u16string_view text) {
  std::u16string address, name;
  Split(text, address, name);
  std::string out;
  ConvertWtoS(address, out);
  return out;
}

std::string NormalizeAddressField(std::string_view text) {
  std::string address, name;
  Split(text, address, name);
  if (name.empty()) return address;
  return "\"" + name + "\" <" + address + ">";
}

std::string FormatAddressField(std::u16string_view address, std::u16string_view name, bool utf8) {
  std::u16string addr(address);
  RemoveLineBreaks(addr);
  std::string narrowAddress;
  ConvertWtoS(addr, narrowAddress);
  if (name.empty()) return narrowAddress;
  const std::u16string safeName = HeaderSafeText(name);
  std::string field = EncodeHeaderText(safeName, utf8);
  std::string plain;
  ConvertWtoS(safeName, plain);
  const bool alreadyQuoted = field.size() >= 2 && field[0] == '"' && QuotedStringEnd(field, 0) == field.size() - 1;
  // A plain name with a separator, a quote or a bracket is one quoted string,
  // or a reader would split the list there or take part of it as the address.
  if (field == plain && !alreadyQuoted && field.find_first_of(",;\"\\<>()[]:@") != std::string::npos) {
    std::string quoted = "\"";
    for (char c : field) {
      if (c == '"' || c == '\\') quoted.push_back('\\');
      quoted.push_back(c);
    }
    field = quoted + "\"";
  }
  return field + " <" + ExtractAddress(narrowAddress) + ">";
}

std::vector<std::string> SplitAddressList(std::string_view text) {
  std::vector<std::string> items;
  if (text.empty()) return items;
  std::string item;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      // A quoted string, its backslash escapes and double-byte characters
      // whole: an escaped quote does not end it. Unclosed, it runs to the end.
      const size_t close = std::min(QuotedStringEnd(text, i) + 1, text.size());
      item.append(text.substr(i, close - i));
      i = close - 1;
    } else if (text[i] == ',') {
      items.push_back(std::move(item));
      item.clear();
    } else {
      item.push_back(text[i]);
    }
  }
  items.push_back(std::move(item));
  return items;
}

std::vector<std::string> ToAddressList(const std::vector<std::string>& items) {
  std::vector<std::string> out;
  out.reserve(items.size());
  for (const std::string& item : items) out.push_back(ExtractAddress(item));
  return out;
}

std::vector<std::string> ToAddressListW(const std::vector<std::u16string>& items) {
  std::vector<std::string> out;
  out.reserve(items.size());
  for (const std::u16string& item : items) out.push_back(ExtractAddressW(item));
  return out;
}
