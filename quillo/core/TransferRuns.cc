/*
 * Runs the mail transfers of the program's windows modally. Each run makes its worker on the
 * stack, shows an NXProgressDlg over it and reads the dialog's answer: IDOK leads to a notice,
 * another answer to the worker's error code, which the helpers in the unnamed namespace turn into
 * a box. The runs that use the network first ask RefuseWhenBusy, then take a CertificateWatch and
 * an NXConnectionHolder before the worker starts. The round receive repeats this for its accounts
 * and ends in a result sheet.
 */
#include "quillo/core/TransferRuns.h"

#include "platform/framework/Wnd.h"
#include "platform/sockets/Socket.h"
#include "platform/text/CodePage.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/DataLayerTransfers.h"
#include "quillo/core/NXConnectionHolder.h"
#include "quillo/core/NXProgressDlg.h"
#include "quillo/core/NXTransferThread.h"
#include "quillo/foundation/CloseDialogs.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/foundation/ResourceText.h"

using plat::CWnd;
using plat::IDOK;

namespace {

constexpr uint32_t kNoticeImported = 20049;
constexpr uint32_t kFilesNotImported = 20283;
constexpr uint32_t kNoticeExported = 20047;
constexpr uint32_t kNoticeSent = 20062;
constexpr uint32_t kNoticeReceived = 20058;
constexpr uint32_t kNoticeSentAndReceived = 20063;
constexpr uint32_t kNoticeDownloadInterrupted = 20138;
constexpr uint32_t kBusyCarrier = 20146;
constexpr uint32_t kBusyUnattended = 20147;
constexpr uint32_t kAskGoOnAfterError = 20056;
constexpr uint32_t kAskGoOnAfterCancel = 20057;
constexpr uint32_t kCertificateRefused = 20240;
constexpr uint32_t kCertificateIssuerUnknown = 20241;
constexpr uint32_t kCertificateNameMismatch = 20242;
constexpr uint32_t kCertificateOutOfDate = 20243;
// Also the code an account of the round receive starts with, so one that was not reached is listed
// as cancelled.
constexpr uint32_t kCodeCancelled = 0x02002008;
// What this value means depends on the run: the receive of selected mails tells it as an
// interruption, while the round receive passes over it.
constexpr uint32_t kCodeDownloadInterrupted = 0x0200201C;
// The same code from a receive of new mail.
constexpr uint32_t kCodeNoNewMail = 0x0200201C;

constexpr uint32_t kCodeSendAborted = 0x0200210A;
// A mail the server would not give, told with the server's words.
constexpr uint32_t kCodeMessageRefused = 0x02002035;
constexpr uint32_t kCodeServerBusy = 0x02002120;

// A null window gives a null owner, and with that RefuseWhenBusy refuses without a box.
plat::HWND Handle(CWnd* w) { return w ? w->m_hWnd : nullptr; }

// Notes the certificate refusals before a transfer. When one came during it,
// the connection or login failure it caused would send the person to the
// server name, port or password; the certificate is what to look at.
class CertificateWatch {
 public:
  // A cancel or an aborted send keeps its own message even if a refusal was counted meanwhile. For
  // other codes a changed count is enough: 3 at construction and 4 now gives true.
  bool RefusedDuring(uint32_t code) const {
    return code != kCodeCancelled && code != kCodeSendAborted && plat::CertificateRefusals() != before_;
  }
  // The message naming why it was refused.
  static uint32_t Message() {
    // Reads the latest refusal only, so ask before another transfer can replace it.
    switch (plat::LastCertificateRefusal()) {
      case plat::CertificateRefusal::kIssuerUnknown: return kCertificateIssuerUnknown;
      case plat::CertificateRefusal::kNameMismatch: return kCertificateNameMismatch;
      case plat::CertificateRefusal::kOutOfDate: return kCertificateOutOfDate;
      default: return kCertificateRefused;
    }
  }

 private:
  // Counted at construction, so the watch must exist before the worker connects; made later, it
  // would already include the refusal and see no change.
  uint32_t before_ = plat::CertificateRefusals();
};

// A library failure with the listener's detail number, when it gave one; a
// full folder's is the folder's id in the account's store. A `heading`
// comes first in the box (whose failure it is).
void ShowFailure(uint32_t code, long detail, plat::HWND owner, const CertificateWatch& watch,
                 std::u16string_view account = {}, std::u16string_view heading = {},
                 const std::u16string& serverText = {}) {
  // Comes before the code is looked at, because the code then only tells the consequence. The
  // heading is joined by hand here, since ShowErrorText gets a single text; the branches below
  // pass it on separately.
  if (watch.RefusedDuring(code)) {
    const std::u16string text = LoadResourceText(CertificateWatch::Message());
    ShowErrorText(owner, heading.empty() ? text : std::u16string(heading) + u"\n" + text);
    return;
  }
  if (code == kCodeMessageRefused) {
    ShowLibraryError(code, owner, serverText.c_str(), heading);
    return;
  }
  if (code == kErrorFolderFull) {
    g_errorOperationTextId = kOperationReceive;
    // Only a positive detail is taken as a folder id; 0 or -1 leaves the name empty.
    const std::u16string folder = detail > 0 ? AccountFolderName(account, static_cast<uint32_t>(detail)) : u"";
    ShowLibraryError(code, owner, folder.c_str(), heading);
    return;
  }
  // -1 stands for no detail. It is passed as null so that the number never appears in the box; a
  // detail of 7 goes on as the text "7".
  if (detail == -1) {
    ShowLibraryError(code, owner, nullptr, heading);
    return;
  }
  plat::CString text;
  text.Format(u"%ld", detail);
  ShowLibraryError(code, owner, text.GetString(), heading);
}

// One receive of an account behind its own dialog; the dialog's answer.
int ReceiveBehindDialog(CWnd* parent, const std::u16string& account, uint32_t mode, NXConnectionHolder* holder,
                        NXReceiveThread* worker, uint32_t* lastDone = nullptr) {
  NXProgressDlg dialog(worker, parent, mode, account, holder);
  int answer = static_cast<int>(dialog.DoModal());
  // Read while the dialog still exists. Only the round receive asks for the count.
  if (lastDone) *lastDone = dialog.lastDone();
  return answer;
}

// The mails the server refused are named with their reasons; a failure that
// ended the run besides is told after them, with the server's words when it
// gave some.
void ShowSendError(const NXSendThread& sender, plat::HWND owner, const CertificateWatch& watch) {
  const uint32_t code = sender.errorCode();
  const long detail = sender.detail();
  const std::u16string& refused = sender.refused();
  if (!refused.empty()) {
    ShowErrorText(owner, refused);
    // For these codes the list of refused mails has already told the failure. 0x02002120, the busy
    // server, lies between the range's end and 0x02002121 and is left out on purpose of the test:
    // it still gets its own box.
    if (code == 0x0200210E || (code >= 0x0200211C && code <= 0x0200211F) || code == 0x02002121) return;
  }
  if (code == kCodeServerBusy) {
    ShowLibraryError(code, owner, sender.serverText().c_str());
  } else if (code == 0x02002116) {
    ShowError(owner, 20116);
  } else if (code == 0x0200210E) {
    ShowError(owner, 20136);
  } else {
    ShowFailure(code, detail, owner, watch);
  }
}

}  // namespace

// Any value other than 0 refuses, even one without a text of its own.
bool RefuseWhenBusy(plat::HWND owner) {
  switch (GetRunningTransfer()) {
    case 0: return false;
    case 1:
      if (owner) ShowError(owner, kBusyCarrier);
      return true;
    case 2:
      if (owner) ShowError(owner, kBusyUnattended);
      return true;
    default: return true;
  }
}


// False does not mean that nothing was imported: passed-over files also end here, with the others
// already in the folder.
bool RunImportWithProgress(CWnd* parent, uint32_t folderId, const std::vector<std::u16string>& paths) {
  NXImportThread worker(folderId, paths);
  NXProgressDlg dialog(&worker, parent, NXProgressDlg::kImport);
  if (dialog.DoModal() == IDOK) {
    ShowNotice(Handle(parent), kNoticeImported);
    return true;
  }
  // Files that are no mail were passed over and the others imported; a run
  // that stopped (a full folder, a cancel) says so after them.
  const auto& skipped = worker.skipped();
  if (!skipped.empty()) {
    std::u16string names;
    for (const auto& file : skipped) {
      if (!names.empty()) names += u"、";
      // Keeps the file name only: "C:\mail\a.eml" gives "a.eml". Without a separator find_last_of
      // returns npos, which plus 1 wraps to 0, and the whole path stays.
      names += file.path.substr(file.path.find_last_of(u"\\/") + 1);
    }
    ShowErrorText(Handle(parent), FormatResourceText(LoadResourceText(kFilesNotImported),
                                                     {plat::Utf8ToWide(std::to_string(skipped.size())), names}));
    // When the run's code is just that of the first skipped file, the box above has told it; a
    // different code is a further failure and gets its own box below.
    if (worker.errorCode() == skipped.front().code) return false;
  }
  const std::u16string folder =
      worker.errorCode() == kErrorFolderFull ? AccountFolderName(GetCurrentAccountInfo(), folderId) : u"";
  ShowLibraryError(worker.errorCode(), Handle(parent), folder.c_str());
  return false;
}

bool RunExportWithProgress(CWnd* parent, const std::u16string& directory, std::vector<uint32_t>* ids) {
  NXExportThread worker(directory, ids);
  NXProgressDlg dialog(&worker, parent, NXProgressDlg::kExport);
  if (dialog.DoModal() == IDOK) {
    ShowNotice(Handle(parent), kNoticeExported);
    return true;
  }
  ShowLibraryError(worker.errorCode(), Handle(parent));
  return false;
}

bool RunSendWithProgress(CWnd* parent) {
  if (RefuseWhenBusy(Handle(parent))) return false;
  // Before the holder and the worker, so the count is from before any connection of this run.
  const CertificateWatch watch;
  NXConnectionHolder holder(0);
  NXSendThread worker;
  // Declared last and so destroyed first: the dialog has pointers to the worker and the holder,
  // which must outlive it.
  NXProgressDlg dialog(&worker, parent, NXProgressDlg::kSend, GetCurrentAccountName(), &holder);
  if (dialog.DoModal() == IDOK) {
    ShowNotice(Handle(parent), kNoticeSent);
    return true;
  }
  ShowSendError(worker, Handle(parent), watch);
  return false;
}

bool RunReceiveWithProgress(CWnd* parent, std::u16string account) {
  if (RefuseWhenBusy(Handle(parent))) return false;
  if (account.empty()) account = GetCurrentAccountName();
  const CertificateWatch watch;
  NXConnectionHolder holder(0);
  NXReceiveThread worker(account);
  // The mode goes to the dialog only; the worker is given nothing but the account.
  uint32_t mode = IsPartialRetrievalEnabled(account) ? NXProgressDlg::kReceivePartial : NXProgressDlg::kReceive;
  if (ReceiveBehindDialog(parent, account, mode, &holder, &worker) == IDOK) {
    ShowNotice(Handle(parent), kNoticeReceived);
    return true;
  }
  ShowFailure(worker.errorCode(), worker.detail(), Handle(parent), watch, account, {}, worker.serverText());
  return false;
}

bool RunReceiveSelectedWithProgress(CWnd* parent, const std::vector<uint32_t>& ids) {
  if (RefuseWhenBusy(Handle(parent))) return false;
  const CertificateWatch watch;
  NXConnectionHolder holder(0);
  NXReceiveThread worker(ids);
  if (ReceiveBehindDialog(parent, GetCurrentAccountName(), NXProgressDlg::kDownload, &holder, &worker) == IDOK) {
    ShowNotice(Handle(parent), kNoticeReceived);
    return true;
  }
  // An interrupted download is told with a notice instead of an error box.
  if (worker.errorCode() == kCodeDownloadInterrupted)
    ShowNotice(Handle(parent), kNoticeDownloadInterrupted);
  else
    ShowFailure(worker.errorCode(), worker.detail(), Handle(parent), watch, GetCurrentAccountName());
  return false;
}

bool RunSendAndReceiveWithProgress(CWnd* parent) {
  if (RefuseWhenBusy(Handle(parent))) return false;
  const CertificateWatch watch;
  NXConnectionHolder holder(0);
  const std::u16string account = GetCurrentAccountName();
  // An empty outbox must be skipped: a send with nothing to send ends as failed, and the receive
  // would never start.
  if (CountOutboxMessages() > 0) {
    // Mode 1 holds for the send only. It goes back to 0 before the receive, whose end then hangs
    // up.
    holder.SetMode(1);
    NXSendThread sender;
    NXProgressDlg dialog(&sender, parent, NXProgressDlg::kSend, account, &holder);
    if (dialog.DoModal() != IDOK) {
      // A failed send ends the whole run; nothing is received after it.
      ShowSendError(sender, Handle(parent), watch);
      return false;
    }
    holder.SetMode(0);
  }
  NXReceiveThread receiver(account);
  if (ReceiveBehindDialog(parent, account, NXProgressDlg::kReceive, &holder, &receiver) == IDOK) {
    ShowNotice(Handle(parent), kNoticeSentAndReceived);
    return true;
  }
  ShowFailure(receiver.errorCode(), receiver.detail(), Handle(parent), watch, account, {}, receiver.serverText());
  return false;
}

void RunRoundReceiveWithProgress(CWnd* parent) {
  if (RefuseWhenBusy(Handle(parent))) return;
  std::vector<std::u16string> accounts;
  if (!ListAccountsByReceiveFlag(&accounts, kReceiveFlagRound)) return;
  std::vector<NXRoundRecvResult> results;
  // All rows are entered before the first receive, so whichever way the loop ends, the sheet lists
  // the accounts not reached with 0 mails and as cancelled.
  for (const std::u16string& name : accounts) results.push_back({name, 0, kCodeCancelled});
  NXConnectionHolder holder(2);
  for (size_t i = 0; i < results.size(); ++i) {
    NXRoundRecvResult& r = results[i];
    const bool last = i + 1 == results.size();
    // Set before the last account's receive starts, so that its end hangs up. With three accounts,
    // i = 0 and 1 run in mode 2 and i = 2 in mode 0.
    if (last) holder.SetMode(0);
    if (g_closingDialogs) break;
    // A new watch for each account, or one account's refused certificate would be blamed for the
    // next one's failure.
    const CertificateWatch watch;
    NXReceiveThread worker(r.account);
    uint32_t lastDone = 0;
    int answer = ReceiveBehindDialog(parent, r.account, NXProgressDlg::kReceive, &holder, &worker, &lastDone);
    r.count = static_cast<int32_t>(lastDone);
    r.code = worker.errorCode();
    // Nothing new on the server is no failure: the next account follows
    // without a question.
    if (answer == IDOK || r.code == kCodeNoNewMail) continue;
    // Several accounts are received in turn: the box says whose failure it is.
    ShowFailure(r.code, worker.detail(), Handle(parent), watch, r.account, NXProgressDlg::AccountLine(r.account));
    // A cancel can leave the worker's code at 0. Left so, the sheet would get the code of a
    // success and the question below would speak of an error.
    if (answer == plat::IDCANCEL && r.code == 0) r.code = kCodeCancelled;
    if (last) break;
    const uint32_t question = r.code == kCodeCancelled ? kAskGoOnAfterCancel : kAskGoOnAfterError;
    // A No ends the round; the accounts after this one keep their cancelled rows.
    if (!AskYesNoText(Handle(parent), FormatResourceText(LoadResourceText(question), r.account), true)) break;
  }
  ShowRoundReceiveResults(parent, results);
}
