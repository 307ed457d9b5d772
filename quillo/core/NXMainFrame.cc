/*
 * Runs the main mail window: an account selector, a folder tree and a message list, with a split
 * bar, a count line and a preview popup. Choosing an account empties the list and rebuilds the
 * tree; a change of the tree's selection fills the list after a short timer, and each refill
 * renews the count and restarts the popup's timer. Other windows talk to it through WM_NX_
 * messages, which read or change state kept here. Background receives are polled by timers, and
 * the start flags decide whether the window is destroyed once they end. Closing is only requested
 * in OnClose; OnHook later destroys the window, stops a running receive first, or drops the close.
 */
#include "quillo/core/NXMainFrame.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/debug/DebugOutput.h"
#include "platform/drawing/SystemColors.h"
#include "platform/framework/WinApp.h"
#include "platform/power/Power.h"
#include "platform/resources/Resources.h"
#include "platform/windows/DialogTemplate.h"
#include "platform/shell/ShellExecute.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/Handover.h"
#include "quillo/core/NXApp.h"
#include "quillo/core/ReceiveThreads.h"
#include "quillo/core/StartFlags.h"
#include "quillo/core/TimedReceiveFailures.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/CloseDialogs.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/foundation/MenuFunctions.h"
#include "quillo/foundation/ProgramRegistry.h"

// The framework's message-map entries name TRUE unqualified.
using plat::TRUE;

// Set in OnActivate when the user comes back from another program while the dialogs are being
// closed. OnHook reads it once and clears it, so one cancelled close does not affect the next.
std::atomic<bool> g_closeCancelled{false};

namespace {

constexpr char16_t kOwnClass[] = u"QuilloMainFrame";
constexpr plat::UINT kProgramIcon = 147;
constexpr plat::UINT kAccountMenu = 145;
// Placeholder item in the menu bars. OnInitMenuPopup swaps it for the account sub-menu when the
// popup holding it opens.
constexpr plat::UINT kAccountMenuItem = 40080;
constexpr plat::UINT kLastAccountCommand = 33009;
constexpr plat::UINT kBarStyleFlag = 2;
constexpr plat::UINT kTopLineId = 0xFFFF;

// Timers, all 300 ms.
constexpr plat::UINT_PTR kFolderTimer = 1;
// Timers 3 and 4 are polls: they keep firing until their receive thread has ended. Timers 1 and 5
// are settling delays and are killed as soon as they fire.
constexpr plat::UINT_PTR kKmailTimer = 3;
constexpr plat::UINT_PTR kUnattendedTimer = 4;
constexpr plat::UINT_PTR kPopupTimer = 5;
constexpr plat::UINT kTimerMs = 300;

constexpr int kSelectorWidth = 300;
// The height given to a combo box includes its drop-down list, so this is not the height of the
// closed selector; Layout reads that back from the window.
constexpr int kSelectorDropHeight = 400;
constexpr int kSplitThickness = 6;
// Used when no split position is stored. X places the upright bar in landscape, Y the lying bar in
// portrait.
constexpr int kDefaultSplitX = 220;
constexpr int kDefaultSplitY = 250;

// Tells by process id whether a window belongs to this program. A null pointer or one without a
// window counts as foreign, so OnActivate then takes the activation as the user's return from
// elsewhere.
bool IsOwnWindow(plat::CWnd* wnd) {
  if (!wnd || !wnd->GetSafeHwnd()) return false;
  plat::DWORD process = 0;
  plat::GetWindowThreadProcessId(wnd->GetSafeHwnd(), &process);
  return process == plat::GetCurrentProcessId();
}

// A system metric of at least 1, as GetSystemMetrics gives 0 on failure and the results serve as
// line width and border offsets.
int Metric(int index) { return std::max(1, plat::GetSystemMetrics(index)); }

}  // namespace

NXMainTopLine::NXMainTopLine() {
  m_penStyle = 0;
  m_lineWidth = Metric(plat::SM_CYBORDER);
}

// Waits until the main window has handled the message and returns its answer. The 0 for a missing
// main window looks the same as a handler's 0.
plat::LRESULT SendToMainWindow(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
  plat::CWnd* main = plat::AfxGetMainWnd();
  if (!main || !main->GetSafeHwnd()) return 0;
  return plat::SendMessageW(main->GetSafeHwnd(), message, wParam, lParam);
}

// The bits live in the frame's windowFlags_. Going through a message changes them on the window's
// own thread, so they need no lock; without a main window the change is lost.
void SetOpenWindowFlags(plat::UINT bits) { SendToMainWindow(WM_NX_SETWINDOWFLAGS, bits, 0); }
void ClearOpenWindowFlags(plat::UINT bits) { SendToMainWindow(WM_NX_CLEARWINDOWFLAGS, bits, 0); }

// Commands get here only after OnCmdMsg has offered them to the selector, the tree and the list,
// so an entry of the same id in a pane's map hides the one below.
BEGIN_MESSAGE_MAP(NXMainFrame, plat::CFrameWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_CLOSE()
  ON_WM_SETFOCUS()
  ON_WM_SIZE()
  ON_WM_TIMER()
  ON_WM_ACTIVATE()
  ON_WM_INITMENUPOPUP()
  ON_WM_SYSCOLORCHANGE()
  ON_WM_CONTEXTMENU()
  ON_NOTIFY(plat::TVN_SELCHANGED, NXMainFrame::kTreeId, OnTreeSelChanged)
  ON_CBN_SELENDOK(NXMainFrame::kSelectorId, OnSelectorSelEndOk)
  ON_NOTIFY(plat::NM_SETFOCUS, NXMainFrame::kListId, OnListSetFocus)
  ON_NOTIFY(plat::NM_SETFOCUS, NXMainFrame::kTreeId, OnPaneSetFocus)
  ON_CBN_SETFOCUS(NXMainFrame::kSelectorId, OnSelectorSetFocus)
  ON_NOTIFY(plat::LVN_ITEMCHANGED, NXMainFrame::kListId, OnListItemChanged)
  ON_COMMAND_RANGE(NXMainFrame::kFirstAccountCommand, kLastAccountCommand, OnAccountCommand)
  ON_UPDATE_COMMAND_UI_RANGE(NXMainFrame::kFirstAccountCommand, kLastAccountCommand, OnUpdateAccountCommand)
  ON_MESSAGE(WM_NX_SPLITMOVED, OnSplitMoved)
  ON_MESSAGE(WM_NX_RECEIVECARRIERMAIL, OnReceiveCarrierMail)
  ON_MESSAGE(WM_NX_ENTERUNATTENDED, OnEnterUnattended)
  ON_MESSAGE(WM_NX_FOLDERCHANGED, OnFolderChanged)
  ON_MESSAGE(WM_NX_REFRESHLIST, OnRefreshList)
  ON_MESSAGE(WM_NX_MESSAGECHANGED, OnMessageChanged)
  ON_MESSAGE(WM_NX_SETWINDOWFLAGS, OnSetWindowFlags)
  ON_MESSAGE(WM_NX_CLEARWINDOWFLAGS, OnClearWindowFlags)
  ON_MESSAGE(WM_NX_TESTWINDOWFLAGS, OnTestWindowFlags)
  ON_MESSAGE(WM_NX_GETWINDOWFLAGS, OnGetWindowFlags)
  ON_MESSAGE(WM_NX_GETACTIVEWINDOW, OnGetActiveWindow)
  ON_MESSAGE(WM_NX_PREVMESSAGE, OnPrevMessage)
  ON_MESSAGE(WM_NX_NEXTMESSAGE, OnNextMessage)
  ON_MESSAGE(WM_NX_GETFOLDERKIND, OnGetFolderKind)
  ON_MESSAGE(WM_NX_GETFOLDERID, OnGetFolderId)
  ON_MESSAGE(WM_NX_DETAILPOPUPMOVED, OnDetailPopupMoved)
  ON_MESSAGE(WM_NX_SHOWDETAILPOPUP, OnShowDetailPopup)
  ON_MESSAGE(WM_NX_HOOK, OnHook)
  ON_MESSAGE(WM_NX_TIMEDFAILURES, OnTimedFailures)
  ON_NOTIFY(plat::LVN_COLUMNCLICK, NXMainFrame::kListId, OnColumnClick)
  ON_COMMAND(kCmdReceive, OnReceive)
  ON_COMMAND(ID_NX_SEND, OnSend)
  ON_COMMAND(kCmdSendAndReceive, OnSendAndReceive)
  ON_COMMAND(kCmdRoundReceive, OnRoundReceive)
  ON_COMMAND(kCmdClearServer, OnClearServer)
  ON_COMMAND(kCmdVersion, OnVersion)
  ON_COMMAND(ID_NX_ACCOUNTSETTINGS, OnAccountList)
  ON_COMMAND(ID_NX_CLASSIFYFROMMAIL, OnClassifyRules)
  ON_COMMAND(ID_NX_RECEIVESETTINGS, OnReceiveSettings)
  ON_COMMAND(ID_NX_DELETE, OnDelete)
  ON_COMMAND(kCmdDeleteAll, OnDeleteAll)
  ON_COMMAND(ID_NX_REMOVEATTACHMENTS, OnRemoveAttachments)
  ON_COMMAND(kCmdNewFolder, OnNewFolder)
  ON_COMMAND(kCmdRenameFolder, OnRenameFolder)
  ON_COMMAND(kCmdClassifyAgain, OnClassifyAgain)
  ON_COMMAND(ID_NX_RECEIVEREST, OnReceiveRest)
  ON_COMMAND(kCmdMove, OnMove)
  ON_COMMAND(kCmdExport, OnExport)
  ON_COMMAND(kCmdImport, OnImport)
  ON_COMMAND(ID_NX_PROTECT, OnProtect)
  ON_COMMAND(ID_NX_REPLY, OnReply)
  ON_COMMAND(ID_NX_REPLYALL, OnReplyAll)
  ON_COMMAND(ID_NX_FORWARD, OnForward)
  ON_COMMAND(ID_NX_NEWTEXT, OnNewText)
  ON_COMMAND(ID_NX_NEWHTML, OnNewHtml)
  ON_COMMAND(ID_NX_NEWHANDWRITTEN, OnNewTegaki)
  ON_COMMAND(kCmdUnprotect, OnUnprotect)
  ON_COMMAND(kCmdMarkUnread, OnMarkUnread)
  ON_COMMAND(kCmdMarkRead, OnMarkRead)
  ON_COMMAND(kCmdMarkAllRead, OnMarkAllRead)
  ON_COMMAND(kCmdToggleMarks, OnToggleMarks)
  ON_COMMAND(kCmdMarkAll, OnMarkAll)
  ON_COMMAND(kCmdUnmarkAll, OnUnmarkAll)
  ON_COMMAND(ID_NX_SELECTALL, OnSelectAll)
  ON_COMMAND_RANGE(kCmdSortByDate, kCmdSortBySubject, OnSortCommand)
  ON_COMMAND(kCmdPreview, OnPreview)
  ON_UPDATE_COMMAND_UI(ID_NX_NEWTEXT, OnUpdateMainCommand)
  ON_UPDATE_COMMAND_UI(ID_NX_NEWHTML, OnUpdateMainCommand)
  ON_UPDATE_COMMAND_UI(ID_NX_NEWHANDWRITTEN, OnUpdateMainCommand)
  ON_UPDATE_COMMAND_UI(ID_NX_CLASSIFYFROMMAIL, OnUpdateMainCommand)
  ON_UPDATE_COMMAND_UI(ID_NX_RECEIVESETTINGS, OnUpdateMainCommand)
  ON_UPDATE_COMMAND_UI(ID_NX_ACCOUNTSETTINGS, OnUpdateMainCommand)
  ON_UPDATE_COMMAND_UI(ID_NX_REPLY, OnUpdateMainCommand)
  ON_UPDATE_COMMAND_UI(ID_NX_FORWARD, OnUpdateMainCommand)
  ON_UPDATE_COMMAND_UI(ID_NX_REPLYALL, OnUpdateMainCommand)
  ON_UPDATE_COMMAND_UI(kCmdImport, OnUpdateMainCommand)
  ON_UPDATE_COMMAND_UI(ID_NX_DELETE, OnUpdateMainCommand)
  ON_UPDATE_COMMAND_UI(ID_NX_RECEIVEREST, OnUpdateMainCommand)
  ON_UPDATE_COMMAND_UI(ID_NX_PROTECT, OnUpdateMainCommand)
  ON_UPDATE_COMMAND_UI(kCmdUnprotect, OnUpdateMainCommand)
  ON_UPDATE_COMMAND_UI(kCmdMove, OnUpdateMainCommand)
  ON_UPDATE_COMMAND_UI(kCmdExport, OnUpdateMainCommand)
  ON_UPDATE_COMMAND_UI(kCmdMarkUnread, OnUpdateMainCommand)
  ON_UPDATE_COMMAND_UI(kCmdMarkRead, OnUpdateMainCommand)
  ON_UPDATE_COMMAND_UI(ID_NX_REMOVEATTACHMENTS, OnUpdateMainCommand)
  ON_UPDATE_COMMAND_UI(kCmdNewFolder, OnUpdateMainCommand)
  ON_UPDATE_COMMAND_UI(kCmdRenameFolder, OnUpdateMainCommand)
  ON_UPDATE_COMMAND_UI(kCmdClassifyAgain, OnUpdateMainCommand)
  ON_UPDATE_COMMAND_UI(kCmdMarkAllRead, OnUpdateMainCommand)
  ON_UPDATE_COMMAND_UI(kCmdDeleteAll, OnUpdateMainCommand)
  ON_UPDATE_COMMAND_UI(kCmdMarkAll, OnUpdateMainCommand)
  ON_UPDATE_COMMAND_UI(kCmdUnmarkAll, OnUpdateMainCommand)
  ON_UPDATE_COMMAND_UI(ID_NX_SELECTALL, OnUpdateMainCommand)
  ON_UPDATE_COMMAND_UI_RANGE(kCmdSortByDate, kCmdSortBySubject, OnUpdateMainCommand)
  ON_UPDATE_COMMAND_UI(kCmdPreview, OnUpdateMainCommand)
END_MESSAGE_MAP()

NXMainFrame::NXMainFrame() = default;

NXMainFrame::~NXMainFrame() = default;

// Gives the frame a window class of its own, made from the framework's frame class with only icon
// and name replaced. Returning FALSE on any failure makes the window's creation fail.
plat::BOOL NXMainFrame::PreCreateWindow(plat::CREATESTRUCTW& cs) {
  if (!plat::CFrameWnd::PreCreateWindow(cs)) return plat::FALSE;
  plat::WNDCLASSW wc{};
  // A class name can be registered only once per process, so an existing registration is reused.
  if (!plat::GetClassInfoW(plat::AfxGetInstanceHandle(), kOwnClass, &wc)) {
    if (!plat::GetClassInfoW(plat::AfxGetInstanceHandle(), plat::AfxRegisterFrameClass(), &wc)) return plat::FALSE;
    // The icon is the program's own, whatever the resource handle is.
    wc.hIcon = plat::LoadIconW(nullptr, plat::MAKEINTRESOURCEW(kProgramIcon));
    wc.lpszClassName = kOwnClass;
    if (!plat::RegisterClassW(&wc)) return plat::FALSE;
  }
  cs.lpszClass = kOwnClass;
  // A start for a background receive makes the window hidden; OnActivate shows it if the user
  // brings the program up meanwhile.
  if (g_startForKmail || g_startUnattended) cs.style &= ~plat::WS_VISIBLE;
  return plat::TRUE;
}

// Builds the menu bar first, then the child windows, then the account and its folders. Any -1
// makes the creation of the frame fail.
int NXMainFrame::OnCreate(plat::CREATESTRUCTW* cs) {
  firstSizePending_ = false;
  if (plat::CFrameWnd::OnCreate(cs) == -1) return -1;
  SetWindowText(kMainFrameTitle);
  SetMenuBar(kTreeMenuBar);
  // Shortens the frame so that it ends where the menu bar begins. With a frame from 26 to 640 and
  // a bar from 588 to 640, the frame's bottom becomes 588; a bar that already lies wholly below
  // the frame changes nothing.
  if (menuBar_ && menuBar_->GetSafeHwnd()) {
    plat::RECT frame{}, bar{};
    GetWindowRect(&frame);
    menuBar_->GetWindowRect(&bar);
    // The shell may have shortened the frame already.
    if (bar.top < frame.bottom && bar.bottom > frame.top) frame.bottom = std::max(frame.top, bar.top);
    MoveWindow(&frame);
  }

  // The children start with empty rectangles; Layout gives them their places at the first size
  // change.
  const plat::RECT none{0, 0, 0, 0};
  if (!splitBar_.Create(u"", plat::WS_CHILD | plat::WS_VISIBLE | plat::SS_NOTIFY, none, this, kSplitBarId))
    return -1;
  uint32_t x = 0, y = 0;
  // Both positions are stored together, as either may be needed after the screen is turned.
  if (GetMainSplitPos(&x, &y)) {
    splitX_ = static_cast<int>(x);
    splitY_ = static_cast<int>(y);
  } else {
    splitX_ = kDefaultSplitX;
    splitY_ = kDefaultSplitY;
  }

  topLine_.SetLineColor(plat::GetSysColor(plat::COLOR_WINDOWTEXT));
  topLine_.SetBackColor(kSysColorFlag | plat::COLOR_BTNFACE);
  if (!topLine_.Create(u"", plat::WS_CHILD | plat::WS_VISIBLE, none, this, kTopLineId)) return -1;

  if (!tree_.Create(plat::WS_CHILD | plat::WS_VISIBLE | plat::TVS_HASLINES | plat::TVS_HASBUTTONS, none, this,
                    kTreeId))
    return -1;
  if (!list_.Create(this, kListId, none)) return -1;
  // OnSize takes the selector's window as the sign that the panes can be laid out, so it is
  // created after the split bar, the top line, the tree and the list.
  if (!selector_.Create(plat::WS_CHILD | plat::WS_VISIBLE, none, this, kSelectorId)) return -1;
  if (!popup_.Create(this)) return -1;

  uint32_t shown = 1;
  // The preview is on unless a stored value of 0 turns it off; with nothing stored it is shown.
  previewShown_ = !GetPreviewShown(&shown) || shown != 0;

  if (selector_.GetCount() > 0) {
    std::u16string last;
    if (GetLastSelectAccount(&last))
      selector_.SelectByName(last);
    else
      selector_.SetCurSel(0);
    // Setting a combo box's selection from code sends no notification, so the switch has to be
    // made explicitly.
    SwitchAccount();
  } else {
    // No account exists yet. The account list is not opened from inside the creation;
    // OpenAccountListWhenNone does it later.
    accountListDue_ = true;
  }
  // SetMenuBar has already built this menu, but before the selector existed; now it gets the
  // account names.
  BuildAccountMenu();

  // The links pass window handles, so they can be made only after all three panes have been
  // created.
  tree_.SetNeighbours(selector_.GetSafeHwnd(), list_.GetSafeHwnd());
  list_.SetLeftNeighbour(tree_.GetSafeHwnd());
  selector_.SetTreeWindow(tree_.GetSafeHwnd());

  RegisterMainWindow(GetSafeHwnd());
  // The size the window is made with comes before its children could be
  // laid out: the first size change from here on lays them out and starts
  // timer 4.
  firstSizePending_ = true;
  return 0;
}

// Takes the close request and the handover messages before the message map sees them. The
// handover's result goes back to the sender; everything else takes the framework's usual way.
plat::LRESULT NXMainFrame::WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
  if (IsCloseDialogsRequest(message)) {
    RunCloseDialogsRequest(GetSafeHwnd());
    return 0;
  }
  if (IsHandoverMessage(message)) return HandleHandoverMessage(GetSafeHwnd(), message, wParam, lParam);
  return plat::CFrameWnd::WindowProc(message, wParam, lParam);
}

// Opens the help on WM_HELP. The message is still passed on afterwards, whether or not the help
// program could be started.
plat::BOOL NXMainFrame::PreTranslateMessage(plat::MSG* msg) {
  if (msg->message == plat::WM_HELP) {
    plat::PROCESS_INFORMATION pi{};
    if (plat::CreateProcessW(u"peghelp.exe", u"file:Quillo.htm#Main_Contents", nullptr, nullptr, plat::FALSE, 0,
                             nullptr, nullptr, nullptr, &pi)) {
      // Closing the handles does not end the help program; without it each help request would leak
      // two handles.
      plat::CloseHandle(pi.hProcess);
      plat::CloseHandle(pi.hThread);
    }
  }
  return plat::CFrameWnd::PreTranslateMessage(msg);
}

// Offers a command, and likewise the query for its menu state, to selector, tree and list in this
// order before the frame. The handle tests skip panes that have no window yet or no longer have
// one.
plat::BOOL NXMainFrame::OnCmdMsg(plat::UINT id, int code, void* extra, plat::AFX_CMDHANDLERINFO* info) {
  // The panes first, so the focused control's own commands win.
  if (selector_.GetSafeHwnd() && selector_.OnCmdMsg(id, code, extra, info)) return plat::TRUE;
  if (tree_.GetSafeHwnd() && tree_.OnCmdMsg(id, code, extra, info)) return plat::TRUE;
  if (list_.GetSafeHwnd() && list_.OnCmdMsg(id, code, extra, info)) return plat::TRUE;
  return plat::CFrameWnd::OnCmdMsg(id, code, extra, info);
}

// ---- Menu bars and the account menu ----

void NXMainFrame::SetMenuBar(plat::UINT menuBarId) {
  if (menuBar_) {
    // The account sub-menu is ours, not the old bar's to destroy.
    DetachAccountMenu(menuBar_->GetMenu());
    // The window is destroyed while its C++ object still exists; only then is the object released
    // and a new bar made.
    menuBar_->DestroyWindow();
    menuBar_.reset();
  }
  menuBar_ = std::make_unique<plat::CCommandBar>();
  menuBar_->Create(this, plat::WS_CHILD | plat::WS_VISIBLE, plat::AFX_IDW_MENUBAR);
  menuBar_->InsertMenuBar(menuBarId);
  // Remembered so that the focus handlers of the tree and the selector replace the bar only when
  // the list's bar is up.
  menuBarId_ = menuBarId;
  BuildAccountMenu();
  menuBar_->SetBarStyle(menuBar_->GetBarStyle() | kBarStyleFlag);
}

// Takes the account sub-menu out of a menu tree without destroying it, searching all other
// sub-menus recursively. Destroying a menu destroys its sub-menus too, so this must run before a
// bar that may hold the shared sub-menu goes.
void NXMainFrame::DetachAccountMenu(plat::HMENU menu) {
  plat::HMENU accounts = AccountSubMenu();
  if (!menu || !accounts) return;
  plat::CMenu* wrapper = plat::CMenu::FromHandle(menu);
  // Backwards, because removing an item shifts the positions of those after it.
  for (int i = wrapper->GetMenuItemCount() - 1; i >= 0; --i) {
    plat::HMENU sub = plat::GetSubMenu(menu, i);
    if (sub == accounts)
      plat::RemoveMenu(menu, static_cast<plat::UINT>(i), plat::MF_BYPOSITION);
    else if (sub)
      DetachAccountMenu(sub);
  }
}

// The first sub-menu of the loaded account menu, or null while none is loaded. The handle belongs
// to accountMenu_ and becomes invalid when that menu is destroyed.
plat::HMENU NXMainFrame::AccountSubMenu() const {
  if (!accountMenu_.GetSafeHmenu()) return nullptr;
  return plat::GetSubMenu(accountMenu_.GetSafeHmenu(), 0);
}

void NXMainFrame::BuildAccountMenu() {
  // The bar must let go of the old sub-menu before it is destroyed, or it would keep a dead
  // handle.
  if (menuBar_) DetachAccountMenu(menuBar_->GetMenu());
  accountMenu_.DestroyMenu();
  if (!accountMenu_.LoadMenu(kAccountMenu)) return;
  plat::HMENU accounts = AccountSubMenu();
  if (!accounts) return;
  // The resource's own items go and the selector's names take their place. The command id carries
  // the index: the third name gets kFirstAccountCommand + 2, which OnAccountCommand turns back
  // into index 2, so Names() must stay in the selector's order.
  RemoveAllMenuItems(accounts);
  const auto& names = selector_.Names();
  for (size_t i = 0; i < names.size(); ++i)
    plat::AppendMenuW(accounts, plat::MF_STRING, kFirstAccountCommand + i, names[i].c_str());
}

// Gets a popup ready just before it opens: puts in the account sub-menu, makes sure the list shows
// the selected folder, then sets the item states.
void NXMainFrame::OnInitMenuPopup(plat::CMenu* popup, plat::UINT index, plat::BOOL sysMenu) {
  plat::CFrameWnd::OnInitMenuPopup(popup, index, sysMenu);
  if (!popup) return;
  plat::HMENU menu = popup->GetSafeHmenu();
  for (int i = 0, n = popup->GetMenuItemCount(); i < n; ++i) {
    if (popup->GetMenuItemID(i) != kAccountMenuItem) continue;
    const auto at = static_cast<plat::UINT>(i);
    // After the swap the item is a sub-menu and no longer reports the placeholder's id, so later
    // openings leave it as it is. When no account menu is loaded, the plain item stays.
    if (plat::HMENU accounts = AccountSubMenu()) {
      plat::CString text;
      accountMenu_.GetMenuString(0, text, plat::MF_BYPOSITION);
      popup->DeleteMenu(at, plat::MF_BYPOSITION);
      popup->InsertMenu(at, plat::MF_BYPOSITION | plat::MF_POPUP, reinterpret_cast<plat::UINT_PTR>(accounts),
                        text.GetString());
    }
    break;
  }
  // The menu was opened while a folder change was still waiting for timer 1. The folder is loaded
  // at once, so that the item states fit what the tree shows, and the timer is killed to avoid a
  // second load.
  if (!list_.IsLoaded()) {
    KillTimer(kFolderTimer);
    LoadShownFolder();
  }
  UpdateMenuItemStates(this, menu);
}

void NXMainFrame::OnAccountCommand(plat::UINT id) {
  // The selector's index is the id's distance from the first account command. SetCurSel does not
  // notify, hence the direct call after it.
  selector_.SetCurSel(static_cast<int>(id - kFirstAccountCommand));
  SwitchAccount();
}

void NXMainFrame::OnUpdateAccountCommand(plat::CCmdUI* ui) {
  ui->Enable(TRUE);
  ui->SetCheck(selector_.GetCurSel() == static_cast<int>(ui->m_nID - kFirstAccountCommand) ? 1 : 0);
}

// ---- Accounts and folders ----

void NXMainFrame::OpenAccountListWhenNone() {
  // Works once per start without accounts. The command is posted, so the account list opens only
  // after the caller has returned to the message loop.
  if (!accountListDue_) return;
  accountListDue_ = false;
  PostMessage(plat::WM_COMMAND, ID_NX_ACCOUNTSETTINGS, 0);
}

// Makes the selector's choice the current account. The list is emptied first, as its messages
// belong to the account being left.
void NXMainFrame::SwitchAccount() {
  // Read before SelectAccount changes the current account, since it is the first choice to fall
  // back on.
  const std::u16string previous = GetCurrentAccountName();
  std::u16string name = selector_.SelectedName();
  EmptyList();
  // Only a missing settings file leads to another account; a selection that fails for a different
  // reason stays on the chosen one.
  if (!SelectAccount(name) && IsAccountSettingsFileMissing(name)) {
    // Told once by the selection. The program stays on an account that
    // opens, the one before first, so that no start ends on this one again.
    std::vector<std::u16string> candidates{previous};
    // The previous account is tried first, then the selector's order. With C chosen and missing, B
    // previous and the names A, B, C, the order is B, A, B, C, and the first one with a settings
    // file wins. At program start the previous name may be empty and is skipped.
    candidates.insert(candidates.end(), selector_.Names().begin(), selector_.Names().end());
    for (const std::u16string& other : candidates) {
      if (other.empty() || other == name || IsAccountSettingsFileMissing(other)) continue;
      selector_.SelectByName(other);
      name = other;
      SelectAccount(name);
      break;
    }
  }
  // Stores the account finally settled on, which after a fallback is not the one picked. If no
  // other account could be used, it is still the picked one.
  SetLastSelectAccount(name);
  // Comes after the selection because the tree is filled from the current account. The list
  // follows through the tree's selection change and timer 1.
  tree_.Rebuild();
}

void NXMainFrame::OnSelectorSelEndOk() { SwitchAccount(); }

void NXMainFrame::OnTreeSelChanged(plat::NMHDR*, plat::LRESULT* result) {
  // Restarted on every change: fast scrolling loads only the last folder.
  list_.SetLoaded(false);
  // The unloaded mark set above also tells OnInitMenuPopup that a load is pending.
  KillTimer(kFolderTimer);
  SetTimer(kFolderTimer, kTimerMs);
  *result = 0;
}

void NXMainFrame::LoadShownFolder() {
  // Marked as loaded even if no folder can be read below; otherwise each menu opening would try
  // again.
  list_.SetLoaded(true);
  uint32_t id = 0;
  NXFolderInfo info;
  if (!tree_.GetSelectedFolderId(&id) || !GetFolderInfo(id, &info)) return;
  list_.SetFolder(info.folderId, info.kind);
  // Marks are dropped here because the folder may have changed; refills of the same folder pass
  // true to keep them.
  RefillList(false);
}

// Refills go through here so that the count and the popup follow the list. Restarting the timer
// joins several quick refills into one popup update.
void NXMainFrame::RefillList(bool keepMarks) {
  list_.Refill(keepMarks);
  RenewCountText();
  if (previewShown_) {
    KillTimer(kPopupTimer);
    SetTimer(kPopupTimer, kTimerMs);
  }
}

void NXMainFrame::EmptyList() {
  list_.Clear();
  RenewCountText();
}

// Shows the number of items, 12 as "12件". The digits are plain ASCII, so widening each char is
// enough.
void NXMainFrame::RenewCountText() {
  std::u16string text;
  for (char c : std::to_string(list_.GetItemCount())) text += static_cast<char16_t>(c);
  text += u"件";
  topLine_.SetWindowText(text.c_str());
}

// An empty list gives the focus to the tree. The tree's focus notification then also brings back
// the tree's menu bar.
void NXMainFrame::LeaveEmptyList() {
  if (plat::GetFocus() == list_.GetSafeHwnd() && list_.GetItemCount() == 0) tree_.SetFocus();
}

// Renews a folder's text in the tree and, if the list shows that folder, the list with its marks
// kept. A change in a readable folder that is not shown leaves the list alone.
plat::LRESULT NXMainFrame::OnFolderChanged(plat::WPARAM folderId, plat::LPARAM) {
  const auto id = static_cast<uint32_t>(folderId);
  // A folder the tree cannot read any more (deleted) is not read again for
  // the list: that read would fail with a fatal error.
  if (!tree_.UpdateFolder(id))
    EmptyList();
  else if (id == list_.GetFolderId())
    RefillList(true);
  LeaveEmptyList();
  return 0;
}

plat::LRESULT NXMainFrame::OnMessageChanged(plat::WPARAM messageId, plat::LPARAM) {
  list_.RedrawMessage(static_cast<uint32_t>(messageId));
  return 0;
}

plat::LRESULT NXMainFrame::OnRefreshList(plat::WPARAM, plat::LPARAM) {
  RefillList(true);
  LeaveEmptyList();
  return 0;
}

// Gives the pane with the focus: 0 selector, 1 tree, 2 list, -1 none of them. The selector also
// counts when one of its child windows has the focus.
int NXMainFrame::FocusPane() const {
  plat::HWND focus = plat::GetFocus();
  if (!focus) return -1;
  if (focus == selector_.GetSafeHwnd() || plat::IsChild(selector_.GetSafeHwnd(), focus)) return 0;
  if (focus == tree_.GetSafeHwnd()) return 1;
  if (focus == list_.GetSafeHwnd()) return 2;
  return -1;
}

void NXMainFrame::OnSetFocus(plat::CWnd*) {
  // Back from a box or another window: the pane the user left, else the tree.
  plat::HWND back = lastFocus_;
  // The remembered handle may belong to a window that is gone or hidden, and Windows can reuse
  // handles, so it must also still be a child of this frame.
  if (back && plat::IsWindow(back) && plat::IsChild(GetSafeHwnd(), back) && plat::IsWindowVisible(back)) {
    plat::SetFocus(back);
    return;
  }
  if (tree_.GetSafeHwnd()) tree_.SetFocus();
}

void NXMainFrame::OnListSetFocus(plat::NMHDR* nm, plat::LRESULT* result) {
  // Remembered for OnSetFocus, which returns the focus here after a box or another window closes.
  lastFocus_ = nm->hwndFrom;
  SetMenuBar(kListMenuBar);
  *result = 0;
}

// The list's bar goes when the focus moves from the list to the tree or the
// selector: told by the pane that gets it, as the list cannot know where the
// focus goes while it loses it.
void NXMainFrame::OnPaneSetFocus(plat::NMHDR* nm, plat::LRESULT* result) {
  lastFocus_ = nm->hwndFrom;
  if (menuBarId_ == kListMenuBar) SetMenuBar(kTreeMenuBar);
  *result = 0;
}

void NXMainFrame::OnSelectorSetFocus() {
  // The selector is not noted in lastFocus_: on return the focus goes to the tree or list that had
  // it last.
  if (menuBarId_ == kListMenuBar) SetMenuBar(kTreeMenuBar);
}

void NXMainFrame::OnListItemChanged(plat::NMHDR*, plat::LRESULT* result) {
  if (previewShown_) {
    // One move of the selection sends several item changes, for the old and the new row.
    // Restarting the timer shows the popup once, after the last of them.
    KillTimer(kPopupTimer);
    SetTimer(kPopupTimer, kTimerMs);
  }
  *result = 0;
}

// ---- Layout ----

void NXMainFrame::OnSize(plat::UINT type, int cx, int cy) {
  plat::CFrameWnd::OnSize(type, cx, cy);
  // Sizes that arrive during creation, before the panes exist, cannot be laid out; only the wish
  // for a first layout is noted.
  if (!selector_.GetSafeHwnd()) {
    firstSizePending_ = true;
    return;
  }
  if (type != plat::SIZE_MINIMIZED) Layout(cx, cy);
  if (type == plat::SIZE_MINIMIZED) {
    // Minimizing before the timer has fired stops it and gives up the first-size start; later
    // sizes then only lay out the panes.
    KillTimer(kUnattendedTimer);
    firstSizePending_ = false;
  } else if (firstSizePending_) {
    firstSizePending_ = false;
    // Only the first usable size starts this timer. Its handler waits for a running timed receive,
    // leaves the unattended mode and, after an unattended start, closes the window.
    SetTimer(kUnattendedTimer, kTimerMs);
  }
}

void NXMainFrame::Layout(int w, int h) {
  // An open drop-down list would stay where it was while the selector moves.
  if (selector_.GetDroppedState()) selector_.ShowDropDown(plat::FALSE);
  const int bx = Metric(plat::SM_CXBORDER), by = Metric(plat::SM_CYBORDER);
  // Moved out by one border so that its left and top borders lie outside the client area.
  selector_.MoveWindow(-bx, -by, kSelectorWidth, kSelectorDropHeight);
  plat::RECT sel{};
  selector_.GetWindowRect(&sel);
  ScreenToClient(&sel);
  const int b = sel.bottom, r = sel.right;
  // Overlaps the selector's right border by one border width. With a border of 1 the selector ends
  // at 299, so the line starts at 298 and, in a window 640 wide, is 342 wide and ends at 640.
  topLine_.MoveWindow(r - bx, sel.top, w - (r - bx), sel.bottom - sel.top);

  // The screen's shape decides, not the window's, so a menu bar or input panel that shortens the
  // window does not change the layout.
  portrait_ = plat::GetSystemMetrics(plat::SM_CYSCREEN) > plat::GetSystemMetrics(plat::SM_CXSCREEN);
  if (portrait_) {
    // Tree, bar and list lie one below the other. With splitY_ 250 the tree ends at 250, the bar
    // covers 250 to 256 and the list starts at 256. The list begins 4 pixels left of the window
    // and is 4 wider, so its right edge still meets the window's.
    tree_.MoveWindow(0, b, w, splitY_ - b);
    splitBar_.MoveWindow(0, splitY_, w, kSplitThickness);
    list_.MoveWindow(-4, splitY_ + kSplitThickness, w + 4, h - splitY_ - kSplitThickness);
  } else {
    // Tree, bar and list stand side by side: with splitX_ 220 the bar covers 220 to 226 and the
    // list takes the rest of the width.
    tree_.MoveWindow(0, b, splitX_, h - b);
    splitBar_.MoveWindow(splitX_, b, kSplitThickness, h - b);
    list_.MoveWindow(splitX_ + kSplitThickness, b, w - splitX_ - kSplitThickness, h - b);
  }
  splitBar_.SetPortrait(portrait_);
  list_.ApplyColumnWidths(portrait_);
  popup_.ApplyOrientation(portrait_, DefaultPopupPlace());
  plat::RECT client{};
  tree_.GetClientRect(&client);
  // The tree is repainted only when its client area really changed, which spares a flicker on
  // other size messages.
  if (!plat::EqualRect(&client, &treeClient_)) {
    treeClient_ = client;
    tree_.Invalidate();
  }
}

// The bar has already moved when this comes; the panes are fitted to it and the outer edges of
// both stay put. With a lying bar from 300 to 306 and a list ending at 588, the list becomes 282
// high.
plat::LRESULT NXMainFrame::OnSplitMoved(plat::WPARAM, plat::LPARAM) {
  plat::RECT bar{}, tree{}, list{};
  splitBar_.GetWindowRect(&bar);
  ScreenToClient(&bar);
  tree_.GetWindowRect(&tree);
  ScreenToClient(&tree);
  list_.GetWindowRect(&list);
  ScreenToClient(&list);
  if (splitBar_.IsPortrait()) {
    splitY_ = bar.top;
    tree_.MoveWindow(tree.left, tree.top, tree.right - tree.left, splitY_ - tree.top);
    list_.MoveWindow(0, bar.bottom, tree.right - tree.left, list.bottom - bar.bottom);
  } else {
    splitX_ = bar.left;
    tree_.MoveWindow(tree.left, tree.top, splitX_, tree.bottom - tree.top);
    list_.MoveWindow(bar.right, list.top, list.right - bar.right, list.bottom - list.top);
  }
  // Only the position for the present orientation changed, but both are written, and the next
  // Layout uses the same values.
  SetMainSplitPos(static_cast<uint32_t>(splitX_), static_cast<uint32_t>(splitY_));
  return 0;
}

void NXMainFrame::OnSysColorChange() {
  plat::CFrameWnd::OnSysColorChange();
  selector_.RenewBrush();
}

// ---- Timers and background receives ----

void NXMainFrame::OnTimer(plat::UINT_PTR id) {
  switch (id) {
    case kFolderTimer:
      KillTimer(kFolderTimer);
      LoadShownFolder();
      break;
    case kKmailTimer:
      if (IsKmailReceiveRunning()) break;
      // Reached only once the receive has ended. The start flag then decides: still set, the
      // window goes; cleared by OnActivate because the user took over, it stays.
      KillTimer(kKmailTimer);
      if (g_startForKmail) DestroyWindow();
      break;
    case kUnattendedTimer:
      if (IsTimedReceiveRunning()) break;
      KillTimer(kUnattendedTimer);
      plat::OutputDebugString(u"Leave Unattended Mode...\r\n");
      // Given up only after the receive has ended, so that the device does not go to sleep in the
      // middle of it.
      plat::PowerPolicyNotify(plat::PPN_UNATTENDEDMODE, plat::FALSE);
      if (g_startUnattended) DestroyWindow();
      break;
    case kPopupTimer:
      KillTimer(kPopupTimer);
      ShowPopupForSelection();
      break;
    default:
      plat::CFrameWnd::OnTimer(id);
  }
}

// The popup needs exactly one selected message with a sender; otherwise it is hidden.
void NXMainFrame::ShowPopupForSelection() {
  uint32_t id = 0;
  std::u16string sender;
  if (!list_.GetSingleSelectedId(&id) || !list_.GetSingleSelectedSender(&sender)) {
    HidePopup();
    return;
  }
  popup_.MoveToDefault(DefaultPopupPlace());
  popup_.ShowMessage(id, sender);
  // A null insert-after handle means the top of the Z order, so this raises the popup without
  // moving or resizing it.
  popup_.SetWindowPos(nullptr, 0, 0, 0, 0, plat::SWP_NOMOVE | plat::SWP_NOSIZE);
}

// Where the popup stands until the person drags it: wholly on the screen,
// and where there is room not over the list's column headers, the selected
// row, the folder names with their unread counts as drawn, the item count
// at the top, nor the split bar lying across. The places are tried in order
// (over the tree above the split bar, the list's lower end, its top, then
// above and below the row), on the tree's side first. Where no place leaves
// all of them free, the selected row stays free, then the counts and names,
// and the rest is covered as little as can be.
plat::POINT NXMainFrame::DefaultPopupPlace() {
  // All rectangles are brought into this window's client coordinates. One that stays empty, such
  // as the row without a selection, overlaps nothing and so rules out no place.
  plat::RECT client{}, list{}, header{}, row{}, bar{};
  GetClientRect(&client);
  list_.GetWindowRect(&list);
  ScreenToClient(&list);
  if (plat::CWnd* h = list_.GetHeaderCtrl(); h && h->GetSafeHwnd() && h->IsWindowVisible()) {
    h->GetWindowRect(&header);
    ScreenToClient(&header);
  }
  const int selected = list_.GetNextItem(-1, plat::LVNI_SELECTED);
  if (selected >= 0 && list_.GetItemRect(selected, &row, plat::LVIR_BOUNDS)) {
    list_.ClientToScreen(&row);
    ScreenToClient(&row);
    // A row partly scrolled out of the list counts only with its visible part.
    plat::IntersectRect(&row, &row, &list);
  }
  splitBar_.GetWindowRect(&bar);
  ScreenToClient(&bar);
  // The folder names as drawn, counts included, and the item count of the
  // top line.
  std::vector<plat::RECT> names;
  plat::RECT tree{};
  tree_.GetWindowRect(&tree);
  ScreenToClient(&tree);
  if (topLine_.GetSafeHwnd()) {
    plat::RECT line{};
    topLine_.GetWindowRect(&line);
    ScreenToClient(&line);
    names.push_back(line);
  }
  // The next visible item only means one not inside a collapsed folder; it can lie below the
  // window, so the loop has to stop by itself.
  for (plat::HTREEITEM item = tree_.GetFirstVisibleItem(); item; item = tree_.GetNextVisibleItem(item)) {
    plat::RECT r{};
    if (!tree_.GetDrawnTextRect(item, &r)) continue;
    tree_.ClientToScreen(&r);
    ScreenToClient(&r);
    if (!plat::IntersectRect(&r, &r, &tree)) break;  // below the tree's end
    names.push_back(r);
  }
  auto clear = [](const plat::RECT& place, const plat::RECT& area) {
    plat::RECT overlap{};
    return !plat::IntersectRect(&overlap, &place, &area);
  };
  // The side where the tree's names are likely to leave room: the right edge in portrait, where
  // the tree spans the width, the left edge in landscape, where the tree stands there.
  const int treeSide = portrait_ ? client.right - kDetailPopupWidth : client.left;
  const int otherSide = portrait_ ? client.left : client.right - kDetailPopupWidth;
  const int rowsTop = std::max(list.top, header.bottom);
  // Every place stands wholly inside the window.
  auto inside = [&](int x, int y) {
    // The upper limit is applied first and the lower one last, so in a window smaller than the
    // popup the left and top edges win. For a popup 200 high in a client area 588 high, a y of 500
    // becomes 388 and one of -50 becomes 0.
    return plat::POINT{std::max<int>(client.left, std::min<int>(x, client.right - kDetailPopupWidth)),
                       std::max<int>(client.top, std::min<int>(y, client.bottom - kDetailPopupHeight))};
  };
  std::vector<plat::POINT> places;
  // All five heights are tried on the tree's side before the other side, which makes ten places.
  // Clamping can make some of them equal, which does no harm.
  for (int x : {treeSide, otherSide})
    for (int y : {bar.top - kDetailPopupHeight, client.bottom - kDetailPopupHeight, rowsTop,
                  row.top - kDetailPopupHeight, static_cast<int>(row.bottom)})
      places.push_back(inside(x, y));
  // The overlap's area in pixels. The 0L matters: both returns of the lambda must have the type
  // long.
  auto covered = [](const plat::RECT& place, const plat::RECT& area) {
    plat::RECT overlap{};
    if (!plat::IntersectRect(&overlap, &place, &area)) return 0L;
    return static_cast<long>(overlap.right - overlap.left) * (overlap.bottom - overlap.top);
  };
  // Where nothing stays free, the place clear of the selected row that
  // covers least of the rest is taken; the counts and names weigh most (a
  // strip of the headers' edge hides less than a clipped count).
  std::optional<plat::POINT> best;
  long bestCovered = 0;
  for (const plat::POINT& p : places) {
    const plat::RECT place{p.x, p.y, p.x + kDetailPopupWidth, p.y + kDetailPopupHeight};
    if (!clear(place, row)) continue;
    long hidden = covered(place, header);
    // Side by side the popup is wider than the tree: it may cross the
    // upright bar, which stays free to drag above and below it.
    if (portrait_) hidden += covered(place, bar);
    // A hidden strip of 10 by 5 pixels costs 200 on a name or the count line but only 50 on the
    // headers.
    for (const plat::RECT& n : names) hidden += 4 * covered(place, n);
    if (hidden == 0) return p;
    // Only a strictly smaller sum replaces the best place, so on a tie the earlier one stays.
    if (!best || hidden < bestCovered) best = p, bestCovered = hidden;
  }
  // Without a best place every candidate touches the selected row, and the first one is taken; the
  // list of places is never empty.
  return best.value_or(places.front());
}

void NXMainFrame::HidePopup() {
  // Killed first, so that a pending timer does not bring the popup back. A popup that has the
  // focus itself stays open.
  KillTimer(kPopupTimer);
  if (plat::GetFocus() == popup_.GetSafeHwnd()) return;
  popup_.ShowWindow(plat::SW_HIDE);
}

plat::LRESULT NXMainFrame::OnReceiveCarrierMail(plat::WPARAM, plat::LPARAM) {
  StartKmailReceiveThread();
  // Timer 3 watches the thread and, if the program was started only for this receive, closes the
  // window at its end.
  SetTimer(kKmailTimer, kTimerMs);
  return 0;
}

plat::LRESULT NXMainFrame::OnEnterUnattended(plat::WPARAM, plat::LPARAM) {
  plat::OutputDebugString(u"Enter Unattended Mode...\r\n");
  // Requested before the thread starts, so that the device keeps running during the receive. Timer
  // 4 takes the request back.
  plat::PowerPolicyNotify(plat::PPN_UNATTENDEDMODE, plat::TRUE);
  StartTimedReceiveThread();
  SetTimer(kUnattendedTimer, kTimerMs);
  return 0;
}

// ---- Other windows' requests ----

plat::LRESULT NXMainFrame::OnSetWindowFlags(plat::WPARAM bits, plat::LPARAM) {
  windowFlags_ |= static_cast<uint32_t>(bits);
  return 0;
}

plat::LRESULT NXMainFrame::OnClearWindowFlags(plat::WPARAM bits, plat::LPARAM) {
  windowFlags_ &= ~static_cast<uint32_t>(bits);
  return 0;
}

plat::LRESULT NXMainFrame::OnTestWindowFlags(plat::WPARAM bits, plat::LPARAM) {
  // One common bit is enough: with flags 5 and a question for 6, bit 4 matches and the answer is
  // 1.
  return (windowFlags_ & static_cast<uint32_t>(bits)) ? 1 : 0;
}

plat::LRESULT NXMainFrame::OnGetWindowFlags(plat::WPARAM, plat::LPARAM) { return windowFlags_; }

plat::LRESULT NXMainFrame::OnGetActiveWindow(plat::WPARAM, plat::LPARAM) {
  // GetActiveWindow knows only the calling thread's windows; asked through this message, it
  // answers for the main window's thread.
  return reinterpret_cast<plat::LRESULT>(plat::GetActiveWindow());
}

plat::LRESULT NXMainFrame::OnPrevMessage(plat::WPARAM id, plat::LPARAM answer) {
  // The LPARAM is a pointer into the sender's memory, so the message must be sent from this
  // process, not posted. The result tells whether a neighbour was found.
  return list_.StepNeighbour(static_cast<uint32_t>(id), true, reinterpret_cast<uint32_t*>(answer)) ? 1 : 0;
}

plat::LRESULT NXMainFrame::OnNextMessage(plat::WPARAM id, plat::LPARAM answer) {
  return list_.StepNeighbour(static_cast<uint32_t>(id), false, reinterpret_cast<uint32_t*>(answer)) ? 1 : 0;
}

plat::LRESULT NXMainFrame::OnGetFolderKind(plat::WPARAM, plat::LPARAM) { return list_.GetFolderKind(); }

plat::LRESULT NXMainFrame::OnGetFolderId(plat::WPARAM, plat::LPARAM) { return list_.GetFolderId(); }

plat::LRESULT NXMainFrame::OnDetailPopupMoved(plat::WPARAM, plat::LPARAM) {
  plat::RECT popup{}, frame{};
  popup_.GetWindowRect(&popup);
  GetWindowRect(&frame);
  // Left is kept in screen coordinates, top relative to the frame: a popup at 124 under a frame at
  // 24 is stored as 100. Each orientation has its own position.
  SetPreviewSplitPos(!portrait_, static_cast<uint32_t>(popup.left), static_cast<uint32_t>(popup.top - frame.top));
  return 0;
}

plat::LRESULT NXMainFrame::OnShowDetailPopup(plat::WPARAM show, plat::LPARAM) {
  previewShown_ = show != 0;
  if (previewShown_) {
    KillTimer(kPopupTimer);
    SetTimer(kPopupTimer, kTimerMs);
  } else {
    HidePopup();
  }
  return 0;
}

// ---- Activation and the close chain ----

plat::LRESULT NXMainFrame::OnTimedFailures(plat::WPARAM when, plat::LPARAM) {
  // Not while the program closes: the box would hold up the close chain.
  if (g_closingDialogs || !IsWindowVisible() || plat::IsIconic(GetSafeHwnd())) return 0;
  // In front means the foreground window is this one or one it owns (a
  // dialog, a box): the notice goes over it. Behind another program the
  // failure waits for the next activation.
  plat::HWND owner = GetSafeHwnd();
  if (when == kTimedFailuresIfInFront) {
    owner = plat::GetForegroundWindow();
    // Walks from the foreground window up its chain of owners. Reaching null, or having no
    // foreground window at all, means another program is in front.
    plat::HWND w = owner;
    while (w && w != GetSafeHwnd()) w = plat::GetWindow(w, plat::GW_OWNER);
    if (!w) return 0;
  }
  ShowTimedReceiveFailures(owner);
  return 0;
}

// When the window loses the activation, the current account's unread count is stored. When it
// gains it, pending failures are told, a hidden window is shown and a background start becomes a
// normal session.
void NXMainFrame::OnActivate(plat::UINT state, plat::CWnd* other, plat::BOOL minimized) {
  plat::CFrameWnd::OnActivate(state, other, minimized);
  if (state == plat::WA_INACTIVE) {
    // A failed count shows an error box, which deactivates this window
    // again before the first deactivation is over: count once.
    if (countingUnread_) return;
    // Guards against re-entry: an error box runs its own message loop, which can call this handler
    // again before the count returns.
    countingUnread_ = true;
    std::u16string account = GetCurrentAccountName();
    int unread = account.empty() ? -1 : GetCurrentAccountUnreadCount();
    // A failed count (-1) is not stored as a count.
    if (unread >= 0) SetAccountNoRead(account, static_cast<uint32_t>(unread));
    countingUnread_ = false;
    return;
  }
  // A dialog of this program that closes for the chain hands the activation
  // back: only the user's return from elsewhere calls the close off.
  if (g_closingDialogs && !IsOwnWindow(other)) g_closeCancelled = true;
  // The program is in front: what an unattended receive could not do is
  // told now, once the activation is over.
  PostMessage(WM_NX_TIMEDFAILURES, 0, 0);
  // The window is still hidden from a start for a background receive. It is shown without the
  // caption style.
  if (!IsWindowVisible()) {
    ModifyStyle(plat::WS_CAPTION, 0);
    ShowWindow(plat::SW_SHOW);
  }
  bool keep = false;
  if (IsKmailReceiveRunning() && g_startForKmail) {
    // With the flag cleared, OnTimer leaves the window open when the receive ends, as the user is
    // now working with the program.
    g_startForKmail = 0;
    keep = true;
  } else if (IsTimedReceiveRunning() && g_startUnattended) {
    g_startUnattended = 0;
    keep = true;
  }
  if (keep) CheckStorageSpace(GetSafeHwnd());
}

// Does not destroy the window: the posted request first closes the open dialogs, and OnHook has
// the last word.
void NXMainFrame::OnClose() { PostCloseDialogsRequest(); }

// Ends a close attempt in one of three ways: a cancelled one does nothing, a running receive is
// told to stop and its timer closes the window later, and otherwise the window is destroyed now.
plat::LRESULT NXMainFrame::OnHook(plat::WPARAM, plat::LPARAM) {
  plat::OutputDebugString(u" --- NXMainFrame::OnHook()\r\n");
  bool destroy = false;
  if (!g_closeCancelled) {
    // A background receive is stopped, not waited for: a server that keeps
    // a reply coming would keep the program open. Its timer closes the
    // window once it has ended.
    if (IsKmailReceiveRunning()) {
      // Sets the flag that OnTimer tests, so that the window is destroyed once the thread has
      // ended, even after a normal start.
      g_startForKmail = 1;
      StopKmailReceive();
    } else if (IsTimedReceiveRunning()) {
      g_startUnattended = 1;
      StopTimedReceive();
    } else {
      closing_ = true;
      destroy = true;
    }
  }
  // Reset on every outcome, also after a cancelled close, so that errors are shown again and a
  // later close starts afresh.
  g_closingDialogs = false;
  g_errorsMuted = false;
  g_closeCancelled = false;
  if (destroy) {
    KillTimer(kUnattendedTimer);
    // Comes last because a CFrameWnd by default deletes its own object while its window is
    // destroyed; no member may be used after it.
    DestroyWindow();
  }
  return 0;
}

void NXMainFrame::OnDestroy() {
  ShutdownDataLayer();
  if (menuBar_) {
    // Detached first, as the bar would otherwise destroy the sub-menu that accountMenu_ still
    // owns.
    DetachAccountMenu(menuBar_->GetMenu());
    menuBar_->DestroyWindow();
    menuBar_.reset();
  }
  plat::CFrameWnd::OnDestroy();
}
