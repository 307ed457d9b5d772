/*
 * Turns the library's transfer events into posted window messages, while errors are only stored
 * for the transfer to read afterwards. The retrieval listener keeps two counts, messages and a
 * second total that arrives with the measured event; the send listener counts mails only. Both map
 * connection states to title stages through the same function.
 */
#include "quillo/core/TransferAdaptors.h"

#include "platform/power/Power.h"
#include "platform/time/Time.h"
#include "platform/windows/Messages.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/WindowMessages.h"

namespace {

// Posting returns without waiting for the window, so a busy dialog does not hold up the transfer's
// thread.
void Post(plat::HWND owner, plat::UINT msg, uint32_t w, uint32_t l) {
  if (owner) plat::PostMessageW(owner, msg, w, l);
}

}  // namespace

void PostProgress(plat::HWND owner, uint32_t done, uint32_t total) { Post(owner, WM_NX_PROGRESS, done, total); }

plat::WPARAM StageOfConnectionState(long state) {
  switch (state) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    default: return 3;
  }
}

// ---- Retrieval ----

bool NXRetrieveProgress::OnEvent(unsigned event, long wParam, long lParam) {
  switch (event) {
    case NXRetriever::kEventMessage:
    case NXRetriever::kEventPartial:
      ++done_;
      Post(owner_, WM_NX_PROGRESS, done_, total_);
      break;
    // Nothing is posted for an error, and a later one overwrites the earlier.
    case NXRetriever::kEventError:
      errorCode_ = static_cast<uint32_t>(wParam);
      detail_ = lParam;
      break;
    case NXRetriever::kEventEnd:
      // Fills both bars whatever was counted. With no listing both totals are still 1, so the
      // dialog gets 1 of 1 rather than 0 of 0.
      done_ = total_;
      Post(owner_, WM_NX_PROGRESS, total_, total_);
      Post(owner_, WM_NX_SUBPROGRESS, secondTotal_, secondTotal_);
      break;
    case NXRetriever::kEventListed:
      // The count shows at once; the bar waits for the sizes.
      total_ = static_cast<uint32_t>(wParam);
      Post(owner_, WM_NX_PROGRESS, done_, total_);
      break;
    case NXRetriever::kEventMeasured:
      // Messages counted before the totals keep their count.
      total_ = static_cast<uint32_t>(wParam);
      secondTotal_ = static_cast<uint32_t>(lParam);
      Post(owner_, WM_NX_PROGRESS, done_, total_);
      Post(owner_, WM_NX_SUBPROGRESS, 0, secondTotal_);
      break;
    case NXRetriever::kEventProgress:
      // The value is passed on as a position, not added up, against the total set by the measured
      // event.
      Post(owner_, WM_NX_SUBPROGRESS, static_cast<uint32_t>(wParam), secondTotal_);
      break;
    case NXRetriever::kEventConnection:
      Post(owner_, WM_NX_CHGTITLE, static_cast<uint32_t>(StageOfConnectionState(wParam)), 0);
      break;
    default:
      break;
  }
  return true;
}

bool NXRetrieveProgress::QueryActive(bool* active) {
  plat::DWORD flags = 0;
  char16_t name[32];
  // The power state is read first, so the main window is asked only when the device is not
  // unattended.
  plat::GetSystemPowerState(name, 32, &flags);
  *active = (flags & 0xFFFF0000u) == plat::POWER_STATE_UNATTENDED || GetMainActiveWindow() != nullptr;
  return true;
}

// ---- Send ----

NXSendProgress::NXSendProgress(std::atomic<bool>* sendFinished, plat::HWND owner, uint32_t total)
    : sendFinished_(sendFinished), owner_(owner), total_(total) {
  Post(owner_, WM_NX_PROGRESS, 0, total_);
}

void NXSendProgress::OnEvent(int kind, long code, long extra) {
  switch (kind) {
    // Both kinds leave their code and detail in the same fields, so the last one reported is what
    // the transfer reads.
    case 0:
    case 2:
      errorCode_ = static_cast<uint32_t>(code);
      detail_ = extra;
      break;
    case 1:
      ++done_;
      Post(owner_, WM_NX_PROGRESS, done_, total_);
      break;
    case 3:
      *sendFinished_ = true;  // a cancel is refused from now on
      break;
    case 4:
      // The hang-up notice arrives here too, with state 3, which becomes stage 2.
      Post(owner_, WM_NX_CHGTITLE, static_cast<uint32_t>(StageOfConnectionState(code)), 0);
      break;
    default:
      break;
  }
}
