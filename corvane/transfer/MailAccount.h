// The connection record handed to the POP3, SMTP and feed clients, and the
// narrow copy each protocol client keeps (code page 932), from which all
// protocol text is built. Plain values; no locking.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "corvane/store/CorvaneApi.h"
#include "corvane/store/NXAccountInfoInterface.h"

struct MailAccount {
  std::u16string senderAddress;
  std::u16string popUserName;
  std::u16string popPassword;
  std::u16string popServerName;   // host name or dotted address
  std::u16string smtpServerName;
  uint32_t popServerPort = 0;     // 995: SSL
  uint32_t smtpServerPort = 0;    // 465: SSL, 587: STARTTLS (without the SSL tick)
  uint32_t partialLines = 0;      // body lines fetched in partial mode
  bool deleteOnServer = false;
  bool popBeforeSmtp = false;
  bool apopEnabled = false;
  // 0 none (HELO), 1 POP-before-SMTP, 2 best offered AUTH, 3 CRAM-MD5, 4 LOGIN.
  uint32_t smtpAuthMode = 0;
  std::u16string smtpUserName;
  std::u16string smtpPassword;
  std::u16string lastUid;          // last message stored by the previous retrieval
  uint32_t popBeforeSmtpWaitSec = 0;
  std::vector<std::u16string> uidList;  // UIDs the account already holds
  // The account's SSL tick: every connection is encrypted, whatever the port
  // (implicit TLS on 995 and 465, STLS or STARTTLS on any other port), or it
  // fails.
  bool sslEnabled = false;
};

struct MailAccount_S {
  std::string senderAddress;
  std::string popUserName;
  std::string popPassword;
  std::string popServerName;
  std::string smtpServerName;
  uint32_t popServerPort = 0;
  uint32_t smtpServerPort = 0;
  uint32_t partialLines = 0;
  bool deleteOnServer = false;
  bool popBeforeSmtp = false;
  bool apopEnabled = false;
  uint32_t smtpAuthMode = 0;
  std::string smtpUserName;
  std::string smtpPassword;
  std::string lastUid;
  uint32_t popBeforeSmtpWaitSec = 0;
  std::vector<std::string> uidList;
  bool sslEnabled = false;
};

// The record of an account for a retrieval (POP3 or feed): the settings named
// by the masks already in `*settings` (which is filled), `password` in place
// of the stored POP password when not empty, the last UID (an empty
// LastUID.ini means none) and the UIDs held. `*record` changes only on
// success; false with the error word set.
bool LoadRetrievalAccount(NXAccountInfoInterface* account, const std::u16string& password,
                          NXAccountInfoInterface::Attributes* settings,
                          MailAccount* record);

// Field by field, every text in the system code page; an empty text stays
// empty.
CORVANE_API MailAccount_S ToNarrowAccount(const MailAccount& account);
