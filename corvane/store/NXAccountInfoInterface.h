// The exported handle on one mail or feed account, its settings record, and
// the static operations that find, create, rename, delete and list accounts.
// An account is a folder under the data root (registry value "DataPath");
// every handle on one folder shares one account object. Handles returned by
// the static operations are the caller's to delete.
//
// Thread-safety: the account table and the name map are locked in-process;
// settings files are locked across processes by the profile store. A handle
// is used by one thread at a time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "corvane/store/CorvaneApi.h"
#include "corvane/store/NXSignatureInterface.h"

class NXAccountInfo;
class NXStorageInterface;
class NXSignatureInterface;
class NXClassificationParamInterface;

// A network (data connection) id.
struct NXGuid {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  uint8_t Data4[8] = {};
  bool operator==(const NXGuid&) const = default;
};

class CORVANE_API NXAccountInfoInterface {
 public:
  // All settings of one account. A read or write touches only the fields
  // whose bit is set in mask0/mask1 (the comment gives word:bit); both masks
  // are cleared by a successful read and by every write. Member names are the
  // keys of AccountInfo.ini.
  struct Attributes {
    uint32_t mask0 = 0;
    uint32_t mask1 = 0;
    std::u16string strSenderName;             // 0:0
    std::u16string strSenderAddress;          // 0:1
    std::u16string strPopServerName;          // 0:2
    uint32_t uiPopServerPort = 0;             // 0:3  default 110
    std::u16string strPopUserName;            // 0:4
    std::u16string strPopPasswd;              // 0:5
    bool bAPOPEnabled = false;                // 0:6
    bool bPopPasswdSavingEnabled = false;     // 0:7
    bool bMessageLeavingEnabled = false;      // 0:8
    bool bPartialRetrievingEnabled = false;   // 0:9
    uint32_t uiPartialRetrievingLines = 0;    // 0:10 default 10
    std::u16string strSmtpServerName;         // 0:11
    uint32_t uiSmtpServerPort = 0;            // 0:12 default 25
    bool bUseSameUserPass = false;            // 0:13
    std::u16string strSmtpUserName;           // 0:14
    std::u16string strSmtpPasswd;             // 0:15
    bool bSmtpPasswdSavingEnabled = false;    // 0:16
    NXGuid guidNetworkSetting;                // 0:17 kept as it was when absent
    bool bAutoMailRetrievingEnabled = false;  // 0:18
    bool bPopBeforeSmtpEnabled = false;       // 0:19
    uint32_t ulPopBeforeSmtpLatencySec = 0;   // 0:20 default 2
    bool bSmtpAuthEnabled = false;            // 0:21
    bool bSendMessageInAMinuteEnabled = false;  // 0:22 default 1
    bool bRemoveOldMessageEnabled = false;    // 0:23
    uint32_t ulRemoveOldMessageCnt = 0;       // 0:24 default 500
    std::u16string strLastUid;                // 0:25
    bool bAutoMailRetrievingRetryEnabled = false;  // 0:26
    uint32_t uiAutoMailRetrievingRetryCnt = 0;     // 0:27 default 1
    uint32_t ulJusinTrayID = 0;               // 0:28 inbox, default 1
    uint32_t ulSousinTrayID = 0;              // 0:29 outbox, default 2
    uint32_t ulSousinZumiTrayID = 0;          // 0:30 sent, default 3
    uint32_t ulSitagakiTrayID = 0;            // 0:31 drafts, default 4
    uint32_t ulPartialTrayID = 0x10001;       // not stored
    uint32_t ulUnreadTrayID = 0x10002;        // not stored
    bool bKaccount = false;                   // 1:1 the carrier's account
    int32_t iUseSignature = 0;                // 1:2 default 1
    bool bUseSignature = false;               // 1:3 default 1
    bool bJunkaiJushinEnabled = false;        // 1:4 default 1
    bool bSmtpSvrAuthEnabled = false;         // 1:5
    bool bUseQuotationEnabled = false;        // 1:6 default 1
    bool bPeriodicRetrievingEnabled = false;  // 1:8
    bool bSSLEnabled = false;                 // 1:9
    std::u16string strAccountName;            // 1:10
  };

  explicit NXAccountInfoInterface(NXAccountInfo* account);
  ~NXAccountInfoInterface();
  NXAccountInfoInterface(const NXAccountInfoInterface&) = delete;
  NXAccountInfoInterface& operator=(const NXAccountInfoInterface&) = delete;

  bool GetAccountInfoAttributes(Attributes* attributes) const;
  bool SetAccountInfoAttributes(Attributes& attributes);
  // The attributes and the masked texts of `signature` (this account's) as
  // one commit: what the account sheet's OK writes.
  bool SetAccountInfoAndSignature(Attributes& attributes, NXSignatureInterface& signature,
                                  const NXSignatureInterface::Attributes& texts);
  // The last POP UID (code page 932 text) and the UID list of the server.
  bool SaveLastUID(const std::string& uid);
  bool GetLastUID(std::u16string* uid);
  // Appends the stored UIDs to *uids.
  bool GetUIDL(std::vector<std::u16string>* uids);
  bool SaveUIDL(const std::vector<std::u16string>& uids);
  // The account folder's device path (empty for an empty handle): the
  // retrievers keep their lock and batch journal by it.
  std::u16string GetFolderPath() const;
  // Inside the library: the account behind the handle (null for an empty one).
  NXAccountInfo* GetAccountInfo() const { return account_; }
  // The account's folder name (for a carrier account, its phone number).
  bool GetAccountName(std::u16string* folderName);
  // False when the account's settings file is gone: its folder and mail
  // are there, but nothing of it can be read or written.
  bool HasSettingsFile() const;
  // New handles on the account's message store, signatures and rules.
  NXStorageInterface* OpenStorage();
  NXSignatureInterface* OpenSignature();
  NXClassificationParamInterface* OpenClassificationParamInterface();

  // Static operations; an empty key means the program key.
  static NXAccountInfoInterface* OpenAccountInfo(const std::u16string& name, const std::u16string& key);
  // The account in the folder named by an 11-digit phone number.
  static NXAccountInfoInterface* OpenAccountInfoFromPhoneNumber(const std::u16string& number,
                                                                const std::u16string& key);
  // Copies the account name of the phone-number account into buffer (of
  // `size` characters, always terminated; a longer name is cut).
  static bool GetAccountNameFromPhoneNumber(const char16_t* number, char16_t* buffer, uint32_t size);
  static bool GetAccountNameFromPhoneNumber(const void* number, void* buffer, uint32_t size);
  static bool GetAccountPhoneNumberFromName(const std::u16string& name, std::u16string* number,
                                            const std::u16string& key);
  static NXAccountInfoInterface* Create(const std::u16string& name, const std::u16string& key);
  static NXAccountInfoInterface* CreateFeed(const std::u16string& name, const std::u16string& key);
  static bool Rename(const std::u16string& oldName, const std::u16string& newName);
  static bool Delete(const std::u16string& name, const std::u16string& key);
  static bool IsExistAccount(std::u16string folderName, const std::u16string& key);
  static bool GetAccountNameList(std::vector<std::u16string>* names, const std::u16string& key);
  // False (0x20000B9) for a name that cannot be a folder name: one holding
  // \ / : * ? " < > | or a control character, "", ".", "..", or 260
  // characters or more.
  static bool CheckValidChar(const std::u16string& name);

 private:
  void NameStandardFolders(NXStorageInterface* storage, const std::vector<uint32_t>& unnamed);
  static NXAccountInfoInterface* OpenAccountInfoFromFolder(const std::u16string& folderName,
                                                           const std::u16string& key);
  static bool GetFileAttributesAccountInfo(const std::u16string& path);

  NXAccountInfo* account_;
};
