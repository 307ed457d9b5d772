/*
 * Edits one mail account by moving a settings record into three property pages, running them as a
 * modal sheet and moving the values back after OK. EditAccount drives the whole path: defaults
 * first, stored values over them for an existing account, the sheet, a second run on the action
 * page when no destination was named, and last the write. Both runs share one record, so the
 * second starts from what the first stored. Pages must be loaded before the sheet runs and read
 * back after IDOK, and the range repair follows the read-back so that it covers typed and older
 * values alike.
 */
#include "quillo/settings/AccountSettings.h"

#include <new>

#include "platform/framework/WaitCursor.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/settings/Destinations.h"
#include "quillo/settings/NXSetAccountActionPage.h"
#include "quillo/settings/NXSetAccountDetailPage.h"
#include "quillo/settings/NXSetAccountMainPage.h"
#include "quillo/settings/NXSetAccountMenuPage.h"
#include "quillo/settings/NXSetAccountPropertySheet.h"
#include "quillo/settings/SettingsMessages.h"

using namespace plat;

namespace {

constexpr uint32_t kDefaultPopPort = 110;
constexpr uint32_t kDefaultSmtpPort = 25;
constexpr uint32_t kDefaultWaitSeconds = 2;
constexpr uint32_t kMaxWaitSeconds = 60;
constexpr uint32_t kDefaultLines = 10;
constexpr uint32_t kMaxLines = 600;
// The default removal count equals the maximum, so a count out of range is repaired to the upper
// limit.
constexpr uint32_t kDefaultRemoveCount = 500;
constexpr uint32_t kMaxRemoveCount = 500;

// The retry count as the combo shows it: digits, anything after them ignored.
uint32_t ParseRetryCount(const std::u16string& text) {
  uint32_t value = 0;
  for (char16_t c : text) {
    // The size test comes before the multiplication and so bounds the result: 100000 may still
    // take one digit and become at most 1000009, well inside 32 bits. Empty text, or text that
    // starts with something other than a digit, gives 0.
    if (c < u'0' || c > u'9' || value > 100000) break;
    value = value * 10 + static_cast<uint32_t>(c - u'0');
  }
  return value;
}

}  // namespace

void SetDefaultAccountSettings(NXAccountSettings* s, const std::u16string& accountName) {
  *s = NXAccountSettings{};
  s->accountName = accountName;
  // Two entries, so that index 0 and index 1 both name a signature.
  s->signatures = {u"", u""};
  s->popPort = kDefaultPopPort;
  s->smtpPort = kDefaultSmtpPort;
  s->useSignature = 1;
  s->signatureIndex = 0;
  s->popBeforeSmtp = 1;
  s->popBeforeSmtpDelay = kDefaultWaitSeconds;
  s->partialLines = kDefaultLines;
  s->oldMessageCount = kDefaultRemoveCount;
  s->retryCount = 1;
  s->sendAtOnce = 1;
  s->quoteWhenReplying = 1;
  GetDefaultDestination(&s->networkDestination);
  s->separateSmtpUser = 0;  // the library's "same user and password" on
}

void LoadAccountPages(const NXAccountSettings& s, NXSetAccountMainPage* main, NXSetAccountDetailPage* detail,
                      NXSetAccountActionPage* action) {
  main->m_senderName = s.senderName;
  main->m_address = s.senderAddress;
  // Flags are reduced to 0 or 1 here and again in StoreAccountPages, so another nonzero value in a
  // record does not travel further.
  main->m_useSignature = s.useSignature ? 1 : 0;
  main->m_popServer = s.popServer;
  main->m_smtpServer = s.smtpServer;
  main->m_user = s.popUser;
  main->m_password = s.popPassword;
  main->m_savePassword = s.savePopPassword ? 1 : 0;
  main->m_signatures = s.signatures;
  // The page works with exactly two texts. A shorter list is padded with empty ones and a longer
  // one is cut, and the list goes back into the record on OK.
  main->m_signatures.resize(2);
  main->m_signatureIndex = s.signatureIndex;
  main->m_carrierAccount = s.carrierAccount ? 1 : 0;
  // A pointer into the record, not a copy: the record must stay alive and in place while the pages
  // are in use.
  main->m_accountName = &s.accountName;
  main->m_periodicReceiving = s.periodicReceiving ? 1 : 0;

  detail->m_popPort = s.popPort;
  detail->m_smtpPort = s.smtpPort;
  detail->m_apop = s.apop ? 1 : 0;
  detail->m_ssl = s.ssl ? 1 : 0;
  detail->m_serverAuth = s.smtpServerAuth ? 1 : 0;
  detail->m_popBeforeSmtp = s.popBeforeSmtp ? 1 : 0;
  detail->m_wait = s.popBeforeSmtpDelay;
  detail->m_smtpAuth = s.smtpAuth ? 1 : 0;
  detail->m_separateUser = s.separateSmtpUser ? 1 : 0;
  detail->m_smtpUser = s.smtpUser;
  detail->m_smtpPassword = s.smtpPassword;
  detail->m_saveSmtpPassword = s.saveSmtpPassword ? 1 : 0;
  detail->m_carrierAccount = s.carrierAccount ? 1 : 0;
  detail->m_accountName = &s.accountName;

  action->m_leaveOnServer = s.leaveOnServer ? 1 : 0;
  action->m_partial = s.partialRetrieval ? 1 : 0;
  action->m_lines = s.partialLines;
  action->m_sendAtOnce = s.sendAtOnce ? 1 : 0;
  action->m_removeOld = s.removeOldMessages ? 1 : 0;
  action->m_removeCount = s.oldMessageCount;
  action->m_quotation = s.quoteWhenReplying ? 1 : 0;
  action->m_autoRetrieval = s.autoRetrieval ? 1 : 0;
  action->m_retry = s.retryAutoRetrieval ? 1 : 0;
  // The retry count is held as text while the page is up; ParseRetryCount turns it back into a
  // number.
  action->m_retryCountText.Format(u"%d", s.retryCount);
  action->m_destinationId = ToPlatformGuid(s.networkDestination);
  action->m_destinationName = DestinationNameOf(s.networkDestination);
  action->m_carrierAccount = s.carrierAccount ? 1 : 0;
}

void StoreAccountPages(NXAccountSettings* s, const NXSetAccountMainPage& main, const NXSetAccountDetailPage& detail,
                       const NXSetAccountActionPage& action) {
  s->senderName = main.m_senderName.str();
  s->senderAddress = main.m_address.str();
  s->useSignature = main.m_useSignature ? 1 : 0;
  s->popServer = main.m_popServer.str();
  s->smtpServer = main.m_smtpServer.str();
  s->popUser = main.m_user.str();
  s->savePopPassword = main.m_savePassword ? 1 : 0;
  // With the flag off, a password stored earlier is overwritten with an empty one instead of being
  // left in the record.
  s->popPassword = main.m_savePassword ? main.m_password.str() : std::u16string();
  s->signatures = main.m_signatures;
  s->signatureIndex = main.m_signatureIndex;

  s->popPort = detail.m_popPort;
  s->smtpPort = detail.m_smtpPort;
  s->apop = detail.m_apop ? 1 : 0;
  s->ssl = detail.m_ssl ? 1 : 0;
  s->smtpServerAuth = detail.m_serverAuth ? 1 : 0;
  s->popBeforeSmtp = detail.m_popBeforeSmtp ? 1 : 0;
  s->popBeforeSmtpDelay = detail.m_wait;
  s->smtpAuth = detail.m_smtpAuth ? 1 : 0;
  s->separateSmtpUser = detail.m_separateUser ? 1 : 0;
  s->smtpUser = detail.m_smtpUser;
  s->saveSmtpPassword = detail.m_saveSmtpPassword ? 1 : 0;
  s->smtpPassword = detail.m_saveSmtpPassword ? detail.m_smtpPassword : std::u16string();

  s->leaveOnServer = action.m_leaveOnServer ? 1 : 0;
  s->partialRetrieval = action.m_partial ? 1 : 0;
  s->partialLines = action.m_lines;
  s->sendAtOnce = action.m_sendAtOnce ? 1 : 0;
  s->removeOldMessages = action.m_removeOld ? 1 : 0;
  s->oldMessageCount = action.m_removeCount;
  s->quoteWhenReplying = action.m_quotation ? 1 : 0;
  s->autoRetrieval = action.m_autoRetrieval ? 1 : 0;
  s->retryAutoRetrieval = action.m_retry ? 1 : 0;
  s->retryCount = ParseRetryCount(action.m_retryCountText.str());
  // The shown name wins over a stored id that names no destination (an
  // action page never opened shows "センタ名称設定" for it).
  NXGuid id;
  s->networkDestination = FindDestinationByName(action.m_destinationName.str(), &id)
                              ? id
                              : ToAccountGuid(action.m_destinationId);
}

// A bad value goes to its default, not to the nearest limit: a wait of 61 becomes 2, not 60. A
// wait of 0 is accepted, while a count of 0 is not.
void ClampAccountSettings(NXAccountSettings* s) {
  if (s->popBeforeSmtpDelay > kMaxWaitSeconds) s->popBeforeSmtpDelay = kDefaultWaitSeconds;
  if (s->partialLines == 0 || s->partialLines > kMaxLines) s->partialLines = kDefaultLines;
  if (s->oldMessageCount == 0 || s->oldMessageCount > kMaxRemoveCount) s->oldMessageCount = kDefaultRemoveCount;
}

bool EditAccountSettings(const std::u16string& accountName, NXAccountSettings* settings, bool* destinationNamed,
                         int startPage) {
  // The pages are declared before the sheet so that they are destroyed after it; the sheet is
  // given their addresses.
  NXSetAccountMainPage main;
  NXSetAccountDetailPage detail;
  NXSetAccountActionPage action;
  LoadAccountPages(*settings, &main, &detail, &action);
  // Owned by the window it opens over (the account list), which it keeps
  // disabled while it runs.
  NXSetAccountPropertySheet sheet(kMsgAccountSheetCaption, accountName, CWnd::FromHandle(GetActiveWindow()),
                                  static_cast<UINT>(startPage));
  // The order must match kMainPageIndex, kDetailPageIndex and kActionPageIndex, since startPage is
  // an index into it.
  sheet.AddPage(&main);
  sheet.AddPage(&detail);
  sheet.AddPage(&action);
  if (startPage == kActionPageIndex) action.m_showDestinationWarning = 1;
  // Leaving here changes neither the record nor *destinationNamed.
  if (sheet.DoModal() != IDOK) return false;
  *destinationNamed = !action.m_destinationName.IsEmpty();
  StoreAccountPages(settings, main, detail, action);
  // Timed receiving cannot ask for a password: an account that does not
  // keep its password leaves it.
  if (main.m_periodicOnDevice && settings->periodicReceiving && !settings->savePopPassword)
    settings->periodicReceiving = 0;
  ClampAccountSettings(settings);
  return true;
}

bool EditAccount(const std::u16string& accountName, bool existing, int startPage) {
  NXAccountSettings settings;
  SetDefaultAccountSettings(&settings, accountName);
  // A failed read has been shown; the sheet shows the defaults for the rest.
  if (existing) ReadAccountSettings(accountName, &settings);
  // Taken before the sheet runs, because the record is overwritten on OK and the old value is
  // needed for the comparison at the end.
  const uint32_t autoRetrievalBefore = settings.autoRetrieval;
  bool named = false;
  if (!EditAccountSettings(accountName, &settings, &named, startPage)) return false;
  // The second run shows what the first one stored, so nothing has to be typed again. Cancelling
  // it returns before the write, and then the first OK has no effect either.
  if (!named && !EditAccountSettings(accountName, &settings, &named, kActionPageIndex)) return false;
  {
    // The block ends the wait cursor once the write is done, before the default mailer is touched.
    CWaitCursor wait;
    if (!WriteAccountSettings(accountName, &settings)) return false;
  }
  // Saving with the flag unchanged leaves the system's default mailer alone.
  if (settings.carrierAccount && settings.autoRetrieval != autoRetrievalBefore)
    SetDefaultMailer(settings.autoRetrieval != 0);
  return true;
}

void RunAccountListSheet(CWnd* parent) {
  NXSinglePropertySheet sheet(u"アカウント一覧", parent);
  sheet.AddAccountMenuPage();
  // The result is dropped: accounts change while the list is open, so cancelling the list undoes
  // nothing.
  sheet.DoModal();
}
