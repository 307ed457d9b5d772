/*
 * Stores the list of time notifications in a text file and claims the due ones for a caller. Every
 * public operation that touches the list holds the named mutex, loads the whole file, and, if it
 * changes something, writes the whole list back. Nothing is cached between calls, so a change by
 * another process is seen by the next call. Load and Save take no lock themselves and rely on the
 * caller holding it.
 */
#include "platform/notify/TimeNotifications.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/sync/NamedMutex.h"
#include "platform/text/CodePage.h"

// File format (UTF-8, one line per notification, fields split by TAB):
//   handle type event start end application arguments
// with times as "YYYY-MM-DD HH:MM:SS" and "\\", "\t", "\n" escaped in texts.

namespace plat {
namespace {

// Checked before the lock and the file, so a forced failure leaves the list as it was.
std::atomic<bool> g_fail_set{false};

// A notification together with its handle, which the public struct does not carry.
struct Entry {
  uint32_t handle;
  TimeNotification n;
};

// Creates the directory on the way, so the first save in a fresh device root finds it; an existing
// one makes mkdir fail harmlessly.
std::string FilePath() {
  std::string dir = DeviceRoot() + "/.platform";
  ::mkdir(dir.c_str(), 0700);
  return dir + "/notifications.txt";
}

// The name is what processes share, so changing it would split the lock between programs using the
// old and the new name.
NamedMutex& FileMutex() {
  static NamedMutex mutex(u"platform time notifications");
  return mutex;
}

// Keeps tabs and line ends out of the stored text, since they separate fields and entries. Working
// byte by byte is enough: in UTF-8 these ASCII values never occur inside a longer character.
std::string Escape(std::u16string_view text) {
  std::string out;
  for (char c : WideToUtf8(text)) {
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out.push_back(c);
  }
  return out;
}

std::u16string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      char n = text[++i];
      // Any other escaped character stands for itself, which also turns a doubled backslash back
      // into one.
      out.push_back(n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n);
    } else {
      out.push_back(text[i]);
    }
  }
  return Utf8ToWide(out);
}

// Day of week and milliseconds are not stored, so they read back as 0.
std::string FormatTime(const SYSTEMTIME& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond);
  return buf;
}

// Anything but six numbers gives an all-zero time. An unset end is written as zeros and reads back
// the same way.
SYSTEMTIME ParseTime(const std::string& s) {
  SYSTEMTIME t{};
  unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
  if (std::sscanf(s.c_str(), "%u-%u-%u %u:%u:%u", &y, &mo, &d, &h, &mi, &se) == 6) {
    t.wYear = static_cast<uint16_t>(y);
    t.wMonth = static_cast<uint16_t>(mo);
    t.wDay = static_cast<uint16_t>(d);
    t.wHour = static_cast<uint16_t>(h);
    t.wMinute = static_cast<uint16_t>(mi);
    t.wSecond = static_cast<uint16_t>(se);
  }
  return t;
}

// A missing file gives an empty list. Lines that do not parse are skipped, and so vanish from the
// file at the next save.
std::vector<Entry> Load() {
  std::vector<Entry> entries;
  std::ifstream in(FilePath(), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string field;
    while (std::getline(ss, field, '\t')) f.push_back(field);
    // getline yields no field after a final tab, so a line with empty arguments splits into six
    // parts, not seven.
    if (f.size() == 6) f.emplace_back();  // empty arguments
    if (f.size() != 7) continue;
    Entry e{static_cast<uint32_t>(std::strtoul(f[0].c_str(), nullptr, 10)), {}};
    e.n.type = static_cast<uint32_t>(std::strtoul(f[1].c_str(), nullptr, 10));
    e.n.event = static_cast<uint32_t>(std::strtoul(f[2].c_str(), nullptr, 10));
    e.n.start = ParseTime(f[3]);
    e.n.end = ParseTime(f[4]);
    e.n.application = Unescape(f[5]);
    e.n.arguments = Unescape(f[6]);
    // 0 is the failure value of SetTimeNotification and can never be a handle.
    if (e.handle != 0) entries.push_back(std::move(e));
  }
  return entries;
}

// Writes a temporary file and renames it over the list, so a failed write leaves the old list in
// place. The temporary name is fixed, so two saves must not overlap.
bool Save(const std::vector<Entry>& entries) {
  std::string out;
  for (const Entry& e : entries) {
    out += std::to_string(e.handle) + "\t" + std::to_string(e.n.type) + "\t" + std::to_string(e.n.event) + "\t" +
           FormatTime(e.n.start) + "\t" + FormatTime(e.n.end) + "\t" + Escape(e.n.application) + "\t" +
           Escape(e.n.arguments) + "\n";
  }
  const std::string path = FilePath();
  const std::string tmp = path + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) {
    SetLastErrorFromErrno();
    return false;
  }
  const bool wrote = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // fclose comes first so that the file is closed even after a short write, and because buffered
  // data may fail only there. The rename runs only if both succeeded.
  if (std::fclose(f) != 0 || !wrote || std::rename(tmp.c_str(), path.c_str()) != 0) {
    // Must come before remove, which can change errno.
    SetLastErrorFromErrno();
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace

uint32_t SetTimeNotification(const TimeNotification& notification) {
  if (g_fail_set.load()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  NamedMutexLock lock(FileMutex());
  std::vector<Entry> entries = Load();
  // One above the highest handle in the list: 2 and 5 give 6, an empty list gives 1. The number of
  // a cleared last entry is therefore given out again.
  uint32_t handle = 1;
  for (const Entry& e : entries)
    if (e.handle >= handle) handle = e.handle + 1;
  entries.push_back({handle, notification});
  return Save(entries) ? handle : 0;
}

bool GetTimeNotificationHandles(std::vector<uint32_t>* handles, size_t max) {
  NamedMutexLock lock(FileMutex());
  handles->clear();
  for (const Entry& e : Load()) {
    // Checked before adding, so a max of 0 gives an empty list.
    if (handles->size() >= max) break;
    handles->push_back(e.handle);
  }
  return true;
}

bool GetTimeNotification(uint32_t handle, TimeNotification* notification) {
  NamedMutexLock lock(FileMutex());
  for (const Entry& e : Load()) {
    if (e.handle == handle) {
      *notification = e.n;
      return true;
    }
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return false;
}

bool ClearTimeNotification(uint32_t handle) {
  NamedMutexLock lock(FileMutex());
  std::vector<Entry> entries = Load();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].handle == handle) {
      entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
      return Save(entries);
    }
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return false;
}

bool TakeDueTimeNotifications(const SYSTEMTIME& now, std::vector<TimeNotification>* due) {
  due->clear();
  FILETIME nowTime{};
  if (!SystemTimeToFileTime(&now, &nowTime)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Joins the two halves into one number, so that times compare as plain integers.
  const auto at = [](const FILETIME& t) { return uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime; };
  // Held from load to save; otherwise two programs could read the same due entry and both start
  // it.
  NamedMutexLock lock(FileMutex());
  std::vector<Entry> entries = Load();
  std::vector<Entry> kept;
  for (Entry& e : entries) {
    FILETIME start{};
    // A start that is no time is never due.
    const bool isDue = e.n.type == kNotifyTriggerTime && SystemTimeToFileTime(&e.n.start, &start) &&
                       at(start) <= at(nowTime);
    if (isDue) due->push_back(std::move(e.n));
    else kept.push_back(std::move(e));
  }
  // Nothing was taken, so the file need not be rewritten.
  if (due->empty()) return true;
  if (!Save(kept)) {
    // The file still lists these entries, so handing them out as well would let a later call start
    // them a second time.
    due->clear();
    return false;
  }
  return true;
}

}  // namespace plat

namespace plat::test {
void SetTimeNotificationFails(bool fails) { plat::g_fail_set.store(fails); }
}  // namespace plat::test
