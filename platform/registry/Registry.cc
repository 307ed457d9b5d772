#include "platform/registry/Registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "platform/errors/LastError.h"
#include "platform/text/CaseFold.h"
#include "platform/files/Files.h"
#include "platform/files/PrivateFile.h"
#include "platform/sync/NamedMutex.h"
#include "platform/text/CodePage.h"

// File format (UTF-8, one entry per line, in the order written):
//   [Key\Path]                 a key
//   "name"=sz:"text"           a string value of the key above
//   "name"=dword:0000000A      a 32-bit value
// Inside quotes: \\ and \" for themselves, \uXXXX for control characters and
// surrogate units, so any UTF-16 text survives.

namespace plat {
namespace {

struct Key {
  std::u16string path;  // as written
  std::vector<RegValue> values;
};

struct Hive {
  std::vector<Key> keys;  // sorted by nothing: order of creation
};

// "\\A\\\\B\\" -> "A\\B"
std::u16string Normalize(std::u16string_view path) {
  std::u16string out;
  for (char16_t c : path) {
    if (c == u'\\' || c == u'/') {
      if (!out.empty() && out.back() != u'\\') out.push_back(u'\\');
    } else {
      out.push_back(c);
    }
  }
  if (!out.empty() && out.back() == u'\\') out.pop_back();
  return out;
}

const char* FileName(RegRoot root) {
  switch (root) {
    case RegRoot::CurrentUser: return "HKEY_CURRENT_USER.reg";
    case RegRoot::LocalMachine: return "HKEY_LOCAL_MACHINE.reg";
    case RegRoot::ClassesRoot: return "HKEY_CLASSES_ROOT.reg";
  }
  return "unknown.reg";
}

// Only writers make the folders: a missing hive reads as empty.
std::string HivePath(RegRoot root, bool make) {
  std::string dir = DeviceRoot() + "/.platform";
  if (make) ::mkdir(dir.c_str(), 0700);
  dir += "/registry";
  if (make) ::mkdir(dir.c_str(), 0700);
  return dir + "/" + FileName(root);
}

// The whole file; empty when it is missing or unreadable. *error (when
// given) gets the platform error of a file that is there but could not be
// read whole, ERROR_SUCCESS otherwise.
std::string ReadHiveFile(const std::string& path, uint32_t* error = nullptr) {
  std::string data;
  if (error) *error = ERROR_SUCCESS;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error && errno != ENOENT) *error = ErrorFromErrno(errno);
    return data;
  }
  struct stat st;
  if (::fstat(fd, &st) == 0 && st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && error) *error = ErrorFromErrno(errno);
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

// Writes a file whole and forces it and its name to the disk.
uint32_t WriteDurably(const std::string& path, std::string_view data, int flags) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0600);
  if (fd < 0) return ErrorFromErrno(errno);
  plat::files::KeepPrivate(fd);
  size_t done = 0;
  while (done < data.size()) {
    ssize_t w = ::write(fd, data.data() + done, data.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      uint32_t e = ErrorFromErrno(errno);
      ::close(fd);
      ::unlink(path.c_str());
      return e;
    }
    done += static_cast<size_t>(w);
  }
  if (::fsync(fd) != 0) {
    uint32_t e = ErrorFromErrno(errno);
    ::close(fd);
    ::unlink(path.c_str());
    return e;
  }
  if (::close(fd) != 0) {
    uint32_t e = ErrorFromErrno(errno);
    ::unlink(path.c_str());
    return e;
  }
  return ERROR_SUCCESS;
}

// Forces a folder's entries (a rename into it) to the disk.
void SyncFolderOf(const std::string& path) {
  const std::string dir = path.substr(0, path.find_last_of('/'));
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Keeps the bytes of a hive that did not read whole as "<hive>.damaged" (or
// ".damaged2", ...) before a write replaces it with what could be read.
uint32_t KeepDamaged(const std::string& path, std::string_view data) {
  for (int n = 1; n <= 99; ++n) {
    std::string to = path + ".damaged";
    if (n > 1) to += std::to_string(n);
    uint32_t r = WriteDurably(to, data, O_EXCL);
    if (r == ERROR_FILE_EXISTS || r == ERROR_ALREADY_EXISTS) continue;
    if (r == ERROR_SUCCESS) SyncFolderOf(path);
    return r;
  }
  return ERROR_ALREADY_EXISTS;
}

void AppendQuoted(std::string& out, std::u16string_view text) {
  out.push_back('"');
  for (char16_t c : text) {
    if (c == u'\\') out += "\\\\";
    else if (c == u'"') out += "\\\"";
    else if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF)) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      out += buf;
    } else {
      out += WideToUtf8(std::u16string_view(&c, 1));
    }
  }
  out.push_back('"');
}

// Reads a quoted text at s[i] (which is '"'); advances i past the closing quote.
bool ReadQuoted(const std::string& s, size_t& i, std::u16string* out) {
  if (i >= s.size() || s[i] != '"') return false;
  ++i;
  std::string run;
  auto flush = [&] {
    out->append(Utf8ToWide(run));
    run.clear();
  };
  while (i < s.size()) {
    char c = s[i];
    if (c == '"') {
      flush();
      ++i;
      return true;
    }
    if (c == '\\' && i + 1 < s.size()) {
      char n = s[i + 1];
      if (n == 'u' && i + 5 < s.size()) {
        flush();
        out->push_back(static_cast<char16_t>(std::strtoul(s.substr(i + 2, 4).c_str(), nullptr, 16)));
        i += 6;
        continue;
      }
      run.push_back(n);
      i += 2;
      continue;
    }
    run.push_back(c);
    ++i;
  }
  return false;
}

// The keys and values that read; *whole (when given) is false when some
// line did not.
Hive Parse(std::string_view data, bool* whole = nullptr) {
  Hive hive;
  bool all = true;
  while (!data.empty()) {
    const size_t end = data.find('\n');
    const std::string line(data.substr(0, end));
    data.remove_prefix(end == std::string_view::npos ? data.size() : end + 1);
    if (line.empty()) continue;
    if (line[0] == '[') {
      size_t i = 1;
      std::u16string path;
      if (ReadQuoted(line, i, &path) && line.compare(i, std::string::npos, "]") == 0) hive.keys.push_back(Key{path, {}});
      else all = false;
      continue;
    }
    size_t i = 0;
    RegValue v;
    if (hive.keys.empty() || !ReadQuoted(line, i, &v.name)) {
      all = false;
      continue;
    }
    if (line.compare(i, 4, "=sz:") == 0) {
      i += 4;
      v.type = REG_SZ;
      if (!ReadQuoted(line, i, &v.text) || i != line.size()) {
        all = false;
        continue;
      }
    } else if (line.compare(i, 7, "=dword:") == 0 && line.size() == i + 15 &&
               line.find_first_not_of("0123456789ABCDEFabcdef", i + 7) == std::string::npos) {
      v.type = REG_DWORD;
      v.dword = static_cast<uint32_t>(std::strtoul(line.c_str() + i + 7, nullptr, 16));
    } else {
      all = false;
      continue;
    }
    hive.keys.back().values.push_back(std::move(v));
  }
  if (whole) *whole = all;
  return hive;
}

uint32_t Save(RegRoot root, const Hive& hive) {
  std::string out;
  for (const Key& k : hive.keys) {
    out += "[";
    AppendQuoted(out, k.path);
    out += "]\n";
    for (const RegValue& v : k.values) {
      AppendQuoted(out, v.name);
      if (v.type == REG_DWORD) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "=dword:%08X\n", v.dword);
        out += buf;
      } else {
        out += "=sz:";
        AppendQuoted(out, v.text);
        out += "\n";
      }
    }
  }
  // Write a temporary file, force it to disk, then rename it over the hive
  // and force the rename: a cut leaves the old hive or the new one, whole.
  std::string path = HivePath(root, true), tmp = path + ".tmp";
  if (uint32_t e = WriteDurably(tmp, out, O_TRUNC); e != ERROR_SUCCESS) return e;
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    uint32_t e = ErrorFromErrno(errno);
    ::unlink(tmp.c_str());
    return e;
  }
  SyncFolderOf(path);
  return ERROR_SUCCESS;
}

Key* Find(Hive& hive, std::u16string_view path) {
  for (Key& k : hive.keys)
    if (EqualNoCase(k.path, path)) return &k;
  return nullptr;
}

RegValue* FindValue(Key& key, std::u16string_view name) {
  for (RegValue& v : key.values)
    if (EqualNoCase(v.name, name)) return &v;
  return nullptr;
}

// Creates the key and its missing parents; returns it.
Key* Create(Hive& hive, const std::u16string& path, bool* created) {
  if (created) *created = false;
  if (Key* k = Find(hive, path)) return k;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == u'\\') {
      std::u16string prefix = path.substr(0, i);
      if (!Find(hive, prefix)) hive.keys.push_back(Key{prefix, {}});
    }
  }
  if (created) *created = true;
  return Find(hive, path);
}

bool IsChildOf(std::u16string_view child, std::u16string_view parent) {
  if (parent.empty()) return !child.empty() && child.find(u'\\') == std::u16string_view::npos;
  if (child.size() <= parent.size() + 1 || child[parent.size()] != u'\\') return false;
  if (!EqualNoCase(child.substr(0, parent.size()), parent)) return false;
  return child.substr(parent.size() + 1).find(u'\\') == std::u16string_view::npos;
}

bool IsBelowOrSame(std::u16string_view child, std::u16string_view parent) {
  if (parent.empty()) return true;
  if (child.size() < parent.size() || !EqualNoCase(child.substr(0, parent.size()), parent)) return false;
  return child.size() == parent.size() || child[parent.size()] == u'\\';
}

// A change that finds the hive already as asked: nothing to save.
constexpr uint32_t kUnchanged = 0xFFFFFFFF;

// Runs one change on the hive under the registry's cross-process lock and
// saves the result. A change that alters nothing leaves the file alone: each
// save is a full rewrite forced to disk.
template <typename Fn>
uint32_t WithHive(RegRoot root, Fn fn) {
  NamedMutex mutex(u"platform registry");
  NamedMutexLock lock(mutex);
  const std::string path = HivePath(root, true);
  uint32_t r = ERROR_SUCCESS;
  const std::string bytes = ReadHiveFile(path, &r);
  // A hive that is there but cannot be read is not written over with only
  // the new value: everything else in it would be gone.
  if (r != ERROR_SUCCESS) return r;
  bool whole = true;
  Hive hive = Parse(bytes, &whole);
  r = fn(hive);
  if (r == kUnchanged) return ERROR_SUCCESS;
  if (r != ERROR_SUCCESS) return r;
  // The first write over a damaged hive keeps what could not be read.
  if (!whole && (r = KeepDamaged(path, bytes)) != ERROR_SUCCESS) return r;
  return Save(root, hive);
}

// Reads take no cross-process lock: writers replace the hive by a rename,
// so a reader sees the old file or the new one whole. Each root's last parse
// is kept and reused while one stat of the file finds the same file (device,
// inode, size, change and modification times): a writer's rename makes a new
// file, so the file is read again only when it changed. The stat comes before
// the read, so bytes newer than their stat are only read once more.
struct HiveStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime {}, ctime {};
  bool operator==(const HiveStamp& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

bool StampOf(const std::string& path, HiveStamp* stamp) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  *stamp = HiveStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  return true;
}

struct ParsedHive {
  std::string path;
  std::string bytes;
  HiveStamp stamp;
  bool stamped = false;  // the file was there when last read
  Hive hive;
  bool valid = false;
};

// One for every kind of read: a static of ReadHive would be one per caller.
struct ParsedHives {
  std::mutex mu;
  ParsedHive roots[3];
};

ParsedHives& Parsed() {
  static auto* parsed = new ParsedHives;
  return *parsed;
}

template <typename Fn>
uint32_t ReadHive(RegRoot root, Fn fn) {
  const std::string path = HivePath(root, false);
  HiveStamp stamp;
  const bool stamped = StampOf(path, &stamp);
  ParsedHives& parsed = Parsed();
  std::lock_guard<std::mutex> lock(parsed.mu);
  ParsedHive& p = parsed.roots[static_cast<int>(root)];
  if (!p.valid || p.path != path || !stamped || !p.stamped || !(p.stamp == stamp)) {
    std::string bytes = ReadHiveFile(path);
    if (!p.valid || p.path != path || p.bytes != bytes) {
      p.hive = Parse(bytes);
      p.bytes = std::move(bytes);
      p.path = path;
      p.valid = true;
    }
    p.stamp = stamp;
    p.stamped = stamped;
  }
  return fn(p.hive);
}

}  // namespace

uint32_t RegCreateKey(RegRoot root, std::u16string_view subkey, bool* created) {
  std::u16string path = Normalize(subkey);
  return WithHive(root, [&](Hive& h) {
    bool made = false;
    Create(h, path, &made);
    if (created) *created = made;
    return made ? ERROR_SUCCESS : kUnchanged;
  });
}

uint32_t RegOpenKey(RegRoot root, std::u16string_view subkey) {
  std::u16string path = Normalize(subkey);
  if (path.empty()) return ERROR_SUCCESS;
  return ReadHive(root, [&](Hive& h) { return Find(h, path) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND; });
}

uint32_t RegQueryValue(RegRoot root, std::u16string_view subkey, std::u16string_view name, RegValue* value) {
  std::u16string path = Normalize(subkey);
  return ReadHive(root, [&](Hive& h) {
    Key* k = Find(h, path);
    RegValue* v = k ? FindValue(*k, name) : nullptr;
    if (!v) return ERROR_FILE_NOT_FOUND;
    *value = *v;
    return ERROR_SUCCESS;
  });
}

uint32_t RegQueryString(RegRoot root, std::u16string_view subkey, std::u16string_view name, std::u16string* text) {
  RegValue v;
  uint32_t r = RegQueryValue(root, subkey, name, &v);
  if (r != ERROR_SUCCESS) return r;
  if (v.type != REG_SZ) return ERROR_INVALID_DATA;
  *text = v.text;
  return ERROR_SUCCESS;
}

uint32_t RegQueryDword(RegRoot root, std::u16string_view subkey, std::u16string_view name, uint32_t* dword) {
  RegValue v;
  uint32_t r = RegQueryValue(root, subkey, name, &v);
  if (r != ERROR_SUCCESS) return r;
  if (v.type != REG_DWORD) return ERROR_INVALID_DATA;
  *dword = v.dword;
  return ERROR_SUCCESS;
}

namespace {
bool SameValue(const RegValue& a, const RegValue& b) {
  return a.type == b.type && a.text == b.text && a.dword == b.dword;
}

uint32_t SetValue(RegRoot root, std::u16string_view subkey, RegValue value) {
  std::u16string path = Normalize(subkey);
  // A value already as asked needs neither the lock nor a load: the last
  // parse, checked by one stat, tells.
  bool same = false;
  ReadHive(root, [&](Hive& h) {
    Key* k = Find(h, path);
    RegValue* v = k ? FindValue(*k, value.name) : nullptr;
    same = v && SameValue(*v, value);
    return ERROR_SUCCESS;
  });
  if (same) return ERROR_SUCCESS;
  return WithHive(root, [&](Hive& h) {
    Key* k = Create(h, path, nullptr);
    if (RegValue* v = FindValue(*k, value.name)) {
      if (SameValue(*v, value)) return kUnchanged;
      value.name = v->name;  // keep the name as first written
      *v = value;
    } else {
      k->values.push_back(value);
    }
    return ERROR_SUCCESS;
  });
}
}  // namespace

uint32_t RegSetString(RegRoot root, std::u16string_view subkey, std::u16string_view name, std::u16string_view text) {
  RegValue v;
  v.name = name;
  v.type = REG_SZ;
  v.text = text;
  return SetValue(root, subkey, std::move(v));
}

uint32_t RegSetDword(RegRoot root, std::u16string_view subkey, std::u16string_view name, uint32_t dword) {
  RegValue v;
  v.name = name;
  v.type = REG_DWORD;
  v.dword = dword;
  return SetValue(root, subkey, std::move(v));
}

uint32_t RegDeleteValue(RegRoot root, std::u16string_view subkey, std::u16string_view name) {
  std::u16string path = Normalize(subkey);
  return WithHive(root, [&](Hive& h) {
    Key* k = Find(h, path);
    if (!k) return ERROR_FILE_NOT_FOUND;
    auto n = std::erase_if(k->values, [&](const RegValue& v) { return EqualNoCase(v.name, name); });
    return n ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

uint32_t RegDeleteKey(RegRoot root, std::u16string_view subkey) {
  std::u16string path = Normalize(subkey);
  if (path.empty()) return ERROR_ACCESS_DENIED;
  return WithHive(root, [&](Hive& h) {
    if (!Find(h, path)) return ERROR_FILE_NOT_FOUND;
    std::erase_if(h.keys, [&](const Key& k) { return IsBelowOrSame(k.path, path); });
    return ERROR_SUCCESS;
  });
}

uint32_t RegEnumKeys(RegRoot root, std::u16string_view subkey, std::vector<std::u16string>* names) {
  std::u16string path = Normalize(subkey);
  names->clear();
  return ReadHive(root, [&](Hive& h) {
    if (!path.empty() && !Find(h, path)) return ERROR_FILE_NOT_FOUND;
    for (const Key& k : h.keys)
      if (IsChildOf(k.path, path)) names->push_back(k.path.substr(path.empty() ? 0 : path.size() + 1));
    return ERROR_SUCCESS;
  });
}

uint32_t RegEnumValues(RegRoot root, std::u16string_view subkey, std::vector<RegValue>* values) {
  std::u16string path = Normalize(subkey);
  values->clear();
  return ReadHive(root, [&](Hive& h) {
    Key* k = Find(h, path);
    if (!k) return path.empty() ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    *values = k->values;
    return ERROR_SUCCESS;
  });
}

}  // namespace plat
