// Running a transfer behind the progress dialog, as the windows call it:
// refuse while another runs, prepare the worker and the connection holder,
// show the dialog, then show the success notice or the worker's error.
// UI thread; `parent` is the calling window.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/windows/WinTypes.h"

namespace plat {
class CWnd;
}

// One account of a round receive, as the result page shows it.
struct NXRoundRecvResult {
  std::u16string account;
  int32_t count = 0;
  uint32_t code = 0x02002008;  // cancelled until received
};

// True when a transfer runs; boxes 20146 / 20147 for the carrier and the
// unattended receive when an owner is given.
bool RefuseWhenBusy(plat::HWND owner);

bool RunImportWithProgress(plat::CWnd* parent, uint32_t folderId, const std::vector<std::u16string>& paths);
// Takes the ids (the list is emptied).
bool RunExportWithProgress(plat::CWnd* parent, const std::u16string& directory, std::vector<uint32_t>* ids);
bool RunSendWithProgress(plat::CWnd* parent);
// An empty name receives the current account.
bool RunReceiveWithProgress(plat::CWnd* parent, std::u16string account = {});
bool RunReceiveSelectedWithProgress(plat::CWnd* parent, const std::vector<uint32_t>& ids);
bool RunSendAndReceiveWithProgress(plat::CWnd* parent);
// Receives every round-receive account in turn and shows the results.
void RunRoundReceiveWithProgress(plat::CWnd* parent);
// Shows the round receive's results in their sheet.
void ShowRoundReceiveResults(plat::CWnd* parent, const std::vector<NXRoundRecvResult>& results);
