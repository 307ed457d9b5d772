// Conversion of the connection record to its narrow copy.
#include "corvane/transfer/MailAccount.h"

#include "corvane/store/AccountErrorCodes.h"
#include "corvane/store/CorvaneError.h"
#include "platform/text/CodePage.h"

// Gathers an account's settings, last UID and held UIDs into one wide record, and turns such a
// record into the narrow copy. Loading makes three account reads in turn; a failed one ends it
// with false, except that an empty last UID passes. Conversion returns its copy by value and has
// no way to report a failure. Both functions assign field by field, so a new field must be added
// in each, or it silently keeps its default.
bool LoadRetrievalAccount(NXAccountInfoInterface* account, const std::u16string& password,
                          NXAccountInfoInterface::Attributes* settings, MailAccount* record) {
  if (!account->GetAccountInfoAttributes(settings)) return false;
  const NXAccountInfoInterface::Attributes& s = *settings;
  // A new account's LastUID.ini is empty: nothing stored yet, not a failure.
  std::u16string lastUid;
  if (!account->GetLastUID(&lastUid) && GetCorvaneError() != CRVN_ERR_ACC_LASTUID_EMPTY) return false;
  while (!lastUid.empty() && (lastUid.back() == u'\n' || lastUid.back() == u'\r')) lastUid.pop_back();
  // Filled on the side and moved out last, so a failing GetUIDL leaves the caller's record
  // untouched, though *settings is already filled by then.
  MailAccount r;
  r.senderAddress = s.strSenderAddress;
  r.popUserName = s.strPopUserName;
  r.popPassword = password.empty() ? s.strPopPasswd : password;
  r.popServerName = s.strPopServerName;
  r.smtpServerName = s.strSmtpServerName;
  r.popServerPort = s.uiPopServerPort;
  r.smtpServerPort = s.uiSmtpServerPort;
  r.partialLines = s.uiPartialRetrievingLines;
  r.deleteOnServer = s.bMessageLeavingEnabled;
  r.popBeforeSmtp = s.bPopBeforeSmtpEnabled;
  r.apopEnabled = s.bAPOPEnabled;
  r.smtpAuthMode = s.bSmtpAuthEnabled ? 1 : 0;
  r.smtpUserName = s.strSmtpUserName;
  r.smtpPassword = s.strSmtpPasswd;
  r.lastUid = lastUid;
  r.popBeforeSmtpWaitSec = s.ulPopBeforeSmtpLatencySec;
  r.sslEnabled = s.bSSLEnabled;
  if (!account->GetUIDL(&r.uidList)) return false;
  *record = std::move(r);
  return true;
}

MailAccount_S ToNarrowAccount(const MailAccount& a) {
  auto n = [](const std::u16string& w) { return w.empty() ? std::string() : plat::WideToSjis(w); };
  MailAccount_S s;
  s.senderAddress = n(a.senderAddress);
  s.popUserName = n(a.popUserName);
  s.popPassword = n(a.popPassword);
  s.popServerName = n(a.popServerName);
  s.smtpServerName = n(a.smtpServerName);
  s.popServerPort = a.popServerPort;
  s.smtpServerPort = a.smtpServerPort;
  s.partialLines = a.partialLines;
  s.deleteOnServer = a.deleteOnServer;
  s.popBeforeSmtp = a.popBeforeSmtp;
  s.apopEnabled = a.apopEnabled;
  s.smtpAuthMode = a.smtpAuthMode;
  s.smtpUserName = n(a.smtpUserName);
  s.smtpPassword = n(a.smtpPassword);
  s.lastUid = n(a.lastUid);
  s.popBeforeSmtpWaitSec = a.popBeforeSmtpWaitSec;
  s.uidList.reserve(a.uidList.size());
  // An empty UID is pushed as well, so entry i of the copy still matches entry i of the source.
  for (const auto& uid : a.uidList) s.uidList.push_back(n(uid));
  s.sslEnabled = a.sslEnabled;
  return s;
}
