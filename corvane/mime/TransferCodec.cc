// Base64, quoted-printable and uuencode. Re-entrant.
#include "corvane/mime/TransferCodec.h"

#include <array>
#include <bit>
#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kHexUpper[] = "0123456789ABCDEF";
constexpr uint8_t kNotBase64 = 0xFF;

constexpr std::array<uint8_t, 256> MakeBase64Values() {
  std::array<uint8_t, 256> v{};
  for (auto& x : v) x = kNotBase64;
  for (int i = 0; i < 64; ++i) v[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
  return v;
}
constexpr std::array<uint8_t, 256> kBase64Value = MakeBase64Values();

inline bool InAlphabet(uint8_t c) { return kBase64Value[c] != kNotBase64; }

// Each character's six bits already shifted to its place in a group of four,
// so that a group is four look-ups and three ORs; a character outside the
// alphabet sets a bit above the group's 24.
constexpr uint32_t kNotInPlace = 0x80000000u;
struct Base64Places {
  uint32_t place[4][256];
};
constexpr Base64Places MakeBase64Places() {
  Base64Places t{};
  for (int p = 0; p < 4; ++p)
    for (int c = 0; c < 256; ++c)
      t.place[p][c] = kBase64Value[c] == kNotBase64 ? kNotInPlace : uint32_t{kBase64Value[c]} << (18 - 6 * p);
  return t;
}
constexpr Base64Places kBase64Places = MakeBase64Places();

// The group's three bytes, written as one four-byte store (its last byte is
// overwritten by what follows, or cut off).
inline void StoreGroup(uint8_t* out, uint32_t group) {
  if constexpr (std::endian::native == std::endian::little) {
    const uint32_t bytes = __builtin_bswap32(group << 8);
    std::memcpy(out, &bytes, 4);
  } else {
    out[0] = static_cast<uint8_t>(group >> 16);
    out[1] = static_cast<uint8_t>(group >> 8);
    out[2] = static_cast<uint8_t>(group);
  }
}

void EncodeGroup(const uint8_t* b, int count, std::string& out) {
  const uint32_t v = static_cast<uint32_t>(b[0]) << 16 | (count > 1 ? b[1] << 8 : 0) | (count > 2 ? b[2] : 0);
  out.push_back(kAlphabet[v >> 18 & 63]);
  out.push_back(kAlphabet[v >> 12 & 63]);
  out.push_back(count > 1 ? kAlphabet[v >> 6 & 63] : '=');
  out.push_back(count > 2 ? kAlphabet[v & 63] : '=');
}

// A group of four characters, '=' allowed in the last two places.
void DecodeGroup(const uint8_t* g, std::string& out) {
  if (g[0] == '=' || g[1] == '=') return;
  const uint32_t v = kBase64Value[g[0]] << 18 | kBase64Value[g[1]] << 12 |
                     (g[2] == '=' ? 0 : kBase64Value[g[2]] << 6) | (g[3] == '=' ? 0 : kBase64Value[g[3]]);
  out.push_back(static_cast<char>(v >> 16));
  if (g[2] != '=') out.push_back(static_cast<char>(v >> 8));
  if (g[2] != '=' && g[3] != '=') out.push_back(static_cast<char>(v));
}

int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0x7F;
}

}  // namespace

void Base64Encoder::Process(std::string_view in, std::string& out, bool flush, bool) {
  out.reserve(out.size() + in.size() * 4 / 3 + in.size() / 27 + 8);
  for (char ch : in) {
    pending_[pendingCount_++] = static_cast<uint8_t>(ch);
    if (pendingCount_ < 3) continue;
    EncodeGroup(pending_, 3, out);
    pendingCount_ = 0;
    column_ += 4;
    if (column_ >= 72) {
      out += "\r\n";
      column_ = 0;
    }
  }
  if (flush) Finish(out);
}

void Base64Encoder::Finish(std::string& out) {
  if (pendingCount_ > 0) EncodeGroup(pending_, pendingCount_, out);
  pendingCount_ = 0;
  column_ = 0;
}

void QuotedPrintableEncoder::Process(std::string_view in, std::string& out, bool flush, bool joinAfterBlank) {
  for (char ch : in) {
    const auto c = static_cast<uint8_t>(ch);
    if (c == '\n') {
      if (last_ == ' ' || last_ == '\t') {
        out.push_back('=');
        if (!joinAfterBlank) out.push_back('\n');
      }
      out.push_back('\n');
      column_ = 0;
      last_ = '\n';
      continue;
    }
    if ((c < 0x20 && c != '\t') || c == '=' || c > 0x7E || (c == '.' && column_ == 0)) {
      out.push_back('=');
      out.push_back(kHexUpper[c >> 4]);
      out.push_back(kHexUpper[c & 15]);
      column_ += 3;
      last_ = 'x';
    } else {
      out.push_back(static_cast<char>(c));
      ++column_;
      last_ = c;
    }
    if (column_ > 72) {
      out += "=\n";
      column_ = 0;
      last_ = '\n';
    }
  }
  if (flush) Finish(out);
}

void QuotedPrintableEncoder::Finish(std::string& out) {
  if (column_ != 0) out += "=\n";
  column_ = 0;
  last_ = 'x';
}

void Base64Decoder::Process(std::string_view in, std::string& out, bool flush, bool) {
  out.reserve(out.size() + in.size() * 3 / 4 + 3);
  for (char ch : in) {
    const auto c = static_cast<uint8_t>(ch);
    if (!InAlphabet(c) && c != '=') continue;
    pending_[pendingCount_++] = c;
    if (pendingCount_ == 4) {
      DecodeGroup(pending_, out);
      pendingCount_ = 0;
    }
  }
  if (flush) Finish(out);
}

void Base64Decoder::Finish(std::string&) { pendingCount_ = 0; }

void QuotedPrintableDecoder::Process(std::string_view in, std::string& out, bool flush, bool) {
  for (char ch : in) {
    const auto c = static_cast<uint8_t>(ch);
    if (escape_ == 0) {
      if (c == '=') escape_ = 1;
      else out.push_back(static_cast<char>(c));
      continue;
    }
    if (c == '\n') {  // soft line break ("=\r\n" took the CR as a digit)
      escape_ = 0;
      continue;
    }
    digits_[escape_ - 1] = c;
    if (escape_ == 1) {
      escape_ = 2;
      continue;
    }
    escape_ = 0;
    const auto byte = static_cast<uint8_t>(HexValue(digits_[0]) * 16 + HexValue(digits_[1]));
    if (byte != '\r') out.push_back(static_cast<char>(byte));
  }
  if (flush) Finish(out);
}

void QuotedPrintableDecoder::Finish(std::string&) { escape_ = 0; }

std::string Base64Encode(const void* bytes, size_t count) {
  const auto* b = static_cast<const uint8_t*>(bytes);
  std::string out;
  out.reserve((count + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= count; i += 3) EncodeGroup(b + i, 3, out);
  if (i < count) EncodeGroup(b + i, static_cast<int>(count - i), out);
  return out;
}

std::string Base64Decode(std::string_view text) {
  std::string out;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  for (size_t i = 0; i + 4 <= text.size(); i += 4) {
    const uint8_t* g = s + i;
    if (g[0] == 0) break;
    if (!InAlphabet(g[0]) || !InAlphabet(g[1])) break;
    if ((!InAlphabet(g[2]) && g[2] != '=') || (!InAlphabet(g[3]) && g[3] != '=')) break;
    const uint32_t v = kBase64Value[g[0]] << 18 | kBase64Value[g[1]] << 12 |
                       (g[2] == '=' ? 0 : kBase64Value[g[2]] << 6) | (g[3] == '=' ? 0 : kBase64Value[g[3]]);
    out.push_back(static_cast<char>(v >> 16));
    if (g[2] != '=') out.push_back(static_cast<char>(v >> 8));
    if (g[3] != '=') out.push_back(static_cast<char>(v));
  }
  return out;
}

std::string DecodeBase64Text(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  // One byte of room past the last group: a group is stored as four bytes.
  std::string result(n / 4 * 3 + 4, '\0');
  auto* out = reinterpret_cast<uint8_t*>(result.data());
  const Base64Places& at = kBase64Places;
  uint32_t acc = 0;
  int have = 0;
  int pads = 0;  // '=' seen since the group's last character
  size_t i = 0;
  while (i < n) {
    if (have == 0) {
      // The body of each line: two groups of alphabet characters at a time,
      // then one; anything else ends the run.
      for (; i + 8 <= n; i += 8, out += 6) {
        const uint32_t a = at.place[0][s[i]] | at.place[1][s[i + 1]] | at.place[2][s[i + 2]] | at.place[3][s[i + 3]];
        const uint32_t b =
            at.place[0][s[i + 4]] | at.place[1][s[i + 5]] | at.place[2][s[i + 6]] | at.place[3][s[i + 7]];
        if ((a | b) & kNotInPlace) break;
        StoreGroup(out, a);
        StoreGroup(out + 3, b);
      }
      if (i + 4 <= n) {
        const uint32_t a = at.place[0][s[i]] | at.place[1][s[i + 1]] | at.place[2][s[i + 2]] | at.place[3][s[i + 3]];
        if (!(a & kNotInPlace)) {
          StoreGroup(out, a);
          out += 3;
          i += 4;
          continue;
        }
      }
    }
    const uint8_t c = s[i++];
    // Padding that completes a group ends the data (RFC 2045 6.8): what
    // follows it (a broken delimiter line, an epilogue) is no part of it.
    if (c == '=') {
      if (have >= 2 && have + ++pads >= 4) break;
      continue;
    }
    const uint8_t v = kBase64Value[c];
    if (v == kNotBase64) continue;
    pads = 0;
    acc = acc << 6 | v;
    if (++have == 4) {
      StoreGroup(out, acc);
      out += 3;
      acc = 0;
      have = 0;
    }
  }
  // A last group of two or three characters is completed with padding.
  if (have == 2) {
    *out++ = static_cast<uint8_t>(acc >> 4);
  } else if (have == 3) {
    *out++ = static_cast<uint8_t>(acc >> 10);
    *out++ = static_cast<uint8_t>(acc >> 2);
  }
  result.resize(static_cast<size_t>(out - reinterpret_cast<uint8_t*>(result.data())));
  return result;
}

std::string DecodeQuotedPrintableText(std::string_view text) {
  // Never longer than its input: written into one buffer of that size, the
  // text between escapes copied as whole runs.
  std::string out(text.size(), '\0');
  char* o = out.data();
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const void* eq = std::memchr(text.data() + i, '=', n - i);
    const size_t at = eq ? static_cast<size_t>(static_cast<const char*>(eq) - text.data()) : n;
    std::memcpy(o, text.data() + i, at - i);
    o += at - i;
    if (at == n) break;
    i = at + 1;
    // A soft line break, blanks that a relay left before its line end
    // included; at the end of the text its line end was cut off.
    size_t blank = i;
    while (blank < n && (text[blank] == ' ' || text[blank] == '\t')) ++blank;
    if (blank == n || text[blank] == '\n' || text[blank] == '\r') {
      i = blank;
      if (i < n) {
        const char first = text[i++];
        if (i < n && (text[i] == '\n' || text[i] == '\r') && text[i] != first) ++i;
      }
      continue;
    }
    if (i + 1 < n) {
      const int high = HexValue(static_cast<uint8_t>(text[i]));
      const int low = HexValue(static_cast<uint8_t>(text[i + 1]));
      if (high < 16 && low < 16) {
        *o++ = static_cast<char>(high << 4 | low);
        i += 2;
        continue;
      }
    }
    // Not an escape: links and text written without encoding keep their
    // '=' (the robust reading RFC 2045 advises).
    *o++ = '=';
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}

int DecodeUuencodedBlock(std::string_view text, std::string& out) {
  out.clear();
  const size_t begin = text.find("begin ");
  if (begin == std::string_view::npos) return 0;
  size_t pos = text.find('\n', begin);
  if (pos == std::string_view::npos) return 0;
  ++pos;
  out.reserve(text.size() * 3 / 4);
  auto value = [](uint8_t c) { return static_cast<uint32_t>(c == 0x60 ? 0 : c - 0x20); };
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.empty()) break;
    const auto first = static_cast<uint8_t>(line[0]);
    if (first == 0x60 || first == ' ' || first < 0x20) break;
    const size_t count = first - 0x20;
    if (count > 45) break;
    std::string bytes;
    bool bad = false;
    // Relays strip the blanks that end a line (a blank is a zero digit):
    // missing characters of a short line are taken as blanks.
    for (size_t i = 1; bytes.size() < count; i += 4) {
      uint8_t g[4] = {0x20, 0x20, 0x20, 0x20};
      for (size_t k = 0; k < 4 && i + k < line.size(); ++k) {
        g[k] = static_cast<uint8_t>(line[i + k]);
        if (g[k] < 0x20 || g[k] > 0x60) bad = true;
      }
      if (bad) break;
      const uint32_t v = value(g[0]) << 18 | value(g[1]) << 12 | value(g[2]) << 6 | value(g[3]);
      for (size_t k = 0; k < 3 && bytes.size() < count; ++k) bytes.push_back(static_cast<char>(v >> (16 - 8 * k)));
    }
    if (bad) break;
    out += bytes;
  }
  return 1;
}
