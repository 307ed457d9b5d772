// The account handle, the name map that ties account names to folder names,
// the static lookups and the account creator.
#include "corvane/store/NXAccountInfoInterface.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>

#include "corvane/store/AccountErrorCodes.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXAccountCreator.h"
#include "corvane/store/NXAccountCommit.h"
#include "corvane/store/NXAccountInfo.h"
#include "corvane/store/NXAccountInfoSet.h"
#include "corvane/store/NXClassificationParam.h"
#include "corvane/store/NXFileUtil.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXSignature.h"
#include "corvane/store/NXStorage.h"
#include "corvane/store/NXStorageInterface.h"
#include "corvane/store/NXStorageSet.h"
#include "platform/debug/DebugOutput.h"
#include "platform/files/Files.h"

namespace {

// The phone's name buffers hold 260 characters with the terminator.
constexpr size_t kNameBuffer = 260;
// The exact length IsPhoneNumber demands; text of another length is refused before a folder is
// looked for.
constexpr size_t kPhoneDigits = 11;

// Account name -> folder name, and the known folder names. Guarded by
// g_names_mutex, which is taken before the account table's own lock.
struct NameMap {
  // While false, OpenAccountInfo and CreateAccount run LoadNameMap before they search. Rename and
  // NXAccountForgetNames set it back to false.
  bool loaded = false;
  // Two names may lead to one folder, but a name leads to one folder only.
  std::map<std::u16string, std::u16string> names;
  // CreateAccount looks here, not in the names, to see whether a folder name is taken.
  std::set<std::u16string> folders;
};
// Recursive, so a thread already inside a static operation can enter another one, or
// NXAccountForgetNames, without blocking itself.
std::recursive_mutex g_names_mutex;
// Built at first use, so no start-up order matters. The reference is to the shared map: use it
// only while g_names_mutex is held.
NameMap& Names() {
  static NameMap map;
  return map;
}

void Trace(const std::u16string& text) { plat::OutputDebugString(text); }

// Callers append a folder name straight to the root, so the closing backslash is made sure of
// here.
bool DataRoot(const std::u16string& key, std::u16string* root) {
  if (!NXAccountDataRoot(key, root)) return false;
  if (root->empty() || root->back() != u'\\') root->push_back(u'\\');
  return true;
}

// The account folders under the data root, in listing order.
bool ListAccountFolders(const std::u16string& key, std::vector<std::u16string>* folders) {
  std::u16string root;
  if (!DataRoot(key, &root)) return false;
  // Emptied only once the root is known: a failed DataRoot leaves the caller's vector as it was.
  folders->clear();
  plat::FindData data;
  plat::FindHandle* find = plat::FindFirstFile(root + u"*.*", &data);
  if (!find) {
    SetCorvaneError(CRVN_ERR_ACC_LIST_START);
    return false;
  }
  do {
    // The whole attribute word is compared, so a directory carrying a further attribute bit, such
    // as hidden, is not listed.
    if (data.dwFileAttributes == plat::FILE_ATTRIBUTE_DIRECTORY) folders->push_back(data.cFileName);
  } while (plat::FindNextFile(find, &data));
  plat::FindClose(find);
  // An empty listing is a failure with its own code, so a caller that gets true has at least one
  // folder to work on.
  if (folders->empty()) {
    SetCorvaneError(CRVN_ERR_ACC_NO_FOLDER);
    return false;
  }
  return true;
}

// Reads the name straight from the folder's settings, past the account table, so scanning many
// folders acquires no account objects.
bool ReadAccountName(const std::u16string& folderPath, std::u16string* name) {
  // A commit a cut left marked is finished before its settings are read.
  NXAccountCommit::Recover(folderPath);
  NXProfileManipulator profile(folderPath + u"\\AccountInfo.ini");
  return profile.GetPrivateProfileString(u"strAccountName", u"", name);
}

// Fills the name map from the folders; `keys` gets, per folder, the name it
// is known by. The result is that of the last folder's name read; *listed
// tells whether the folders could be listed at all.
bool LoadNameMap(const std::u16string& key, bool rebuild, std::vector<std::u16string>* keys,
                 bool* listed = nullptr) {
  NameMap& m = Names();
  m.loaded = true;
  // Without a rebuild the folders are merged in: emplace leaves existing entries alone, so a name
  // set by Rename survives. With one, names of folders that are gone disappear.
  if (rebuild) {
    m.names.clear();
    m.folders.clear();
  }
  std::u16string root;
  std::vector<std::u16string> folders;
  if (listed) *listed = false;
  if (!DataRoot(key, &root) || !ListAccountFolders(key, &folders)) return false;
  if (listed) *listed = true;
  bool last = true;
  for (const std::u16string& d : folders) {
    std::u16string name;
    last = ReadAccountName(root + d, &name);
    // An account whose name is unreadable or empty stays reachable under its folder name.
    if (!last || name.empty()) name = d;
    // A second folder claiming a taken name is known by its folder name.
    const std::u16string& known = m.names.emplace(name, d).second ? name : d;
    // Example: folder A stores "Home" and folder B stores "Home" too. A gives Home -> A; for B the
    // emplace fails, known becomes "B" and B -> B is added. When a folder's own name was just
    // inserted, this changes nothing.
    if (known == d) m.names.emplace(d, d);
    m.folders.insert(d);
    if (keys) keys->push_back(known);
  }
  return last;
}

// Looks at no more than max characters, so text without a terminator is not read past its buffer.
// With max 260, 259 characters and a terminator pass; 260 characters without one give *terminated
// = false.
std::u16string Bounded(const char16_t* text, size_t max, bool* terminated) {
  size_t n = 0;
  while (n < max && text[n] != 0) ++n;
  *terminated = n < max;
  return std::u16string(text, n);
}

// Only the ASCII digits 0 to 9 count; full-width digits are refused.
bool IsPhoneNumber(const std::u16string& s) {
  if (s.size() != kPhoneDigits) return false;
  for (char16_t c : s)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// Hands the reference obtained from the account table to the new handle, whose destructor gives it
// back. Null passes through, so callers can wrap the result of Acquire directly.
NXAccountInfoInterface* NewHandle(NXAccountInfo* account) {
  return account ? new NXAccountInfoInterface(account) : nullptr;
}

// The order is a contract: inbox, outbox, sent, drafts. NameStandardFolders pairs it with its
// trays array and CreateStandardFolders with its ids by index, so a change of order must be made
// in all three places.
const char16_t* const kTrayNames[] = {u"受信トレイ", u"送信待ちトレイ", u"送信済みトレイ", u"下書きトレイ"};

}  // namespace

// Replaces the whole map, the loaded flag included, so the next OpenAccountInfo or CreateAccount
// reads the folders again.
void NXAccountForgetNames() {
  std::lock_guard<std::recursive_mutex> lock(g_names_mutex);
  Names() = NameMap{};
}

// ---------------------------------------------------------------------------
// Handle operations

NXAccountInfoInterface::NXAccountInfoInterface(NXAccountInfo* account) : account_(account) {}

// Each handle holds one reference on the shared account object; it is released here and not
// deleted, as other handles may still use it.
NXAccountInfoInterface::~NXAccountInfoInterface() {
  if (account_) NXAccountInfoSet::Instance().Release(account_);
}

// Like the other forwarding methods, answers false for an empty handle or a null pointer without
// setting an error word.
bool NXAccountInfoInterface::GetAccountInfoAttributes(Attributes* attributes) const {
  return account_ && attributes && account_->GetAccountInfoAttributes(attributes);
}

bool NXAccountInfoInterface::SetAccountInfoAttributes(Attributes& attributes) {
  return account_ && account_->SetAccountInfoAttributes(attributes);
}

// An empty signature handle is refused before anything is written, so the attributes are not saved
// alone.
bool NXAccountInfoInterface::SetAccountInfoAndSignature(Attributes& attributes, NXSignatureInterface& signature,
                                                        const NXSignatureInterface::Attributes& texts) {
  return account_ && signature.signature() &&
         account_->SetAttributesAndSignature(attributes, signature.signature(), texts);
}

bool NXAccountInfoInterface::SaveLastUID(const std::string& uid) { return account_ && account_->SaveLastUID(uid); }

bool NXAccountInfoInterface::GetLastUID(std::u16string* uid) { return account_ && uid && account_->GetLastUID(uid); }

bool NXAccountInfoInterface::GetUIDL(std::vector<std::u16string>* uids) {
  return account_ && uids && account_->GetUIDL(uids);
}

std::u16string NXAccountInfoInterface::GetFolderPath() const { return account_ ? account_->folder() : std::u16string(); }

bool NXAccountInfoInterface::SaveUIDL(const std::vector<std::u16string>& uids) {
  return account_ && account_->SaveUIDL(uids);
}

bool NXAccountInfoInterface::HasSettingsFile() const { return account_ && account_->HasSettingsFile(); }

bool NXAccountInfoInterface::GetAccountName(std::u16string* folderName) {
  return account_ && folderName && account_->GetFolderName(folderName);
}

NXStorageInterface* NXAccountInfoInterface::OpenStorage() {
  std::u16string path;
  if (!account_ || !account_->StoragePath(&path)) return nullptr;
  NXStorage* storage = NXStorageSet::Instance().OpenStore(path);
  if (!storage) return nullptr;
  // Allocation must not throw here: the store is already open, and the failure branch has to close
  // it again before returning null.
  auto* handle = new (std::nothrow) NXStorageInterface(storage);
  if (!handle) {
    NXStorageSet::Instance().CloseStore(storage);
    SetCorvaneError(CRVN_ERR_ACC_STORAGE_HANDLE);
    return nullptr;
  }
  // The ids are taken from the store only after the handle exists, because the names are written
  // through the handle's root folder.
  NameStandardFolders(handle, storage->TakeUnnamedFolders());
  return handle;
}

// A damaged root index loses the trays' names with the rest; the account
// knows which folders they are.
void NXAccountInfoInterface::NameStandardFolders(NXStorageInterface* storage, const std::vector<uint32_t>& unnamed) {
  // The usual case: no folder lost its name, so opening a store costs no settings read.
  if (unnamed.empty()) return;
  // The store is already open at this point. The error word is put back at the end so that a
  // failure while naming does not show up as an error of OpenStorage.
  const uint32_t saved_error = GetCorvaneError();
  Attributes a;
  // Bits 28 to 31 of mask0, the four tray ids; nothing else is read from the settings.
  a.mask0 = 0xF0000000;
  a.mask1 = 0;
  if (GetAccountInfoAttributes(&a)) {
    const uint32_t trays[] = {a.ulJusinTrayID, a.ulSousinTrayID, a.ulSousinZumiTrayID, a.ulSitagakiTrayID};
    std::unique_ptr<NXFolderInterface> root(storage->OpenRootFolder());
    for (size_t i = 0; root && i < std::size(trays); ++i) {
      // Only a tray the store reported as unnamed gets its standard name; one that still has a
      // name keeps it.
      if (std::find(unnamed.begin(), unnamed.end(), trays[i]) == unnamed.end()) continue;
      NXFolderInterface::FolderAttributes name;
      // The mask limits the write to the name.
      name.mask = NXFolderInterface::kName;
      name.name = kTrayNames[i];
      root->WriteFolderAttributes(trays[i], name);
    }
  }
  SetCorvaneError(saved_error);
}

NXSignatureInterface* NXAccountInfoInterface::OpenSignature() {
  NXSignature* signature = account_ ? account_->OpenSignature() : nullptr;
  return signature ? new NXSignatureInterface(signature) : nullptr;
}

NXClassificationParamInterface* NXAccountInfoInterface::OpenClassificationParamInterface() {
  NXClassificationParam* param = account_ ? account_->OpenClassificationParam() : nullptr;
  return param ? new NXClassificationParamInterface(param) : nullptr;
}

// ---------------------------------------------------------------------------
// Static operations

bool NXAccountInfoInterface::CheckValidChar(const std::u16string& name) {
  // kNameBuffer counts the terminator, so 259 characters is the longest name accepted.
  bool ok = !name.empty() && name != u"." && name != u".." && name.size() < kNameBuffer;
  for (char16_t c : name) {
    if (c < 0x20 || c == 0x7F || std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos) {
      ok = false;
      break;
    }
  }
  // Both the length test and the character scan end here, so every refusal carries the same code.
  if (!ok) SetCorvaneError(CRVN_ERR_ACC_INVALID_CHAR);
  return ok;
}

// Creates the directory, whatever the name suggests: true means it was newly made, false that it
// was already there or could not be created.
bool NXAccountInfoInterface::GetFileAttributesAccountInfo(const std::u16string& path) {
  if (plat::GetFileAttributes(path) == plat::FILE_ATTRIBUTE_DIRECTORY) return false;
  return plat::CreateDirectory(path);
}

NXAccountInfoInterface* NXAccountInfoInterface::OpenAccountInfo(const std::u16string& name,
                                                                const std::u16string& key) {
  // Held until the account is acquired, so Delete cannot remove the folder between the lookup and
  // Acquire.
  std::lock_guard<std::recursive_mutex> lock(g_names_mutex);
  std::u16string root;
  if (!DataRoot(key, &root)) return nullptr;
  NameMap& m = Names();
  if (!m.loaded) {
    bool listed = false;
    LoadNameMap(key, false, nullptr, &listed);
    if (!listed) return nullptr;  // the listing's code stays
  }
  std::u16string folder;
  auto it = m.names.find(name);
  if (it != m.names.end()) {
    folder = it->second;
  } else {
    Trace(u"  --->   rstrName:[" + name + u"]\r\n");
    // The carrier account may be asked for by its phone number.
    char16_t buffer[kNameBuffer] = {};
    // The lookup accepts only an 11-digit number, so an ordinary unknown name ends here with null.
    if (name.size() >= kNameBuffer ||
        !GetAccountNameFromPhoneNumber(name.c_str(), buffer, static_cast<uint32_t>(kNameBuffer))) {
      Trace(u"[DEBUG LOG OpenAccountInfo] return NULL!! \r\n");
      return nullptr;
    }
    // The number led to the account's stored name, which is then looked up like any other.
    // Example: the folder named by the number stores "Mobile"; the number is no key of the map,
    // but "Mobile" is, and it leads back to that folder.
    auto by_number = m.names.find(buffer);
    if (by_number == m.names.end()) {
      Trace(u"[DEBUG LOG OpenAccountInfo] return NULL! \r\n");
      return nullptr;
    }
    folder = by_number->second;
  }
  return NewHandle(NXAccountInfoSet::Instance().Acquire(root + folder));
}

NXAccountInfoInterface* NXAccountInfoInterface::OpenAccountInfoFromPhoneNumber(const std::u16string& number,
                                                                               const std::u16string& key) {
  // The number becomes a folder name. Eleven digits can hold no backslash or dot, so the path
  // stays directly under the data root.
  if (!IsPhoneNumber(number)) {
    Trace(u"** OpenAccountInfoFromPhoneNumber() rstrPhoneNumber is Not 11 chars (" + number + u")\r\n");
    return nullptr;
  }
  return OpenAccountInfoFromFolder(number, key);
}

NXAccountInfoInterface* NXAccountInfoInterface::OpenAccountInfoFromFolder(const std::u16string& folderName,
                                                                          const std::u16string& key) {
  std::u16string root;
  if (!DataRoot(key, &root)) return nullptr;
  const std::u16string path = root + folderName;
  // A missing folder gives null before the account table is asked for it.
  if (plat::GetFileAttributes(path) == plat::INVALID_FILE_ATTRIBUTES) return nullptr;
  return NewHandle(NXAccountInfoSet::Instance().Acquire(path));
}

bool NXAccountInfoInterface::GetAccountNameFromPhoneNumber(const char16_t* number, char16_t* buffer,
                                                           uint32_t size) {
  // Tolerates a null buffer, since it also runs when the arguments themselves are refused.
  auto clear = [&] {
    if (buffer)
      for (uint32_t i = 0; i < size; ++i) buffer[i] = 0;
  };
  if (!number || !buffer || size == 0) {
    clear();
    return false;
  }
  bool terminated = false;
  const std::u16string digits = Bounded(number, kNameBuffer, &terminated);
  if (!terminated || digits.empty()) {
    clear();
    return false;
  }
  NXAccountInfoInterface* account = OpenAccountInfoFromPhoneNumber(digits, u"");
  if (!account) {
    clear();
    return false;
  }
  Attributes a;
  // Bit 10 of the second word is strAccountName; mask0 stays 0, so only that field is read.
  a.mask1 = 1u << 10;
  const bool read = account->GetAccountInfoAttributes(&a);
  // Deleted before the result is judged, so that every way out has released the account.
  delete account;
  if (!read || a.strAccountName.empty()) return false;
  clear();
  // copy writes no terminator; the zeros from clear supply it, hence one character is kept free.
  // Example: size 5 and "Mobile" give "Mobi" and a zero.
  const size_t n = std::min<size_t>(a.strAccountName.size(), size - 1);
  a.strAccountName.copy(buffer, n);
  return true;
}

// For callers with untyped buffers: both must hold char16_t text, and size still counts
// characters, not bytes.
bool NXAccountInfoInterface::GetAccountNameFromPhoneNumber(const void* number, void* buffer, uint32_t size) {
  return GetAccountNameFromPhoneNumber(static_cast<const char16_t*>(number), static_cast<char16_t*>(buffer), size);
}

// Searches the files, not the name map, so a name changed by Rename alone is not found here. The
// first match in listing order wins. An empty name clears *number; a search without a match leaves
// it unchanged.
bool NXAccountInfoInterface::GetAccountPhoneNumberFromName(const std::u16string& name, std::u16string* number,
                                                           const std::u16string& key) {
  if (name.empty()) {
    number->clear();
    return false;
  }
  std::u16string root;
  std::vector<std::u16string> folders;
  if (!DataRoot(key, &root) || !ListAccountFolders(key, &folders)) return false;
  for (const std::u16string& d : folders) {
    if (plat::GetFileAttributes(root + d + u"\\AccountInfo.ini") == plat::INVALID_FILE_ATTRIBUTES) continue;
    std::u16string stored;
    if (ReadAccountName(root + d, &stored) && stored == name) {
      *number = d;
      return true;
    }
  }
  return false;
}

// Compares folder names, not account names, exactly and with regard to case, against a fresh
// listing.
bool NXAccountInfoInterface::IsExistAccount(std::u16string folderName, const std::u16string& key) {
  std::vector<std::u16string> folders;
  if (!ListAccountFolders(key, &folders)) return false;
  for (const std::u16string& d : folders)
    if (d == folderName) return true;
  return false;
}

// Rebuilds the map from the files, so names held only in memory are dropped. The names are
// appended to *names, which is not emptied first.
bool NXAccountInfoInterface::GetAccountNameList(std::vector<std::u16string>* names, const std::u16string& key) {
  std::lock_guard<std::recursive_mutex> lock(g_names_mutex);
  return names && LoadNameMap(key, true, names);
}

namespace {

NXAccountInfoInterface* CreateAccount(const std::u16string& name, const std::u16string& key, bool feed) {
  if (!NXAccountInfoInterface::CheckValidChar(name)) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(g_names_mutex);
  std::u16string root;
  if (!DataRoot(key, &root)) return nullptr;
  NameMap& m = Names();
  // Clashes are found in the folder set: know the folders first.
  if (!m.loaded) LoadNameMap(key, false, nullptr);
  std::u16string folder = name;
  // A feed takes its name as the folder name even when that folder exists. For other accounts the
  // folder can be taken while the name is free, as when folder Work belongs to an account stored
  // as "Home".
  if (!feed && m.folders.count(folder)) {
    folder.clear();
    // The set already holds the plain name, so at most size - 1 of these size candidates can be
    // taken and one is free. Example: with Work and Work(2), n runs from 2 to 3 and Work(3) is
    // chosen.
    for (size_t n = 2; n <= m.folders.size() + 1; ++n) {
      std::u16string candidate = name + u"(";
      for (char c : std::to_string(n)) candidate.push_back(static_cast<char16_t>(c));
      candidate += u")";
      if (!m.folders.count(candidate)) {
        folder = candidate;
        break;
      }
    }
    // The suffix can push a name over the limit: 258 characters with "(2)" make 261 and are
    // refused.
    if (folder.empty() || !NXAccountInfoInterface::CheckValidChar(folder)) return nullptr;
  }
  NXAccountInfo* account = NXAccountInfoSet::Instance().CreateAccountFolder(root + folder);
  // The map is changed only after the folder has been created, so a failure leaves no entry
  // without a folder.
  if (!account) return nullptr;
  if (feed) {
    m.names.insert_or_assign(name, name);
  } else {
    // The account keeps the name asked for, while the folder may carry a number: Work -> Work(2).
    m.names.insert_or_assign(name, folder);
    m.folders.insert(folder);
  }
  return new NXAccountInfoInterface(account);
}

}  // namespace

NXAccountInfoInterface* NXAccountInfoInterface::Create(const std::u16string& name, const std::u16string& key) {
  return CreateAccount(name, key, false);
}

NXAccountInfoInterface* NXAccountInfoInterface::CreateFeed(const std::u16string& name, const std::u16string& key) {
  return CreateAccount(name, key, true);
}

// Changes the name map only: the folder keeps its name and AccountInfo.ini is not written here. A
// new name already in the map is refused, which includes renaming an account to its present name.
bool NXAccountInfoInterface::Rename(const std::u16string& oldName, const std::u16string& newName) {
  std::lock_guard<std::recursive_mutex> lock(g_names_mutex);
  NameMap& m = Names();
  if (m.names.count(newName)) return false;
  auto it = m.names.find(oldName);
  if (it == m.names.end()) return false;
  // Copied first, because the erase below invalidates the iterator.
  const std::u16string folder = it->second;
  m.names.erase(it);
  m.names.emplace(newName, folder);
  // The next load merges the folders in without clearing, so the new entry stays.
  m.loaded = false;
  return true;
}

bool NXAccountInfoInterface::Delete(const std::u16string& name, const std::u16string& key) {
  std::lock_guard<std::recursive_mutex> lock(g_names_mutex);
  std::u16string root;
  if (!DataRoot(key, &root)) return false;
  NameMap& m = Names();
  auto it = m.names.find(name);
  if (it == m.names.end()) return false;
  const std::u16string folder = it->second;
  const std::u16string path = root + folder;
  NXAccountInfoSet& set = NXAccountInfoSet::Instance();
  // Asked first so that an account still in use gets its own error code and its folder is left
  // alone.
  if (!set.CanDeleteAccountFolder(path)) {
    SetCorvaneError(CRVN_ERR_ACC_IN_USE);
    return false;
  }
  if (!set.DeleteAccountFolder(path)) {
    SetCorvaneError(CRVN_ERR_ACC_DELETE);
    return false;
  }
  // The entries go only after the folder is gone, so an account that could not be deleted can
  // still be opened. They are erased by key, which holds good even if the map was replaced
  // meanwhile.
  m.folders.erase(folder);
  m.names.erase(name);
  return true;
}

// ---------------------------------------------------------------------------
// NXAccountCreator

namespace {

bool CreateStandardFolders(const std::u16string& name, const std::u16string& key, bool feed) {
  // Opening is the test for a taken name, and it also loads the name map CreateAccount relies on.
  // The handle is deleted at once to release its reference.
  if (NXAccountInfoInterface* existing = NXAccountInfoInterface::OpenAccountInfo(name, key)) {
    delete existing;
    return false;
  }
  NXAccountInfoInterface* account =
      feed ? NXAccountInfoInterface::CreateFeed(name, key) : NXAccountInfoInterface::Create(name, key);
  if (!account) return false;
  std::vector<uint32_t> ids;
  {
    // The inner block closes the root folder, then the store, before the tray ids are saved and
    // the account handle is deleted.
    std::unique_ptr<NXStorageInterface> store(account->OpenStorage());
    std::unique_ptr<NXFolderInterface> root(store ? store->OpenRootFolder() : nullptr);
    for (const char16_t* tray : kTrayNames) {
      uint32_t id = 0;
      // Stops at the first failure, so ids holds an unbroken run from the inbox on and its size
      // alone tells whether all four trays exist.
      if (!root || !root->CreateFolder(tray, &id)) break;
      ids.push_back(id);
    }
  }
  bool ok = ids.size() == 4;
  if (ok) {
    NXAccountInfoInterface::Attributes a;
    a.mask0 = 0xF0000000;
    a.mask1 = 0;
    a.ulJusinTrayID = ids[0];
    a.ulSousinTrayID = ids[1];
    a.ulSousinZumiTrayID = ids[2];
    a.ulSitagakiTrayID = ids[3];
    // Records the ids the store gave out, by which NameStandardFolders later recognises the trays.
    ok = account->SetAccountInfoAttributes(a);
  }
  delete account;
  return ok;
}

}  // namespace

bool NXAccountCreator::HasRoomForAccount() {
  uint64_t free_bytes = 0;
  // Free space that cannot be read counts as too little; exactly the floor is enough.
  if (NXGU_StoreFreeSpace(&free_bytes) && free_bytes >= kNXAccountFreeFloor) return true;
  SetCorvaneError(CRVN_ERR_ACC_NO_SPACE);
  return false;
}

bool NXAccountCreator::CreateFolders(const std::u16string& name) { return CreateStandardFolders(name, u"", false); }

bool NXAccountCreator::CreateFeedFolders(const std::u16string& name, const std::u16string& key) {
  return CreateStandardFolders(name, key, true);
}
