#include "quillo/core/TransferRuns.h"

#include "platform/framework/Wnd.h"
#include "platform/sockets/Socket.h"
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
constexpr uint32_t kCodeCancelled = 0x02002008;
constexpr uint32_t kCodeDownloadInterrupted = 0x0200201C;
// The same code from a receive of new mail.
constexpr uint32_t kCodeNoNewMail = 0x0200201C;

constexpr uint32_t kCodeSendAborted = 0x0200210A;
constexpr uint32_t kCodeServerBusy = 0x02002120;

plat::HWND Handle(CWnd* w) { return w ? w->m_hWnd : nullptr; }

// Notes the certificate refusals before a transfer. When one came during it,
// the connection or login failure it caused would send the person to the
// server name, port or password; the certificate is what to look at.
class CertificateWatch {
 public:
  bool RefusedDuring(uint32_t code) const {
    return code != kCodeCancelled && code != kCodeSendAborted && plat::CertificateRefusals() != before_;
  }

 private:
  uint32_t before_ = plat::CertificateRefusals();
};

// A library failure with the listener's detail number, when it gave one; a
// full folder's is the folder's id in the account's store.
void ShowFailure(uint32_t code, long detail, plat::HWND owner, const CertificateWatch& watch,
                 std::u16string_view account = {}) {
  if (watch.RefusedDuring(code)) {
    ShowError(owner, kCertificateRefused);
    return;
  }
  if (code == kErrorFolderFull) {
    g_errorOperationTextId = kOperationReceive;
    const std::u16string folder = detail > 0 ? AccountFolderName(account, static_cast<uint32_t>(detail)) : u"";
    ShowLibraryError(code, owner, folder.c_str());
    return;
  }
  if (detail == -1) {
    ShowLibraryError(code, owner);
    return;
  }
  plat::CString text;
  text.Format(u"%ld", detail);
  ShowLibraryError(code, owner, text.GetString());
}

// One receive of an account behind its own dialog; the dialog's answer.
int ReceiveBehindDialog(CWnd* parent, const std::u16string& account, uint32_t mode, NXConnectionHolder* holder,
                        NXReceiveThread* worker, uint32_t* lastDone = nullptr) {
  NXProgressDlg dialog(worker, parent, mode, account, holder);
  int answer = static_cast<int>(dialog.DoModal());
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


bool RunImportWithProgress(CWnd* parent, uint32_t folderId, const std::vector<std::u16string>& paths) {
  NXImportThread worker(folderId, paths);
  NXProgressDlg dialog(&worker, parent, NXProgressDlg::kImport);
  if (dialog.DoModal() == IDOK) {
    ShowNotice(Handle(parent), kNoticeImported);
    return true;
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
  const CertificateWatch watch;
  NXConnectionHolder holder(0);
  NXSendThread worker;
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
  uint32_t mode = IsPartialRetrievalEnabled(account) ? NXProgressDlg::kReceivePartial : NXProgressDlg::kReceive;
  if (ReceiveBehindDialog(parent, account, mode, &holder, &worker) == IDOK) {
    ShowNotice(Handle(parent), kNoticeReceived);
    return true;
  }
  ShowFailure(worker.errorCode(), worker.detail(), Handle(parent), watch, account);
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
  if (CountOutboxMessages() > 0) {
    holder.SetMode(1);
    NXSendThread sender;
    NXProgressDlg dialog(&sender, parent, NXProgressDlg::kSend, account, &holder);
    if (dialog.DoModal() != IDOK) {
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
  ShowFailure(receiver.errorCode(), receiver.detail(), Handle(parent), watch, account);
  return false;
}

void RunRoundReceiveWithProgress(CWnd* parent) {
  if (RefuseWhenBusy(Handle(parent))) return;
  std::vector<std::u16string> accounts;
  if (!ListAccountsByReceiveFlag(&accounts, kReceiveFlagRound)) return;
  std::vector<NXRoundRecvResult> results;
  for (const std::u16string& name : accounts) results.push_back({name, 0, kCodeCancelled});
  NXConnectionHolder holder(2);
  for (size_t i = 0; i < results.size(); ++i) {
    NXRoundRecvResult& r = results[i];
    const bool last = i + 1 == results.size();
    if (last) holder.SetMode(0);
    if (g_closingDialogs) break;
    const CertificateWatch watch;
    NXReceiveThread worker(r.account);
    uint32_t lastDone = 0;
    int answer = ReceiveBehindDialog(parent, r.account, NXProgressDlg::kReceive, &holder, &worker, &lastDone);
    r.count = static_cast<int32_t>(lastDone);
    r.code = worker.errorCode();
    // Nothing new on the server is no failure: the next account follows
    // without a question.
    if (answer == IDOK || r.code == kCodeNoNewMail) continue;
    ShowFailure(r.code, worker.detail(), Handle(parent), watch, r.account);
    if (answer == plat::IDCANCEL && r.code == 0) r.code = kCodeCancelled;
    if (last) break;
    const uint32_t question = r.code == kCodeCancelled ? kAskGoOnAfterCancel : kAskGoOnAfterError;
    if (!AskYesNoText(Handle(parent), FormatResourceText(LoadResourceText(question), r.account), true)) break;
  }
  ShowRoundReceiveResults(parent, results);
}
