/*
 * Turns the bytes of a vCard file into cards and cards back into bytes. Parse cuts the input into
 * unfolded lines with LineReader, splits each into name and value, gathers them in a Building up
 * to the END line, and hands out object ids once all cards are known. Serialize makes a fresh card
 * and Rewrite edits the bytes of one. Both write the fields through AppendFields, whose folding
 * and escapes the reading side undoes. Text is UTF-16 in a Card and UTF-8 in the file.
 */
#include "platform/contacts/VCard.h"

#include <algorithm>
#include <optional>
#include <set>

namespace plat::vcard {
namespace {

// ---- UTF-8 (strict: a bad sequence makes the value unreadable) ----
std::optional<std::u16string> FromUtf8(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<uint8_t>(s[i]);
    uint32_t cp;
    size_t n;
    if (b < 0x80) cp = b, n = 1;
    else if ((b & 0xE0) == 0xC0) cp = b & 0x1F, n = 2;
    else if ((b & 0xF0) == 0xE0) cp = b & 0x0F, n = 3;
    else if ((b & 0xF8) == 0xF0) cp = b & 0x07, n = 4;
    else return std::nullopt;
    if (i + n > s.size()) return std::nullopt;
    for (size_t k = 1; k < n; ++k) {
      auto c = static_cast<uint8_t>(s[i + k]);
      if ((c & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Smallest code point that needs n bytes, indexed by n. Overlong forms fail here: 0xC0 0x80
    // decodes to 0, below kMin[2].
    static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper bits 0x3D and lower ten bits 0x200 give the pair 0xD83D
      // 0xDE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += n;
  }
  return out;
}

std::string ToUtf8(std::u16string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;  // a lone surrogate has no UTF-8 form
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6)), out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12)), out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18)), out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Upper(x) == Upper(y); });
}

// ---- Text values ----
// Splits at unescaped ';' and undoes the escapes \\ \, \; \n.
std::vector<std::string> SplitComponents(std::string_view value) {
  // Begins with one empty part, so callers may read parts[0] even for an empty value.
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    // A backslash that ends the value escapes nothing and is kept as itself by the last branch.
    if (c == '\\' && i + 1 < value.size()) {
      char e = value[++i];
      parts.back() += (e == 'n' || e == 'N') ? '\n' : e;
    } else if (c == ';') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

std::string Escape(std::u16string_view text) {
  std::string out;
  // Bytes of multi-byte characters are all 0x80 or above, so none can be mistaken for a mark that
  // needs an escape.
  for (char c : ToUtf8(text)) {
    if (c == '\\' || c == ',' || c == ';') out += '\\', out += c;
    else if (c == '\n') out += "\\n";
    else if (c == '\r') continue;
    else out += c;
  }
  return out;
}

// One logical line at most 75 octets a physical line, cut between characters.
void AppendFolded(std::string* out, const std::string& line) {
  // An ASCII line of 160 bytes comes out as pieces of 75, 74 and 11 bytes.
  size_t pos = 0, room = 75;
  while (line.size() - pos > room) {
    size_t cut = pos + room;
    while (cut > pos && (static_cast<uint8_t>(line[cut]) & 0xC0) == 0x80) --cut;
    out->append(line, pos, cut - pos);
    *out += "\r\n ";
    pos = cut;
    room = 74;  // the leading blank counts
  }
  out->append(line, pos, std::string::npos);
  *out += "\r\n";
}

// ---- Lines ----
struct Line {
  std::string text;  // unfolded, without its line end
  size_t begin = 0;  // offsets in the file: the first byte and after the line end
  size_t end = 0;
  bool tooLong = false;
};

// Offsets in a Line are relative to the view given here, whose bytes must outlive the reader. A
// line ends at CRLF, at a lone LF or at the end of the bytes.
class LineReader {
 public:
  LineReader(std::string_view bytes, size_t maxLine) : bytes_(bytes), maxLine_(maxLine) {}
  bool Next(Line* line) {
    if (pos_ >= bytes_.size()) return false;
    line->text.clear();
    line->begin = pos_;
    line->tooLong = false;
    for (;;) {
      size_t nl = bytes_.find('\n', pos_);
      size_t stop = nl == std::string_view::npos ? bytes_.size() : nl;
      size_t contentEnd = stop > pos_ && bytes_[stop - 1] == '\r' ? stop - 1 : stop;
      Append(line, bytes_.substr(pos_, contentEnd - pos_));
      pos_ = nl == std::string_view::npos ? bytes_.size() : nl + 1;
      // A line that begins with a blank continues this one.
      if (pos_ < bytes_.size() && (bytes_[pos_] == ' ' || bytes_[pos_] == '\t')) {
        // Drops only the one blank that marks the fold; further blanks belong to the text.
        ++pos_;
        continue;
      }
      break;
    }
    line->end = pos_;
    return true;
  }

 private:
  void Append(Line* line, std::string_view part) {
    // Once over the limit the line stays marked and empty while Next still consumes its
    // continuation lines, so reading resumes at the next logical line.
    if (line->tooLong || line->text.size() + part.size() > maxLine_) {
      line->tooLong = true;
      line->text.clear();
      return;
    }
    line->text.append(part);
  }
  std::string_view bytes_;
  size_t maxLine_;
  size_t pos_ = 0;
};

// params and value point into the string given to Split and hold only until it changes, which
// LineReader::Next does.
struct Property {
  std::string name;  // upper case, without group
  std::string_view params;
  std::string_view value;
};

bool Split(const std::string& text, Property* p) {
  // The name and parameters end at the first ':' outside quotes.
  bool quoted = false;
  size_t colon = std::string::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') quoted = !quoted;
    else if (text[i] == ':' && !quoted) {
      colon = i;
      break;
    }
  }
  if (colon == std::string::npos || colon == 0) return false;
  std::string_view head(text.data(), colon);
  size_t semi = head.find(';');
  std::string_view name = head.substr(0, semi);
  // Cuts a group prefix: "item1.EMAIL;TYPE=HOME:x" gives the name EMAIL, the params TYPE=HOME and
  // the value x.
  if (size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(dot + 1);
  p->name.clear();
  for (char c : name) p->name += Upper(c);
  p->params = semi == std::string_view::npos ? std::string_view() : head.substr(semi + 1);
  p->value = std::string_view(text).substr(colon + 1);
  return !p->name.empty();
}

std::optional<uint32_t> Decimal(std::string_view v) {
  if (v.empty() || v.size() > 10) return std::nullopt;
  uint64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  // 0 is the id of an unsaved contact, and ids from the base up are handed out by Parse, so
  // 1073741823 is the highest UID accepted. A refused UID does not spoil the card; it gets an
  // assigned id.
  if (n == 0 || n >= kAssignedOidBase) return std::nullopt;
  return static_cast<uint32_t>(n);
}

// A card between its BEGIN and END lines. bad is never cleared once set, and version3 starts
// false, so a card without a VERSION line is left out too.
struct Building {
  Card card;
  std::optional<uint32_t> uid;
  bool bad = false;
  bool version3 = false;
};

// A carriage return has no place in a name or an address (and none is written).
std::optional<std::u16string> TextOf(const std::string& raw) {
  auto text = FromUtf8(raw);
  if (text) std::erase(*text, u'\r');
  return text;
}

// Applies one property line and ignores names not listed. A repeated N, FN, UID or VERSION
// replaces the earlier one, while EMAIL lines add up.
void Take(Building* b, const Property& p, const Limits& limits) {
  if (p.name == "VERSION") {
    b->version3 = p.value == "3.0";
  } else if (p.name == "UID") {
    b->uid = Decimal(p.value);
  } else if (p.name == "N") {
    auto parts = SplitComponents(p.value);
    auto last = TextOf(parts[0]);
    auto first = TextOf(parts.size() > 1 ? parts[1] : std::string());
    if (!last || !first) b->bad = true;
    else b->card.lastName = *last, b->card.firstName = *first;
  } else if (p.name == "FN") {
    auto fn = TextOf(SplitComponents(p.value)[0]);
    if (!fn) b->bad = true;
    else b->card.formattedName = *fn;
  } else if (p.name == "EMAIL") {
    auto mail = TextOf(SplitComponents(p.value)[0]);
    // Empty addresses and those past the limit are passed over, but an unreadable one spoils the
    // card even past the limit.
    if (!mail) b->bad = true;
    else if (b->card.emails.size() < limits.maxEmails && !mail->empty()) b->card.emails.push_back(*mail);
  }
}

}  // namespace

ParseResult Parse(std::string_view bytes, const Limits& limits) {
  ParseResult result;
  if (bytes.size() > limits.maxFileBytes) {
    bytes = bytes.substr(0, limits.maxFileBytes);
    result.truncated = true;
  }
  size_t start = bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  LineReader reader(bytes.substr(start), limits.maxLineBytes);
  std::optional<Building> cur;
  // Runs parallel to result.cards: close pushes to both or to neither.
  std::vector<std::optional<uint32_t>> uids;
  Line line;
  Property prop;
  auto close = [&](size_t end) {
    if (cur->bad || !cur->version3) {
      ++result.skipped;
    } else {
      cur->card.end = end;
      uids.push_back(cur->uid);
      result.cards.push_back(std::move(cur->card));
    }
    cur.reset();
  };
  while (reader.Next(&line)) {
    // The reader began after the byte order mark, so its offsets are shifted to count from the
    // start of the file.
    line.begin += start, line.end += start;
    if (line.tooLong) {
      if (cur) cur->bad = true;
      continue;
    }
    bool ok = Split(line.text, &prop);
    bool isBegin = ok && prop.name == "BEGIN" && EqualNoCase(prop.value, "VCARD");
    bool isEnd = ok && prop.name == "END" && EqualNoCase(prop.value, "VCARD");
    if (isBegin) {
      if (cur) ++result.skipped;  // never ended
      cur.emplace();
      cur->card.begin = line.begin;
    } else if (!cur) {
      continue;  // anything between cards is left alone
    } else if (isEnd) {
      close(line.end);
    } else if (!ok) {
      cur->bad = true;
    } else {
      Take(&*cur, prop, limits);
    }
  }
  if (cur) ++result.skipped;
  std::set<uint32_t> used;
  uint32_t assigned = kAssignedOidBase;
  for (size_t i = 0; i < result.cards.size(); ++i) {
    // The first card with a UID keeps it; UIDs 7, 7 and none give the ids 7, 0x40000000 and
    // 0x40000001. The two ranges cannot meet, because Decimal refuses the base and above.
    bool own = uids[i] && used.insert(*uids[i]).second;
    result.cards[i].oid = own ? *uids[i] : assigned++;
  }
  return result;
}

namespace {
void AppendFields(std::string* out, const Card& card) {
  // The separators are added after escaping, so a ';' inside a name cannot split it. The closing
  // ones leave the remaining components of N empty, as in "N:Doe;Jane;;;".
  AppendFolded(out, "N:" + Escape(card.lastName) + ";" + Escape(card.firstName) + ";;;");
  if (!card.formattedName.empty()) AppendFolded(out, "FN:" + Escape(card.formattedName));
  for (const auto& mail : card.emails) AppendFolded(out, "EMAIL;TYPE=INTERNET:" + Escape(mail));
}
}  // namespace

// Parse gives the same oid back only when it lies from 1 to below kAssignedOidBase.
std::string Serialize(const Card& card) {
  std::string out = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
  AppendFolded(&out, "UID:" + std::to_string(card.oid));
  AppendFields(&out, card);
  out += "END:VCARD\r\n";
  return out;
}

std::string Rewrite(std::string_view cardBytes, const Card& card) {
  // No length limit, because a line marked too long loses its text and its name could not be
  // matched.
  LineReader reader(cardBytes, SIZE_MAX);
  std::string out;
  bool written = false;
  Line line;
  Property prop;
  while (reader.Next(&line)) {
    std::string_view raw = cardBytes.substr(line.begin, line.end - line.begin);
    bool ok = Split(line.text, &prop);
    if (ok && (prop.name == "N" || prop.name == "FN" || prop.name == "EMAIL")) {
      // written lets the fields go in once; a second N line is just dropped.
      if (prop.name == "N" && !written) AppendFields(&out, card), written = true;
      continue;
    }
    if (ok && prop.name == "END" && !written) AppendFields(&out, card), written = true;
    out.append(raw);
  }
  return out;
}

}  // namespace plat::vcard
