// The program's record of one account's settings, filled from the library's
// account record by the data layer and edited by the settings windows.
// Flags hold 0 or 1. A plain value.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "corvane/store/NXAccountInfoInterface.h"

struct NXAccountSettings {
  uint32_t reserved[2] = {};  // carried for the settings windows; the data layer ignores them
  std::u16string senderName;
  std::u16string senderAddress;
  std::u16string popServer;
  uint32_t popPort = 0;
  std::u16string popUser;
  std::u16string popPassword;
  uint32_t apop = 0;
  uint32_t savePopPassword = 0;
  uint32_t partialRetrieval = 0;
  uint32_t partialLines = 0;
  std::u16string smtpServer;
  uint32_t smtpPort = 0;
  uint32_t separateSmtpUser = 0;  // the inverse of the library's bUseSameUserPass
  std::u16string smtpUser;
  std::u16string smtpPassword;
  uint32_t saveSmtpPassword = 0;
  NXGuid networkDestination;
  uint32_t autoRetrieval = 0;
  uint32_t useSignature = 0;
  int32_t signatureIndex = 0;  // the library's iUseSignature - 1
  std::vector<std::u16string> signatures;  // text 1, text 2
  uint32_t carrierAccount = 0;
  uint32_t leaveOnServer = 0;
  uint32_t popBeforeSmtp = 0;
  uint32_t popBeforeSmtpDelay = 0;  // seconds
  uint32_t smtpAuth = 0;
  uint32_t sendAtOnce = 0;
  uint32_t removeOldMessages = 0;
  uint32_t oldMessageCount = 0;
  uint32_t retryAutoRetrieval = 0;
  uint32_t retryCount = 0;
  uint32_t inboxId = 0;
  uint32_t outboxId = 0;
  uint32_t sentId = 0;
  uint32_t draftsId = 0;
  uint32_t partialTrayId = 0;
  uint32_t smtpServerAuth = 0;
  uint32_t quoteWhenReplying = 0;
  std::u16string accountName;
  uint32_t periodicReceiving = 0;
  uint32_t ssl = 0;
};

// The library record's fields copied into the settings (mask not looked at).
void CopyFromAccountAttributes(const NXAccountInfoInterface::Attributes& from, NXAccountSettings* to);
// The settings copied into a library record with exactly the mask bits a
// settings write may touch: never the last UID, the tray ids, the carrier
// flag or round receiving; automatic retrieval and its retries only for the
// carrier account.
void CopyToAccountAttributes(const NXAccountSettings& from, NXAccountInfoInterface::Attributes* to);
