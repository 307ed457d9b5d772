// SystemInfo.ini of a product folder is plain UTF-16LE text: the account
// name, no byte-order mark, no line end. PushService.ini is Shift_JIS.
#include "corvane/store/NXSystemInfoInterface.h"

#include <cstdio>
#include <memory>
#include <mutex>

#include "corvane/store/AccountErrorCodes.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXAccountCreator.h"
#include "corvane/store/NXClassificationParamInterface.h"
#include "corvane/store/NXCommonSettingInterface.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXProfileManipulator.h"
#include "corvane/store/NXStorageInterface.h"
#include "corvane/store/RegistryValues.h"
#include "platform/debug/DebugOutput.h"
#include "platform/files/Files.h"

// The shared object every handle counts once: the system settings file of
// the program key's folder.
class NXSystemInfo {
 public:
  explicit NXSystemInfo(const std::u16string& path) : profile_(path) {}

 private:
  NXProfileManipulator profile_;
};

namespace {

using Attr = NXAccountInfoInterface::Attributes;

constexpr char16_t kSystemFolder[] = u"\\Application Data\\Pelagon\\System";
constexpr char16_t kLauncherKey[] = u"Software\\Varken\\Launcher";
constexpr char16_t kPhoneLibKey[] = u"Software\\VARKEN\\VkPhoneLib";
constexpr char16_t kInboxKey[] = u"System\\Inbox\\ExternalAccounts\\";
constexpr char16_t kInboxHandler[] = u"{B93E6627-7CD4-415E-8DFE-5CA41C43573C}";
constexpr char16_t kFeedAccount[] = u"Server";
constexpr char16_t kPushServiceFile[] = u"\\Temp\\PushService.ini";
// Upper limit on the characters GetKAccount takes from the file. A longer name is cut to its first
// 99 without an error.
constexpr size_t kKAccountChars = 99;
constexpr NXGuid kNetwork{0xC1D06580, 0xB364, 0x45EC, {0x84, 0x21, 0x5A, 0xCF, 0x34, 0x12, 0x9C, 0x58}};
// Bits 1 to 8, 10 to 12 and 17 to 21. Bit 1 is the 0x2 that ReadSenderAddress asks for, so both
// account setups store the sender address along with the rest.
constexpr uint32_t kSetupMask0 = 0x3E1DFE;
constexpr uint32_t kSetupMask1 = 0x22;

// info is non-null exactly while count is above zero. Both change only under mutex, in
// AcquireShared and ReleaseShared.
struct Registry {
  std::mutex mutex;
  std::unique_ptr<NXSystemInfo> info;
  uint32_t count = 0;
};
Registry& Shared() {
  static Registry registry;
  return registry;
}

void Trace(const char* text) { plat::OutputDebugStringA(text); }

// An empty key stands for kNXProgramKey. False means the value could not be read, and callers then
// give up before touching any file.
bool SettingsFolder(const std::u16string& key, std::u16string* folder) {
  return GetRegistryValue(plat::HKEY_CURRENT_USER, key.empty() ? std::u16string(kNXProgramKey) : key,
                          u"SystemInfoPath", folder);
}

// Returns null and counts nothing when the folder setting cannot be read. The folder matters only
// to the call that creates the object; while that object lives, later calls share it even if the
// setting has changed.
NXSystemInfo* AcquireShared() {
  std::u16string folder;
  if (!SettingsFolder(u"", &folder)) return nullptr;
  Registry& r = Shared();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (!r.info) r.info = std::make_unique<NXSystemInfo>(folder + u"\\SystemInfo.ini");
  ++r.count;
  return r.info.get();
}

void ReleaseShared(NXSystemInfo* info) {
  Registry& r = Shared();
  std::lock_guard<std::mutex> lock(r.mutex);
  // A handle whose acquire failed holds null and never added to the count, so it must not take
  // away a reference that belongs to another handle.
  if (!info || info != r.info.get()) return;
  if (--r.count == 0) r.info.reset();
}

// Replaces the whole file; opening with "wb" empties it first, so a failed write does not keep the
// old name. The file name is appended directly, so folder has to bring its own trailing backslash.
// An empty name gives an empty file and counts as success.
bool WriteSystemIni(const std::u16string& folder, const std::u16string& name) {
  std::FILE* f = plat::WFopen(folder + u"SystemInfo.ini", u"wb");
  if (!f) {
    SetCorvaneError(CRVN_ERR_GENERAL);
    return false;
  }
  // Splitting each unit by hand puts the low byte first whatever the host's byte order: u'A'
  // (0x0041) becomes 41 00, the order GetKAccount puts together again.
  std::string bytes;
  for (char16_t u : name) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  const bool wrote = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the condition so that the file is closed even after a short write. Its
  // result counts too, since buffered bytes may fail only when they are flushed.
  if (!(std::fclose(f) == 0 && wrote)) {
    SetCorvaneError(CRVN_ERR_GENERAL);
    return false;
  }
  return true;
}

// An account that no longer serves: its servers and user name blanked out.
// Its stored passwords go too, since nothing will use them again.
bool Retire(NXAccountInfoInterface* account) {
  Attr a;
  // 0x894 is bits 2, 4, 7 and 11; with bits 5 and 15 the mask comes to 0x88B4. Fields not assigned
  // below go in with the values a fresh Attr holds.
  a.mask0 = 0x894 | (1u << 5) | (1u << 15);
  a.strPopServerName = u"Not Available";
  a.strPopUserName = u"Not Available";
  a.strSmtpServerName = u"Not Available";
  a.bPopPasswdSavingEnabled = false;
  return account->SetAccountInfoAttributes(a);
}

// Takes ownership of a pointer from the Open calls. Null gives an empty pointer, which callers
// test for an account that did not open.
std::unique_ptr<NXAccountInfoInterface> Own(NXAccountInfoInterface* p) {
  return std::unique_ptr<NXAccountInfoInterface>(p);
}

// One Inbox external account; the name becomes a registry key name, so it
// must be a single key.
bool RegisterInboxEntry(const std::u16string& entry, const std::u16string& display, const std::u16string& address,
                        const std::u16string& name, bool handwritten) {
  // A backslash would turn the name into nested keys. The check comes before the first write, so a
  // refused name leaves nothing in the registry.
  if (entry.find(u'\\') != std::u16string::npos) {
    SetCorvaneError(CRVN_ERR_REG_VALUE);
    return false;
  }
  const std::u16string key = std::u16string(kInboxKey) + entry;
  // The chain stops at the first value that fails, and values already written stay under the key.
  if (!SetRegistryValue(plat::HKEY_LOCAL_MACHINE, key, u"DisplayName", display) ||
      !SetRegistryValue(plat::HKEY_LOCAL_MACHINE, key, u"Address", address) ||
      !SetRegistryValue(plat::HKEY_LOCAL_MACHINE, key, u"Handler", kInboxHandler) ||
      !SetRegistryValue(plat::HKEY_LOCAL_MACHINE, key, u"AccountName", name))
    return false;
  // Only the handwritten entry gets SendMode. Registering a plain entry does not remove a SendMode
  // already stored under the same key.
  const uint32_t one = 1;
  return !handwritten || SetRegistryDword(plat::HKEY_LOCAL_MACHINE, key, u"SendMode", &one);
}

bool ReadSenderAddress(NXAccountInfoInterface* account, std::u16string* address) {
  Attr a;
  a.mask0 = 0x2;
  if (!account->GetAccountInfoAttributes(&a)) return false;
  *address = a.strSenderAddress;
  return true;
}

// A value that is missing, unreadable or empty gives the built-in default.
std::u16string FeedPopPassword() {
  std::u16string value;
  if (plat::RegQueryString(plat::HKEY_CURRENT_USER, kNXFeedKey, u"FeedPopPasswd", &value) == plat::ERROR_SUCCESS &&
      !value.empty())
    return value;
  return kNXFeedPopPasswdDefault;
}

bool WritePushService() {
  // A file already there is kept as it is and counts as success, so repeated setup does not
  // overwrite it.
  if (plat::GetFileAttributes(kPushServiceFile) != plat::INVALID_FILE_ATTRIBUTES) return true;
  plat::CreateDirectory(u"\\Temp");
  // The bytes are written as they stand, in Shift_JIS. A hex escape runs on through every hex
  // digit after it; here the K ends \x9a, and a digit or a letter from a to f in its place would
  // be absorbed into the escape.
  const std::string text = std::string("[PushServiceSetting1]\r\n") + "PhoneNumber=\"" + kNXPushServiceNumber +
                           "\"\r\n" + "Message=\"0022\x81\x9aK+INFO\"\r\n" + "App=\"\\Windows\\Wavekick.exe\"\r\n";
  std::FILE* f = plat::WFopen(kPushServiceFile, u"wb");
  if (!f) return false;
  const bool wrote = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (!(std::fclose(f) == 0 && wrote)) {
    // A partial file has to go, because the existence check above would accept it as complete on
    // the next call.
    plat::DeleteFile(kPushServiceFile);
    return false;
  }
  return true;
}

}  // namespace

// info_ stays null when the folder setting cannot be read. The handle is still built, and the
// destructor copes with the null.
NXSystemInfoInterface::NXSystemInfoInterface() : info_(nullptr), system_folder_(kSystemFolder) {
  info_ = AcquireShared();
}

NXSystemInfoInterface::~NXSystemInfoInterface() { ReleaseShared(info_); }

// The caller owns the returned handle. While the folder setting can be read, each call adds two
// references and deleting the handle gives back one, so after the first call and delete the count
// is 1.
NXSystemInfoInterface* NXSystemInfoInterface::GetSystemInfo() {
  // This reference is never released: once handed out, the shared object
  // lives as long as the library.
  AcquireShared();
  return new NXSystemInfoInterface();
}

// name changes only on success. An empty file is a success with an empty name, so true does not
// promise that there is an account.
bool NXSystemInfoInterface::GetKAccount(std::u16string& name, const std::u16string& key) {
  std::u16string folder;
  if (!SettingsFolder(key, &folder)) return false;
  std::FILE* f = plat::WFopen(folder + u"SystemInfo.ini", u"rb");
  if (!f) return false;
  unsigned char unit[2];
  std::u16string read;
  // Reads whole two-byte units, so a single odd byte at the end is dropped. A zero unit ends the
  // name and is left out, while a line feed ends it and is kept: "AB" plus a line feed gives three
  // characters.
  while (read.size() < kKAccountChars && std::fread(unit, 1, 2, f) == 2) {
    const char16_t c = static_cast<char16_t>(unit[0] | unit[1] << 8);
    if (c == 0) break;
    read.push_back(c);
    if (c == u'\n') break;
  }
  std::fclose(f);
  name = read;
  return true;
}

bool NXSystemInfoInterface::ChangeSystemIni(const std::u16string& name) {
  std::u16string folder;
  return SettingsFolder(u"", &folder) && WriteSystemIni(folder, name);
}

bool NXSystemInfoInterface::SetSystemInfo(const std::u16string& name) {
  // This uses the fixed system folder, not the SystemInfoPath folder that GetKAccount and
  // ChangeSystemIni look up, and it stores a profile entry rather than the bare name.
  NXProfileManipulator profile(std::u16string(kSystemFolder) + u"\\SystemInfo.ini");
  return profile.WritePrivateProfileString(u"strAccountName", name);
}

// Retires the former account, finds or creates the new one, stores its attributes, records its
// name and registers two Inbox entries. Nothing is rolled back: a failure leaves the earlier steps
// done. The caller's attributes are changed as well.
bool NXSystemInfoInterface::SetKAccount(const std::u16string& number, Attr& attributes, const std::u16string& key) {
  Trace("NXSystemInfoInterface::SetKAccount()\r\n");
  std::u16string name = number;
  std::u16string current;
  bool exists = false;
  std::u16string found_name;
  if (GetKAccount(current, u"")) {
    std::u16string previous;
    // The file holds an account name, which need not be the phone number. If no number is found
    // for it, the name itself is compared, so setting up the same number again does not retire its
    // own account.
    if (!NXAccountInfoInterface::GetAccountPhoneNumberFromName(current, &previous, u"")) previous = current;
    if (previous != number) {
      if (auto old = Own(NXAccountInfoInterface::OpenAccountInfoFromPhoneNumber(previous, key))) {
        Trace("  retire the former K account\r\n");
        if (!Retire(old.get())) return false;
      }
    }
    if (NXAccountInfoInterface::IsExistAccount(number, u"")) {
      char16_t buffer[260] = {};
      if (NXAccountInfoInterface::GetAccountNameFromPhoneNumber(number.c_str(), buffer, 260)) found_name = buffer;
      exists = true;
    }
  }
  std::unique_ptr<NXAccountInfoInterface> account;
  if (!exists) {
    if (NXAccountCreator().CreateFolders(name)) {
      account = Own(NXAccountInfoInterface::OpenAccountInfo(name, key));
      if (!account) return false;
    } else {
      // Folders that could not be created are taken to mean the account is already there, so the
      // open by number below decides whether setup goes on.
      exists = true;
    }
  }
  if (exists) {
    account = Own(NXAccountInfoInterface::OpenAccountInfoFromPhoneNumber(number, u""));
    if (!account) return false;
    // An existing account keeps its own name, and that name, not the number, goes into
    // SystemInfo.ini and the Inbox keys.
    if (!found_name.empty()) name = found_name;
  }

  attributes.mask0 = kSetupMask0;
  attributes.mask1 = kSetupMask1;
  attributes.guidNetworkSetting = kNetwork;
  attributes.bKaccount = true;
  attributes.bPopPasswdSavingEnabled = true;
  attributes.bMessageLeavingEnabled = true;
  attributes.bAutoMailRetrievingEnabled = true;
  attributes.uiPartialRetrievingLines = 600;
  attributes.bSmtpAuthEnabled = false;
  // Copies the caller's POP-before-SMTP choice, so that field must be set before the call.
  attributes.bSmtpSvrAuthEnabled = attributes.bPopBeforeSmtpEnabled;
  if (!account->SetAccountInfoAttributes(attributes)) return false;

  std::u16string folder;
  // Written only once the attributes are stored, so a setup that fails earlier does not change the
  // recorded name.
  if (!SettingsFolder(key, &folder) || !WriteSystemIni(folder, name)) return false;

  std::u16string address;
  if (!ReadSenderAddress(account.get(), &address)) return false;
  if (!RegisterInboxEntry(name, u"T-LUMA5メール" u"で" u"送信 (" + name + u")", address, name, false)) return false;
  if (!ReadSenderAddress(account.get(), &address)) return false;
  // The prefix keeps the two entries apart: for the name ABC the keys are ABC and ________-1ABC,
  // both with ABC as AccountName, and only the second has SendMode 1.
  return RegisterInboxEntry(u"________-1" + name, u"手書きメールを" u"送信 (" + name + u")", address, name, true);
}

bool NXSystemInfoInterface::SetFAccount(Attr& attributes) {
  Trace("NXSystemInfoInterface::SetFAccount()\r\n");
  // Parents come before children, since one call makes only one level. Results are ignored because
  // the directories may already exist.
  for (const char16_t* dir : {u"\\Application Data", u"\\Application Data\\Tidewire",
                              u"\\Application Data\\Tidewire\\Accounts", u"\\Application Data\\Tidewire\\System"})
    plat::CreateDirectory(dir);

  std::u16string current;
  if (GetKAccount(current, kNXFeedKey) && current != kFeedAccount) {
    if (auto old = Own(NXAccountInfoInterface::OpenAccountInfo(current, kNXFeedKey))) {
      if (!Retire(old.get())) return false;
    }
  }
  // The result is not checked, as the folders may remain from an earlier setup; whether the
  // account opens below is what counts.
  NXAccountCreator().CreateFeedFolders(kFeedAccount, kNXFeedKey);
  auto account = Own(NXAccountInfoInterface::OpenAccountInfo(kFeedAccount, kNXFeedKey));
  if (!account) return false;

  attributes.mask0 = kSetupMask0;
  attributes.mask1 = kSetupMask1;
  attributes.strSenderAddress = kNXFeedMarkerAddress;
  attributes.uiPopServerPort = 110;
  attributes.strPopUserName = u"tidewire";
  attributes.strPopPasswd = FeedPopPassword();
  attributes.bAPOPEnabled = false;
  attributes.uiSmtpServerPort = 25;
  attributes.bPopBeforeSmtpEnabled = true;
  attributes.ulPopBeforeSmtpLatencySec = 0;
  attributes.bKaccount = false;
  attributes.bPopPasswdSavingEnabled = true;
  attributes.bMessageLeavingEnabled = true;
  attributes.bSmtpAuthEnabled = false;
  attributes.bAutoMailRetrievingEnabled = true;
  attributes.uiPartialRetrievingLines = 600;
  attributes.bSmtpSvrAuthEnabled = true;
  attributes.guidNetworkSetting = kNetwork;
  if (!account->SetAccountInfoAttributes(attributes)) return false;

  Attr trays;
  trays.mask0 = 0x10000000;
  if (!account->GetAccountInfoAttributes(&trays)) return false;
  const uint32_t inbox = trays.ulJusinTrayID;

  std::u16string folder;
  if (!SettingsFolder(kNXFeedKey, &folder) || !WriteSystemIni(folder, kFeedAccount)) return false;
  // Defaults are written only when the file is missing, so running setup again keeps settings
  // changed since.
  if (plat::GetFileAttributes(folder + u"CommonSetting.ini") == plat::INVALID_FILE_ATTRIBUTES) {
    NXCommonSettingInterface common(kNXFeedKey);
    NXCommonSettingInterface::Attributes c;
    // 0x7C is bits 2 to 6, five bits for the five fields set below.
    c.mask0 = 0x7C;
    c.uiTodayDispLinesTidewire = 3;
    c.bDispTodayRefresh1Line = true;
    c.bDispTodayRefresh3Line = true;
    c.uiDispTodayRefresh1LineSec = 4;
    c.uiDispTodayRefresh3LineSec = 12;
    common.SetCommonSettingAttributes(c);
  }
  if (!WritePushService()) return false;

  // The feed's own folders under the inbox, and the rules that fill them.
  std::vector<uint32_t> ids;
  {
    // The store is declared first so that the folder opened from it is destroyed first. Both are
    // closed at the end of this block, before the rules are stored.
    std::unique_ptr<NXStorageInterface> store(account->OpenStorage());
    std::unique_ptr<NXFolderInterface> inbox_folder(store ? store->OpenFolder(inbox) : nullptr);
    if (!inbox_folder) return false;
    for (const char16_t* name : {u"News", u"Adv"}) {
      uint32_t id = 0;
      if (!inbox_folder->CreateFolder(name, &id)) return false;
      ids.push_back(id);
    }
  }
  // The rules depend on the creation order above: ids[0] is News and ids[1] is Adv. So "news" and
  // "weather" go to News, and "kandori" goes to Adv.
  std::vector<NXClassificationParamInterface::Attributes> rules{
      {u"news", u"X-ML-name", u"news", ids[0], inbox, 0},
      {u"kandori", u"X-ML-name", u"kandori", ids[1], inbox, 0},
      {u"weather", u"X-ML-name", u"weather", ids[0], inbox, 0},
  };
  std::unique_ptr<NXClassificationParamInterface> cls(account->OpenClassificationParamInterface());
  if (!cls) return false;
  cls->SetAttributes(rules);
  return true;
}

bool NXSystemInfoInterface::SetFAccount(std::u16string& smtpServer) {
  std::u16string pop = kNXFeedSignupUrl;
  return SetFAccount(pop, smtpServer);
}

bool NXSystemInfoInterface::SetFAccount(std::u16string& popServer, std::u16string& smtpServer) {
  Attr a;
  a.strPopServerName = popServer;
  a.strSmtpServerName = smtpServer;
  return SetFAccount(a);
}

bool NXSystemInfoInterface::ChangeDefMail(int value) {
  // No range check: -1 is stored as 0xFFFFFFFF, which IsDefMail reports as 2.
  const uint32_t v = static_cast<uint32_t>(value);
  return SetRegistryDword(plat::HKEY_CURRENT_USER, kLauncherKey, u"defaultLaunchMailer", &v);
}

// Gives 0 for a missing or zero value, 1 for one, and 2 for anything else.
int NXSystemInfoInterface::IsDefMail() {
  uint32_t v = 0;
  if (!GetRegistryDword(plat::HKEY_CURRENT_USER, kLauncherKey, u"defaultLaunchMailer", &v) || v == 0) return 0;
  return v == 1 ? 1 : 2;
}

bool NXSystemInfoInterface::GetPhonenum(char16_t* buffer) {
  if (!buffer) return false;
  // Cleared before anything can fail, so after every false return except the one for a null buffer
  // the caller finds an empty string.
  buffer[0] = 0;
  if (plat::RegCreateKey(plat::HKEY_CURRENT_USER, kPhoneLibKey) != plat::ERROR_SUCCESS) return false;
  std::u16string number;
  // The buffer holds 129 characters and the terminator; a longer value does
  // not fit and counts as unread.
  if (plat::RegQueryString(plat::HKEY_CURRENT_USER, kPhoneLibKey, u"MyPhonenum", &number) != plat::ERROR_SUCCESS ||
      number.size() >= kPhonenumChars)
    return false;
  // Cuts the value at an embedded terminator. The length check above ran on the uncut value, so a
  // short number with a long tail after its terminator is still refused.
  const size_t nul = number.find(u'\0');
  if (nul != std::u16string::npos) number.resize(nul);
  number.copy(buffer, number.size());
  buffer[number.size()] = 0;
  return !number.empty();
}
