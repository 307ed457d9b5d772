// AccountInfo.ini is a settings file of NXProfileManipulator; LastUID.ini
// holds the last UID as UTF-16LE without line end; UID.list one UTF-16LE
// UID per line, each ended by CR LF. Neither has a byte-order mark.
#include "corvane/store/NXAccountInfo.h"

#include <cstdio>
#include <iterator>
#include <optional>

#include "corvane/store/AccountErrorCodes.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXAccountCommit.h"
#include "corvane/store/NXCommitSync.h"
#include "corvane/store/NXClassificationParam.h"
#include "corvane/store/NXFileUtil.h"
#include "corvane/store/NXMessageStoreIO.h"
#include "corvane/store/NXSignature.h"
#include "corvane/store/RegistryValues.h"
#include "platform/files/Files.h"
#include "platform/text/CodePage.h"

namespace {

using A = NXAccountInfoInterface::Attributes;
using Item = NXProfileManipulator::ProfileItem;

// The keys naming the account's sub-folders, kept from attribute reads.
constexpr const char16_t* kSubFolderKeys[] = {u"strStorageDirName", u"strClassificationDirName",
                                              u"strSignatureDirName"};

enum class Kind { kText, kNumber, kFlag, kSigned, kGuid };

struct Field {
  uint32_t word;
  uint32_t bit;
  const char16_t* key;
  Kind kind;
  uint32_t def;
  std::u16string A::*text;
  uint32_t A::*number;
  bool A::*flag;
  int32_t A::*snum;
};

constexpr Field T(uint32_t w, uint32_t b, const char16_t* k, std::u16string A::*m) {
  return {w, b, k, Kind::kText, 0, m, nullptr, nullptr, nullptr};
}
constexpr Field N(uint32_t w, uint32_t b, const char16_t* k, uint32_t d, uint32_t A::*m) {
  return {w, b, k, Kind::kNumber, d, nullptr, m, nullptr, nullptr};
}
constexpr Field F(uint32_t w, uint32_t b, const char16_t* k, uint32_t d, bool A::*m) {
  return {w, b, k, Kind::kFlag, d, nullptr, nullptr, m, nullptr};
}

// In the order of the record (word 0 bit 0 first).
const Field kFields[] = {
    T(0, 0, u"strSenderName", &A::strSenderName),
    T(0, 1, u"strSenderAddress", &A::strSenderAddress),
    T(0, 2, u"strPopServerName", &A::strPopServerName),
    N(0, 3, u"uiPopServerPort", 110, &A::uiPopServerPort),
    T(0, 4, u"strPopUserName", &A::strPopUserName),
    T(0, 5, u"strPopPasswd", &A::strPopPasswd),
    F(0, 6, u"bAPOPEnabled", 0, &A::bAPOPEnabled),
    F(0, 7, u"bPopPasswdSavingEnabled", 0, &A::bPopPasswdSavingEnabled),
    F(0, 8, u"bMessageLeavingEnabled", 0, &A::bMessageLeavingEnabled),
    F(0, 9, u"bPartialRetrievingEnabled", 0, &A::bPartialRetrievingEnabled),
    N(0, 10, u"uiPartialRetrievingLines", 10, &A::uiPartialRetrievingLines),
    T(0, 11, u"strSmtpServerName", &A::strSmtpServerName),
    N(0, 12, u"uiSmtpServerPort", 25, &A::uiSmtpServerPort),
    F(0, 13, u"bUseSameUserPass", 0, &A::bUseSameUserPass),
    T(0, 14, u"strSmtpUserName", &A::strSmtpUserName),
    T(0, 15, u"strSmtpPasswd", &A::strSmtpPasswd),
    F(0, 16, u"bSmtpPasswdSavingEnabled", 0, &A::bSmtpPasswdSavingEnabled),
    {0, 17, u"guidNetworkSetting", Kind::kGuid, 0, nullptr, nullptr, nullptr, nullptr},
    F(0, 18, u"bAutoMailRetrievingEnabled", 0, &A::bAutoMailRetrievingEnabled),
    F(0, 19, u"bPopBeforeSmtpEnabled", 0, &A::bPopBeforeSmtpEnabled),
    N(0, 20, u"ulPopBeforeSmtpLatencySec", 2, &A::ulPopBeforeSmtpLatencySec),
    F(0, 21, u"bSmtpAuthEnabled", 0, &A::bSmtpAuthEnabled),
    F(0, 22, u"bSendMessageInAMinuteEnabled", 1, &A::bSendMessageInAMinuteEnabled),
    F(0, 23, u"bRemoveOldMessageEnabled", 0, &A::bRemoveOldMessageEnabled),
    N(0, 24, u"ulRemoveOldMessageCnt", 500, &A::ulRemoveOldMessageCnt),
    T(0, 25, u"strLastUid", &A::strLastUid),
    F(0, 26, u"bAutoMailRetrievingRetryEnabled", 0, &A::bAutoMailRetrievingRetryEnabled),
    N(0, 27, u"uiAutoMailRetrievingRetryCnt", 1, &A::uiAutoMailRetrievingRetryCnt),
    N(0, 28, u"ulJusinTrayID", 1, &A::ulJusinTrayID),
    N(0, 29, u"ulSousinTrayID", 2, &A::ulSousinTrayID),
    N(0, 30, u"ulSousinZumiTrayID", 3, &A::ulSousinZumiTrayID),
    N(0, 31, u"ulSitagakiTrayID", 4, &A::ulSitagakiTrayID),
    F(1, 1, u"bKaccount", 0, &A::bKaccount),
    {1, 2, u"iUseSignature", Kind::kSigned, 1, nullptr, nullptr, nullptr, &A::iUseSignature},
    F(1, 3, u"bUseSignature", 1, &A::bUseSignature),
    F(1, 4, u"bJunkaiJushinEnabled", 1, &A::bJunkaiJushinEnabled),
    F(1, 5, u"bSmtpSvrAuthEnabled", 0, &A::bSmtpSvrAuthEnabled),
    F(1, 6, u"bUseQuotationEnabled", 1, &A::bUseQuotationEnabled),
    F(1, 8, u"bPeriodicRetrievingEnabled", 0, &A::bPeriodicRetrievingEnabled),
    F(1, 9, u"bSSLEnabled", 0, &A::bSSLEnabled),
    T(1, 10, u"strAccountName", &A::strAccountName),
};

bool Selected(const Field& f, const A& a) { return ((f.word == 0 ? a.mask0 : a.mask1) >> f.bit) & 1u; }

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Leading hex digits, as the C library reads them (wrapping to 32 bits).
uint32_t HexPrefix(std::u16string_view s) {
  uint32_t v = 0;
  for (char16_t c : s) {
    const int d = HexDigit(c);
    if (d < 0) break;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  return v;
}

std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

constexpr char16_t kUidListFile[] = u"\\UID.list";
constexpr char16_t kLastUidFile[] = u"\\LastUID.ini";

std::string UIDListBytes(const std::vector<std::u16string>& uids) {
  std::u16string text;
  for (const std::u16string& uid : uids) {
    text += uid;
    text += u"\r\n";
  }
  return NXGU_Utf16LeBytes(text);
}

// The code a failed write of UID.list reports.
uint32_t UIDListCode(uint32_t r) {
  return r == CRVN_ERR_STG_DISK_FULL || r == CRVN_ERR_ACC_UIDL_CREATE ? r : CRVN_ERR_ACC_UIDL_WRITE;
}

// LastUID.ini's bytes for a code page 932 UID; false with the code set.
bool LastUIDBytes(const std::string& uid, std::string* bytes) {
  std::u16string wide;
  if (!uid.empty()) {
    const int n = plat::MultiByteToWideChar(plat::CP_ACP, 0, uid.data(), static_cast<int>(uid.size()), nullptr, 0);
    if (n <= 0) {
      SetCorvaneError(CRVN_ERR_ACC_UID_LENGTH);
      return false;
    }
    wide.resize(static_cast<size_t>(n));
    if (plat::MultiByteToWideChar(plat::CP_ACP, 0, uid.data(), static_cast<int>(uid.size()), wide.data(), n) != n) {
      SetCorvaneError(CRVN_ERR_ACC_UID_CONVERT);
      return false;
    }
  }
  *bytes = NXGU_Utf16LeBytes(wide);
  return true;
}

bool ReadUnits(const std::u16string& path, std::u16string* units, bool* opened) {
  std::FILE* f = plat::WFopen(path, u"rb");
  *opened = f != nullptr;
  if (!f) return false;
  std::string bytes;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  std::fclose(f);
  *units += NXGU_Utf16LeUnits(bytes);
  return true;
}

}  // namespace

bool NXAccountDataRoot(const std::u16string& key, std::u16string* root) {
  const bool program = key.empty() || key == kNXProgramKey;
  if (GetRegistryValue(plat::HKEY_CURRENT_USER, program ? std::u16string(kNXProgramKey) : key, u"DataPath", root))
    return true;
  // A registry file that was damaged or lost takes the path with it; the
  // accounts at the default data folder are still the person's.
  if (!program) return false;
  const uint32_t attributes = plat::GetFileAttributes(kNXDefaultDataRoot);
  if (attributes == plat::INVALID_FILE_ATTRIBUTES || !(attributes & plat::FILE_ATTRIBUTE_DIRECTORY)) return false;
  *root = kNXDefaultDataRoot;
  return true;
}

std::u16string NXGuidToText(const NXGuid& g) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%x-%x-%x-%02x%02x-%02x%02x%02x%02x%02x%02x", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return Ascii(buf);
}

bool NXGuidFromText(const std::u16string& text, NXGuid* guid) {
  NXGuid g;
  std::u16string_view rest(text);
  uint32_t parts[3];
  for (uint32_t& p : parts) {
    const size_t dash = rest.find(u'-');
    if (dash == std::u16string_view::npos) {
      SetCorvaneError(CRVN_ERR_ACC_BAD_GUID);
      return false;
    }
    p = HexPrefix(rest.substr(0, dash));
    rest = rest.substr(dash + 1);
  }
  g.Data1 = parts[0];
  g.Data2 = static_cast<uint16_t>(parts[1]);
  g.Data3 = static_cast<uint16_t>(parts[2]);
  std::u16string digits(rest);
  const size_t dash = digits.find(u'-');
  if (dash != std::u16string::npos) digits.erase(dash, 1);
  // At most the 8 bytes of Data4: a longer text is not a GUID.
  if (digits.empty() || digits.size() / 2 > 8) {
    SetCorvaneError(CRVN_ERR_ACC_BAD_GUID);
    return false;
  }
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    const int hi = HexDigit(digits[i]);
    const int lo = HexDigit(digits[i + 1]);
    if (hi < 0 || lo < 0) {
      SetCorvaneError(CRVN_ERR_ACC_BAD_GUID);
      return false;
    }
    g.Data4[i / 2] = static_cast<uint8_t>(hi << 4 | lo);
  }
  *guid = g;
  return true;
}

NXAccountInfo::NXAccountInfo(std::u16string folder)
    : folder_(std::move(folder)), profile_(folder_.empty() ? std::u16string() : folder_ + u"\\AccountInfo.ini") {
  if (folder_.empty())
    SetCorvaneError(CRVN_ERR_ACC_EMPTY_PATH);
  else
    NXAccountCommit::Recover(folder_);
}

bool NXAccountInfo::GetAccountInfoAttributes(Attributes* a) {
  if (a->mask0 == 0 && a->mask1 == 0) {
    SetCorvaneError(CRVN_ERR_ACC_GET_NO_MASK);
    return false;
  }
  items_.clear();
  std::vector<const Field*> fields;
  for (const Field& f : kFields) {
    if (!Selected(f, *a)) continue;
    fields.push_back(&f);
    Item item{f.key, u"", 0, 0, Item::kText};
    if (f.kind == Kind::kNumber || f.kind == Kind::kSigned) item = {f.key, u"", f.def, 0, Item::kNumber};
    if (f.kind == Kind::kFlag) item = {f.key, u"", 0, static_cast<uint8_t>(f.def), Item::kFlag};
    items_.push_back(std::move(item));
  }
  // The sub-folder names come along in the same pass: opening the account's
  // signatures or store right after then needs no second read.
  for (const char16_t* key : kSubFolderKeys) items_.push_back({key, u"", 0, 0, Item::kText});
  const uint64_t change = plat::ChangeCount(profile_.path());
  if (!profile_.ReadItems(&items_)) return false;
  {
    std::lock_guard<std::mutex> lock(names_mutex_);
    names_.known = true;
    names_.change = change;
    for (size_t k = 0; k < std::size(kSubFolderKeys); ++k) names_.values[k] = items_[fields.size() + k].text;
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    const Field& f = *fields[i];
    const Item& item = items_[i];
    switch (f.kind) {
      case Kind::kText: a->*f.text = item.text; break;
      case Kind::kNumber: a->*f.number = item.number; break;
      case Kind::kSigned: a->*f.snum = static_cast<int32_t>(item.number); break;
      case Kind::kFlag: a->*f.flag = item.flag != 0; break;
      case Kind::kGuid: NXGuidFromText(item.text, &a->guidNetworkSetting); break;  // a bad text keeps the GUID
    }
  }
  items_.clear();
  a->mask0 = a->mask1 = 0;
  return true;
}

bool NXAccountInfo::SetAccountInfoAttributes(Attributes& a) { return SetAttributesAndSignature(a, nullptr, {}); }

bool NXAccountInfo::SetAttributesAndSignature(Attributes& a, NXSignature* signature,
                                              const NXSignatureInterface::Attributes& texts) {
  if (a.mask0 == 0 && a.mask1 == 0) {
    SetCorvaneError(CRVN_ERR_ACC_SET_NO_MASK);
    return false;
  }
  std::vector<Item> items;
  for (const Field& f : kFields) {
    if (!Selected(f, a)) continue;
    switch (f.kind) {
      case Kind::kText: items.push_back({f.key, a.*f.text, 0, 0, Item::kText}); break;
      case Kind::kNumber: items.push_back({f.key, u"", a.*f.number, 0, Item::kNumber}); break;
      case Kind::kSigned: items.push_back({f.key, u"", static_cast<uint32_t>(a.*f.snum), 0, Item::kNumber}); break;
      case Kind::kFlag: items.push_back({f.key, u"", 0, static_cast<uint8_t>(a.*f.flag ? 1 : 0), Item::kFlag}); break;
      case Kind::kGuid: items.push_back({f.key, NXGuidToText(a.guidNetworkSetting), 0, 0, Item::kText}); break;
    }
  }
  a.mask0 = a.mask1 = 0;
  // One commit for both: every new file written beside its file and synced
  // (with more than one, together with the mark that makes them one
  // commit), then the renames, then each folder synced once.
  NXCommitSync sync;
  bool ok = profile_.PrepareItems(items, sync);
  if (ok && signature && !signature->Prepare(texts, sync)) {
    profile_.DropItems();
    return false;
  }
  if (!ok) return Failed();
  const bool settingsWritten = profile_.Prepared();
  std::vector<std::u16string> files = signature ? signature->Files(texts) : std::vector<std::u16string>{};
  const bool signatureWritten = !files.empty();
  if (settingsWritten) files.push_back(profile_.path());
  if (files.empty()) {  // the files hold every value
    profile_.DropItems();
    return true;
  }
  std::optional<NXAccountCommit> commit;
  if (files.size() > 1) {
    // The mark, the new files and their names become durable together.
    commit.emplace(folder_);
    if (!commit->Mark(files, sync) || !sync.Run()) {
      commit->Unmark();
      profile_.DropItems();
      if (signature) signature->Drop(texts);
      return Failed();
    }
  } else {
    sync.Run();  // a failure surfaces in the move
  }
  if (!profile_.PlaceItems()) {
    // Nothing is in place yet: the commit is taken back.
    if (commit) commit->Unmark();
    if (signature) signature->Drop(texts);
    return Failed();
  }
  // The settings are in place: a signature that cannot follow now does at
  // the next opening, from the mark.
  if (signatureWritten && !signature->Place(texts)) return false;
  NXCommitSync folders;
  if (settingsWritten) folders.AddFolder(folder_);
  if (signatureWritten) folders.AddFolder(signature->folder());
  folders.Run();
  if (commit) commit->Unmark();
  return true;
}

bool NXAccountInfo::Failed() {
  if (GetCorvaneError() != CRVN_ERR_PRF_NO_SPACE_BATCH) SetCorvaneError(CRVN_ERR_ACC_SET_FAILED);
  return false;
}

bool NXAccountInfo::SaveLastUID(const std::string& uid) {
  std::string bytes;
  if (!LastUIDBytes(uid, &bytes)) return false;
  // Through the safe replacement: a failed or cut write keeps the old file,
  // which a later retrieval trusts to know what it already holds.
  // An unopenable file fails without a code (0); a failed write reports one.
  const uint32_t r = nxstore::ReplaceFileContent(folder_ + kLastUidFile, bytes, 0, CRVN_ERR_ACC_UIDL_WRITE);
  if (r == CRVN_SUCCESS) return true;
  if (r != 0) SetCorvaneError(r);
  return false;
}

bool NXAccountInfo::GetLastUID(std::u16string* uid) {
  std::u16string units;
  bool opened = false;
  if (ReadUnits(folder_ + kLastUidFile, &units, &opened)) {
    if (units.empty()) {
      SetCorvaneError(CRVN_ERR_ACC_LASTUID_EMPTY);
      return false;
    }
    const size_t lf = units.find(u'\n');
    *uid = lf == std::u16string::npos ? units : units.substr(0, lf + 1);
    return true;
  }
  // An account from before LastUID.ini keeps the UID in its settings.
  Attributes a;
  a.mask0 = 1u << 25;
  if (!GetAccountInfoAttributes(&a)) return false;
  *uid = a.strLastUid;
  return true;
}

bool NXAccountInfo::GetUIDL(std::vector<std::u16string>* uids) {
  std::u16string units;
  bool opened = false;
  if (!ReadUnits(folder_ + kUidListFile, &units, &opened)) return true;
  size_t pos = 0;
  while (pos < units.size()) {
    const size_t lf = units.find(u'\n', pos);
    std::u16string line = units.substr(pos, lf == std::u16string::npos ? std::u16string::npos : lf + 1 - pos);
    pos = lf == std::u16string::npos ? units.size() : lf + 1;
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, u"\r\n") == 0) line.resize(line.size() - 2);
    if (!line.empty()) uids->push_back(std::move(line));
  }
  return true;
}

bool NXAccountInfo::SaveUIDL(const std::vector<std::u16string>& uids) {
  // Through the safe replacement, never rewritten in place: a cut list would
  // read back as valid and make held mail new again.
  const uint32_t r = nxstore::ReplaceFileContent(folder_ + kUidListFile, UIDListBytes(uids), CRVN_ERR_ACC_UIDL_CREATE,
                                                 CRVN_ERR_ACC_UIDL_WRITE);
  if (r == CRVN_SUCCESS) return true;
  SetCorvaneError(UIDListCode(r));
  return false;
}

bool NXAccountInfo::WriteUIDFiles(const std::vector<std::u16string>& uids, const std::string& lastUid,
                                  NXCommitSync& sync) {
  std::string last;
  if (!LastUIDBytes(lastUid, &last)) return false;
  uint32_t r = nxstore::WriteTempFile(folder_ + kUidListFile, UIDListBytes(uids), CRVN_ERR_ACC_UIDL_CREATE,
                                      CRVN_ERR_ACC_UIDL_WRITE);
  if (r != CRVN_SUCCESS) {
    SetCorvaneError(UIDListCode(r));
    return false;
  }
  r = nxstore::WriteTempFile(folder_ + kLastUidFile, last, CRVN_ERR_ACC_UIDL_WRITE, CRVN_ERR_ACC_UIDL_WRITE);
  if (r != CRVN_SUCCESS) {
    plat::DeleteFile(folder_ + kUidListFile + u"_tmp");
    SetCorvaneError(r);
    return false;
  }
  for (const char16_t* name : {kUidListFile, kLastUidFile}) sync.AddFile(folder_ + name + u"_tmp");
  sync.AddFolder(folder_);
  return true;
}

bool NXAccountInfo::PlaceUIDFiles() {
  // Each a rename over its file: the file holds the old list or the new at
  // every moment. The data is durable already; the folder sync makes the
  // names so.
  for (const char16_t* name : {kUidListFile, kLastUidFile}) {
    const std::u16string path = folder_ + name;
    if (NXGU_SwapFile(path, path + u"_tmp") != CRVN_SUCCESS) {
      SetCorvaneError(CRVN_ERR_ACC_UIDL_WRITE);
      return false;
    }
  }
  if (plat::SyncDirectory(folder_)) return true;
  SetCorvaneError(CRVN_ERR_ACC_UIDL_WRITE);
  return false;
}

void NXAccountInfo::DropUIDFiles() {
  for (const char16_t* name : {kUidListFile, kLastUidFile}) plat::DeleteFile(folder_ + name + u"_tmp");
}

bool NXAccountInfo::RememberedSubFolder(const char16_t* key, std::u16string* value) {
  std::lock_guard<std::mutex> lock(names_mutex_);
  if (!names_.known) return false;
  for (size_t k = 0; k < std::size(kSubFolderKeys); ++k) {
    if (std::u16string_view(key) != kSubFolderKeys[k]) continue;
    // Any write, move or delete of the file since the read changes the count.
    if (plat::ChangeCount(profile_.path()) != names_.change) return false;
    *value = names_.values[k];
    return true;
  }
  return false;
}

bool NXAccountInfo::SubFolder(const char16_t* key, const char16_t* def, uint32_t code, std::u16string* path) {
  std::u16string value;
  if (RememberedSubFolder(key, &value)) {
    if (value.empty()) value = def;
  } else if (!profile_.GetPrivateProfileString(key, def, &value)) {
    const uint32_t last = GetCorvaneError();
    if (last < CRVN_ERR_PRF_KEY_HAS_EQUALS || last > CRVN_ERR_PRF_BATCH_REPLACE) SetCorvaneError(code);
    return false;
  }
  // The value comes from a file: it must name a folder inside the account.
  if (value.empty() || !NXAccountInfoInterface::CheckValidChar(value)) {
    SetCorvaneError(code);
    return false;
  }
  *path = folder_ + u"\\" + value;
  return true;
}

bool NXAccountInfo::StoragePath(std::u16string* path) {
  return SubFolder(u"strStorageDirName", u"Storage", CRVN_ERR_ACC_STORAGE_KEY, path);
}

NXSignature* NXAccountInfo::OpenSignature() {
  std::u16string path;
  if (!SubFolder(u"strSignatureDirName", u"Signature", CRVN_ERR_ACC_SIGNATURE_KEY, &path)) return nullptr;
  return NXSignatureSet::Instance().Open(path);
}

NXClassificationParam* NXAccountInfo::OpenClassificationParam() {
  std::u16string path;
  if (!SubFolder(u"strClassificationDirName", u"Classification", CRVN_ERR_ACC_RULES_KEY, &path)) return nullptr;
  return NXClassificationParamSet::Instance().Acquire(path);
}

bool NXAccountInfo::HasSettingsFile() const {
  if (folder_.empty()) return false;
  const std::u16string file = folder_ + u"\\AccountInfo.ini";
  return plat::GetFileAttributes(file) != plat::INVALID_FILE_ATTRIBUTES ||
         plat::GetFileAttributes(file + u"_tmp") != plat::INVALID_FILE_ATTRIBUTES;
}

bool NXAccountInfo::GetFolderName(std::u16string* name) const {
  const size_t cut = folder_.find_last_of(u'\\');
  std::u16string last = cut == std::u16string::npos ? folder_ : folder_.substr(cut + 1);
  if (last.empty()) {
    SetCorvaneError(CRVN_ERR_ACC_FOLDER_NAME);
    return false;
  }
  *name = std::move(last);
  return true;
}
