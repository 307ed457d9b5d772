// The data layer: the program's one road to the library. It owns every
// library handle of the current account (account, storage, current message,
// the folders its listener watches) and the header cache of the message list.
//
// Error convention: a library call that fails is followed at once by reading
// its reason (the handle's GetErrorInfo, else GetCorvaneError), which goes to
// ShowLibraryError with the registered main window as owner; the function
// then gives false, -1 or null and its caller shows nothing more. Without
// an open storage the functions that need it fail quietly.
//
// Threads: the UI thread owns the state. Workers read the current account
// name, the handles and the special ids, post folder changes and call
// GetMainActiveWindow. The library calls the folder listener on the thread
// that changed the store, so the header cache has a lock of its own.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/time/Time.h"
#include "platform/windows/WinTypes.h"
#include "corvane/store/NXMessageInterface.h"
#include "quillo/core/NXAccountSettings.h"

class NXAccountInfoInterface;
class NXFolderInterface;
class NXMessageInterface;
class NXStorageInterface;
struct Email;
struct NXComposeData;

// ---- Folder kinds and records ----
enum NXFolderKind : uint32_t {
  kFolderInbox = 0,
  kFolderSent = 1,
  kFolderDrafts = 2,
  kFolderOutbox = 3,
  kFolderPartial = 4,
  kFolderUserInbox = 5,  // user folder directly under the inbox
  kFolderUserSent = 6,   // user folder directly under the sent folder
};

struct NXFolderInfo {
  std::u16string name;
  uint32_t unreadCount = 0;
  uint32_t kind = 0;
  uint32_t folderId = 0;
  uint32_t hasUnreadSubfolder = 0;  // special folders only
};

// One row of the message list, as the header cache keeps it.
struct NXListRow {
  uint32_t messageId = 0;
  std::u16string displayName;  // sender for received kinds, first recipient otherwise
  std::u16string subject;
  plat::SYSTEMTIME date{};
  uint32_t reserved = 0;
};

// Operation text ids set before an operation (message 20134 names them).
inline constexpr uint32_t kOperationMove = 20083;
inline constexpr uint32_t kOperationClassify = 20084;
inline constexpr uint32_t kOperationDraftsOutbox = 20085;
inline constexpr uint32_t kOperationImport = 20086;
inline constexpr uint32_t kOperationSend = 20087;
inline constexpr uint32_t kOperationReceive = 20088;

inline constexpr size_t kHeaderCacheCapacity = 2000;

// ---- State ----
// Stores the main window as the owner of every data-layer error and the
// receiver of folder changes. Called once from the main window's creation.
void RegisterMainWindow(plat::HWND mainWindow);
plat::HWND GetMainWindowHandle();
void SetProgressDialog(plat::HWND dialog);
plat::HWND GetProgressDialog();
// Sends WM_NX_GETACTIVEWINDOW to the main window; null without one. Safe on
// a worker thread (blocks until the UI thread answers).
plat::HWND GetMainActiveWindow();

std::u16string GetCurrentAccountName();
void SetCurrentAccountName(std::u16string_view name);
const NXAccountSettings& GetCurrentAccountSettings();
void GetCurrentSenderAddress(std::u16string* address);
void GetCurrentSenderName(std::u16string* name);  // emptied when the name is empty
// The signature the settings name; empty for an index outside the array
// (a damaged or hand-edited settings file).
void GetCurrentSignature(std::u16string* signature);
bool IsKAccountSelected();
bool IsSendImmediatelyEnabled();
bool IsQuotationEnabled();
bool IsAutoSignatureEnabled();
// Kinds 0 to 4; anything else gives false and leaves *id untouched.
bool GetSpecialFolderId(uint32_t kind, uint32_t* id);
NXAccountInfoInterface* GetCurrentAccountInfo();
NXStorageInterface* GetCurrentStorage();
// True while the carrier account's automatic retrieval writes the store:
// recovery waits for it.
bool IsCarrierAutoRetrievalRunning();
void SetCarrierAutoRetrievalRunning(bool running);

// ---- Accounts (current account and settings) ----
NXAccountInfoInterface* OpenAccountByName(std::u16string_view name);
bool ReadAccountAttributes(NXAccountInfoInterface* account, NXAccountInfoInterface::Attributes* attributes);
bool WriteAccountAttributes(NXAccountInfoInterface* account, NXAccountInfoInterface::Attributes* attributes);
bool ReadAccountSettings(std::u16string_view name, NXAccountSettings* settings);
// Creates a missing account (deleted again when the write fails) and
// registers it with the platform's Inbox when the write succeeds.
bool WriteAccountSettings(std::u16string_view name, const NXAccountSettings* settings);
// Whether the storage has room for a new account; shows why not.
bool CheckRoomForNewAccount();
bool SelectAccount(std::u16string_view name);
// The open account's settings read again after they were edited, its store
// left open; any other account (or a vanished one) is selected anew.
bool ReloadAccountSettings(std::u16string_view name);
// True for an account whose folder is there without its settings file: it
// can be neither opened nor saved, only deleted. Shows nothing.
bool IsAccountSettingsFileMissing(std::u16string_view name);
void CloseCurrentAccount();
// Forgets the main window, stops the background receives (waiting for
// them) and closes the current account.
void ShutdownDataLayer();
// Unread mail of the inbox, the sent folder and their direct children;
// -1 after a shown failure, 0 for an account that cannot be opened.
int GetAccountUnreadCount(std::u16string_view name);
int GetCurrentAccountUnreadCount();

// ---- Accounts (list, receive flags, device settings, rules) ----
// The receive flag a list or write selects.
inline constexpr int kReceiveFlagTimed = 0;
inline constexpr int kReceiveFlagRound = 1;

// The library's account names in order; accounts not yet known to the
// Inbox are registered on the way. Gives the external-account handler's
// registration result, even when the list could not be read.
bool LoadAccountNames(std::vector<std::u16string>* names);
int CountAccounts();  // -1 when the list cannot be read
// Shows nothing: the unattended receive thread calls it too. Any failure
// empties the list.
bool ListAccountsByReceiveFlag(std::vector<std::u16string>* names, int flag);
// Every account's flag becomes 1 when its name is in `names` (exact case),
// else 0; stops at the first failed write.
bool SetAccountsReceiveFlag(const std::vector<std::u16string>& names, int flag);
bool SetAccountReceiveFlag(std::u16string_view name, bool value, int flag);
bool ListAccountsWithoutSavedPassword(std::vector<std::u16string>* names);
bool GetAccountSenderAddress(std::u16string_view name, std::u16string* address);
bool IsPartialRetrievalEnabled(std::u16string_view name);  // false when unreadable
bool DeleteAccount(std::u16string_view name);
// The current account follows a rename.
bool RenameAccount(std::u16string_view oldName, std::u16string_view newName);
// Runs "QuilloExtAccount.dll"'s registration; true when none is installed.
bool RegisterExtAccountHandler();

bool GetPeriodicRetrievalSetting(uint32_t* enabled, uint32_t* minutes);
bool SetPeriodicRetrievalSetting(uint32_t enabled, uint32_t minutes);
int SetDefaultMailer(bool on);  // 0 after a shown failure
bool SetKAccountName(std::u16string_view name);
// Buffer of NXSystemInfoInterface::kPhonenumChars; untouched when unknown.
void GetOwnPhoneNumber(char16_t* buffer);
bool FindAccountNameByPhoneNumber(const char16_t* number, char16_t* name, uint32_t size);

struct NXClassifyRule {
  std::u16string name;
  std::u16string headerField;
  std::u16string keyword;
  uint32_t folderId = 0;
  uint32_t type = 0;  // 1 received, 2 sent, 3 both
};
// The current account's rules, kept in memory from SelectAccount on.
bool LoadClassifyRules();
void GetClassifyRules(std::vector<NXClassifyRule>* rules);
// The kept rules themselves, without a copy; a later load or write keeps
// new ones rather than changing these. Never null.
std::shared_ptr<const std::vector<NXClassifyRule>> SharedClassifyRules();
void GetClassifyRuleNames(std::vector<std::u16string>* names);  // appends
// On success the kept rules become the written ones, as the file holds them.
bool WriteClassifyRules(std::vector<NXClassifyRule> rules);
// Refuses the rule when 256 are kept; a failed write leaves the list as it was.
bool AddClassifyRule(const NXClassifyRule& rule);

// ---- Folders ----
// Null without a message when no storage is open; the partial-receive tray
// opens through the root folder.
NXFolderInterface* OpenStoreFolder(uint32_t folderId);
NXMessageInterface* OpenStoreMessage(uint32_t messageId);
void OpenCurrentMessage(uint32_t messageId);
void CloseCurrentMessage();
NXMessageInterface* GetCurrentMessage();

bool GetFolderKind(uint32_t folderId, uint32_t* kind);
bool GetSpecialFolderInfo(uint32_t kind, NXFolderInfo* info);
bool GetFolderInfo(uint32_t folderId, NXFolderInfo* info);
bool GetFolderDisplayName(uint32_t folderId, std::u16string* name);
// A folder's name in an account's store (any account, not only the current
// one), for a message that names it; empty when it cannot be read.
std::u16string AccountFolderName(NXAccountInfoInterface* account, uint32_t folderId);
std::u16string AccountFolderName(std::u16string_view account, uint32_t folderId);
bool HasUnreadSubfolder(NXFolderInterface* folder);
// parent 0: the inbox, 1: the sent folder.
bool ListUserFolders(int parent, std::vector<NXFolderInfo>* folders);
int CountUserFolders();
bool GetChildFolderIds(uint32_t folderId, std::vector<uint32_t>* ids);
bool CreateUserFolder(uint32_t parentId, std::u16string_view name, uint32_t* folderId);
bool RenameUserFolder(uint32_t folderId, std::u16string_view name);
bool DeleteUserFolder(uint32_t folderId);

// ---- Messages ----
bool GetMessageIdsWithRepair(uint32_t folderId, std::vector<uint32_t>* ids);
int CountOutboxMessages();
bool GetMessageAttributesWithRepair(NXMessageInterface* message, NXMessageInterface::Attributes* attributes,
                                    uint32_t folderId);
// Word 0: bit 0 unread, 1 attachments, 2 protected, 3 partial, 4 attachments
// removed; word 1: the message kind.
bool GetMessageStateFlags(uint32_t messageId, uint32_t folderId, uint32_t flags[2]);
// Changes whenever state flags read before may no longer hold: the data layer
// wrote a message, posted a folder change, or heard of a changed message or
// cache. A window may keep flags it read while this stays the same. Any thread.
uint32_t MessageStatesGeneration();
bool ToggleMessageProtection(uint32_t messageId, uint32_t folderId);
bool SetMessagesProtection(const std::vector<uint32_t>& ids, bool on, uint32_t folderId);
bool SetMessageUnread(uint32_t messageId, bool unread, uint32_t folderId);
// Only received mail (kinds 1 and 4) is marked.
bool SetMessagesUnread(const std::vector<uint32_t>& ids, bool unread, uint32_t folderId);
bool DeleteMessage(uint32_t messageId);
void DeleteMessages(uint32_t folderId, const std::vector<uint32_t>& ids);
bool MoveMessages(const std::vector<uint32_t>& ids, uint32_t sourceId, uint32_t targetId);
bool MoveBetweenDraftsAndOutbox(uint32_t messageId, bool toOutbox);
bool ClassifyFolderAgain(uint32_t folderId);
bool RemoveMessageAttachments(const std::vector<uint32_t>& ids, uint32_t folderId);
// Removes from a stored message the one attachment whose file a window of
// it shows at `partPath` (the message's parts as written out for it); the
// other parts stay as they are. False, shown, when the part is no
// attachment of the message or the message cannot be rewritten.
bool RemoveMessageAttachment(uint32_t messageId, uint32_t folderId, std::u16string_view partPath);
// The address list (1 To, 2 Cc, 3 Bcc) holding an entry of which the stored
// mail would lose text (it keeps each entry's address, and a display name
// written in the usual forms); 0 when every entry is kept.
int AddressListTheStoreLoses(const NXComposeData& record);
int CountMessageParts(uint32_t messageId);
bool GetMessageHeaderText(uint32_t messageId, std::u16string* text);
bool DecodeStoredMessage(uint32_t messageId, Email* email, std::string* raw);
bool DecodeStoredMessageSimple(uint32_t messageId, Email* email, std::string* raw, int mode);
// The message kind a folder implies for a message without one.
uint32_t MessageKindForFolderKind(uint32_t folderKind);

// ---- Message-list rows and the header cache ----
bool GetMessageListRow(uint32_t folderId, uint32_t messageId, NXListRow* row);
// One row per id, same order. False (without a message) also when a repaired
// folder changed its list: the caller reloads it.
bool LoadMessageListRows(uint32_t folderId, const std::vector<uint32_t>& ids, uint32_t folderKind,
                         std::vector<NXListRow>* rows);
void DropCachedRow(uint32_t messageId);  // any thread
void ClearHeaderCache();
size_t HeaderCacheSize();

// ---- Folder-changed notifications (WM_NX_FOLDERCHANGED to the main window) ----
void PostFolderChanged(uint32_t folderId);
void PostFolderTreeChanged(uint32_t folderId);
void PostFolderChangedWithParent(uint32_t folderId);
void PostSpecialFoldersChanged();

// ---- Folder listener ----
void RegisterFolderNotifications();
void ReleaseFolderNotifications();

// ---- Compose support ----
// The record's fields from a decoded message; the attachments array is
// emptied (the written-out parts fill it), the file lists and the
// handwritten images are left alone, the kind flag becomes 0.
void CopyEmailToCompose(const Email& email, NXComposeData* record);
// Decodes the message only as far as its first text part (a text body of
// at most `decodeMode` characters) into the record; false after a shown
// failure, the record then untouched.
bool LoadMessageHeaderOnly(uint32_t messageId, NXComposeData* record, int decodeMode);
// Empties the record; the second file list stays.
void ClearComposeData(NXComposeData* record);
// From and sender name of the current account, and its signature as the
// text body when the account inserts it automatically.
bool InitComposeSender(NXComposeData* record);
// The record as the library's message: handwritten images first, then the
// non-empty attachment paths; the inline files with their Content-IDs. The
// record's kind flag becomes 0.
void BuildEmailFromCompose(NXComposeData* record, Email* email);

// Temporary folders: one per window kind, holding the parts of the last
// message written out with that suffix, one numbered folder per part.
inline constexpr char16_t kTempSuffixView[] = u"_V";
inline constexpr char16_t kTempSuffixEdit[] = u"_E";
inline constexpr char16_t kTempSuffixTemplate[] = u"_T";
// The suffix the view and compose windows use; null for none.
void SetTempFolderSuffix(const char16_t* suffix);
// The folder that contains the data folder + "\_TempFiles" + suffix (the
// current one when null).
bool GetTempFilesFolder(std::u16string* path, const char16_t* suffix = nullptr);
// Removes the temporary-files folder with everything in it; the view's
// keeps its part folders, emptied, for the next message to take again.
bool DeleteTempFilesFolder(const char16_t* suffix = nullptr);
// At the start: moves the temporary folders an earlier run left aside and
// deletes them on a thread of its own.
void SweepLeftoverTempFolders();
// Ends that thread: stopped where it is (the rest goes at the next start),
// or with `finish`, once everything aside is deleted.
void EndTempSweep(bool finish);
// Tests: while held, the thread deletes nothing.
void HoldTempSweep(bool hold);
// Writes every attachment and inline part of the decoded message into a
// fresh temporary folder (suffix "_T" for a template) and fills the record
// from the message with the written paths. False after a shown failure.
bool WriteMessagePartsToTempFiles(NXComposeData* record, const Email& email, const std::string& raw,
                                  uint32_t messageId, bool isTemplate);

// Stored message -> record, parts written out with the current suffix.
bool LoadMessageForEdit(uint32_t messageId, NXComposeData* record);
// As for editing; from becomes the display form of the sender and the kind
// flag the stored "attachments removed" flag. With `unread`, whether the
// stored message is marked unread (read with the flags: no second look-up).
bool LoadMessageForView(uint32_t messageId, NXComposeData* record, uint32_t folderId, bool* unread = nullptr);
// The same with the part folders and files made on a worker thread while
// the window is built: the record is filled at once, and FinishMessageParts
// must come before anything reads a part file.
bool LoadMessageForViewWritingLater(uint32_t messageId, NXComposeData* record, uint32_t folderId,
                                    bool* unread = nullptr);
// Waits for the part files still being written; false after a part's
// failure was shown, or when their folders could not be made. True when
// none are.
bool FinishMessageParts();
// The bytes of the inline part at `path`, when it is one of those still
// being written: as written when its file is there, else decoded here
// without waiting for the file. Other parts are waited for until written
// (or until they never will be: an earlier part failed); any other path
// gives false at once. True when it gave the bytes. FinishMessageParts must
// still follow before the file is read.
bool WaitForMessagePart(std::u16string_view path, std::vector<uint8_t>* bytes);
bool BuildReply(uint32_t messageId, NXComposeData* record);
bool BuildReplyAll(uint32_t messageId, NXComposeData* record);
bool BuildForward(uint32_t messageId, NXComposeData* record);
bool ParseMailtoIntoCompose(std::u16string_view mailto, NXComposeData* record);
bool LoadHtmlTemplateIntoCompose(NXComposeData* record, std::u16string_view path);
bool SaveComposeAsHtmlTemplate(NXComposeData* record, std::u16string_view path);
// kind: kFolderDrafts or kFolderOutbox. A message that could not be written
// whole is removed again.
bool SaveComposeToFolder(uint32_t kind, NXComposeData* record);
// Rewrites the stored message of the record's id.
bool UpdateSavedMessage(NXComposeData* record);

// "\"name\"<address>" when the contacts know the address; the name's
// backslashes and double quotes are escaped.
bool AddContactNameToAddress(std::u16string* address);
bool AddContactNameToText(std::u16string* text);
// To, Cc and Bcc; the result of the last conversion.
bool AddContactNamesToEmail(Email* email);
void MoveFirstPathToImages(std::vector<std::u16string>* attachments, std::vector<std::u16string>* images);
// Shift_JIS; false when the text could not be held.
bool WideToAnsiString(std::string* out, std::u16string_view text);
void ConvertFromUtf16ToCharset(std::string* out, std::u16string_view text, std::u16string_view charset);

// ---- Repair ----
bool RecoverFolderEntry(uint32_t folderId, uint32_t errorCode);
