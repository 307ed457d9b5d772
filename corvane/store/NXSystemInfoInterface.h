// Device-wide facts that belong to no single mail account: which account is
// the carrier's (the K account, named in SystemInfo.ini), the set-up of the
// K account and of the feed account, the Inbox registration of the K account,
// the phone's own number and the launcher's default mailer.
// Thread-safety: the shared object's count is locked in-process; the
// operations use the account and settings locks of the calls they make.
#pragma once
#include <cstdint>
#include <string>

#include "corvane/store/CorvaneApi.h"
#include "corvane/store/NXAccountInfoInterface.h"

class NXSystemInfo;

// Settings of this build for the feed service.
// The sender address by which the connection control knows the feed account.
inline constexpr char16_t kNXFeedMarkerAddress[] = u"server@tidewire.invalid";
// The feed service's sign-up address, the feed account's POP server name.
inline constexpr char16_t kNXFeedSignupUrl[] = u"http://tidewire.invalid/setup/setup.asp";
// The service number written into PushService.ini.
inline constexpr char kNXPushServiceNumber[] = "0120000000";
// The feed account never signs in to a POP server; its placeholder password
// is the registry value "FeedPopPasswd" under the feed key, else this.
inline constexpr char16_t kNXFeedPopPasswdDefault[] = u"feedpass";

inline constexpr char16_t kNXFeedKey[] = u"Software\\Varken\\Tidewire";

class CORVANE_API NXSystemInfoInterface {
 public:
  NXSystemInfoInterface();
  ~NXSystemInfoInterface();
  NXSystemInfoInterface(const NXSystemInfoInterface&) = delete;
  NXSystemInfoInterface& operator=(const NXSystemInfoInterface&) = delete;

  // A new handle (the caller deletes it); null when out of memory.
  static NXSystemInfoInterface* GetSystemInfo();
  // The account name recorded in SystemInfo.ini of `key` (empty: the program
  // key): its first line, at most 99 characters. False when the folder value
  // or the file is missing.
  static bool GetKAccount(std::u16string& name, const std::u16string& key);
  // Rewrites the program key's SystemInfo.ini with the name (0x2000002).
  bool ChangeSystemIni(const std::u16string& name);
  // Writes strAccountName into the system folder's settings file.
  static bool SetSystemInfo(const std::u16string& name);
  // Creates or reuses the K account `name` (its phone number), writes the
  // caller's record with the carrier's fixed settings, records it in
  // SystemInfo.ini and registers it with the Inbox. An earlier K account of
  // another number is retired first.
  bool SetKAccount(const std::u16string& name, NXAccountInfoInterface::Attributes& attributes,
                   const std::u16string& key);
  // Creates the feed account "Server" with its folders, rules and files.
  bool SetFAccount(NXAccountInfoInterface::Attributes& attributes);
  bool SetFAccount(std::u16string& smtpServer);
  bool SetFAccount(std::u16string& popServer, std::u16string& smtpServer);
  // The launcher's default mailer.
  bool ChangeDefMail(int value);
  // 0 (unset or 0), 1, or 2 for any other value.
  static int IsDefMail();
  // The phone's own number into a buffer of 130 characters (always
  // terminated; empty when unknown). True when a number was read.
  bool GetPhonenum(char16_t* buffer);

  static constexpr size_t kPhonenumChars = 130;

 private:
  NXSystemInfo* info_;
  std::u16string system_folder_;
};
