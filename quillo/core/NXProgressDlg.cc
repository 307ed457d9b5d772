/*
 * Runs the modal dialog of a transfer and turns the worker's messages into a status text, a count
 * and a bar. OnInitDialog prepares the controls and starts the worker last; stage messages then
 * reach OnChgTitle, counts reach OnProgress and OnSubProgress, and the end commands close the
 * dialog. Cancelling only sets m_cancelling and asks the worker to stop. WindowProc takes close
 * and password requests ahead of the message map.
 */
#include "quillo/core/NXProgressDlg.h"

#include "corvane/store/PhoneStatus.h"
#include "platform/debug/DebugOutput.h"
#include "platform/power/Power.h"
#include "platform/windows/DialogManager.h"
#include "platform/windows/Messages.h"
#include "platform/drawing/SystemColors.h"
#include "platform/framework/WinApp.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/DataLayerTransfers.h"
#include "quillo/core/NXTransferThread.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/CloseDialogs.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/foundation/MenuFunctions.h"
#include "quillo/foundation/ScrollFunctions.h"

using namespace plat;

namespace {

constexpr UINT kDialogId = 108;
constexpr UINT kMenuBarId = 171;
constexpr int kStatusText = 1080;
constexpr int kCountText = 1079;
constexpr int kSpareText = 1084;
constexpr int kAccountText = 1008;
constexpr int kBar = 1081;
constexpr int kCancelButton = 1082;
constexpr UINT_PTR kKeepAwakeTimer = 100;
constexpr UINT_PTR kDotsTimer = 101;
// The client area the controls are laid out in; the frame and the caption
// come round it.
constexpr int kWidth = 400;
constexpr int kHeight = 220;
constexpr unsigned kPhoneStatusItem = 22;
constexpr char16_t kDots[] = u"．．．";

// The window size that gives the dialog its client area.
SIZE WindowSize(HWND dialog) {
  // The rectangle starts as the bare client area and grows outwards, so left and top can turn
  // negative. With a 3 pixel border on each side it runs from -3 to 403, which makes the window
  // 406 wide.
  RECT r{0, 0, kWidth, kHeight};
  AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(dialog, GWL_EXSTYLE)));
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// Centred on the screen, moved up above the input panel while it is shown,
// so the cancel button stays within the stylus's reach.
void Centre(HWND dialog) {
  const SIZE size = WindowSize(dialog);
  CenterWindowOnScreen(dialog, size.cx, size.cy);
}

}  // namespace

BEGIN_MESSAGE_MAP(NXProgressDlg, CDialog)
  ON_COMMAND(kCancelButton, OnCancelButton)
  ON_COMMAND(ID_NX_WORKDONE, OnWorkDone)
  ON_COMMAND(ID_NX_WORKFAILED, OnWorkFailed)
  ON_MESSAGE(WM_NX_CHGTITLE, OnChgTitle)
  ON_MESSAGE(WM_NX_PROGRESS, OnProgress)
  ON_MESSAGE(WM_NX_SUBPROGRESS, OnSubProgress)
  ON_WM_TIMER()
  ON_WM_ACTIVATE()
  ON_WM_WINDOWPOSCHANGED()
  ON_WM_SETTINGCHANGE()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

NXProgressDlg::NXProgressDlg(NXTransferThread* worker, CWnd* parent, uint32_t mode, std::u16string account,
                             NXConnectionHolder* holder)
    : CDialog(kDialogId, parent), m_mode(mode), m_worker(worker), m_account(std::move(account)), m_holder(holder) {
  // Keeps the framework from stretching the dialog over the screen, since the controls are placed
  // for a fixed client area.
  m_bFullScreen = FALSE;
}

void NXProgressDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, kBar, m_bar);
  DDX_Control(pDX, kCancelButton, m_cancel);
}

BOOL NXProgressDlg::OnInitDialog() {
  OutputDebugString(u"NXProgressDlg::OnInitDialog\r\n");
  const std::u16string accountLine = AccountLine(m_account);
  CDialog::OnInitDialog();
  SetWindowTextW(m_hWnd, u"T-LUMA5メール ");
  CreateDialogMenuBar(m_hWnd, AfxGetResourceHandle(), kMenuBarId);
  // Not draggable, no OK in the caption, no Done button.
  ModifyStyleEx(0x80000000, 0x40000000);
  ModifyStyle(0, 0x00010000);
  for (int id : {kStatusText, kCountText, kSpareText, kAccountText}) ::plat::SetDlgItemTextW(m_hWnd, id, u"");
  switch (m_mode) {
    case kImport: SetStatus(u"インポート中"); break;
    case kExport: SetStatus(u"エクスポート中"); break;
    case kSend:
      SetStatus(u"送信中");
      // Neither progress handler moves the bar in this mode, so it would stand at zero throughout.
      m_bar.ShowWindow(SW_HIDE);
      break;
    case kReceive:
    case kReceivePartial:
      SetStatus(u"受信中");
      ::plat::SetDlgItemTextW(m_hWnd, kAccountText, accountLine.c_str());
      break;
    case kDownload:
      SetStatus(u"ダウンロード中");
      ::plat::SetDlgItemTextW(m_hWnd, kAccountText, accountLine.c_str());
      break;
    default: break;
  }
  // MoveBar passes percentages, so the range has to stay 0 to 100.
  m_bar.SetRange(0, 100);
  // Comes after the style changes above, because WindowSize works out the frame from the styles
  // the window has at that moment.
  Centre(m_hWnd);
  ::plat::MoveWindow(::plat::GetDlgItem(m_hWnd, kAccountText), 25, 8, 355, 30, TRUE);
  // The status and the count are centred over the bar.
  ::plat::MoveWindow(::plat::GetDlgItem(m_hWnd, kStatusText), 25, 45, 350, 30, TRUE);
  // Always empty: shown, its shaded box would lie under the count's.
  ::plat::MoveWindow(::plat::GetDlgItem(m_hWnd, kSpareText), 25, 75, 330, 30, TRUE);
  ::plat::ShowWindow(::plat::GetDlgItem(m_hWnd, kSpareText), SW_HIDE);
  ::plat::MoveWindow(::plat::GetDlgItem(m_hWnd, kCountText), 25, 75, 350, 30, TRUE);
  ::plat::MoveWindow(m_bar.m_hWnd, 25, 110, 350, 40, TRUE);
  ::plat::MoveWindow(m_cancel.m_hWnd, 140, 160, 120, 40, TRUE);
  SetTimer(kKeepAwakeTimer, 8000);
  SetTimer(kDotsTimer, 450);
  // Registered before the worker starts and withdrawn in OnDestroy, so the registration covers the
  // worker's whole run.
  SetProgressDialog(m_hWnd);
  // Last step, as the worker gets this window for its reports and the handlers need the bar and
  // the texts in place.
  if (m_worker) m_worker->Start(m_hWnd, m_holder);
  return TRUE;
}

std::u16string NXProgressDlg::AccountLine(std::u16string_view account) {
  return u"アカウント名: " + std::u16string(account);
}

// The inherited handler would end the dialog with IDOK while the worker is still running.
void NXProgressDlg::OnOK() {}

void NXProgressDlg::OnCancel() {
  // From here on OnProgress leaves the count text alone, though it still records the done count.
  m_cancelling = true;
  if (m_worker) {
    m_worker->Cancel();
    SetStatus(u"中断処理中");
  }
}

void NXProgressDlg::OnCancelButton() { OnCancel(); }

void NXProgressDlg::OnWorkDone() {
  // WindowProc sets g_errorsMuted when a close request arrives. The request is passed on here,
  // once the work has ended, and not while the transfer still needs this dialog.
  if (g_errorsMuted) ForwardCloseDialogsRequest();
  EndDialog(IDOK);
}

void NXProgressDlg::OnWorkFailed() {
  if (g_errorsMuted) ForwardCloseDialogsRequest();
  EndDialog(IDCANCEL);
}

const char16_t* NXProgressDlg::OperationTitle() const {
  switch (m_mode) {
    case kSend: return u"送信中";
    case kDownload: return u"ダウンロード中";
    default: return u"受信中";
  }
}

LRESULT NXProgressDlg::OnChgTitle(WPARAM wParam, LPARAM) {
  // Import and export keep the text set in OnInitDialog. The comparison relies on their values
  // being below kSend in the enum.
  if (m_mode < kSend) return 0;
  int stage = static_cast<int>(wParam);
  CString trace;
  trace.Format(u"NXProgressDlg::OnChgTitle:%d\r\n", stage);
  OutputDebugString(trace.GetString());
  // Only the first stage message decides whether this is a change of destination. If it is stage 2
  // itself, there is no earlier connection to finish and the flag is set at once.
  if (!m_firstStageSeen) {
    m_firstStageSeen = true;
    m_connectionChange = stage == 2;
    if (stage != 2) {
      // A switch of destination announces itself by a finishing stage that
      // follows at once: show it as such from the start.
      MSG next;
      // PM_NOREMOVE leaves the message queued, so it still arrives here in its turn. For a receive
      // with stages 0, 2, 0, 1, 2 and the first 2 already queued, the first three show 接続先変更中,
      // then come 受信中 and 受信処理終了中.
      if (PeekMessageW(&next, m_hWnd, WM_NX_CHGTITLE, WM_NX_CHGTITLE, PM_NOREMOVE) && next.wParam == 2) {
        m_connectionChange = true;
        if (stage == 0) stage = 2;
      }
    }
  }
  switch (stage) {
    case 0:
      // The flag outlasts stage 2 and is cleared by the stage 0 that follows, so a later stage 0
      // reads as a plain connection.
      if (m_connectionChange) {
        SetStatus(u"接続先変更中");
        m_connectionChange = false;
      } else {
        SetStatus(u"接続中");
      }
      break;
    case 1: SetStatus(OperationTitle()); break;
    case 2:
      if (m_connectionChange)
        SetStatus(u"接続先変更中");
      else
        SetStatus(m_mode == kSend ? u"送信処理終了中" : u"受信処理終了中");
      break;
    case 3: SetStatus(u""); break;
    default: break;
  }
  return 0;
}

void NXProgressDlg::MoveBar(uint32_t done, uint32_t total) {
  if (total == 0) return;
  // Whole-number division rounds down: 1 of 3 gives 33 and 2 of 3 gives 66. The product is 32 bits
  // wide, so done must not exceed 42,949,672.
  m_bar.SetPos(static_cast<int>(done * 100u / total));
}

LRESULT NXProgressDlg::OnProgress(WPARAM wParam, LPARAM lParam) {
  const uint32_t done = static_cast<uint32_t>(wParam), total = static_cast<uint32_t>(lParam);
  // In these modes the bar follows the item count. kReceive and kDownload take it from
  // OnSubProgress instead; moving it from both messages would make it jump.
  if (m_mode == kImport || m_mode == kExport || m_mode == kReceivePartial) MoveBar(done, total);
  m_lastDone = done;
  if (!m_cancelling) {
    CString count;
    // Shows the item being worked on, not the number finished: with a total of 5, done 0 gives
    // 1/5, done 4 gives 5/5, and done 5 stays at 5/5.
    count.Format(u"%d/%d件", static_cast<int>(done != total ? done + 1 : done), static_cast<int>(total));
    ::plat::SetDlgItemTextW(m_hWnd, kCountText, count.GetString());
  }
  return 0;
}

LRESULT NXProgressDlg::OnSubProgress(WPARAM wParam, LPARAM lParam) {
  if (m_mode == kReceive || m_mode == kDownload)
    MoveBar(static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
  return 0;
}

void NXProgressDlg::SetStatus(const char16_t* text) { ::plat::SetDlgItemTextW(m_hWnd, kStatusText, text); }

void NXProgressDlg::OnTimer(UINT_PTR id) {
  if (id == kKeepAwakeTimer) {
    // Repeated every 8 seconds so that the device does not go to sleep from lack of input during a
    // long transfer.
    SystemIdleTimerReset();
    return;
  }
  if (id != kDotsTimer) return;
  char16_t buffer[128];
  ::plat::GetDlgItemTextW(m_hWnd, kStatusText, buffer, 128);
  std::u16string text(buffer);
  // A blank status, as stage 3 leaves it, must not grow dots of its own.
  if (text.empty()) return;
  // The control's text is the only record of the animation. 受信中 gains one dot per tick up to
  // three, and the next tick cuts it back to 受信中. Searching from index 1 means the cut leaves at
  // least one character.
  size_t at = text.find(kDots, 1);
  if (at != std::u16string::npos)
    text.resize(at);
  else
    text += u"．";
  SetStatus(text.c_str());
}

void NXProgressDlg::OnActivate(UINT state, CWnd* other, BOOL minimized) {
  CDialog::OnActivate(state, other, minimized);
  // Replaces the low four bits with 7 and keeps the rest, so 0x123 becomes 0x127. The state is not
  // looked at, so this runs on losing activation too.
  SetPhoneStatus(kPhoneStatusItem, (GetPhoneStatus(kPhoneStatusItem) & ~0xFu) | 7u);
}

void NXProgressDlg::OnWindowPosChanged(WINDOWPOS* wp) {
  CDialog::OnWindowPosChanged(wp);
  // A change of stacking order or visibility alone needs no new placement.
  if ((wp->flags & SWP_NOMOVE) && (wp->flags & SWP_NOSIZE)) return;
  RECT r;
  ::plat::GetWindowRect(m_hWnd, &r);
  const SIZE size = WindowSize(m_hWnd);
  const RECT wanted = CenteredOnScreen(size.cx, size.cy);
  // Only the size is compared. Centre moves the window and so leads back into this handler; the
  // matching size then ends the round.
  if (r.right - r.left == wanted.right - wanted.left && r.bottom - r.top == wanted.bottom - wanted.top) return;
  Centre(m_hWnd);
}

// A turn of the screen, or the input panel coming or going: placed again.
void NXProgressDlg::OnSettingChange(UINT flags, const char16_t* section) {
  CDialog::OnSettingChange(flags, section);
  Centre(m_hWnd);
}

void NXProgressDlg::OnDestroy() {
  CDialog::OnDestroy();
  SetProgressDialog(nullptr);
}

LRESULT NXProgressDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NX_CLOSEDIALOGS) {
    // Set before the cancel is posted, so that it already holds when the worker's end command
    // arrives. Posting lets this message return first; the cancel then takes the same path as the
    // user's own.
    g_errorsMuted = true;
    PostMessageW(m_hWnd, WM_COMMAND, IDCANCEL, 0);
  } else if (message == WM_NX_ASKPASSWORD) {
    // The answer travels back as the message's result, so the request has to be sent, not posted.
    return AnswerPasswordRequest(m_hWnd, lParam);
  }
  return CDialog::WindowProc(message, wParam, lParam);
}
