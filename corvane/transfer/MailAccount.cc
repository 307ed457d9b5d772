// Conversion of the connection record to its narrow copy.
#include "corvane/transfer/MailAccount.h"

#include "platform/text/CodePage.h"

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
  for (const auto& uid : a.uidList) s.uidList.push_back(n(uid));
  return s;
}
