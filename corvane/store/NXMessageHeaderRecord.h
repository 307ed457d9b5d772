// One record of a folder's header cache (".fdb"): what a folder view shows of
// a message without opening it. The 1180 bytes of this structure are the
// record as stored, little-endian, so it is read and written whole. The
// folder handle hands it out as NXFolderInterface::FolderMsgHeader.
// A plain value; not thread-safe.
#pragma once
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/time/Time.h"

struct NXFolderMsgHeader {
  uint32_t messageId;
  char16_t recipient[257];    // address of the first To entry, zero-terminated, at most 256 units
  char16_t sender[257];       // the From text, same rule
  char16_t shortSender[32];   // display name: up to 30 units, or 30 and U+2026
  char16_t shortSubject[32];  // subject, same rule
  plat::SYSTEMTIME date;      // UTC in the file; local time when read through ReadAll
  uint32_t reserved;          // zero
};

static_assert(std::endian::native == std::endian::little, "the record is stored in host order");
static_assert(sizeof(NXFolderMsgHeader) == 1180);
static_assert(offsetof(NXFolderMsgHeader, recipient) == 4);
static_assert(offsetof(NXFolderMsgHeader, sender) == 518);
static_assert(offsetof(NXFolderMsgHeader, shortSender) == 1032);
static_assert(offsetof(NXFolderMsgHeader, shortSubject) == 1096);
static_assert(offsetof(NXFolderMsgHeader, date) == 1160);
static_assert(offsetof(NXFolderMsgHeader, reserved) == 1176);

// Clears a long field (recipient, sender) and copies at most 256 units.
inline void NXSetRecordText(char16_t (&field)[257], std::u16string_view text) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text.data(), std::min<size_t>(text.size(), 256) * sizeof(char16_t));
}

// Clears a short field (sender name, subject) and copies the text whole when
// it has at most 30 units, else its first 30 followed by U+2026.
inline void NXSetRecordShortText(char16_t (&field)[32], std::u16string_view text) {
  std::memset(field, 0, sizeof field);
  const size_t n = std::min<size_t>(text.size(), 30);
  for (size_t i = 0; i < n; ++i) field[i] = text[i];
  if (text.size() > 30) field[30] = u'\u2026';
}

// The text of a field, up to its first zero unit.
template <size_t N>
std::u16string NXRecordText(const char16_t (&field)[N]) {
  size_t n = 0;
  while (n < N && field[n]) ++n;
  return std::u16string(field, n);
}
