// The main window: the hub of the program's windows. One full-screen frame
// of its own class (found by other processes as "WCE_QuilloMainFrame") with
// the account selector, the folder tree, the split bar and the message list,
// top to bottom in portrait and side by side in landscape, and the detail
// popup over the list. It owns the menu bar (one for the tree and selector,
// one for the list), offers commands to the focused pane first, answers the
// other windows' private messages, watches the two background receives, and
// ends the program through the close-dialogs chain: the program's dialogs
// finish or close first, then the orderly close (WM_NX_HOOK), which waits
// for a background receive still running. UI thread only.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/framework/CommandBar.h"
#include "platform/framework/Frame.h"
#include "platform/framework/ListCtrls.h"
#include "platform/framework/Menu.h"
#include "quillo/core/MainCommands.h"
#include "quillo/core/NXAccountSelector.h"
#include "quillo/core/NXDetailPopup.h"
#include "quillo/core/NXMainMessageListCtrl.h"
#include "quillo/core/NXMainFolderTreeCtrl.h"
#include "quillo/core/NXSplitBar.h"
#include "quillo/foundation/NXStaticLine.h"

// Set when the user activates the main window, or a command line asks for a
// compose window, while the close chain runs: the close is called off.
extern std::atomic<bool> g_closeCancelled;

// SendMessageW to the application's main window; 0 without one.
plat::LRESULT SendToMainWindow(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam);
// The open-window flags of the main window (kViewWindowOpen, kComposeWindowOpen).
void SetOpenWindowFlags(plat::UINT bits);
void ClearOpenWindowFlags(plat::UINT bits);

// The line along the top right of the selector: solid, the border's width.
class NXMainTopLine : public NXStaticLine {
 public:
  NXMainTopLine();
};

class NXMainFrame : public plat::CFrameWnd {
 public:
  // Control ids of the children.
  static constexpr plat::UINT kSelectorId = 1025;
  static constexpr plat::UINT kTreeId = 1104;
  static constexpr plat::UINT kListId = 1078;
  static constexpr plat::UINT kSplitBarId = 10;
  static constexpr plat::UINT kTreeMenuBar = 167;
  static constexpr plat::UINT kListMenuBar = 170;
  static constexpr plat::UINT kFirstAccountCommand = 33000;

  NXMainFrame();
  ~NXMainFrame() override;

  plat::BOOL OnCmdMsg(plat::UINT id, int code, void* extra, plat::AFX_CMDHANDLERINFO* info) override;
  plat::BOOL PreCreateWindow(plat::CREATESTRUCTW& cs) override;
  plat::BOOL PreTranslateMessage(plat::MSG* msg) override;
  plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;

  // Replaces the menu bar with the bar of this resource.
  void SetMenuBar(plat::UINT menuBarId);
  plat::UINT MenuBarId() const { return menuBarId_; }
  plat::CCommandBar* MenuBar() const { return menuBar_.get(); }
  // Loads menu 145 and fills its first sub-menu with the accounts.
  void BuildAccountMenu();
  plat::HMENU AccountSubMenu() const;
  // Makes the selector's entry the current account.
  void SwitchAccount();
  // Opens the account list when the window was made without accounts.
  // Called once start-up has shown its own boxes, so the list never opens
  // under one of them.
  void OpenAccountListWhenNone();
  // 0 account selector, 1 folder tree, 2 message list, -1 anything else.
  int FocusPane() const;
  bool IsPortrait() const { return portrait_; }
  int SplitX() const { return splitX_; }
  int SplitY() const { return splitY_; }
  uint32_t ShownFolderId() const { return list_.GetFolderId(); }
  uint32_t ShownFolderKind() const { return list_.GetFolderKind(); }

  NXAccountSelector& AccountSelector() { return selector_; }
  NXMainFolderTreeCtrl& FolderTree() { return tree_; }
  NXMainMessageListCtrl& MessageList() { return list_; }
  NXSplitBar& SplitBar() { return splitBar_; }
  NXStaticLine& TopLine() { return topLine_; }
  NXDetailPopup& DetailPopup() { return popup_; }

 protected:
  int OnCreate(plat::CREATESTRUCTW* cs);
  void OnDestroy();
  void OnClose();
  void OnSetFocus(plat::CWnd* old);
  void OnSize(plat::UINT type, int cx, int cy);
  void OnTimer(plat::UINT_PTR id);
  void OnActivate(plat::UINT state, plat::CWnd* other, plat::BOOL minimized);
  plat::POINT DefaultPopupPlace();
  plat::LRESULT OnTimedFailures(plat::WPARAM, plat::LPARAM);
  void OnInitMenuPopup(plat::CMenu* popup, plat::UINT index, plat::BOOL sysMenu);
  void OnSysColorChange();
  void OnTreeSelChanged(plat::NMHDR* hdr, plat::LRESULT* result);
  void OnSelectorSelEndOk();
  void OnListSetFocus(plat::NMHDR* hdr, plat::LRESULT* result);
  void OnPaneSetFocus(plat::NMHDR* hdr, plat::LRESULT* result);
  void OnSelectorSetFocus();
  void OnListItemChanged(plat::NMHDR* hdr, plat::LRESULT* result);
  void OnAccountCommand(plat::UINT id);
  void OnUpdateAccountCommand(plat::CCmdUI* ui);

  plat::LRESULT OnSplitMoved(plat::WPARAM, plat::LPARAM);
  plat::LRESULT OnReceiveCarrierMail(plat::WPARAM, plat::LPARAM);
  plat::LRESULT OnEnterUnattended(plat::WPARAM, plat::LPARAM);
  plat::LRESULT OnFolderChanged(plat::WPARAM folderId, plat::LPARAM);
  plat::LRESULT OnRefreshList(plat::WPARAM, plat::LPARAM);
  plat::LRESULT OnMessageChanged(plat::WPARAM messageId, plat::LPARAM);
  plat::LRESULT OnSetWindowFlags(plat::WPARAM bits, plat::LPARAM);
  plat::LRESULT OnClearWindowFlags(plat::WPARAM bits, plat::LPARAM);
  plat::LRESULT OnTestWindowFlags(plat::WPARAM bits, plat::LPARAM);
  plat::LRESULT OnGetWindowFlags(plat::WPARAM, plat::LPARAM);
  plat::LRESULT OnGetActiveWindow(plat::WPARAM, plat::LPARAM);
  plat::LRESULT OnPrevMessage(plat::WPARAM id, plat::LPARAM answer);
  plat::LRESULT OnNextMessage(plat::WPARAM id, plat::LPARAM answer);
  plat::LRESULT OnGetFolderKind(plat::WPARAM, plat::LPARAM);
  plat::LRESULT OnGetFolderId(plat::WPARAM, plat::LPARAM);
  plat::LRESULT OnDetailPopupMoved(plat::WPARAM, plat::LPARAM);
  plat::LRESULT OnShowDetailPopup(plat::WPARAM show, plat::LPARAM);
  plat::LRESULT OnHook(plat::WPARAM, plat::LPARAM);

  // Menu commands (MainCommands.cc).
  void OnUpdateMainCommand(plat::CCmdUI* ui);
  void OnReceive();
  void OnSend();
  void OnSendAndReceive();
  void OnRoundReceive();
  void OnClearServer();
  void OnVersion();
  void OnAccountList();
  void OnClassifyRules();
  void OnReceiveSettings();
  void OnDelete();
  void OnDeleteAll();
  void OnRemoveAttachments();
  void OnNewFolder();
  void OnRenameFolder();
  void OnClassifyAgain();
  void OnReceiveRest();
  void OnMove();
  void OnExport();
  void OnImport();
  void OnProtect();
  void OnReply();
  void OnReplyAll();
  void OnForward();
  void OnNewText();
  void OnNewHtml();
  void OnNewTegaki();
  void ReplyOrForwardChosen(plat::UINT command);
  void OnUnprotect();
  void OnMarkUnread();
  void OnMarkRead();
  void OnMarkAllRead();
  void OnToggleMarks();
  void OnMarkAll();
  void OnUnmarkAll();
  void OnSelectAll();
  void OnSortCommand(plat::UINT id);
  void OnColumnClick(plat::NMHDR* hdr, plat::LRESULT* result);
  void OnPreview();
  void OnContextMenu(plat::CWnd* window, plat::POINT pt);
  DECLARE_MESSAGE_MAP()

 private:
  void Layout(int width, int height);
  void LoadShownFolder();
  // Refills the list (keeping marks and selection or not), renews the count
  // text and, with the preview shown, starts timer 5.
  void RefillList(bool keepMarks);
  void EmptyList();
  void RenewCountText();
  // The focus leaves an empty list for the tree.
  void LeaveEmptyList();
  void HidePopup();
  void ShowPopupForSelection();
  void DetachAccountMenu(plat::HMENU menu);
  MainCommandContext CommandContext(plat::UINT command) const;
  void DeleteSelectedFolder();
  void DeleteChosenMessages();
  void SetChosenProtection(bool on);
  void SetChosenUnread(bool unread);

  std::unique_ptr<plat::CCommandBar> menuBar_;
  plat::UINT menuBarId_ = 0;
  NXMainTopLine topLine_;
  NXAccountSelector selector_;
  NXMainMessageListCtrl list_;
  NXMainFolderTreeCtrl tree_;
  NXDetailPopup popup_;
  plat::CMenu accountMenu_;
  NXSplitBar splitBar_;
  int splitX_ = 220;
  int splitY_ = 250;
  uint32_t windowFlags_ = 0;
  bool closing_ = false;
  bool countingUnread_ = false;  // the deactivation's unread count runs
  // The pane that had the focus last (disabling the frame for a modal box
  // takes the focus away; the activation after it gives it back here).
  plat::HWND lastFocus_ = nullptr;
  bool previewShown_ = true;
  bool firstSizePending_ = false;
  bool accountListDue_ = false;

  bool portrait_ = true;
  plat::RECT treeClient_{};
};
