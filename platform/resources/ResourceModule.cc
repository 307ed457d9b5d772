// Encoding and decoding of compiled resource data; see
// ResourceModule_format.h. Every read is bounds-checked.
#include "platform/resources/ResourceModule_format.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace plat::res {
namespace {

// Turns menus, dialogs, strings and accelerator tables into little-endian byte payloads and back,
// and packs payloads into one module image that is searched in place. Decoders walk the fields in
// the order the encoders append them, so the two sides must change together. Building sorts the
// resources by type and id, which the binary search in lookup relies on. Lookups check header and
// table first, then hand out pointers into the caller's module bytes, so those bytes must outlive
// the results.
class Writer {
 public:
  void U8(uint8_t v) { out_.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void Text(const std::u16string& s) {
    U32(static_cast<uint32_t>(s.size()));
    for (char16_t c : s) U16(c);
  }
  std::vector<uint8_t>& out() { return out_; }

 private:
  std::vector<uint8_t> out_;
};

// A failed read may have used up part of its field: U32 can take two bytes and then fail. Callers
// therefore give up at the first false.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : p_(data), left_(size) {}
  bool U8(uint8_t* v) {
    if (left_ < 1) return false;
    *v = *p_++;
    --left_;
    return true;
  }
  bool U16(uint16_t* v) {
    if (left_ < 2) return false;
    *v = static_cast<uint16_t>(p_[0] | p_[1] << 8);
    p_ += 2;
    left_ -= 2;
    return true;
  }
  bool U32(uint32_t* v) {
    uint16_t lo, hi;
    if (!U16(&lo) || !U16(&hi)) return false;
    *v = static_cast<uint32_t>(lo) | static_cast<uint32_t>(hi) << 16;
    return true;
  }
  bool I16(int16_t* v) {
    uint16_t u;
    if (!U16(&u)) return false;
    *v = static_cast<int16_t>(u);
    return true;
  }
  bool I32(int32_t* v) {
    uint32_t u;
    if (!U32(&u)) return false;
    *v = static_cast<int32_t>(u);
    return true;
  }
  bool Text(std::u16string* s) {
    uint32_t n;
    // The count is compared with half of what is left, before anything is allocated; doubling a
    // damaged count could overflow a 32-bit size_t. With 10 bytes left, 5 units pass and 6 fail.
    if (!U32(&n) || n > left_ / 2) return false;
    s->resize(n);
    if constexpr (std::endian::native == std::endian::little) {
      // Little-endian units, as stored: one copy.
      std::memcpy(s->data(), p_, size_t(n) * 2);
      p_ += size_t(n) * 2;
      left_ -= size_t(n) * 2;
      return true;
    }
    for (uint32_t i = 0; i < n; ++i) {
      uint16_t c = 0;
      U16(&c);
      (*s)[i] = static_cast<char16_t>(c);
    }
    return true;
  }
  size_t left() const { return left_; }

 private:
  const uint8_t* p_;
  size_t left_;
};

void WriteMenu(Writer& w, const std::vector<MenuItem>& items) {
  w.U32(static_cast<uint32_t>(items.size()));
  for (const MenuItem& m : items) {
    w.U32(m.flags);
    w.U32(m.id);
    w.Text(m.text);
    // The flag alone decides whether a sub-menu follows, and ReadMenu tests the same bit;
    // sub-items of an entry without kMenuPopup are not written.
    if (m.flags & kMenuPopup) WriteMenu(w, m.items);
  }
}

// Recurses for each popup with depth one higher, so deeply nested data stops at the limit instead
// of exhausting the stack. A false result can leave the list partly filled.
bool ReadMenu(Reader& r, std::vector<MenuItem>* items, int depth) {
  uint32_t n;
  // Each item takes at least 12 bytes: a count beyond that is damage.
  if (depth > kMaxMenuDepth || !r.U32(&n) || n > r.left() / 12) return false;
  items->resize(n);
  for (MenuItem& m : *items) {
    if (!r.U32(&m.flags) || !r.U32(&m.id) || !r.Text(&m.text)) return false;
    if ((m.flags & kMenuPopup) && !ReadMenu(r, &m.items, depth + 1)) return false;
  }
  return true;
}

constexpr size_t kHeaderSize = 12;
constexpr size_t kEntrySize = 16;

uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The entry count when the header and table fit the data.
bool Table(const uint8_t* module, size_t size, uint32_t* count) {
  // The size test comes first so that the header reads stay inside the data and the subtraction
  // below cannot wrap. For example, 44 bytes leave 32 after the header, room for at most 2
  // entries.
  if (!module || size < kHeaderSize || Get32(module) != kMagic || Get32(module + 4) != kVersion) return false;
  *count = Get32(module + 8);
  return *count <= (size - kHeaderSize) / kEntrySize;
}

}  // namespace

std::vector<uint8_t> EncodeString(const std::u16string& s) {
  Writer w;
  for (char16_t c : s) w.U16(c);
  return std::move(w.out());
}

std::vector<uint8_t> EncodeMenu(const std::vector<MenuItem>& items) {
  Writer w;
  WriteMenu(w, items);
  return std::move(w.out());
}

std::vector<uint8_t> EncodeDialog(const Dialog& d) {
  Writer w;
  w.U32(d.style);
  w.U32(d.exStyle);
  w.I16(d.x);
  w.I16(d.y);
  w.I16(d.cx);
  w.I16(d.cy);
  w.Text(d.caption);
  w.U16(d.pointSize);
  w.U16(d.weight);
  w.U8(d.italic);
  w.Text(d.faceName);
  w.U32(static_cast<uint32_t>(d.items.size()));
  for (const DialogItem& c : d.items) {
    w.U32(c.style);
    w.U32(c.exStyle);
    w.I16(c.x);
    w.I16(c.y);
    w.I16(c.cx);
    w.I16(c.cy);
    w.U32(static_cast<uint32_t>(c.id));
    w.Text(c.className);
    w.Text(c.text);
  }
  return std::move(w.out());
}

std::vector<uint8_t> EncodeAccelerators(const std::vector<Accel>& accels) {
  Writer w;
  w.U32(static_cast<uint32_t>(accels.size()));
  for (const Accel& a : accels) {
    w.U8(a.flags);
    w.U16(a.key);
    w.U16(a.command);
  }
  return std::move(w.out());
}

bool DecodeString(const uint8_t* data, size_t size, std::u16string* out) {
  // The payload carries no count: its size gives the number of units, so an odd size cannot be
  // right and empty data gives an empty string.
  if (size % 2) return false;
  out->resize(size / 2);
  for (size_t i = 0; i < size / 2; ++i) (*out)[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  return true;
}

bool DecodeMenu(const uint8_t* data, size_t size, std::vector<MenuItem>* out) {
  Reader r(data, size);
  // Leftover bytes mean the payload is not what its counts say, so they count as failure too.
  return ReadMenu(r, out, 0) && r.left() == 0;
}

bool DecodeDialog(const uint8_t* data, size_t size, Dialog* d) {
  Reader r(data, size);
  uint32_t n;
  // The 28 is the least a control takes: 8 bytes of styles, 8 of position and size, 4 of id and
  // two empty texts of 4 each. It bounds the count before the resize.
  if (!r.U32(&d->style) || !r.U32(&d->exStyle) || !r.I16(&d->x) || !r.I16(&d->y) || !r.I16(&d->cx) ||
      !r.I16(&d->cy) || !r.Text(&d->caption) || !r.U16(&d->pointSize) || !r.U16(&d->weight) || !r.U8(&d->italic) ||
      !r.Text(&d->faceName) || !r.U32(&n) || n > r.left() / 28)
    return false;
  d->items.resize(n);
  for (DialogItem& c : d->items)
    if (!r.U32(&c.style) || !r.U32(&c.exStyle) || !r.I16(&c.x) || !r.I16(&c.y) || !r.I16(&c.cx) || !r.I16(&c.cy) ||
        !r.I32(&c.id) || !r.Text(&c.className) || !r.Text(&c.text))
      return false;
  return r.left() == 0;
}

bool DecodeAccelerators(const uint8_t* data, size_t size, std::vector<Accel>* out) {
  Reader r(data, size);
  uint32_t n;
  // An accelerator takes 1 + 2 + 2 = 5 bytes, so two of them need exactly 10 after the count. This
  // equality covers the reads below, which is why their results are not tested.
  if (!r.U32(&n) || r.left() != static_cast<size_t>(n) * 5) return false;
  out->resize(n);
  for (Accel& a : *out) {
    r.U8(&a.flags);
    r.U16(&a.key);
    r.U16(&a.command);
  }
  return true;
}

bool BuildModuleData(std::vector<Resource> resources, std::vector<uint8_t>* out) {
  std::sort(resources.begin(), resources.end(),
            [](const Resource& a, const Resource& b) { return a.type != b.type ? a.type < b.type : a.id < b.id; });
  for (size_t i = 1; i < resources.size(); ++i)
    if (resources[i].type == resources[i - 1].type && resources[i].id == resources[i - 1].id) return false;
  Writer w;
  w.U32(kMagic);
  w.U32(kVersion);
  w.U32(static_cast<uint32_t>(resources.size()));
  // Payloads start on 4-byte boundaries, so strings can be read in place.
  auto aligned = [](size_t v) { return (v + 3) / 4 * 4; };
  // Offsets are worked out before any payload is written, so this sum must match the padding done
  // in the second loop. With two resources the first starts at 12 + 32 = 44; if it holds 5 bytes
  // it ends at 49 and the next starts at 52.
  size_t offset = kHeaderSize + kEntrySize * resources.size();
  for (const Resource& r : resources) {
    w.U32(r.type);
    w.U32(r.id);
    w.U32(static_cast<uint32_t>(offset));
    w.U32(static_cast<uint32_t>(r.data.size()));
    offset = aligned(offset + r.data.size());
  }
  for (const Resource& r : resources) {
    w.out().insert(w.out().end(), r.data.begin(), r.data.end());
    w.out().resize(aligned(w.out().size()), 0);
  }
  *out = std::move(w.out());
  return true;
}

bool FindInModuleData(const uint8_t* module, size_t moduleSize, uint32_t type, uint32_t id, const uint8_t** data,
                      size_t* size, size_t* entry) {
  uint32_t count;
  if (!Table(module, moduleSize, &count)) return false;
  const uint8_t* table = module + kHeaderSize;
  size_t lo = 0, hi = count;
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    const uint8_t* e = table + mid * kEntrySize;
    uint32_t t = Get32(e), i = Get32(e + 4);
    if (t == type && i == id) {
      // Set before the payload range is checked, so it can be filled in although the call returns
      // false.
      if (entry) *entry = mid;
      return EntryInModuleData(module, moduleSize, mid, data, size);
    }
    if (t < type || (t == type && i < id)) lo = mid + 1;
    else hi = mid;
  }
  return false;
}

bool EntryInModuleData(const uint8_t* module, size_t moduleSize, size_t entry, const uint8_t** data, size_t* size) {
  uint32_t count;
  if (!Table(module, moduleSize, &count) || entry >= count) return false;
  const uint8_t* e = module + kHeaderSize + entry * kEntrySize;
  // The 64-bit sum cannot wrap: offset 0xFFFFFFFC plus length 8 gives 0x100000004 and fails the
  // test, where 32 bits would give 4 and pass.
  uint64_t offset = Get32(e + 8), length = Get32(e + 12);
  if (offset + length > moduleSize) return false;
  *data = module + offset;
  *size = static_cast<size_t>(length);
  return true;
}

bool ListModuleData(const uint8_t* module, size_t moduleSize, std::vector<std::pair<uint32_t, uint32_t>>* out) {
  uint32_t count;
  // Checks the header and table only; payload ranges are checked when an entry is fetched. On
  // failure the list keeps its old contents.
  if (!Table(module, moduleSize, &count)) return false;
  out->clear();
  for (uint32_t n = 0; n < count; ++n) {
    const uint8_t* e = module + kHeaderSize + n * kEntrySize;
    out->emplace_back(Get32(e), Get32(e + 4));
  }
  return true;
}

}  // namespace plat::res
