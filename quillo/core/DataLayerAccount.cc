// The data layer's state and the current account with its settings.
#include <exception>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXAccountCreator.h"
#include "corvane/store/NXSignatureInterface.h"
#include "platform/framework/WaitCursor.h"
#include "platform/windows/Messages.h"
#include "quillo/core/DataLayer_private.h"
#include "quillo/core/ReceiveThreads.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/foundation/ProgramRegistry.h"

namespace {

constexpr uint32_t Bit(int n) { return uint32_t{1} << n; }
constexpr uint32_t kTimedReceiveBit = Bit(8);  // word 1

uint32_t SumUnread(NXStorageInterface* storage, uint32_t inboxId, uint32_t sentId) {
  uint32_t total = 0;
  for (uint32_t id : {inboxId, sentId}) {
    std::unique_ptr<NXFolderInterface> folder(storage->OpenFolder(id));
    if (!folder) {
      ReportError(storage->GetErrorInfo());
      return UINT32_MAX;
    }
    total += folder->GetUnreadCount();
    std::vector<uint32_t> children;
    if (!folder->GetFolderIds(&children)) {
      ReportError(folder->GetErrorInfo());
      return UINT32_MAX;
    }
    for (uint32_t child : children) {
      std::unique_ptr<NXFolderInterface> sub(storage->OpenFolder(child));
      if (!sub) {
        ReportError(storage->GetErrorInfo());
        return UINT32_MAX;
      }
      total += sub->GetUnreadCount();
    }
  }
  return total;
}

// Opens an account's store. Damaged files that its opening made again are
// told once, in one box: the mail is all there, but the person should know
// why folder names or the list's order changed, and where the old file is.
NXStorageInterface* OpenAccountStorage(NXAccountInfoInterface* account) {
  NXStorageInterface* storage = account->OpenStorage();
  if (!storage) return nullptr;
  const uint32_t repairs = storage->TakeLoadRepairs();
  if (repairs == 0) return storage;
  std::u16string text;
  if (repairs & NXStorageInterface::kFolderIndexRemade)
    text += u"フォルダの一覧が読み込めなかったため、作り直しました。"
            u"名前が分からなくなったフォルダは「復元したフォルダ」として表示します。\n";
  if (repairs & NXStorageInterface::kEntryTableRemade)
    text += u"メールの管理情報が読み込めなかったため、フォルダとメールのファイルから作り直しました。\n";
  text += u"元のファイルは削除せずに残してあります。";
  ShowWarningText(GetMainWindowHandle(), text);
  return storage;
}

// A failed read or write of an account's settings. A settings file that is
// gone gets its own notice: the library's code for it is a fatal one, and
// the person would be shut out of the program over one account.
void ReportAccountError(NXAccountInfoInterface* account, uint32_t code) {
  if (account->HasSettingsFile()) {
    ReportError(code);
    return;
  }
  std::u16string name;
  account->GetAccountName(&name);
  ShowErrorText(GetMainWindowHandle(), u"アカウント「" + name +
                                           u"」の設定ファイルが見つからないため、このアカウントを開けません。"
                                           u"メールは削除されずに残っています。"
                                           u"不要な場合はアカウントの一覧から削除してください。");
}

}  // namespace

DataLayerState& State() {
  // Never destroyed: its handles point into the library's open stores, which
  // the library's own teardown frees first when the process ends without
  // ShutdownDataLayer.
  static DataLayerState* const state = new DataLayerState;
  return *state;
}

uint32_t LastLibraryError() { return GetCorvaneError(); }

void ReportError(uint32_t code) { ShowLibraryError(code, State().mainWindow.load()); }

void ReportFolderError(uint32_t code, uint32_t operation, uint32_t folderId) {
  g_errorOperationTextId = operation;
  const std::u16string name = code == kErrorFolderFull ? AccountFolderName(GetCurrentAccountInfo(), folderId) : u"";
  ShowLibraryError(code, State().mainWindow.load(), name.c_str());
}

// ---- State ----

void RegisterMainWindow(plat::HWND mainWindow) { State().mainWindow = mainWindow; }
plat::HWND GetMainWindowHandle() { return State().mainWindow.load(); }
void SetProgressDialog(plat::HWND dialog) { State().progressDialog = dialog; }
plat::HWND GetProgressDialog() { return State().progressDialog; }

plat::HWND GetMainActiveWindow() {
  plat::HWND main = State().mainWindow.load();
  if (!main) return nullptr;
  return reinterpret_cast<plat::HWND>(plat::SendMessageW(main, WM_NX_GETACTIVEWINDOW, 0, 0));
}

std::u16string GetCurrentAccountName() { return State().accountName; }
void SetCurrentAccountName(std::u16string_view name) { State().accountName = name; }
const NXAccountSettings& GetCurrentAccountSettings() { return State().settings; }
void GetCurrentSenderAddress(std::u16string* address) { *address = State().settings.senderAddress; }
void GetCurrentSenderName(std::u16string* name) {
  const std::u16string& sender = State().settings.senderName;
  if (sender.empty())
    name->clear();
  else
    *name = sender;
}
void GetCurrentSignature(std::u16string* signature) {
  const NXAccountSettings& s = State().settings;
  // The index comes from a settings file: one outside the array names nothing.
  if (s.signatureIndex < 0 || static_cast<size_t>(s.signatureIndex) >= s.signatures.size()) {
    signature->clear();
    return;
  }
  *signature = s.signatures[s.signatureIndex];
}
bool IsKAccountSelected() { return State().settings.carrierAccount != 0; }
bool IsSendImmediatelyEnabled() { return State().settings.sendAtOnce != 0; }
bool IsQuotationEnabled() { return State().settings.quoteWhenReplying != 0; }
bool IsAutoSignatureEnabled() { return State().settings.useSignature != 0; }

bool GetSpecialFolderId(uint32_t kind, uint32_t* id) {
  const DataLayerState& s = State();
  switch (kind) {
    case kFolderInbox: *id = s.inboxId; return true;
    case kFolderSent: *id = s.sentId; return true;
    case kFolderDrafts: *id = s.draftsId; return true;
    case kFolderOutbox: *id = s.outboxId; return true;
    case kFolderPartial: *id = s.partialTrayId; return true;
    default: return false;
  }
}

NXAccountInfoInterface* GetCurrentAccountInfo() { return State().account.get(); }
NXStorageInterface* GetCurrentStorage() { return State().storage.get(); }
bool IsCarrierAutoRetrievalRunning() { return State().carrierAutoRetrieval.load(); }
void SetCarrierAutoRetrievalRunning(bool running) { State().carrierAutoRetrieval = running; }

// ---- Accounts ----

NXAccountInfoInterface* OpenAccountByName(std::u16string_view name) {
  NXAccountInfoInterface* account = NXAccountInfoInterface::OpenAccountInfo(std::u16string(name), u"");
  if (!account) ReportError(GetCorvaneError());
  return account;
}

bool ReadAccountAttributes(NXAccountInfoInterface* account, NXAccountInfoInterface::Attributes* attributes) {
  if (!account) return false;
  if (account->GetAccountInfoAttributes(attributes)) return true;
  ReportAccountError(account, GetCorvaneError());
  return false;
}

bool WriteAccountAttributes(NXAccountInfoInterface* account, NXAccountInfoInterface::Attributes* attributes) {
  if (!account) return false;
  if (account->SetAccountInfoAttributes(*attributes)) return true;
  ReportAccountError(account, GetCorvaneError());
  return false;
}

namespace {

// Reads the settings and the signatures; *attributesRead tells whether the
// settings themselves could be read.
bool ReadSettingsAndSignatures(std::u16string_view name, NXAccountSettings* settings, bool* attributesReadOut) {
  *attributesReadOut = false;
  if (name.empty() || !settings) return false;
  std::unique_ptr<NXAccountInfoInterface> account(OpenAccountByName(name));
  if (!account) return false;
  settings->accountName = name;
  NXAccountInfoInterface::Attributes attributes;
  attributes.mask0 = 0xFFFFFFFF;
  attributes.mask1 = 0xFFFFFFFF;
  bool attributesRead = ReadAccountAttributes(account.get(), &attributes);
  if (attributesRead) CopyFromAccountAttributes(attributes, settings);
  // The signatures are read even when the attributes were not.
  bool signaturesRead = false;
  std::unique_ptr<NXSignatureInterface> signature(account->OpenSignature());
  if (signature) {
    NXSignatureInterface::Attributes texts;
    texts.mask = NXSignatureInterface::kText1 | NXSignatureInterface::kText2;
    if (signature->ReadAttributes(texts)) {
      settings->signatures = {texts.text1, texts.text2};
      signaturesRead = true;
    } else {
      ReportError(signature->GetErrorInfo());
    }
  }
  *attributesReadOut = attributesRead;
  return attributesRead && signaturesRead;
}

// The settings an account is used with. Unreadable signatures were
// reported; the mail does not need them, so the account goes on without
// them rather than not at all. False when the settings cannot be read.
bool ReadSettingsForUse(std::u16string_view name, NXAccountSettings* settings) {
  bool attributesRead = false;
  if (ReadSettingsAndSignatures(name, settings, &attributesRead)) return true;
  if (!attributesRead) return false;
  settings->signatures = {u"", u""};
  return true;
}

// The special folders of the settings just read.
void TakeSpecialIds(DataLayerState& s) {
  s.inboxId = s.settings.inboxId;
  s.outboxId = s.settings.outboxId;
  s.sentId = s.settings.sentId;
  s.draftsId = s.settings.draftsId;
  s.partialTrayId = s.settings.partialTrayId;
}

}  // namespace

bool ReadAccountSettings(std::u16string_view name, NXAccountSettings* settings) {
  bool attributesRead = false;
  return ReadSettingsAndSignatures(name, settings, &attributesRead);
}

bool CheckRoomForNewAccount() {
  if (NXAccountCreator::HasRoomForAccount()) return true;
  ReportError(GetCorvaneError());
  return false;
}

bool WriteAccountSettings(std::u16string_view name, const NXAccountSettings* settings) {
  if (name.empty() || !settings) return false;
  const std::u16string accountName(name);
  bool created = false;
  std::unique_ptr<NXAccountInfoInterface> account(NXAccountInfoInterface::OpenAccountInfo(accountName, u""));
  if (!account) {
    try {
      NXAccountCreator creator;
      if (creator.CreateFolders(accountName)) {
        created = true;
        account.reset(NXAccountInfoInterface::OpenAccountInfo(accountName, u""));
      }
    } catch (...) {
      ShowLibraryError(kErrorException, State().mainWindow.load());
      return false;
    }
    if (!account) {
      uint32_t code = GetCorvaneError();
      if (created) RemoveAccountQuietly(accountName);
      ReportError(code);
      return false;
    }
  }
  // Whether this write takes the account out of timed receiving.
  bool leavesTimedReceive = false;
  if (!settings->periodicReceiving) {
    NXAccountInfoInterface::Attributes timed;
    timed.mask1 = kTimedReceiveBit;
    leavesTimedReceive = account->GetAccountInfoAttributes(&timed) && timed.bPeriodicRetrievingEnabled;
  }
  NXAccountInfoInterface::Attributes attributes;
  CopyToAccountAttributes(*settings, &attributes);
  bool ok = false;
  std::unique_ptr<NXSignatureInterface> signature(account->OpenSignature());
  if (!signature) {
    // Nowhere to write the texts: the settings alone, and the write fails.
    WriteAccountAttributes(account.get(), &attributes);
  } else {
    NXSignatureInterface::Attributes texts;
    texts.mask = NXSignatureInterface::kText1 | NXSignatureInterface::kText2;
    // A record with fewer than two signatures writes empty texts.
    if (settings->signatures.size() > 0) texts.text1 = settings->signatures[0];
    if (settings->signatures.size() > 1) texts.text2 = settings->signatures[1];
    // A text the file holds already is not written again.
    NXSignatureInterface::Attributes stored;
    stored.mask = texts.mask;
    if (!created && signature->ReadAttributes(stored)) {
      if (stored.text1 == texts.text1) texts.mask &= ~NXSignatureInterface::kText1;
      if (stored.text2 == texts.text2) texts.mask &= ~NXSignatureInterface::kText2;
    }
    // Settings and texts as one commit: their syncs are taken together.
    ok = account->SetAccountInfoAndSignature(attributes, *signature, texts);
    if (!ok) ReportAccountError(account.get(), GetCorvaneError());
  }
  signature.reset();
  account.reset();
  if (!ok && created) RemoveAccountQuietly(accountName);
  if (!ok) return false;
  RegisterInboxAccounts(accountName, settings->senderAddress);
  // A password no longer saved takes the account out of timed receiving:
  // with the last one out, the timer would start a receive of nothing.
  if (leavesTimedReceive) DropReceiveTimerWhenNoneTicked();
  return true;
}

bool SelectAccount(std::u16string_view name) {
  plat::CWaitCursor wait;
  DataLayerState& s = State();
  ReleaseFolderNotifications();
  s.storage.reset();
  s.account.reset();
  s.accountName = name;
  if (!ReadSettingsForUse(name, &s.settings)) return false;
  TakeSpecialIds(s);
  bool opened = false;
  s.account.reset(OpenAccountByName(name));
  if (s.account) {
    s.storage.reset(OpenAccountStorage(s.account.get()));
    if (s.storage) {
      opened = true;
    } else {
      ReportError(GetCorvaneError());
      s.account.reset();
    }
  }
  // The rest runs even without a storage: the old account's state is gone.
  bool rulesLoaded = LoadClassifyRules();
  RegisterFolderNotifications();
  ClearHeaderCache();
  int unread = GetAccountUnreadCount(name);
  if (unread >= 0) SetAccountNoRead(name, static_cast<uint32_t>(unread));
  return opened && rulesLoaded;
}

bool ReloadAccountSettings(std::u16string_view name) {
  DataLayerState& s = State();
  // An account that is not the open one, or that is gone, is selected as
  // anew (and a vanished one fails as it would there).
  if (name.empty() || name != s.accountName || !s.storage || !s.account) return SelectAccount(name);
  if (!std::unique_ptr<NXAccountInfoInterface>(NXAccountInfoInterface::OpenAccountInfo(std::u16string(name), u"")))
    return SelectAccount(name);
  // Only the settings can have changed: the open store, its listeners, the
  // rules and the header cache stay (opening the store again reads every
  // folder and mail entry of it, which is what a person waited for).
  NXAccountSettings settings;
  if (!ReadSettingsForUse(name, &settings)) {
    // As a selection whose settings read failed: no account open.
    ReleaseFolderNotifications();
    s.storage.reset();
    s.account.reset();
    return false;
  }
  s.settings = std::move(settings);
  TakeSpecialIds(s);
  return true;
}

bool IsAccountSettingsFileMissing(std::u16string_view name) {
  std::unique_ptr<NXAccountInfoInterface> account(
      NXAccountInfoInterface::OpenAccountInfo(std::u16string(name), u""));
  return account && !account->HasSettingsFile();
}

void CloseCurrentAccount() {
  DataLayerState& s = State();
  ReleaseFolderNotifications();
  s.storage.reset();
  s.account.reset();
  CloseCurrentMessage();
  s.accountName.clear();
  ClearHeaderCache();
}

void ShutdownDataLayer() {
  // The main window goes first: a retrieval still running asks it whether
  // it is active, and must get "no" instead of waiting for this thread.
  State().mainWindow = nullptr;
  StopBackgroundReceives();
  EndTempSweep(false);
  DropKeptTempFolders();
  if (!State().accountName.empty()) CloseCurrentAccount();
}

int GetAccountUnreadCount(std::u16string_view name) {
  DataLayerState& s = State();
  if (!s.accountName.empty() && name == s.accountName) {
    if (!s.storage) return 0;
    uint32_t total = SumUnread(s.storage.get(), s.inboxId, s.sentId);
    return total == UINT32_MAX ? -1 : static_cast<int>(total);
  }
  std::unique_ptr<NXAccountInfoInterface> account(
      NXAccountInfoInterface::OpenAccountInfo(std::u16string(name), u""));
  if (!account) return 0;
  NXAccountInfoInterface::Attributes attributes;
  attributes.mask0 = Bit(28) | Bit(30);
  if (!account->GetAccountInfoAttributes(&attributes)) {
    ReportAccountError(account.get(), GetCorvaneError());
    return -1;
  }
  std::unique_ptr<NXStorageInterface> storage(OpenAccountStorage(account.get()));
  if (!storage) {
    ReportError(GetCorvaneError());
    return -1;
  }
  uint32_t total = SumUnread(storage.get(), attributes.ulJusinTrayID, attributes.ulSousinZumiTrayID);
  return total == UINT32_MAX ? -1 : static_cast<int>(total);
}

int GetCurrentAccountUnreadCount() { return GetAccountUnreadCount(State().accountName); }
