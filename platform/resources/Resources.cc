// The resource loader; see Resources.h. A module's data is found through its
// exported array, kept until any module is freed; the program's own data is
// registered once at start-up.
#include "platform/resources/Resources.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/drawing/Gdi.h"
#include "platform/errors/LastError.h"
#include "platform/modules/Modules.h"
#include "platform/resources/ResourceModule_format.h"
#include "platform/windows/Input.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"

namespace plat {
namespace {

// Answers resource loads by numeric id. A load goes from the module to its data block, from there
// to the entry, and then decodes the entry's bytes into a string, picture or accelerator table.
// Two process-wide caches sit on that path, one for module arrays and one for decoded pictures,
// and live accelerator tables stand in a list against which handles are checked; each of the three
// has its own mutex. The program's data must be registered before a load with a null module can
// find anything.
std::atomic<const unsigned char*> g_programData{nullptr};
std::atomic<unsigned> g_programSize{0};

// Points into the module's own data, not at a copy, so it holds only while the module stays
// loaded.
struct Found {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// The modules' arrays found so far: two export look-ups a module instead
// of two each call (a window's open finds dozens of resources). Forgotten
// when any module is freed, as its handle may then name another.
struct KeptArrays {
  std::mutex mu;
  uint64_t freeings = 1;  // never even: nothing kept yet
  // Module handle, start of its array and length in bytes; guarded by mu together with freeings.
  std::vector<std::tuple<HINSTANCE, const uint8_t*, size_t>> found;
};
// When the list is full, further modules are looked up by export on each call; nothing makes room
// until a module is freed.
constexpr size_t kMaxKeptArrays = 16;
KeptArrays& Kept() {
  // Never deleted, so a load made while static objects are destroyed at exit still finds a live
  // mutex and list.
  static auto* kept = new KeptArrays;
  return *kept;
}

// On false the caller sets the last error, as Find, FindResourceW and EntryOf do.
bool ModuleData(HINSTANCE module, const uint8_t** data, size_t* size) {
  if (!module) {
    *data = g_programData.load();
    *size = g_programSize.load();
    return *data != nullptr;
  }
  KeptArrays& kept = Kept();
  const uint64_t freeings = ModuleFreeings();
  {
    std::lock_guard<std::mutex> lock(kept.mu);
    // The count does not tell which module went, so a change drops the whole list and not just one
    // entry.
    if (kept.freeings != freeings) {
      kept.found.clear();
      kept.freeings = freeings;
    }
    for (const auto& [m, d, n] : kept.found)
      if (m == module) {
        *data = d;
        *size = n;
        return true;
      }
  }
  auto hmodule = reinterpret_cast<HMODULE>(module);
  // Both exports are data, not functions: the first address is the array itself, the second that
  // of an unsigned int with its length. The lock is not held during these look-ups.
  const void* array = GetProcAddress(hmodule, u"corvane_resources");
  const void* length = GetProcAddress(hmodule, u"corvane_resources_size");
  if (!array || !length) return false;
  *data = static_cast<const uint8_t*>(array);
  *size = *static_cast<const unsigned int*>(length);
  // Kept only when no module was being freed meanwhile.
  if (freeings % 2 == 0) {
    std::lock_guard<std::mutex> lock(kept.mu);
    // The list may have moved on during the look-up. Say this call read the count as 4 and another
    // thread has since emptied the list for 6: the result belongs to 4 and is not kept. If the
    // list still says 4, it goes in, and the next call that reads 6 drops it.
    if (kept.freeings == freeings && kept.found.size() < kMaxKeptArrays) kept.found.emplace_back(module, *data, *size);
  }
  return true;
}

// Numeric names only: a pointer value below 0x10000.
bool IdOf(const char16_t* name, uint32_t* id) {
  uintptr_t v = reinterpret_cast<uintptr_t>(name);
  // Null is refused as id 0, and a real string is refused by its address, which lies above 0xFFFF,
  // without being read.
  if (v == 0 || v > 0xFFFF) return false;
  *id = static_cast<uint32_t>(v);
  return true;
}

bool Find(HINSTANCE module, uint32_t type, uint32_t id, Found* out) {
  const uint8_t* data;
  size_t size;
  if (!ModuleData(module, &data, &size)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return false;
  }
  if (!res::FindInModuleData(data, size, type, id, &out->data, &out->size)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
  }
  return true;
}

bool FindNamed(HINSTANCE module, uint32_t type, const char16_t* name, Found* out) {
  uint32_t id;
  if (!IdOf(name, &id)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
  }
  return Find(module, type, id, out);
}

// Pictures decoded once: windows load the same button pictures each time
// they open. Keyed by the resource's bytes (where they lie, how many, and
// their hash, so a module loaded where a freed one lay is not mistaken for
// it); emptied when it holds more than kMaxDecodedBytes of pixels.
constexpr size_t kMaxDecodedBytes = 32u << 20;
struct DecodedPictures {
  std::mutex mu;
  std::map<std::tuple<const uint8_t*, size_t, size_t>, std::shared_ptr<const Image>> pictures;
  // Sum of pixels.size() over the map; both change together under mu.
  size_t bytes = 0;
};
DecodedPictures& Decoded() {
  static auto* cache = new DecodedPictures;
  return *cache;
}

// The cached picture, shared: callers make their objects from it without a
// copy. Null when missing or not decodable.
std::shared_ptr<const Image> DecodePicture(HINSTANCE module, uint32_t type, const char16_t* name) {
  Found f;
  if (!FindNamed(module, type, name, &f)) return nullptr;
  // The hash reads all the resource's bytes on every call, even when the picture is already
  // cached.
  const auto key = std::make_tuple(
      f.data, f.size, std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(f.data), f.size)));
  DecodedPictures& cache = Decoded();
  {
    std::lock_guard<std::mutex> lock(cache.mu);
    auto it = cache.pictures.find(key);
    // The shared pointer keeps the picture alive for this caller even if another thread empties
    // the cache meanwhile.
    if (it != cache.pictures.end()) return it->second;
  }
  // Decoding runs without the lock, so a slow picture holds up no other load. Two threads may then
  // decode the same one; emplace keeps the first, and only an inserted picture is counted in
  // bytes.
  auto image = std::make_shared<Image>();
  if (DecodeImage(f.data, f.size, 32, image.get()) != ImageStatus::kOk) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(cache.mu);
  // With 30 MB held, a new picture of 4 MB would make 34, so everything goes and the cache
  // restarts at 4. A single picture above the limit is still stored, and the next one stored after
  // it empties the cache again.
  if (cache.bytes + image->pixels.size() > kMaxDecodedBytes) {
    cache.pictures.clear();
    cache.bytes = 0;
  }
  if (cache.pictures.emplace(key, image).second) cache.bytes += image->pixels.size();
  return image;
}

// An HACCEL is the address of one of these, owned by the AccelTables list until
// DestroyAcceleratorTable.
struct AccelTable {
  std::vector<ACCEL> entries;
};

// Guards the list and the tables in it: a table is read only under this lock, so it cannot be
// deleted during a search.
std::mutex g_accelMu;
std::vector<AccelTable*>& AccelTables() {
  static auto* tables = new std::vector<AccelTable*>;
  return *tables;
}

}  // namespace

HICON CreateIconFromImage(const Image& image) {
  // An empty picture ends here with null, before the mask is sized from its width and height.
  HBITMAP color = CreateBitmapFromImage(image);
  if (!color) return nullptr;
  // 1-bit mask, rows padded to 16 bits, most significant bit first; a set
  // bit is a transparent pixel.
  const int rowBytes = (image.width + 15) / 16 * 2;
  // A width of 16 gives rows of 2 bytes, 17 gives 4. Pixel x = 10 is bit 0x80 >> 2 = 0x20 of byte
  // 1 in its row.
  std::vector<uint8_t> mask(static_cast<size_t>(rowBytes) * static_cast<size_t>(image.height), 0);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.row(y)[x * 4 + 3] < 128) mask[static_cast<size_t>(y * rowBytes + x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
  HBITMAP maskBitmap = CreateBitmap(image.width, image.height, 1, 1, mask.data());
  ICONINFO info{true, 0, 0, maskBitmap, color};
  HICON icon = maskBitmap ? CreateIconIndirect(&info) : nullptr;
  // Both bitmaps belong to this function and are deleted whether or not an icon came of them.
  DeleteObject(color);
  if (maskBitmap) DeleteObject(maskBitmap);
  return icon;
}

// A HRSRC is the entry's number in its module's table, plus one.
HRSRC FindResourceW(HINSTANCE module, const char16_t* name, const char16_t* type) {
  uint32_t t, id;
  // The type is checked first, so when both are strings the error is the one for the type.
  if (!IdOf(type, &t)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  if (!IdOf(name, &id)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  const uint8_t* data;
  size_t size, entry;
  if (!ModuleData(module, &data, &size)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  const uint8_t* payload;
  size_t length;
  if (!res::FindInModuleData(data, size, t, id, &payload, &length, &entry)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // The one added keeps entry 0 apart from the null handle; EntryOf takes it off again.
  return reinterpret_cast<HRSRC>(entry + 1);
}

namespace {
// The handle does not record its module, so it must be used with the module it was found in; with
// another it would name that module's entry of the same number.
bool EntryOf(HINSTANCE module, HRSRC resource, Found* out) {
  const uint8_t* data;
  size_t size;
  uintptr_t n = reinterpret_cast<uintptr_t>(resource);
  if (n == 0 || !ModuleData(module, &data, &size) || !res::EntryInModuleData(data, size, n - 1, &out->data, &out->size)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
  }
  return true;
}
}  // namespace

const void* LoadResource(HINSTANCE module, HRSRC resource) {
  Found f;
  return EntryOf(module, resource, &f) ? f.data : nullptr;
}

// 0 also stands for an empty resource; only a failure sets the last error.
DWORD SizeofResource(HINSTANCE module, HRSRC resource) {
  Found f;
  return EntryOf(module, resource, &f) ? static_cast<DWORD>(f.size) : 0;
}

int LoadStringW(HINSTANCE module, UINT id, char16_t* buffer, int capacity) {
  if (!buffer || capacity < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Found f;
  std::u16string text;
  // The range test comes first, so a larger id fails and is not cut to 16 bits.
  bool found = id <= 0xFFFF && Find(module, res::kString, id, &f) && res::DecodeString(f.data, f.size, &text);
  // Handled before anything writes text: buffer is then the address of a pointer variable, which
  // stays untouched when the string is missing.
  if (capacity == 0) {
    // The string in place: its units are stored little-endian, as the host's.
    if (!found) return 0;
    const char16_t* inPlace = reinterpret_cast<const char16_t*>(f.data);
    // Copied as bytes because buffer is typed as text but points at a pointer.
    std::memcpy(buffer, &inPlace, sizeof inPlace);
    return static_cast<int>(text.size());
  }
  if (!found) {
    if (id > 0xFFFF) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    buffer[0] = 0;
    return 0;
  }
  // Capacity is at least 1 here. With exactly 1 nothing is copied, buffer[0] becomes the
  // terminator and 0 is returned.
  size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
  std::copy(text.begin(), text.begin() + static_cast<ptrdiff_t>(n), buffer);
  buffer[n] = 0;
  return static_cast<int>(n);
}

HBITMAP CreateBitmapFromImage(const Image& image) {
  if (image.empty()) return nullptr;
  Image converted;
  const Image* rgba = &image;
  if (image.bpp != 32) {
    converted = ConvertImage(image, 32);
    rgba = &converted;
  }
  // CreateBitmap takes tightly packed top-down rows: 32-bit rows usually
  // are, and then need no copy.
  const size_t rowBytes = static_cast<size_t>(rgba->width) * 4;
  // For 10 pixels a row is 40 bytes; a stride of 48 fails this test and the rows are packed below.
  if (static_cast<size_t>(rgba->stride) == rowBytes && rgba->pixels.size() >= rowBytes * static_cast<size_t>(rgba->height))
    return CreateBitmap(rgba->width, rgba->height, 1, 32, rgba->pixels.data());
  std::vector<uint8_t> bits(rowBytes * static_cast<size_t>(rgba->height));
  for (int y = 0; y < rgba->height; ++y) std::memcpy(bits.data() + static_cast<size_t>(y) * rowBytes, rgba->row(y), rowBytes);
  return CreateBitmap(rgba->width, rgba->height, 1, 32, bits.data());
}

HBITMAP LoadBitmapW(HINSTANCE module, const char16_t* name) {
  const auto image = DecodePicture(module, res::kBitmap, name);
  return image ? CreateBitmapFromImage(*image) : nullptr;
}

HICON LoadIconW(HINSTANCE module, const char16_t* name) {
  const auto image = DecodePicture(module, res::kGroupIcon, name);
  return image ? CreateIconFromImage(*image) : nullptr;
}

void* LoadImageW(HINSTANCE module, const char16_t* name, UINT type, int cx, int cy, UINT flags) {
  if (type != IMAGE_BITMAP && type != IMAGE_ICON) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const auto decoded = DecodePicture(module, type == IMAGE_BITMAP ? res::kBitmap : res::kGroupIcon, name);
  if (!decoded) return nullptr;
  Image resized;
  const Image* image = decoded.get();
  // Both sizes must be positive: 32 x 0 leaves the picture at its own size. The scaled copy is
  // local, so the cached picture keeps its size for later loads.
  if (cx > 0 && cy > 0 && (cx != image->width || cy != image->height)) {
    resized = ResizeImage(*image, cx, cy);
    image = &resized;
  }
  if (type == IMAGE_BITMAP) return CreateBitmapFromImage(*image);
  return CreateIconFromImage(*image);
}

HACCEL CreateAcceleratorTableW(const ACCEL* entries, int count) {
  if (!entries || count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The entries are copied, so the caller's array may go once this returns.
  auto* t = new AccelTable{std::vector<ACCEL>(entries, entries + count)};
  std::lock_guard<std::mutex> lock(g_accelMu);
  AccelTables().push_back(t);
  return reinterpret_cast<HACCEL>(t);
}

HACCEL LoadAcceleratorsW(HINSTANCE module, const char16_t* name) {
  Found f;
  std::vector<res::Accel> accels;
  if (!FindNamed(module, res::kAccelerator, name, &f)) return nullptr;
  // A table without entries is reported as missing data here; CreateAcceleratorTableW would call
  // it an invalid parameter.
  if (!res::DecodeAccelerators(f.data, f.size, &accels) || accels.empty()) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  std::vector<ACCEL> entries;
  for (const res::Accel& a : accels) entries.push_back(ACCEL{a.flags, a.key, a.command});
  return CreateAcceleratorTableW(entries.data(), static_cast<int>(entries.size()));
}

BOOL DestroyAcceleratorTable(HACCEL table) {
  std::lock_guard<std::mutex> lock(g_accelMu);
  auto& all = AccelTables();
  // The handle is only compared as an address until it is found, so a stale one fails without
  // being read.
  auto it = std::find(all.begin(), all.end(), reinterpret_cast<AccelTable*>(table));
  if (it == all.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete *it;
  all.erase(it);
  return TRUE;
}

int TranslateAcceleratorW(HWND hwnd, HACCEL table, const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_CHAR)) return 0;
  WORD command = 0;
  {
    // The lock ends with this block, before SendMessageW: the window procedure may itself load or
    // destroy a table, which would deadlock on a mutex already held.
    std::lock_guard<std::mutex> lock(g_accelMu);
    auto& all = AccelTables();
    auto* t = reinterpret_cast<AccelTable*>(table);
    if (std::find(all.begin(), all.end(), t) == all.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    const BYTE state = (GetKeyState(VK_SHIFT) < 0 ? FSHIFT : 0) | (GetKeyState(VK_CONTROL) < 0 ? FCONTROL : 0) |
                       (GetKeyState(VK_MENU) < 0 ? FALT : 0);
    for (const ACCEL& a : t->entries) {
      bool virt = (a.fVirt & FVIRTKEY) != 0;
      if (virt ? msg->message != WM_KEYDOWN : msg->message != WM_CHAR) continue;
      if (a.key != static_cast<WORD>(msg->wParam)) continue;
      // The modifiers must match exactly. With Control down the state is 0x08, which fits an entry
      // of FVIRTKEY | FCONTROL; with Shift down too it is 0x0C and does not. Character entries
      // skip this test.
      if (virt && (a.fVirt & (FSHIFT | FCONTROL | FALT)) != state) continue;
      command = a.cmd;
      break;
    }
  }
  // Command 0 doubles as "no match", so an entry with that command is never sent.
  if (!command || !IsWindow(hwnd)) return 0;
  SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(command, 1), 0);
  return 1;
}

namespace res {
bool RegisterProgramResources(const unsigned char* data, unsigned size) {
  // The size goes in before the pointer, and ModuleData reads them the other way round, so a
  // thread that sees the pointer also sees its size.
  g_programSize = size;
  g_programData = data;
  return true;
}
}  // namespace res

}  // namespace plat
