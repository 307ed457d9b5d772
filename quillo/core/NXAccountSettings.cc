/*
 * Translates an account between the library's record and the program's settings, field by field in
 * both directions. Reading in copies values as they stand; writing out also builds mask0 and mask1
 * beside the fields it assigns. The two functions must stay mirror images where a value changes
 * form: one flag is inverted and the signature number is shifted by one.
 */
#include "quillo/core/NXAccountSettings.h"

namespace {

constexpr uint32_t Bit(int n) { return uint32_t{1} << n; }

}  // namespace

// Only the fields assigned here change: signatures and reserved keep what the caller had in them.
void CopyFromAccountAttributes(const NXAccountInfoInterface::Attributes& a, NXAccountSettings* s) {
  s->senderName = a.strSenderName;
  s->senderAddress = a.strSenderAddress;
  s->popServer = a.strPopServerName;
  s->popPort = a.uiPopServerPort;
  s->popUser = a.strPopUserName;
  s->popPassword = a.strPopPasswd;
  s->apop = a.bAPOPEnabled;
  s->savePopPassword = a.bPopPasswdSavingEnabled;
  s->partialRetrieval = a.bPartialRetrievingEnabled;
  s->partialLines = a.uiPartialRetrievingLines;
  s->smtpServer = a.strSmtpServerName;
  s->smtpPort = a.uiSmtpServerPort;
  s->separateSmtpUser = !a.bUseSameUserPass;
  s->smtpUser = a.strSmtpUserName;
  s->smtpPassword = a.strSmtpPasswd;
  s->saveSmtpPassword = a.bSmtpPasswdSavingEnabled;
  s->networkDestination = a.guidNetworkSetting;
  s->autoRetrieval = a.bAutoMailRetrievingEnabled;
  s->useSignature = a.bUseSignature;
  // Library value 1 becomes index 0 and 0 becomes -1; the way back adds the 1 again.
  s->signatureIndex = a.iUseSignature - 1;
  s->carrierAccount = a.bKaccount;
  s->leaveOnServer = a.bMessageLeavingEnabled;
  s->popBeforeSmtp = a.bPopBeforeSmtpEnabled;
  s->popBeforeSmtpDelay = a.ulPopBeforeSmtpLatencySec;
  s->smtpAuth = a.bSmtpAuthEnabled;
  s->sendAtOnce = a.bSendMessageInAMinuteEnabled;
  s->removeOldMessages = a.bRemoveOldMessageEnabled;
  s->oldMessageCount = a.ulRemoveOldMessageCnt;
  s->retryAutoRetrieval = a.bAutoMailRetrievingRetryEnabled;
  s->retryCount = a.uiAutoMailRetrievingRetryCnt;
  s->inboxId = a.ulJusinTrayID;
  s->outboxId = a.ulSousinTrayID;
  s->sentId = a.ulSousinZumiTrayID;
  s->draftsId = a.ulSitagakiTrayID;
  s->partialTrayId = a.ulPartialTrayID;
  s->smtpServerAuth = a.bSmtpSvrAuthEnabled;
  s->quoteWhenReplying = a.bUseQuotationEnabled;
  s->accountName = a.strAccountName;
  s->periodicReceiving = a.bPeriodicRetrievingEnabled;
  s->ssl = a.bSSLEnabled;
}

void CopyToAccountAttributes(const NXAccountSettings& s, NXAccountInfoInterface::Attributes* a) {
  const bool carrier = s.carrierAccount != 0;
  a->strSenderName = s.senderName;
  a->strSenderAddress = s.senderAddress;
  a->strPopServerName = s.popServer;
  a->uiPopServerPort = s.popPort;
  a->strPopUserName = s.popUser;
  a->strPopPasswd = s.popPassword;
  // Comparing with 0 folds any nonzero flag to true.
  a->bAPOPEnabled = s.apop != 0;
  a->bPopPasswdSavingEnabled = s.savePopPassword != 0;
  a->bMessageLeavingEnabled = s.leaveOnServer != 0;
  a->bPartialRetrievingEnabled = s.partialRetrieval != 0;
  a->uiPartialRetrievingLines = s.partialLines;
  a->strSmtpServerName = s.smtpServer;
  a->uiSmtpServerPort = s.smtpPort;
  a->bUseSameUserPass = s.separateSmtpUser == 0;
  a->strSmtpUserName = s.smtpUser;
  a->strSmtpPasswd = s.smtpPassword;
  a->bSmtpPasswdSavingEnabled = s.saveSmtpPassword != 0;
  a->guidNetworkSetting = s.networkDestination;
  // A plain assignment that drops whatever the mask held, so it must precede every |= below. The
  // 18 bits equal the number of fields assigned above.
  a->mask0 = 0x3FFFF;  // bits 0 to 17
  // For other accounts both the field and its bit are left out, so the record keeps its former
  // value, unmarked.
  if (carrier) {
    a->bAutoMailRetrievingEnabled = s.autoRetrieval != 0;
    a->mask0 |= Bit(18);
  }
  a->bPopBeforeSmtpEnabled = s.popBeforeSmtp != 0;
  a->ulPopBeforeSmtpLatencySec = s.popBeforeSmtpDelay;
  a->bSmtpAuthEnabled = s.smtpAuth != 0;
  a->bSendMessageInAMinuteEnabled = s.sendAtOnce != 0;
  a->bRemoveOldMessageEnabled = s.removeOldMessages != 0;
  a->ulRemoveOldMessageCnt = s.oldMessageCount;
  // Six bits for the six fields since the block above. With bits 0 to 17 this gives 0x1FBFFFF for
  // an ordinary account; the carrier account, with bits 18, 26 and 27, ends at 0xDFFFFFF.
  a->mask0 |= Bit(19) | Bit(20) | Bit(21) | Bit(22) | Bit(23) | Bit(24);
  if (carrier) {
    a->bAutoMailRetrievingRetryEnabled = s.retryAutoRetrieval != 0;
    a->uiAutoMailRetrievingRetryCnt = s.retryCount;
    a->mask0 |= Bit(26) | Bit(27);
  }
  a->bSmtpSvrAuthEnabled = s.smtpServerAuth != 0;
  a->iUseSignature = s.signatureIndex + 1;
  a->bUseSignature = s.useSignature != 0;
  a->bUseQuotationEnabled = s.quoteWhenReplying != 0;
  a->bPeriodicRetrievingEnabled = s.periodicReceiving != 0;
  a->bSSLEnabled = s.ssl != 0;
  a->strAccountName = s.accountName;
  // Also replaces the old mask: seven bits, 0x76C, for the seven fields assigned after the retry
  // block.
  a->mask1 = Bit(2) | Bit(3) | Bit(5) | Bit(6) | Bit(8) | Bit(9) | Bit(10);
}
