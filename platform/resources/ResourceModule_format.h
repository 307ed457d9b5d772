// The compiled resource data of a module, written by the resource compiler
// and read by the loader. A resource module is a shared library that exports
//   extern "C" const unsigned char corvane_resources[];
//   extern "C" const unsigned int corvane_resources_size;
// holding this layout (all numbers little-endian; the array 16-byte aligned):
//
//   header   u32 magic "QRES" (0x53455251), u32 version (1), u32 count
//   table    count x { u32 type, u32 id, u32 offset, u32 size }, sorted by
//            (type, id), no pair twice; offset from the start of the data
//   payload  bytes of each resource, each starting at a multiple of 4
//
// Payloads by type (numbers as the platform names its resource types):
//   kString (6)        UTF-16 units of one string, no terminator
//   kMenu (4)          menu items: u32 count, each { u32 flags, u32 id,
//                      text, sub-menu items when flags has kMenuPopup }
//   kDialog (5)        u32 style, u32 exStyle, i16 x, y, cx, cy, text
//                      caption, u16 point size, u16 weight, u8 italic, text
//                      face, u32 count, each control { u32 style, u32
//                      exStyle, i16 x, y, cx, cy, i32 id, text class, text }
//   kBitmap (2)        a PNG file
//   kGroupIcon (14)    a PNG file
//   kAccelerator (9)   u32 count, each { u8 flags, u16 key, u16 command }
// where text is u32 unit count followed by that many UTF-16 units. Readers
// check every length against the data; a damaged entry is not found.
// Pure functions; thread-safe.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat::res {

inline constexpr uint32_t kMagic = 0x53455251;
inline constexpr uint32_t kVersion = 1;

enum Type : uint32_t {
  kBitmap = 2,
  kMenu = 4,
  kDialog = 5,
  kString = 6,
  kAccelerator = 9,
  kGroupIcon = 14,
};

// Menu item flags as AppendMenu takes them.
inline constexpr uint32_t kMenuGrayed = 0x0003;  // grayed and disabled
inline constexpr uint32_t kMenuChecked = 0x0008;
inline constexpr uint32_t kMenuPopup = 0x0010;
inline constexpr uint32_t kMenuSeparator = 0x0800;
// Deeper menus are refused by the compiler and not read by the loader.
inline constexpr int kMaxMenuDepth = 8;

struct MenuItem {
  uint32_t flags = 0;
  uint32_t id = 0;
  std::u16string text;
  std::vector<MenuItem> items;  // kMenuPopup
};

struct DialogItem {
  uint32_t style = 0;
  uint32_t exStyle = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  int32_t id = 0;
  std::u16string className;
  std::u16string text;
};

struct Dialog {
  uint32_t style = 0;
  uint32_t exStyle = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::u16string caption;
  uint16_t pointSize = 0;
  uint16_t weight = 0;
  uint8_t italic = 0;
  std::u16string faceName;
  std::vector<DialogItem> items;
};

// Accelerator flags as the platform's ACCEL has them.
inline constexpr uint8_t kAccelVirtKey = 0x01;
inline constexpr uint8_t kAccelShift = 0x04;
inline constexpr uint8_t kAccelControl = 0x08;
inline constexpr uint8_t kAccelAlt = 0x10;

struct Accel {
  uint8_t flags = 0;
  uint16_t key = 0;
  uint16_t command = 0;
};

struct Resource {
  uint32_t type = 0;
  uint32_t id = 0;
  std::vector<uint8_t> data;
};

std::vector<uint8_t> EncodeString(const std::u16string& s);
std::vector<uint8_t> EncodeMenu(const std::vector<MenuItem>& items);
std::vector<uint8_t> EncodeDialog(const Dialog& d);
std::vector<uint8_t> EncodeAccelerators(const std::vector<Accel>& accels);
// False when the data is not a whole, well-formed payload of its type.
bool DecodeString(const uint8_t* data, size_t size, std::u16string* out);
bool DecodeMenu(const uint8_t* data, size_t size, std::vector<MenuItem>* out);
bool DecodeDialog(const uint8_t* data, size_t size, Dialog* out);
bool DecodeAccelerators(const uint8_t* data, size_t size, std::vector<Accel>* out);

// The module data for a set of resources (sorted here); false when a
// (type, id) pair comes twice.
bool BuildModuleData(std::vector<Resource> resources, std::vector<uint8_t>* out);
// The payload of one resource and its entry's place in the table; false
// when the data is damaged or holds no such resource.
bool FindInModuleData(const uint8_t* module, size_t moduleSize, uint32_t type, uint32_t id, const uint8_t** data,
                      size_t* size, size_t* entry = nullptr);
// The payload of the table's entry number `entry`; false when there is none
// or the data is damaged.
bool EntryInModuleData(const uint8_t* module, size_t moduleSize, size_t entry, const uint8_t** data, size_t* size);
// Every (type, id) in the data, in table order; false when damaged.
bool ListModuleData(const uint8_t* module, size_t moduleSize, std::vector<std::pair<uint32_t, uint32_t>>* out);

}  // namespace plat::res
