// The program's registry values: small access functions for the current
// user's and the machine's keys, one named function per value and direction
// under the program key, the per-account key, and the registration of each
// account with the platform's Inbox. Readers give true when the value exists
// and leave the caller's variable untouched otherwise (callers apply the
// defaults named here); writers give true when written. Nothing is shown.
// Thread-safe: the registry is the only shared state.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The program key under HKEY_CURRENT_USER.
inline constexpr char16_t kProgramKey[] = u"Software\\Varken\\Quillo";
// Longest string value kept (a 4096-byte buffer with its terminating zero).
inline constexpr size_t kMaxRegistryString = 2047;

// ---- Access functions (key paths relative to the root) ----
// HKEY_CURRENT_USER; the key is only opened, never created.
bool GetRegistryDword(std::u16string_view key, std::u16string_view name, uint32_t* value);
bool GetRegistryString(std::u16string_view key, std::u16string_view name, std::u16string* value);
// HKEY_CURRENT_USER; the key is created when missing.
bool SetRegistryDword(std::u16string_view key, std::u16string_view name, uint32_t value);
// A text over kMaxRegistryString characters is refused (false, nothing
// written): cutting would silently change what a reader gets back.
bool SetRegistryString(std::u16string_view key, std::u16string_view name, std::u16string_view value);
// The same under HKEY_LOCAL_MACHINE.
bool GetMachineRegistryString(std::u16string_view key, std::u16string_view name, std::u16string* value);
bool SetMachineRegistryDword(std::u16string_view key, std::u16string_view name, uint32_t value);
bool SetMachineRegistryString(std::u16string_view key, std::u16string_view name, std::u16string_view value);

// ---- Values under the program key ----
// Main window splitter (defaults 220, 250). Pair readers store each value
// that was read and give true only when both were.
bool GetMainSplitPos(uint32_t* x, uint32_t* y);
bool SetMainSplitPos(uint32_t x, uint32_t y);
bool GetSortColumn(uint32_t* sortCode);
bool SetSortColumn(uint32_t sortCode);
// The last code given to the error display.
bool SetDetailCode(uint32_t code);
// Detail popup position: portrait (170, 90) or landscape (135, 95).
bool GetPreviewSplitPos(bool landscape, uint32_t* x, uint32_t* y);
bool SetPreviewSplitPos(bool landscape, uint32_t x, uint32_t y);
// Whether the detail popup is shown (default 1).
bool GetPreviewShown(uint32_t* shown);
bool SetPreviewShown(uint32_t shown);
bool GetLastSelectAccount(std::u16string* name);
bool SetLastSelectAccount(std::u16string_view name);
// Import and export folders (default "\My Documents").
bool GetLastImportDir(std::u16string* folder);
bool SetLastImportDir(std::u16string_view folder);
bool GetLastExportDir(std::u16string* folder);
bool SetLastExportDir(std::u16string_view folder);
// A "mailto:" text handed over by the command line.
bool GetCmdArgs(std::u16string* text);
bool SetCmdArgs(std::u16string_view text);
// The data folder (default "\Application Data\Pelagon"); written by the library.
bool GetDataPath(std::u16string* folder);
// Message list column widths; column 0 to 2, anything else reads and
// writes nothing and gives false.
bool GetColumnWidth(int column, bool landscape, uint32_t* width);
bool SetColumnWidth(int column, bool landscape, uint32_t width);

// ---- Per-account key "<program key>\accounts\<name>" ----
bool SetAccountNoRead(std::u16string_view account, uint32_t unread);
bool DeleteAccountRegistryKey(std::u16string_view account);

// ---- Debug key ----
// The initial To address of a new handwritten mail, when set and not empty.
bool GetInitialMailto(std::u16string* address);

// ---- Inbox external accounts (HKEY_LOCAL_MACHINE) ----
// Writes both keys ("<name>" and "<name>________-1") with all their values;
// true only when every write succeeded (a failed one does not stop the rest).
bool RegisterInboxAccounts(std::u16string_view account, std::u16string_view address);
// Deletes both keys; true when each is gone (a missing key counts as gone).
bool UnregisterInboxAccounts(std::u16string_view account);
// True when the first key exists and holds an AccountName value.
bool IsInboxAccountRegistered(std::u16string_view account);
