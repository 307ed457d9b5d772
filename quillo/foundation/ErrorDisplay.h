// The central error display: every failure a window reports goes through
// ShowLibraryError, which records the code in the registry, finds its row in
// a fixed table of code ranges, shows the row's message and, for fatal rows,
// closes the main window registered with the data layer.
// Runs on the calling thread (normally the UI thread); takes no lock.
#pragma once
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/windows/WinTypes.h"

// While set, ShowLibraryError shows no box (it still records the code and
// still closes the main window on fatal rows).
extern std::atomic<bool> g_errorsMuted;
// The message id naming the running operation, for message 20134; that row
// uses it and sets it back to 0.
extern std::atomic<uint32_t> g_errorOperationTextId;

// A folder holds as many messages as it may (message 20134).
inline constexpr uint32_t kErrorFolderFull = 0x02000807;

// The program's own codes.
inline constexpr uint32_t kErrorHtmlControl = 0x5F00;  // the caller closes its own window
inline constexpr uint32_t kErrorException = 0x5FFF;
// This code is recorded and nothing else.
inline constexpr uint32_t kErrorSilent = 0x0200008B;

struct ErrorRow {
  uint32_t lowest;
  uint32_t highest;
  uint32_t messageId;
  uint32_t fatal;
};
// The table in search order; the first row whose range holds a code is its row.
std::span<const ErrorRow> ErrorTable();

// `detail` is used only by messages 20114 and 20127 (null: empty text), by
// 20134, the full folder's name (null or empty: a folder not named), and by
// 20281 and 20305, the server's words (null or empty: none).
// A `heading` is shown as the box's first line (whose failure it is).
void ShowLibraryError(uint32_t code, plat::HWND owner, const char16_t* detail = nullptr,
                      std::u16string_view heading = {});
// The text ShowLibraryError would show for the code, without showing or
// recording it; empty for a code it only records. `operation` names the
// operation for message 20134 (0: g_errorOperationTextId's).
std::u16string LibraryErrorText(uint32_t code, const char16_t* detail = nullptr, uint32_t operation = 0);
// A storage message (no room, little room): its first line names the cause,
// the rest advises deleting mail, left out while no account exists.
std::u16string StorageMessageText(uint32_t messageId);
