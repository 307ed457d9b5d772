// The account list, per-account receive flags, device-wide settings and the
// classification rules of the current account.
#include <algorithm>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXClassificationParamInterface.h"
#include "corvane/store/NXCommonSettingInterface.h"
#include "corvane/store/NXSystemInfoInterface.h"
#include "platform/modules/Modules.h"
#include "quillo/core/DataLayer_private.h"
#include "quillo/core/DataLayerTransfers.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/foundation/ProgramRegistry.h"

namespace {

constexpr uint32_t Bit(int n) { return uint32_t{1} << n; }
constexpr uint32_t kRulesFromOldFile = 0x02000025;
constexpr uint32_t kSenderAddressBit = Bit(1);
constexpr uint32_t kPopPasswordSavedBit = Bit(7);
constexpr uint32_t kPartialRetrievalBit = Bit(9);
constexpr uint32_t kRoundReceiveBit = Bit(4);  // word 1
constexpr uint32_t kTimedReceiveBit = Bit(8);  // word 1

uint32_t ReceiveFlagBit(int flag) { return flag == kReceiveFlagRound ? kRoundReceiveBit : kTimedReceiveBit; }

std::unique_ptr<NXAccountInfoInterface> OpenQuietly(std::u16string_view name) {
  return std::unique_ptr<NXAccountInfoInterface>(NXAccountInfoInterface::OpenAccountInfo(std::u16string(name), u""));
}

// Reads one receive flag without showing anything (the unattended receive
// thread asks too).
bool ReadReceiveFlag(std::u16string_view name, int flag, bool* value) {
  std::unique_ptr<NXAccountInfoInterface> account = OpenQuietly(name);
  if (!account) return false;
  NXAccountInfoInterface::Attributes a;
  a.mask1 = ReceiveFlagBit(flag);
  if (!account->GetAccountInfoAttributes(&a)) return false;
  *value = flag == kReceiveFlagRound ? a.bJunkaiJushinEnabled : a.bPeriodicRetrievingEnabled;
  return true;
}

// The sender address for the Inbox registration, a side job of listing the
// accounts: an account whose settings cannot be read is listed all the same
// and reported when it is opened, not here, where a file error would end
// the program at every start.
bool ReadSenderAddressQuietly(std::u16string_view name, std::u16string* address) {
  std::unique_ptr<NXAccountInfoInterface> account = OpenQuietly(name);
  if (!account) return false;
  NXAccountInfoInterface::Attributes a;
  a.mask0 = kSenderAddressBit;
  if (!account->GetAccountInfoAttributes(&a)) return false;
  *address = a.strSenderAddress;
  return true;
}

constexpr size_t kRuleNameChars = 10;
constexpr size_t kRuleFieldChars = 9;
constexpr size_t kRuleKeywordChars = 128;

// Makes the text as the rule file keeps it: cut to its limit, without the
// control characters the file's fields cannot hold. The kept rules then
// match the file without reading it back.
void CutAsStored(std::u16string& text, size_t limit) {
  if (text.size() > limit) text.resize(limit);
  text.erase(std::remove_if(text.begin(), text.end(), [](char16_t c) { return c < 0x20; }), text.end());
}

// The library's account names. Its answer is that of the last folder's name
// read, so one account whose settings file cannot be read fails a list that
// still holds every account (that one by its folder name): a list with names
// counts as read.
bool ReadAccountNameList(std::vector<std::u16string>* names) {
  return NXAccountInfoInterface::GetAccountNameList(names, u"") || !names->empty();
}

}  // namespace

// ---- Accounts ----

bool LoadAccountNames(std::vector<std::u16string>* names) {
  if (!names) return false;
  names->clear();
  std::vector<std::u16string> list;
  if (ReadAccountNameList(&list)) {
    for (const std::u16string& name : list) {
      names->push_back(name);
      if (IsInboxAccountRegistered(name)) continue;
      std::u16string address;
      if (ReadSenderAddressQuietly(name, &address)) RegisterInboxAccounts(name, address);
    }
  }
  return RegisterExtAccountHandler();
}

int CountAccounts() {
  std::vector<std::u16string> names;
  if (!ReadAccountNameList(&names)) return -1;
  return static_cast<int>(names.size());
}

bool ListAccountsByReceiveFlag(std::vector<std::u16string>* names, int flag) {
  names->clear();
  std::vector<std::u16string> list;
  if (!NXAccountInfoInterface::GetAccountNameList(&list, u"")) return false;
  for (const std::u16string& name : list) {
    bool on = false;
    if (!ReadReceiveFlag(name, flag, &on)) {
      names->clear();
      return false;
    }
    if (on) names->push_back(name);
  }
  return true;
}

bool SetAccountsReceiveFlag(const std::vector<std::u16string>& names, int flag) {
  std::vector<std::u16string> list;
  if (!NXAccountInfoInterface::GetAccountNameList(&list, u"")) {
    ReportError(GetCorvaneError());
    return false;
  }
  for (const std::u16string& name : list) {
    // Names compare exactly: another letter case is another account.
    bool on = std::find(names.begin(), names.end(), name) != names.end();
    if (!SetAccountReceiveFlag(name, on, flag)) return false;
  }
  return true;
}

bool SetAccountReceiveFlag(std::u16string_view name, bool value, int flag) {
  std::unique_ptr<NXAccountInfoInterface> account(OpenAccountByName(name));
  if (!account) return false;
  NXAccountInfoInterface::Attributes a;
  a.mask1 = ReceiveFlagBit(flag);
  a.bJunkaiJushinEnabled = value;
  a.bPeriodicRetrievingEnabled = value;
  return WriteAccountAttributes(account.get(), &a);
}

bool ListAccountsWithoutSavedPassword(std::vector<std::u16string>* names) {
  std::vector<std::u16string> all;
  if (!LoadAccountNames(&all)) return false;
  for (const std::u16string& name : all) {
    std::unique_ptr<NXAccountInfoInterface> account(OpenAccountByName(name));
    if (!account) return false;
    NXAccountInfoInterface::Attributes a;
    a.mask0 = kPopPasswordSavedBit;
    if (!ReadAccountAttributes(account.get(), &a)) return false;
    if (!a.bPopPasswdSavingEnabled) names->push_back(name);
  }
  return true;
}

bool GetAccountSenderAddress(std::u16string_view name, std::u16string* address) {
  std::unique_ptr<NXAccountInfoInterface> account(OpenAccountByName(name));
  if (!account) return false;
  NXAccountInfoInterface::Attributes a;
  a.mask0 = kSenderAddressBit;
  if (!ReadAccountAttributes(account.get(), &a)) return false;
  *address = a.strSenderAddress;
  return true;
}

bool IsPartialRetrievalEnabled(std::u16string_view name) {
  std::unique_ptr<NXAccountInfoInterface> account = OpenQuietly(name);
  if (!account) return false;
  NXAccountInfoInterface::Attributes a;
  a.mask0 = kPartialRetrievalBit;
  return account->GetAccountInfoAttributes(&a) && a.bPartialRetrievingEnabled;
}

bool RemoveAccountQuietly(std::u16string_view name) {
  DeleteAccountRegistryKey(name);
  UnregisterInboxAccounts(name);
  return NXAccountInfoInterface::Delete(std::u16string(name), u"");
}

bool DeleteAccount(std::u16string_view name) {
  bool timed = false;  // stays so when the flag cannot be read
  ReadReceiveFlag(name, kReceiveFlagTimed, &timed);
  if (!RemoveAccountQuietly(name)) {
    // The library's codes for this are its fatal file errors: the program
    // would close over an account that is merely still in use.
    ShowErrorText(GetMainWindowHandle(), u"アカウント「" + std::u16string(name) +
                                             u"」を削除できませんでした。\n"
                                             u"使用中のファイルがあります。しばらくしてから、もう一度削除してください。");
    return false;
  }
  if (timed) DropReceiveTimerWhenNoneTicked();
  return true;
}

void DropReceiveTimerWhenNoneTicked() {
  std::vector<std::u16string> ticked;
  // An unreadable account may be ticked: the timer is left as it is.
  if (!ListAccountsByReceiveFlag(&ticked, kReceiveFlagTimed) || !ticked.empty()) return;
  // As the timed-receive settings do: the switch stays, the request goes.
  SetReceiveTimer(false, 0);
}

bool RenameAccount(std::u16string_view oldName, std::u16string_view newName) {
  DeleteAccountRegistryKey(oldName);
  UnregisterInboxAccounts(oldName);
  if (!NXAccountInfoInterface::Rename(std::u16string(oldName), std::u16string(newName))) return false;
  // The new name is registered with the Inbox at the next LoadAccountNames.
  if (GetCurrentAccountName() == oldName) SetCurrentAccountName(newName);
  return true;
}

bool RegisterExtAccountHandler() {
  plat::HMODULE module = plat::LoadLibrary(u"QuilloExtAccount.dll");
  if (!module) return true;  // no handler installed
  auto registerServer = reinterpret_cast<long (*)()>(plat::GetProcAddress(module, u"DllRegisterServer"));
  if (!registerServer) {
    plat::FreeLibrary(module);
    return false;
  }
  long result = registerServer();
  plat::FreeLibrary(module);
  return result == 0;
}

// ---- Device-wide settings ----

bool GetPeriodicRetrievalSetting(uint32_t* enabled, uint32_t* minutes) {
  NXCommonSettingInterface common(u"");
  NXCommonSettingInterface::Attributes a;
  a.mask0 = Bit(0) | Bit(1);
  if (!common.GetCommonSettingAttributes(&a)) {
    ReportError(GetCorvaneError());
    return false;
  }
  *enabled = a.bPeriodicRetrievingEnabledModule ? 1 : 0;
  *minutes = a.uiPeriodicRetrievingMin;
  return true;
}

bool SetPeriodicRetrievalSetting(uint32_t enabled, uint32_t minutes) {
  NXCommonSettingInterface common(u"");
  NXCommonSettingInterface::Attributes a;
  a.mask0 = Bit(0) | Bit(1);
  a.bPeriodicRetrievingEnabledModule = enabled != 0;
  a.uiPeriodicRetrievingMin = minutes;
  if (!common.SetCommonSettingAttributes(a)) {
    ReportError(GetCorvaneError());
    return false;
  }
  return true;
}

int SetDefaultMailer(bool on) {
  std::unique_ptr<NXSystemInfoInterface> info(NXSystemInfoInterface::GetSystemInfo());
  int result = info ? (info->ChangeDefMail(on ? 1 : 0) ? 1 : 0) : 0;
  if (result == 0) ReportError(GetCorvaneError());
  return result;
}

bool SetKAccountName(std::u16string_view name) {
  std::unique_ptr<NXSystemInfoInterface> info(NXSystemInfoInterface::GetSystemInfo());
  return info && info->ChangeSystemIni(std::u16string(name));
}

void GetOwnPhoneNumber(char16_t* buffer) {
  std::unique_ptr<NXSystemInfoInterface> info(NXSystemInfoInterface::GetSystemInfo());
  if (info) info->GetPhonenum(buffer);
}

bool FindAccountNameByPhoneNumber(const char16_t* number, char16_t* name, uint32_t size) {
  return NXAccountInfoInterface::GetAccountNameFromPhoneNumber(number, name, size);
}

// ---- Classification rules of the current account ----

bool LoadClassifyRules() {
  DataLayerState& s = State();
  if (!s.account) return false;
  std::unique_ptr<NXClassificationParamInterface> ruleSet(s.account->OpenClassificationParamInterface());
  if (!ruleSet) {
    ReportError(GetCorvaneError());
    return false;
  }
  std::vector<NXClassificationParamInterface::Attributes> rules;
  if (!ruleSet->GetAttributes(&rules)) {
    uint32_t code = ruleSet->GetErrorInfo();
    if (code != kRulesFromOldFile) {
      ReportError(code);
      return false;
    }
    // Rules of the older file form lack their type: they were for received mail.
    for (auto& rule : rules)
      if (rule.flags & NXClassificationParamInterface::kFlagOldLine) rule.type = 1;
    if (!ruleSet->SetAttributes(rules) && ruleSet->GetErrorInfo() != kRulesFromOldFile) {
      ReportError(ruleSet->GetErrorInfo());
      return false;
    }
  }
  std::vector<NXClassifyRule> kept;
  kept.reserve(rules.size());
  for (auto& rule : rules)
    kept.push_back({std::move(rule.name), std::move(rule.field), std::move(rule.keyword), rule.folderId, rule.type});
  s.rules = std::make_shared<const std::vector<NXClassifyRule>>(std::move(kept));
  return true;
}

void GetClassifyRules(std::vector<NXClassifyRule>* rules) { *rules = *SharedClassifyRules(); }

std::shared_ptr<const std::vector<NXClassifyRule>> SharedClassifyRules() {
  static const auto none = std::make_shared<const std::vector<NXClassifyRule>>();
  const auto& kept = State().rules;
  return kept ? kept : none;
}

void GetClassifyRuleNames(std::vector<std::u16string>* names) {
  for (const NXClassifyRule& rule : *SharedClassifyRules()) names->push_back(rule.name);
}

bool WriteClassifyRules(std::vector<NXClassifyRule> rules) {
  DataLayerState& s = State();
  if (!s.account) return false;
  std::unique_ptr<NXClassificationParamInterface> ruleSet(s.account->OpenClassificationParamInterface());
  if (!ruleSet) {
    ReportError(GetCorvaneError());
    return false;
  }
  std::vector<NXClassificationParamInterface::Attributes> out;
  out.reserve(rules.size());
  for (NXClassifyRule& rule : rules) {
    CutAsStored(rule.name, kRuleNameChars);
    CutAsStored(rule.headerField, kRuleFieldChars);
    CutAsStored(rule.keyword, kRuleKeywordChars);
    out.push_back({std::move(rule.name), std::move(rule.headerField), std::move(rule.keyword), rule.folderId, rule.type, 0});
  }
  if (!ruleSet->SetAttributes(out)) {
    ReportError(ruleSet->GetErrorInfo());
    return false;
  }
  // What was written is what the file now holds: kept as it is, not read back.
  for (size_t i = 0; i < rules.size(); ++i) {
    rules[i].name = std::move(out[i].name);
    rules[i].headerField = std::move(out[i].field);
    rules[i].keyword = std::move(out[i].keyword);
  }
  s.rules = std::make_shared<const std::vector<NXClassifyRule>>(std::move(rules));
  return true;
}

bool AddClassifyRule(const NXClassifyRule& rule) {
  const auto kept = SharedClassifyRules();
  if (kept->size() >= NXClassificationParamInterface::kMaxRules) return false;
  std::vector<NXClassifyRule> rules(*kept);
  rules.push_back(rule);
  return WriteClassifyRules(std::move(rules));  // kept as they were when it fails
}
